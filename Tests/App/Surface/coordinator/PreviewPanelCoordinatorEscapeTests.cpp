// The keyboard at the coordinator: Escape through each layer the surface
// shows (the quit confirmation, a pending removal, an expanded account card,
// the dock's app picker, a page, the quick note), Space on the focused shell control, what holds a
// pointer exit, and the presentations that leaving the control centre or the
// screen closes.

#include "App/Surface/support/CoordinatorTest.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Event = boundary::SurfaceStage2InteractionEvent;

// Plays the keyboard, pointer and file drags against the coordinator, then reads the result from
// the model's stage, page and workspace facts. The fixture stands in for the account and clipboard
// views through presentation hooks, so a call the coordinator makes shows up as a changed flag or
// counter. Most Escape cases go through one helper that removes a single layer per call, and
// repeating it peels the layers in order. Time moves only when a test advances the scheduler, so
// each delayed expand or collapse needs an advance before its stage is checked. The later cases
// cover what holds a pointer exit, what leaving a stage or page closes, and which zone takes a
// dragged file.
class PreviewPanelCoordinatorEscapeTests : public testing::CoordinatorTest {
protected:
    // What the account views keep, as the hooks see it.
    bool cardExpanded = false;
    // Both counters only grow. Tests of hiding compare with a value read just before the step,
    // because earlier steps may already have hidden the clipboard.
    int clipboardHidden = 0;
    int clipboardReopened = 0;

    // The base set-up runs first because the hooks go on the model that is current after it. One
    // test calls this again for every round and so gets its hooks anew.
    void SetUp() override {
        CoordinatorTest::SetUp();
        auto& hooks = model().presentationHooks();
        // The query and the action share one flag: once the coordinator collapses the card, its
        // next query finds nothing expanded, and a further Escape falls through to the next layer.
        hooks.accountCardExpanded = [this] { return cardExpanded; };
        hooks.collapseAccountCard = [this] { cardExpanded = false; };
        // A removal lives in the workspace facts rather than in the fixture, so this hook clears
        // the fact that the coordinator itself reads.
        hooks.cancelAccountRemoval = [this] {
            model().updateWorkspaceFacts([](auto& facts) { facts.accountRemovalPending = false; });
        };
        hooks.hideClipboard = [this] { ++clipboardHidden; };
        hooks.reopenClipboardList = [this] { ++clipboardReopened; };
    }

    // The panel's Escape past the quit confirmation and the text entry: the
    // account card's contract, when it admits.
    bool panelEscape() {
        // The `||` stops at the first call that reports true, so one Escape never cancels the quit
        // confirmation and a text entry together. The card's contract is looked up only when both
        // had nothing to cancel.
        if (coordinator->cancelUserQuitIfPresented() || coordinator->cancelTextEntry()) return true;
        const auto contract = coordinator->navigationSafety(SurfaceVisibleActionID::panelEscapeKeyDown);
        // False means that nothing here used the key, which is then left to the views. It must
        // stay distinct from a cancelled layer, since several tests count layers by this result.
        if (!SurfaceMorphShellRules::performs(contract)) return false;
        coordinator->cancelOperation(contract);
        return true;
    }
};

TEST_F(PreviewPanelCoordinatorEscapeTests, EscapeCollapsesTheExpandedAccountCardOnlyAndStaysOpen) {
    openControlCenter();
    EXPECT_FALSE(SurfaceMorphShellRules::performs(
        coordinator->navigationSafety(SurfaceVisibleActionID::panelEscapeKeyDown)))
        << "nothing of the account card to cancel: Escape goes on to the views";
    // Only the flag changes between the two lookups, so the contract must be worked out afresh
    // through the hook and not kept from the first one.
    cardExpanded = true;
    const auto contract = coordinator->navigationSafety(SurfaceVisibleActionID::panelEscapeKeyDown);
    EXPECT_TRUE(SurfaceMorphShellRules::performs(contract));
    // The one reason text names both the card's expansion and the removal confirmation, so it does
    // not tell which of the two the Escape will cancel.
    EXPECT_EQ(contract.reason, "取消当前账号卡片的局部展开或移除确认");
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(cardExpanded);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // Off the home page the card's contract does not apply.
    cardExpanded = true;
    // No Escape is sent here. Only the collapse hook sets the flag back, so the false that follows
    // shows that opening a page calls it.
    coordinator->openProductPage("settings");
    EXPECT_FALSE(cardExpanded) << "a new page closes the card";
}

