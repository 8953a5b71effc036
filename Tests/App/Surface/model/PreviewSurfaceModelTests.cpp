#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::app {
namespace {

using boundary::PreviewSurfaceState;
using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using boundary::VisibleSurfaceStage;
using Phase = SurfaceContentTransitionPhase;

class PreviewSurfaceModelTests : public ::testing::Test {
protected:
    tessory::testing::TemporaryDirectory folder;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path(), "tessory.mac.stable");
    std::shared_ptr<product::ProductPreferenceStore> preferences =
        std::make_shared<product::ProductPreferenceStore>(defaults);

    std::unique_ptr<PreviewSurfaceModel> make() {
        return std::make_unique<PreviewSurfaceModel>(PreviewSurfaceState::initial(), preferences, nullptr);
    }

    static void apply(PreviewSurfaceModel& model, const SurfaceRequest& request) {
        model.apply(request, SurfaceMotionPreference::standard, model.presentation());
    }
};

TEST_F(PreviewSurfaceModelTests, StartsWithDefaultsWhenNothingIsStored) {
    const auto model = make();
    EXPECT_TRUE(model->productNotchVisible());
    EXPECT_EQ(model->productLanguage(), product::ProductLanguage::system);
    EXPECT_EQ(model->productAnimation(), product::ProductAnimationPreference::system);
    EXPECT_DOUBLE_EQ(model->productHoverExitDelay(), 0.2);
    EXPECT_DOUBLE_EQ(model->productMotionDuration(), 0.5);
    EXPECT_DOUBLE_EQ(model->workspacePreferredWidth(), 1800);
    EXPECT_EQ(model->productPage(), "home");
    EXPECT_DOUBLE_EQ(model->maximumSurfaceWidth(), 1200);
    EXPECT_DOUBLE_EQ(model->maximumSurfaceHeight(), 900);
    EXPECT_DOUBLE_EQ(model->menuBarHeight(), 30);
    EXPECT_EQ(model->state(), PreviewSurfaceState::initial());
}

TEST_F(PreviewSurfaceModelTests, ProductTranslatesRequestsToTwoLevels) {
    const auto model = make();
    EXPECT_EQ(model->productRequest(SurfaceRequest::expand()), SurfaceRequest::request(SurfaceStage::controlCenter));
    EXPECT_EQ(model->productRequest(SurfaceRequest::request(SurfaceStage::quick)),
              SurfaceRequest::request(SurfaceStage::controlCenter));
    EXPECT_EQ(model->productRequest(SurfaceRequest::collapse()), SurfaceRequest::invalid());
    EXPECT_EQ(model->productRequest(SurfaceRequest::showPresence()), SurfaceRequest::showPresence());
    model->setProductNotchVisible(false);
    EXPECT_EQ(model->productRequest(SurfaceRequest::expand()), SurfaceRequest::hide());
    EXPECT_EQ(defaults->boolean("productNotchVisible"), std::optional(false));
}

TEST_F(PreviewSurfaceModelTests, ApplyPublishesStatePresentationPhaseAndRenderedTarget) {
    const auto model = make();
    apply(*model, SurfaceRequest::showPresence());
    EXPECT_EQ(model->state().stage, SurfaceStage::presence);
    EXPECT_EQ(model->renderedMotion().value().targetStage, SurfaceStage::presence);
    EXPECT_DOUBLE_EQ(model->presentation().bounds.width, model->compactBudget().surfaceWidth);
    EXPECT_DOUBLE_EQ(model->presentation().bounds.x, -model->compactBudget().surfaceWidth / 2);
    // Unmeasured texts: the guest's identity alone, 22 for the avatar and
    // gaps plus the two texts' margins, inside the shell's 44.
    EXPECT_DOUBLE_EQ(model->presentation().bounds.width, 3 + 22 + 7 + 44);

    apply(*model, SurfaceRequest::expand());
    EXPECT_EQ(model->state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model->contentTransitionPhase(), Phase::toControlCenter(VisibleSurfaceStage::presence));
    // The 1200 points of room less the layout's screen margin of 32.
    EXPECT_DOUBLE_EQ(model->presentation().bounds.width, 1200 - 32);
    // The home's body and the launcher dock below it (the applications are on).
    EXPECT_DOUBLE_EQ(model->presentation().bounds.height, 427 + 68);
    model->completeContentTransition();
    EXPECT_EQ(model->contentTransitionPhase(), Phase::stable(VisibleSurfaceStage::controlCenter));

    // A refused request is applied unchanged, and still takes a transaction.
    const auto token = model->activeMorphTransaction()->token;
    apply(*model, SurfaceRequest::collapse());
    EXPECT_EQ(model->state().stage, SurfaceStage::controlCenter);
    EXPECT_GT(model->activeMorphTransaction()->token, token);
}

