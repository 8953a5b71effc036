/*
 * Presents the AI workspace to its views: it joins the controller's navigation, the offer store's
 * data and the page's own filters into list rows and ready-made maps of texts and details. User
 * actions go to the controller or the store, whose observers lead back to refresh(); filter
 * changes call refresh() directly. refresh() drops what was derived, publishes the rows while the
 * page is presented and emits the change; the maps are rebuilt by compute(). Rows and details
 * share one cached answer of visible offers, and with it one reading of the clock.
 */
#include "Surface/ai/AIWorkspaceModel.hpp"
#include "Surface/base/QtText.hpp"
#include "Surface/decisions/UserDateForm.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/TimeLocale.hpp"

#include <QDesktopServices>

#include <algorithm>
#include <QUrl>

namespace tessory::app {

using namespace FreeOffersPageRules;
using Page = WorkspaceAI::Page;
using Provider = PublishedFreeOffer::Provider;

namespace {


// The literals are UTF-8, so the Chinese text has to be decoded as such.
QString choose(bool english, const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); }

} // namespace

// Gives a default to each function the caller left empty, so that links, dates and the clock can
// be replaced one by one. The names given to offerRows_ are the keys publishRows() must fill in
// each row.
AIWorkspaceModel::AIWorkspaceModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      controller_(dependencies.controller),
      dependencies_(std::move(dependencies)),
      offerRows_({QStringLiteral("id"), QStringLiteral("identifier"), QStringLiteral("title"), QStringLiteral("provider"),
                  QStringLiteral("status"), QStringLiteral("selected")}) {
    if (!dependencies_.openUrl) {
        dependencies_.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    }
    // Both forms write in one time locale, read at the first date written:
    // a running process's environment does not change, and a page that
    // shows no date never reads it.
    if (!dependencies_.formatDate) {
        dependencies_.formatDate = [this](OfferInstant instant) { return userDate(instant, "yMMMd"); };
    }
    if (!dependencies_.formatDateTime) {
        dependencies_.formatDateTime = [this](OfferInstant instant) { return userDate(instant, "yMMMdjmm"); };
    }
    if (!dependencies_.now) {
        // Wall time, not a monotonic clock, because it is set against the calendar dates of the
        // offers.
        dependencies_.now = [] { return platform::swiftDate(platform::SystemClock::shared().wallNow()); };
    }
    // An offer's status depends on the time, so it can change while no data does; a refresh each
    // minute shows that. The timer is only prepared here and runs while the page is presented.
    tick_.setInterval(std::chrono::seconds(60));
    connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
    if (controller_) {
        // Navigation and offers are observed separately, since either can change alone. Both
        // callbacks hold a plain pointer to this model, which is why the destructor must clear
        // them.
        controller_->setObserver([this] { refresh(); });
        controller_->offers().setObserver([this] { refresh(); });
    }
}

// Empty observers replace the callbacks, so a change after this point does not call into a
// destroyed model.
AIWorkspaceModel::~AIWorkspaceModel() {
    if (controller_) {
        controller_->setObserver({});
        controller_->offers().setObserver({});
    }
}

// The locale name is kept in dependencies_ after the first read, so one given by the caller is
// used as it is. The skeleton names the wanted date fields, and the language and locale decide how
// they are written.
std::string AIWorkspaceModel::userDate(OfferInstant instant, std::string_view skeleton) {
    if (!dependencies_.timeLocale) dependencies_.timeLocale = platform::processTimeLocaleName();
    return userDateText(platform::wallTime(instant), userDateForm(english(), *dependencies_.timeLocale, skeleton));
}

// The controller's language comes first. Without a controller the dependency decides, and without
// that too the answer is false, which selects the Chinese texts.
bool AIWorkspaceModel::english() const {
    if (controller_) return controller_->english();
    return dependencies_.language && dependencies_.language() == product::ProductLanguage::english;
}

// Without a controller the page is the capabilities one, so a view gets a valid name in any case.
QString AIWorkspaceModel::page() const {
    return controller_ && controller_->navigation().page == Page::offers ? QStringLiteral("offers")
                                                                        : QStringLiteral("capabilities");
}

// The order matters: a waiting route may replace the filters, so it is applied before the cached
// offers are dropped and the rows built from them again. The maps are only marked stale here. The
// signal comes last, when whatever a view reads in answer is already new or marked for rebuilding.
void AIWorkspaceModel::refresh() {
    applyRoute();
    stale_ = true;
    shown_.reset();
    if (presented_) publishRows();
    emit changed();
}

