/*
 * Turns the controller's published account state and the panel's own facts into the maps and lists
 * the account views read, and takes the views' presses back to the controller. refresh() is the
 * centre: it takes one reading of the facts, rebuilds each group (header, cards with their slots
 * and fit, form, overview, saved sign-ins, dialog) and signals a group only where it differs from
 * the one held. Presses go through operations_, whose change callback leads back to refresh(), or
 * straight to the controller once the isolated run is ruled out. Apart from that, the model counts
 * the grids on screen for the controller's reads, holds a submitted credential text until its
 * batch ends, and asks the home for room.
 */
#include "Surface/accounts/AccountsModel.hpp"

#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "Surface/base/QtText.hpp"

#include "AccountController/ZudoRerazAccountController.hpp"
#include "Surface/accounts/AccountNameElision.hpp"
#include "Surface/decisions/AccountNoticeText.hpp"
#include "Surface/accounts/CodexCardPointerProbeItem.hpp"
#include "Surface/accounts/CodexMonitorCardSurface.hpp"
#include "Surface/accounts/CompactResetLine.hpp"
#include "Surface/accounts/CompactTileFaces.hpp"
#include "Surface/accounts/CompactTileReadout.hpp"
#include "Surface/accounts/ConcealedClipboard.hpp"
#include "Surface/accounts/CredentialImportForm.hpp"
#include "Surface/base/PortalFileChooser.hpp"
#include "Surface/accounts/SpokenResetCountdown.hpp"
#include "Surface/accounts/WorkspaceAccountMoreMenu.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "Surface/guides/CredentialEditorTeardown.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

QString qtText(const std::string& value) { return QString::fromStdString(value); }

