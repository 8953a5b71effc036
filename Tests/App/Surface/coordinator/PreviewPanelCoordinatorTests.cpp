// The coordinator driven by the manual clock, scheduler and executor, with a
// panel and displays that have no window system behind them.

#include "Surface/coordinator/PreviewPanelCoordinator.hpp"
#include "App/Surface/support/CoordinatorTest.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceTransitionClassification;
using testing::FakeDisplays;
using testing::FakePanel;

// Adds a record of settled stages to the shared coordinator fixture. Time moves only through
// scheduler.advance(), so a test can stop inside a morph, usually 50 or 100 ms in, and then step
// past its end with one or two seconds.
class PreviewPanelCoordinatorTests : public testing::CoordinatorTest {
protected:
    std::vector<SurfaceStage> settled;

    void SetUp() override {
        CoordinatorTest::SetUp();
        // The hook is set on the coordinator that the base's SetUp made, so the base has to run
        // first. The tests that call makeCoordinator() again do not read this record.
        coordinator->onStageSettled = [this](SurfaceStage stage) { settled.push_back(stage); };
    }

    // The delegate's launch, with what it settled through forgotten.
    void launch() {
        CoordinatorTest::launch();
        // Without this, the stages settled during launch would stand in front of the ones a test
        // compares as a complete list.
        settled.clear();
    }
};

TEST_F(PreviewPanelCoordinatorTests, RequestMorphsThroughThePlannedStagesAndSettles) {
    coordinator->prepareInitialSurface();
    EXPECT_FALSE(panel->visible);
    // The hidden stage is reported within the call, before the clock has moved.
    EXPECT_EQ(settled, std::vector<SurfaceStage>{SurfaceStage::hidden});
    settled.clear();

    const auto plan = coordinator->request(SurfaceRequest::showPresence(), SurfaceMotionPreference::standard,
                                           PreviewSurfaceInteractionOrigin::passiveUpdate);
    // The path lists the stages to enter and leaves out the one the surface starts from.
    EXPECT_EQ(plan.path, std::vector<SurfaceStage>{SurfaceStage::presence});
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(coordinator->frameTimerRunning());
    EXPECT_TRUE(model().renderedMotion().value().contourInFlight);

    // The panel is the envelope at the top centre; the strip hangs from its top.
    const auto envelope = panel->currentFrame;
    // The frame's y is its bottom edge and grows upwards, so y + height is the top edge. Centre
    // 640 and top 800 put the envelope against the top of the display.
    EXPECT_DOUBLE_EQ(envelope.x + envelope.width / 2, 640);
    EXPECT_DOUBLE_EQ(envelope.y + envelope.height, 800);

    scheduler.advance(100ms);
    const auto midway = model().renderedMotion().value();
    EXPECT_TRUE(midway.contourInFlight);

    scheduler.advance(1s);
    const auto rested = model().renderedMotion().value();
    EXPECT_FALSE(coordinator->frameTimerRunning());
    EXPECT_FALSE(rested.contourInFlight);
    // This has to be an assertion that stops the test, since the next line dereferences the
    // optional.
    ASSERT_TRUE(rested.size);
    EXPECT_DOUBLE_EQ(rested.size->width, model().compactBudget().surfaceWidth);
    EXPECT_TRUE(model().productSurfaceVisible());
    EXPECT_EQ(settled, std::vector<SurfaceStage>{SurfaceStage::presence});

    // A click on the strip goes straight to the control centre.
    coordinator->handleShellClickCandidate(1);
    ASSERT_TRUE(model().lastTransitionPlan());
    // The plan passes through quick on its way, but no second click is needed there: one advance
    // of the clock ends at the control centre.
    EXPECT_EQ(model().lastTransitionPlan()->path,
              (std::vector<SurfaceStage>{SurfaceStage::quick, SurfaceStage::controlCenter}));
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model().renderedMotion().value().expansion, 1.0);
    EXPECT_TRUE(model().renderedMotion().chrome().value().workspacePromotionVisible);
    EXPECT_EQ(model().contentTransitionPhase(),
              SurfaceContentTransitionPhase::stable(boundary::VisibleSurfaceStage::controlCenter));
}