// Filters the offers once per refresh and keeps the result. Callers must have checked that there
// is a controller. Whatever alters the filters, the follows or the language has to pass through
// refresh(), or the old answer stays in use.
const AIWorkspaceModel::ShownOffers& AIWorkspaceModel::shownOffers() const {
    if (!shown_) {
        const auto& store = controller_->offers();
        const auto now = dependencies_.now();
        // The visible entries are pointers to offers of this list, so its handle is stored beside
        // them and keeps them valid if the store moves on to another list.
        auto offers = store.sharedOffers();
        auto visible = visibleOffers(*offers, store.followed(), pageFilters_,
                                     controller_->navigation().notificationOfferID, english(), now);
        shown_ = ShownOffers{now, std::move(offers), std::move(visible)};
    }
    return *shown_;
}

// Without a controller this publishes an empty list rather than leaving old rows in place.
void AIWorkspaceModel::publishRows() {
    std::vector<KeyedListModel::Row> rows;
    if (controller_) {
        const bool en = english();
        const auto& navigation = controller_->navigation();
        const auto& [now, offers, visible] = shownOffers();
        // The selection is worked out from the visible offers, so it is the filtered list, not the
        // whole catalog, that decides which row is marked.
        const auto selected = selectedID(visible, navigation.offerID);
        rows.reserve(visible.size());
        for (const auto* offer : visible) {
            rows.push_back(offerRows_.rowOf(QVariantMap{
                {"id", qtText(offer->id)},
                {"identifier", qtText("tessory.ai.offer." + offer->id)},
                {"title", qtText(offer->title.text(en))},
                {"provider", qtText(providerTitle(offer->provider, en))},
                {"status", qtText(statusText(offer->status(now)).text(en))},
                {"selected", selected == offer->id},
            }));
        }
    }
    offerRows_.publish(std::move(rows));
}

void AIWorkspaceModel::applyRoute() {
    // A route that arrives before the page is on screen waits for it, so the
    // page's fresh filters do not wipe the ones the alert asks for.
    if (!presented_ || !controller_ || !controller_->navigation().notificationRoute) return;
    // The filters are in place before the route is consumed, so a redraw set off by the controller
    // already sees them. Consuming it keeps the next refresh from applying the same route over
    // filters the user has changed since.
    pageFilters_ = routedFilters();
    controller_->consumeNotificationRoute();
}

