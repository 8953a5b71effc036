// The AI page's sub-model over a real controller and store on the manual
// runtime: rows and detail follow the filters and the navigation, an opened
// alert resets the filters and selects its offer, and only the shown offer's
// own links are opened.

#include "Surface/ai/AIWorkspaceModel.hpp"

#include "App/Surface/ai/OfflineWorkspaceAI.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

namespace tessory::app {
namespace {

struct AIPanel {
    tessory::testing::TemporaryDirectory folder{"tessory-ai-model"};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path(), "tessory.ai.model.tests");
    platform::ManualTaskRuntime rt;
    std::shared_ptr<WorkspaceAI> controller;
    std::unique_ptr<AIWorkspaceModel> model;
    std::vector<QString> opened;
    int backs = 0;
    // Before the first seed offer's deadline (it ends 2026-12-31 16:00 UTC).
    OfferInstant now = *catalogueUtcDate("2026-11-22T00:00:00Z");

    AIPanel() {
        rt.clock.setWall(platform::wallTime(now));
        build();
    }
    // The controller and the model anew over the same settings.
    void build() {
        model.reset();
        controller.reset();
        controller = tessory::testing::offlineWorkspaceAI(defaults, rt);
        model = std::make_unique<AIWorkspaceModel>(AIWorkspaceModel::Dependencies{
            .controller = controller,
            .openUrl = [this](const QString& url) { opened.push_back(url); },
            .formatDate = [](OfferInstant) { return std::string("the day"); },
            .formatDateTime = [](OfferInstant) { return std::string("the time"); },
            .timeLocale = {},
            .now = [this] { return now; },
            .back = [this] { ++backs; },
            .language = {}});
    }
    ~AIPanel() {
        model.reset();
        controller.reset();
    }

