// The panel model's pages, the workspace's navigation guards, the projections
// and the quit confirmation: the model holds the values, the decisions decide.

#include "Surface/decisions/SurfacePageRouting.hpp"
#include "AccountController/ZudoRerazAccountController.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

using boundary::SurfaceStage;

namespace {

// Changes the panel's pages and guards what may interrupt work in the workspace, quit the
// application or install an update. Most guards collect the held flags into one facts value, ask a
// routing or gate decision, and then apply or report the answer. A page change becomes a list of
// steps whose clean-ups run after the new page is stored. Setters ignore an equal value, then
// store, raise the content revision where content changed, and publish. The update lease is taken
// from the clipboard, then from the accounts, and only then is the panel locked.
constexpr const char* kArrangementNotice = "请先完成或取消模块排列。";

} // namespace

// ---- pages ----

void PreviewSurfaceModel::setProductPage(const std::string& page) {
    // All facts are gathered before any step runs, so the route is decided from the state on
    // entry, although applying a step can change that state. The steps are then applied in the
    // order given.
    SurfacePageChange change;
    change.oldPage = productPage_;
    change.newPage = page;
    change.isolatedClipboard = runtime_.isolatedClipboard;
    const auto facts = workspaceFacts();
    change.permitsHomeDeparture = WorkspaceNavigationGates::permitsCardTransition(facts, std::nullopt, true, true);
    change.workspaceDepartureBlocked = WorkspaceNavigationGates::departureBlocked(facts);
    change.externalConfigurationPickerInFlight = facts.externalConfigurationPickerInFlight;
    // Without the hook the credential editor counts as not active.
    change.aiCredentialEditorActive =
        presentationHooks_.aiCredentialEditorActive && presentationHooks_.aiCredentialEditorActive();
    for (const auto& step : SurfacePageRouting::route(change)) applyPageStep(step);
}

void PreviewSurfaceModel::applyPageStep(const SurfacePageStep& step) {
    // A step that is put back leaves the page and everything open on it untouched, and at most
    // tells the user why.
    if (step.outcome == SurfacePageStep::Outcome::putBack) {
        if (step.reportBlockedDeparture) reportBlockedWorkspaceDeparture();
        return;
    }
    if (step.outcome != SurfacePageStep::Outcome::accepted) return;
    // Stored before the clean-ups, because some of them publish on their own, such as closing the
    // profile or the dock picker, and observers would otherwise still see the old page.
    productPage_ = step.page;
    if (step.cancelIconColorEditor) cancelProductIconColorEditor();
    // The section's own change: what the left section had open ends.
    if (step.resetSettingsSection && settingsSection_ != ProductSettingsSection::panel) {
        settingsSection_ = ProductSettingsSection::panel;
        cancelProductIconColorEditor();
        bumpContentRevision();
    }
    if (step.endAICredentialEditor && presentationHooks_.endAICredentialEditor) presentationHooks_.endAICredentialEditor();
    // The revision is raised only if a module or its detail was really open, so going from one
    // closed page to another does not count as an extra change of content.
    if (step.closeHomeWorkspace && (workspaceFacts_.expandedModule || workspaceDetailPresented_)) {
        workspaceFacts_.expandedModule.reset();
        workspaceDetailPresented_ = false;
        bumpContentRevision();
    }
    // The profile lives on the home page only.
    if (step.closeHomeWorkspace && step.page != SurfacePageRouting::kHome) closeWorkspaceUserProfile();
    // The dock picker belongs to the home page too. When it is already closed, the setter returns
    // without publishing.
    if (step.page != SurfacePageRouting::kHome) setWorkspaceDockPickerPresented(false);
    if (step.recordNavigationEvent && diagnostics_) {
        diagnostics_->event(storage::DiagnosticModule::panel, storage::DiagnosticOperation::navigation,
                            storage::DiagnosticPhase::transition, storage::DiagnosticOutcome::succeeded,
                            storage::DiagnosticFailure::none, storage::DiagnosticSource::user);
    }
    if (step.refreshDiagnosticStatus && presentationHooks_.refreshDiagnosticStatus) {
        presentationHooks_.refreshDiagnosticStatus();
    }
    if (step.cancelExternalConfiguration) cancelExternalConfigurationSelection();
    // The cleared removal confirmation counts as one change of content, the
    // new page as another.
    if (step.clearAccountSelection) {
        // A pending removal is withdrawn through its hook before the card collapses, so no
        // confirmation is left for a card that is no longer open.
        if (workspaceFacts_.accountRemovalPending && presentationHooks_.cancelAccountRemoval) {
            presentationHooks_.cancelAccountRemoval();
        }
        collapseAccountCard();
        bumpContentRevision();
    }
    if (step.hideClipboardList && presentationHooks_.hideClipboard) presentationHooks_.hideClipboard();
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    published();
    // Told last, after the new page is published, so that whatever the updater reads in response
    // is the finished state.
    if (step.notifyUpdater && presentationHooks_.notifyUpdater) presentationHooks_.notifyUpdater();
}