// Rebuilds every map the views read, in one pass. Texts, filters and providers come first and need
// no controller, so a page without one can still say that it is unavailable. It is const because
// reading is what calls for it; the results are a cache.
void AIWorkspaceModel::compute() const {
    stale_ = false;
    const bool en = english();
    texts_ = QVariantMap{
        {"back", choose(en, "Back", "返回")},
        {"pages", choose(en, "AI section", "AI 页面")},
        {"capabilities", choose(en, "AI Capabilities", "AI 能力")},
        {"offers", choose(en, "AI Freebies", "薅羊毛")},
        {"search", choose(en, "Search models, offers, or regions", "搜索模型、活动或地区")},
        {"provider", choose(en, "Provider", "平台")},
        {"refresh", choose(en, "Refresh catalog", "刷新目录")},
        {"checking", choose(en, "Checking official catalog", "正在检查官方目录")},
        {"filters", choose(en, "Filters", "筛选")},
        {"noPrepayment", choose(en, "Documented path without prepayment", "有无需先付费的官方路径")},
        {"noIdentity", choose(en, "No documented identity check", "未明确要求实名")},
        {"showExpired", choose(en, "Include ended or removed offers", "包括已截止或下架")},
        {"onlyFollowed", choose(en, "Followed only", "只看关注")},
        {"unavailableFollows", choose(en, "Manage unavailable follows", "管理暂不可用的关注")},
        {"alerts", choose(en, "Offer alerts", "活动提醒")},
        {"alertSources", choose(en, "Alert sources", "通知平台")},
        {"openRouterOnly", choose(en, "Live new-model alerts currently come from OpenRouter", "新增模型目前来自 OpenRouter")},
        {"allSources", choose(en, "No selection means all sources", "未选平台时接收所有来源")},
        {"denied", choose(en, "Notifications are off. You can change this in your desktop's notification settings.",
                          "系统通知未开启。可在桌面的「通知」设置中更改。")},
        {"noMatches", choose(en, "No matching offers", "没有符合条件的活动")},
        {"sourceVerification", choose(en, "Source verification", "来源核验")},
        {"unavailable", choose(en, "The AI page is unavailable: its settings could not be opened.",
                               "AI 页面暂不可用：无法打开其设置。")},
        {"newsUnavailable", choose(en, "Daily news settings are unavailable on this device.",
                                   "此设备暂无法使用日报设置。")},
    };
    // Sends the filters back to the controls, so a reset or a route shows there as well. A missing
    // provider becomes an empty text, the same value as the first option below.
    filters_ = QVariantMap{
        {"search", qtText(pageFilters_.search)},
        {"provider", pageFilters_.provider ? qtText(platform::toRaw(*pageFilters_.provider)) : QString()},
        {"noPrepayment", pageFilters_.noPrepayment},
        {"noIdentity", pageFilters_.noIdentity},
        {"showExpired", pageFilters_.showExpired},
        {"onlyFollowed", pageFilters_.onlyFollowed},
    };
    providers_.clear();
    // The option for all providers has an empty value, which setProvider() reads back as no
    // provider filter.
    providers_ << QVariantMap{{"value", QString()}, {"title", choose(en, "All providers", "全部平台")}};
    for (const auto& [provider, raw] : platform::RawValueTable<Provider>::entries) {
        providers_ << QVariantMap{{"value", qtText(raw)}, {"title", qtText(providerTitle(provider, en))}};
    }
    // Cleared before the early return, so that without a controller these are empty instead of
    // showing earlier data.
    detail_.clear();
    alerts_.clear();
    directory_.clear();
    if (!controller_) return;

    const auto& navigation = controller_->navigation();
    const auto& store = controller_->offers();
    const auto& [now, offers, visible] = shownOffers();

    // The choice sees the whole catalog as well as the visible offers, together with the offer a
    // notification asked for. When none is found, its notification mode tells whether the page
    // explains a missing offer or just asks for a selection.
    const auto choice = detailOffer(*offers, visible, navigation.offerID, navigation.notificationOfferID);
    if (!choice.offer) {
        detail_ = choice.notificationMode
                      ? QVariantMap{{"present", false},
                                    {"symbol", "calendar-alert"},
                                    {"title", choose(en, "Offer is currently unavailable", "活动当前不可用")},
                                    {"description", choose(en, "It may have been removed, or the catalog may need refreshing.",
                                                           "该活动可能已下架，或当前目录尚未刷新。")}}
                      : QVariantMap{{"present", false},
                                    {"symbol", "gift"},
                                    {"title", choose(en, "Select an offer", "选择一项活动")},
                                    {"description", QString()}};
    } else {
        const auto& offer = *choice.offer;
        const auto status = offer.status(now);
        const bool following = store.followed().contains(offer.id);
        QVariantList fields;
        // Labels and copies are matched by position: index 1 pairs "Benefit" with offer.benefit. A
        // new field needs an entry at the same place in both arrays and a higher loop bound.
        const std::pair<const char*, const char*> labels[] = {
            {"Region", "地区"}, {"Benefit", "权益"}, {"Eligibility", "资格"}, {"Dates", "期限"}, {"Billing", "费用"}};
        const PublishedFreeOffer::Copy* copies[] = {&offer.region, &offer.benefit, &offer.eligibility, &offer.validity,
                                                    &offer.billing};
        for (std::size_t index = 0; index < 5; ++index) {
            fields << QVariantMap{{"label", choose(en, labels[index].first, labels[index].second)},
                                  {"text", qtText(copies[index]->text(en))}};
        }
        QVariantList steps;
        // Numbered from 1 in the text itself, so the first step reads "1. " and then its words.
        for (std::size_t index = 0; index < offer.steps.size(); ++index) {
            steps << qtText(std::to_string(index + 1) + ". " + offer.steps[index].text(en));
        }
        QVariantList shownLinks;
        // The links depend on the time as well as the offer. What is put here is also the list
        // openLink() accepts.
        for (const auto& link : links(offer, now, en)) {
            shownLinks << QVariantMap{{"url", qtText(link.url)}, {"label", qtText(link.label)}, {"identifier", qtText(link.identifier)}};
        }
        // The claim mark is offered only for an offer that tracks claims and is not closed at this
        // moment. A stored mark stays in the map even when the control is hidden.
        detail_ = QVariantMap{
            {"present", true},
            {"id", qtText(offer.id)},
            {"title", qtText(offer.title.text(en))},
            {"following", following},
            {"followLabel", following ? choose(en, "Following", "已关注") : choose(en, "Follow", "关注")},
            {"status", qtText(statusText(status).text(en))},
            {"fields", fields},
            {"stepsHeading", choose(en, "Official steps", "官方操作步骤")},
            {"steps", steps},
            {"links", shownLinks},
            {"verified", choose(en, "Verified", "核验于") + " " + qtText(dependencies_.formatDate(offer.verifiedAt))},
            {"claimVisible", offer.tracksClaim() && !isClosed(status)},
            {"claimLabel", choose(en, "I claimed it (local mark)", "我已领取（本机标记）")},
            {"claimed", store.marked().contains(offer.id)},
            {"note", choose(en, "Check the official account for receipt and remaining quota.", "到账及剩余额度请以官方账户为准。")},
        };
    }

    // Lists every known provider, not only those with offers at present, each with its own alert
    // setting.
    QVariantList sources;
    for (const auto& [provider, raw] : platform::RawValueTable<Provider>::entries) {
        sources << QVariantMap{{"value", qtText(raw)}, {"title", qtText(providerTitle(provider, en))},
                               {"on", store.providerAlerts().contains(provider)}};
    }
    alerts_ = QVariantMap{
        {"available", controller_->allowsSystemNotifications()},
        {"requested", navigation.notificationsRequested},
        {"requesting", navigation.requestingNotifications},
        {"denied", navigation.notificationDenied},
        {"websiteConfigured", store.hasWebsite()},
        {"sources", sources},
    };

    // Taken once and used for both the overall status and the summary lines, so the two cannot
    // disagree.
    const auto checks = store.sourceChecks(now);
    DirectoryFacts facts;
    facts.websiteConfigured = store.hasWebsite();
    facts.checkedAt = store.checkedAt();
    facts.refreshFailed = store.refreshFailed();
    facts.refreshedThisRun = store.refreshedThisRun();
    // Left unset while the store has no snapshot, so the status can tell a missing directory from
    // a dated one.
    if (store.snapshot()) facts.directoryCheckedAt = store.snapshot()->checkedAt;
    QVariantList summaries;
    for (const auto& check : checks) summaries << qtText(sourceSummary(check, en, dependencies_.formatDateTime));
    QVariantList unavailable;
    for (const auto& id : store.unavailableFollows()) unavailable << qtText(id);
    directory_ = QVariantMap{
        {"status", qtText(directoryStatus(facts, checks, en, dependencies_.formatDateTime))},
        {"sources", summaries},
        {"refreshing", store.refreshing()},
        {"unavailableFollows", unavailable},
    };
}

