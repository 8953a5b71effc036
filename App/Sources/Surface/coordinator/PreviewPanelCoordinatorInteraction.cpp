// The coordinator's answers to the pointer's and the keyboard's events once
// the panel admitted them: the interaction reducer's events, the Escape
// chain with the presentations it dismisses one at a time, Space on the
// focused shell control, and the contracts the panel asks before it acts.

#include "Surface/coordinator/PreviewPanelCoordinator.hpp"

#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include <algorithm>
#include <span>
#include <string_view>

namespace tessory::app {

using boundary::PreviewSurfaceInteractionOrigin;
using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using boundary::SurfaceStage2InteractionEvent;

namespace {

// The pages escape leaves for "home", or for "settings" from its sub-pages.
constexpr std::string_view kNavigationPages[] = {"settings",       "moduleSettings", "diagnostics",
                                                 "compactFacts",   "market",         "marketCalvessa",
                                                 "aiServices",     "permissions",    "files"};
// Each entry also stands in kNavigationPages, which is checked first; a page listed only here
// would not be left by Escape at all. Escape goes up one level at a time: "diagnostics" leads to
// "settings", and since "settings" is not in this list, the next Escape leads to "home".
constexpr std::string_view kSettingsSubpages[] = {"moduleSettings", "diagnostics", "aiServices", "permissions"};

bool listed(std::string_view page, std::span<const std::string_view> pages) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

constexpr std::string_view kAccountCardCancelReason = "取消当前账号卡片的局部展开或移除确认";

} // namespace

// The checks run from the most urgent holder of the surface to the least, and the first one that
// consumes the event ends the call. The reducer, and through it `request`, sees only what none of
// them kept, so a new holder has to be placed by its priority over the others.
void PreviewPanelCoordinator::handleSurfaceInteraction(SurfaceStage2InteractionEvent event,
                                                       SurfaceMotionPreference motion) {
    using Event = SurfaceStage2InteractionEvent;
    // Starts the exit wait over once a hover exit has been blocked or carried out. Other events
    // leave the wait alone.
    const auto finish = [&] {
        if (event == Event::hoverExited) hover_.resetDwell();
    };
    if (surfaceInteractionStopped_ || !model_->productNotchVisible()) return finish();
    if (event == Event::hoverExited && hoverExitBlocked()) return finish();
    // While the quit question holds the surface, Escape answers it and a lost keyboard is ignored,
    // so switching windows does not collapse the surface under the question. Other events go on to
    // the checks below.
    if (model_->userQuitConfirmation().holdsSurface()) {
        if (event == Event::escape) {
            cancelUserQuitIfPresented();
            return;
        }
        if (event == Event::resignKey) return;
    }
    auto& hooks = model_->presentationHooks();
    // Escape is used up here even when no hook is installed, so it cannot also collapse the
    // surface behind a pending removal.
    if (model_->workspaceFacts().accountRemovalPending && event == Event::escape) {
        if (hooks.cancelAccountRemoval) hooks.cancelAccountRemoval();
        return;
    }
    // Escape closes only the card and stops, leaving the stage for a second press. A hover exit or
    // a lost keyboard closes the card and then goes on, since those events may still collapse the
    // whole surface.
    if (model_->accountCardExpanded()) {
        if (event == Event::escape) {
            model_->collapseAccountCard();
            return;
        }
        if (event == Event::hoverExited || event == Event::resignKey) model_->collapseAccountCard();
    }
    // With a presentation open, Escape closes one of its layers and never reaches the reducer. The
    // `false` keeps a running diagnostics export alive on this path; only `cancelTextEntry` lets
    // Escape end it.
    if (surfaceHasOwnedPresentation()) {
        if (event == Event::escape) {
            dismissOwnedPresentation(false);
            return;
        }
        if (event == Event::resignKey) return;
    }
    const auto result =
        boundary::SurfaceStage2InteractionReducer::reduce(event, model_->state().stage, model_->hoverEffectActive());
    // Published before the step is carried out, so the effect changes even when the step is none
    // or the exit below still has to wait.
    if (result.hoverEffect != model_->hoverEffectActive()) model_->setHoverEffectActive(result.hoverEffect);
    switch (result.step.kind()) {
    case boundary::SurfaceStage2InteractionStep::Kind::enterStage: {
        const auto target = boundary::toSurfaceStage(*result.step.stage());
        // Only the collapse from the control centre to presence has to wait out the hover-exit
        // delay. The early return skips `finish` on purpose: resetting here would restart the wait
        // at each sample, and the delay would never be reached.
        if (event == Event::hoverExited && target == SurfaceStage::presence &&
            model_->state().stage == SurfaceStage::controlCenter &&
            !hover_.exitDwelt(uptimeSeconds(), model_->productHoverExitDelay())) {
            // The next sample tries again.
            return;
        }
        // A profile the pointer may leave keeps no focused field behind.
        if (event == Event::hoverExited && target == SurfaceStage::presence && panel_ &&
            (!model_->workspaceUserProfilePresented() || model_->workspaceUserProfileAllowsHoverCollapse())) {
            panel_->clearFocusedView();
        }
        request(SurfaceRequest::request(target), motion, result.requestOrigin);
        break;
    }
    case boundary::SurfaceStage2InteractionStep::Kind::completeContentTransition:
        model_->completeContentTransition();
        break;
    case boundary::SurfaceStage2InteractionStep::Kind::noStep: break;
    }
    finish();
}

bool PreviewPanelCoordinator::surfaceHasOwnedPresentation() const {
    const auto profile = model_->workspaceProfileFacts();
    const auto& navigation = profile.navigation;
    // The dock picker counts as soon as it is presented, even while hidden, whereas
    // `dismissOwnedPresentation` closes it only while it is shown. A hidden picker therefore still
    // keeps Escape from the reducer, and the key goes to whatever covers it.
    return WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) ||
           navigation.accountAddPresented || model_->workspaceDetailPresented() || navigation.expandedModule ||
           navigation.userProfilePresented || navigation.dockPickerPresented || ownsWorkspaceNavigationPage();
}