    std::vector<QString> rowIDs() const {
        std::vector<QString> ids;
        for (const auto& row : model->rows()) ids.push_back(row.toMap()["id"].toString());
        return ids;
    }
};

// The page switch is at most 340 wide, its two options 2 apart, with at
// least 38 left free on each side; the selected offer row is the accent at 0.15.
TEST(AIWorkspaceModelTests, ThePageSwitchKeepsTo340AndTheSelectedRowIsTheAccentFaintly) {
    struct Case {
        double pageWidth;
        double option;
    };
    for (const auto& c : std::vector<Case>{
             {1200, 169}, {417, 169}, {416, 169}, {415, 168.5}, {414, 168}, {300, 111}, {78, 0}, {40, 0}}) {
        const double option = AIWorkspaceModel::pageSwitchOptionWidth(c.pageWidth);
        EXPECT_DOUBLE_EQ(option, c.option) << c.pageWidth;
        const double switchWidth = 2 * option + 2;
        EXPECT_LE(switchWidth, 340) << c.pageWidth;
        if (c.pageWidth >= 78) EXPECT_GE((c.pageWidth - switchWidth) / 2, 38) << c.pageWidth;
    }
    const QColor selected = AIWorkspaceModel::selectedRowColor();
    EXPECT_EQ(selected.rgb(), QColor(0x0a, 0x84, 0xff).rgb());
    EXPECT_NEAR(selected.alphaF(), 0.15, 0.005);
}

TEST(AIWorkspaceModelTests, WithoutAControllerThePageIsUnavailable) {
    AIWorkspaceModel model({});
    EXPECT_FALSE(model.available());
    EXPECT_TRUE(model.rows().isEmpty());
    model.selectPage(QStringLiteral("offers"));
    model.clickOffer(QStringLiteral("tencent:tokenhub-trial"));
    model.revealFromControls();
    EXPECT_EQ(model.page(), QStringLiteral("capabilities"));
}

// The page's dates need the locale's calendar data: none is formatted while
// no view reads the page, and what a view reads after a change is current.
TEST(AIWorkspaceModelTests, DatesAreFormattedOnlyWhenAViewReadsThePage) {
    AIPanel panel;
    int formatted = 0;
    std::string day = "the day";
    AIWorkspaceModel model(AIWorkspaceModel::Dependencies{
        .controller = panel.controller,
        .openUrl = {},
        .formatDate = [&](OfferInstant) { ++formatted; return day; },
        .formatDateTime = [&](OfferInstant) { ++formatted; return std::string("the time"); },
        .timeLocale = {},
        .now = [&panel] { return panel.now; },
        .back = {},
        .language = {}});
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.refresh();
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(model.detail()["verified"].toString(), QStringLiteral("Verified the day"));
    EXPECT_GT(formatted, 0);
    const int afterFirstRead = formatted;
    (void)model.rows();
    (void)model.directory();
    EXPECT_EQ(formatted, afterFirstRead);
    day = "another day";
    model.refresh();
    EXPECT_EQ(model.detail()["verified"].toString(), QStringLiteral("Verified another day"));
}

// The page's own formatters write "Verified …" and the directory's times in
// the time locale they were given (the seam for LC_ALL, LC_TIME and LANG),
// not in the messages' locale: its words whatever the page's language, except
// that an English page keeps a Chinese locale's hours in English words; with
// no locale, the page's language on a 24-hour clock.
TEST(AIWorkspaceModelTests, ThePagesDatesFollowTheGivenTimeLocale) {
    struct Case {
        const char* timeLocale;
        product::ProductLanguage language;
        const char* date; // the verification date
        const char* time; // the directory's check, in its status line and its source
    };
    const auto english = product::ProductLanguage::english;
    const auto chinese = product::ProductLanguage::simplifiedChinese;
    const char* englishDate = "^[A-Z][a-z]{2} \\d{1,2}, \\d{4}$";
    const char* englishTime24 = "^[A-Z][a-z]{2} \\d{1,2}, \\d{4}, \\d{2}:\\d{2}$";
    const char* chineseDate = "^\\d{4}年\\d{1,2}月\\d{1,2}日$";
    const Case cases[] = {
        {"zh_CN.UTF-8", english, englishDate, englishTime24},
        {"en_US.UTF-8", chinese, englishDate, "^[A-Z][a-z]{2} \\d{1,2}, \\d{4}, \\d{1,2}:\\d{2}[\\s\\x{202F}][AP]M$"},
        {"en_GB.UTF-8", chinese, "^\\d{1,2} [A-Z][a-z]{2} \\d{4}$", "^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$"},
        {"zh_CN.UTF-8", chinese, chineseDate, "^\\d{4}年\\d{1,2}月\\d{1,2}日 \\d{2}:\\d{2}$"},
        {"C", english, englishDate, englishTime24},
        {"C", chinese, chineseDate, "^\\d{4}年\\d{1,2}月\\d{1,2}日 \\d{2}:\\d{2}$"},
    };
    for (const auto& testCase : cases) {
        tessory::testing::TemporaryDirectory folder{"tessory-ai-model-dates"};
        const auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.ai.model.tests");
        platform::ManualTaskRuntime rt;
        const auto now = *catalogueUtcDate("2026-11-22T00:00:00Z");
        rt.clock.setWall(platform::wallTime(now));
        // The directory checked the day before, so its check is current.
        const auto checkedAt = *catalogueUtcDate("2026-11-21T12:00:00Z");
        auto controller = tessory::testing::offlineWorkspaceAI(
            defaults, rt, {.directory = PublicFreeOfferSnapshot{{}, checkedAt, {}}});
        controller->setLanguage(testCase.language);
        AIWorkspaceModel model(AIWorkspaceModel::Dependencies{
            .controller = controller,
            .openUrl = {},
            .formatDate = {},
            .formatDateTime = {},
            .timeLocale = testCase.timeLocale,
            .now = [now] { return now; },
            .back = {},
            .language = {}});
        model.setPresented(true);
        model.selectPage(QStringLiteral("offers"));
        controller->offers().refresh();
        rt.runUntilIdle();
        const bool en = testCase.language == english;
        const auto shown = [&] { return std::string(testCase.timeLocale) + (en ? ", English page" : ", Chinese page"); };

        const QRegularExpression date(QString::fromUtf8(testCase.date));
        const QString verified = model.detail()["verified"].toString();
        const QString verifiedLabel = en ? QStringLiteral("Verified ") : QStringLiteral("核验于 ");
        EXPECT_TRUE(verified.startsWith(verifiedLabel) && date.match(verified.mid(verifiedLabel.size())).hasMatch())
            << shown() << ": " << verified.toStdString();

        const QRegularExpression time(QString::fromUtf8(testCase.time));
        const QString status = model.directory()["status"].toString();
        const QString statusLabel = en ? QStringLiteral("OpenRouter checked · ") : QStringLiteral("OpenRouter 核对 · ");
        EXPECT_TRUE(status.startsWith(statusLabel) && time.match(status.mid(statusLabel.size())).hasMatch())
            << shown() << ": " << status.toStdString();
        const auto sources = model.directory()["sources"].toList();
        ASSERT_EQ(sources.size(), 1) << shown();
        const QString source = sources[0].toString();
        const QString evidence = en ? QStringLiteral(" · Evidence time ") : QStringLiteral(" · 证据时间 ");
        const auto at = source.lastIndexOf(evidence);
        EXPECT_TRUE(at > 0 && time.match(source.mid(at + evidence.size())).hasMatch())
            << shown() << ": " << source.toStdString();
    }
}

// The list and the detail are chosen together, once for each change, at one
// reading of the clock: a detail read later still agrees with the rows shown,
// even across an offer's deadline, until the next change or tick.
TEST(AIWorkspaceModelTests, TheRowsAndTheDetailAreChosenAtOneMoment) {
    AIPanel panel;
    int clockReads = 0;
    AIWorkspaceModel model(AIWorkspaceModel::Dependencies{
        .controller = panel.controller,
        .openUrl = {},
        .formatDate = [](OfferInstant) { return std::string("the day"); },
        .formatDateTime = [](OfferInstant) { return std::string("the time"); },
        .timeLocale = {},
        .now = [&] { ++clockReads; return panel.now; },
        .back = {},
        .language = {}});
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.clickOffer(QStringLiteral("tencent:tokenhub-trial"));
    clockReads = 0;
    model.refresh();
    const auto rows = model.rows();
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_EQ(rows[0].toMap()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    // The deadline passes before a view reads the detail.
    panel.now = *catalogueUtcDate("2027-01-02T00:00:00Z");
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(model.detail()["status"].toString(), rows[0].toMap()["status"].toString());
    (void)model.directory();
    EXPECT_EQ(clockReads, 1) << "the rows and the page read the clock once for a change";
    // The next change reads it again, for both: the ended offer leaves the
    // list and the detail together.
    model.refresh();
    EXPECT_NE(model.rows()[0].toMap()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_NE(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(clockReads, 2);
}

// What the page chose stays readable when the store replaces its offers (a
// directory read) before the change reaches the page: a view that reads the
// page meanwhile sees the offers it chose, the next change the new ones.
TEST(AIWorkspaceModelTests, ThePageReadsWhatItChoseUntilTheStoresNewOffersReachIt) {
    tessory::testing::TemporaryDirectory folder{"tessory-ai-model-replaced"};
    const auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.ai.model.tests");
    platform::ManualTaskRuntime rt;
    const auto now = *catalogueUtcDate("2026-11-22T00:00:00Z");
    rt.clock.setWall(platform::wallTime(now));
    PublicFreeOfferSnapshot directory{{}, *catalogueUtcDate("2026-11-21T12:00:00Z"), {}};
    directory.models.push_back({"vendor/model-1:free", "Free model 1"});
    const auto controller = tessory::testing::offlineWorkspaceAI(defaults, rt, {.directory = directory});
    AIWorkspaceModel model(AIWorkspaceModel::Dependencies{
        .controller = controller,
        .openUrl = {},
        .formatDate = [](OfferInstant) { return std::string("the day"); },
        .formatDateTime = [](OfferInstant) { return std::string("the time"); },
        .timeLocale = {},
        .now = [now] { return now; },
        .back = {},
        .language = {}});
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.clickOffer(QStringLiteral("tencent:tokenhub-trial"));
    // The rows are chosen; no view has read the detail since.
    model.refresh();
    ASSERT_EQ(model.rows().size(), 6);
    // The store's change does not reach the page at once.
    controller->offers().setObserver({});
    controller->offers().refresh();
    rt.runUntilIdle();
    ASSERT_FALSE(controller->offers().refreshing());
    ASSERT_EQ(controller->offers().offers().size(), 7U);
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(model.detail()["title"].toString(), model.rows()[0].toMap()["title"].toString());
    EXPECT_EQ(model.rows().size(), 6);
    controller->offers().setObserver([&model] { model.refresh(); });
    model.refresh();
    EXPECT_EQ(model.rows().size(), 7);
}

// A link is checked against the offer shown now, whether or not a view has
// read the page since the choice changed.
TEST(AIWorkspaceModelTests, OnlyTheLinksOfTheOfferShownNowOpen) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.clickOffer(QStringLiteral("tencent:tokenhub-trial"));
    const auto earlier = model.detail()["links"].toList();
    ASSERT_FALSE(earlier.isEmpty());
    model.clickOffer(QStringLiteral("alibaba:singapore-first-activation"));
    model.openLink(earlier[0].toMap()["url"].toString());
    EXPECT_TRUE(panel.opened.empty());
    const auto shown = model.detail()["links"].toList();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_NE(shown[0].toMap()["url"], earlier[0].toMap()["url"]);
    model.openLink(shown[0].toMap()["url"].toString());
    EXPECT_EQ(panel.opened, (std::vector<QString>{shown[0].toMap()["url"].toString()}));
}

TEST(AIWorkspaceModelTests, RowsAndTheDetailFollowTheFiltersAndTheSelection) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    EXPECT_EQ(model.page(), QStringLiteral("offers"));
    EXPECT_EQ(panel.rowIDs().size(), 6U);
    EXPECT_TRUE(model.rows()[0].toMap()["selected"].toBool());
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(model.detail()["verified"].toString(), QStringLiteral("Verified the day"));

    model.setProvider(QStringLiteral("alibaba"));
    EXPECT_EQ(panel.rowIDs(), (std::vector<QString>{QStringLiteral("alibaba:beijing-first-activation"),
                                                    QStringLiteral("alibaba:singapore-first-activation")}));
    model.clickOffer(QStringLiteral("alibaba:singapore-first-activation"));
    EXPECT_TRUE(model.rows()[1].toMap()["selected"].toBool());
    model.toggleFollow(QStringLiteral("alibaba:singapore-first-activation"));
    EXPECT_EQ(model.detail()["followLabel"].toString(), QStringLiteral("Following"));
    model.setClaimed(QStringLiteral("alibaba:singapore-first-activation"), true);
    EXPECT_TRUE(model.detail()["claimed"].toBool());

    // Only the shown offer's own links open.
    model.openLink(QStringLiteral("https://example.com/"));
    const auto links = model.detail()["links"].toList();
    ASSERT_FALSE(links.isEmpty());
    model.openLink(links[0].toMap()["url"].toString());
    EXPECT_EQ(panel.opened, (std::vector<QString>{links[0].toMap()["url"].toString()}));

    // A filter that hides the chosen offer: no row, and the detail asks for a choice.
    model.setFilter(QStringLiteral("noIdentity"), false);
    model.setProvider(QStringLiteral("gemini"));
    EXPECT_FALSE(model.detail()["present"].toBool());
    EXPECT_EQ(model.detail()["title"].toString(), QStringLiteral("Select an offer"));
    model.goBack();
    EXPECT_EQ(panel.backs, 1);
}

// The list keeps its rows (and so its scroll position) through a choice, a
// language switch and a new status: each changes only the roles concerned,
// and only a filter takes rows away; nothing resets the list.
TEST(AIWorkspaceModelTests, TheOfferRowsChangeInPlaceByOfferID) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    KeyedListModel& rows = *model.offerRows();
    ASSERT_EQ(rows.count(), 6);
    const auto names = rows.roleNames();
    std::vector<std::string> notices;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { notices.push_back("reset"); });
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         notices.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
                     });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) {
                         notices.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
                     });
    QObject::connect(&rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         std::string line = "change " + std::to_string(from.row()) + "-" + std::to_string(to.row());
                         for (const int role : roles) line += " " + names.value(role).toStdString();
                         notices.push_back(line);
                     });
    const auto seen = [&] {
        auto taken = notices;
        notices.clear();
        return taken;
    };
    const auto rowOf = [&](const char* id) {
        const auto ids = panel.rowIDs();
        return static_cast<int>(std::find(ids.begin(), ids.end(), QString::fromLatin1(id)) - ids.begin());
    };

    // A choice: the row chosen before and the row chosen now, their mark only.
    const int fourth = rowOf("alibaba:singapore-first-activation");
    ASSERT_LT(fourth, 6);
    model.clickOffer(QStringLiteral("alibaba:singapore-first-activation"));
    EXPECT_EQ(seen(), (std::vector<std::string>{"change 0-0 selected",
                                                "change " + std::to_string(fourth) + "-" + std::to_string(fourth) +
                                                    " selected"}));
    EXPECT_TRUE(rows.item(fourth).value("selected").toBool());
    model.clickOffer(QStringLiteral("alibaba:singapore-first-activation"));
    EXPECT_TRUE(seen().empty()) << "choosing the chosen row again changes nothing";

    // The tick, five weeks on: the offer whose deadline passed leaves (ended
    // offers are not shown); the others stay, their statuses changed in place.
    ASSERT_EQ(rowOf("tencent:tokenhub-trial"), 0);
    const auto statusesOf = [](int first, int last) {
        std::vector<std::string> changes;
        for (int row = first; row <= last; ++row)
            changes.push_back("change " + std::to_string(row) + "-" + std::to_string(row) + " status");
        return changes;
    };
    panel.now = *catalogueUtcDate("2027-01-02T00:00:00Z");
    model.refresh();
    auto expected = std::vector<std::string>{"remove 0-0"};
    for (const auto& change : statusesOf(0, 4)) expected.push_back(change);
    EXPECT_EQ(seen(), expected);
    panel.now = *catalogueUtcDate("2026-11-22T00:00:00Z");
    model.refresh();
    expected = {"insert 0-0"};
    for (const auto& change : statusesOf(1, 5)) expected.push_back(change);
    EXPECT_EQ(seen(), expected);

    // The language: the texts of every row change in place.
    panel.controller->setLanguage(product::ProductLanguage::simplifiedChinese);
    const auto switched = seen();
    EXPECT_EQ(switched.size(), 6U);
    for (const auto& notice : switched) {
        EXPECT_EQ(notice.rfind("change ", 0), 0U) << notice;
        EXPECT_EQ(notice.find("selected"), std::string::npos) << notice;
    }
    EXPECT_EQ(rows.count(), 6);
}