// With both layers up, the first Escape clears the pending removal and leaves the card expanded,
// the second collapses the card, and the third finds nothing and returns false.
TEST_F(PreviewPanelCoordinatorEscapeTests, EscapeCancelsAPendingRemovalBeforeAnythingElse) {
    openControlCenter();
    cardExpanded = true;
    model().updateWorkspaceFacts([](auto& facts) { facts.accountRemovalPending = true; });
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceFacts().accountRemovalPending);
    EXPECT_TRUE(cardExpanded) << "one layer per Escape";
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(cardExpanded);
    EXPECT_FALSE(panelEscape()) << "the next Escape is the views'";
}

TEST_F(PreviewPanelCoordinatorEscapeTests, EscapeClosesTheDocksAppPickerFirstAsAnOwnedPresentation) {
    openControlCenter();
    // The picker opens over no expanded card; one that expands under it
    // (its view closes the picker once the change has settled) stays.
    model().updateWorkspaceFacts([](auto& facts) { facts.expandedModule = WorkspaceModule::music; });
    // The request is dropped without an error while a module is expanded, so a caller has to read
    // the state back to learn whether the picker opened.
    model().setWorkspaceDockPickerPresented(true);
    EXPECT_FALSE(model().workspaceDockPickerPresented()) << "not over the expanded card";
    model().updateWorkspaceFacts([](auto& facts) { facts.expandedModule.reset(); });
    model().setWorkspaceDockPickerPresented(true);
    ASSERT_TRUE(model().workspaceDockPickerPresented());
    // The order matters: expanding first would refuse the picker, while expanding second leaves
    // both up, which is the state needed to see which one Escape takes.
    model().updateWorkspaceFacts([](auto& facts) { facts.expandedModule = WorkspaceModule::music; });
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceDockPickerPresented()) << "the picker goes first";
    EXPECT_EQ(model().workspaceExpandedModule(), WorkspaceModule::music) << "one layer per Escape";
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // The expanded module is a layer of its own. The second Escape resets it and the stage stays
    // at the control centre.
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceExpandedModule());
    // Alone on the home, the open picker is still a presentation the panel owns.
    model().setWorkspaceDockPickerPresented(true);
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceDockPickerPresented());
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // An import form over the open picker holds the dock and hides the
    // picker: Escape closes the form that is drawn, and the picker, shown
    // again, goes with the next one.
    model().setWorkspaceDockPickerPresented(true);
    // Presented and shown are separate facts: presented says the picker is open, shown says it is
    // also drawn. A form that holds the dock turns only the second one off.
    ASSERT_TRUE(model().workspaceDockPickerShown());
    // The fixture's set-up gives no hook for closing the import form, so this test adds one that
    // clears the fact. The Escape below relies on it to take the form away.
    model().presentationHooks().closeAccountImport = [this] {
        model().updateWorkspaceFacts([](auto& facts) { facts.accountImportPresented = false; });
    };
    model().updateWorkspaceFacts([](auto& facts) { facts.accountImportPresented = true; });
    ASSERT_FALSE(model().workspaceDockPickerShown()) << "the form holds the dock";
    ASSERT_TRUE(model().workspaceDockPickerPresented());
    // Going by the presented flag alone would close a picker nobody can see. The first Escape
    // therefore takes the form, shown becomes true again by itself, and only the next Escape
    // closes the picker.
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceFacts().accountImportPresented) << "the form is what is drawn";
    EXPECT_TRUE(model().workspaceDockPickerPresented()) << "the hidden picker stays open";
    EXPECT_TRUE(model().workspaceDockPickerShown());
    EXPECT_TRUE(panelEscape());
    EXPECT_FALSE(model().workspaceDockPickerPresented());
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // Another page, or the strip, closes it.
    model().setWorkspaceDockPickerPresented(true);
    coordinator->openProductPage("settings");
    EXPECT_FALSE(model().workspaceDockPickerPresented());
}