void AIWorkspaceModel::selectPage(const QString& page) {
    if (!controller_) return;
    // Any name other than "offers" leads to the capabilities page.
    const Page chosen = page == QStringLiteral("offers") ? Page::offers : Page::capabilities;
    // The shown option keeps its page and filters; the offers page comes new
    // with empty filters, set before the controller's change redraws it.
    if (chosen == controller_->navigation().page) return;
    if (chosen == Page::offers) pageFilters_ = {};
    controller_->selectPage(chosen);
}

// The flag and the empty filters are set before anything that can reach refresh(): applyRoute()
// needs the flag, and the filters of a waiting route must come after the reset, not before it.
// Each presentation therefore starts with empty filters unless a route supplies some. When the
// page goes, the rows stay as last published, since refresh() skips them.
void AIWorkspaceModel::setPresented(bool presented) {
    presented_ = presented;
    if (presented) {
        pageFilters_ = {};
        tick_.start();
    } else {
        tick_.stop();
    }
    if (controller_) {
        controller_->setPresented(presented);
        // The page is drawn only inside the open workspace.
        controller_->setWorkspacePanelVisible(presented && panelShowsPage_);
    }
    refresh();
}

// The controller hears the two conditions joined, page presented and panel showing it, here and in
// setPresented() alike. No refresh is made, as none of the shown data depends on this flag.
void AIWorkspaceModel::setPanelShowsPage(bool shows) {
    if (shows == panelShowsPage_) return;
    panelShowsPage_ = shows;
    if (controller_) controller_->setWorkspacePanelVisible(presented_ && panelShowsPage_);
}

// Only setting a draft needs the page; clearing one is passed on at any time, so a draft can still
// be ended after the page has gone.
void AIWorkspaceModel::setCredentialDraft(bool draft) {
    // Only the page's own settings hold a draft for it; the same settings
    // shown elsewhere say nothing about the AI page.
    if (draft && !presented_) return;
    if (controller_) controller_->setCredentialDraft(draft);
}

void AIWorkspaceModel::goBack() {
    if (dependencies_.back) dependencies_.back();
}

void AIWorkspaceModel::setSearch(const QString& text) {
    pageFilters_.search = text.toStdString();
    refresh();
}

// An unknown name also gives no provider, so it shows all of them rather than an empty list.
void AIWorkspaceModel::setProvider(const QString& raw) {
    pageFilters_.provider = raw.isEmpty() ? std::nullopt : platform::fromRaw<Provider>(raw.toStdString());
    refresh();
}

