// The page frame under Xvfb with xdotool: every page stands under its title
// row and divider with its own body (the home and the AI page draw
// themselves), the back button leads one level up, a body taller than the
// room scrolls with a cue, and the rail's icons take the user's icon colour.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/dashboard/DashboardModel.hpp"
#include "Surface/guides/GuidesModel.hpp"
#include "Surface/settings/LaunchAtLoginController.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

class PageFrameXvfbTests : public ::testing::Test {
protected:
    std::unique_ptr<ShellViewHarness> harness;

    void SetUp() override {
        ASSERT_TRUE(tessory::testing::onPath("xdotool")) << "xdotool is part of the build's packages";
        harness = std::make_unique<ShellViewHarness>();
        ASSERT_TRUE(harness->ready()) << "the views did not load:\n" << harness->errors().toStdString();
        harness->launch();
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        pointerAtStart = pointer();
    }

    void TearDown() override {
        if (harness) {
            EXPECT_TRUE(harness->errors().isEmpty()) << harness->errors().toStdString();
        }
        // The X server's pointer goes back where it was, so the next test's
        // hovers start as they would have.
        if (pointerAtStart) {
            const std::string command = "xdotool mousemove " + std::to_string(pointerAtStart->x()) + " " +
                std::to_string(pointerAtStart->y());
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
    }

    // Where the X server's pointer is.
    static std::optional<QPoint> pointer() {
        FILE* output = ::popen("xdotool getmouselocation --shell", "r");
        if (!output) return std::nullopt;
        int x = -1;
        int y = -1;
        char line[64];
        while (std::fgets(line, sizeof line, output)) {
            std::sscanf(line, "X=%d", &x);
            std::sscanf(line, "Y=%d", &y);
        }
        ::pclose(output);
        if (x < 0 || y < 0) return std::nullopt;
        return QPoint(x, y);
    }

    std::optional<QPoint> pointerAtStart;

    void open(const char* page) {
        harness->coordinator->openProductPage(page);
        harness->advance(2s);
        harness->render();
        harness->advance(100ms);
        harness->render();
        // The page left is deleted later: gone before the next one is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool shown(const char* objectName) const {
        auto* item = harness->item(objectName);
        return item && item->isVisible();
    }

    // A real click of the X server's pointer at the item's centre.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPoint global = harness->view().mapToGlobal(centre.toPoint());
        const std::string command = "xdotool mousemove " + std::to_string(global.x()) + " " +
            std::to_string(global.y()) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

// Each page's title over its own body; a page of the frame without a body of
// its own ("friends", "sharing") shows its title alone.
TEST_F(PageFrameXvfbTests, EveryPageShowsItsTitleAndBody) {
    const struct {
        const char* page;
        const char* body; // nothing: the title alone
    } pages[] = {
        {"settings", "tessory.settings.console"},      {"files", "tessory.workspace.files.page"},
        {"myTessory", "tessory.user.guest"},           {"friends", nullptr},
        {"sharing", nullptr},                          {"plugins", "tessory.workspace.plugins-page"},
        {"moduleSettings", "tessory.settings.modules"}, {"aiServices", "tessory.settings.ai-services"},
        {"permissions", "tessory.permissions.guide"},  {"accounts", "tessory.account.saved-sign-ins"},
        {"accountOverview", "tessory.account.overview"},
        {"diagnostics", "tessory.settings.baseline"},  {"clipboard", "tessory.clipboard.history"},
        {"compactFacts", "tessory.compact.details"},   {"market", "tessory.market.directory"},
        {"marketCalvessa", "tessory.market.directory"},
    };
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        harness->model().setProductLanguage(language);
        for (const auto& row : pages) {
            SCOPED_TRACE(row.page);
            open(row.page);
            ASSERT_EQ(harness->model().productPage(), row.page);
            EXPECT_TRUE(shown("pageTitleRow"));
            EXPECT_TRUE(shown("pageDivider"));
            EXPECT_TRUE(shown("tessory.page.back"));
            auto* title = harness->item("pageTitle");
            ASSERT_TRUE(title);
            const auto text = title->property("text").toString();
            EXPECT_FALSE(text.isEmpty());
            if (language == product::ProductLanguage::english) {
                EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << text.toStdString();
            }
            EXPECT_EQ(shown("pagePluginGlyph"), std::string_view(row.page) == "plugins");
            if (std::string_view(row.page) == "plugins") {
                // The ChatGPT plug-in's one glyph (the home's plugins module
                // and toggle draw it too), 16 points, in the primary foreground.
                auto* glyph = harness->item("pagePluginGlyph");
                EXPECT_EQ(glyph->property("role").toString(), QStringLiteral("puzzle"));
                EXPECT_TRUE(glyph->property("preserveForeground").toBool());
                EXPECT_EQ(glyph->width(), 16.0);
            }
            if (row.body) {
                EXPECT_TRUE(shown(row.body)) << "the page's body " << row.body;
            }
            // The settings and the files stand in the settings content.
            const bool settingsContent =
                std::string_view(row.page) == "settings" || std::string_view(row.page) == "files";
            EXPECT_EQ(shown("tessory.settings.panel"), settingsContent);
        }
    }
    // The home and the AI page stand without the frame.
    for (const char* page : {"home", "aiWorkspace"}) {
        open(page);
        EXPECT_FALSE(shown("pageTitleRow")) << page;
    }
}

// A scrolling page body is laid out at its ideal width capped by the room
// inside the page's insets, and every size of it the model is given is the
// one it has there, its height rounded up: never one taken at the width the
// page had before the body said its own (the body of module settings, wider
// than the room, is measured only at the room's width, once).
TEST_F(PageFrameXvfbTests, AScrollingPageBodyIsMeasuredOnlyLaidOutAtItsCappedWidth) {
    struct Delivery {
        std::string page, identity;
        QSizeF size;
        double widthWanted = 0;
    };
    std::vector<Delivery> deliveries;
    std::optional<std::pair<std::string, QSizeF>> seen;
    const auto body = [&]() -> QQuickItem* {
        QQuickItem* scroller = harness->item("pageScroller");
        if (!scroller) return nullptr;
        for (auto* loader : scroller->findChildren<QQuickItem*>()) {
            if (loader->inherits("QQuickLoader") && !loader->childItems().isEmpty()) return loader->childItems().first();
        }
        return nullptr;
    };
    auto& model = harness->model();
    const auto observer = model.addChangeObserver([&] {
        const auto size = model.pageBodyNaturalSize();
        if (!size) return;
        const auto identity = model.pageBodyMeasurementIdentity();
        if (seen == std::pair(identity, *size)) return;
        seen = std::pair(identity, *size);
        QQuickItem* item = body();
        const double ideal = item ? item->implicitWidth() : 0;
        deliveries.push_back({model.productPage(), identity, *size,
                              std::min(std::max(std::ceil(ideal), 1.0), model.pageBodyMaximumWidth())});
    });
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        model.setProductLanguage(language);
        for (const char* page : {"moduleSettings", "accounts", "myTessory", "diagnostics", "plugins", "accountOverview"}) {
            SCOPED_TRACE(std::string(platform::toRaw(language)) + " " + page);
            // From the home, whose frame has no body of its own.
            open("home");
            deliveries.clear();
            open(page);
            ASSERT_EQ(model.productPage(), page);
            ASSERT_FALSE(deliveries.empty()) << "the body's size reached the model";
            std::map<std::string, int> sizesOf;
            for (const auto& delivery : deliveries) {
                EXPECT_EQ(delivery.page, page);
                EXPECT_DOUBLE_EQ(delivery.size.width(), delivery.widthWanted) << "its ideal width capped";
                ++sizesOf[delivery.identity];
            }
            if (std::string_view(page) == "moduleSettings") {
                for (const auto& [identity, count] : sizesOf) EXPECT_EQ(count, 1) << "one size, taken at the room's width";
            }
            // As shown: the body stands at that width, and its height there is the one measured.
            QQuickItem* item = body();
            ASSERT_TRUE(item);
            const auto measured = model.pageBodyNaturalSize();
            ASSERT_TRUE(measured);
            EXPECT_DOUBLE_EQ(item->width(), measured->width());
            EXPECT_DOUBLE_EQ(std::ceil(item->implicitHeight() + 8), measured->height());
        }
    }
    model.removeChangeObserver(observer);
}

