// The QML-facing panel model: each sub-model announces a change only when a
// value it holds changed, and the user's choices reach the actions, never the
// panel model directly.

#include "Surface/panel/PanelModel.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"

#include "App/Surface/ai/OfflineWorkspaceAI.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::app {
namespace {

using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;

// The panel is driven from both ends: tests change the surface model and read the sub-models, or
// call a sub-model and read what the recorded actions received. The model is declared before the
// panel, so it is still alive while the panel is destroyed.
class PanelModelTests : public ::testing::Test {
protected:
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    std::vector<std::string> opened;
    int quitRequests = 0;
    int escapes = 0;
    std::unique_ptr<PanelModel> panel;
    int compactChanges = 0, navigationChanges = 0, quitChanges = 0;

    void SetUp() override {
        PanelModel::Actions actions;
        // This action records the page and does not move the model to it, which lets a test see
        // whether the panel changed the page on its own.
        actions.openPage = [this](const std::string& page) { opened.push_back(page); };
        actions.quit.request = [this] { ++quitRequests; };
        actions.escape = [this] { ++escapes; };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        // The signals are connected after construction, so anything announced while the panel is
        // being built is not counted.
        QObject::connect(panel->compact(), &CompactLayerModel::changed, [this] { ++compactChanges; });
        QObject::connect(panel->navigation(), &NavigationModel::changed, [this] { ++navigationChanges; });
        QObject::connect(panel->quit(), &QuitConfirmationModel::changed, [this] { ++quitChanges; });
    }
};

TEST_F(PanelModelTests, EachSubModelAnnouncesOnlyItsOwnChanges) {
    model.apply(SurfaceRequest::showPresence(), SurfaceMotionPreference::reduceMotion, model.presentation());
    // How often the strip announces during a stage change is left open; the exact counts below are
    // for changes of a single value.
    EXPECT_GT(compactChanges, 0);
    EXPECT_EQ(panel->compact()->stage(), "presence");
    EXPECT_EQ(quitChanges, 0);

    // Cleared so that the next counts belong to the page change alone.
    compactChanges = navigationChanges = 0;
    model.setProductPage("files");
    EXPECT_EQ(panel->navigation()->page(), "files");
    EXPECT_EQ(navigationChanges, 1);
    EXPECT_EQ(compactChanges, 0) << "the strip's values did not change";
    EXPECT_EQ(quitChanges, 0);

    navigationChanges = 0;
    // This is a copy. Calling request on it changes nothing in the model until
    // setUserQuitConfirmation hands it back.
    auto confirmation = model.userQuitConfirmation();
    confirmation.request();
    model.setUserQuitConfirmation(confirmation);
    EXPECT_EQ(quitChanges, 1);
    EXPECT_TRUE(panel->quit()->presented());
    EXPECT_EQ(panel->quit()->state(), "confirming");
    // The content revision moved with it.
    EXPECT_EQ(navigationChanges, 1);

    // Nothing changed: nothing is announced.
    compactChanges = navigationChanges = quitChanges = 0;
    // The page is "files" already, so this call must be silent all the way through.
    model.setProductPage("files");
    EXPECT_EQ(compactChanges + navigationChanges + quitChanges, 0);
}

TEST_F(PanelModelTests, ADialogIsMeasuredAtItsIdealWidthCappedAndAtLeastOnePointWide) {
    // The size comes first, because the cap is worked out from the model's maximum surface width.
    model.updateWorkspaceAvailableSize(2000, 1000);
    model.naturalModalSource = [] { return PreviewSurfaceModel::NaturalModalFacts{.offersFirstChoice = true}; };
    const double widest =
        ProductContentFrameRules::pageMaximumWidth(model.maximumSurfaceWidth(), model.workspaceNavigationGap());
    // A cap this close to the one-point minimum would make the "no width" and "wider than the cap"
    // rows expect nearly the same width, and they would prove little.
    ASSERT_GT(widest, 2);
    const struct {
        const char* name;
        double idealWidth, height;
        QSizeF recorded;
    } rows[] = {
        {"narrower than the cap", 317.2, 120.2, QSizeF(318, 121)},
        {"no width of its own", 0, 90, QSizeF(1, 90)},
        {"wider than the cap", widest + 40.5, 200, QSizeF(widest, 200)},
        {"fills what it is given", std::numeric_limits<double>::max(), 210, QSizeF(widest, 210)},
    };
    // The last row's ideal width is the largest double, the sign of a dialog that takes all it is
    // given. It has to end at the cap like any other wide dialog, with its height of 210 kept.
    for (const auto& row : rows) {
        // Laid out where the layout proposes, as the frame does.
        panel->recordModalNaturalSize(panel->modalMeasurementIdentity(), row.idealWidth, row.recorded.width(),
                                      row.height);
        EXPECT_EQ(model.modalNaturalSize(), row.recorded) << row.name;
    }
}

// A height the frame took at another width than the proposed one (the panel
// still moving, the dialog laid out in what the page was given) never
// reaches the model; nor a stale identity, nor the same size twice.
TEST_F(PanelModelTests, ADialogMeasuredAtAnotherWidthThanItsCappedOneIsNotDelivered) {
    model.updateWorkspaceAvailableSize(2000, 1000);
    model.naturalModalSource = [] { return PreviewSurfaceModel::NaturalModalFacts{.offersFirstChoice = true}; };
    const double widest =
        ProductContentFrameRules::pageMaximumWidth(model.maximumSurfaceWidth(), model.workspaceNavigationGap());
    // One identity serves all the rows but the stale one, so a refused row there is refused for
    // its width or for being a repeat.
    const auto identity = panel->modalMeasurementIdentity();
    int changes = 0;
    // The observer counts notifications from the model itself, so a size that is stored again
    // without need would show even though the stored value looks right.
    const auto observer = model.addChangeObserver([&] { ++changes; });
    // The rows build on each other: recorded is what the model holds after the row, whether or not
    // the row was delivered. An ideal 317.2 is proposed at 318, so heights taken at 700 or 200 are
    // dropped and the one at 318 is stored as 91. The stale row leaves that 318 by 91 in place. An
    // ideal of widest + 60 is proposed at widest, so its height counts there (200.4 becomes 201)
    // and not at widest + 60.
    const struct {
        const char* name;
        QString identity;
        double idealWidth, laidOutWidth, height;
        std::optional<QSizeF> recorded;
        bool delivered;
    } rows[] = {
        {"laid out in the page's wider frame", identity, 317.2, 700, 60, std::nullopt, false},
        {"laid out in a narrower frame while the panel grows", identity, 317.2, 200, 140, std::nullopt, false},
        {"laid out at its capped width", identity, 317.2, 318, 90.2, QSizeF(318, 91), true},
        {"the same again", identity, 317.2, 318, 90.2, QSizeF(318, 91), false},
        {"a stale identity", identity + QStringLiteral("old"), 317.2, 318, 120, QSizeF(318, 91), false},
        {"a wider dialog laid out at the cap", identity, widest + 60, widest, 200.4, QSizeF(widest, 201), true},
        {"that dialog laid out at its ideal width", identity, widest + 60, widest + 60, 180, QSizeF(widest, 201),
         false},
    };
    for (const auto& row : rows) {
        // Reset for each row, since delivered speaks of that row alone.
        changes = 0;
        panel->recordModalNaturalSize(row.identity, row.idealWidth, row.laidOutWidth, row.height);
        EXPECT_EQ(model.modalNaturalSize(), row.recorded) << row.name;
        EXPECT_EQ(changes > 0, row.delivered) << row.name;
    }
    // The model belongs to the fixture and outlives this body, while the observer refers to the
    // local counter, so it must be removed before the counter goes.
    model.removeChangeObserver(observer);
}

TEST_F(PanelModelTests, ChoicesGoToTheActions) {
    panel->navigation()->openPage(QStringLiteral("settings"));
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});
    // The page is still home because the recorded action moved nothing. Going to a page is the
    // action's work, not the navigation model's.
    EXPECT_EQ(model.productPage(), "home");
    panel->quit()->request();
    panel->quit()->confirm();
    // Counted after both calls, so a quit action run at each step would show as 2.
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(model.userQuitConfirmation().state, UserQuitConfirmation::State::inactive);
}