TEST_F(PreviewSurfaceModelTests, TransitionPhasesFollowSourceAndTarget) {
    const auto model = make();
    EXPECT_EQ(model->transitionPhase(SurfaceStage::presence, SurfaceStage::quick), Phase::revealingQuick());
    EXPECT_EQ(model->transitionPhase(SurfaceStage::controlCenter, SurfaceStage::quick),
              Phase::fromControlCenter(VisibleSurfaceStage::quick));
    EXPECT_EQ(model->transitionPhase(SurfaceStage::controlCenter, SurfaceStage::presence),
              Phase::fromControlCenter(VisibleSurfaceStage::presence));
    EXPECT_EQ(model->transitionPhase(SurfaceStage::hidden, SurfaceStage::controlCenter),
              Phase::stable(VisibleSurfaceStage::controlCenter));
    EXPECT_EQ(model->transitionPhase(SurfaceStage::quick, SurfaceStage::hidden),
              Phase::stable(model->state().lastVisibleStage));
}

TEST_F(PreviewSurfaceModelTests, HiddenSurfaceKeepsItsCrossFade) {
    const auto model = make();
    apply(*model, SurfaceRequest::showPresence());
    apply(*model, SurfaceRequest::expand());
    apply(*model, SurfaceRequest::hide());
    const auto phase = model->contentTransitionPhase();
    model->completeContentTransition();
    EXPECT_EQ(model->contentTransitionPhase(), phase);
}

TEST_F(PreviewSurfaceModelTests, HoverEffectExistsOnlyAtPresence) {
    const auto model = make();
    model->setHoverEffectActive(true);
    EXPECT_FALSE(model->hoverEffectActive());
    apply(*model, SurfaceRequest::showPresence());
    model->setHoverEffectActive(true);
    EXPECT_TRUE(model->hoverEffectActive());
}

TEST_F(PreviewSurfaceModelTests, PreferenceSettersNormaliseAndStore) {
    const auto model = make();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double input;
        double hover;
        double motion;
    };
    for (const auto& c : std::vector<Case>{
             {0.333, 0.35, 0.35}, {-1, 0, 0.2}, {7, 1, 1.5}, {0.62, 0.6, 0.6}, {0.1, 0.1, 0.2}, {inf, 0.2, 0.5}}) {
        model->setProductHoverExitDelay(c.input);
        model->setProductMotionDuration(c.input);
        EXPECT_DOUBLE_EQ(model->productHoverExitDelay(), c.hover) << c.input;
        EXPECT_DOUBLE_EQ(model->productMotionDuration(), c.motion) << c.input;
    }
    EXPECT_DOUBLE_EQ(*defaults->doubleValue("productHoverExitDelaySeconds"), 0.2);
    EXPECT_DOUBLE_EQ(*defaults->doubleValue("productMotionDurationSeconds"), 0.5);

    for (const auto& [input, expected] :
         std::vector<std::pair<double, double>>{{1234, 1250}, {575, 600}, {2025, 2000}, {inf, 1800}}) {
        model->setWorkspacePreferredWidth(input);
        EXPECT_DOUBLE_EQ(model->workspacePreferredWidth(), expected) << input;
    }
    const auto revision = model->productContentRevision();
    model->setWorkspacePreferredWidth(1790);
    EXPECT_EQ(model->productContentRevision(), revision);
}

TEST_F(PreviewSurfaceModelTests, StoredPreferencesAreRead) {
    preferences->setNotchVisible(false);
    preferences->setAnimation(product::ProductAnimationPreference::reduced);
    preferences->setMotionDurationSeconds(0.8);
    const auto model = make();
    EXPECT_FALSE(model->productNotchVisible());
    EXPECT_EQ(model->productAnimation(), product::ProductAnimationPreference::reduced);
    EXPECT_DOUBLE_EQ(model->productMotionDuration(), 0.8);
}