// The texts shown below `root` that contain a Chinese character, each with
// the object name of the item that draws it.
void chineseTextsBelow(QQuickItem* root, std::vector<std::string>& found) {
    if (!root || !root->isVisible()) return;
    const QVariant text = root->property("text");
    if (text.typeId() == QMetaType::QString && text.toString().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
        found.push_back(root->objectName().toStdString() + ": " + text.toString().toStdString());
    for (auto* child : root->childItems()) chineseTextsBelow(child, found);
}

// In English every page's body reads in English: its own texts, and the
// texts of the views it is made of (the guide, the plug-in card, the pool,
// the saved sign-ins, the diagnostics).
TEST_F(PageFrameXvfbTests, EveryPageBodyReadsInEnglish) {
    harness->model().setProductLanguage(product::ProductLanguage::english);
    for (const char* page : {"settings", "files", "myTessory", "plugins", "moduleSettings", "aiServices", "permissions",
                             "accounts", "accountOverview", "diagnostics", "clipboard", "compactFacts", "market",
                             "marketCalvessa"}) {
        SCOPED_TRACE(page);
        open(page);
        auto* body = harness->item("pageBodyArea");
        ASSERT_TRUE(body && body->isVisible());
        std::vector<std::string> chinese;
        chineseTextsBelow(body, chinese);
        std::string listed;
        for (const auto& line : chinese) listed += "\n  " + line;
        EXPECT_TRUE(chinese.empty()) << "Chinese in the English body:" << listed;
    }
}

// The permission guide's blocks all title alike, in the panel's subheadline
// (11, semibold as the settings' offered version): the playback block's title
// at the same size and weight as each permission row's, under the guide's
// own headline.
TEST_F(PageFrameXvfbTests, ThePermissionGuidesTitlesTakeTheHeadlineAndItsBlocksTheSubheadline) {
    // The music module brings its row and the playback block, the notes module its row.
    const auto modulesBefore = harness->model().workspaceFacts().enabledModules;
    auto modules = modulesBefore;
    modules.insert(WorkspaceModule::music);
    modules.insert(WorkspaceModule::notes);
    harness->model().applyWorkspaceModuleSelection(modules);
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        harness->model().setProductLanguage(language);
        const bool english = language == product::ProductLanguage::english;
        SCOPED_TRACE(english ? "en" : "zh");
        open("permissions");
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
            harness->view().grabWindow().save(QString::fromUtf8(folder) +
                                              (english ? "/permission-guide-en.png" : "/permission-guide-zh.png"));
        auto* guide = harness->item("tessory.permissions.guide");
        ASSERT_TRUE(guide);
        // The blocks are made by a repeater: found by walking the drawn items.
        QQuickItem* playback = nullptr;
        std::vector<QQuickItem*> rowTitles;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            const QString name = item->objectName();
            if (name == QStringLiteral("tessory.permissions.music-observation.title"))
                playback = item;
            else if (name.endsWith(QStringLiteral(".declined.title"))) // a row is named by its key
                rowTitles.push_back(item);
            for (auto* child : item->childItems()) walk(child);
        };
        walk(guide);
        ASSERT_TRUE(playback && playback->isVisible()) << "the guide draws the playback block";
        ASSERT_EQ(rowTitles.size(), 2U) << "the guide draws the music and notes rows";
        const QFont shown = playback->property("font").value<QFont>();
        EXPECT_EQ(shown.pixelSize(), 11);
        EXPECT_EQ(shown.weight(), QFont::Bold);
        // The guide's title in the headline every page's title has.
        auto* title = harness->item("tessory.permissions.guide.title");
        auto* pageTitle = harness->item("pageTitle");
        ASSERT_TRUE(title && pageTitle);
        const QFont headline = title->property("font").value<QFont>();
        EXPECT_EQ(headline.pixelSize(), 13);
        EXPECT_EQ(headline.pixelSize(), pageTitle->property("font").value<QFont>().pixelSize());
        EXPECT_EQ(headline.weight(), QFont::Bold);
        // At most 420 wide, the padding of 14 outside it.
        QQuickItem* column = title->parentItem();
        ASSERT_TRUE(column);
        EXPECT_DOUBLE_EQ(column->width(), std::min(420.0, guide->width() - 28));
        EXPECT_EQ(column->x(), 14.0);
        EXPECT_EQ(column->y(), 14.0);
        EXPECT_EQ(guide->implicitWidth(), 448.0);
        for (auto* title : rowTitles) {
            SCOPED_TRACE(title->objectName().toStdString());
            const QFont row = title->property("font").value<QFont>();
            EXPECT_EQ(shown.pixelSize(), row.pixelSize());
            EXPECT_EQ(shown.weight(), row.weight());
        }
    }
    harness->model().applyWorkspaceModuleSelection(modulesBefore);
}