TEST_F(PanelModelTests, EscapeClosesTheQuitDialogFirstAndOtherwiseGoesOneLevelBack) {
    auto confirmation = model.userQuitConfirmation();
    confirmation.request();
    model.setUserQuitConfirmation(confirmation);
    // The result says whether the panel took the key. It is true here even though the escape
    // action was not run.
    EXPECT_TRUE(panel->escape());
    EXPECT_EQ(escapes, 0) << "the open quit dialog takes the Escape";

    // A default confirmation is an inactive one. Without this the dialog would still be open and
    // would take the next Escape as well.
    model.setUserQuitConfirmation(UserQuitConfirmation{});
    model.setProductPage("moduleSettings");
    EXPECT_TRUE(panel->escape());
    EXPECT_EQ(escapes, 1) << "a page goes back through the coordinator";

    // Visibility decides before the page does: moduleSettings is still the page, yet the key is
    // not taken and the action does not run again.
    model.setProductNotchVisible(false);
    EXPECT_FALSE(panel->escape());
    EXPECT_EQ(escapes, 1) << "a hidden panel takes no Escape";
}

TEST_F(PanelModelTests, NoticeAndExpandedCardReachTheNavigation) {
    model.setProductNotice(std::string("请先完成或取消模块排列。"));
    EXPECT_TRUE(panel->navigation()->hasNotice());
    // Facts are changed in place through a callback on the model. The navigation model then gives
    // the module as its name in text, with no refresh asked for in between.
    model.updateWorkspaceFacts([](auto& facts) { facts.expandedModule = WorkspaceModule::notes; });
    EXPECT_EQ(panel->navigation()->expandedModule(), "notes");
}