// A width read back at start is bounded, never rounded (only the setter
// rounds); anything but a number leaves the default, a Boolean reads as 0 or 1.
TEST_F(PreviewSurfaceModelTests, AStoredPreferredWidthIsBoundedButNotRounded) {
    using Value = platform::UserDefaultsValue;
    struct Case {
        const char* name;
        std::optional<Value> stored;
        double expected;
    };
    const std::vector<Case> cases{
        {"nothing", std::nullopt, 1800},
        {"450", Value::doubleValue(450), 600},
        {"2400", Value::doubleValue(2400), 2000},
        {"1234", Value::doubleValue(1234), 1234},
        {"1234 as an integer", Value::integer(1234), 1234},
        {"a text", Value::string("1234"), 1800},
        {"true", Value::boolean(true), 600},
    };
    for (const auto& c : cases) {
        if (c.stored) defaults->set("workspacePanelPreferredWidth.v2", *c.stored);
        else defaults->removeObject("workspacePanelPreferredWidth.v2");
        EXPECT_DOUBLE_EQ(make()->workspacePreferredWidth(), c.expected) << c.name;
    }
}

TEST_F(PreviewSurfaceModelTests, StartingRemovesTheRetiredMusicKeys) {
    defaults->set("musicConnectionEnabled", platform::UserDefaultsValue::boolean(true));
    defaults->set("Tessory.MiniMusic.LatestPlayback.v1", platform::UserDefaultsValue::string("{}"));
    defaults->set("productLanguage", platform::UserDefaultsValue::string("en"));
    const auto model = make();
    EXPECT_FALSE(defaults->object("musicConnectionEnabled"));
    EXPECT_FALSE(defaults->object("Tessory.MiniMusic.LatestPlayback.v1"));
    EXPECT_EQ(defaults->string("productLanguage"), std::optional<std::string>("en")) << "the rest stays";
}

// The same language chosen again still writes its key and spells the strip's
// times anew (the compact clock's refresh is one more revision), but records
// no change.
TEST_F(PreviewSurfaceModelTests, TheSameLanguageAgainRefreshesTheClockAndBumpsTwice) {
    const auto model = make();
    defaults->removeObject("productLanguage");
    int announced = 0;
    model->onProductFactsChanged = [&] { ++announced; };
    const auto revision = model->productContentRevision();
    model->setProductLanguage(product::ProductLanguage::system);
    EXPECT_EQ(model->productContentRevision(), revision + 2);
    EXPECT_EQ(defaults->string("productLanguage"), std::optional<std::string>("system"));
    EXPECT_GE(announced, 1);
}

TEST_F(PreviewSurfaceModelTests, NoticeAnnouncesFactsOnlyWhenItAppearsOrGoes) {
    const auto model = make();
    int announcements = 0;
    model->onProductFactsChanged = [&] { ++announcements; };
    model->setProductNotice("一");
    model->setProductNotice("二");
    model->setProductNotice(std::nullopt);
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(model->productContentRevision(), 3u);
}

TEST_F(PreviewSurfaceModelTests, PagePanelReportsUnderAnOlderIdentityAreIgnored) {
    const auto model = make();
    int announcements = 0;
    model->onProductFactsChanged = [&] { ++announcements; };
    const auto identity = model->pageBodyMeasurementIdentity();
    EXPECT_EQ(identity.substr(0, 5), "home\x1f");
    EXPECT_EQ(identity.substr(identity.size() - 7),
              "\x1f"
              "1200.0");

    model->recordPagePanelNaturalSize(QSizeF(500.2, 300.4), 250, identity);
    EXPECT_EQ(model->pagePanelNaturalSize(), QSizeF(501, 301));
    EXPECT_DOUBLE_EQ(model->pageChromeHeight(), 71);
    const auto revision = model->productContentRevision();
    model->recordPagePanelNaturalSize(QSizeF(500.2, 300.4), 250, identity);
    EXPECT_EQ(model->productContentRevision(), revision);

    model->updateWorkspaceAvailableSize(976, 800);
    model->recordPagePanelNaturalSize(QSizeF(600, 300), 250, identity);
    EXPECT_FALSE(model->pagePanelNaturalSize());
    model->recordPageBodyNaturalSize(QSizeF(0, 10), model->pageBodyMeasurementIdentity());
    EXPECT_FALSE(model->pageBodyNaturalSize());
    EXPECT_EQ(announcements, 1);
}