// The name is more than a label: buildCards() stores it as the card's "lamp" and also hands it to
// codexCompactCardLampMotion(), which is given the lamp as a string. A changed name has to change
// there and in the views together. A value outside the four enumerators gives an empty name.
QString lampName(boundary::CodexAccountLampState lamp) {
    switch (lamp) {
    case boundary::CodexAccountLampState::running: return QStringLiteral("running");
    case boundary::CodexAccountLampState::standby: return QStringLiteral("standby");
    case boundary::CodexAccountLampState::connectionFailed: return QStringLiteral("connectionFailed");
    case boundary::CodexAccountLampState::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// Returns a source key, not a text for display: buildCards() passes it through text(), so the same
// key serves both languages. The switch has no default, which lets a compiler point out a lamp
// state added later without its sentence.
std::string_view lampText(boundary::CodexAccountLampState lamp) {
    switch (lamp) {
    case boundary::CodexAccountLampState::running: return product::ProductStrings::source("当前登录账号 · ChatGPT 已打开");
    case boundary::CodexAccountLampState::standby: return product::ProductStrings::source("已绑定，连接正常");
    case boundary::CodexAccountLampState::connectionFailed:
        return product::ProductStrings::source("最近一次资料连接失败");
    case boundary::CodexAccountLampState::unknown: return product::ProductStrings::source("账号连接状态尚未核验");
    }
    return {};
}

// "#RRGGBB" of an sRGB colour.
QString hexOf(const boundary::CodexAccountMetricColor& colour) {
    // Rounds to the nearest step and clamps, so a component a little outside 0 to 1 still gives
    // two hex digits. For example 0.5 is 127.5, rounds to 128 and prints as "80", while 1.2 would
    // be 306 and is held at 255, "ff". The zero fill keeps a small value such as 5 at "05",
    // without which the string would be too short for a colour.
    const auto byte = [](double component) { return std::clamp(static_cast<int>(std::lround(component * 255)), 0, 255); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(colour.red), 2, 16, QLatin1Char('0'))
        .arg(byte(colour.green), 2, 16, QLatin1Char('0'))
        .arg(byte(colour.blue), 2, 16, QLatin1Char('0'));
}

QString phaseName(Phase phase) {
    switch (phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::authorizing: return QStringLiteral("authorizing");
    case Phase::importing: return QStringLiteral("importing");
    case Phase::refreshing: return QStringLiteral("refreshing");
    case Phase::switching: return QStringLiteral("switching");
    }
    return {};
}

// For a URL that is not a local file Qt returns an empty path, so readImportFile() asks
// isLocalFile() before it comes here.
std::string toLocalPath(const QUrl& url) { return url.toLocalFile().toStdString(); }

} // namespace

// Fills each group directly and signals none of them, since nothing can be connected to this
// object before its constructor ends. The order matters: text() reads language_, so the language
// comes before the builds, and the slots and the overview take cards_, so the cards come before
// both.
AccountsModel::AccountsModel(PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), operations_(model), overviewTiles_(overviewTileRoles(), this) {
    // The account views' own item types, known before any view loads.
    static const bool registered = (CodexCardPointerProbeItem::registerType(), true);
    (void)registered;
    // Whatever operations_ changes on its own comes back through here. A method below that calls
    // refresh() itself after an operation may therefore run it twice, which costs a comparison but
    // sends no second signal for an unchanged group.
    operations_.onChange = [this] { refresh(); };
    language_ = model_.resolvedLanguage();
    const auto facts = operations_.facts();
    header_ = buildHeader(facts);
    cards_ = buildCards(facts);
    slotList_ = buildSlots(facts, cards_);
    gridFit_ = buildGridFit();
    form_ = buildForm();
    auto overview = buildOverview(facts, cards_);
    overview_ = std::move(overview.overview);
    overviewTiles_.publish(std::move(overview.tiles));
    overviewFaces_ = std::move(overview.faces);
    savedSignIns_ = buildSavedSignIns(facts);
    interaction_ = buildInteraction(facts);
}

// Looks the key up in the language of the last refresh(), not in the model's present one, so that
// all groups of one refresh read in the same language. A change of language shows once refresh()
// has run.
QString AccountsModel::text(std::string_view key) const {
    return qtText(product::ProductStrings::text(key, language_).view());
}

// True as well when there is no controller at all. A caller that has seen false here may therefore
// use zudoReraz() without a null check, as cancelOperation() and allowDiscoveredLogin() do; if the
// null half were dropped, those calls would go through a null pointer.
bool AccountsModel::isolated() const { return model_.isolatedRuntime() || model_.zudoReraz() == nullptr; }

// Called for changes of the panel's motion, which can come often, so the full rebuild is kept for
// a change of the derived activity. With the same activity only the grid's visibility is worked
// out again; otherwise refresh() stores the new activity and rebuilds the groups.
void AccountsModel::activityChanged() {
    const auto activity = SurfaceAccountActivity::of(model_.renderedMotion().chrome().value());
    if (activity == activity_) {
        // The panel finishing (or leaving) its opening changes only whether
        // the grid counts as on screen.
        updateGridActivities();
        reportGrid();
        return;
    }
    refresh();
}

// The first three steps feed the rest: the activity and the language are stored and operations_ is
// told of the new account state before its facts are read. Facts read earlier could still describe
// a removal or page that the new state has ended.
void AccountsModel::refresh() {
    activity_ = SurfaceAccountActivity::of(model_.renderedMotion().chrome().value());
    operations_.accountStateChanged();
    language_ = model_.resolvedLanguage();
    // One reading of the panel's facts serves every group.
    const auto facts = operations_.facts();
    // The member is replaced before the signal goes out, so a view that reads the header from its
    // handler gets the new map. The other groups follow the same pattern.
    if (auto next = buildHeader(facts); next != header_) {
        header_ = std::move(next);
        emit headerChanged();
    }
    // Cards, slots and fit share one signal because the slots hold copies of the cards and are
    // laid out by the fit. The slots are built from the new local list, not from cards_, and all
    // three are replaced together, so a view does not see a slot with last round's card.
    auto cards = buildCards(facts);
    auto slotList = buildSlots(facts, cards);
    auto gridFit = buildGridFit();
    if (cards != cards_ || slotList != slotList_ || gridFit != gridFit_) {
        cards_ = std::move(cards);
        slotList_ = std::move(slotList);
        gridFit_ = std::move(gridFit);
        emit cardsChanged();
    }
    if (auto next = buildForm(); next != form_) {
        form_ = std::move(next);
        emit formChanged();
    }
    // Runs after the form is published: when the text is handed back, the form has already stopped
    // showing the import as running.
    giveBackUnreachableImport();
    // Takes cards_ after its replacement above, so the overview and the home's grid show the same
    // card values.
    publishOverview(buildOverview(facts, cards_));
    if (auto next = buildSavedSignIns(facts); next != savedSignIns_) {
        savedSignIns_ = std::move(next);
        emit savedSignInsChanged();
    }
    if (auto next = buildInteraction(facts); next != interaction_) {
        interaction_ = std::move(next);
        emit interactionChanged();
    }
    // The panel may have left the home or hidden without the grid's views
    // saying so: what the grid counts as is decided again.
    updateGridActivities();
    reportGrid();
}

// Registers one grid view and returns the number by which gridShowsChanged() and gridDisappeared()
// find it again. Several grids may be registered at once, for instance while one page replaces
// another, and each keeps its own activity and visible flag. The view is expected to hand the
// number back when it goes, or its entry stays in grids_.
int AccountsModel::gridAppeared(bool showsGrid) {
    const int grid = nextGrid_++;
    auto& view = grids_[grid];
    view.showsGrid = showsGrid;
    // The callback looks its entry up by number rather than keeping a reference, because it can be
    // called when the entry is already erased. In that case no flag is written and the report
    // simply counts the grids that are left.
    view.activity = std::make_unique<WorkspaceAccountRefreshActivity>([this, grid](bool visible) {
        if (const auto found = grids_.find(grid); found != grids_.end()) found->second.visible = visible;
        reportGrid();
    });
    view.activity->update(showsGrid, model_.renderedMotion().chrome().value().workspaceFullyExpanded);
    return grid;
}

// Stores the flag as well as passing it on, since updateGridActivities() needs it later when only
// the panel's expansion has changed. A number no longer registered is ignored, so a late call from
// a closing view does no harm.
void AccountsModel::gridShowsChanged(int grid, bool showsGrid) {
    const auto found = grids_.find(grid);
    if (found == grids_.end()) return;
    found->second.showsGrid = showsGrid;
    found->second.activity->update(showsGrid, model_.renderedMotion().chrome().value().workspaceFullyExpanded);
}

// The activity is moved into a local so that it outlives the erase. Its last call finds the entry
// still in the map and can clear the visible flag; then the entry goes and the remaining grids are
// reported. A second call for the same number does nothing.
void AccountsModel::gridDisappeared(int grid) {
    const auto found = grids_.find(grid);
    if (found == grids_.end()) return;
    // Heard false as it goes, then forgotten.
    const auto activity = std::move(found->second.activity);
    activity->disappear();
    grids_.erase(grid);
    reportGrid();
}

// The panel opening, or leaving its full expansion, changes what every grid
// can show.
void AccountsModel::updateGridActivities() {
    const bool expanded = model_.renderedMotion().chrome().value().workspaceFullyExpanded;
    for (auto& [grid, view] : grids_) {
        // The pointer is null for a grid in the middle of gridDisappeared(), which has moved its
        // activity out while the entry still stands. A refresh set off from within that last
        // report would otherwise reach a null activity here.
        if (view.activity) view.activity->update(view.showsGrid, expanded);
    }
}

// Brings the grids' own flags and the panel's conditions together in one report for the
// controller. It is called freely, from each refresh and each grid change, and relies on the
// comparison with gridReport_ to keep repeats away from the controller. Without a controller
// nothing is sent and nothing is recorded as sent.
void AccountsModel::reportGrid() {
    const auto facts = operations_.gridFacts();
    auto* controller = model_.zudoReraz();
    if (controller == nullptr) return;
    // One visible grid is enough: with two registered and one on screen the flag is true, and with
    // none registered any_of gives false. The remaining conditions are read afresh at each call,
    // since the panel can leave the home without any grid saying so.
    const auto report = accountGridReport({
        .reportedVisible = std::any_of(grids_.begin(), grids_.end(), [](const auto& entry) { return entry.second.visible; }),
        .workspaceFullyExpanded = model_.renderedMotion().chrome().value().workspaceFullyExpanded,
        .onHome = model_.productPage() == "home",
        .controlCenter = model_.state().stage == boundary::SurfaceStage::controlCenter,
        .notchVisible = model_.productNotchVisible(),
        .surfaceVisible = model_.productSurfaceVisible(),
        .accountsModuleEnabled = model_.workspaceFacts().enabledModules.contains(WorkspaceModule::accounts),
        .poolEnabled = model_.codexAccountPoolPluginState() == CodexAccountPoolPluginInstallState::enabled,
        .isolatedRuntime = model_.isolatedRuntime(),
        .navigationAvailable = facts.navigationAvailable,
        .textEntryOpen = facts.textEntryOpen,
        .addChoiceOpen = facts.addChoiceOpen,
    });
    // The comparison covers all three fields, so a report that differs only in dropping a wake
    // read is still sent. The new report is stored before the controller is called: if that call
    // leads back here with the same conditions, the nested call ends at this line instead of going
    // round again.
    if (gridReport_ == report) return;
    gridReport_ = report;
    controller->reportWorkspaceAccountGrid(report.visible, report.dropsWakeRead);
    // After the refresh under way: the clock's refresh publishes the panel again.
    if (report.refreshesCompactClock)
        QMetaObject::invokeMethod(this, [this] { model_.refreshCompactClock(); }, Qt::QueuedConnection);
}

// Only reads state and returns a new map, which lets refresh() compare it with the one held. The
// views find the values by their key strings, so a key renamed here has to be renamed there too;
// the compiler does not notice a mismatch. Texts already looked up by workspaceAccountStatus() are
// inserted as they are, keys go through text().
QVariantMap AccountsModel::buildHeader(const AccountPanelFacts& facts) const {
    const auto& state = model_.zudoRerazState();
    const auto& display = model_.codexAccountsDisplay();
    const bool busy = accountControllerBusy(state);
    const bool english = language_ == product::ProductLanguage::english;
    const auto count = static_cast<int>(display.savedAccounts().size());
    const bool poolEnabled = model_.codexAccountPoolPluginState() == CodexAccountPoolPluginInstallState::enabled;
    const auto hint = model_.currentLoginObservationHint();
    const auto status =
        workspaceAccountStatus(state, display.savedAccounts(), operations_.switchTarget(), hint, language_,
                               model_.commandLineHost(), model_.codexLoginFileProblem());
    // The card is taken as not expanded and on the "summary" route, whatever the page shows, so
    // only the recovery review and an open account dialog can change the answer for the header's
    // pager.
    const bool gridVisible =
        workspaceAccountGridVisible(operations_.recoveryReviewPresented(), operations_.accountInteractionPresented(),
                                    false, "summary");
    // The slots per page come from the same fit that buildCards() and buildSlots() use. With
    // another number here the arrows and the page number would count pages that the grid does not
    // have.
    const auto pager = workspaceAccountPager(count, operations_.pageIndex(), gridVisible, poolEnabled,
                                             accountAuthorizationInProgress(state),
                                             workspaceAccountNavigationAvailable(facts), operations_.slotsPerPage());
    // The views get a short name for the kind, and it is not spelled like the enumerator:
    // discoveredLogin becomes "discovered". What is neither an operation nor a discovered login
    // falls to the recognition line.
    const auto kind = status.kind == WorkspaceAccountStatus::Kind::operation         ? QStringLiteral("operation")
                      : status.kind == WorkspaceAccountStatus::Kind::discoveredLogin ? QStringLiteral("discovered")
                                                                                     : QStringLiteral("recognition");
    QVariantMap header;
    header.insert(QStringLiteral("poolEnabled"), poolEnabled);
    header.insert(QStringLiteral("poolNotice"), text("账号池未启用"));
    // The pool notice leads to the accounts card's settings, where the pool
    // is switched on.
    header.insert(QStringLiteral("poolEnable"), text("设置"));
    header.insert(QStringLiteral("poolTitle"), text("ChatGPT 账号池"));
    header.insert(QStringLiteral("logoHelp"), text("ChatGPT 账号"));
    header.insert(QStringLiteral("poolDescription"), text("通过官方登录添加账号，授权仅保存在 Tessory 中。"));
    {
        const auto pool = model_.codexAccountPoolPluginState();
        header.insert(QStringLiteral("poolState"),
                      pool == CodexAccountPoolPluginInstallState::enabled           ? text("已启用")
                      : pool == CodexAccountPoolPluginInstallState::installedDisabled ? text("已安装 · 已停用")
                                                                                      : text("未安装"));
    }
    header.insert(QStringLiteral("poolCanChange"), model_.canChangeLivePlugin() && !isolated());
    header.insert(QStringLiteral("loaded"), state.loaded);
    header.insert(QStringLiteral("phase"), phaseName(state.phase));
    header.insert(QStringLiteral("busy"), busy);
    header.insert(QStringLiteral("statusKind"), kind);
    header.insert(QStringLiteral("statusText"), qtText(status.text));
    header.insert(QStringLiteral("statusHelp"), qtText(status.help));
    header.insert(QStringLiteral("cancelTitle"), qtText(status.cancelTitle));
    header.insert(QStringLiteral("discoveredQuestion"), text("添加当前 ChatGPT 账号？"));
    header.insert(QStringLiteral("discoveredAllow"), text("继续官方登录"));
    header.insert(QStringLiteral("discoveredReject"), text("暂不添加"));
    const bool locked = workspaceAccountContentLocked(facts);
    header.insert(QStringLiteral("contentLocked"), locked);
    // A running sign-in can always be cancelled.
    header.insert(QStringLiteral("cancelEnabled"), true);
    // This covers both answers to the question, while the next key adds the update's lock for
    // "continue" alone. allowDiscoveredLogin() and rejectDiscoveredLogin() test the same
    // conditions again at the press, so a changed condition belongs in both places.
    header.insert(QStringLiteral("discoveredEnabled"), !busy && !facts.arrangementUnlocked);
    // The controller starts no sign-in while an update installs, so the
    // menu's "continue" waits for it; "not now" still answers.
    header.insert(QStringLiteral("discoveredAllowEnabled"), !facts.updateInstallationLocked);
    header.insert(QStringLiteral("discoveredAllowHelp"),
                  facts.updateInstallationLocked ? text("请等待更新安装完成。") : QString());
    header.insert(QStringLiteral("recognition"),
                  qtText(guiDisplayRecognitionText(state, english, model_.commandLineHost(), model_.codexLoginFileProblem())));
    header.insert(QStringLiteral("summary"), text(display.savedAccountList().summary()));
    header.insert(QStringLiteral("addLabel"), text("添加账号"));
    header.insert(QStringLiteral("addEnabled"), workspaceCanOpenAccountAdd(state, facts));
    header.insert(QStringLiteral("refreshLabel"), text("更新状态"));
    const auto refresh = statusRefresh(AccountStatusRefreshPlace::workspaceHeader, facts);
    header.insert(QStringLiteral("refreshEnabled"), refresh.enabled);
    header.insert(QStringLiteral("refreshHelp"), refresh.help ? text(*refresh.help) : QString());
    header.insert(QStringLiteral("pagerVisible"), pager.visible);
    header.insert(QStringLiteral("pageIndicator"), qtText(pager.indicator));
    header.insert(QStringLiteral("previousDisabled"), pager.previousDisabled);
    header.insert(QStringLiteral("nextDisabled"), pager.nextDisabled);
    header.insert(QStringLiteral("previousLabel"), text("上一页"));
    header.insert(QStringLiteral("nextLabel"), text("下一页"));
    header.insert(QStringLiteral("openLabel"), text(state.appOpenResultPending ? "核对打开结果" : "打开 ChatGPT"));
    header.insert(QStringLiteral("openEnabled"), !busy && !model_.updateInstallationLocked());
    header.insert(QStringLiteral("retryVisible"), state.pendingImportRetryCount >= 1);
    header.insert(QStringLiteral("retryLabel"), text("重试保存"));
    const auto notice = state.notice ? qtText(accountNoticeText(*state.notice, language_)) : QString();
    header.insert(QStringLiteral("notice"), notice);
    // A notice the status line does not carry (a refused sign-in, say) is
    // still shown on the card.
    header.insert(QStringLiteral("otherNotice"), notice != qtText(status.text) ? notice : QString());
    // A data folder that cannot be used is why no saved account shows: named first.
    QString unreadable = state.unreadableAccountsNotice ? text(*state.unreadableAccountsNotice) : QString();
    if (const auto folder = model_.unusableDataFolder()) {
        const auto line = QString::fromStdString(unusableDataFolderLine(*folder, DataFolderUse::accounts, language_));
        unreadable = unreadable.isEmpty() ? line : line + QLatin1Char('\n') + unreadable;
    }
    header.insert(QStringLiteral("unreadableNotice"), unreadable);
    const auto more = workspaceAccountMoreMenu(state, {.updateInstallationLocked = model_.updateInstallationLocked(),
                                                       .arrangementUnlocked = facts.arrangementUnlocked,
                                                       .departureBlocked = facts.departureBlocked,
                                                       .observationHint = hint,
                                                       .english = english,
                                                       .commandLineHost = model_.commandLineHost(),
                                                       .loginFileProblem = model_.codexLoginFileProblem()});
    header.insert(QStringLiteral("moreLabel"), text("管理"));
    header.insert(QStringLiteral("moreDisabled"), more.disabled);
    header.insert(QStringLiteral("moreHelp"), qtText(more.help));
    header.insert(QStringLiteral("moreSectionVisible"), more.hostSection.has_value());
    header.insert(QStringLiteral("moreSectionText"), more.hostSection ? text(more.hostSection->first) : QString());
    header.insert(QStringLiteral("moreSectionHint"), more.hostSection ? qtText(more.hostSection->second) : QString());
    QVariantList items;
    for (const auto& item : more.items) {
        items.push_back(QVariantMap{{QStringLiteral("id"), qtText(item.id)},
                                    {QStringLiteral("title"), text(item.title)},
                                    {QStringLiteral("disabled"), item.disabled}});
    }
    header.insert(QStringLiteral("moreItems"), items);
    // The second argument tells whether a recovery review exists, which is not the same as
    // recoveryReviewPresented, the flag for whether the user has it open over the grid.
    const auto explanation = workspaceAccountRecoveryExplanation(state, model_.updateAccountRecoveryReview().has_value());
    header.insert(QStringLiteral("recoveryReviewPresented"), operations_.recoveryReviewPresented());
    header.insert(QStringLiteral("recoveryExplanation"), explanation ? text(*explanation) : QString());
    header.insert(QStringLiteral("recoveryCloseLabel"), text("关闭"));
    return header;
}

// Builds one map per saved account, in the saved order, for all pages. It first works out which
// names fit the caption, for the whole list at once because shortened names must stay distinct
// from each other, and then fills each card by its position. Actions are filled for the shown page
// alone; cards on other pages carry an empty list.
QVariantList AccountsModel::buildCards(const AccountPanelFacts& facts) const {
    const auto& state = model_.zudoRerazState();
    const auto& display = model_.codexAccountsDisplay();
    const auto language = language_;
    const auto matched = state.currentDisplayMatchedSeatID();
    // Where no seat matches the displayed login, the login is passed on as unknown, not as signed
    // out: no match says nothing about whether someone is signed in.
    const auto current = matched ? boundary::CodexCurrentLogin::signedIn(*matched) : boundary::CodexCurrentLogin::unknown();
    const bool busy = accountControllerBusy(state);
    // Lamps move only when the page is eligible and the panel's activity is live. Both feed
    // codexCompactCardLampMotion() below, together with the reduced motion setting.
    const bool live = facts.pageEligible && facts.activity.isLive;
    const bool reduced = model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;

    // Only the shown page's six cards open their actions' menu; the others
    // hold none, so they are neither built nor compared.
    const auto count = static_cast<int>(display.savedAccounts().size());
    const int perPage = operations_.slotsPerPage();
    // Index of the page's first account. With six slots a page and the clamped page 1 this is 6,
    // so of eight accounts those at 6 and 7 count as on the page. buildSlots() works its start out
    // the same way; if the two differed, shown cards would have no actions.
    const int pageStart = WorkspaceAccountPage::clampedPage(operations_.pageIndex(), count, perPage) * perPage;
    const auto confirmLabel = text("删除");
    const auto confirmQuestion = text("确认删除？");
    const auto nameUnavailable = text("姓名未获取");
    const auto cancelLabel = text("取消");
    // The names as the tiles' captions show them: each within the caption's
    // width at its size, and no two alike.
    QStringList names;
    // One entry per account even where the name is missing, because shownNames, the e-mails and
    // the cards are later matched by position alone.
    for (const auto& account : display.savedAccounts()) {
        names.push_back(account.name ? qtText(*account.name) : nameUnavailable);
    }
    // Measured in the views' font; without a GUI (no views) nothing is cut.
    // Without a saved account nothing is measured either: the faces below
    // (the condensed cuts) would be opened for no tile, before the strip's
    // first frame.
    QStringList shownNames = names;
    const bool measured =
        !names.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // A name wider than the caption in the tile's face takes the font's
    // condensed face with its letters closer, and only where even that is
    // too wide is it shortened (in that face).
    QFont captionFont = QGuiApplication::font();
    captionFont.setPixelSize(static_cast<int>(std::lround(operations_.gridFit().textPixels(10))));
    captionFont.setWeight(QFont::Medium);
    QFont captionCondensed = captionFont;
    if (measured) {
        QFont asked = captionFont;
        asked.setStretch(QFont::Condensed);
        const QFontInfo face(asked);
        // Measured as the view draws it: by its family and style, with no
        // stretch of its own.
        captionCondensed.setFamily(face.family());
        captionCondensed.setStyleName(face.styleName());
    }
    const double captionRoom = operations_.gridFit().captionRoom();
    // A name exactly as wide as the room counts as fitting. The same test decides below whether a
    // card keeps the tile's own face, so shortening and face cannot disagree.
    const auto captionPlainly = [&](const QString& name) {
        return QFontMetricsF(captionFont).horizontalAdvance(name) <= captionRoom;
    };
    const auto captionCondensedWidth = [&](const QString& name) {
        return QFontMetricsF(captionCondensed).horizontalAdvance(name);
    };
    // Tells whether the system has a truly narrower face, by measuring one sample word in both. A
    // font without a condensed cut resolves to a face of the same width; the flag is then false
    // and a name that is too wide goes straight to shortening. The check on measured comes first
    // so that no font is opened without a GUI.
    const bool captionHasCondensed =
        measured && captionCondensedWidth(QStringLiteral("Account")) <
            QFontMetricsF(captionFont).horizontalAdvance(QStringLiteral("Account"));
    if (measured) {
        // The test given here accepts a name that fits plainly, or one that fits in the condensed
        // face with its letters closer. The face and spacing chosen for each card below follow
        // from the same measures, so a name let through here uncut is also drawn in a form that
        // fits.
        shownNames = distinctShownNames(names, [&](const QString& name) {
            return captionPlainly(name) ||
                (captionHasCondensed && operations_.gridFit().fitsTightened(captionRoom, captionCondensedWidth(name),
                                                                            static_cast<int>(name.size())));
        });
    }
    // Two tiles whose captions read the same are told apart by their e-mails.
    QStringList emails;
    // A missing e-mail becomes an empty string rather than being left out, which keeps this list
    // in step with shownNames.
    for (const auto& account : display.savedAccounts()) emails.push_back(qtText(account.email.value_or(std::string())));
    const QStringList tellApart = tellApartLines(shownNames, emails);
    QVariantList list;
    for (const auto& account : display.savedAccounts()) {
        // The index is the number of cards built so far, which equals the account's place in the
        // saved list only because each turn of the loop appends exactly one card. Skipping an
        // account would shift names, e-mails and page membership for those after it.
        const int index = static_cast<int>(list.size());
        const bool onPage = index >= pageStart && index < pageStart + perPage;
        const boundary::CodexAccountTilePresentation tile(account, current, model_.displayNow());
        QVariantMap card;
        card.insert(QStringLiteral("id"), qtText(account.id));
        // A card without a name says so; an e-mail or a seat id is no name.
        const auto name = account.name ? qtText(*account.name) : nameUnavailable;
        card.insert(QStringLiteral("name"), name);
        const auto shownName = shownNames.value(index);
        card.insert(QStringLiteral("shownName"), shownName);
        // The caption's face: the tile's own, or the condensed one with the
        // letters as close as the name needs.
        const bool captionCondenses = measured && captionHasCondensed && !captionPlainly(shownName);
        // An empty family and style leave the tile's own face in place, with a spacing of 0. The
        // spacing is worked out from the shown name, which may already be shortened, not from the
        // full one.
        card.insert(QStringLiteral("captionFamily"), captionCondenses ? captionCondensed.family() : QString());
        card.insert(QStringLiteral("captionStyle"), captionCondenses ? captionCondensed.styleName() : QString());
        card.insert(QStringLiteral("captionSpacing"),
                    captionCondenses ? operations_.gridFit().tighteningInto(captionRoom, captionCondensedWidth(shownName),
                                                                           static_cast<int>(shownName.size()))
                                     : 0.0);
        card.insert(QStringLiteral("plan"), qtText(tile.membershipShortLabel));
        card.insert(QStringLiteral("planColor"), qtText(CodexPlanInk::hexColour(tile.membershipStyle)));
        const auto figures = compactCardFigures(tile, account.quotaObservedAt.has_value(),
                                                state.refreshingSeatIDs.contains(account.id));
        card.insert(QStringLiteral("quota"), text(figures.quota));
        // The big figure is the quota's own colour only when it is the quota.
        const auto quotaColour = boundary::CodexAccountMetricColor::quota(tile.quota);
        // compactCardFigures() may put a word such as loading or pending in the quota's place. If
        // tile.quota is "72%" and the figure is such a word, the two differ, so the colour stays
        // empty. The flag also tells compactTileFaces() whether it is fitting a figure or a word.
        const bool figureIsQuota = quotaColour && figures.quota == tile.quota;
        card.insert(QStringLiteral("quotaColor"), figureIsQuota ? hexOf(*quotaColour) : QString());
        // The three lines of the tile's screen (CompactTileReadout): each at
        // the tile's size or the readable floor, in the face and size that
        // fits the room the screen gives it, set by its ink.
        const auto readout = compactTileFaces(
            operations_.gridFit(), language_ != product::ProductLanguage::english,
            {.plan = qtText(tile.membershipShortLabel), .quota = text(figures.quota), .quotaIsFigure = figureIsQuota,
             .resetWord = text("重置 "), .resetCount = text(figures.resetCount),
             .countdown = qtText(tileResetCountdown(figures.resetCountdown, language_))},
            fittedText_);
        card.insert(QStringLiteral("planBaseline"), readout.plan.baseline);
        card.insert(QStringLiteral("planRoom"), readout.plan.room);
        card.insert(QStringLiteral("quotaBaseline"), readout.quota.baseline);
        card.insert(QStringLiteral("quotaRoom"), readout.quota.room);
        // Each line's face, size, weight and spacing, as the fit measured it.
        const auto putFace = [&](const QString& line, const CompactTileLineFace& face) {
            // The keys are put together from the line's name and a suffix: "quota" gives
            // quotaFamily, quotaStyle, quotaWeight, quotaPixels and quotaSpacing. Searching the
            // code for one of the whole keys does not find this place.
            card.insert(line + QStringLiteral("Family"), face.family);
            card.insert(line + QStringLiteral("Style"), face.style);
            card.insert(line + QStringLiteral("Weight"), face.weight);
            card.insert(line + QStringLiteral("Pixels"), face.pixels);
            card.insert(line + QStringLiteral("Spacing"), face.letterSpacing);
        };
        putFace(QStringLiteral("plan"), readout.plan);
        putFace(QStringLiteral("quota"), readout.quota);
        putFace(QStringLiteral("reset"), readout.reset);
        card.insert(QStringLiteral("resetBaseline"), readout.reset.baseline);
        card.insert(QStringLiteral("resetRoom"), readout.reset.room);
        // Only the exact figure "0" counts as used up. The dash that stands for a missing reading
        // is another string, so an account never read does not get the exhausted colour.
        card.insert(QStringLiteral("resetExhausted"), figures.resetCount == "0");
        card.insert(QStringLiteral("resetColor"), figures.resetCount == "0"
                                                     ? hexOf(boundary::CodexAccountMetricColor::exhausted)
                                                     : QString());
        const auto lampKey = lampText(state.accountLampState(account.id));
        card.insert(QStringLiteral("lampText"), text(lampKey));
        card.insert(QStringLiteral("tellApart"), tellApart.value(index));
        // Collects the parts that exist, in order of use to the reader: what tells the card from
        // its twin, its error, then the age of the quota. Empty parts are left out before joining,
        // so an account with only an error and an age reads "error · age" with no stray separator.
        QStringList help;
        if (!tellApart.value(index).isEmpty()) help.push_back(tellApart.value(index));
        if (const auto error = state.accountErrors.find(account.id); error != state.accountErrors.end()) {
            help.push_back(qtText(accountNoticeText(error->second, language_)));
        }
        if (!tile.quotaFreshnessDescription.empty()) help.push_back(text(tile.quotaFreshnessDescription));
        card.insert(QStringLiteral("help"), help.join(QStringLiteral(" · ")));
        const QString countdown = qtText(tileResetCountdown(figures.resetCountdown, language_));
        // The reading for assistive tools says more than the tile shows: the full membership name
        // instead of the short label, and the countdown in its spoken form instead of the tile's
        // compact one.
        card.insert(QStringLiteral("spokenValue"), qtText(tile.membership) + QStringLiteral(", ") + text(figures.quota) +
                                                       QStringLiteral(", ") + text("重置 ") + text(figures.resetCount) +
                                                       QStringLiteral(", ") +
                                                       qtText(spokenResetCountdown(figures.resetCountdown, language_)));
        card.insert(QStringLiteral("quotaWindow"), qtText(account.quotaWindow.value_or(std::string())));
        // An unknown fraction is an empty QVariant, which a view can tell from 0. Passing 0
        // instead would show an account that was not read as one with nothing left.
        card.insert(QStringLiteral("fraction"), tile.remainingFraction ? QVariant(*tile.remainingFraction) : QVariant());
        card.insert(QStringLiteral("resetCount"), text(figures.resetCount));
        card.insert(QStringLiteral("reset"), countdown);
        card.insert(QStringLiteral("resetWord"), text("重置 "));
        // The reset line: its two figures set apart, in the tile's face, the
        // font's condensed one (whose cut has no medium weight: its regular
        // one) or that with its letters closer, and only past that with the
        // word shortened (CompactResetLine), in the room its row has.
        card.insert(QStringLiteral("resetLabel"), readout.resetLine.word);
        card.insert(QStringLiteral("stale"), tile.isStale);
        card.insert(QStringLiteral("current"), tile.isCurrent);
        card.insert(QStringLiteral("lamp"), lampName(state.accountLampState(account.id)));
        card.insert(QStringLiteral("refreshing"), state.refreshingSeatIDs.contains(account.id));
        const auto error = state.accountErrors.find(account.id);
        card.insert(QStringLiteral("statusNote"), error != state.accountErrors.end() ? text(error->second) : QString());
        // accountToRemove() is an optional; while it is empty the comparison is false for all
        // cards, including one whose id were an empty string. At most one pending id is held, so
        // the question stands on that account's card alone.
        const bool confirming = operations_.accountToRemove() == account.id;
        card.insert(QStringLiteral("confirming"), confirming);
        const auto motion = codexCompactCardLampMotion(
            tile.isCurrent, lampName(state.accountLampState(account.id)).toStdString(), live, confirming, reduced);
        card.insert(QStringLiteral("drawnLamp"), qtText(motion.lamp));
        card.insert(QStringLiteral("animatesRunningLamp"), motion.animatesRunningLamp);
        card.insert(QStringLiteral("standbyMayGlint"), motion.standbyMayGlint);
        card.insert(QStringLiteral("confirmationDisabled"), busy || facts.pendingRemovalBlockReason.has_value());
        card.insert(QStringLiteral("confirmLabel"), confirmLabel);
        card.insert(QStringLiteral("confirmQuestion"), confirmQuestion);
        card.insert(QStringLiteral("cancelLabel"), cancelLabel);
        card.insert(QStringLiteral("canActivate"), compactCardCanActivate(account.id, state, facts, language));
        card.insert(QStringLiteral("hint"), qtText(compactCardActivationHint(account.id, state, language)));
        QVariantList actions;
        // The workspace's gate depends on the account and the facts, not on the action, so it is
        // asked once per card and laid over each action's own state. An action is thus on only
        // when its own rule and the gate both allow it.
        const bool stable = onPage && workspaceStableAccountActionAllowed(account.id, facts);
        if (onPage) for (const auto& action : accountPanelActions(account.id, state, facts)) {
            QVariantMap entry;
            entry.insert(QStringLiteral("id"), qtText(action.id));
            entry.insert(QStringLiteral("title"), text(action.title));
            entry.insert(QStringLiteral("disabled"), action.isDisabled || !stable);
            entry.insert(QStringLiteral("destructive"), action.isDestructive);
            entry.insert(QStringLiteral("help"), action.help ? text(*action.help) : QString());
            actions.push_back(entry);
        }
        card.insert(QStringLiteral("actions"), actions);
        list.push_back(card);
    }
    return list;
}

// Gives the tile's screen for a tile of this side length: its inner outline as points, its
// clearance and its two colours. The shape is worked out here so that the views draw the same
// screen the text lines were fitted to.
QVariantMap AccountsModel::compactScreen(double side) const {
    // Written as a negated comparison so that NaN is turned away too, since NaN > 0 is false;
    // infinity passes that test and is caught by the second. The caller then gets an empty map, as
    // can happen before a view has its size.
    if (!(side > 0) || !std::isfinite(side)) return {};
    const CompactTileScreen screen{side};
    QVariantList outline;
    for (const auto& point : screen.innerOutline())
        outline.push_back(QVariantMap{{QStringLiteral("x"), point.x}, {QStringLiteral("y"), point.y}});
    const auto colour = [](const CompactTileColour& c) { return QColor::fromRgbF(c.red, c.green, c.blue); };
    return {{QStringLiteral("outline"), outline},
            {QStringLiteral("clearance"), screen.clearance()},
            {QStringLiteral("glass"), colour(kCompactTileGlass)},
            {QStringLiteral("ink"), colour(kCompactTileInk)}};
}

// Lists the slots of the shown page, filled and empty alike. Slot numbers run over the whole list,
// not the page: with eight accounts and three columns by two rows, page 1 has slots 6 to 11, of
// which 6 and 7 hold cards and 8 to 11 are empty. `cards` must be the full list in saved order,
// since it is indexed by these numbers.
QVariantList AccountsModel::buildSlots(const AccountPanelFacts& facts, const QVariantList& cards) const {
    const auto& state = model_.zudoRerazState();
    const auto& display = model_.codexAccountsDisplay();
    const auto count = static_cast<int>(display.savedAccounts().size());
    const auto& fit = operations_.gridFit();
    const int page = WorkspaceAccountPage::clampedPage(operations_.pageIndex(), count, fit.slotsPerPage());
    const WorkspaceAccountPage shown{count, page, fit.columns, fit.rows};
    const int start = page * shown.slotsPerPage();
    std::optional<std::string> hint;
    if (shown.firstEmptySlot()) {
        // The two flags separate having no accounts at all from having none on this page. With
        // eight accounts and a start of 6 both are true; with none saved both are false. Nothing
        // is asked when the page is full, as no slot could show the hint.
        hint = workspaceAccountEmptyHint(count > 0, count > start, display.savedAccountList().placeholder(),
                                         workspaceCanOpenAccountAdd(state, facts));
    }
    QVariantList list;
    for (int slot = start; slot < start + shown.slotsPerPage(); ++slot) {
        QVariantMap entry;
        entry.insert(QStringLiteral("index"), slot);
        if (slot < count) {
            entry.insert(QStringLiteral("account"), slot);
            // The page's views read their six cards here, not the whole list.
            entry.insert(QStringLiteral("card"), cards.value(slot));
        } else {
            // -1 marks a slot without an account, because 0 is a real position.
            entry.insert(QStringLiteral("account"), -1);
            entry.insert(QStringLiteral("hint"), slot == shown.firstEmptySlot() && hint ? text(*hint) : QString());
        }
        list.push_back(entry);
    }
    return list;
}

// Besides the controller's state this reads inputFilled_ and pasteRefused_, which the editor's
// calls set. After changing one of those, a method has to rebuild the form, as importEdited() and
// pasteCredential() do, or the views keep the old confirm button and refusal line.
QVariantMap AccountsModel::buildForm() const {
    const auto& state = model_.zudoRerazState();
    CredentialImportFormInputs inputs;
    inputs.canSubmit = operations_.canImportAccount() && !isolated();
    inputs.isImporting = state.phase == Phase::importing;
    {
        // The seat being updated by its name, or as the current account when
        // it is not saved or has no name: never by its identifier. The
        // update's own block reason while it is pending, else the import's.
        AccountImportFacts updated;
        updated.authorizationUpdateSeatID = state.authorizationUpdateSeatID;
        for (const auto& account : model_.codexAccountsDisplay().savedAccounts())
            updated.accounts.emplace_back(account.id, account.name);
        // Without a controller both block reasons stay empty; canSubmit is false in that case
        // anyway, because isolated() is true.
        if (auto* controller = model_.zudoReraz()) {
            updated.importBlockReason = controller->jsonImport().importBlockReason();
            updated.authorizationUpdateBlockReason = controller->authorizationUpdateBlockReason();
        }
        inputs.blockReason = AccountInteractionChoice::blockReason(updated);
        inputs.updatingName = AccountInteractionChoice::updatingName(updated);
        // updatingName() answers with either a saved name or this key. Only the key is looked up
        // in the string table; a person's own name goes to the form as it was saved.
        if (inputs.updatingName == AccountInteractionChoice::kCurrentAccount)
            inputs.updatingName = std::string(product::ProductStrings::text(AccountInteractionChoice::kCurrentAccount, language_).view());
    }
    inputs.notice = state.importNotice;
    inputs.rows = state.importRows;
    inputs.language = language_;
    const auto presentation = CredentialImportFormPresentation::of(inputs);

    QVariantMap form;
    form.insert(QStringLiteral("addPresented"), operations_.addPresented());
    form.insert(QStringLiteral("importPresented"), operations_.importPresented());
    form.insert(QStringLiteral("addTitle"), text("添加账号"));
    form.insert(QStringLiteral("headlinePixelSize"), AccountInteractionChoice::kHeadlinePixelSize);
    form.insert(QStringLiteral("signInLabel"), text("官方登录"));
    form.insert(QStringLiteral("importLabel"), text("粘贴 JSON"));
    form.insert(QStringLiteral("closeLabel"), text("取消"));
    form.insert(QStringLiteral("title"), qtText(presentation.title));
    form.insert(QStringLiteral("subtitle"), qtText(presentation.subtitle));
    form.insert(QStringLiteral("hint"), qtText(presentation.hint));
    form.insert(QStringLiteral("cancelLabel"), qtText(presentation.cancelLabel));
    form.insert(QStringLiteral("confirmLabel"), qtText(presentation.confirmLabel));
    form.insert(QStringLiteral("chooseLabel"), qtText(presentation.chooseLabel));
    form.insert(QStringLiteral("editorLabel"), qtText(presentation.editorLabel));
    form.insert(QStringLiteral("chooseEnabled"), presentation.chooseFileEnabled);
    form.insert(QStringLiteral("canSubmit"), inputs.canSubmit);
    // Confirm follows the text the editor holds now: after an accepted
    // import the editor is empty again, and so is this.
    form.insert(QStringLiteral("confirmEnabled"), inputs.canSubmit && inputFilled_);
    form.insert(QStringLiteral("isImporting"), inputs.isImporting);
    QVariantList lines;
    for (const auto& line : CredentialImportFormPresentation::resultLines(inputs, std::nullopt)) {
        QVariantMap entry;
        entry.insert(QStringLiteral("text"), qtText(line.text));
        entry.insert(QStringLiteral("identifier"), qtText(line.identifier));
        lines.push_back(entry);
    }
    form.insert(QStringLiteral("lines"), lines);
    form.insert(QStringLiteral("menuLabels"), QVariantMap{{QStringLiteral("cut"), text("剪切")},
                                                          {QStringLiteral("copy"), text("复制")},
                                                          {QStringLiteral("paste"), text("粘贴")},
                                                          {QStringLiteral("selectAll"), text("全选")}});
    form.insert(QStringLiteral("pasteRefusal"), pasteRefused_ ? text(kCredentialPasteTooLarge) : QString());
    return form;
}

// Checks nothing here: the click is passed on whether or not the card was published as one that
// can be activated, and operations_ decides on it.
void AccountsModel::activate(const QString& seatID) { operations_.activateCard(seatID.toStdString()); }

void AccountsModel::perform(const QString& seatID, const QString& actionID) {
    operations_.performAction(seatID.toStdString(), actionID.toStdString());
}

// Acts only when the card that was pressed is the one whose question is open. A press that arrives
// after the question moved to another account, or was closed, is dropped instead of confirming the
// wrong removal. cancelRemoval() compares in the same way.
void AccountsModel::confirmRemoval(const QString& seatID) {
    if (operations_.accountToRemove() == seatID.toStdString()) operations_.confirmRemoveAccount();
}

void AccountsModel::cancelRemoval(const QString& seatID) {
    if (operations_.accountToRemove() == seatID.toStdString()) operations_.cancelAccountRemoval();
}

void AccountsModel::openAdd() { operations_.openWorkspaceAccountAdd(); }

void AccountsModel::closeAdd() { operations_.setAddPresented(false); }

void AccountsModel::signInWithBrowser() { operations_.addAccount(); }

void AccountsModel::openImport() {
    if (isolated()) return;
    operations_.setImportPresented(true);
}

// Drops the held text before the form closes. Left in place, a batch that ends later with the
// service unreachable would still have a text to give back, and a form opened meanwhile would
// receive it.
void AccountsModel::closeImport() {
    inputFilled_ = false;
    pasteRefused_ = false;
    submittedImport_.clear();
    operations_.closeImport();
    refresh();
}

// On false nothing has changed and the view keeps the text in its editor. On true the view empties
// the editor, and this object's copy is what giveBackUnreachableImport() can restore. The final
// refresh() also lets that method notice that the batch is running.
bool AccountsModel::submitImport(const QString& text) {
    if (!operations_.importAccount(text.toStdString())) return false;
    // Held while the batch runs, to be given back if the service is never reached.
    submittedImport_ = text;
    // False until a refresh has seen the importing phase. It separates a batch that has not begun
    // from one that is over, since the phase is not importing in either case.
    submittedImportRan_ = false;
    // The form empties its editor for an accepted text.
    inputFilled_ = false;
    pasteRefused_ = false;
    refresh();
    return true;
}

// Follows one submitted text through its batch, one step per refresh. With nothing held it leaves
// at once; while the phase is importing it notes that the batch ran; once the phase has changed
// after that, it lets go of the text and hands it back only if no row got through to the service
// and the form is still open.
void AccountsModel::giveBackUnreachableImport() {
    if (submittedImport_.isEmpty()) return;
    const auto& state = model_.zudoRerazState();
    if (state.phase == Phase::importing) {
        submittedImportRan_ = true;
        return;
    }
    if (!submittedImportRan_) return;
    submittedImportRan_ = false;
    // The check for rows is needed because all_of is true for an empty list. One row with another
    // result is enough to keep the text back: of three rows with two unreachable and one added,
    // giving the text back would invite the user to import the added one again.
    const bool unreachable = !state.importRows.empty() &&
        std::all_of(state.importRows.begin(), state.importRows.end(), [](const auto& row) {
            return row.result == kImportUnreachableResult;
        });
    QString text;
    // The member is emptied before the signal is sent, so a refresh set off by the view's handler
    // finds nothing held and the text is delivered once.
    std::swap(text, submittedImport_);
    // Nothing was added and nothing refused: the text goes back into the editor.
    if (unreachable && operations_.importPresented()) emit importFileRead(text, QString());
}

// Runs on each edit, so it rebuilds the form alone and not the other groups. Any edit also takes
// away the refusal of an earlier paste.
void AccountsModel::importEdited(const QString& text) {
    const auto input = text.toStdString();
    const auto& state = model_.zudoRerazState();
    CredentialImportFormInputs inputs;
    // Set to true so that inputFilled_ speaks of the text and the running import only. Whether the
    // form may submit at all can change without an edit, so buildForm() adds that condition each
    // time it runs.
    inputs.canSubmit = true;
    inputs.isImporting = state.phase == Phase::importing;
    inputFilled_ = CredentialImportFormPresentation::confirmEnabled(inputs, input);
    pasteRefused_ = false;
    // The last attempt's notice and rows no longer describe the edited text;
    // a pending login update stays.
    if (CredentialImportFormPresentation::editReportsChange(inputs, input) && model_.zudoReraz() &&
        (state.importNotice || !state.importRows.empty())) {
        model_.zudoReraz()->jsonImport().clearImportFeedback();
    }
    // Clearing the feedback above may already have brought a refresh with it. The comparison then
    // finds the form up to date and no second signal goes out.
    if (auto next = buildForm(); next != form_) {
        form_ = std::move(next);
        emit formChanged();
    }
}

// Takes the place of the editor's own paste and returns true only when text was inserted. False
// covers a missing editor or clipboard, a read-only editor, a clipboard without text and a text
// over the bound; of these, only the last leaves a message in the form.
bool AccountsModel::pasteCredential(QQuickItem* edit) {
    auto* clipboard = QGuiApplication::clipboard();
    if (edit == nullptr || clipboard == nullptr || edit->property("readOnly").toBool()) return false;
    const auto* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) return false;
    // Counted before anything is copied into the editor: a text over the
    // bound never reaches its document, its layout or its undo history.
    const auto pasted = data->text();
    const auto current = edit->property("text").toString();
    const auto selected = edit->property("selectedText").toString();
    // Sizes are counted in UTF-8 bytes, not in QString units, so a Chinese character counts as
    // three. The selection is passed because the paste replaces it: with 100 bytes in the editor,
    // 40 of them selected, and 30 on the clipboard, the editor would end up with 90, not 130.
    if (!credentialPasteFits(static_cast<std::size_t>(current.toUtf8().size()),
                             static_cast<std::size_t>(selected.toUtf8().size()),
                             static_cast<std::size_t>(pasted.toUtf8().size()))) {
        pasteRefused_ = true;
        if (auto next = buildForm(); next != form_) {
            form_ = std::move(next);
            emit formChanged();
        }
        return false;
    }
    // The selection is removed first and the cursor read afterwards, because the removal moves it.
    // With 3 to 7 selected and the cursor at 7, the cursor stands at 3 after the removal; a
    // position read beforehand would put the text four characters too far on.
    const int start = edit->property("selectionStart").toInt();
    const int end = edit->property("selectionEnd").toInt();
    if (end > start) QMetaObject::invokeMethod(edit, "remove", Q_ARG(int, start), Q_ARG(int, end));
    const int at = edit->property("cursorPosition").toInt();
    QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, at), Q_ARG(QString, pasted));
    return true;
}