// ---- workspace navigation ----

WorkspaceNavigationFacts PreviewSurfaceModel::workspaceFacts() const {
    // Works on a copy and overwrites four fields with values derived at this moment. Writing those
    // fields through updateWorkspaceFacts therefore has no effect on the decisions, and code that
    // reads the stored member directly does not see the derived values.
    auto facts = workspaceFacts_;
    facts.homePage = productPage_ == SurfacePageRouting::kHome;
    facts.aiWorkspacePage = productPage_ == SurfacePageRouting::kAIWorkspace;
    facts.updateInstallationLocked = updateInstallationLocked_;
    // The account controller at work: an operation under way, the desktop
    // application being opened, or a recovery review running.
    facts.accountControllerEngaged = zudoRerazState_.phase != ZudoRerazSurfaceState::Phase::idle ||
                                     zudoRerazState_.appLaunchInProgress || zudoRerazState_.reviewingAccountRecovery;
    return facts;
}

// The detail follows the expanded module only when that module changes. Going from none to notes
// presents the detail; a change that touches just the enabled modules leaves the detail as it was.
// The revision is raised and published on every call, even if the callback alters nothing.
void PreviewSurfaceModel::updateWorkspaceFacts(const std::function<void(WorkspaceNavigationFacts&)>& change) {
    const auto before = workspaceFacts_.expandedModule;
    change(workspaceFacts_);
    if (workspaceFacts_.expandedModule != before) workspaceDetailPresented_ = workspaceFacts_.expandedModule.has_value();
    bumpContentRevision();
    announceFactChange();
    published();
}

// Ends what belongs to a module that is being switched off before the new set is stored: the open
// profile, the observed music title and a running read of the notes overview. An empty set ends
// all three.
void PreviewSurfaceModel::applyWorkspaceModuleSelection(const std::set<WorkspaceModule>& enabled) {
    if (!enabled.contains(WorkspaceModule::user)) closeWorkspaceUserProfile();
    if (!enabled.contains(WorkspaceModule::music)) observedMusicTitle_.reset();
    if (!enabled.contains(WorkspaceModule::notes) && presentationHooks_.cancelNotesOverviewRead) {
        presentationHooks_.cancelNotesOverviewRead();
    }
    updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) { facts.enabledModules = enabled; });
    refreshProductPresentation();
}

bool PreviewSurfaceModel::workspaceDepartureBlocked() const {
    return WorkspaceNavigationGates::departureBlocked(workspaceFacts());
}

// Asking can have a visible effect: a refusal by the departure guard reports itself to the user.
// Other refusals return false without a word.
bool PreviewSurfaceModel::permitsHomePageChange(std::string_view page) {
    using Change = WorkspaceNavigationGates::HomePageChange;
    const auto change = WorkspaceNavigationGates::homePageChange(
        workspaceFacts(), userQuitConfirmation_.state == UserQuitConfirmation::State::inactive, page);
    if (change == Change::refusedByDeparture) reportBlockedWorkspaceDeparture();
    return change == Change::permitted;
}

void PreviewSurfaceModel::reportBlockedWorkspaceDeparture() {
    // Notes work reports through the notes controller's own notice; the
    // arrangement or a drag, when either holds, says so alone.
    if (!workspaceFacts_.moduleDragInFlight && !workspaceFacts_.arrangementUnlocked) {
        if (notesDepartureReporter_) notesDepartureReporter_();
        return;
    }
    // Reached when the arrangement is unlocked or a module is being dragged. It takes precedence
    // over a notes reason that may hold at the same time.
    setProductNotice(std::string(product::ProductStrings::text(kArrangementNotice, resolvedLanguage()).view()));
}

// Announces and publishes but leaves the content revision alone, as the dock picker's setter below
// does.
void PreviewSurfaceModel::setWorkspaceDetailPresented(bool presented) {
    if (workspaceDetailPresented_ == presented) return;
    workspaceDetailPresented_ = presented;
    announceFactChange();
    published();
}