// A body measured again at another size reaches the views even where the
// panel keeps its size (a short page beside the taller rail): its viewport
// follows each new height, and a repeated size tells nobody.
TEST_F(PreviewSurfaceModelTests, AMeasuredBodyReachesTheViewsWhileThePanelKeepsItsSize) {
    const auto model = make();
    model->updateWorkspaceAvailableSize(1200, 800);
    model->setProductPage("accounts");
    const auto identity = model->pageBodyMeasurementIdentity();
    model->recordPagePanelNaturalSize(QSizeF(500, 300), 1, identity);
    int told = 0;
    const auto observer = model->addChangeObserver([&] { ++told; });
    const struct {
        double height;
        int told;
        double viewport;
    } rows[] = {{30, 1, 30}, {55, 2, 55}, {55, 2, 55}, {40, 3, 40}};
    for (const auto& row : rows) {
        model->recordPageBodyNaturalSize(QSizeF(360, row.height), identity);
        EXPECT_EQ(told, row.told) << row.height;
        EXPECT_DOUBLE_EQ(model->pageBodyViewportHeight(), row.viewport) << row.height;
    }
    model->removeChangeObserver(observer);
}

// The home, files and AI pages are as wide as the workspace's layout, which
// keeps a margin from the screen's edges: 5 % of the room, at most 32.
TEST_F(PreviewSurfaceModelTests, TheHomeWidthKeepsTheScreenMargin) {
    const auto model = make();
    const struct {
        double available;
        double width;
    } rows[] = {{1200, 1168}, {600, 570}, {1900, 1800}, {1832, 1800}, {1820, 1788}};
    for (const auto& row : rows) {
        model->updateWorkspaceAvailableSize(row.available, 800);
        for (const char* page : {"home", "files", "aiWorkspace"}) {
            model->setProductPage(page);
            EXPECT_DOUBLE_EQ(model->productExpandedSurfaceWidth(), row.width) << page << " in " << row.available;
        }
        model->setProductPage("friends");
        EXPECT_DOUBLE_EQ(model->productExpandedSurfaceWidth(), row.width) << "an unmeasured page, in " << row.available;
    }
}

// The gap the model sizes the panel with is the one the frame draws: 0 beside
// the home and the AI page, 12 while a modal sized by its content shows there
// and beside every other page.
TEST_F(PreviewSurfaceModelTests, TheNavigationGapFollowsThePageAndTheNaturalModal) {
    const auto model = make();
    bool modal = false;
    // The first-launch question is the one modal the home sizes itself for.
    model->naturalModalSource = [&] { return PreviewSurfaceModel::NaturalModalFacts{.offersFirstChoice = modal}; };
    const struct {
        const char* page;
        bool modal;
        double gap;
    } rows[] = {{"home", false, 0},      {"home", true, 12},       {"aiWorkspace", false, 0},
                {"aiWorkspace", true, 12}, {"settings", false, 12}, {"plugins", true, 12}};
    for (const auto& row : rows) {
        model->setProductPage(row.page);
        modal = row.modal;
        EXPECT_DOUBLE_EQ(model->workspaceNavigationGap(), row.gap) << row.page << " " << row.modal;
    }
}