// The result carries a key only for what there is, so a missing "error" means the read went well.
// A URL that is not local is answered with the unreadable message and no attempt to open it.
QVariantMap AccountsModel::readImportFile(const QUrl& file) {
    QVariantMap result;
    const auto read = file.isLocalFile() ? readCredentialFile(toLocalPath(file))
                                         : CredentialFileRead{std::nullopt, std::string(kCredentialFileUnreadable)};
    if (read.text) result.insert(QStringLiteral("text"), qtText(*read.text));
    if (read.error) result.insert(QStringLiteral("error"), text(*read.error));
    return result;
}

void AccountsModel::cancelOperation() {
    if (!isolated()) model_.zudoReraz()->cancelAdd();
}

// Serves both the button's look in buildHeader() and the press in refreshStatus(), so the two
// follow one rule. isolated() is passed as the isolated run, which also covers a missing
// controller; that is why refreshStatus() can call the controller without a null check.
AccountStatusRefresh AccountsModel::statusRefresh(AccountStatusRefreshPlace place, const AccountPanelFacts& facts) const {
    return accountStatusRefresh(place, {.controllerBusy = accountControllerBusy(model_.zudoRerazState()),
                                        .hasSavedAccounts = !model_.codexAccountsDisplay().savedAccounts().empty(),
                                        .arrangementUnlocked = facts.arrangementUnlocked,
                                        .updateInstallationLocked = facts.updateInstallationLocked,
                                        .departureBlocked = facts.departureBlocked,
                                        .isolatedRuntime = isolated()});
}