// Closes at most one presentation per call, in the order in which they are tested, and reports the
// key as taken on every path. Callers must first make sure that something is presented, or Escape
// would be swallowed for nothing.
bool PreviewPanelCoordinator::dismissOwnedPresentation(bool includingDiagnosticExport) {
    auto& hooks = model_->presentationHooks();
    // The dock's picker sits over everything else of the home: it goes first
    // while it shows. Hidden while something else holds the dock, it waits
    // for that to go: Escape closes what is drawn.
    if (model_->workspaceDockPickerShown()) {
        model_->setWorkspaceDockPickerPresented(false);
        return true;
    }
    if (cancelWorkspaceCardPresentationIfPresent()) return true;
    if (model_->productIconColorEditorPresented()) {
        model_->cancelProductIconColorEditor();
        return true;
    }
    // The hook itself reports whether it closed a choice; when it is unset or answers false, the
    // search goes on.
    if (hooks.dismissFirstLaunchChoice && hooks.dismissFirstLaunchChoice()) return true;
    if (cancelAccountFoundationTextEntryIfPresented()) return true;
    if (cancelWorkspaceNavigationPageIfPresented()) return true;
    if (includingDiagnosticExport && model_->workspaceFacts().diagnosticExportInFlight && onCancelDiagnosticExport) {
        onCancelDiagnosticExport();
        return true;
    }
    if (model_->externalConfigurationPickerInFlight()) {
        model_->cancelExternalConfigurationSelection();
        return true;
    }
    if (hooks.closeAccountImport) hooks.closeAccountImport();
    return true;
}