TEST(AIWorkspaceModelTests, AnOpenedAlertResetsTheFiltersAndShowsItsOfferEvenWhenEnded) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.setSearch(QStringLiteral("gemini"));
    panel.now = *catalogueUtcDate("2027-01-02T00:00:00Z"); // the first seed offer has ended
    panel.controller->setReveal([] { return true; });
    panel.controller->receiveOffer({"tencent:tokenhub-trial"});
    EXPECT_EQ(model.filters()["search"].toString(), QString());
    EXPECT_TRUE(model.filters()["showExpired"].toBool());
    EXPECT_FALSE(panel.controller->navigation().notificationRoute);
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(model.detail()["status"].toString(), QStringLiteral("Claim period ended"));
    EXPECT_FALSE(model.detail()["claimVisible"].toBool());

    // An alert about an offer the store no longer holds.
    panel.controller->receiveOffer({"tencent:gone"});
    EXPECT_EQ(model.detail()["title"].toString(), QStringLiteral("Offer is currently unavailable"));
    model.clickOffer(QStringLiteral("gemini:developer-api-free-tier"));
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("gemini:developer-api-free-tier"));
}

// Choosing the offers page draws it with empty filters at once, from the first
// redraw the choice makes; choosing the option already shown changes nothing.
TEST(AIWorkspaceModelTests, ChoosingTheOffersPageDrawsItWithEmptyFiltersAndTheShownOptionKeepsThem) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    model.setSearch(QStringLiteral("gemini"));
    model.setFilter(QStringLiteral("onlyFollowed"), true);

    model.selectPage(QStringLiteral("capabilities"));
    std::vector<QString> drawnSearch;
    std::vector<bool> drawnFollowed;
    const auto drawing = QObject::connect(&model, &AIWorkspaceModel::changed, [&] {
        drawnSearch.push_back(model.filters()["search"].toString());
        drawnFollowed.push_back(model.filters()["onlyFollowed"].toBool());
    });
    model.selectPage(QStringLiteral("offers"));
    QObject::disconnect(drawing);
    ASSERT_FALSE(drawnSearch.empty());
    EXPECT_EQ(drawnSearch.back(), QString());
    EXPECT_FALSE(drawnFollowed.back());
    EXPECT_EQ(model.filters()["search"].toString(), QString());
    EXPECT_EQ(panel.rowIDs().size(), 6U);

    model.setSearch(QStringLiteral("gemini"));
    model.setFilter(QStringLiteral("onlyFollowed"), true);
    model.selectPage(QStringLiteral("offers"));
    EXPECT_EQ(model.filters()["search"].toString(), QStringLiteral("gemini"));
    EXPECT_TRUE(model.filters()["onlyFollowed"].toBool());
}