// The card's switch target lasts only while its page is shown.
TEST_F(PanelModelTests, ThePageChangeDropsTheAccountSwitchTarget) {
    auto& operations = panel->accounts()->operations();
    operations.setSwitchTarget("seat-b");
    // The model starts on home, so this sets the page it already has, and the target must survive
    // it.
    model.setProductPage("home");
    EXPECT_EQ(operations.switchTarget(), "seat-b") << "nothing changed";
    // A real page change clears the target, so a seat picked on one visit is not still chosen on
    // the next.
    model.setProductPage("files");
    EXPECT_FALSE(operations.switchTarget());
}

// The AI page works (and polls its offers) only while the panel shows it:
// collapsing the panel or leaving the page stops it, coming back starts it.
TEST_F(PanelModelTests, TheAIPageIsShownOnlyWhileTheOpenPanelShowsIt) {
    // Three things must hold together: the page is aiWorkspace, the surface is visible and the
    // stage is controlCenter. The test then breaks the stage and the page one at a time.
    model.setProductPage("aiWorkspace");
    model.setProductSurfaceVisible(true);
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    EXPECT_TRUE(panel->ai()->panelShowsPage());
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::presence),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    EXPECT_FALSE(panel->ai()->panelShowsPage()) << "collapsed to the strip";
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    // Coming back needs no new page choice, since collapsing the panel left aiWorkspace as the
    // page.
    EXPECT_TRUE(panel->ai()->panelShowsPage());
    model.setProductPage("home");
    EXPECT_FALSE(panel->ai()->panelShowsPage()) << "another page";
}