// Reads the facts again at the press instead of using the published header, since an update or a
// running operation may have begun after the button was last drawn.
void AccountsModel::refreshStatus(AccountStatusRefreshPlace place) {
    const auto refresh = statusRefresh(place, operations_.facts());
    if (refresh.clearsSwitchTarget) operations_.setSwitchTarget(std::nullopt);
    // One pass over every saved account: a card's own request per account
    // would queue a pass for each, one behind the other.
    if (refresh.callsController) model_.zudoReraz()->refresh(std::nullopt, false);
}

void AccountsModel::refreshAll() { refreshStatus(AccountStatusRefreshPlace::workspaceHeader); }

void AccountsModel::refreshOverview() { refreshStatus(AccountStatusRefreshPlace::overview); }

void AccountsModel::movePage(int delta) { operations_.movePage(delta); }

// Works in two steps. The grid's fit is set at once from the measured room, so the tiles follow
// the view without delay; the request for a taller home is queued. `notice` is the height the
// notice's lines take from the grid, and `height` is what is left for the grid beside them.
void AccountsModel::setGridRoom(double width, double height, double notice, bool atRest, double cardWidth,
                                double cardHeight) {
    // A height that is NaN, infinite or negative counts as no notice, so it cannot spoil the sums
    // below.
    const double noticeHeight = std::isfinite(notice) ? std::max(notice, 0.0) : 0.0;
    // While the home can still grow for a notice's lines, the grid keeps the
    // rows it has without them: it would give up a row only for the moment
    // the home takes to grow (a short notice, a switch's progress, would
    // take a row away and give it back). Where the home cannot grow, the
    // notice's lines come off the grid's room.
    const double lack = model_.workspaceAccountGridHeight(WorkspaceAccountGridFit::kReferenceHeight) - height;
    // Suppose the grid needs 400, has 380 and the notice takes 30: the lack is 20, and if the home
    // can grow by 20 plus the margin, the fit is taken for 410 as though the notice were not
    // there. If it cannot, the fit is taken for the real 380. Without a notice or without a lack
    // the measured height is used.
    const bool growsForNotice = noticeHeight > 0 && lack > 0 && model_.homeRoomToGrow() >= lack + HomeBodyRoom::kMargin;
    operations_.setGridFit(WorkspaceAccountGridFit::of(width, growsForNotice ? height + noticeHeight : height));
    // The home grows until the grid holds its two rows of readable tiles, or
    // as far as the largest panel leaves the grid. Asked after the views'
    // current update: the grid is measured while the page that holds it is
    // being sized, and growing that page from inside its own sizing would
    // size it again before it is done. The grid's own ask is for the room
    // it has without the notice, which the home keeps; the notice's lines
    // are asked for apart, and given back once the notice goes.
    // The room is judged as it was measured: a card gliding, or squeezed by
    // another module's expansion, asks for nothing.
    const auto& expanded = model_.workspaceExpandedModule();
    // Decided now and carried into the queued call, because it describes the moment of the
    // measurement; by the time the call runs, the glide may be over while the height is still the
    // one measured on the way.
    const bool asks = HomeBodyRoom::gridAsks(atRest, expanded.has_value() && *expanded != WorkspaceModule::accounts);
    // The measures are captured by value, and with this object as the context Qt drops the queued
    // call if the model is destroyed first. What is read from model_ inside is the state at the
    // time of the call.
    QMetaObject::invokeMethod(
        this,
        [this, height, noticeHeight, asks, cardWidth, cardHeight] {
            const double needed = model_.workspaceAccountGridHeight(WorkspaceAccountGridFit::kReferenceHeight);
            // Told before the check on asks: whether a notice is showing is true regardless of a
            // glide, and a notice that has gone must be reported even when no room is asked for.
            model_.showHomeAccountsNotice(noticeHeight > 0);
            if (!asks) return;
            // Told its card, the grid asks for what it lacks in the home's
            // final layout: a frame on the way (the page made anew, the
            // panel still growing for an earlier ask) asks nothing more, and
            // one lack measured twice grows the home once.
            if (cardHeight > 0 && model_.workspaceHomeAccountsCard) {
                // Read once for both asks below, so that the notice's ask is judged against the
                // same allowance as the grid's and not against one the first ask has just changed.
                const double present = model_.homeBodyAllowance();
                const double ceiling = model_.homeRoomCeiling();
                // The notice's height is added back, which gives the room the grid would have
                // without it. If 400 are needed, 370 measured and the notice takes 30, this
                // measure lacks nothing, while the one under the notice lacks 30, so the extra
                // room is tied to the notice's own asker.
                const HomeBodyRoom::GridMeasure grid{height + noticeHeight, cardWidth, cardHeight};
                if (const auto allowance = HomeBodyRoom::gridAllowance(grid, needed, present, ceiling,
                                                                       model_.workspaceHomeAccountsCard))
                    model_.askHomeAllowance(HomeBodyRoom::Asker::accountsGrid, *allowance);
                if (noticeHeight <= 0) return;
                const HomeBodyRoom::GridMeasure underNotice{height, cardWidth, cardHeight};
                if (const auto allowance = HomeBodyRoom::gridAllowance(underNotice, needed, present, ceiling,
                                                                       model_.workspaceHomeAccountsCard))
                    model_.askHomeAllowance(HomeBodyRoom::Asker::accountsNotice, *allowance);
                return;
            }
            // Used where no card height was given or no function for the card's final layout is
            // set. The need and the present room are then passed as they are, without the check
            // against a frame still on its way.
            model_.askHomeRoom(HomeBodyRoom::Asker::accountsGrid, needed, height + noticeHeight);
            if (noticeHeight > 0) model_.askHomeRoom(HomeBodyRoom::Asker::accountsNotice, needed, height);
        },
        Qt::QueuedConnection);
}