// Both resting states are checked, presence after launch and hidden after the request. A timer
// left behind in either would keep waking the process with nothing to draw.
TEST_F(PreviewPanelCoordinatorTests, NoTimerRunsOnceTheSurfaceRests) {
    launch();
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
    coordinator->request(SurfaceRequest::hide(), SurfaceMotionPreference::standard,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    scheduler.advance(2s);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
    EXPECT_FALSE(scheduler.timeUntilNextTimer());
}

// A request for presence 50 ms into the opening takes a higher animation token. The older morph
// then reports no stage, although the clock runs well past its planned end: the list holds
// presence alone, without quick or controlCenter.
TEST_F(PreviewPanelCoordinatorTests, SupersededMorphNeverFinishesVisibility) {
    launch();
    coordinator->handleShellClickCandidate(1);
    const auto firstToken = coordinator->latestAnimationToken();
    scheduler.advance(50ms);
    coordinator->request(SurfaceRequest::request(SurfaceStage::presence), SurfaceMotionPreference::standard,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    // Tokens only have to grow; the test does not rely on the size of the step.
    EXPECT_GT(coordinator->latestAnimationToken(), firstToken);
    scheduler.advance(2s);
    EXPECT_EQ(settled, std::vector<SurfaceStage>{SurfaceStage::presence});
    EXPECT_EQ(model().renderedMotion().value().expansion, 0.0);
}

// Turning the notch off in the middle of a morph changes the token at once. The two seconds that
// follow must draw no contour and leave the rendered motion as it was, even if a frame of the old
// morph was still due.
TEST_F(PreviewPanelCoordinatorTests, StaleFrameTimerDoesNothingAfterSuppression) {
    launch();
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(50ms);
    const auto token = coordinator->latestAnimationToken();
    coordinator->setProductNotchVisible(false);
    EXPECT_GT(coordinator->latestAnimationToken(), token);
    const auto frozen = model().renderedMotion().value();
    // The fake host keeps the contours it is given, so an unchanged count proves that no frame was
    // drawn, even one equal to the last.
    const auto framesDrawn = panel->host.contours.size();
    scheduler.advance(2s);
    EXPECT_EQ(model().renderedMotion().value(), frozen);
    EXPECT_EQ(panel->host.contours.size(), framesDrawn);
    EXPECT_FALSE(panel->visible);
    // Suppression puts the stage at hidden directly and does not report it as settled, unlike a
    // requested hide.
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(model().state().stage, SurfaceStage::hidden);
}

TEST_F(PreviewPanelCoordinatorTests, HiddenStageLeavesTheScreenOnlyWhenTheContourHasCollapsed) {
    launch();
    coordinator->request(SurfaceRequest::hide(), SurfaceMotionPreference::standard,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    // The request alone must not take the panel off the screen, or the collapse would be cut off
    // before it could be seen. Panel and model keep their visibility through the morph and drop it
    // when it settles.
    EXPECT_TRUE(panel->visible);
    scheduler.advance(100ms);
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(model().productSurfaceVisible());
    scheduler.advance(1s);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(model().productSurfaceVisible());
    EXPECT_EQ(settled, std::vector<SurfaceStage>{SurfaceStage::hidden});
}

TEST_F(PreviewPanelCoordinatorTests, ReducedMotionSettlesWithinTheCall) {
    // The display's setting wins over the standard motion passed in the request, so no frame timer
    // starts and presence settles before request() returns.
    displays.reduced = true;
    coordinator->prepareInitialSurface();
    coordinator->request(SurfaceRequest::showPresence(), SurfaceMotionPreference::standard,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    EXPECT_FALSE(coordinator->frameTimerRunning());
    // Nothing clears the record here, so the hidden stage from prepareInitialSurface() comes
    // first.
    EXPECT_EQ(settled, (std::vector<SurfaceStage>{SurfaceStage::hidden, SurfaceStage::presence}));
    EXPECT_FALSE(model().renderedMotion().value().contourInFlight);
}

// The panel's motion is the shell's from the start and follows the animation
// preference at once: a stage change is not needed for the views to read it,
// and a motion reduced once does not outlive the preference that asked for it.
TEST_F(PreviewPanelCoordinatorTests, TheMotionFollowsTheAnimationPreferenceAtOnce) {
    using Animation = product::ProductAnimationPreference;
    displays.reduced = true;
    // The coordinator from SetUp was made before the setting changed. A new one is made after each
    // change, so the check is on the motion it starts with and not on a later update.
    makeCoordinator();
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::reduceMotion) << "the system's, before any request";
    displays.reduced = false;
    makeCoordinator();
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::standard);

    launch();
    // No clock or executor step comes between this call and the check, so the preference has to
    // reach the motion synchronously.
    model().setProductAnimation(Animation::reduced);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::reduceMotion) << "reduced at once";
    coordinator->handleShellClickCandidate(1);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::reduceMotion);
    EXPECT_FALSE(coordinator->frameTimerRunning()) << "the open went without a morph";

    model().setProductAnimation(Animation::system);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::standard) << "the system's again at once";
    // The request passes on the model's current motion. If the reduced motion from the click had
    // been kept anywhere, it would show up here and the collapse would have no frame timer.
    coordinator->request(SurfaceRequest::request(SurfaceStage::presence), model().motionPreference(),
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::standard)
        << "the coordinator's own request does not bring the reduced motion back";
    EXPECT_TRUE(coordinator->frameTimerRunning()) << "the collapse morphs";
    scheduler.advance(1s);

    // A page opened from outside asks for reduced motion once; the shell's
    // hover then brings its own motion.
    coordinator->openProductPage("settings");
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::reduceMotion);
    // Returns to presence with reduced motion, which settles within the call. The hover below
    // therefore starts with the reduced motion still in the model and has to replace it with the
    // standard one from shellMotion().
    coordinator->request(SurfaceRequest::request(SurfaceStage::presence), SurfaceMotionPreference::reduceMotion,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    displays.mouse = kOnTheStrip;
    coordinator->pointerHoverChanged(true, coordinator->shellMotion());
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model().motionPreference(), SurfaceMotionPreference::standard);
}