// A permission row's status and buttons stand centred on one line; the row's
// buttons, the playback reading's and "Done" are off (not only faded) while
// a request is in flight or an update installs, so a screen reader tells.
TEST_F(PageFrameXvfbTests, ThePermissionRowsCentreTheirLineAndTurnTheirButtonsOff) {
    // Notes that have not answered yet: the row offers "Allow", then "Retry" beside its status.
    harness = std::make_unique<ShellViewHarness>(nullptr, UpdatesModel::Dependencies{}, nullptr, QSize(1280, 800),
                                                 [](PanelModel::Actions& actions) {
                                                     actions.guides.notesAccess = [] {
                                                         return WorkspacePermissionGuide::NotesAccess::undecided;
                                                     };
                                                 });
    ASSERT_TRUE(harness->ready()) << harness->errors().toStdString();
    harness->launch();
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto modules = harness->model().workspaceFacts().enabledModules;
    modules.insert(WorkspaceModule::music);
    modules.insert(WorkspaceModule::notes);
    harness->model().applyWorkspaceModuleSelection(modules);
    harness->model().setProductLanguage(product::ProductLanguage::english);
    open("permissions");
    const QString notes = QString::fromLatin1(WorkspacePermissionGuide::kNotesDeclinedKey);
    harness->panelModel().guides()->allowPermission(notes);
    harness->advance(100ms);
    harness->render();
    auto* guide = harness->item("tessory.permissions.guide");
    ASSERT_TRUE(guide);
    const auto named = [&](const QString& name) { return tessory::testing::findItem(guide, name); };
    QQuickItem* status = named(notes + ".status");
    QQuickItem* retry = named(notes + ".allow");
    QQuickItem* decline = named(notes + ".decline");
    ASSERT_TRUE(status && retry && decline);
    ASSERT_TRUE(status->isVisible() && retry->isVisible() && decline->isVisible()) << "the status beside Retry and Decline";
    // The long English status wraps beside the buttons, which stand inside
    // the guide, centred on its lines.
    if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
        harness->render().save(QString::fromUtf8(folder) + "/permission-guide-retry-wrapped-en.png");
    const auto centre = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };
    EXPECT_GT(status->height(), 1.5 * retry->height()) << "the status wraps";
    EXPECT_NEAR(centre(status), centre(retry), 0.5);
    EXPECT_NEAR(centre(status), centre(decline), 0.5);
    const QRectF last = decline->mapRectToItem(guide, QRectF(0, 0, decline->width(), decline->height()));
    EXPECT_LE(last.right(), guide->width() - 14 + 0.5) << "Decline stands inside the guide's padding";

    QQuickItem* playback = named(QStringLiteral("tessory.permissions.music-observation.allow"));
    QQuickItem* done = harness->item("tessory.permissions.done");
    ASSERT_TRUE(playback && done);
    const auto enabled = [](QQuickItem* item) { return item->isEnabled(); };
    EXPECT_TRUE(enabled(retry) && enabled(decline) && enabled(playback) && enabled(done));
    // An update installing turns the rows off; the playback reading and Done stay on.
    ASSERT_TRUE(harness->model().acquireUpdateInstallationLease());
    harness->advance(100ms);
    EXPECT_FALSE(enabled(retry));
    EXPECT_FALSE(enabled(decline));
    EXPECT_TRUE(enabled(done));
    harness->model().releaseUpdateInstallationLease();
    harness->advance(100ms);
    EXPECT_TRUE(enabled(retry) && enabled(decline));
    // A request in flight turns everything off.
    harness->model().updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.permissionRequestInFlight = true; });
    harness->advance(100ms);
    EXPECT_FALSE(enabled(retry));
    EXPECT_FALSE(enabled(playback));
    EXPECT_FALSE(enabled(done));
    harness->model().updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.permissionRequestInFlight = false; });
    harness->advance(100ms);
    EXPECT_TRUE(enabled(retry) && enabled(playback) && enabled(done));
    if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
        harness->render().save(QString::fromUtf8(folder) + "/permission-guide-retry-en.png");
}

