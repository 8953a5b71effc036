#pragma once
// The one object between the pure stage machine and the floating panel on
// screen. A request (a click, a menu choice, wake, the coordinator's own
// handling) goes through `request`: the coordinator works out the effective
// motion, reads what is on screen, lets the model plan and publish the new
// state, then commits it to the window: it chooses the display and the frame,
// snaps or morphs the contour, shows or hides the panel, applies the keyboard
// policy, and confirms the visibility once the motion has settled.
//
// Every commit takes a new animation token and every wake a new generation;
// timer firings and completions that carry an older one do nothing. Once
// termination begins, `surfaceInteractionStopped` stays set and requests
// report illegal plans without touching the window.
//
// No timer runs while the surface rests collapsed or hidden: the frame timer
// runs only while a morph is being sampled, the pointer sampler only while the
// surface is fully open or moving, the wake timer only for 0.12 s after a
// wake.
//
// Main thread only: the scheduler's callbacks and posted jobs run on its main
// executor. The coordinator owns the panel, the model and the contour animator.

#include "CollaborationCore/integrations/LocalIntegrationRefresh.hpp"
#include "Surface/files/SurfaceFileDragHost.hpp"
#include "Surface/coordinator/SurfaceHoverTracker.hpp"
#include "Surface/decisions/SurfaceHoverRules.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/contour/PreviewSurfacePanelHandle.hpp"
#include "Surface/contour/SurfaceNativeMaskAnimator.hpp"
#include "Surface/projections/AccountSeatPoolSurfaceAdapter.hpp"
#include "Surface/projections/CodexHealthSurfaceProjection.hpp"
#include "Surface/shell/SurfaceVisibleActionSafety.hpp"
#include "TessoryAppBoundary/surface/SurfaceDisplayAdapter.hpp"
#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage2InteractionReducer.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryPlatform/runtime/Executor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class CodexCurrentAccountSurfaceReading;
class SurfaceTerminationBarrier;

class PreviewPanelCoordinator {
public:
    using PanelFactory = std::function<std::unique_ptr<PreviewSurfacePanelHandle>(PreviewPanelCoordinator&)>;

    static constexpr std::chrono::nanoseconds kFrameInterval{16'666'667};
    static constexpr std::chrono::milliseconds kWakeDelay{120};
    // How often termination looks whether a diagnostics export has ended.
    static constexpr std::chrono::milliseconds kDiagnosticsExportPollInterval{50};

    struct Dependencies {
        // Timers and the main queue; its executor is the main thread.
        platform::Scheduler* scheduler = nullptr;
        SurfaceDisplayEnvironment* displays = nullptr;
        // Builds the panel on first use.
        PanelFactory makePanel;
        // May be null: nothing is recorded.
        std::shared_ptr<storage::ProductDiagnostics> diagnostics;
        // May be null: preferences keep their defaults and nothing is stored.
        std::shared_ptr<product::ProductPreferenceStore> preferences;
        // What the panel model builds the account controller with.
        PreviewRuntimeDependencies runtime;
        // Forces reduced motion when set to reduceMotion.
        std::optional<boundary::SurfaceMotionPreference> motionPreferenceOverride;
        // A display chosen at launch by its stable index; start-up gives none,
        // and while none the display is chosen by the placement rules alone.
        std::optional<boundary::PreviewSurfaceDisplayLaunchSelection> initialDisplaySelection;
        // Where the seat pool's file reads run; null: the seat pool is never read.
        platform::Executor* workers = nullptr;
        // Null: the seat pool stays unavailable and no seat can be proposed.
        std::shared_ptr<const AccountSeatPoolSurfaceReading> accountSeatReader;
        std::shared_ptr<const AccountSeatPreferenceSelecting> accountSeatPreferenceSelector;
        // Kept for the run and never asked: the panel shows the current
        // account's start projection throughout.
        std::shared_ptr<const CodexCurrentAccountSurfaceReading> codexCurrentAccountReader;
        // Finds the local integrations on `workers`; null: the list is never refreshed.
        std::shared_ptr<collaboration::LocalIntegrationDiscovering> integrationDiscoverer;
        // Reads the Codex host's health on `workers` after each integration
        // refresh; null: the health the start read stays.
        std::function<CodexHealthSurfaceProjection()> codexHealthDiscoverer;
    };