// Escape steps back one page at a time: from moduleSettings to settings, then from settings to
// home. On home there is no page left to leave, so the text entry call returns false.
TEST_F(PreviewPanelCoordinatorEscapeTests, EscapeLeavesAPageThroughTheTextEntryChain) {
    openControlCenter();
    coordinator->openProductPage("moduleSettings");
    EXPECT_TRUE(panelEscape());
    EXPECT_EQ(model().productPage(), "settings");
    EXPECT_TRUE(panelEscape());
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_FALSE(coordinator->cancelTextEntry()) << "the home page owns nothing to close";
    // While the quit confirmation shows, Escape only cancels it.
    coordinator->requestUserQuit();
    // The page changes behind the confirmation, so two layers are up at once. The single Escape
    // that follows must end the confirmation and leave settings open; losing the page as well
    // would mean two layers went.
    coordinator->openProductPage("settings");
    ASSERT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::confirming);
    EXPECT_TRUE(panelEscape());
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::inactive);
    EXPECT_EQ(model().productPage(), "settings");
}

TEST_F(PreviewPanelCoordinatorEscapeTests, EscapeInTheQuickNoteReturnsToTheStrip) {
    openControlCenter();
    bool quickNoteFocused = true;
    // The hook reads a local of the test by reference, so the editor counts as focused for as long
    // as this test runs.
    model().presentationHooks().quickNoteEditorFocused = [&] { return quickNoteFocused; };
    // The quick note's Escape comes before the account card's: an expanded
    // card does not keep the panel open.
    cardExpanded = true;
    // Called directly and not through the helper, to show that this call alone handles the note.
    // The stage is already presence when it returns, with no scheduler advance in between.
    EXPECT_TRUE(coordinator->cancelTextEntry());
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    EXPECT_EQ(model().lastTransitionPlan()->request, SurfaceRequest::request(SurfaceStage::presence));
    // The surface collapses under the pointer, which stays where it was: the
    // strip stays closed until the pointer moves.
    scheduler.advance(1s);
    // The hover report says the pointer is inside, yet its position equals the one at the
    // collapse. Without that comparison the strip would open again under a resting pointer
    // straight after the Escape.
    coordinator->pointerHoverChanged(true, SurfaceMotionPreference::standard);
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence) << "the pointer has not moved";
    // Three units sideways count as a move and still lie on the strip, so the same hover report
    // now leads to an expand.
    displays.mouse = {kOnTheStrip.x + 3, kOnTheStrip.y};
    coordinator->pointerHoverChanged(true, SurfaceMotionPreference::standard);
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "a moved pointer opens it as before";
}

TEST_F(PreviewPanelCoordinatorEscapeTests, SpaceExpandsOnlyFromTheFocusedExpandControl) {
    launch();
    EXPECT_FALSE(SurfaceMorphShellRules::performs(coordinator->navigationSafety(SurfaceVisibleActionID::panelSpace)))
        << "no control has the keyboard";
    // Having a focused control is not enough: hide has the keyboard here and Space is still not
    // performed. Only the expand target admits it.
    coordinator->setFocusedShellControl(boundary::SurfaceFocusTarget::hide);
    EXPECT_FALSE(SurfaceMorphShellRules::performs(coordinator->navigationSafety(SurfaceVisibleActionID::panelSpace)));
    coordinator->setFocusedShellControl(boundary::SurfaceFocusTarget::expand);
    const auto contract = coordinator->navigationSafety(SurfaceVisibleActionID::panelSpace);
    ASSERT_TRUE(SurfaceMorphShellRules::performs(contract));
    EXPECT_TRUE(coordinator->activateFocusedShellPrimaryControl(contract));
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // The contract object is the same one that was accepted before, so the refusal comes from the
    // coordinator's state at the time of the call. A contract kept across a stage change gives no
    // right to act.
    EXPECT_FALSE(coordinator->activateFocusedShellPrimaryControl(contract)) << "not from the control centre";
}