// A dialog sized by its content counts for the exact combination of open
// dialogs, language and display width it was measured under; the first-launch
// question sizes the home, the account dialogs every other page.
TEST_F(PreviewSurfaceModelTests, AModalTakesItsOwnMeasuredSize) {
    const auto model = make();
    model->updateWorkspaceAvailableSize(2000, 1000);
    PreviewSurfaceModel::NaturalModalFacts facts;
    model->naturalModalSource = [&] { return facts; };
    const auto homeSize = model->productExpandedSurfaceSize();

    // No modal: a matching report is ignored.
    model->recordModalNaturalSize(QSizeF(400, 300), model->modalMeasurementIdentity());
    EXPECT_FALSE(model->modalNaturalSize());

    facts.offersFirstChoice = true;
    const auto identity = model->modalMeasurementIdentity();
    EXPECT_EQ(identity, "true\x1f" "false\x1f" "false\x1f" "\x1f" + std::string(platform::toRaw(model->resolvedLanguage())) +
                            "\x1f" "2000.0\x1f" "false");
    // Unmeasured: the full width and the least height.
    EXPECT_EQ(model->productExpandedSurfaceSize(), QSizeF(homeSize.width(), 276));
    model->recordModalNaturalSize(QSizeF(399.2, 300.1), identity);
    EXPECT_EQ(model->modalNaturalSize(), QSizeF(400, 301));
    // 400 + gap 12 + rail 36 + insets 44; 301 + 20.
    EXPECT_EQ(model->productExpandedSurfaceSize(), QSizeF(492, 321));
    const auto revision = model->productContentRevision();
    model->recordModalNaturalSize(QSizeF(400, 301), identity);
    EXPECT_EQ(model->productContentRevision(), revision);

    // A short dialog is raised to the least height.
    facts.offersFirstChoice = false;
    facts.accountToRemove = "seat-1";
    model->setProductPage("friends");
    EXPECT_NE(model->modalMeasurementIdentity(), identity);
    model->recordModalNaturalSize(QSizeF(360, 120), identity);
    EXPECT_FALSE(model->modalNaturalSize()) << "stale identity";
    model->recordModalNaturalSize(QSizeF(360, 120), model->modalMeasurementIdentity());
    EXPECT_EQ(model->productExpandedSurfaceSize(), QSizeF(452, 276));
    // The home shows the account dialogs in its card: its own size holds.
    model->setProductPage("home");
    EXPECT_FALSE(model->hasNaturalModal());
    EXPECT_EQ(model->productExpandedSurfaceSize(), homeSize);

    // Unmeasured on a page of its own width (the settings' fixed one), the
    // dialog starts from that page's width, not the workspace's.
    facts.accountToRemove = "seat-2";
    model->setProductPage("settings");
    ASSERT_TRUE(model->hasNaturalModal());
    EXPECT_EQ(model->productExpandedSurfaceWidth(), 1240);
    EXPECT_EQ(model->productExpandedSurfaceSize(), QSizeF(1240, 276));

    // Non-finite and empty sizes are dropped.
    facts.accountToRemove.reset();
    facts.addPresented = true;
    model->setProductPage("friends");
    for (const auto size : {QSizeF(0, 10), QSizeF(10, -1), QSizeF(std::numeric_limits<double>::infinity(), 10)}) {
        model->recordModalNaturalSize(size, model->modalMeasurementIdentity());
        EXPECT_FALSE(model->modalNaturalSize());
    }
}

// Without a modal: the settings' fixed size, the files and AI pages' body
// over the launcher dock whatever was measured, and every other page its
// measured panel beside the rail, or the least height until it was measured.
TEST_F(PreviewSurfaceModelTests, TheExpandedSizeFollowsThePageAndWhatItMeasured) {
    const auto model = make();
    const struct {
        const char* name;
        const char* page;
        double maximumHeight;
        std::optional<QSizeF> measuredPanel; // reported with a body viewport of 250
        double width;                        // 0: the page's width, the workspace's
        double height;
    } rows[] = {
        // 12 + 36 + 1148 plus the insets of 44; 360 high with no vertical insets.
        {"the settings", "settings", 1000, std::nullopt, 1240, 360},
        {"the settings, measured: no measurement counts", "settings", 1000, QSizeF(500, 300), 1240, 360},
        // The body of 427 and the dock's 68.
        {"the files", "files", 1000, std::nullopt, 0, 427 + 68},
        {"the files, measured: no measurement counts", "files", 1000, QSizeF(500, 300), 0, 427 + 68},
        {"the AI page on a low display", "aiWorkspace", 400, std::nullopt, 0, 400},
        // The chrome of 142 and a body of 1, less 20, raised to 256, plus 20.
        {"a page not yet measured", "friends", 1000, std::nullopt, 0, 276},
        // 500 + 12 + 36 + 44; 300 + 20.
        {"a measured page", "friends", 1000, QSizeF(500, 300), 592, 320},
    };
    model->updateWorkspaceAvailableSize(2000, 1000);
    const double workspaceWidth = model->productExpandedSurfaceWidth();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        model->updateWorkspaceAvailableSize(2000, row.maximumHeight);
        model->setProductPage(row.page);
        if (row.measuredPanel) {
            model->recordPagePanelNaturalSize(*row.measuredPanel, 250, model->pageBodyMeasurementIdentity());
        }
        const double width = row.width > 0 ? row.width : workspaceWidth;
        EXPECT_EQ(model->productExpandedSurfaceSize(), QSizeF(width, row.height));
    }
}