// An alert that opens the page before the page is on screen keeps the filters
// it asks for once the page is presented: the ended offer shows with
// "include ended" on.
TEST(AIWorkspaceModelTests, AnAlertArrivingBeforeThePageIsPresentedKeepsItsFiltersOnPresentation) {
    AIPanel panel;
    auto& model = *panel.model;
    panel.now = *catalogueUtcDate("2027-01-02T00:00:00Z"); // the first seed offer has ended
    panel.controller->setReveal([] { return true; });
    panel.controller->receiveOffer({"tencent:tokenhub-trial"});
    EXPECT_EQ(model.page(), QStringLiteral("offers"));

    model.setPresented(true);
    EXPECT_TRUE(model.filters()["showExpired"].toBool());
    EXPECT_FALSE(panel.controller->navigation().notificationRoute);
    EXPECT_EQ(model.detail()["id"].toString(), QStringLiteral("tencent:tokenhub-trial"));
    EXPECT_EQ(model.detail()["status"].toString(), QStringLiteral("Claim period ended"));
    EXPECT_EQ(panel.rowIDs().front(), QStringLiteral("tencent:tokenhub-trial"));
}

// A followed offer the store no longer holds is listed to be unfollowed, and
// the list is gone with the last one.
TEST(AIWorkspaceModelTests, UnavailableFollowsAreListedUntilTheLastIsUnfollowed) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    model.selectPage(QStringLiteral("offers"));
    EXPECT_TRUE(model.directory()["unavailableFollows"].toList().isEmpty());
    const auto unavailable = [&] { return panel.model->directory()["unavailableFollows"].toList(); };
    // Offers followed on an earlier run that the catalogue no longer carries.
    panel.defaults->set(WorkspaceFreeOffers::kFollowedKey,
                        platform::UserDefaultsValue::stringArray(
                            {"alibaba:gone", "gemini:developer-api-free-tier", "tencent:gone"}));
    panel.build();
    auto& model2 = *panel.model;
    model2.setPresented(true);
    model2.selectPage(QStringLiteral("offers"));
    EXPECT_EQ(unavailable(), (QVariantList{QStringLiteral("alibaba:gone"), QStringLiteral("tencent:gone")}));
    model2.unfollow(QStringLiteral("alibaba:gone"));
    EXPECT_EQ(unavailable(), (QVariantList{QStringLiteral("tencent:gone")}));
    model2.unfollow(QStringLiteral("tencent:gone"));
    EXPECT_TRUE(unavailable().isEmpty());
    EXPECT_TRUE(panel.controller->offers().followed().contains("gemini:developer-api-free-tier"));
}

// Leaving the page reports it to the controller, and the page's header
// follows the panel's language.
TEST(AIWorkspaceModelTests, LeavingThePageReportsItAndTheHeaderFollowsTheLanguage) {
    AIPanel panel;
    auto& model = *panel.model;
    model.setPresented(true);
    EXPECT_TRUE(panel.controller->navigation().visible);
    const auto header = [&] {
        const auto texts = model.texts();
        return QStringList{texts["back"].toString(), texts["pages"].toString(), texts["capabilities"].toString(),
                           texts["offers"].toString()};
    };
    EXPECT_EQ(header(), (QStringList{"Back", "AI section", "AI Capabilities", "AI Freebies"}));
    panel.controller->setLanguage(product::ProductLanguage::simplifiedChinese);
    EXPECT_EQ(header(), (QStringList{QStringLiteral("返回"), QStringLiteral("AI 页面"), QStringLiteral("AI 能力"),
                                     QStringLiteral("薅羊毛")}));
    model.goBack();
    model.setPresented(false);
    EXPECT_EQ(panel.backs, 1);
    EXPECT_FALSE(panel.controller->navigation().visible);
}

} // namespace
} // namespace tessory::app