// The permission page is kept while the panel is closed: opened again on it,
// its rows follow what the system answers now, not the earlier visit.
TEST_F(PageFrameXvfbTests, ThePermissionRowsAskAgainWhenThePanelReopensOnThem) {
    auto access = std::make_shared<WorkspacePermissionGuide::NotesAccess>(WorkspacePermissionGuide::NotesAccess::undecided);
    harness = std::make_unique<ShellViewHarness>(nullptr, UpdatesModel::Dependencies{}, nullptr, QSize(1280, 800),
                                                 [access](PanelModel::Actions& actions) {
                                                     actions.guides.notesAccess = [access] { return *access; };
                                                 });
    ASSERT_TRUE(harness->ready()) << harness->errors().toStdString();
    harness->launch();
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto modules = harness->model().workspaceFacts().enabledModules;
    modules.insert(WorkspaceModule::notes);
    harness->model().applyWorkspaceModuleSelection(modules);
    harness->model().setProductLanguage(product::ProductLanguage::english);
    open("permissions");
    const QString notes = QString::fromLatin1(WorkspacePermissionGuide::kNotesDeclinedKey);
    auto* guide = harness->item("tessory.permissions.guide");
    ASSERT_TRUE(guide);
    const auto status = [&] {
        auto* item = tessory::testing::findItem(guide, notes + ".status");
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(status(), QString()) << "undecided: the row offers Allow";

    *access = WorkspacePermissionGuide::NotesAccess::allowed;
    harness->request(SurfaceRequest::showPresence(), 2s);
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->render();
    ASSERT_EQ(harness->item("tessory.permissions.guide"), guide) << "the same page, kept";
    EXPECT_EQ(status(), QStringLiteral("Allowed"));
}

// The official plug-in card starts expanded on "marketCalvessa" and collapsed
// on "market", a new card each time the page changes between them.
TEST_F(PageFrameXvfbTests, TheOfficialPluginCardStartsExpandedOnlyOnItsOwnPage) {
    for (const auto& [page, expanded] : {std::pair{"market", false}, std::pair{"marketCalvessa", true},
                                         std::pair{"market", false}, std::pair{"marketCalvessa", true}}) {
        SCOPED_TRACE(page);
        open(page);
        auto* card = harness->item("tessory.market.directory");
        ASSERT_TRUE(card && card->isVisible());
        EXPECT_EQ(card->property("expanded").toBool(), expanded);
        EXPECT_EQ(card->property("style").toString(), QStringLiteral("directory"));
        EXPECT_FALSE(card->property("showsCompactDetailName").toBool());
    }
}

// The offline diagnostics page: its note, then the build's summary 20 below
// it, both rows at the page's leading edge, in both languages.
TEST_F(PageFrameXvfbTests, TheDiagnosticsRowsStandAtTheLeadingEdgeTwentyApart) {
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        harness->model().setProductLanguage(language);
        open("diagnostics");
        auto* page = harness->item("tessory.settings.diagnostics-page");
        auto* note = harness->item("tessory.settings.diagnostics-page.note");
        auto* summary = harness->item("tessory.settings.baseline");
        ASSERT_TRUE(page && note && summary);
        ASSERT_LT(summary->width(), page->width()) << "a summary narrower than the page shows where it stands";
        const auto left = [&](QQuickItem* item) { return item->mapToItem(page, QPointF(0, 0)); };
        EXPECT_EQ(left(note).x(), 0.0);
        EXPECT_EQ(left(summary).x(), 0.0);
        EXPECT_EQ(left(summary).y() - (left(note).y() + note->height()), 20.0);
    }
}