void PreviewSurfaceModel::setWorkspaceDockPickerPresented(bool presented) {
    if (workspaceFacts_.dockPickerPresented == presented) return;
    // Only opening is conditional: no module may be expanded, the dock must show its add button
    // and dock interaction must be permitted. Closing passes straight on, so the picker can be
    // dismissed in whatever state the panel is.
    if (presented && (workspaceFacts_.expandedModule || !workspaceLauncherDock(productPage_ == "home").showsAddButton ||
                      !permitsWorkspaceDockInteraction())) {
        return;
    }
    workspaceFacts_.dockPickerPresented = presented;
    announceFactChange();
    published();
}

bool PreviewSurfaceModel::workspaceDockPickerShown() const {
    // The stored flag alone is not enough. If the add button goes or interaction stops being
    // permitted, the picker is hidden while the flag stays set, and it shows again once the
    // conditions return.
    return workspaceFacts_.dockPickerPresented && workspaceLauncherDock(productPage_ == "home").showsAddButton &&
        permitsWorkspaceDockInteraction();
}

bool PreviewSurfaceModel::permitsWorkspaceDockInteraction() const {
    const auto profile = workspaceProfileFacts();
    // One snapshot serves both the dock facts and the navigation facts, so the gate does not weigh
    // two different moments against each other.
    const WorkspaceDockInteractionFacts dock{
        .workspaceFullyExpanded = renderedMotion_.chrome().value().workspaceFullyExpanded,
        .naturalModalShown = hasNaturalModal(),
        .quitConfirmationInactive = profile.quitConfirmationInactive,
        .surfaceTextEntry = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true),
    };
    return WorkspaceNavigationGates::permitsDockInteraction(profile.navigation, dock);
}

bool PreviewSurfaceModel::workspaceHoverExitTransactionInFlight() const {
    // The profile's facts carry its own answer for an open profile.
    return WorkspaceNavigationGates::hoverExitTransactionInFlight(workspaceProfileFacts().navigation);
}

bool PreviewSurfaceModel::permitsWorkspaceTermination() {
    using Verdict = WorkspaceNavigationGates::TerminationVerdict;
    // The draft is stored only once neither the permission prompt nor a
    // quick save holds the quit; the flush can change what the notes hold.
    const auto before = workspaceFacts();
    // The chain stops at the first false term, so the draft is not flushed while a prompt or a
    // quick save is open. In that case, and when there is no flush at all, the flag is false and
    // the verdict rests on the facts alone.
    const bool flushFailed = !before.permissionRequestInFlight && !before.notesQuickSaveInFlight &&
                             quickDraftFlush_ && !quickDraftFlush_();
    // The facts are read again instead of reusing the earlier ones, as a flush that has just
    // stored the draft may have lifted the reason to refuse.
    switch (WorkspaceNavigationGates::termination(workspaceFacts(), flushFailed)) {
    case Verdict::permitted: return true;
    case Verdict::refusedByDeparture: reportBlockedWorkspaceDeparture(); return false;
    case Verdict::refusedByNotes:
        // Goes straight to the notes reporter. The general report would show the arrangement
        // notice instead if an arrangement or a drag happened to be under way.
        if (notesDepartureReporter_) notesDepartureReporter_();
        return false;
    case Verdict::refusedSilently: return false;
    }
    return false;
}

// ---- projections ----