    explicit PreviewPanelCoordinator(Dependencies dependencies);
    ~PreviewPanelCoordinator();
    PreviewPanelCoordinator(const PreviewPanelCoordinator&) = delete;
    PreviewPanelCoordinator& operator=(const PreviewPanelCoordinator&) = delete;

    PreviewSurfaceModel& surfaceModel() noexcept { return *model_; }
    const PreviewSurfaceModel& surfaceModel() const noexcept { return *model_; }
    // The timers of the surface, for the panel window's own.
    platform::Scheduler& scheduler() noexcept { return scheduler_; }

    // The entry of every change of stage; returns the plan the model applied.
    boundary::SurfaceTransitionPlan request(const boundary::SurfaceRequest& request,
                                            boundary::SurfaceMotionPreference motion,
                                            boundary::PreviewSurfaceInteractionOrigin origin);
    // Called once when launching has finished, before the first request.
    void prepareInitialSurface();
    void setProductNotchVisible(bool visible);

    // A pointer or keyboard event reduced at the current stage.
    void handleSurfaceInteraction(boundary::SurfaceStage2InteractionEvent event,
                                  boundary::SurfaceMotionPreference motion);
    // An admitted single or double click on the visible surface.
    void handleShellClickCandidate(int clickCount);
    // Whether a click on the shell may act now: the notch shown, the stage
    // presence or quick.
    bool admitsShellClick() const;
    // The pointer entered or left the panel. Where the pointer is decides, not
    // `inside`: on the visible contour it expands the surface (when `inside`);
    // off it, once armed, it collapses an open surface after the hover-exit
    // delay, unless it comes back or something holds the surface.
    // `motion` is the shell's own when the shell reports the pointer, the
    // last applied one otherwise.
    void pointerHoverChanged(bool inside, std::optional<boundary::SurfaceMotionPreference> motion = std::nullopt);
    // The motion the shell asks for now: reduced when the system, the launch
    // override or the animation preference asks for it.
    boundary::SurfaceMotionPreference shellMotion() const;
    // Whether a point of the panel's view lies on the visible surface.
    bool containsSurfaceLocation(double viewX, double viewY) const;

    // ---- the panel's keys and actions ----
    // A key went down or up on the panel: a waiting exit starts over.
    void keyInput() { hover_.resetDwell(); }
    // The contract the panel asks before it acts (never nothing): an
    // expanded account card or a pending removal on the home page lets
    // Escape cancel it; everything else is the catalogue's at this stage.
    SurfaceVisibleActionSafetyContract navigationSafety(SurfaceVisibleActionID action) const;
    // Space on the focused expand control at presence or quick expands the
    // surface; true when it acted.
    bool activateFocusedShellPrimaryControl(const SurfaceVisibleActionSafetyContract& safety);
    // The shell control that has the keyboard, as the views report it.
    void setFocusedShellControl(std::optional<boundary::SurfaceFocusTarget> target) { focusedShellControl_ = target; }
    const std::optional<boundary::SurfaceFocusTarget>& focusedShellControl() const noexcept {
        return focusedShellControl_;
    }
    // The Escape chain, link by link; each answers whether it took the key.
    // A menu of the application's own that is open: closed.
    bool cancelNativeMenu();
    std::function<bool()> onCancelNativeMenu;
    // A text entry or a presentation of the surface's own: the first closed.
    bool cancelTextEntry();
    // An admitted Escape past both: the escape event.
    void cancelOperation(const SurfaceVisibleActionSafetyContract& safety);
    // A module card being dragged owns Escape.
    bool defersEscapeToWorkspaceDrag() const;
    // An admitted press on the surface made the panel key.
    void explicitPointerFocus();
    // Ends a running diagnostics export as cancelled (Escape over the settings).
    std::function<void()> onCancelDiagnosticExport;