// The own-account page is the account page itself, 12 in from each side and
// never wider than 660, centred; no header of its own stands over it.
TEST_F(PageFrameXvfbTests, TheOwnAccountPageIsTheAccountPagePaddedInsideAtMost660) {
    // On the smaller screen and on one wide enough for the page to pass 660.
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(screen.width()));
        harness = std::make_unique<ShellViewHarness>(screen);
        ASSERT_TRUE(harness->ready()) << harness->errors().toStdString();
        harness->launch();
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            harness->model().setProductLanguage(language);
            open("myTessory");
            auto* page = harness->item("tessory.user.guest");
            auto* account = harness->item("tessory.user.account");
            ASSERT_TRUE(page && account);
            const QPointF at = account->mapToItem(page, QPointF(0, 0));
            EXPECT_EQ(at.y(), 0.0) << "nothing stands over the account page";
            // The padding lies inside the 660: the account page is at most 636 wide.
            EXPECT_DOUBLE_EQ(account->width(), std::min(page->width(), 660.0) - 24)
                << "in a page " << page->width() << " wide";
            EXPECT_GE(at.x(), 12.0);
            EXPECT_NEAR(at.x(), page->width() - (at.x() + account->width()), 0.5) << "centred";
            if (page->width() <= 660) EXPECT_EQ(at.x(), 12.0);
        }
    }
    // A page wider than the panels give it (a wider screen's): the account
    // page stops at 636, centred.
    auto* page = harness->item("tessory.user.guest");
    auto* account = harness->item("tessory.user.account");
    ASSERT_TRUE(page && account);
    const double given = page->width();
    page->setWidth(900);
    EXPECT_DOUBLE_EQ(account->width(), 636.0);
    EXPECT_DOUBLE_EQ(account->mapToItem(page, QPointF(0, 0)).x(), 132.0);
    page->setWidth(given);
}

// The saved sign-ins page, with the account pool off: its note and the way to
// the plug-in page, 20 apart as the rows of every page body.
TEST_F(PageFrameXvfbTests, TheSavedSignInsRowsStandTwentyApart) {
    open("accounts");
    auto* button = harness->item("tessory.account.open-plugins");
    ASSERT_TRUE(button && button->isVisible()) << "the pool is off here";
    auto* rows = harness->item("tessory.account.saved-sign-ins.rows");
    ASSERT_TRUE(rows);
    ASSERT_FALSE(rows->childItems().isEmpty());
    auto* note = rows->childItems().front(); // the note, the first row
    ASSERT_TRUE(note->isVisible() && note->property("text").toString().size() > 0);
    EXPECT_EQ(button->y() - (note->y() + note->height()), 20.0);
}

// A page whose data is absent here says so in the panel's language instead
// of showing an empty body.
TEST_F(PageFrameXvfbTests, APageWithoutDataShowsItsEmptyLine) {
    const struct {
        const char* page;
        const char* line;
    } pages[] = {{"aiServices", "tessory.settings.ai-services.empty"},
                 {"aiWorkspace", "tessory.ai.capabilities.empty"}};
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        harness->model().setProductLanguage(language);
        for (const auto& row : pages) {
            SCOPED_TRACE(row.page);
            open(row.page);
            ASSERT_TRUE(shown(row.line));
            const auto text = harness->item(row.line)->property("text").toString();
            EXPECT_FALSE(text.isEmpty());
            const bool chinese = text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
            EXPECT_EQ(chinese, language == product::ProductLanguage::simplifiedChinese) << text.toStdString();
        }
    }
}

// The compact bar's details without a fact to show: the page holds at most
// the warning that the name does not fit, no line of its own.
TEST_F(PageFrameXvfbTests, TheCompactDetailsWithoutFactsShowAtMostTheNameWarning) {
    ASSERT_TRUE(harness->model().compactFacts().empty()) << "the harness shows no account";
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        harness->model().setProductLanguage(language);
        open("compactFacts");
        auto* details = harness->item("tessory.compact.details");
        ASSERT_TRUE(details && details->isVisible());
        QStringList texts;
        std::vector<QQuickItem*> pending{details};
        while (!pending.empty()) {
            auto* item = pending.back();
            pending.pop_back();
            if (!item->isVisible()) continue;
            if (item->objectName() == QLatin1String("tessory.compact.name-overflow")) continue;
            const auto text = item->property("text");
            if (text.isValid() && !text.toString().isEmpty()) texts << text.toString();
            for (auto* child : item->childItems()) pending.push_back(child);
        }
        EXPECT_TRUE(texts.isEmpty()) << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

// The settings' diagnostic details, opened: each line wraps within its
// column, and the settings scroll down to them instead of cutting them at the
// panel's bottom; the layout check finds nothing on the page scrolled there.
TEST_F(PageFrameXvfbTests, TheDiagnosticDetailsWrapAndScrollIntoView) {
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::english, "en"},
                                         std::pair{product::ProductLanguage::simplifiedChinese, "zh"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        open("settings");
        harness->panelModel().settings()->selectSection(QStringLiteral("system"));
        harness->panelModel().settings()->setDiagnosticDetailsExpanded(true);
        harness->advance(1s);
        harness->render();
        auto* details = harness->item("tessory.settings.diagnosticDetails");
        ASSERT_TRUE(details && details->isVisible());
        QQuickItem* scroller = details->parentItem();
        while (scroller && !scroller->inherits("QQuickFlickable")) scroller = scroller->parentItem();
        ASSERT_TRUE(scroller);
        scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        harness->advance(500ms);
        const QImage image = harness->render();
        const QRectF shown = details->mapRectToItem(scroller, QRectF(0, 0, details->width(), details->height()));
        EXPECT_GE(shown.top(), -1.0);
        EXPECT_LE(shown.bottom(), scroller->height() + 1) << "the details end inside the scrolled view";
        auto* page = harness->item("pageFrame");
        ASSERT_TRUE(page);
        const auto findings = auditLayout(page);
        EXPECT_TRUE(findings.empty()) << formatFindings(std::string("settings-details-") + code, findings);
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
            image.save(QString::fromUtf8(keep) + "/settings-diagnostic-details-" + code + ".png");
        harness->panelModel().settings()->setDiagnosticDetailsExpanded(false);
    }
}