// A page body not yet measured is as wide as the workspace's natural width
// less the insets and the rail, capped by the room beside the rail.
TEST_F(PreviewSurfaceModelTests, AnUnmeasuredBodyTakesTheWorkspaceNaturalWidth) {
    const auto model = make();
    model->setProductPage("accountOverview");
    const struct {
        double available;
        double natural;
        double body;
    } rows[] = {{748, 384, 292}, {749, 749, 609}, {1200, 749, 657}, {400, 384, 260}};
    for (const auto& row : rows) {
        model->updateWorkspaceAvailableSize(row.available, 800);
        EXPECT_DOUBLE_EQ(model->workspaceNaturalWidth(), row.natural) << row.available;
        EXPECT_DOUBLE_EQ(model->scrollPageBodyWidth(), row.body) << row.available;
    }
}

// The room is insufficient only while a card is expanded that the planned
// workspace cannot show.
TEST_F(PreviewSurfaceModelTests, TheRoomIsInsufficientOnlyForAnExpandedCardThatDoesNotFit) {
    const auto model = make();
    model->workspaceRoomInsufficient = [](WorkspaceModule, double width, double) { return width < 800; };
    const struct {
        bool expanded;
        double width;
        bool insufficient;
    } rows[] = {{false, 600, false}, {true, 600, true}, {true, 1200, false}, {true, 700, true}, {false, 700, false}};
    for (const auto& row : rows) {
        model->updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) {
            facts.expandedModule = row.expanded ? std::optional(WorkspaceModule::weather) : std::nullopt;
        });
        model->updateWorkspaceAvailableSize(row.width, 800);
        EXPECT_EQ(model->workspaceViewportInsufficient(), row.insufficient) << row.expanded << " " << row.width;
    }
}

// The home's offer opens the market only when nothing holds the panel.
TEST_F(PreviewSurfaceModelTests, TheHomeOfferIsRefusedWhileAnUpdateInstallsOrTheQuitDialogIsOpen) {
    const auto model = make();
    EXPECT_TRUE(model->permitsHomePageChange("marketCalvessa"));
    EXPECT_FALSE(model->permitsHomePageChange("accountQueue"));
    model->setUpdateInstallationLocked(true);
    EXPECT_FALSE(model->permitsHomePageChange("marketCalvessa"));
    model->setUpdateInstallationLocked(false);
    UserQuitConfirmation quit;
    quit.request();
    model->setUserQuitConfirmation(quit);
    EXPECT_FALSE(model->permitsHomePageChange("marketCalvessa"));
}

// The own-account page's way back: the open profile closes first; on the
// own-account page the panel goes home; elsewhere nothing is cancelled.
TEST_F(PreviewSurfaceModelTests, CancellingTheAccountEntryLeavesTheOwnAccountPageForHome) {
    const auto model = make();
    model->setProductPage("settings");
    EXPECT_FALSE(model->cancelAccountFoundationTextEntryIfPresented());
    EXPECT_EQ(model->productPage(), "settings");
    model->setProductPage("myTessory");
    EXPECT_TRUE(model->cancelAccountFoundationTextEntryIfPresented());
    EXPECT_EQ(model->productPage(), "home");
}

} // namespace
} // namespace tessory::app

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

namespace tessory::app {
namespace {

// Nothing due (no reset shown, no account's quota): no refresh is waiting,
// however often the clock is refreshed.
TEST(PreviewSurfaceModelCompactRefreshTests, NothingDueLeavesNoTimer) {
    platform::ManualClock clock;
    platform::ManualExecutor executor;
    platform::ManualScheduler scheduler(clock, executor);
    PreviewRuntimeDependencies runtime;
    runtime.scheduler = &scheduler;
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr, std::move(runtime));
    EXPECT_FALSE(scheduler.timeUntilNextTimer());
    model.refreshCompactClock();
    model.refreshCompactClock();
    EXPECT_FALSE(scheduler.timeUntilNextTimer());
}

} // namespace
} // namespace tessory::app