    // The panel's window was exposed or covered. X11 reports no occlusion:
    // a window the server no longer exposes (unmapped, on another desktop,
    // minimised, or covered where the compositor says so) counts as covered,
    // and the surface is then not visible: its feedback and motion stop.
    void windowDidChangeOcclusionState(bool exposed);
    // The panel lost the keyboard: while the own account's sign-in waits for
    // its code the control centre collapses to the strip (a passive
    // collapse), and a pointer that stays where it was does not reopen it.
    void windowDidResignKey();

    // The displays changed (added, removed, moved, rescaled): re-place at once.
    void reconcileDisplayPlacement();
    // The machine woke: re-place 0.12 s later (several wakes give one).
    void scheduleWakeReconcile();

    // ---- pages ----
    // Opens a page in the control centre; a page the model refuses leaves the
    // surface as it is.
    void openProductPage(const std::string& page);
    // A click on a clipboard row of the workspace home: the panel takes the
    // keyboard focus, so the copy may touch the clipboard.
    void activateClipboardHomeCopy();
    // What the AI workspace says of the credential the user may be typing in it.
    struct AIWorkspaceRevealFacts {
        bool protectsCredentialEntry = false;
        bool hasCredentialDraft = false;
    };
    // An opened offer alert asks for the AI workspace: it opens in the control
    // centre with the keyboard unless the panel is busy with something the
    // user must finish (a drag, a dialog, an update, the quit question, a
    // text entry, the add-account choice, a blocked departure, a credential
    // being typed on that page). `beforeOpening` runs just before the page
    // opens. True when the page is shown.
    bool revealAIWorkspace(const AIWorkspaceRevealFacts& ai, const std::function<void()>& beforeOpening = {});

    // ---- file drags ----
    // The window hands its dragging messages to this host.
    SurfaceFileDragHost& fileDragHost() noexcept { return fileDrag_; }
    // A file drag started on the surface: the home page opens in tray mode
    // in the control centre, so that the drop zones are on screen; what it
    // replaced is kept until the drag ends.
    void fileDragEntered();
    // The drag ended: a drop leaves the surface where it is; otherwise the
    // page, content mode and stage come back.
    void fileDragFinished(bool accepted);
    bool fileDragHoldsSurface() const noexcept { return fileDragRestoreState_.has_value(); }

    // ---- seats and pickers ----
    // Reads the seat pool again off the main thread; the model shows the new
    // picture once it has come back (nothing when the coordinator is gone).
    void refreshAccountSeatProjection();
    // Prepares proposing `target` as the preferred seat for new tasks; one
    // preparation at a time. A seat that needs the user's confirmation gets
    // a notice (the confirmation is not offered in the panel); one already
    // preferred, or a failed preparation, reads the seat pool again.
    void requestPreferredAccountSeatSelection(const AccountSeatPreferenceSelectionTarget& target);
    bool accountSeatPreferenceInteractionInFlight() const noexcept { return accountSeatPreferenceInFlight_; }
    // The project and storage folder pickers are not offered in the panel:
    // each choice says so in the notice.
    void chooseCollaborationProject();
    void chooseStorageFolder();
    // One discovery of the local integrations at a time, on the workers,
    // followed there by a read of the Codex host's health; the model takes
    // both back on the main thread together.
    void refreshIntegrations();
    bool integrationInteractionInFlight() const noexcept { return integrationInteractionInFlight_; }
    // Re-reads the selected project's status board, one refresh at a time;
    // nothing while no project is selected (nothing selects one yet).
    void refreshCollaboration();
    bool collaborationInteractionInFlight() const noexcept { return collaborationInteractionInFlight_; }
    const std::optional<std::string>& selectedCollaborationProjectRoot() const noexcept {
        return selectedCollaborationProjectRoot_;
    }

    // ---- quit ----
    // Shows the in-panel quit confirmation over the expanded surface.
    void requestUserQuit();
    // True when a confirmation was shown or committed.
    bool cancelUserQuitIfPresented();
    // Confirms a shown confirmation; `onConfirmedUserQuit` then ends the application.
    void confirmUserQuit();
    // Whether a quit may be confirmed from the status menu while the notch is hidden.
    bool canConfirmHiddenQuit() const;
    std::function<void()> onConfirmedUserQuit;
    // The termination waits for the file tray's reception and the clipboard
    // history: each answers true when nothing runs, else calls its completion
    // once its work has ended. Unset: nothing to wait for.
    std::function<bool(std::function<void()>)> prepareFilesForTermination;
    std::function<bool(std::function<void()>)> prepareClipboardForTermination;