void PreviewSurfaceModel::setCodexHealth(CodexHealthSurfaceProjection health) {
    // Compared before the move, so an unchanged projection neither raises the revision nor wakes
    // the observers. The three setters below keep the same rule.
    if (health == codexHealth_) return;
    codexHealth_ = std::move(health);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setOperationalHealthEvidence(OperationalHealthSupportEvidenceSurfaceProjection evidence) {
    if (evidence == operationalHealthEvidence_) return;
    operationalHealthEvidence_ = std::move(evidence);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setAccountSeats(AccountSeatPoolSurfaceProjection seats) {
    if (seats == accountSeats_) return;
    accountSeats_ = std::move(seats);
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setStorageBootstrap(StorageBootstrapSurfaceProjection bootstrap) {
    if (bootstrap == storageBootstrap_) return;
    storageBootstrap_ = std::move(bootstrap);
    bumpContentRevision();
    published();
}

// ---- settings ----

bool PreviewSurfaceModel::ownsExternalConfigurationContext() const {
    // All seven conditions must hold at once: both parts of the panel visible, the control center
    // on its settings page, and no account import, update lock or quit that holds the surface.
    return productNotchVisible_ && productSurfaceVisible_ && state_.stage == SurfaceStage::controlCenter &&
           productPage_ == SurfacePageRouting::kSettings && !workspaceFacts_.accountImportPresented &&
           !updateInstallationLocked_ && !userQuitConfirmation_.holdsSurface();
}

// ---- quit and updates ----

void PreviewSurfaceModel::setUserQuitConfirmation(UserQuitConfirmation confirmation) {
    // An equal confirmation returns here, so the clean-ups below do not run again for a quit
    // already under way.
    if (confirmation == userQuitConfirmation_) return;
    // Copied, not moved, because the next line still asks the argument whether it holds the
    // surface.
    userQuitConfirmation_ = confirmation;
    if (confirmation.holdsSurface()) {
        // A quit on its way: a switch the user clicked but that has not begun
        // is dropped, and nothing else is left waiting for an answer.
        if (zudoReraz_) zudoReraz_->retirePendingManualSwitch();
        cancelExternalConfigurationSelection();
        cancelProductIconColorEditor();
    }
    bumpContentRevision();
    published();
}

void PreviewSurfaceModel::setUpdateInstallationLocked(bool locked) {
    if (updateInstallationLocked_ == locked) return;
    // Set before the clean-ups, so whatever they trigger already finds the panel locked. Unlocking
    // runs no clean-up and does not bring back what the lock closed.
    updateInstallationLocked_ = locked;
    // An installation takes the panel as it stands: no choice of a
    // configuration file, colour edit or expanded account card outlives it.
    if (locked) {
        cancelExternalConfigurationSelection();
        cancelProductIconColorEditor();
        collapseAccountCard();
    }
    bumpContentRevision();
    announceFactChange();
    published();
}

UpdateInstallationFacts PreviewSurfaceModel::updateInstallationFacts() const {
    // The stored flags suffice here, since none of the fields that workspaceFacts derives is used;
    // the page is compared on its own below.
    const auto& workspace = workspaceFacts_;
    UpdateInstallationFacts facts;
    facts.fileReceptionBusy = workspace.fileReceptionBusy;
    facts.fileReceptionStopped = presentationHooks_.fileReceptionStopped && presentationHooks_.fileReceptionStopped();
    facts.notesQuickSaveInFlight = workspace.notesQuickSaveInFlight;
    facts.notesBlocksDeparture = workspace.notesBlocksDeparture;
    facts.notesDraftPresent = workspace.notesDraftPresent;
    facts.userProfilePresented = workspace.userProfilePresented;
    facts.myTessoryPage = productPage_ == SurfacePageRouting::kMyTessory;
    facts.permissionRequestInFlight = workspace.permissionRequestInFlight;
    facts.externalConfigurationPickerInFlight = workspace.externalConfigurationPickerInFlight;
    facts.collaborationInteractionInFlight = collaborationInteractionInFlight_;
    facts.integrationInteractionInFlight = integrationInteractionInFlight_;
    if (clipboardLease_.blockReason) facts.clipboardBlockReason = clipboardLease_.blockReason();
    // With an isolated clipboard the account gate is left out. Taking and releasing the lease test
    // the same condition, and the three must stay alike, or a gate could be taken and not given
    // back.
    if (zudoReraz_ && !runtime_.isolatedClipboard) {
        facts.accountBlockReason = zudoReraz_->updateInstallationGate().updateInstallationBlockReason();
    }
    return facts;
}

std::optional<UpdateInstallationWait> PreviewSurfaceModel::updateInstallationWaitReason() const {
    return UpdateInstallationGates::waitReason(updateInstallationFacts());
}

// Takes everything or nothing. If the clipboard agrees and the account gate then refuses, the
// clipboard is released again, false is returned and the panel is never locked.
bool PreviewSurfaceModel::acquireUpdateInstallationLease() {
    if (UpdateInstallationGates::refusesLease(updateInstallationFacts())) return false;
    // The clipboard history first: it refuses while its own work runs, and
    // once it holds, nothing reads the clipboard until the lease ends.
    if (clipboardLease_.acquire && !clipboardLease_.acquire()) return false;
    if (zudoReraz_ && !runtime_.isolatedClipboard &&
        !zudoReraz_->updateInstallationGate().acquireUpdateInstallationLease()) {
        if (clipboardLease_.release) clipboardLease_.release();
        return false;
    }
    // Locked last, once both leases are held, because the release relies on this flag to know that
    // there is something to give back.
    setUpdateInstallationLocked(true);
    return true;
}

void PreviewSurfaceModel::releaseUpdateInstallationLease() {
    // A second release finds the lock already off and stops here, so neither lease is given back
    // twice.
    if (!updateInstallationLocked_) return;
    if (zudoReraz_ && !runtime_.isolatedClipboard) {
        zudoReraz_->updateInstallationGate().releaseUpdateInstallationLease();
    }
    // The history is given back once the panel is unlocked: it reads the
    // lock when it takes up its context again.
    setUpdateInstallationLocked(false);
    if (clipboardLease_.release) clipboardLease_.release();
}

} // namespace tessory::app