// A key typed into the AI page's own news settings reaches the AI
// controller, which knows the page holds a draft until the field is emptied
// or the page goes; the same settings shown on another page tell it nothing.
TEST(PanelModelAIDraftTests, TheAIPagesNewsSettingsTellItsControllerOfAKeyDraft) {
    // The defaults are written inside a temporary folder, so the test neither reads nor changes
    // the user's own settings.
    tessory::testing::TemporaryDirectory folder{"tessory-panel-ai-draft"};
    auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.panel.ai.draft.tests");
    platform::ManualTaskRuntime rt;
    const auto controller = tessory::testing::offlineWorkspaceAI(defaults, rt);
    PreviewSurfaceModel surface{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel::Actions actions;
    // The panel and the test share this controller, so the draft flag read below is the one the
    // panel sets.
    actions.ai.controller = controller;
    PanelModel panel(surface, std::move(actions));
    auto& news = *panel.news();

    // The news model is the same object on whichever page its settings appear, so it must know
    // whether the AI page is presented before it reports a draft.
    news.settingsShown();
    news.setDraftEmpty(false);
    EXPECT_FALSE(controller->hasCredentialDraft()) << "the settings shown while the AI page is not";
    // The settings are closed before the AI page is presented, so the next settingsShown starts a
    // new view and does not carry over the draft typed here.
    news.settingsHidden();

    panel.ai()->setPresented(true);
    news.settingsShown();
    EXPECT_FALSE(controller->hasCredentialDraft()) << "an empty field";
    news.setDraftEmpty(false);
    EXPECT_TRUE(controller->hasCredentialDraft());
    // Emptying the field withdraws the draft while the settings stay open.
    news.setDraftEmpty(true);
    EXPECT_FALSE(controller->hasCredentialDraft());
    news.setDraftEmpty(false);
    // The field still holds text at this point. Hiding the view has to clear the flag by itself,
    // as no further setDraftEmpty will come from a view that is gone.
    news.settingsHidden();
    EXPECT_FALSE(controller->hasCredentialDraft()) << "a draft never outlives its view";
    news.settingsShown();
    news.setDraftEmpty(false);
    // This time the settings are never hidden: the page going away must be enough to end the
    // draft.
    panel.ai()->setPresented(false);
    EXPECT_FALSE(controller->hasCredentialDraft()) << "the page went";
}

// The clipboard opens in place on the home, its card expanded and given the
// keyboard; from any other page it opens as its own page.
TEST_F(PanelModelTests, TheClipboardOpensInPlaceOnTheHomeAndAsAPageElsewhere) {
    int focused = 0;
    // The hook stands in for the view that would move the keyboard focus, so focus can be counted
    // without any QML.
    model.presentationHooks().focusClipboardCard = [&focused] { ++focused; };
    // The home must really be on screen for the clipboard to open in place: surface visible, stage
    // controlCenter and page home.
    model.setProductSurfaceVisible(true);
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    model.setProductPage("home");
    panel->openWorkspaceClipboard();
    EXPECT_EQ(model.workspaceFacts().expandedModule, WorkspaceModule::clipboard);
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(opened.empty()) << "no page opened";

    model.setProductPage("files");
    panel->openWorkspaceClipboard();
    EXPECT_EQ(opened, std::vector<std::string>{"clipboard"});
    // Opening the clipboard as a page does not ask for the home card's focus, so the count stays
    // at 1.
    EXPECT_EQ(focused, 1);
}

// The permission guide's Done goes back to the settings from its own page and
// leaves the guide unseen there; shown anywhere else it marks the guide seen.
TEST(PanelModelPermissionGuideTests, DoneGoesBackFromItsPageAndMarksTheGuideSeenElsewhere) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    int settingsOpened = 0;
    PanelModel::Actions actions;
    // Given as an action, the way back to the settings is counted here and the model's page does
    // not move, which is why the test sets the next page itself.
    actions.guides.finishPermissions = [&settingsOpened] { ++settingsOpened; };
    PanelModel panel(model, std::move(actions));
    // Read anew on each call, because the flag is expected to change between the two halves of the
    // test.
    const auto seen = [&panel] { return panel.workspace()->values().value("permissionGuideDismissed").toBool(); };

    model.setProductPage("permissions");
    panel.guides()->finishPermissions();
    EXPECT_EQ(settingsOpened, 1);
    // Done on the guide's own page takes one path or the other, not both: the settings open and
    // the dismissed flag stays false.
    EXPECT_FALSE(seen());

    model.setProductPage("home");
    panel.guides()->finishPermissions();
    EXPECT_EQ(settingsOpened, 1) << "no page opened";
    EXPECT_TRUE(seen());
}

// The room the display offers is planned as the dashboard plans its cards:
// with an expanded card too low or too narrow a display has no room for it,
// which the panel then says; with no card expanded every room suffices.
TEST_F(PanelModelTests, TheRoomIsTooSmallOnlyWhenTheDashboardCannotShowTheExpandedCard) {
    // The width stays the same for each module and the height decides: weather fits 1256 by 800
    // but not 1256 by 160, and notes fits 1896 by 1080 but not 1896 by 120. With no card expanded
    // even a height of 120 is enough.
    const struct {
        std::optional<WorkspaceModule> expanded;
        double width;
        double height;
        bool insufficient;
    } rows[] = {
        {WorkspaceModule::weather, 1256, 800, false}, {WorkspaceModule::weather, 1256, 160, true},
        {WorkspaceModule::notes, 1896, 1080, false},  {WorkspaceModule::notes, 1896, 120, true},
        {std::nullopt, 1256, 120, false},             {std::nullopt, 1256, 800, false},
    };
    for (const auto& row : rows) {
        model.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) { facts.expandedModule = row.expanded; });
        // The expanded card and the size both feed the answer, so both are set before it is read.
        model.updateWorkspaceAvailableSize(row.width, row.height);
        EXPECT_EQ(model.workspaceViewportInsufficient(), row.insufficient)
            << (row.expanded ? static_cast<int>(*row.expanded) : -1) << " at " << row.width << "x" << row.height;
    }
    // The account overview's status line says so while the room lacks.
    model.setProductPage("accountOverview");
    // The last row of the table left no card expanded, and without one no size is too small, so
    // the card has to be set again.
    model.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule = WorkspaceModule::weather; });
    model.updateWorkspaceAvailableSize(1256, 160);
    // The status is asked for anew after each change of size, before it is read.
    panel->navigation()->refresh();
    const std::string noRoom = "There is not enough room. Increase the panel size and try again.";
    EXPECT_EQ(panel->navigation()->inlineStatus().toStdString(), noRoom);
    model.updateWorkspaceAvailableSize(1256, 800);
    panel->navigation()->refresh();
    // Compared as "not the room message", so this test does not depend on the wording of the
    // page's own status.
    EXPECT_NE(panel->navigation()->inlineStatus().toStdString(), noRoom) << "the page's own status again";
}