// One or two clicks open the control centre from presence, while three do nothing. Once it is
// open, clicks are no longer admitted and a further one leaves the stage alone.
TEST_F(PreviewPanelCoordinatorTests, ClicksActOnlyAtPresenceAndQuick) {
    launch();
    coordinator->handleShellClickCandidate(3);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    coordinator->handleShellClickCandidate(2);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    scheduler.advance(1s);
    EXPECT_FALSE(coordinator->admitsShellClick());
    coordinator->handleShellClickCandidate(1);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
}

// Time outside does not add up across a return. The first 100 ms are forgotten when the pointer
// comes back; otherwise the later 190 ms would make 290 and collapse the surface too early.
// Counted from the second leaving, it is still open at 190 ms and closed at 220 ms.
TEST_F(PreviewPanelCoordinatorTests, PointerLeavingCollapsesAfterTheExitDelayUnlessItReturns) {
    launch();
    displays.mouse = kOnTheStrip;
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(1s);
    // The exit must be armed before the pointer goes, or the surface staying open below would
    // prove nothing.
    ASSERT_TRUE(coordinator->pointerExitArmed());
    displays.mouse = kBelowTheSurface;
    scheduler.advance(100ms);
    displays.mouse = kOnTheStrip;
    // The long stay on the strip would expose an exit that was started by the first leaving and
    // not cancelled by the return.
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    displays.mouse = kBelowTheSurface;
    scheduler.advance(190ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    scheduler.advance(30ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorTests, TheOpeningProfileStartsAPendingExitOver) {
    launch();
    displays.mouse = kOnTheStrip;
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(1s);
    ASSERT_TRUE(coordinator->pointerExitArmed());
    displays.mouse = kBelowTheSurface;
    scheduler.advance(150ms);
    // The profile opens 150 ms after the pointer left. At the next check 300 ms have passed since
    // the leaving but only 150 since the profile opened, so the surface is still open; at 250 ms
    // after the opening it has collapsed.
    ASSERT_TRUE(model().openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
    scheduler.advance(150ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "the exit delay counts from the profile's change";
    scheduler.advance(100ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

// A presentation of the surface's own that goes away while the pointer is
// outside starts the exit delay afresh: the surface stays the whole delay
// after it went, not only what was left of the delay since the pointer left.
TEST_F(PreviewPanelCoordinatorTests, ThePresentationGoingAwayStartsTheExitDelayAfresh) {
    launch();
    displays.mouse = kOnTheStrip;
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(1s);
    ASSERT_TRUE(coordinator->pointerExitArmed());
    model().setWorkspaceDockPickerPresented(true);
    // Lets the clock run with the picker up and the pointer still on the strip, so that the
    // leaving below starts from a settled state.
    scheduler.advance(1s);
    ASSERT_TRUE(model().workspaceDockPickerPresented());
    displays.mouse = kBelowTheSurface;
    scheduler.advance(150ms);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // At the first check after this, the pointer has been outside for 300 ms but the picker gone
    // for only 150, so the surface is open. Another 100 ms makes 250 since the picker went, and it
    // collapses.
    model().setWorkspaceDockPickerPresented(false);
    scheduler.advance(150ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "the exit delay counts from the picker's going";
    scheduler.advance(100ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

// A page opened from outside the panel (its menu) arms the exit only when the
// pointer is on the surface then: a pointer that went away while the exit was
// held does not close the page it just asked for; once it has been on the
// surface again, leaving closes it as usual.
TEST_F(PreviewPanelCoordinatorTests, AnAssistedOpeningArmsTheExitOnlyUnderThePointer) {
    openControlCenter();
    ASSERT_TRUE(coordinator->pointerExitArmed());
    // A held button keeps the surface open while the pointer goes away.
    displays.buttonHeld = true;
    displays.mouse = kBelowTheSurface;
    // 300 ms is longer than the exit delay seen in the tests above, so only the held button can be
    // keeping the surface open.
    scheduler.advance(300ms);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);

    coordinator->openProductPage("settings");
    // Opening the page disarms the exit that was armed before, because the pointer is below the
    // surface at that moment.
    EXPECT_FALSE(coordinator->pointerExitArmed());
    displays.buttonHeld = false;
    // The button is released and the pointer is still outside, yet a full second closes nothing:
    // an unarmed exit does not count time.
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_EQ(model().productPage(), "settings");

    displays.mouse = kOnTheStrip;
    // No hover report is sent here. The pointer's sampling alone has to notice it on the strip and
    // arm the exit again.
    scheduler.advance(100ms);
    EXPECT_TRUE(coordinator->pointerExitArmed());
    displays.mouse = kBelowTheSurface;
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

// An opened offer alert brings the AI workspace forward, with the keyboard,
// only while the panel is free; each hold keeps the page the user is on.
TEST_F(PreviewPanelCoordinatorTests, AnOfferAlertOpensTheAIWorkspaceOnlyWhenThePanelIsFree) {
    using Reveal = PreviewPanelCoordinator::AIWorkspaceRevealFacts;
    // Each hold is set up by its own function, run after launch, while the last column is what the
    // caller tells revealAIWorkspace() about the credential field. The functions capture this and
    // not the coordinator, so they act on the one made for their row.
    const struct {
        const char* name;
        std::function<void()> hold;
        Reveal ai;
    } holds[] = {
        {"nothing", [] {}, {}},
        {"a file drag", [this] { coordinator->fileDragEntered(); }, {}},
        {"a modal dialog", [this] { displays.modal = true; }, {}},
        {"an update installing", [this] { model().setUpdateInstallationLocked(true); }, {}},
        {"the quit question", [this] { coordinator->requestUserQuit(); }, {}},
        {"the icon colour editor",
         [this] {
             coordinator->openProductPage("settings");
             model().setProductIconColorEditorPresented(true);
         },
         {}},
        {"the AI services page's key", [this] { coordinator->openProductPage("aiServices"); }, {}},
        {"a credential typed on the page", [this] { coordinator->openProductPage("aiWorkspace"); },
         {.protectsCredentialEntry = true, .hasCredentialDraft = true}},
        {"the credential's field has the keyboard",
         [this] {
             // There is no draft in this row, so the keyboard being in the panel is what holds the
             // page. In the row above it is the draft, with the keyboard elsewhere. Either is
             // enough while credential entry is protected.
             coordinator->openProductPage("aiWorkspace");
             panel->typing = true;
         },
         {.protectsCredentialEntry = true, .hasCredentialDraft = false}},
    };
    for (const auto& row : holds) {
        SCOPED_TRACE(row.name);
        makeCoordinator();
        // The displays outlive the coordinator, so the dialog of an earlier row would otherwise
        // hold all the rows after it.
        displays.modal = false;
        launch();
        panel->typing = false;
        row.hold();
        // Lets any opening started by the hold come to rest, so that pageBefore is the page the
        // user would really be on.
        scheduler.advance(1s);
        const auto pageBefore = model().productPage();
        // The expected result is taken from the row's name: renaming the first row turns its
        // expectation round.
        const bool free = std::string_view(row.name) == "nothing";
        int languageSet = 0;
        // The callback belongs to a reveal that goes ahead: it runs once then, and not at all when
        // the reveal is refused.
        EXPECT_EQ(coordinator->revealAIWorkspace(row.ai, [&] { ++languageSet; }), free);
        scheduler.advance(1s);
        if (free) {
            EXPECT_EQ(model().productPage(), "aiWorkspace");
            EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
            EXPECT_TRUE(panel->key) << "the page takes the keyboard";
            EXPECT_EQ(languageSet, 1);
        } else {
            EXPECT_EQ(model().productPage(), pageBefore);
            EXPECT_EQ(languageSet, 0);
        }
    }
}

// Expansion needs both a report that the pointer entered and a pointer that really is on the
// strip. An entering report with the pointer below does nothing, and neither does a leaving report
// with the pointer on the strip.
TEST_F(PreviewPanelCoordinatorTests, PointerEnteringTheStripExpandsAndOnlyThere) {
    launch();
    displays.mouse = kBelowTheSurface;
    coordinator->pointerHoverChanged(true);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    displays.mouse = kOnTheStrip;
    coordinator->pointerHoverChanged(false);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    coordinator->pointerHoverChanged(true);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
}

// While a file drag holds the surface open, the panel's hover reports are not
// the pointer's own: they neither arm an exit nor reach the reducer.
TEST_F(PreviewPanelCoordinatorTests, HoverReportsDuringAFileDragAreIgnored) {
    launch();
    displays.mouse = kBelowTheSurface;
    // Opened with the pointer below the surface, the page leaves the exit unarmed. The clock
    // stands still for the rest of the test, so sampling cannot arm it either and the hover
    // reports are the only possible cause.
    coordinator->openProductPage("settings");
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    ASSERT_FALSE(coordinator->pointerExitArmed());
    coordinator->fileDragEntered();
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    displays.mouse = kOnTheStrip;
    coordinator->pointerHoverChanged(true);
    EXPECT_FALSE(coordinator->pointerExitArmed()) << "a drag over the strip arms no exit";
    coordinator->fileDragFinished(false);
    // The same report as before the drag ended, with the pointer in the same place, so the end of
    // the drag is all that makes the difference.
    coordinator->pointerHoverChanged(true);
    EXPECT_TRUE(coordinator->pointerExitArmed()) << "after the drag the pointer arms it again";
}

// Sampling begins within the hover call, runs on after the opening has settled because the
// pointer's leaving must be noticed, and ends once the surface is back at presence. The timer
// counts show that nothing is left over there or after hiding.
TEST_F(PreviewPanelCoordinatorTests, PointerIsSampledOnlyWhileTheSurfaceIsOpenOrMoving) {
    launch();
    EXPECT_FALSE(coordinator->pointerSamplingRunning());
    displays.mouse = kOnTheStrip;
    coordinator->pointerHoverChanged(true);
    EXPECT_TRUE(coordinator->pointerSamplingRunning());
    scheduler.advance(2s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_TRUE(coordinator->pointerSamplingRunning());
    displays.mouse = kBelowTheSurface;
    scheduler.advance(2s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    EXPECT_FALSE(coordinator->pointerSamplingRunning());
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
    coordinator->request(SurfaceRequest::hide(), SurfaceMotionPreference::standard,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    scheduler.advance(2s);
    EXPECT_FALSE(coordinator->pointerSamplingRunning());
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

TEST_F(PreviewPanelCoordinatorTests, AHoverCollapseTheProfileAllowsLeavesNoFieldFocused) {
    // The profile's editor as the own account's controller reports it.
    const UserProfileEditorFacts idle{};
    const UserProfileEditorFacts holdingAChange{.hasPending = true};
    const UserProfileEditorFacts saving{.busy = true};
    // A collapse and the clearing of the focus go together: rows ending at presence expect one
    // clearing, rows kept open expect none. Only an open profile whose editor has a pending change
    // or is busy holds the surface.
    const struct {
        const char* name;
        bool profileOpen;
        UserProfileEditorFacts editor;
        SurfaceStage stage;
        int focusCleared;
    } cases[] = {
        {"no profile open", false, idle, SurfaceStage::presence, 1},
        {"the profile lets the pointer leave", true, idle, SurfaceStage::presence, 1},
        // The surface stays open under the editor's work and its field keeps the keyboard.
        {"the profile's editor holds a change", true, holdingAChange, SurfaceStage::controlCenter, 0},
        {"the profile's editor saves", true, saving, SurfaceStage::controlCenter, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        makeCoordinator();
        launch();
        displays.mouse = kOnTheStrip;
        coordinator->pointerHoverChanged(true);
        scheduler.advance(1s);
        ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
        UserAccountStateFacts account{.phase = UserAccountPhase::signedIn, .present = true};
        account.profileEditor = entry.editor;
        // The editor's facts are in the model before the pointer leaves, since they decide whether
        // that leaving may collapse the surface.
        model().setUserAccountState(account);
        if (entry.profileOpen) ASSERT_TRUE(model().openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
        // Set after the profile is open and with the counter at zero, so that a clearing counted
        // below comes from the pointer leaving and not from the setup.
        panel->typing = true;
        panel->focusClearedCount = 0;
        displays.mouse = kBelowTheSurface;
        // A second covers the exit delay and the collapse after it, so a row still at the control
        // centre is held and not merely late.
        scheduler.advance(1s);
        EXPECT_EQ(model().state().stage, entry.stage);
        EXPECT_EQ(panel->focusClearedCount, entry.focusCleared);
        EXPECT_EQ(panel->typing, entry.focusCleared == 0);
        // A profile the pointer left for the strip stays open there.
        EXPECT_EQ(model().workspaceUserProfilePresented(), entry.profileOpen);
    }
}

// The two holds are tested one after the other on the same open surface. Between them the button
// is released and the pointer returns to the strip without the clock moving, so the first hold
// ends with no time for an exit to run.
TEST_F(PreviewPanelCoordinatorTests, HeldButtonAndQuitConfirmationHoldTheOpenSurface) {
    launch();
    displays.mouse = kOnTheStrip;
    coordinator->pointerHoverChanged(true);
    scheduler.advance(1s);
    displays.mouse = kBelowTheSurface;
    displays.buttonHeld = true;
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    displays.buttonHeld = false;
    // The panel's own quit control: the pointer is on the surface when it
    // asks, then leaves while the confirmation holds the surface.
    displays.mouse = kOnTheStrip;
    coordinator->requestUserQuit();
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::confirming);
    displays.mouse = kBelowTheSurface;
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // Escape cancels the confirmation and nothing else; the pointer is outside,
    // so the surface then collapses after the delay.
    coordinator->handleSurfaceInteraction(boundary::SurfaceStage2InteractionEvent::escape,
                                          SurfaceMotionPreference::standard);
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::inactive);
    // Cancelling the confirmation ends the hold, and the leaving that it held back now takes
    // effect without the pointer moving again.
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorTests, QuitConfirmationAsksOnceAndConfirmsOnlyWhenShown) {
    launch();
    int confirmed = 0;
    coordinator->onConfirmedUserQuit = [&] { ++confirmed; };
    // Without a confirmation on show, confirming is ignored and the quit callback does not run.
    coordinator->confirmUserQuit();
    EXPECT_EQ(confirmed, 0);
    coordinator->requestUserQuit();
    // Asking from presence opens the control centre within the call, so the question has a surface
    // to appear on.
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    const auto revision = model().productContentRevision();
    coordinator->requestUserQuit();
    // An unchanged revision shows that the repeated request did not publish the question again.
    EXPECT_EQ(model().productContentRevision(), revision);
    coordinator->confirmUserQuit();
    EXPECT_EQ(confirmed, 1);
    // Once the quit is confirmed, cancelling still returns true but takes nothing back: the state
    // stays committed. A caller must not read true as meaning that the quit was called off.
    EXPECT_TRUE(coordinator->cancelUserQuitIfPresented());
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::committed);
}

TEST_F(PreviewPanelCoordinatorTests, QuitIsRefusedWhileTheWorkspaceHoldsTheUser) {
    launch();
    // An unlocked arrangement refuses the quit and leaves a notice in place of the question. The
    // hidden quit follows the same fact and is allowed again as soon as the arrangement is locked.
    model().updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = true; });
    coordinator->requestUserQuit();
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::inactive);
    EXPECT_FALSE(coordinator->canConfirmHiddenQuit());
    EXPECT_TRUE(model().productNotice());
    model().updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = false; });
    EXPECT_TRUE(coordinator->canConfirmHiddenQuit());
    // An update being installed is enough to refuse on its own, with the arrangement already
    // locked.
    model().setUpdateInstallationLocked(true);
    EXPECT_FALSE(coordinator->canConfirmHiddenQuit());
}

TEST_F(PreviewPanelCoordinatorTests, PagesOpenInTheControlCentreAndEscapeLeavesThemALevelAtATime) {
    launch();
    // This page does not open the panel: the stage stays at presence, whereas "diagnostics" below
    // opens the control centre.
    coordinator->openProductPage("accountQueue");
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    coordinator->openProductPage("diagnostics");
    EXPECT_EQ(model().productPage(), "diagnostics");
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // Each escape goes up one page, from diagnostics to settings and then to home. Two of them
    // leave the control centre open, so a user deep in the pages does not lose the panel with one
    // key.
    const auto escape = [&] {
        coordinator->handleSurfaceInteraction(boundary::SurfaceStage2InteractionEvent::escape,
                                              SurfaceMotionPreference::standard);
    };
    escape();
    EXPECT_EQ(model().productPage(), "settings");
    escape();
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // A page the workspace refuses to leave home for opens nothing.
    coordinator->request(SurfaceRequest::request(SurfaceStage::presence), SurfaceMotionPreference::reduceMotion,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    model().updateWorkspaceFacts([](auto& facts) { facts.arrangementUnlocked = true; });
    coordinator->openProductPage("settings");
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

// True means the caller can go on terminating at once, and the completion is then not called, even
// later. A caller that waited for it after a true answer would wait for ever.
TEST_F(PreviewPanelCoordinatorTests, TerminationWithNothingToWaitForAnswersAtOnce) {
    launch();
    int completions = 0;
    EXPECT_TRUE(coordinator->prepareForTermination([&] { ++completions; }));
    scheduler.advance(1s);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(coordinator->surfaceInteractionStopped());
    EXPECT_FALSE(panel->visible);
    // The stop also clears the timers, so nothing fires into a coordinator that is shutting down.
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

TEST_F(PreviewPanelCoordinatorTests, TerminationWaitsForTheFileTrayAndTheClipboardHistory) {
    launch();
    std::function<void()> filesDone;
    std::function<void()> clipboardDone;
    // Returning false says that the answer comes later through done. The test keeps each done so
    // that it can choose when and in which order they answer.
    coordinator->prepareFilesForTermination = [&](std::function<void()> done) {
        filesDone = std::move(done);
        return false;
    };
    coordinator->prepareClipboardForTermination = [&](std::function<void()> done) {
        clipboardDone = std::move(done);
        return false;
    };
    int completions = 0;
    EXPECT_FALSE(coordinator->prepareForTermination([&] { ++completions; }));
    // Both have been asked before either has answered, so the two waits overlap and neither holds
    // up the other.
    ASSERT_TRUE(filesDone && clipboardDone);
    filesDone();
    // One answer is not enough: the completion waits until the files and the clipboard have both
    // reported.
    EXPECT_EQ(completions, 0);
    clipboardDone();
    EXPECT_EQ(completions, 1);
    // Had this been counted as another arrival, the completion would run twice and the caller
    // would be told to terminate twice.
    clipboardDone(); // a second answer changes nothing
    EXPECT_EQ(completions, 1);
}

// The panel's frame is larger than the strip drawn in it. Locations count downwards from the top,
// so 5 in the middle is on the strip, 200 in the middle is below it, and 5 from the left edge is
// beside it, although all three are measured within the panel's width.
TEST_F(PreviewPanelCoordinatorTests, PressesAreAdmittedOnlyOnTheVisibleContour) {
    launch();
    const auto width = panel->currentFrame.width;
    EXPECT_TRUE(coordinator->containsSurfaceLocation(width / 2, 5));
    EXPECT_FALSE(coordinator->containsSurfaceLocation(width / 2, 200));
    EXPECT_FALSE(coordinator->containsSurfaceLocation(5, 5));
}

TEST_F(PreviewPanelCoordinatorTests, NotchOffAppliesHideWhateverWasRequested) {
    launch();
    coordinator->setProductNotchVisible(false);
    // The returned plan names hide and not the expand that was asked for, so a caller can see from
    // it what was really applied.
    const auto plan = coordinator->request(SurfaceRequest::expand(), SurfaceMotionPreference::standard,
                                           PreviewSurfaceInteractionOrigin::shellSingleClick);
    EXPECT_EQ(plan.request, SurfaceRequest::hide());
    EXPECT_FALSE(panel->visible);
    coordinator->setProductNotchVisible(true);
    // Turning the notch back on shows the panel at presence within the call, with no new request
    // and no clock step. The refused expand is not replayed.
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorTests, StoppedInteractionReportsIllegalPlansAndChangesNothing) {
    launch();
    // An empty completion is accepted here because there is nothing to wait for, so it is not
    // called.
    EXPECT_TRUE(coordinator->prepareForTermination({}));
    EXPECT_FALSE(panel->visible);
    const auto before = model().state();
    const auto plan = coordinator->request(SurfaceRequest::expand(), SurfaceMotionPreference::standard,
                                           PreviewSurfaceInteractionOrigin::shellSingleClick);
    // A request after the stop still returns a plan, but one that moves nowhere: source and result
    // are both the current state and the path is empty. Callers need no separate check before they
    // ask.
    EXPECT_EQ(plan.classification, SurfaceTransitionClassification::illegal);
    EXPECT_EQ(plan.source, before);
    EXPECT_EQ(plan.result, before);
    EXPECT_TRUE(plan.path.empty());
    EXPECT_EQ(model().state(), before);
}

// The second wake comes 50 ms after the first and starts the wait over. The first alone would have
// fired at 120 ms; at 169 ms nothing has happened yet, and at 170 ms, 120 after the last wake, the
// single reconcile runs.
TEST_F(PreviewPanelCoordinatorTests, WakesCoalesceIntoOneReconcileAfterTheLast) {
    launch();
    const auto token = coordinator->latestAnimationToken();
    coordinator->scheduleWakeReconcile();
    scheduler.advance(50ms);
    coordinator->scheduleWakeReconcile();
    scheduler.advance(119ms);
    EXPECT_EQ(coordinator->latestAnimationToken(), token);
    scheduler.advance(1ms);
    // Exactly one step, not just a higher token: two wakes that each reconciled would give two.
    // The second that follows shows that no other is still on its way.
    EXPECT_EQ(coordinator->latestAnimationToken(), token + 1);
    scheduler.advance(1s);
    EXPECT_EQ(coordinator->latestAnimationToken(), token + 1);
    EXPECT_FALSE(coordinator->wakeReconcilePending());
}

TEST_F(PreviewPanelCoordinatorTests, DisplayChangeMovesTheSurfaceSnapped) {
    launch();
    // The new display starts at x 1280 and is 1920 wide, so its centre is at 1280 + 960 = 2240,
    // where the panel's middle has to be.
    displays.records = {FakeDisplays::screen(2, 1280, 1920, 1080)};
    coordinator->reconcileDisplayPlacement();
    EXPECT_EQ(coordinator->selectedDisplayID(), std::optional<std::string>("nsscreen-2"));
    EXPECT_DOUBLE_EQ(panel->currentFrame.x + panel->currentFrame.width / 2, 1280 + 960);
    // The move is made in one step. A morph here would stretch the strip across the gap between
    // two displays.
    EXPECT_FALSE(coordinator->frameTimerRunning());
    EXPECT_FALSE(model().renderedMotion().value().contourInFlight);

    // Open on the new display, then no display at all: the surface leaves the
    // screen and the pointer is no longer sampled for it.
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(1s);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    ASSERT_TRUE(coordinator->pointerSamplingRunning());
    // The surface is open at this point, so sampling is running for it and has to be stopped by
    // the reconcile itself, not by a collapse.
    displays.records.clear();
    coordinator->reconcileDisplayPlacement();
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(model().productSurfaceVisible());
    EXPECT_FALSE(coordinator->pointerSamplingRunning());
}

// A change of facts needs the surface committed again, which takes a new token. Doing that in the
// middle of a morph would supersede it, so the change waits for the morph to settle.
TEST_F(PreviewPanelCoordinatorTests, FactChangeDuringAMorphIsAppliedOnlyAfterItSettles) {
    launch();
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(50ms);
    const auto token = coordinator->latestAnimationToken();
    model().setProductNotice("通知");
    // Delivers what the notice posted to the main executor, so the unchanged token means the
    // change was held back and not merely undelivered.
    executor.runUntilIdle();
    EXPECT_EQ(coordinator->latestAnimationToken(), token);
    scheduler.advance(1s);
    // Settled, then re-committed at once without motion for the new facts.
    EXPECT_EQ(coordinator->latestAnimationToken(), token + 1);
    EXPECT_FALSE(coordinator->frameTimerRunning());
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
}

} // namespace
} // namespace tessory::app