// Returns false only when no card, detail or profile is up and departure is not blocked. Otherwise
// the key is taken, even if the outcome is just a report that leaving is blocked, so no later link
// can change the page underneath.
bool PreviewPanelCoordinator::cancelWorkspaceCardPresentationIfPresent() {
    const auto facts = model_->workspaceFacts();
    auto& hooks = model_->presentationHooks();
    const bool departureBlocked = WorkspaceNavigationGates::departureBlocked(facts);
    if (!facts.expandedModule && !facts.userProfilePresented && !model_->workspaceDetailPresented() &&
        !departureBlocked) {
        return false;
    }
    // Tested before anything is closed, so that Escape never removes a card or dialog in the
    // middle of a drag.
    if (facts.moduleDragInFlight) {
        model_->reportBlockedWorkspaceDeparture();
        return true;
    }
    if (facts.accountImportPresented) {
        if (hooks.closeAccountImport) hooks.closeAccountImport();
        return true;
    }
    if (facts.accountAddPresented) {
        // The choice stays while an account operation runs.
        const auto& accounts = model_->zudoRerazState();
        const bool engaged = accounts.phase != ZudoRerazSurfaceState::Phase::idle || accounts.appLaunchInProgress ||
                             accounts.reviewingAccountRecovery;
        if (!engaged && hooks.closeAccountAdd) hooks.closeAccountAdd();
        return true;
    }
    if (departureBlocked) {
        model_->reportBlockedWorkspaceDeparture();
        return true;
    }
    const auto profile = model_->workspaceProfileFacts();
    // A profile is not closed while a text entry is active. If it is skipped or refuses to close,
    // control falls through to the expanded module.
    if (!WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) &&
        model_->closeWorkspaceUserProfile()) {
        return true;
    }
    if (WorkspaceNavigationGates::permitsCardTransition(facts, std::nullopt, true, true) && facts.expandedModule) {
        model_->updateWorkspaceFacts([](WorkspaceNavigationFacts& change) { change.expandedModule.reset(); });
    }
    return true;
}

bool PreviewPanelCoordinator::cancelAccountFoundationTextEntryIfPresented() {
    // The profile lies over the page, so it goes first and the page stays. A refused close returns
    // false, which lets the caller try its next candidate.
    if (model_->workspaceUserProfilePresented()) return model_->closeWorkspaceUserProfile();
    if (model_->productPage() != "myTessory") return false;
    // The sign-in of the application's own account is cancelled with its page.
    if (const auto& cancel = model_->presentationHooks().cancelAccountFoundationTextEntry) cancel();
    model_->setProductPage("home");
    return true;
}

bool PreviewPanelCoordinator::ownsWorkspaceNavigationPage() const {
    const auto& page = model_->productPage();
    // The clipboard's page is left like the navigation pages: Escape returns
    // to the home, as its back button does.
    return page == "aiWorkspace" || page == "clipboard" || listed(page, kNavigationPages);
}

bool PreviewPanelCoordinator::cancelWorkspaceNavigationPageIfPresented() {
    if (!ownsWorkspaceNavigationPage()) return false;
    // A copy of the page name, needed for the comparison after `setProductPage` has run.
    const auto before = model_->productPage();
    // Escape belongs to a text entry, except on the AI services page.
    const auto profile = model_->workspaceProfileFacts();
    if ((WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) ||
         profile.navigation.accountAddPresented) &&
        before != "aiServices") {
        return false;
    }
    model_->setProductPage(listed(before, kSettingsSubpages) ? "settings" : "home");
    // True only if the page really changed. When the model keeps the old page, the caller
    // continues with the remaining presentations.
    return model_->productPage() != before;
}

// ---- the panel's keys ----