// The diagnostics group's disclosure is a button with the catalogue's
// chevron, opened by a real click; its lines stand 4 below it, and the
// account repair entry keeps its status closer to its button (5) than the
// group keeps its rows (8).
TEST_F(PageFrameXvfbTests, TheDiagnosticDetailsOpenFromTheirChevronButton) {
    for (const auto& [language, name] : {std::pair{product::ProductLanguage::english, "Diagnostic details"},
                                         std::pair{product::ProductLanguage::simplifiedChinese, "诊断详情"}}) {
        SCOPED_TRACE(name);
        harness->model().setProductLanguage(language);
        open("settings");
        harness->panelModel().settings()->selectSection(QStringLiteral("system"));
        harness->panelModel().settings()->setDiagnosticDetailsExpanded(false);
        harness->advance(1s);
        harness->render();
        auto* disclosure = harness->item("tessory.settings.diagnosticDetails.disclosure");
        ASSERT_TRUE(disclosure && disclosure->isVisible());
        EXPECT_EQ(disclosure->property("text").toString(), QString::fromUtf8(name)) << "no glyph in the title";
        QQuickItem* chevron = nullptr;
        for (auto* child : disclosure->childItems())
            if (child->property("role").isValid()) chevron = child;
        ASSERT_TRUE(chevron) << "the chevron is the catalogue's picture";
        EXPECT_EQ(chevron->property("role").toString(), QStringLiteral("chevron-right"));
        QQuickItem* scroller = disclosure->parentItem();
        while (scroller && !scroller->inherits("QQuickFlickable")) scroller = scroller->parentItem();
        ASSERT_TRUE(scroller);
        const QRectF at = disclosure->mapRectToItem(scroller->property("contentItem").value<QQuickItem*>(),
                                                    QRectF(0, 0, disclosure->width(), disclosure->height()));
        scroller->setProperty("contentY", std::max(0.0, at.center().y() - scroller->height() / 2));
        harness->advance(500ms);
        harness->render();
        click(disclosure);
        EXPECT_TRUE(tessory::testing::waitUntil([&] { return shown("tessory.settings.diagnosticDetails"); },
                                                "the details open", [&] { harness->advance(20ms); }));
        harness->render();
        EXPECT_EQ(chevron->property("role").toString(), QStringLiteral("chevron-down"));
        auto* details = harness->item("tessory.settings.diagnosticDetails");
        ASSERT_TRUE(details);
        EXPECT_EQ(details->property("topPadding").toReal(), 4.0);
        auto* repair = harness->item("tessory.settings.repair");
        ASSERT_TRUE(repair);
        EXPECT_EQ(repair->property("spacing").toReal(), 5.0);
        EXPECT_EQ(repair->parentItem()->property("spacing").toReal(), 8.0);
        harness->panelModel().settings()->setDiagnosticDetailsExpanded(false);
    }
}

// The login item may change outside the application: each framed page that
// comes on screen reads it again, not only the System section of the settings.
TEST_F(PageFrameXvfbTests, EachFramedPageReadsTheLoginItemAgain) {
    const tessory::testing::TemporaryDirectory folder("tessory-page-frame-login");
    const boundary::LaunchAtLoginXdgAutostart::Options options{.autostartFolder = folder.path() / "autostart",
                                                               .entryName = "tessory.mac.stable.desktop",
                                                               .executable = "/opt/tessory/tessory"};
    auto launchAtLogin =
        std::make_shared<LaunchAtLoginController>(std::make_shared<boundary::LaunchAtLoginXdgAutostart>(options), nullptr);
    launchAtLogin->refresh();
    harness = std::make_unique<ShellViewHarness>(launchAtLogin);
    ASSERT_TRUE(harness->ready()) << harness->errors().toStdString();
    harness->launch();
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    open("home");
    ASSERT_NE(launchAtLogin->status(), boundary::LaunchAtLoginStatus::enabled);
    boundary::LaunchAtLoginXdgAutostart elsewhere(options);
    ASSERT_EQ(elsewhere.registerItem(), boundary::LaunchAtLoginStatus::enabled);
    open("diagnostics");
    EXPECT_EQ(launchAtLogin->status(), boundary::LaunchAtLoginStatus::enabled) << "the diagnostics page reads the entry";
    ASSERT_EQ(elsewhere.unregisterItem(), boundary::LaunchAtLoginStatus::notRegistered);
    open("plugins");
    EXPECT_EQ(launchAtLogin->status(), boundary::LaunchAtLoginStatus::notRegistered) << "the plugins page reads the removal";
}