// A card may open only where the largest room holds it.
TEST_F(PanelModelTests, ACardOpensOnlyWhereTheLargestRoomHoldsIt) {
    model.updateWorkspaceAvailableSize(1256, 800);
    EXPECT_TRUE(model.workspaceHasRoomFor(WorkspaceModule::weather));
    model.updateWorkspaceAvailableSize(1256, 140);
    EXPECT_FALSE(model.workspaceHasRoomFor(WorkspaceModule::weather));
    // The model asks the dashboard whether a card fits. When the panel goes, that link must go
    // with it, or the model would call into a destroyed object. At the same 1256 by 140 the answer
    // turns from false to true.
    panel.reset();
    EXPECT_TRUE(model.workspaceHasRoomFor(WorkspaceModule::weather)) << "without the dashboard's answer every room holds it";
}

TEST_F(PanelModelTests, HealthShowsTheProjectionAndAnnouncesOnlyItsChanges) {
    int healthChanges = 0;
    QObject::connect(panel->health(), &HealthModel::changed, [&] { ++healthChanges; });
    EXPECT_EQ(panel->health()->source(), "codex.health.unavailable");
    EXPECT_EQ(panel->health()->codexHealth(), "unknown");
    // Starting from the fail-closed projection and changing two fields keeps the rest at its
    // cautious values.
    auto health = CodexHealthSurfaceProjection::failClosed();
    health.health = codexintegration::CodexCompatibilityHealthState::missing;
    health.observedVersion = "1.2.0";
    model.setCodexHealth(health);
    // The second call passes an equal value, so the pair counts as one change.
    model.setCodexHealth(health);
    EXPECT_EQ(healthChanges, 1);
    EXPECT_EQ(panel->health()->codexHealth(), "missing");
    EXPECT_TRUE(panel->health()->hasObservedVersion());
    EXPECT_EQ(panel->health()->observedVersion(), "1.2.0");
    // The model changes here but its health does not, so the health model has to compare what it
    // holds and stay silent.
    model.setProductPage("files");
    EXPECT_EQ(healthChanges, 1);
}

TEST_F(PanelModelTests, SeatsShowThePoolAndAnnounceOnlyItsChanges) {
    int seatChanges = 0;
    QObject::connect(panel->seats(), &SeatsModel::changed, [&] { ++seatChanges; });
    // Before a pool is set, the label already names the registry and says that it is unavailable.
    EXPECT_EQ(panel->seats()->sourceLabel(), "Tessory Seat Registry · 不可用");
    AccountSeatRegistryFacts registry;
    registry.seats = {{"s-1", "Work", "chatgpt", true}};
    // The projection asks the callback for the status of each seat, so this reading decides the
    // result: a loaded team reading turns seat s-1 into plan "Team", status "verified" and
    // selectable.
    const auto pool = AccountSeatPool::project(registry, [](const auto&) {
        return AccountSeatStatusReading{AccountSeatStatusReading::Outcome::loaded, true, 1,
                                        storage::ChatGPTAccountSeatPlan::team};
    });
    model.setAccountSeats(pool);
    // An equal pool set again must not rebuild the views, so one announcement is expected for both
    // calls.
    model.setAccountSeats(pool);
    EXPECT_EQ(seatChanges, 1);
    const auto items = panel->seats()->items();
    // An assertion rather than an expectation, because taking the front of an empty list below
    // would be undefined.
    ASSERT_EQ(items.size(), 1);
    const auto first = items.front().toMap();
    EXPECT_EQ(first.value("plan").toString(), "Team");
    EXPECT_EQ(first.value("status").toString(), "verified");
    EXPECT_TRUE(first.value("selectable").toBool());
    EXPECT_TRUE(panel->seats()->preferenceSelectionEnabled());
}