    // Stops interaction for good and takes the surface off screen, then waits
    // for the file tray, the clipboard and a running diagnostics export.
    // Answers true when nothing is left to wait for (`completion` is then
    // dropped); else calls `completion` once, when the last has finished.
    bool prepareForTermination(std::function<void()> completion);
    void invalidateStorageSession();
    // Destroys the panel (the views with it); the model stays. For the end of
    // the process, when the views' sources go away before the model.
    void closePanel();
    bool surfaceInteractionStopped() const noexcept { return surfaceInteractionStopped_; }

    // Called after each drawn frame of the contour and when a commit settles.
    std::function<void()> onContourFrame;
    std::function<void(boundary::SurfaceStage)> onStageSettled;

    // ---- for tests ----
    std::uint64_t latestAnimationToken() const noexcept { return latestAnimationToken_; }
    bool frameTimerRunning() const noexcept { return surfaceFrameTimer_.isActive(); }
    bool wakeReconcilePending() const noexcept { return pendingWakeReconcile_.isActive(); }
    bool pointerSamplingRunning() const noexcept { return hover_.sampling(); }
    bool pointerExitArmed() const noexcept { return hover_.armed(); }
    PreviewSurfacePanelHandle* panel() noexcept { return panel_.get(); }
    const SurfaceNativeMaskAnimator& nativeMask() const noexcept { return nativeMask_; }
    const std::optional<boundary::SurfaceDisplayRect>& surfaceEnvelopeFrame() const noexcept {
        return surfaceEnvelopeFrame_;
    }
    const std::optional<std::string>& selectedDisplayID() const noexcept { return selectedDisplayID_; }

private:
    struct FrameAnimation {
        std::uint64_t token = 0;
        double startedUptime = 0;
        double duration = 0;
        boundary::SurfaceDisplayRect target;
        double cornerRadius = 0;
        double targetExpansion = 0;
        double launcherHeight = 0;
        double scale = 1;
    };

    PreviewSurfacePanelHandle& existingOrCreatePanel();
    boundary::SurfaceMotionPreference effectiveMotion(boundary::SurfaceMotionPreference motion) const;
    void applyCommittedState(PreviewSurfacePanelHandle& panel, boundary::SurfaceMotionPreference motion,
                             boundary::PreviewSurfaceInteractionOrigin origin,
                             const std::optional<std::string>& invocationDisplayID);
    void frameTimerFired(const FrameAnimation& animation);
    void finishVisibility(std::uint64_t token);
    void suppressSurfacePresentation();
    void applyKeyPolicy(PreviewSurfacePanelHandle& panel, boundary::PreviewSurfaceInteractionOrigin origin);
    void takeOffScreen(PreviewSurfacePanelHandle& panel);
    void publishRendered(const std::function<void(boundary::SurfaceRenderedMotionValue&)>& change);
    void finishPresentationScope(storage::DiagnosticOutcome outcome, storage::DiagnosticFailure failure,
                                 std::optional<std::uint64_t> onlyToken = std::nullopt);
    std::optional<storage::DiagnosticScope> openPresentationScope();
    void setSurfaceVisible(bool visible);
    void schedulePendingProductFactsReconcile();
    void reconcilePendingProductFacts();
    void productFactsChanged();
    // Hover and pointer sampling.
    std::optional<bool> visibleSurfacePointContainment(const boundary::SurfaceDisplayPoint& point,
                                                       bool forHover) const;
    bool hoverExitBlocked() const;
    bool ownsWorkspaceNavigationPage() const;
    bool cancelWorkspaceNavigationPageIfPresented();
    // A presentation of the surface's own is shown: a text entry, the add
    // choice, a card, its detail, the profile or a navigation page.
    bool surfaceHasOwnedPresentation() const;
    // Escape over such a presentation: the first that applies is closed.
    bool dismissOwnedPresentation(bool includingDiagnosticExport);
    bool cancelWorkspaceCardPresentationIfPresent();
    // Closes the profile, or leaves the page of the application's own account.
    bool cancelAccountFoundationTextEntryIfPresented();
    SurfacePointerSamplingFacts pointerSamplingFacts() const;
    void refreshSurfacePointerSampling();
    void stopSurfacePointerSampling();
    void samplePointer();
    void waitForDiagnosticsExport(std::shared_ptr<SurfaceTerminationBarrier> barrier);
    double uptimeSeconds() const;