// The back button, clicked with the X server's pointer, leads one level up.
TEST_F(PageFrameXvfbTests, TheBackButtonLeadsOneLevelUp) {
    const struct {
        const char* from;
        const char* to;
    } rows[] = {{"moduleSettings", "settings"}, {"plugins", "settings"}, {"accounts", "plugins"},
                {"market", "home"},             {"sharing", "myTessory"}, {"myTessory", "home"},
                {"diagnostics", "settings"},    {"settings", "home"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        open(row.from);
        ASSERT_EQ(harness->model().productPage(), row.from);
        click(harness->item("tessory.page.back"));
        EXPECT_TRUE(tessory::testing::waitUntil([&] { return harness->model().productPage() == row.to; },
                                                std::string("back from ") + row.from,
                                                [&] { harness->advance(20ms); }))
            << "now on " << harness->model().productPage();
    }
}

// The plugins page holds the account pool's three rows (its name, what it
// does, its state with the switch) and nothing more: the Codex command
// line's row stands on the home.
TEST_F(PageFrameXvfbTests, ThePluginsPageShowsThePoolsThreeRowsAndNoCommandLine) {
    open("plugins");
    EXPECT_TRUE(shown("tessory.workspace.plugins-page.status"));
    auto* page = harness->item("tessory.workspace.plugins-page");
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->childItems().isEmpty());
    int rows = 0;
    for (QQuickItem* row : page->childItems().front()->childItems())
        if (row->isVisible() && row->height() > 0) ++rows;
    EXPECT_EQ(rows, 3);
    // The pool's name in the headline the page's title has.
    auto* title = harness->item("tessory.workspace.plugins-page.title");
    auto* pageTitle = harness->item("pageTitle");
    ASSERT_TRUE(title && pageTitle);
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 13);
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), pageTitle->property("font").value<QFont>().pixelSize());
    EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::Bold);
    for (const char* name : {"tessory.account.cli", "tessory.account.cli.source", "tessory.account.cli-row"})
        EXPECT_EQ(tessory::testing::findItem(page, QString::fromLatin1(name)), nullptr) << name;
}

// The home's command line row: its mark is drawn (not a keyboard sign in its
// text) and its guide link stands out on the dark panel.
TEST_F(PageFrameXvfbTests, TheHomesCommandLineRowOpensItsDetails) {
    open("home");
    // The home's cards are made by loaders: looked for through the drawn items.
    const auto drawn = [&](const char* name) {
        QQuickItem* found = tessory::testing::findItem(harness->view().contentItem(), QString::fromLatin1(name));
        return found && found->isVisible() ? found : nullptr;
    };
    auto* source = drawn("tessory.account.cli.source");
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->property("text").toString().contains(QStringLiteral("⌘")));
    EXPECT_TRUE(source->property("text").toString().startsWith(QStringLiteral("Codex CLI")));
    click(source);
    EXPECT_TRUE(tessory::testing::waitUntil([&] { return drawn("tessory.account.cli.details") != nullptr; },
                                            "the details open", [&] { harness->advance(20ms); }));
    auto* guide = drawn("tessory.account.cli.guide");
    ASSERT_TRUE(guide);
    for (const char* property : {"color", "linkColor"}) {
        const auto colour = guide->property(property).value<QColor>();
        EXPECT_GT(colour.lightnessF(), 0.55) << property << " " << colour.name().toStdString();
    }
    // At the size of "Check again" beside it, and on its line.
    EXPECT_GE(guide->property("font").value<QFont>().pixelSize(), 13);
    ASSERT_TRUE(guide->parentItem() && !guide->parentItem()->childItems().isEmpty());
    auto* checkAgain = guide->parentItem()->childItems().front();
    const auto centreOf = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };
    EXPECT_NEAR(centreOf(guide), centreOf(checkAgain), 1.0);
    // The popover over the home, in both languages, for people to look at.
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            harness->model().setProductLanguage(language);
            harness->advance(100ms);
            harness->render().save(QString::fromUtf8(keep) + "/home-cli-details-" +
                                   QString::fromUtf8(platform::toRaw(language).data()) + ".png");
        }
    }
}

// The rail moves sideways beside the dashboard by its offset, and stands
// still beside every other page.
TEST_F(PageFrameXvfbTests, TheRailMovesOnlyBesideTheDashboard) {
    open("home");
    auto* rail = harness->panelModel().rail();
    const double offset = rail->offset();
    EXPECT_DOUBLE_EQ(offset, ProductContentFrameRules::railOffset(rail->offsetFacts()));
    // No gap beside the home, and the dashboard's trailing padding of at most 2.
    EXPECT_DOUBLE_EQ(offset, (5 - (0 + 2)) * 0.5);
    EXPECT_DOUBLE_EQ(rail->navigationGap(), 0);
    open("settings");
    EXPECT_DOUBLE_EQ(rail->offset(), 0);
    EXPECT_DOUBLE_EQ(rail->navigationGap(), 12);
}