TEST_F(PanelModelTests, TheUserCardFollowsTheAccountAndTheOpenProfile) {
    int userChanges = 0;
    QObject::connect(panel->user(), &UserModel::changed, [&] { ++userChanges; });
    EXPECT_TRUE(panel->user()->isGuest());
    EXPECT_EQ(panel->user()->status(), model.workspaceUserPresentation().status.c_str());

    UserAccountStateFacts restoring;
    restoring.phase = UserAccountPhase::restoring;
    // While an account is being restored the user is not shown as a guest, although nobody is
    // signed in yet. This avoids a guest card that would soon be replaced.
    model.setUserAccountState(restoring);
    EXPECT_EQ(userChanges, 1);
    EXPECT_FALSE(panel->user()->isGuest());
    model.setUserAccountState(restoring);
    EXPECT_EQ(userChanges, 1) << "the same presentation announces nothing";

    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
    EXPECT_TRUE(panel->user()->profilePresented());
    // Two in all: one for the restoring phase and one for the profile opening. The repeated
    // restoring state added none.
    EXPECT_EQ(userChanges, 2);
}

// Building the facts measures their texts, so the number of measurements tells whether they were
// built. The measuring function returns the text's length, which needs no fonts.
TEST(PanelModelFactsTests, FactsAreBuiltOnlyOnceAViewReadsThem) {
    int measured = 0;
    PreviewRuntimeDependencies runtime;
    runtime.measureFactText = [&](const std::string& text, bool) {
        ++measured;
        return static_cast<double>(text.size());
    };
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, runtime};
    // The model may measure texts for itself while it is constructed, so later counts are compared
    // with this baseline and not with zero.
    const int measuredByTheModel = measured;
    PanelModel panel(model, {});
    int factChanges = 0;
    QObject::connect(panel.facts(), &FactsModel::changed, [&] { ++factChanges; });
    model.setProductPage("files");
    EXPECT_EQ(measured, measuredByTheModel) << "no view read the facts: nothing was built";
    EXPECT_EQ(factChanges, 0);

    // Reading a value is what triggers the build; there is no separate call to prepare the facts.
    EXPECT_GE(panel.facts()->columnCount(), 1);
    EXPECT_GT(measured, measuredByTheModel) << "the first read builds the rows";
    const auto rows = panel.facts()->rows();
    EXPECT_FALSE(rows.isEmpty());
    // Now that the facts have been read, a model change can no longer be skipped for want of a
    // reader. The silence here comes from the facts being equal.
    model.setProductPage("home");
    EXPECT_EQ(factChanges, 0) << "a change that leaves the facts as they were announces nothing";
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The clipboard's home tile takes its texts in the product language when it is
// read; a language change must be announced, or a tile drawn before it keeps
// the old texts.
TEST(PanelModelClipboardLanguageTests, ALanguageChangeIsAnnouncedToTheClipboardsViews) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel::Actions actions;
    // The language is asked for through a callback, so the clipboard holds no copy that could go
    // stale. The callback refers to the model, which is declared before the panel and so outlives
    // it.
    actions.clipboard.language = [&model] { return model.resolvedLanguage(); };
    PanelModel panel(model, std::move(actions));
    // Set before the signal is connected, so the count starts at zero from a known language.
    model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    int changes = 0;
    QObject::connect(panel.clipboard(), &ClipboardModel::changed, [&changes] { ++changes; });
    EXPECT_EQ(panel.clipboard()->home().value("emptyStateText").toString(), QStringLiteral("查看已保存文字"));

    // The count shows that views are told to read again, and the text read after it shows that
    // they then get the new language. Either one alone would leave an old tile on screen.
    model.setProductLanguage(product::ProductLanguage::english);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.clipboard()->home().value("emptyStateText").toString(), QStringLiteral("View saved text"));

    model.setProductLanguage(product::ProductLanguage::english);
    EXPECT_EQ(changes, 1) << "no announcement without a change of language";
}

} // namespace
} // namespace tessory::app