double AccountsModel::moreMenuX(double headerWidth, double menuWidth, double leadingRoom) const {
    return workspaceAccountMoreMenuX(headerWidth, menuWidth, leadingRoom);
}

QVariantMap AccountsModel::importFormHeights(double room, double titles, double results) const {
    const auto heights = CredentialImportFormHeights::fit(room, titles, results);
    return {{QStringLiteral("editor"), heights.editor},
            {QStringLiteral("results"), heights.results},
            {QStringLiteral("form"), heights.form},
            {QStringLiteral("least"), CredentialImportFormHeights::least(titles, results)}};
}

double AccountsModel::importFormNaturalHeight(double titles, double results) const {
    return CredentialImportFormHeights::natural(titles, results);
}

// Remembers for which seat, and at which pointer position, the tip was put away, so the views can
// keep it hidden there. The same seat and position again sends no signal; a new position replaces
// the old one.
void AccountsModel::dismissTip(const QString& seat, double x, double y) {
    QVariantMap next{{QStringLiteral("seat"), seat}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
    if (next == tipDismissal_) return;
    tipDismissal_ = std::move(next);
    emit tipDismissalChanged();
}

// An empty map means that no tip is put away. The early return keeps repeated calls, such as those
// from pointer movement, from signalling without a change.
void AccountsModel::restoreTip() {
    if (tipDismissal_.isEmpty()) return;
    tipDismissal_.clear();
    emit tipDismissalChanged();
}

// Asks under the dialog's own asker, apart from the two that setGridRoom() uses, so a dialog's
// need does not overwrite the grid's.
void AccountsModel::reportCardRoom(double needed, double has) {
    model_.askHomeRoom(HomeBodyRoom::Asker::accountDialog, needed, has);
}

// Hands the views the sizes for the present fit, already rounded to whole pixels. refresh()
// compares this map together with the cards and slots, so a new fit reaches the views in the same
// signal as the cards laid out by it.
QVariantMap AccountsModel::buildGridFit() const {
    const auto& fit = operations_.gridFit();
    const bool chinese = language_ != product::ProductLanguage::english;
    // Rounds to the nearest pixel, halves upwards: 9.5 becomes 10. The language is passed along
    // because the smallest readable size differs between Chinese and Latin text.
    const auto pixels = [&](double size) { return static_cast<int>(std::lround(fit.textPixels(size, chinese))); };
    QVariantMap map;
    map.insert(QStringLiteral("scale"), fit.scale);
    map.insert(QStringLiteral("columns"), fit.columns);
    map.insert(QStringLiteral("rows"), fit.rows);
    map.insert(QStringLiteral("tile"), WorkspaceAccountGridFit::kTile * fit.scale);
    // The texts at the tile's sizes, none under the readable floor.
    map.insert(QStringLiteral("caption"), pixels(10));
    // A plan is named by the service in Latin letters ("Pro 200") in either
    // language: the Latin floor, or the name no longer fits its line.
    map.insert(QStringLiteral("plan"), static_cast<int>(std::lround(fit.textPixels(8))));
    map.insert(QStringLiteral("quota"), pixels(18));
    map.insert(QStringLiteral("quotaWord"), pixels(11));
    map.insert(QStringLiteral("reset"), pixels(6.5));
    map.insert(QStringLiteral("resetLineRoom"), fit.resetLineRoom());
    map.insert(QStringLiteral("quotaWordRoom"), fit.quotaWordRoom());
    map.insert(QStringLiteral("hint"), pixels(10));
    map.insert(QStringLiteral("question"), pixels(8));
    map.insert(QStringLiteral("button"), pixels(7.5));
    map.insert(QStringLiteral("buttonHeight"), fit.confirmationButtonHeight());
    map.insert(QStringLiteral("buttonRadius"), WorkspaceAccountGridFit::kConfirmationButtonRadius);
    map.insert(QStringLiteral("deletePlate"), WorkspaceAccountGridFit::kConfirmationDeletePlateOpacity);
    map.insert(QStringLiteral("deleteText"), WorkspaceAccountGridFit::kConfirmationDeleteTextOpacity);
    map.insert(QStringLiteral("cancelPlate"), WorkspaceAccountGridFit::kConfirmationCancelPlateOpacity);
    map.insert(QStringLiteral("minimum"), WorkspaceAccountGridFit::minimumTextPixels(chinese));
    map.insert(QStringLiteral("latinMinimum"), WorkspaceAccountGridFit::kMinimumTextPixels);
    return map;
}

// Tests the conditions again although the header already turns the button off, since a menu can
// stay open while the state changes. The prompt's id is read at the press and tells the controller
// which question is being answered.
void AccountsModel::allowDiscoveredLogin() {
    const auto facts = operations_.facts();
    if (accountControllerBusy(model_.zudoRerazState()) || facts.arrangementUnlocked || facts.updateInstallationLocked)
        return;
    if (!isolated()) model_.zudoReraz()->allowDiscoveredLocalLogin(model_.zudoRerazState().localLoginDiscoveryPromptID);
}

// Leaves out the update's lock that allowDiscoveredLogin() tests: declining starts no sign-in, so
// it can be answered while an update installs.
void AccountsModel::rejectDiscoveredLogin() {
    const auto facts = operations_.facts();
    if (accountControllerBusy(model_.zudoRerazState()) || facts.arrangementUnlocked) return;
    if (!isolated()) model_.zudoReraz()->rejectDiscoveredLocalLogin(model_.zudoRerazState().localLoginDiscoveryPromptID);
}

void AccountsModel::enablePool() { operations_.openPoolSettings(); }

void AccountsModel::openDesktopApplication() {
    // No application to open where the command line is the host.
    if (model_.commandLineHost()) return;
    if (!isolated()) model_.zudoReraz()->openDesktopApplication();
}

// Goes ahead only while the permission is what the reading lacks, so a press on a recognition line
// that has changed since does nothing. A busy controller or an installing update holds it back as
// well.
void AccountsModel::requestGUIDisplayPermission() {
    const auto& state = model_.zudoRerazState();
    if (!guiDisplayAsksPermission(state) || accountControllerBusy(state) || model_.updateInstallationLocked()) return;
    if (!isolated() && model_.zudoReraz()) model_.zudoReraz()->requestGUIDisplayPermission();
}

// Carries out an entry of the header's menu by its id. The id comes from a view that may show an
// older menu, so it is looked up in a menu built from the present state, and an entry that is gone
// or now disabled is ignored.
void AccountsModel::performMore(const QString& itemID) {
    const auto& state = model_.zudoRerazState();
    const auto facts = operations_.facts();
    // The hint is left empty and the language fixed because no text of this menu is shown; only
    // the entries' ids, their disabled flags, what they start and whether they clear the switch
    // target are read.
    const auto menu = workspaceAccountMoreMenu(state, {.updateInstallationLocked = model_.updateInstallationLocked(),
                                                       .arrangementUnlocked = facts.arrangementUnlocked,
                                                       .departureBlocked = facts.departureBlocked,
                                                       .observationHint = {},
                                                       .english = false,
                                                       .commandLineHost = model_.commandLineHost()});
    if (menu.disabled) return;
    const auto id = itemID.toStdString();
    const auto item = std::find_if(menu.items.begin(), menu.items.end(), [&](const auto& entry) { return entry.id == id; });
    if (item == menu.items.end() || item->disabled) return;
    // The home's header follows what its own menu starts: the switch it
    // showed gives way (the overview's buttons leave it standing).
    if (item->clearsSwitchTarget) operations_.setSwitchTarget(std::nullopt);
    switch (item->entry) {
    case WorkspaceAccountMoreMenu::Entry::reviewAccountOperation:
        operations_.setRecoveryReviewPresented(true);
        refresh();
        return;
    case WorkspaceAccountMoreMenu::Entry::manage: openAccountManagement(); return;
    case WorkspaceAccountMoreMenu::Entry::openDesktopApplication: openDesktopApplication(); return;
    case WorkspaceAccountMoreMenu::Entry::retrySave: retrySave(); return;
    }
}

// The flag lies in operations_ and decides whether the grid counts as shown for the pager and the
// home's paging, so the groups are rebuilt right after it changes.
void AccountsModel::closeRecoveryReview() {
    operations_.setRecoveryReviewPresented(false);
    refresh();
}

// Reached from the menu and directly from a view, so it tests the lock itself instead of relying
// on performMore(). It does nothing while an update installs or the panel may not be left.
void AccountsModel::retrySave() {
    if (workspaceAccountContentLocked(operations_.facts())) return;
    if (model_.zudoReraz()) model_.zudoReraz()->jsonImport().recoverAccountImports(false, false);
}

// Runs only while the controller offers the reset, so a press on a button that outlived the offer
// does not reset the store.
void AccountsModel::resetAccountQueue() {
    if (!model_.zudoReraz() || !model_.zudoRerazState().accountQueueResetOffered) return;
    model_.zudoReraz()->resetAccountQueueStore();
}

void AccountsModel::copyConcealed(const QString& text) { ConcealedClipboard::copy(text); }

// Goes by the form as last published, so the press matches what the user saw on the button. The
// answer arrives later through a callback and reaches the view as importFileRead, with an empty
// string for whichever of text and error there is none.
void AccountsModel::chooseImportFile() {
    if (!form_.value(QStringLiteral("chooseEnabled")).toBool()) return;
    // The chooser may answer after this model is gone. The pointer turns null in that case, and
    // the callback tests it before it touches operations_.
    QPointer<AccountsModel> self(this);
    PortalFileChooser::choose(text("选择 JSON 文件"), [self](std::optional<QString> file) {
        // A cancelled chooser changes nothing; a form that went away
        // meanwhile takes nothing.
        if (!file || !self || !self->operations_.importPresented()) return;
        // Read only after the checks, so a credential file is not opened for a form that has
        // closed.
        const auto read = readCredentialFile(file->toStdString());
        emit self->importFileRead(read.text ? qtText(*read.text) : QString(), read.error ? self->text(*read.error) : QString());
    });
}

// Counts the open editors; the first one connects the guard and later ones only raise the count.
// The count goes up even where the platform has no selection clipboard, so that
// credentialEditorClosed() stays in balance.
void AccountsModel::credentialEditorOpened() {
    if (openEditors_++ > 0) return;
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) return;
    // Text edits claim the selection on their own; the editor never means to.
    selectionGuard_ = connect(clipboard, &QClipboard::selectionChanged, this, [clipboard] {
        // Only a selection this application owns is cleared, so text selected in another program
        // stays available while the editor is open.
        if (clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
    });
}

void AccountsModel::wipeCredentialEditor(QQuickItem* textEdit) { CredentialEditorTeardown{}.dismantle(textEdit); }

// The guard lasts until the last editor closes: with two open, the first close leaves 1 and
// returns, the second reaches 0 and disconnects. A close without a matching open is ignored, which
// keeps the count from falling below zero.
void AccountsModel::credentialEditorClosed() {
    if (openEditors_ == 0 || --openEditors_ > 0) return;
    disconnect(selectionGuard_);
}

} // namespace tessory::app