// A committed stage change re-derives the shell's keyboard anchor: a shown
// stage starts without one.
TEST_F(PreviewPanelCoordinatorEscapeTests, AStageChangeClearsTheShellsKeyboardAnchor) {
    launch();
    coordinator->setFocusedShellControl(boundary::SurfaceFocusTarget::expand);
    // The expand comes from a passive update and not from the focused control, so the anchor is
    // cleared by the stage change itself and not by its own activation.
    coordinator->request(SurfaceRequest::expand(), SurfaceMotionPreference::reduceMotion,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    scheduler.advance(1s);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_FALSE(coordinator->focusedShellControl());
}

TEST_F(PreviewPanelCoordinatorEscapeTests, WhatIsHeldKeepsTheOpenSurfaceUnderAnExit) {
    enum class Hold { key, composition, saveDialog, modal, button };
    const auto set = [this](Hold hold, bool on) {
        switch (hold) {
        case Hold::key: panel->keyHeld = on; break;
        case Hold::composition:
            // Composing is set together with the panel being key. Releasing the hold changes only
            // the composing flag and leaves the panel key, so it is the end of the composition
            // that lets the exit go on.
            panel->key = true;
            panel->composing = on;
            break;
        case Hold::saveDialog: displays.saveDialog = on; break;
        case Hold::modal: displays.modal = on; break;
        case Hold::button: displays.buttonHeld = on; break;
        }
    };
    const std::pair<Hold, const char*> holds[] = {{Hold::key, "a key held down"},
                                                  {Hold::composition, "an input method composing"},
                                                  {Hold::saveDialog, "a save dialog"},
                                                  {Hold::modal, "a modal window"},
                                                  {Hold::button, "a mouse button"}};
    for (const auto& [hold, name] : holds) {
        // The round before ended on the strip with the pointer below it, so every hold starts from
        // a new set-up.
        SetUp();
        openControlCenter();
        set(hold, true);
        // The pointer leaves only after the hold is on. Once the hold is off, the collapse follows
        // without any new pointer movement, so an exit that was held back is not lost.
        displays.mouse = kBelowTheSurface;
        scheduler.advance(1s);
        EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << name;
        set(hold, false);
        scheduler.advance(1s);
        EXPECT_EQ(model().state().stage, SurfaceStage::presence) << name << " released";
    }
}

// The pointer leaves at 0 ms and the key comes at 150 ms. At 300 ms the surface is still open, 150
// ms after the key, and at 400 ms it has collapsed. Without the restart it would have closed by
// 250 ms, the longest wait these steps allow.
TEST_F(PreviewPanelCoordinatorEscapeTests, KeyInputStartsAWaitingExitOver) {
    openControlCenter();
    displays.mouse = kBelowTheSurface;
    scheduler.advance(150ms);
    coordinator->keyInput();
    scheduler.advance(150ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "the delay counts from the key";
    scheduler.advance(100ms);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorEscapeTests, LeavingTheControlCentreOrTheScreenClosesTheCardAndTheClipboard) {
    openControlCenter();
    cardExpanded = true;
    coordinator->request(SurfaceRequest::request(SurfaceStage::presence), SurfaceMotionPreference::reduceMotion,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    // The card is already closed when the request returns. No scheduler advance comes before this
    // check, so the closing must not wait for the transition.
    EXPECT_FALSE(cardExpanded);
    // Expanded again so that the hide has something of its own to close; otherwise the flag would
    // still be false from the first request.
    cardExpanded = true;
    const int hiddenBefore = clipboardHidden;
    coordinator->request(SurfaceRequest::hide(), SurfaceMotionPreference::reduceMotion,
                         PreviewSurfaceInteractionOrigin::passiveUpdate);
    EXPECT_FALSE(model().productSurfaceVisible());
    EXPECT_FALSE(cardExpanded);
    EXPECT_GT(clipboardHidden, hiddenBefore) << "the clipboard withdraws what it showed";
}

TEST_F(PreviewPanelCoordinatorEscapeTests, OpeningTheClipboardPageOpensItsList) {
    openControlCenter();
    coordinator->openProductPage("clipboard");
    // Exactly one call: opening the page must not reopen the list twice.
    EXPECT_EQ(clipboardReopened, 1);
    // Escape leaves it for the home, as its back button does, and the
    // history withdraws its list.
    const int hiddenBefore = clipboardHidden;
    EXPECT_TRUE(panelEscape());
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_GT(clipboardHidden, hiddenBefore);
}

// The surface goes away with the notch, so a confirmation left in the confirming state would wait
// for an answer where nobody can see it.
TEST_F(PreviewPanelCoordinatorEscapeTests, HidingTheNotchCancelsTheQuitConfirmation) {
    openControlCenter();
    coordinator->requestUserQuit();
    ASSERT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::confirming);
    coordinator->setProductNotchVisible(false);
    EXPECT_EQ(model().userQuitConfirmation().state, UserQuitConfirmation::State::inactive);
}

TEST_F(PreviewPanelCoordinatorEscapeTests, ASuppressionDuringAFileDragPutsNoPageBack) {
    openControlCenter();
    coordinator->openProductPage("settings");
    scheduler.advance(1s);
    auto& host = coordinator->fileDragHost();
    host.canReceiveFiles = [] { return true; };
    host.acceptsDrag = [](const auto&) { return true; };
    // False says only that no drop zone lies under this point. The drag itself has begun, as the
    // next two checks show: the host is active and home has replaced settings.
    ASSERT_FALSE(host.entered({{"/tmp/a.txt"}, true, 640, 10}));
    ASSERT_TRUE(host.active());
    ASSERT_EQ(model().productPage(), "home");
    // Termination takes the surface off screen while the drag is over it.
    coordinator->prepareForTermination([] {});
    EXPECT_FALSE(host.active());
    EXPECT_FALSE(coordinator->fileDragHoldsSurface());
    EXPECT_EQ(model().productPage(), "home") << "the drag's restore was forgotten first";
}

TEST_F(PreviewPanelCoordinatorEscapeTests, TheHomeHangsTheLauncherTabBelowItsBody) {
    openControlCenter();
    const auto& contour = panel->host.contours.back();
    ASSERT_TRUE(contour.launcherRect);
    EXPECT_DOUBLE_EQ(contour.launcherRect->width(), 60);
    EXPECT_DOUBLE_EQ(contour.launcherRect->height(), 68);
    // The tab shares its lower edge with the shell rectangle, so the shell's height already
    // includes the 68 of the tab. Adding the tab's height again would count it twice.
    EXPECT_DOUBLE_EQ(contour.launcherRect->bottom(), contour.shellRect.bottom());
    EXPECT_DOUBLE_EQ(model().renderedMotion().value().launcherHeight, 68);
    // Elsewhere, and on the strip, there is no tab.
    coordinator->openProductPage("settings");
    scheduler.advance(1s);
    EXPECT_FALSE(panel->host.contours.back().launcherRect);
}

TEST_F(PreviewPanelCoordinatorEscapeTests, AConfigurationFileRequestIsAnsweredCancelled) {
    openControlCenter();
    model().setProductLanguage(product::ProductLanguage::simplifiedChinese);
    coordinator->openProductPage("settings");
    scheduler.advance(1s);
    // Read before the first request, this value later serves as the identity of a choice that is
    // no longer current.
    const auto first = model().externalConfigurationChoice();
    ASSERT_TRUE(model().requestExternalConfigurationFile());
    EXPECT_TRUE(model().externalConfigurationPickerInFlight());
    EXPECT_FALSE(model().requestExternalConfigurationFile()) << "one request at a time";
    // The answer arrives through the executor and not inside the request, so the picker counts as
    // in flight until the queue has run.
    executor.runAll();
    EXPECT_FALSE(model().externalConfigurationPickerInFlight());
    EXPECT_NE(model().externalConfigurationChoice(), first);
    EXPECT_FALSE(model().productNotice()) << "a cancelled choice says nothing";

    // A chosen file in the settings' context is refused, and a late answer
    // to an ended request is ignored.
    model().onRequestExternalConfigurationFile = {};
    ASSERT_TRUE(model().requestExternalConfigurationFile());
    const auto pending = model().externalConfigurationChoice();
    // An answer counts only if its choice value matches the current one. This one carries the old
    // value, so its path is not looked at and the request stays in flight.
    model().completeExternalConfigurationSelection(first, {std::string("/etc/passwd")});
    EXPECT_TRUE(model().externalConfigurationPickerInFlight()) << "another request's answer";
    model().completeExternalConfigurationSelection(pending, {std::string("/somewhere/config.toml")});
    EXPECT_FALSE(model().externalConfigurationPickerInFlight());
    ASSERT_TRUE(model().productNotice());
    // The path lies outside the home directory. The request still ends, but with a notice, unlike
    // the cancelled choice above, which stays silent.
    EXPECT_EQ(*model().productNotice(), "不支持此配置位置。请使用主目录内的本机配置。");
    // Leaving the page cancels a request in flight.
    ASSERT_TRUE(model().requestExternalConfigurationFile());
    int closed = 0;
    model().onCancelExternalConfigurationFile = [&] { ++closed; };
    coordinator->openProductPage("home");
    EXPECT_FALSE(model().externalConfigurationPickerInFlight());
    EXPECT_EQ(closed, 1);
}

TEST_F(PreviewPanelCoordinatorEscapeTests, APageThatNarrowsThePanelDoesNotCloseItUnderThePointer) {
    displays.records = {testing::FakeDisplays::screen(1, 0, 1920, 1080)};
    launch();
    // Heights grow upwards on this screen, so 1075 is 5 below the top edge at 1080, where the
    // strip sits.
    displays.mouse = {960, 1075};
    coordinator->handleShellClickCandidate(1);
    scheduler.advance(1s);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // On the home's right side, where the narrower settings page ends short of.
    displays.mouse = {1700, 980};
    scheduler.advance(1s);
    ASSERT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // The pointer stays at x 1700 while the panel narrows away from it. Treating that as an exit
    // would close the page the user has just opened.
    coordinator->openProductPage("settings");
    scheduler.advance(2s);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "the page moved, not the pointer";
    // Once the pointer has been on the panel again, leaving it collapses it.
    displays.mouse = {960, 1000};
    // Gives the coordinator time to notice the pointer back on the panel. That is what makes the
    // following move to 1700, 300 count as a real exit.
    scheduler.advance(100ms);
    displays.mouse = {1700, 300};
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorEscapeTests, AFileDropLandsInTheTrayOnlyOverItsZone) {
    openControlCenter();
    ASSERT_TRUE(model().renderedMotion().chrome().value().workspaceFullyExpanded);
    bool trayTakes = true;
    model().presentationHooks().permitsFileTrayDrop = [&] { return trayTakes; };
    auto& host = coordinator->fileDragHost();
    host.canReceiveFiles = [] { return true; };
    host.acceptsDrag = [](const auto&) { return true; };
    const double midX = panel->currentFrame.width / 2;
    // The zone spans midX + 200 to midX + 460 across and 100 to 260 down. The point midX, 50
    // misses it, while midX + 300, 180 falls inside.
    panel->trayZone = QRectF(midX + 200, 100, 260, 160);
    const SurfaceFileDragHost::Paths files{"/tmp/a.txt"};
    EXPECT_FALSE(host.entered({files, true, midX, 50})) << "over the cards, not the tray";
    EXPECT_TRUE(host.active()) << "the drag is on, only no zone is under it";
    EXPECT_FALSE(host.currentTarget());
    EXPECT_TRUE(host.updated({files, true, midX + 300, 180}));
    EXPECT_EQ(host.currentTarget(), WorkspaceNativeFileDropTarget::files());
    // The position does not change between these updates, so each new answer comes from the hook
    // or the zone being asked again and not from a remembered target.
    trayTakes = false;
    EXPECT_FALSE(host.updated({files, true, midX + 300, 180})) << "the tray's own rules still decide";
    trayTakes = true;
    panel->trayZone.reset();
    EXPECT_FALSE(host.updated({files, true, midX + 300, 180})) << "no tray shown, no zone";
    host.exited();
}

} // namespace
} // namespace tessory::app