SurfaceVisibleActionSafetyContract PreviewPanelCoordinator::navigationSafety(SurfaceVisibleActionID action) const {
    using ID = SurfaceVisibleActionID;
    const auto stage = model_->state().stage;
    if ((action == ID::panelCancelOperation || action == ID::panelEscapeKeyDown) && model_->productNotchVisible() &&
        panel_ && panel_->isVisible() && model_->productSurfaceVisible() && stage == SurfaceStage::controlCenter &&
        model_->productPage() == "home" &&
        (model_->accountCardExpanded() || model_->workspaceFacts().accountRemovalPending)) {
        // Built by hand so that Escape is admitted on the home page; `cancelOperation` then sends
        // it to `handleSurfaceInteraction`, whose removal and card checks consume it before any
        // stage change.
        SurfaceVisibleActionSafetyContract contract;
        contract.id = action;
        contract.semantics = SurfaceVisibleActionSemantics::localNavigation;
        contract.binding = SurfaceFoundationBinding::localReady();
        contract.isEnabled = true;
        contract.reason = std::string(kAccountCardCancelReason);
        contract.accessibilityHint = std::string(SurfaceVisibleActionSafetyCatalog::kLocalNavigationHint);
        return contract;
    }
    // Focus matters only for Space, which is enabled on the expand control alone; every other
    // action passes true.
    const bool contextEnabled =
        action != ID::panelSpace || focusedShellControl_ == boundary::SurfaceFocusTarget::expand;
    return SurfaceVisibleActionSafetyCatalog::navigationEntry(action, stage, contextEnabled);
}

bool PreviewPanelCoordinator::activateFocusedShellPrimaryControl(const SurfaceVisibleActionSafetyContract& safety) {
    if (!model_->productNotchVisible() || safety.id != SurfaceVisibleActionID::panelSpace ||
        !SurfaceMorphShellRules::performs(safety)) {
        return false;
    }
    // Checked again although the contract already depended on it, because the focus may have moved
    // since the contract was made.
    if (focusedShellControl_ != boundary::SurfaceFocusTarget::expand) return false;
    const auto stage = model_->state().stage;
    if (stage != SurfaceStage::presence && stage != SurfaceStage::quick) return false;
    request(SurfaceRequest::expand(), model_->motionPreference(), PreviewSurfaceInteractionOrigin::assistiveActivation);
    return true;
}

// With no callback installed this answers false, and the Escape chain moves on to its next link.
bool PreviewPanelCoordinator::cancelNativeMenu() { return onCancelNativeMenu && onCancelNativeMenu(); }

bool PreviewPanelCoordinator::defersEscapeToWorkspaceDrag() const { return model_->workspaceFacts().moduleDragInFlight; }

bool PreviewPanelCoordinator::cancelTextEntry() {
    if (!model_->productNotchVisible()) return false;
    // Read before the quick note is considered: if a presentation lies over the note, Escape
    // closes that first and the surface stays open.
    const bool owned = surfaceHasOwnedPresentation();
    const auto& quickNote = model_->presentationHooks().quickNoteEditorFocused;
    if (quickNote && quickNote() && !owned) {
        // The pointer resting on the surface as it collapses is no new visit.
        accountFocusLossPointer_ = displays_.mouseLocation();
        request(SurfaceRequest::request(SurfaceStage::presence), model_->motionPreference(),
                PreviewSurfaceInteractionOrigin::escape);
        return true;
    }
    // A pending removal counts as a text entry of the surface, yet none of
    // the presentations below closes it: it is left to the account card's
    // contract, which cancels it, rather than answered as done.
    if (model_->workspaceFacts().accountRemovalPending) return false;
    if (!owned) return false;
    return dismissOwnedPresentation(true);
}

void PreviewPanelCoordinator::cancelOperation(const SurfaceVisibleActionSafetyContract& safety) {
    if (!SurfaceMorphShellRules::performs(safety)) return;
    handleSurfaceInteraction(SurfaceStage2InteractionEvent::escape, model_->motionPreference());
}

// Makes no stage request; the press only moves the model's focus to the clipboard card.
void PreviewPanelCoordinator::explicitPointerFocus() { model_->focusWorkspaceClipboardCard(); }

} // namespace tessory::app