    // Geometry of the surface on its display.
    boundary::SurfacePresentationValues presentationValues(const PreviewSurfacePanelHandle& panel) const;
    boundary::SurfaceDisplayRect currentPresentationFrame(const PreviewSurfacePanelHandle& panel) const;
    std::optional<boundary::SurfaceDisplayRect> displayTargetFrame(PreviewSurfacePanelHandle& panel,
                                                                   const std::optional<std::string>& invocation);
    QSizeF surfaceLauncherSize() const;

    platform::Scheduler& scheduler_;
    SurfaceDisplayEnvironment& displays_;
    PanelFactory makePanel_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    std::optional<boundary::SurfaceMotionPreference> motionPreferenceOverride_;
    // Jobs posted to the main queue check it before touching the coordinator.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::unique_ptr<PreviewSurfaceModel> model_;
    boundary::SurfaceDisplayAdapter displayAdapter_;
    SurfaceNativeMaskAnimator nativeMask_;
    std::unique_ptr<PreviewSurfacePanelHandle> panel_;

    std::uint64_t latestAnimationToken_ = 0;
    platform::TimerHandle surfaceFrameTimer_;
    std::optional<std::pair<std::uint64_t, storage::DiagnosticScope>> nativePresentationDiagnostic_;
    bool surfaceInteractionStopped_ = false;
    bool pendingProductFactsResize_ = false;
    // At the last facts reconcile the surface showed a presentation of its own.
    bool textEntryHeldSurface_ = false;
    int surfaceRequestCommitDepth_ = 0;
    bool productFactsReconcileScheduled_ = false;
    double targetBackingScale_ = 1;
    std::optional<boundary::SurfaceDisplayRect> surfaceEnvelopeFrame_;
    std::optional<std::string> selectedDisplayID_;
    platform::TimerHandle pendingWakeReconcile_;
    std::uint64_t wakeReconcileGeneration_ = 0;
    SurfaceHoverTracker hover_{scheduler_};
    platform::TimerHandle diagnosticsExportPoll_;
    struct FileDragRestoreState {
        boundary::SurfaceStage stage;
        std::string page;
        SurfaceContentMode mode;
    };
    void installFileDragHost();
    SurfaceFileDragHost fileDrag_;
    std::optional<FileDragRestoreState> fileDragRestoreState_;
    platform::Executor* workers_ = nullptr;
    std::shared_ptr<const AccountSeatPoolSurfaceReading> accountSeatReader_;
    std::shared_ptr<const AccountSeatPreferenceSelecting> accountSeatPreferenceSelector_;
    std::shared_ptr<const CodexCurrentAccountSurfaceReading> codexCurrentAccountReader_;
    bool accountSeatPreferenceInFlight_ = false;
    std::shared_ptr<collaboration::LocalIntegrationRefreshLifecycle> integrationRefresh_;
    std::function<CodexHealthSurfaceProjection()> codexHealthDiscoverer_;
    bool integrationInteractionInFlight_ = false;
    std::shared_ptr<collaboration::CollaborationLocalRefreshLifecycle> collaborationRefresh_;
    bool collaborationInteractionInFlight_ = false;
    std::optional<std::string> selectedCollaborationProjectRoot_;
    std::optional<boundary::SurfaceFocusTarget> focusedShellControl_;
    // Where the pointer was when a passive collapse took the keyboard away, or
    // when Escape in the quick note closed the surface: until it moves, the
    // pointer left on the collapsing surface does not reopen it.
    std::optional<boundary::SurfaceDisplayPoint> accountFocusLossPointer_;
};

} // namespace tessory::app