// A body taller than the room below the chrome scrolls inside a viewport of
// that room, with a cue at the edge; one that fits gets no cue.
TEST_F(PageFrameXvfbTests, ABodyCutAtThePanelsEdgeScrollsWithACue) {
    open("moduleSettings");
    auto* scroller = harness->item("pageScroller");
    auto* cue = harness->item("pageScrollCue");
    ASSERT_TRUE(scroller && cue);
    EXPECT_FALSE(cue->isVisible()) << "the module list fits the 800-point screen";

    // A display 200 points high (the coordinator measures only the real one).
    harness->model().updateWorkspaceAvailableSize(harness->model().maximumSurfaceWidth(), 200);
    for (int pass = 0; pass < 3; ++pass) {
        harness->render();
        QCoreApplication::processEvents();
    }
    ASSERT_DOUBLE_EQ(harness->model().maximumSurfaceHeight(), 200);
    const double viewport = scroller->height();
    const double content = scroller->property("contentHeight").toDouble();
    EXPECT_LT(viewport, content) << "the body is cut at the panel's edge";
    EXPECT_LE(viewport, 200 - harness->model().pageChromeHeight() + 0.5);
    EXPECT_TRUE(cue->isVisible());
    EXPECT_TRUE(shown("scrollCueBelow"));
    EXPECT_FALSE(shown("scrollCueAbove"));
    // The fade runs to the view's trailing edge, the bar drawn over it: a
    // fade stopped short of the bar left a notch in its band.
    {
        QQuickItem* bar = nullptr;
        QQuickItem* fade = nullptr;
        const auto children = cue->childItems();
        for (auto* child : children) {
            if (child->objectName() == QLatin1String("scrollCueBar")) bar = child;
            if (child->objectName() == QLatin1String("scrollCueBelow")) fade = child;
        }
        ASSERT_TRUE(bar && fade);
        EXPECT_NEAR(fade->width(), cue->width(), 0.5) << "the fade stops short of the view's edge";
        EXPECT_TRUE(bar->z() > fade->z() || (bar->z() == fade->z() && children.indexOf(bar) > children.indexOf(fade)))
            << "the bar is drawn under the fade";
    }
    scroller->setProperty("contentY", content - viewport);
    harness->render();
    EXPECT_FALSE(shown("scrollCueBelow")) << "at the end nothing more lies below";
    EXPECT_TRUE(shown("scrollCueAbove"));
}

// The item of that object name in the visual tree below `root`.
QQuickItem* findItem(QQuickItem* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->objectName().toStdString() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// The module settings page holds every switch inside its viewport on the
// first frame after it opens, in both languages and at both screen sizes: the
// panel is sized from what the page measures when it loads, before the page
// has been laid out for a frame.
TEST_F(PageFrameXvfbTests, TheModuleSwitchesAllShowOnTheFirstFrame) {
    for (const auto size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            const bool english = language == product::ProductLanguage::english;
            SCOPED_TRACE(std::to_string(size.width()) + (english ? " en" : " zh"));
            harness->model().setProductLanguage(language);
            harness->model().updateWorkspaceAvailableSize(size.width(), size.height());
            open("settings");
            harness->coordinator->openProductPage("moduleSettings");
            // A later page is made at once: the next frame shows it.
            QCoreApplication::processEvents();
            const QImage first = harness->render();
            ASSERT_TRUE(harness->item("tessory.settings.modules")) << "the page is made at once";
            if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
                first.save(QString("%1/module-settings-first-frame-%2-%3.png")
                               .arg(keep)
                               .arg(size.width())
                               .arg(english ? "en" : "zh"));
            }
            auto* scroller = harness->item("pageScroller");
            ASSERT_TRUE(scroller);
            const QRectF viewport = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
            const auto switches = harness->panelModel().dashboard()->moduleSwitches();
            ASSERT_GE(switches.size(), 7) << "three rows or more of switches";
            for (const auto& each : switches) {
                const auto identifier = each.toMap().value("identifier").toString().toStdString();
                auto* knob = findItem(harness->item("tessory.settings.modules"), identifier);
                ASSERT_TRUE(knob) << identifier << " not drawn on the first frame";
                const QRectF box = knob->mapRectToScene(QRectF(0, 0, knob->width(), knob->height()));
                EXPECT_TRUE(viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                    << identifier << " at " << box.y() << "+" << box.height() << " outside the viewport "
                    << viewport.y() << "+" << viewport.height();
                EXPECT_LE(box.bottom(), first.height()) << identifier << " below the panel's picture";
            }
            EXPECT_FALSE(shown("scrollCueBelow")) << "the page fits: nothing lies below";
        }
    }
}

// The number of pixels of an item's box near a colour.
int pixelsNear(const QImage& image, QQuickItem* item, QColor colour) {
    const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// The user's icon colour reaches the rail's icons; without one each icon has
// its role's colour (settings blue, quit red).
TEST_F(PageFrameXvfbTests, TheRailsIconsTakeTheUsersIconColour) {
    open("home");
    // Drawn by a repeater: found among the items, not the objects.
    auto* settings = tessory::testing::findItem(harness->view().rootObject(), "tessory.settings.open");
    auto* quit = tessory::testing::findItem(harness->view().rootObject(), "tessory.quit.request");
    ASSERT_TRUE(settings && quit);
    const QColor blue(10, 132, 255);
    const QColor red(255, 69, 58);
    const QColor magenta(255, 0, 255);
    QImage image = harness->render();
    EXPECT_GT(pixelsNear(image, settings, blue), 4);
    EXPECT_GT(pixelsNear(image, quit, red), 4);
    EXPECT_EQ(pixelsNear(image, settings, magenta), 0);

    harness->model().setProductIconColor(product::ProductIconSRGB::fromHex("#FF00FF"));
    harness->advance(100ms);
    image = harness->render();
    EXPECT_GT(pixelsNear(image, settings, magenta), 4);
    EXPECT_GT(pixelsNear(image, quit, magenta), 4);
    EXPECT_EQ(pixelsNear(image, settings, blue), 0);

    harness->model().setProductIconColor(std::nullopt);
    harness->advance(100ms);
    image = harness->render();
    EXPECT_GT(pixelsNear(image, settings, blue), 4);
}

} // namespace
} // namespace tessory::app::testing