// A name that matches none of the four changes no filter, though the page is still refreshed.
void AIWorkspaceModel::setFilter(const QString& name, bool on) {
    if (name == QStringLiteral("noPrepayment")) pageFilters_.noPrepayment = on;
    if (name == QStringLiteral("noIdentity")) pageFilters_.noIdentity = on;
    if (name == QStringLiteral("showExpired")) pageFilters_.showExpired = on;
    if (name == QStringLiteral("onlyFollowed")) pageFilters_.onlyFollowed = on;
    refresh();
}

// No refresh here: like the other actions passed on below, it relies on the observers set in the
// constructor for the redraw.
void AIWorkspaceModel::clickOffer(const QString& id) {
    if (controller_) controller_->clickOffer(id.toStdString());
}

// Reads the present state from the store rather than from the view, so a view that lags behind
// cannot send a wrong direction.
void AIWorkspaceModel::toggleFollow(const QString& id) {
    if (!controller_) return;
    auto& store = controller_->offers();
    store.follow(id.toStdString(), !store.followed().contains(id.toStdString()));
}

// Needs only the id, so it also serves follows whose offer has left the catalog; a second call
// does not turn into a follow, as a toggle would.
void AIWorkspaceModel::unfollow(const QString& id) {
    if (controller_) controller_->offers().follow(id.toStdString(), false);
}

void AIWorkspaceModel::setClaimed(const QString& id, bool claimed) {
    if (controller_) controller_->offers().mark(id.toStdString(), claimed);
}

void AIWorkspaceModel::refreshCatalog() {
    if (controller_) controller_->offers().refresh();
}

void AIWorkspaceModel::setNotifications(bool enabled) {
    if (controller_) controller_->setNotifications(enabled);
}

void AIWorkspaceModel::setProviderAlert(const QString& raw, bool enabled) {
    if (!controller_) return;
    // An unknown provider name is ignored.
    if (const auto provider = platform::fromRaw<Provider>(raw.toStdString())) {
        controller_->offers().setProviderAlerts(*provider, enabled);
    }
}

void AIWorkspaceModel::revealFromControls() {
    if (controller_) controller_->revealFromControls();
}

void AIWorkspaceModel::openLink(const QString& url) {
    // Only the offer's own official pages are ever opened: those of the offer
    // shown now, also when no view has read the page since it changed.
    const auto shown = detail();
    if (shown.value("present").toBool()) {
        // The whole text must match, so an address that differs only by a final slash opens
        // nothing. A detail without an offer has no links and ends before this.
        for (const auto& link : shown.value("links").toList()) {
            if (link.toMap().value("url").toString() == url) return dependencies_.openUrl(url);
        }
    }
}

// A page 400 wide leaves 400 - 76 = 324 for the switch, so each option gets (324 - 2) / 2 = 161.
// From 416 on the maximum of 340 holds and each gets 169. A page of 60 would give a negative
// width, which becomes 0.
double AIWorkspaceModel::pageSwitchOptionWidth(double pageWidth) {
    constexpr double kMaximumSwitchWidth = 340;
    constexpr double kOptionSpacing = 2;
    // A flexible space of at least 38 on each side, the first holding the back button.
    constexpr double kSideRoom = 38;
    const double switchWidth = std::min(kMaximumSwitchWidth, pageWidth - 2 * kSideRoom);
    return std::max((switchWidth - kOptionSpacing) / 2, 0.0);
}

// A negative list width means that none was chosen and leaves it to bodyLayout(); 0 is passed on
// as a real width. The list stands at the origin in either arrangement, while the places of
// divider and detail come from the layout.
QVariantMap AIWorkspaceModel::offersBodyLayout(double width, double height, double listWidth) {
    const auto layout = bodyLayout(width, height, listWidth >= 0 ? std::optional<double>(listWidth) : std::nullopt);
    const auto box = [](double x, double y, double w, double h) {
        return QVariantMap{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
    };
    return QVariantMap{
        {"sideBySide", layout.sideBySide},
        {"list", box(0, 0, layout.listWidth, layout.listHeight)},
        {"divider", box(layout.dividerX, layout.dividerY, layout.dividerWidth, layout.dividerHeight)},
        {"detail", box(layout.detailX, layout.detailY, layout.detailWidth, layout.detailHeight)},
    };
}

QColor AIWorkspaceModel::selectedRowColor() {
    // The panel's accent, #0a84ff.
    QColor accent(0x0a, 0x84, 0xff);
    accent.setAlphaF(0.15F);
    return accent;
}

} // namespace tessory::app
