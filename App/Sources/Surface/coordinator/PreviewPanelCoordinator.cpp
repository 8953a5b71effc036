/*
 * Moves one surface panel between its stages and keeps model, window, contour and pointer handling
 * in step. A request is applied to the model, then applyCommittedState finds the target frame,
 * starts or skips the morph and sets the key policy; frame ticks publish each step until
 * finishVisibility settles it. latestAnimationToken_ marks the current morph, and work that
 * carries an older token gives up. Product facts that change during a commit or a morph wait and
 * are reconciled afterwards in one go. Once surfaceInteractionStopped_ is set, requests no longer
 * change the surface.
 */
#include "Surface/coordinator/PreviewPanelCoordinator.hpp"

#include "AccountController/ZudoRerazAccountController.hpp"
#include "Surface/decisions/SurfaceTerminationBarrier.hpp"
#include "Surface/contour/SurfaceContourSpring.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfacePlacementGeometry.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace tessory::app {

using boundary::PreviewSurfaceInteractionOrigin;
using boundary::SurfaceDisplayPoint;
using boundary::SurfaceDisplayRect;
using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using boundary::SurfaceStage2InteractionEvent;
using storage::DiagnosticFailure;
using storage::DiagnosticOutcome;

namespace {

PreviewRuntimeDependencies withScheduler(PreviewRuntimeDependencies runtime, platform::Scheduler& scheduler) {
    if (!runtime.scheduler) runtime.scheduler = &scheduler;
    return runtime;
}

} // namespace

// dependencies.scheduler and dependencies.displays are dereferenced at once, so both must be set.
// The model is built from diagnostics_ and scheduler_, and members are initialised in the order
// the class declares them, so those two must stay declared before model_.
PreviewPanelCoordinator::PreviewPanelCoordinator(Dependencies dependencies)
    : scheduler_(*dependencies.scheduler), displays_(*dependencies.displays),
      makePanel_(std::move(dependencies.makePanel)), diagnostics_(std::move(dependencies.diagnostics)),
      motionPreferenceOverride_(dependencies.motionPreferenceOverride),
      model_(std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(),
                                                   std::move(dependencies.preferences), diagnostics_,
                                                   withScheduler(std::move(dependencies.runtime), scheduler_))),
      workers_(dependencies.workers), accountSeatReader_(std::move(dependencies.accountSeatReader)),
      accountSeatPreferenceSelector_(std::move(dependencies.accountSeatPreferenceSelector)),
      codexCurrentAccountReader_(std::move(dependencies.codexCurrentAccountReader)),
      codexHealthDiscoverer_(std::move(dependencies.codexHealthDiscoverer)) {
    // Without workers or without a discoverer there is no lifecycle, and refreshIntegrations then
    // returns without doing anything.
    if (workers_ && dependencies.integrationDiscoverer) {
        integrationRefresh_ = collaboration::LocalIntegrationRefreshLifecycle::make(
            scheduler_.executor(),
            [workers = workers_, discoverer = std::move(dependencies.integrationDiscoverer)](
                std::move_only_function<void(collaboration::LocalIntegrationSnapshot)> deliver) {
                // Discovery runs on a worker and deliver is called there. deliver is move-only, so
                // the posted lambda owns it and has to be mutable to call it.
                workers->post([discoverer, deliver = std::move(deliver)]() mutable { deliver(discoverer->discover()); });
            });
    }
    if (workers_) {
        collaborationRefresh_ = collaboration::CollaborationLocalRefreshLifecycle::make(
            scheduler_.executor(),
            [workers = workers_](std::string root,
                                 std::move_only_function<void(collaboration::CollaborationLocalRefreshResult)> deliver) {
                workers->post([root = std::move(root), deliver = std::move(deliver)]() mutable {
                    deliver({collaboration::CollaborationLocalMetadataBootstrap::projection(
                        root, std::chrono::system_clock::now())});
                });
            });
    }
    // Callbacks that may run late hold a weak reference to this flag next to `this`. Locking fails
    // once the flag is gone, and the destructor sets it to false first, so code that also reads
    // the value stops as soon as destruction begins.
    std::weak_ptr<bool> alive = alive_;
    model_->onProductFactsChanged = [this, alive] {
        if (alive.lock()) productFactsChanged();
    };
    // The shell's motion from the start, and again on each change of the
    // animation preference.
    model_->shellMotion = [this] { return shellMotion(); };
    model_->setMotionPreference(shellMotion());
    // The profile holds the surface open while it waits: a pending exit starts over.
    model_->onWorkspaceProfileHoverExitHold = [this, alive] {
        if (alive.lock()) hover_.resetDwell();
    };
    // No file picker is offered for a configuration of the Codex home: a
    // request is answered as cancelled, after the call that made it.
    model_->onRequestExternalConfigurationFile = [this, alive](const platform::Uuid& id) {
        scheduler_.executor().post([this, alive, id] {
            const auto living = alive.lock();
            if (!living || !*living) return;
            model_->completeExternalConfigurationSelection(id, {});
        });
    };
    // A control that leads elsewhere first takes the keyboard from the field
    // that had it (the notes list from the quick note).
    model_->presentationHooks().clearFocusedView = [this, alive] {
        if (const auto living = alive.lock(); living && *living && panel_) panel_->clearFocusedView();
    };
    installFileDragHost();
}

// The flag is cleared before anything else, so posted work that still arrives returns early. The
// timers and the hover sampling are stopped next because their callbacks capture `this`.
PreviewPanelCoordinator::~PreviewPanelCoordinator() {
    *alive_ = false;
    model_->presentationHooks().clearFocusedView = {};
    surfaceFrameTimer_.cancel();
    pendingWakeReconcile_.cancel();
    hover_.stop();
    diagnosticsExportPoll_.cancel();
    nativeMask_.attach(nullptr);
    finishPresentationScope(DiagnosticOutcome::skipped, DiagnosticFailure::sourceChanged);
}

// The one time base of a morph: its start, the spring samples and the progress in frameTimerFired
// all come from this clock, which is also the clock the frame timer is scheduled on.
double PreviewPanelCoordinator::uptimeSeconds() const {
    return std::chrono::duration<double>(scheduler_.clock().uptime()).count();
}

// The panel is made on first need and kept. After closePanel the next call makes a new one, so
// references to the old panel must not be held across it.
PreviewSurfacePanelHandle& PreviewPanelCoordinator::existingOrCreatePanel() {
    if (!panel_) panel_ = makePanel_(*this);
    return *panel_;
}

// A caller that asks for reduced motion outranks the configured override; for any other preference
// the override, if there is one, is passed on with the product's setting and the display's own
// reduced-motion flag.
SurfaceMotionPreference PreviewPanelCoordinator::effectiveMotion(SurfaceMotionPreference motion) const {
    const auto override =
        motion == SurfaceMotionPreference::reduceMotion ? std::optional(motion) : motionPreferenceOverride_;
    return product::effective(model_->productAnimation(), displays_.reducesMotion(), override);
}

SurfaceMotionPreference PreviewPanelCoordinator::shellMotion() const {
    return effectiveMotion(SurfaceMotionPreference::standard);
}

// ---- requests and commits ----

boundary::SurfaceTransitionPlan PreviewPanelCoordinator::request(const SurfaceRequest& request,
                                                                 SurfaceMotionPreference motion,
                                                                 PreviewSurfaceInteractionOrigin origin) {
    // After prepareForTermination or invalidateStorageSession a request is answered as illegal
    // with the same state before and after, so callers still get a plan and nothing moves.
    if (surfaceInteractionStopped_) {
        const auto state = model_->state();
        return {request, state, {}, state, boundary::SurfaceTransitionClassification::illegal};
    }
    const auto effective = effectiveMotion(motion);
    // While the notch is hidden the requested stage is ignored: the model is given a hide instead
    // and the panel is taken down without a morph.
    if (!model_->productNotchVisible()) {
        const auto plan =
            model_->apply(SurfaceRequest::hide(), SurfaceMotionPreference::reduceMotion, model_->presentation());
        suppressSurfacePresentation();
        return plan;
    }
    auto& panel = existingOrCreatePanel();
    // A depth above zero keeps product facts that change during the apply and commit from starting
    // a reconcile in the middle of it. It is a counter because requests can nest, for example when
    // a callback of the commit makes another one.
    ++surfaceRequestCommitDepth_;
    std::optional<std::string> invocationDisplayID;
    if (boundary::mayMakeKey(origin))
        invocationDisplayID = boundary::SurfaceDisplayAdapter::sessionDisplayID(panel.screen());
    const auto current = presentationValues(panel);
    hover_.resetDwell();
    // A page opened from outside the panel (its menu, the keyboard) counts a
    // later exit only when the pointer is on the surface now: a pointer that
    // is elsewhere must come to the surface before leaving it closes the page.
    if (origin == PreviewSurfaceInteractionOrigin::assistiveActivation)
        hover_.setArmed(visibleSurfacePointContainment(displays_.mouseLocation(), false).value_or(false));
    const auto plan = model_->apply(request, effective, current);
    applyCommittedState(panel, effective, origin, invocationDisplayID);
    --surfaceRequestCommitDepth_;
    // Has to follow the decrement: the scheduling refuses while the depth is not zero, and facts
    // held back during the commit would stay pending.
    schedulePendingProductFactsReconcile();
    return plan;
}

std::optional<storage::DiagnosticScope> PreviewPanelCoordinator::openPresentationScope() {
    if (!diagnostics_) return std::nullopt;
    return diagnostics_->scope(storage::DiagnosticModule::panel, storage::DiagnosticOperation::presentation,
                               storage::DiagnosticSource::system);
}

// With a token given, a scope that belongs to another morph is left open, so a late tick cannot
// close the scope of its successor. The member is emptied before finish is called, so each scope
// is finished once.
void PreviewPanelCoordinator::finishPresentationScope(DiagnosticOutcome outcome, DiagnosticFailure failure,
                                                      std::optional<std::uint64_t> onlyToken) {
    if (!nativePresentationDiagnostic_) return;
    if (onlyToken && nativePresentationDiagnostic_->first != *onlyToken) return;
    auto scope = std::move(nativePresentationDiagnostic_->second);
    nativePresentationDiagnostic_.reset();
    scope.finish(outcome, failure);
}

// The current value is copied, changed and sent back in one update, so several fields set in one
// call reach observers together, such as size and expansion of the same frame.
void PreviewPanelCoordinator::publishRendered(
    const std::function<void(boundary::SurfaceRenderedMotionValue&)>& change) {
    auto value = model_->renderedMotion().value();
    change(value);
    model_->renderedMotion().update(value);
}

void PreviewPanelCoordinator::setSurfaceVisible(bool visible) {
    if (model_->productSurfaceVisible() != visible) model_->setProductSurfaceVisible(visible);
}

// Used when no display can take the surface. The token is advanced as well as the timer cancelled,
// so that work still holding the old token is seen as stale. The model's stage is left as it is.
void PreviewPanelCoordinator::takeOffScreen(PreviewSurfacePanelHandle& panel) {
    surfaceFrameTimer_.cancel();
    stopSurfacePointerSampling();
    ++latestAnimationToken_;
    setSurfaceVisible(false);
    nativeMask_.reset();
    panel.orderOut();
}

// Brings the window in line with the model's current state. It runs to the end at once when the
// motion is reduced or the contour had to jump; otherwise it starts the frame timer and returns,
// and finishVisibility completes the commit later.
void PreviewPanelCoordinator::applyCommittedState(PreviewSurfacePanelHandle& panel, SurfaceMotionPreference motion,
                                                  PreviewSurfaceInteractionOrigin origin,
                                                  const std::optional<std::string>& invocationDisplayID) {
    if (surfaceInteractionStopped_) return;
    finishPresentationScope(DiagnosticOutcome::skipped, DiagnosticFailure::sourceChanged);
    auto scope = openPresentationScope();
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        if (scope) scope->finish(DiagnosticOutcome::unavailable);
        return;
    }
    const auto effective = effectiveMotion(motion);
    // This call also updates the model's sizes for the chosen display, the backing scale and the
    // envelope frame, so presentation, launcher and scale have to be read after it.
    const auto target = displayTargetFrame(panel, invocationDisplayID);
    if (!target) {
        takeOffScreen(panel);
        if (scope) scope->finish(DiagnosticOutcome::unavailable);
        return;
    }
    const auto presentation = model_->presentation();
    // Where the pointer is against what is drawn now, before the contour moves.
    const bool wasFullyOpen = model_->renderedMotion().value().expansion >= 1 && hover_.armed();
    const auto insideBefore =
        wasFullyOpen ? visibleSurfacePointContainment(displays_.mouseLocation(), true) : std::optional<bool>();
    // After it, against the new contour: a pointer beside the dock is off it.
    const QSizeF launcherAfter = surfaceLauncherSize();
    const bool insideAfter = SurfaceHoverRules::surfaceContains(*target, launcherAfter.width(), launcherAfter.height(),
                                                                displays_.mouseLocation());
    // insideBefore is empty unless the surface was fully open with its exit armed; the rules weigh
    // it against the pointer's place after the commit. Once the exit is disarmed, leaving the
    // surface does not count until it is armed again.
    if (!SurfaceHoverRules::exitStaysArmedAcrossCommit(wasFullyOpen,
                                                       model_->state().stage == SurfaceStage::controlCenter,
                                                       insideBefore, insideAfter)) {
        hover_.disarm();
    }
    const double duration = SurfaceStage2MotionProfile::shellDuration(effective, model_->productMotionDuration());
    // Shared by the mask, the diagnostic scope and the frame ticks of this commit; a later commit
    // raises it and thereby makes them stale.
    const std::uint64_t token = ++latestAnimationToken_;
    if (scope) nativePresentationDiagnostic_.emplace(token, std::move(*scope));
    // Cancelled now instead of at its next stale tick, because the product facts and the pointer
    // sampling both ask whether this timer is active.
    surfaceFrameTimer_.cancel();
    publishRendered([](auto& value) { value.contourInFlight = true; });
    // The window takes the envelope, and the contour moves inside it. The frame must be set before
    // the mask starts: the animator measures the host's bounds then, and would jump on the next
    // begin if they changed afterwards.
    if (surfaceEnvelopeFrame_ && *surfaceEnvelopeFrame_ != panel.frame()) panel.setFrame(*surfaceEnvelopeFrame_);

    const auto stage = model_->state().stage;
    const QSizeF launcher = surfaceLauncherSize();
    const double targetExpansion = stage == SurfaceStage::controlCenter ? 1.0 : 0.0;
    const SurfaceNativeMaskAnimator::Target maskTarget{QSizeF(target->width, target->height), presentation.cornerRadius,
                                                       model_->renderedMotion().value().centerOffsetX, launcher,
                                                       targetExpansion};
    // A snap leaves the mask without a token, so the settle in finishVisibility does nothing for
    // it; the static contour is already in place.
    if (effective == SurfaceMotionPreference::reduceMotion) {
        nativeMask_.snap(panel.maskHost(), maskTarget);
    } else {
        nativeMask_.begin(panel.maskHost(), maskTarget, duration, token, model_->renderedMotion().value().expansion,
                          uptimeSeconds());
    }

    // A commit to the hidden stage leaves the window up, so that the closing morph can be seen;
    // finishVisibility takes it down. A visible panel is brought forward again only for an origin
    // that may take the keyboard.
    if (stage != SurfaceStage::hidden) {
        setSurfaceVisible(true);
        if (!panel.isVisible() || boundary::mayMakeKey(origin)) panel.orderFront();
    }
    applyKeyPolicy(panel, origin);

    // begin jumps when the host or its bounds changed and then has no start time, so a standard
    // commit can also fall through to the immediate path below.
    if (effective == SurfaceMotionPreference::standard && duration > 0 && nativeMask_.startedUptime()) {
        // The ticks work from this copy, so model changes during the morph do not bend its end.
        // The scale is at least 1 because the ticks divide by it.
        FrameAnimation animation{token,
                                 *nativeMask_.startedUptime(),
                                 duration,
                                 *target,
                                 presentation.cornerRadius,
                                 targetExpansion,
                                 launcher.height(),
                                 std::max(targetBackingScale_, 1.0)};
        surfaceFrameTimer_ = scheduler_.scheduleRepeating(platform::MonotonicClock::uptime, kFrameInterval,
                                                          [this, animation] { frameTimerFired(animation); });
        refreshSurfacePointerSampling();
        return;
    }
    publishRendered([&](auto& value) {
        value.size = boundary::SurfaceDisplaySize{target->width, target->height};
        value.launcherHeight = launcher.height();
        value.cornerRadius = presentation.cornerRadius;
        value.expansion = targetExpansion;
    });
    if (onContourFrame) onContourFrame();
    finishVisibility(token);
    refreshSurfacePointerSampling();
}

void PreviewPanelCoordinator::frameTimerFired(const FrameAnimation& animation) {
    // The token differs once a newer commit or a take-down has happened; this morph's values must
    // then no longer reach the model.
    const auto stale = [&] {
        return surfaceInteractionStopped_ || !model_->productNotchVisible() || latestAnimationToken_ != animation.token;
    };
    if (!panel_ || stale()) {
        surfaceFrameTimer_.cancel();
        finishPresentationScope(DiagnosticOutcome::skipped, DiagnosticFailure::sourceChanged, animation.token);
        return;
    }
    const double now = uptimeSeconds();
    const auto sample = nativeMask_.sample(now);
    if (!sample) {
        surfaceFrameTimer_.cancel();
        publishRendered([&](auto& value) {
            value.size = boundary::SurfaceDisplaySize{animation.target.width, animation.target.height};
            value.launcherHeight = animation.launcherHeight;
            value.cornerRadius = animation.cornerRadius;
            value.expansion = animation.targetExpansion;
        });
        finishVisibility(animation.token);
        return;
    }
    // The duration is above zero, as the timer is started only then. With a start of 10.0 and a
    // duration of 0.5, a tick at 10.2 gives 0.4; a late tick can give more than 1.
    const double progress = (now - animation.startedUptime) / animation.duration;
    boundary::SurfaceDisplaySize size{animation.target.width, animation.target.height};
    // At scale 2 a width of 301.3 is 602.6 pixels; half of that, 301.3, rounds to 301, so the
    // width is 602 pixels, or 301 units. At or past the end the target is used unrounded.
    if (progress < 1) {
        // An even number of device pixels wide, so the surface stays centred.
        size.width = std::round(animation.scale * sample->size.width() * 0.5) * 2 / animation.scale;
        // The height needs whole pixels only, since the shell hangs from the top: at scale 2,
        // 100.3 becomes 201 pixels, or 100.5.
        size.height = std::round(animation.scale * sample->size.height()) / animation.scale;
    }
    nativeMask_.renderFrame(now);
    publishRendered([&](auto& value) {
        value.size = size;
        value.launcherHeight = sample->launcherHeight;
        value.cornerRadius = sample->cornerRadius;
        value.expansion = sample->expansion;
    });
    if (onContourFrame) onContourFrame();
    if (stale()) {
        surfaceFrameTimer_.cancel();
        finishPresentationScope(DiagnosticOutcome::skipped, DiagnosticFailure::sourceChanged, animation.token);
        return;
    }
    if (progress >= 1) {
        // Stopped before completing, because finishVisibility schedules held product facts and
        // that is refused while the timer is active.
        surfaceFrameTimer_.cancel();
        finishVisibility(animation.token);
    }
}

// Completes a commit, from the last tick or directly from applyCommittedState. A token that is no
// longer current returns at once, so an older morph cannot hide the panel or clear the flag of a
// newer one.
void PreviewPanelCoordinator::finishVisibility(std::uint64_t token) {
    if (surfaceInteractionStopped_ || !model_->productNotchVisible() || token != latestAnimationToken_) return;
    nativeMask_.settle(token);
    handleSurfaceInteraction(SurfaceStage2InteractionEvent::transitionCompleted, model_->motionPreference());
    schedulePendingProductFactsReconcile();
    // The stage is read only after the completion event, as handling it may change the stage.
    if (model_->state().stage == SurfaceStage::hidden) {
        setSurfaceVisible(false);
        if (panel_) panel_->orderOut();
    }
    // The calls above can lead to a new commit. It then owns the in-flight flag and the callbacks,
    // so this one stops here.
    if (token != latestAnimationToken_) return;
    publishRendered([](auto& value) { value.contourInFlight = false; });
    finishPresentationScope(DiagnosticOutcome::succeeded, DiagnosticFailure::none, token);
    if (onContourFrame) onContourFrame();
    if (onStageSettled) onStageSettled(model_->state().stage);
    refreshSurfacePointerSampling();
}

// Takes everything off screen without a morph: mask, sampling, timer, held resize, pending wake
// and file drag all end here. It can be called repeatedly, and many of the paths that find the
// notch hidden end in it.
void PreviewPanelCoordinator::suppressSurfacePresentation() {
    finishPresentationScope(DiagnosticOutcome::cancelled, DiagnosticFailure::none);
    nativeMask_.reset();
    stopSurfacePointerSampling();
    surfaceFrameTimer_.cancel();
    ++latestAnimationToken_;
    pendingProductFactsResize_ = false;
    pendingWakeReconcile_.cancel();
    // Raised together with the cancel, so a wake task that still runs sees another generation and
    // returns.
    ++wakeReconcileGeneration_;
    // What a drag replaced is forgotten before the drag ends, so that its end
    // puts no page or stage back on a surface going off screen.
    fileDragRestoreState_.reset();
    fileDrag_.finish(false);
    model_->setHoverEffectActive(false);
    setSurfaceVisible(false);
    publishRendered([](auto& value) {
        value.isVisible = false;
        value.contourInFlight = false;
    });
    if (panel_) {
        panel_->setAllowsKeyWindow(false);
        if (panel_->isKeyWindow()) panel_->resignKey();
        if (panel_->isVisible()) panel_->orderOut();
    }
}

void PreviewPanelCoordinator::applyKeyPolicy(PreviewSurfacePanelHandle& panel, PreviewSurfaceInteractionOrigin origin) {
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        return;
    }
    const auto policy = boundary::SurfaceInteractionCatalog::policy(model_->state());
    // The keyboard anchor of the shell's controls follows the stage: a shown
    // stage starts without one, a hidden one keeps one of its own order.
    focusedShellControl_ = SurfaceMorphShellRules::restoreFocusAnchor(model_->state().stage, focusedShellControl_,
                                                                      policy.keyboardOrder, policy.initialFocus)
                               .anchor;
    // Permission is set before makeKey is asked for. An origin that may not make the panel key
    // leaves the keyboard where it is even on a stage that may have it; a stage that may not have
    // it gives it up.
    panel.setAllowsKeyWindow(policy.canBecomeKey);
    if (policy.canBecomeKey) {
        if (boundary::mayMakeKey(origin)) panel.makeKey();
    } else if (panel.isKeyWindow()) {
        panel.resignKey();
    }
}

void PreviewPanelCoordinator::prepareInitialSurface() {
    auto& panel = existingOrCreatePanel();
    applyCommittedState(panel, SurfaceMotionPreference::reduceMotion, PreviewSurfaceInteractionOrigin::passiveUpdate,
                        std::nullopt);
}

void PreviewPanelCoordinator::setProductNotchVisible(bool visible) {
    if (model_->productNotchVisible() == visible) return;
    // The flag is set first, because request reads it to choose between hiding and showing.
    model_->setProductNotchVisible(visible);
    if (!visible) {
        // A quit confirmation has nothing to stand on once the notch is gone.
        auto confirmation = model_->userQuitConfirmation();
        if (confirmation.isPresented() && confirmation.cancel()) model_->setUserQuitConfirmation(confirmation);
        suppressSurfacePresentation();
        // With the flag off, this reaches the branch of request that applies a hide, which moves
        // the model as well as the window.
        request(SurfaceRequest::hide(), SurfaceMotionPreference::reduceMotion,
                PreviewSurfaceInteractionOrigin::passiveUpdate);
    } else {
        // Records a text entry that is already there, so the next reconcile does not take it for
        // one that has just appeared and open the surface.
        textEntryHeldSurface_ = surfaceHasOwnedPresentation();
        request(SurfaceRequest::showPresence(), SurfaceMotionPreference::reduceMotion,
                PreviewSurfaceInteractionOrigin::passiveUpdate);
    }
}

// ---- interactions ----

bool PreviewPanelCoordinator::admitsShellClick() const {
    const auto stage = model_->state().stage;
    return model_->productNotchVisible() && (stage == SurfaceStage::presence || stage == SurfaceStage::quick);
}

void PreviewPanelCoordinator::handleShellClickCandidate(int clickCount) {
    if (surfaceInteractionStopped_ || !admitsShellClick()) return;
    if (clickCount != 1 && clickCount != 2) return;
    // A double click acts as a single one.
    handleSurfaceInteraction(SurfaceStage2InteractionEvent::shellSingleClick, model_->motionPreference());
}

// ---- hover and pointer sampling ----

bool PreviewPanelCoordinator::hoverExitBlocked() const {
    // Collects what may hold the surface open after the pointer left; the rules decide. Without a
    // panel its key and input-method facts are false, and composing text counts only while the
    // panel has the keyboard.
    SurfaceHoverExitFacts facts;
    // No window of the panel carries a sheet here: its dialogs are the
    // desktop portal's, which count as save panels below.
    facts.applicationHasModalWindow = displays_.applicationHasModalWindow();
    facts.fileDragHoldsSurface = fileDragRestoreState_.has_value();
    facts.quitConfirmationHoldsSurface = model_->userQuitConfirmation().holdsSurface();
    facts.updateInstallationLocked = model_->updateInstallationLocked();
    facts.mouseButtonPressed = displays_.mouseButtonPressed();
    facts.savePanelVisible = displays_.savePanelVisible();
    facts.panelHasActiveKeyPress = panel_ && panel_->hasActiveKeyPress();
    facts.inputMethodComposing = panel_ && panel_->isKeyWindow() && panel_->inputMethodComposing();
    facts.workspaceHoverExitTransactionInFlight = model_->workspaceHoverExitTransactionInFlight();
    return SurfaceHoverRules::hoverExitBlocked(facts);
}

std::optional<bool> PreviewPanelCoordinator::visibleSurfacePointContainment(const SurfaceDisplayPoint& point,
                                                                            bool forHover) const {
    // Three answers: false when nothing is shown, empty when no contour is known, otherwise the
    // measured place. Hover callers treat empty as undecided and restart the dwell, so a missing
    // contour does not close the surface.
    if (!model_->productNotchVisible() || !panel_ || !panel_->isVisible() ||
        model_->state().stage == SurfaceStage::hidden) {
        return false;
    }
    // With a window at y 100 and 500 high, maxY is 600, and a screen point at y 590 lies 10 below
    // the panel's top.
    const auto window = panel_->frame();
    // Screen space (y upward) to the panel's view (y downward from its top).
    const QPointF viewPoint(point.x - window.x, window.maxY() - point.y);
    const auto known = nativeMask_.containsIfKnown(viewPoint);
    if (!known) return std::nullopt;
    if (*known) return true;
    const QSizeF launcher = surfaceLauncherSize();
    const auto rect = nativeMask_.presentationRect();
    // Outside the contour the pointer can still be in the funnel, which is asked only for hover,
    // with an armed exit, on a fully open control centre that has a dock.
    if (!forHover || !hover_.armed() || model_->state().stage != SurfaceStage::controlCenter ||
        model_->renderedMotion().value().expansion < 1 || !(launcher.height() > 0) || !rect) {
        return false;
    }
    const SurfaceDisplayRect presented{window.x + rect->x(), window.maxY() - rect->bottom(), rect->width(),
                                       rect->height()};
    return SurfaceHoverRules::funnelContains({presented, launcher.width(), launcher.height()}, point);
}

// Measures the pointer itself instead of relying on `inside`, which only decides whether an entry
// is reported. Callers pass false to have a pointer that is already outside counted once a hold on
// the surface has ended.
void PreviewPanelCoordinator::pointerHoverChanged(bool inside, std::optional<SurfaceMotionPreference> reported) {
    // A file drag holds the surface open; its hover is the drag's, not the pointer's.
    if (!model_->productNotchVisible() || fileDragRestoreState_ || !panel_ || !panel_->isVisible() ||
        !model_->productSurfaceVisible() || model_->state().stage == SurfaceStage::hidden) {
        return;
    }
    const auto contained = visibleSurfacePointContainment(displays_.mouseLocation(), true);
    if (!contained) {
        hover_.resetDwell();
        return;
    }
    if (accountFocusLossPointer_) {
        // The pointer has not moved since the passive collapse: it does not reopen the strip.
        if (displays_.mouseLocation() == *accountFocusLossPointer_ && model_->state().stage == SurfaceStage::presence)
            return;
        accountFocusLossPointer_.reset();
    }
    const auto motion = reported.value_or(model_->motionPreference());
    // Coming inside marks the pointer even with no entry to report; leaving counts only after the
    // exit was armed, so a surface opened under a distant pointer is not closed by it.
    if (*contained) {
        hover_.pointerInside();
        if (inside) handleSurfaceInteraction(SurfaceStage2InteractionEvent::hoverEntered, motion);
    } else if (hover_.armed()) {
        handleSurfaceInteraction(SurfaceStage2InteractionEvent::hoverExited, motion);
    }
}

void PreviewPanelCoordinator::windowDidChangeOcclusionState(bool exposed) {
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        return;
    }
    if (!panel_) return;
    const bool visible = panel_->isVisible() && exposed;
    if (model_->productSurfaceVisible() != visible) model_->setProductSurfaceVisible(visible);
    refreshSurfacePointerSampling();
}

void PreviewPanelCoordinator::windowDidResignKey() {
    if (model_->state().stage != SurfaceStage::controlCenter || !model_->accountLoginAllowsPassiveCollapse()) return;
    // A modal window of the application stands for the panel's sheet.
    if (displays_.applicationHasModalWindow()) return;
    if (model_->userQuitConfirmation().state != UserQuitConfirmation::State::inactive) return;
    // Noted before the collapse: pointerHoverChanged compares against it, so a pointer resting
    // where the strip now appears does not open it again until it moves.
    accountFocusLossPointer_ = displays_.mouseLocation();
    request(SurfaceRequest::request(SurfaceStage::presence), model_->motionPreference(),
            boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
}

SurfacePointerSamplingFacts PreviewPanelCoordinator::pointerSamplingFacts() const {
    return {model_->productNotchVisible(),   surfaceInteractionStopped_,    panel_ && panel_->isVisible(),
            model_->productSurfaceVisible(), model_->state().stage,          surfaceFrameTimer_.isActive()};
}

void PreviewPanelCoordinator::refreshSurfacePointerSampling() {
    if (!SurfaceHoverRules::samplesPointer(pointerSamplingFacts())) {
        stopSurfacePointerSampling();
        return;
    }
    hover_.startSampling([this] { samplePointer(); });
}

void PreviewPanelCoordinator::stopSurfacePointerSampling() { hover_.stop(); }

// The facts can change between two samples, so they are checked again each time and the sampling
// stops itself when they no longer hold.
void PreviewPanelCoordinator::samplePointer() {
    if (!SurfaceHoverRules::samplesPointer(pointerSamplingFacts())) {
        stopSurfacePointerSampling();
        return;
    }
    const auto contained = visibleSurfacePointContainment(displays_.mouseLocation(), true);
    if (!contained) {
        hover_.resetDwell();
        return;
    }
    const auto stage = model_->state().stage;
    if (*contained) {
        hover_.pointerInside();
        // The surface is collapsing under the pointer.
        if (stage == SurfaceStage::presence) pointerHoverChanged(true);
    } else if (hover_.armed() && stage == SurfaceStage::controlCenter) {
        pointerHoverChanged(false);
    }
}

// Takes view coordinates, so there is no flip of y, and knows no funnel: an unknown contour counts
// as outside. The file drag host asks through this.
bool PreviewPanelCoordinator::containsSurfaceLocation(double viewX, double viewY) const {
    if (!model_->productNotchVisible() || !panel_ || !panel_->isVisible() || !model_->productSurfaceVisible()) {
        return false;
    }
    return nativeMask_.containsIfKnown(QPointF(viewX, viewY)).value_or(false);
}

// ---- displays and wake ----

void PreviewPanelCoordinator::reconcileDisplayPlacement() {
    // Places the current stage anew without a morph and without a request to the model, for
    // example after a wake. It repeats the steps of applyCommittedState that matter for placement
    // but leaves keyboard and hover arming alone.
    if (surfaceInteractionStopped_) return;
    finishPresentationScope(DiagnosticOutcome::skipped, DiagnosticFailure::sourceChanged);
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        return;
    }
    if (!panel_) return;
    auto scope = openPresentationScope();
    surfaceFrameTimer_.cancel();
    const std::uint64_t token = ++latestAnimationToken_;
    const auto target = displayTargetFrame(*panel_, std::nullopt);
    if (!target) {
        setSurfaceVisible(false);
        stopSurfacePointerSampling();
        nativeMask_.reset();
        panel_->orderOut();
        if (scope) scope->finish(DiagnosticOutcome::unavailable);
        return;
    }
    const auto stage = model_->state().stage;
    const QSizeF launcher = surfaceLauncherSize();
    const double expansion = stage == SurfaceStage::controlCenter ? 1.0 : 0.0;
    publishRendered([](auto& value) { value.contourInFlight = true; });
    publishRendered([&](auto& value) {
        value.size = boundary::SurfaceDisplaySize{target->width, target->height};
        value.launcherHeight = launcher.height();
        value.cornerRadius = model_->presentation().cornerRadius;
        value.expansion = expansion;
    });
    model_->completeContentTransition();
    // Before the snap, which reads the host's bounds to centre the contour.
    if (surfaceEnvelopeFrame_ && *surfaceEnvelopeFrame_ != panel_->frame()) panel_->setFrame(*surfaceEnvelopeFrame_);
    nativeMask_.snap(panel_->maskHost(),
                     {QSizeF(target->width, target->height), model_->presentation().cornerRadius,
                      model_->renderedMotion().value().centerOffsetX, launcher, expansion});
    if (stage != SurfaceStage::hidden) {
        setSurfaceVisible(true);
        panel_->orderFront();
    } else {
        setSurfaceVisible(false);
        panel_->orderOut();
    }
    // Showing or hiding the window may have led to a newer commit, which then owns the flag.
    if (latestAnimationToken_ == token) publishRendered([](auto& value) { value.contourInFlight = false; });
    schedulePendingProductFactsReconcile();
    if (scope) scope->finish(DiagnosticOutcome::succeeded);
    if (onContourFrame) onContourFrame();
    refreshSurfacePointerSampling();
}

void PreviewPanelCoordinator::scheduleWakeReconcile() {
    if (surfaceInteractionStopped_) return;
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        return;
    }
    // Each wake restarts the delay and raises the generation, so a burst of wakes ends in one
    // reconcile, kWakeDelay after the last of them.
    const std::uint64_t generation = ++wakeReconcileGeneration_;
    pendingWakeReconcile_ = scheduler_.scheduleAfter(platform::MonotonicClock::uptime, kWakeDelay, [this, generation] {
        if (wakeReconcileGeneration_ != generation) return;
        // The handle is emptied before the reconcile, which may reach suppressSurfacePresentation
        // and its cancel of this same handle while the task is still running.
        pendingWakeReconcile_.release();
        pendingWakeReconcile_ = {};
        reconcileDisplayPlacement();
    });
}

// ---- product facts ----

void PreviewPanelCoordinator::productFactsChanged() {
    if (surfaceInteractionStopped_) {
        pendingProductFactsResize_ = false;
        return;
    }
    // Only marks the change; the resize itself comes in a later turn, so a change reported from
    // the middle of a model call does not move the window.
    pendingProductFactsResize_ = true;
    schedulePendingProductFactsReconcile();
}

void PreviewPanelCoordinator::schedulePendingProductFactsReconcile() {
    if (surfaceInteractionStopped_) {
        pendingProductFactsResize_ = false;
        return;
    }
    // One posted reconcile covers all changes up to its run: three changes in a row post once.
    // When a commit or a morph blocks it here, the end of request or finishVisibility asks again.
    if (!pendingProductFactsResize_ || productFactsReconcileScheduled_ || surfaceRequestCommitDepth_ != 0 ||
        surfaceFrameTimer_.isActive()) {
        return;
    }
    productFactsReconcileScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    scheduler_.executor().post([this, alive] {
        const auto living = alive.lock();
        if (!living || !*living) return;
        // Cleared before the reconcile, so that facts changed during it can be posted again.
        productFactsReconcileScheduled_ = false;
        reconcilePendingProductFacts();
    });
}

void PreviewPanelCoordinator::reconcilePendingProductFacts() {
    if (surfaceInteractionStopped_) {
        pendingProductFactsResize_ = false;
        return;
    }
    // Checked again, since a commit or a morph may have begun between the post and this run; the
    // mark stays set for the next attempt.
    if (!pendingProductFactsResize_ || surfaceRequestCommitDepth_ != 0 || surfaceFrameTimer_.isActive()) return;
    pendingProductFactsResize_ = false;
    if (!panel_) return;
    const bool owned = surfaceHasOwnedPresentation();
    const bool wasHeld = textEntryHeldSurface_;
    // Stored before the early returns, so the next run compares with this state and sees each
    // appearance or departure once.
    textEntryHeldSurface_ = owned;
    if (!model_->productNotchVisible()) {
        suppressSurfacePresentation();
        return;
    }
    // A text entry (or the add-account choice) of the surface's own that
    // appears while the surface is not open, with the exit held, opens it.
    if (owned && !wasHeld && model_->state().stage != SurfaceStage::controlCenter && hoverExitBlocked()) {
        const auto profile = model_->workspaceProfileFacts();
        if (WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) ||
            profile.navigation.accountAddPresented) {
            request(SurfaceRequest::request(SurfaceStage::controlCenter), SurfaceMotionPreference::reduceMotion,
                    PreviewSurfaceInteractionOrigin::passiveUpdate);
            return;
        }
    }
    // One that went away: the exit delay counts from now, and a pointer
    // already outside starts it.
    if (wasHeld && !owned) {
        hover_.resetDwell();
        pointerHoverChanged(false);
    }
    // The reported exit may have started a morph. The resize is then marked again and left for
    // finishVisibility to schedule.
    if (surfaceRequestCommitDepth_ != 0 || surfaceFrameTimer_.isActive()) {
        pendingProductFactsResize_ = true;
        return;
    }
    // Committing the current stage again measures the changed content, and reduced motion puts the
    // new size in place at once.
    applyCommittedState(*panel_, SurfaceMotionPreference::reduceMotion, PreviewSurfaceInteractionOrigin::passiveUpdate,
                        std::nullopt);
}

// ---- pages ----

void PreviewPanelCoordinator::openProductPage(const std::string& page) {
    if (!model_->productNotchVisible() || page == "accountQueue") return;
    model_->setProductPage(page);
    if (model_->productPage() != page) return;
    request(SurfaceRequest::request(SurfaceStage::controlCenter), SurfaceMotionPreference::reduceMotion,
            PreviewSurfaceInteractionOrigin::assistiveActivation);
    if ((page == "myTessory" || page == "friends" || page == "clipboard") && panel_) panel_->makeKey();
    if (page == "clipboard") {
        if (const auto& reopen = model_->presentationHooks().reopenClipboardList) reopen();
    }
}

bool PreviewPanelCoordinator::revealAIWorkspace(const AIWorkspaceRevealFacts& ai,
                                                const std::function<void()>& beforeOpening) {
    // All refusals come before beforeOpening, so a caller's preparation runs only when opening is
    // really tried: not during a drag, a modal window, an update or a quit confirmation, nor over
    // text the user is entering.
    if (surfaceInteractionStopped_ || !model_->productNotchVisible() || fileDragRestoreState_ ||
        displays_.applicationHasModalWindow() || model_->updateInstallationLocked() ||
        model_->userQuitConfirmation().holdsSurface()) {
        return false;
    }
    const auto profile = model_->workspaceProfileFacts();
    if (WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) ||
        profile.navigation.accountAddPresented) {
        return false;
    }
    if (model_->workspaceDepartureBlocked()) {
        model_->reportBlockedWorkspaceDeparture();
        return false;
    }
    // A credential being entered on the page: a draft, or its field has the keyboard.
    if (model_->productPage() == "aiWorkspace" && ai.protectsCredentialEntry &&
        (ai.hasCredentialDraft || (panel_ && panel_->textEntryFocused()))) {
        return false;
    }
    if (beforeOpening) beforeOpening();
    openProductPage("aiWorkspace");
    // Opening can still fail, as the model may refuse the page or the stage, so success is read
    // from the model and not assumed.
    if (model_->productPage() != "aiWorkspace" || model_->state().stage != SurfaceStage::controlCenter) return false;
    if (panel_) panel_->makeKey();
    return true;
}

void PreviewPanelCoordinator::activateClipboardHomeCopy() {
    if (model_->productPage() == "home" && model_->state().stage == SurfaceStage::controlCenter && panel_) {
        panel_->makeKey();
    }
}

// ---- file drags ----

void PreviewPanelCoordinator::installFileDragHost() {
    fileDrag_.canReceiveFiles = [this] {
        const auto profile = model_->workspaceProfileFacts();
        SurfaceFileReceptionFacts facts;
        facts.productPage = model_->productPage();
        facts.expandedModule = model_->workspaceExpandedModule();
        facts.notchVisible = model_->productNotchVisible();
        facts.panelVisible = panel_ && panel_->isVisible();
        facts.updateInstallationLocked = model_->updateInstallationLocked();
        facts.quitConfirmationInactive = profile.quitConfirmationInactive;
        facts.accountRemovalPending = profile.navigation.accountRemovalPending;
        facts.surfaceTextEntry = WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true);
        facts.accountAddPresented = profile.navigation.accountAddPresented;
        facts.naturalModalShown = model_->hasNaturalModal();
        const auto& stopped = model_->presentationHooks().fileReceptionStopped;
        // A missing hook counts as not stopped here, while a missing permitsFileTrayDrop below
        // counts as no permission.
        facts.trayReceptionBusyOrStopped = model_->workspaceFacts().fileReceptionBusy || (stopped && stopped());
        return SurfaceFileDrop::canReceiveFiles(facts);
    };
    fileDrag_.containsDragLocation = [this](double x, double y) { return containsSurfaceLocation(x, y); };
    // An image for the user's profile; the file tray's runtime adds the
    // files it takes itself.
    fileDrag_.acceptsDrag = [this](const SurfaceFileDragHost::Paths& paths) {
        return model_->workspaceAvatarDrop(paths).has_value();
    };
    // The zone under the pointer: the user card's avatar for an image that
    // would become the avatar, else the home's tray, while the workspace is
    // fully open; nowhere else.
    fileDrag_.dropTarget = [this](const SurfaceFileDragHost::Paths& paths, double x,
                                  double y) -> std::optional<WorkspaceNativeFileDropTarget> {
        if (!panel_) return std::nullopt;
        const auto rect = [this](PreviewSurfacePanelHandle::DropZone zone) {
            const auto found = panel_->dropZone(zone);
            return found ? SurfaceDropRect{found->x(), found->y(), found->width(), found->height(), false}
                         : SurfaceDropRect{};
        };
        const QSizeF bounds = panel_->maskHost().maskBounds();
        SurfaceDropZoneFacts facts;
        facts.workspaceFullyExpanded = model_->renderedMotion().chrome().value().workspaceFullyExpanded;
        facts.root = {0, 0, bounds.width(), bounds.height(), false};
        facts.hostWidth = bounds.width();
        facts.hostHeight = bounds.height();
        facts.tray = rect(PreviewSurfacePanelHandle::DropZone::tray);
        facts.avatar = rect(PreviewSurfacePanelHandle::DropZone::avatar);
        facts.avatarDrop = model_->workspaceAvatarDrop(paths);
        const auto& permits = model_->presentationHooks().permitsFileTrayDrop;
        facts.permitsTrayDrop = permits && permits();
        return SurfaceFileDrop::dropTarget(facts, x, y);
    };
    // The user card's avatar is lit while it is the target; the tray's own
    // highlight is the tray runtime's to set.
    fileDrag_.onDragTargetChanged = [this](const std::optional<WorkspaceNativeFileDropTarget>& target) {
        model_->setWorkspaceAvatarDropTargeted(target && target->kind == WorkspaceNativeFileDropTarget::Kind::avatar);
    };
    // The drop is derived again from its path and compared, so one that was valid earlier in the
    // drag is refused if the model would no longer give the same result.
    fileDrag_.avatarAuthorityStillCurrent = [this](const WorkspaceAvatarDrop& drop) {
        return model_->workspaceAvatarDrop({drop.path}) == drop;
    };
    fileDrag_.onReceiveAvatar = [this](const WorkspaceAvatarDrop& drop) {
        return model_->receiveWorkspaceAvatarDrop(drop);
    };
    fileDrag_.onDragEntered = [this] { fileDragEntered(); };
    fileDrag_.onDragFinished = [this](bool accepted) { fileDragFinished(accepted); };
    fileDrag_.onFilesDropPending = [this] {
        if (diagnostics_) {
            diagnostics_->event(storage::DiagnosticModule::files, storage::DiagnosticOperation::drop,
                                storage::DiagnosticPhase::callback, DiagnosticOutcome::pending, DiagnosticFailure::none,
                                storage::DiagnosticSource::user);
        }
    };
}

void PreviewPanelCoordinator::fileDragEntered() {
    // A second entry during the same drag returns here, since the saved state is still present;
    // otherwise it would overwrite the original page with the tray.
    if (!model_->productNotchVisible() || fileDragRestoreState_ || model_->updateInstallationLocked()) return;
    const auto profile = model_->workspaceProfileFacts();
    if (!profile.quitConfirmationInactive || profile.navigation.accountRemovalPending ||
        WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, true) ||
        profile.navigation.accountAddPresented) {
        return;
    }
    // Saved before the page changes, as this is what fileDragFinished puts back when the drop is
    // not accepted.
    fileDragRestoreState_ = FileDragRestoreState{model_->state().stage, model_->productPage(), model_->contentMode()};
    if (model_->productPage() != "files") {
        model_->setProductPage("home");
        model_->setContentMode(SurfaceContentMode::tray);
    }
    if (diagnostics_) {
        diagnostics_->event(storage::DiagnosticModule::files, storage::DiagnosticOperation::drop,
                            storage::DiagnosticPhase::checking, DiagnosticOutcome::pending, DiagnosticFailure::none,
                            storage::DiagnosticSource::user);
    }
    request(SurfaceRequest::request(SurfaceStage::controlCenter), model_->motionPreference(),
            PreviewSurfaceInteractionOrigin::passiveUpdate);
}

void PreviewPanelCoordinator::fileDragFinished(bool accepted) {
    if (!fileDragRestoreState_) return;
    const auto saved = *fileDragRestoreState_;
    // Cleared before the requests and the hover check below: pointerHoverChanged ignores the
    // pointer while it is set, and hoverExitBlocked counts it as a hold.
    fileDragRestoreState_.reset();
    if (!model_->productNotchVisible()) return;
    if (!accepted) {
        // Page and mode go back before the stage is requested, so the commit measures the restored
        // page.
        model_->setProductPage(saved.page);
        model_->setContentMode(saved.mode);
        if (saved.stage != SurfaceStage::hidden) {
            request(SurfaceRequest::request(saved.stage), model_->motionPreference(),
                    PreviewSurfaceInteractionOrigin::passiveUpdate);
        }
        // The history the drag covered opens again from its first entry.
        if (saved.page == "clipboard") {
            if (const auto& reopen = model_->presentationHooks().reopenClipboardList) reopen();
        }
    }
    // The drag held the surface open; a pointer that is outside by now, with the exit armed, is
    // reported as leaving here.
    pointerHoverChanged(false);
}

// ---- seats and pickers ----

void PreviewPanelCoordinator::refreshAccountSeatProjection() {
    // The read runs on a worker and the result returns through the scheduler's executor. The
    // worker touches only the captured reader and executor; `this` is used after the flag has been
    // checked in the posted part.
    if (!workers_ || !accountSeatReader_) return;
    std::weak_ptr<bool> alive = alive_;
    workers_->post([this, alive, reader = accountSeatReader_, executor = &scheduler_.executor()] {
        auto seats = reader->read();
        executor->post([this, alive, seats = std::move(seats)]() mutable {
            const auto living = alive.lock();
            if (!living || !*living) return;
            model_->setAccountSeats(std::move(seats));
        });
    });
}

void PreviewPanelCoordinator::requestPreferredAccountSeatSelection(const AccountSeatPreferenceSelectionTarget& target) {
    // The catalogue's contract for the control: only a confirmation plan that
    // asks the user's explicit approval, and none already in flight.
    const auto contract =
        SurfaceVisibleActionSafetyCatalog::accountSeatPreference(true, accountSeatPreferenceInFlight_);
    if (!contract.permitsConfirmationPresentation() || accountSeatPreferenceInFlight_ || !workers_ ||
        !accountSeatPreferenceSelector_) {
        return;
    }
    accountSeatPreferenceInFlight_ = true;
    std::weak_ptr<bool> alive = alive_;
    workers_->post([this, alive, selector = accountSeatPreferenceSelector_, seatID = target.seatID,
                    executor = &scheduler_.executor()] {
        std::optional<AccountSeatPreferencePreparation> preparation;
        // A thrown error becomes an empty preparation, which takes the same path as any answer
        // other than confirmationRequired: the seats are read again.
        try {
            preparation = selector->prepare(seatID);
        } catch (const std::exception&) {
            preparation.reset();
        }
        executor->post([this, alive, preparation] {
            const auto living = alive.lock();
            if (!living || !*living) return;
            accountSeatPreferenceInFlight_ = false;
            if (preparation == AccountSeatPreferencePreparation::confirmationRequired) {
                model_->setProductNotice("账号确认将在本面板内完成；当前可用入口尚未接通。");
            } else {
                refreshAccountSeatProjection();
            }
        });
    });
}

void PreviewPanelCoordinator::chooseCollaborationProject() {
    model_->setProductNotice("项目选择将在本面板内提供；当前可用入口尚未接通。");
}

void PreviewPanelCoordinator::refreshIntegrations() {
    if (integrationInteractionInFlight_ || !integrationRefresh_) return;
    std::weak_ptr<bool> alive = alive_;
    const bool started = integrationRefresh_->begin([this, alive](collaboration::LocalIntegrationSnapshot snapshot) {
        const auto living = alive.lock();
        if (!living || !*living) return;
        if (!codexHealthDiscoverer_) {
            model_->completeIntegrationRefresh(std::move(snapshot));
            integrationInteractionInFlight_ = false;
            return;
        }
        // The health read does file input: it runs on the workers, and the
        // refresh stays in flight until both are on the model.
        workers_->post([this, alive, discover = codexHealthDiscoverer_, main = &scheduler_.executor(),
                        snapshot = std::move(snapshot)]() mutable {
            auto health = discover();
            main->post([this, alive, snapshot = std::move(snapshot), health = std::move(health)]() mutable {
                const auto living = alive.lock();
                if (!living || !*living) return;
                model_->completeIntegrationRefresh(std::move(snapshot));
                model_->setCodexHealth(std::move(health));
                integrationInteractionInFlight_ = false;
            });
        });
    });
    if (!started) return;
    // Raised after begin has accepted the job, so a refused start leaves no flag behind. This
    // relies on the completion arriving after begin returns, as it clears the same flag.
    integrationInteractionInFlight_ = true;
    model_->beginIntegrationRefresh();
}

void PreviewPanelCoordinator::refreshCollaboration() {
    if (!selectedCollaborationProjectRoot_ || collaborationInteractionInFlight_ || !collaborationRefresh_) return;
    std::weak_ptr<bool> alive = alive_;
    const bool started = collaborationRefresh_->begin(
        *selectedCollaborationProjectRoot_, [this, alive](collaboration::CollaborationLocalRefreshResult result) {
            const auto living = alive.lock();
            if (!living || !*living) return;
            // Read before result is moved into the model call; afterwards its fields could not be
            // relied on.
            const bool board = result.collaboration.source == collaboration::CollaborationConsoleSource::localStatusBoard;
            model_->completeCollaborationRefresh(std::move(result), board ? "本地状态板已刷新" : "本地状态板不可用");
            collaborationInteractionInFlight_ = false;
        });
    if (!started) return;
    collaborationInteractionInFlight_ = true;
    model_->beginCollaborationRefresh();
}

void PreviewPanelCoordinator::chooseStorageFolder() {
    model_->setProductNotice("存储位置选择将在本面板内提供；当前可用入口尚未接通。");
}

void PreviewPanelCoordinator::requestUserQuit() {
    if (!model_->permitsWorkspaceTermination() || !model_->productNotchVisible() ||
        model_->updateInstallationLocked() || fileDragRestoreState_) {
        return;
    }
    auto confirmation = model_->userQuitConfirmation();
    if (!confirmation.request()) return;
    // Stored before the surface is opened, since hoverExitBlocked reads it from the model and the
    // hold should be in force from the start.
    model_->setUserQuitConfirmation(confirmation);
    request(SurfaceRequest::request(SurfaceStage::controlCenter), SurfaceMotionPreference::reduceMotion,
            PreviewSurfaceInteractionOrigin::assistiveActivation);
    if (panel_) {
        panel_->makeKey();
        panel_->orderFront();
    }
}

bool PreviewPanelCoordinator::cancelUserQuitIfPresented() {
    auto confirmation = model_->userQuitConfirmation();
    // True means a confirmation was holding the surface, even if cancel itself reported nothing to
    // cancel. Only a real cancel checks the pointer again.
    if (!confirmation.holdsSurface()) return false;
    const bool wasConfirming = confirmation.cancel();
    model_->setUserQuitConfirmation(confirmation);
    // A pointer that is already outside then collapses the surface.
    if (wasConfirming) pointerHoverChanged(false);
    return true;
}

void PreviewPanelCoordinator::confirmUserQuit() {
    if (!model_->permitsWorkspaceTermination()) return;
    auto confirmation = model_->userQuitConfirmation();
    if (!confirmation.confirm()) return;
    // Stored before the callback, which may start the shutdown and read the state.
    model_->setUserQuitConfirmation(confirmation);
    if (onConfirmedUserQuit) onConfirmedUserQuit();
}

bool PreviewPanelCoordinator::canConfirmHiddenQuit() const {
    const auto facts = model_->workspaceFacts();
    return !WorkspaceNavigationGates::departureBlocked(facts) && !facts.notesQuickSaveInFlight &&
           !model_->updateInstallationLocked() && !fileDragRestoreState_;
}

bool PreviewPanelCoordinator::prepareForTermination(std::function<void()> completion) {
    // A switch the user clicked but that has not begun does not outlive the application.
    if (auto* accounts = model_->zudoReraz()) accounts->retirePendingManualSwitch();
    // Set before the suppression, so nothing that the suppression sets off can bring the surface
    // back through a request.
    surfaceInteractionStopped_ = true;
    suppressSurfacePresentation();
    model_->cancelExternalConfigurationSelection();
    if (onCancelDiagnosticExport) onCancelDiagnosticExport();
    auto barrier = std::make_shared<SurfaceTerminationBarrier>(std::move(completion));
    // A part counts as finished at once when it has no preparation or its preparation returns
    // true; otherwise it finishes through the callback. That callback holds its own copy of the
    // shared pointer, so the barrier lives on after this method returns.
    const auto member = [&barrier](const std::function<bool(std::function<void()>)>& prepare, auto name) {
        if (!prepare || prepare([barrier, name] { barrier->finish(name); })) barrier->finish(name);
    };
    member(prepareFilesForTermination, SurfaceTerminationBarrier::kFiles);
    member(prepareClipboardForTermination, SurfaceTerminationBarrier::kClipboard);
    if (diagnostics_ && diagnostics_->isExportInProgress()) {
        waitForDiagnosticsExport(barrier);
    } else {
        barrier->finish(SurfaceTerminationBarrier::kDiagnostics);
    }
    return barrier->armOrDrop();
}

void PreviewPanelCoordinator::waitForDiagnosticsExport(std::shared_ptr<SurfaceTerminationBarrier> barrier) {
    // Asks at intervals until the export is over. The lambda keeps the barrier alive while
    // waiting, and the timer is cancelled before the part is reported, so later ticks do not
    // report it again.
    diagnosticsExportPoll_ = scheduler_.scheduleRepeating(
        platform::MonotonicClock::uptime, kDiagnosticsExportPollInterval, [this, barrier] {
            if (diagnostics_->isExportInProgress()) return;
            diagnosticsExportPoll_.cancel();
            barrier->finish(SurfaceTerminationBarrier::kDiagnostics);
        });
}

void PreviewPanelCoordinator::invalidateStorageSession() {
    surfaceInteractionStopped_ = true;
    suppressSurfacePresentation();
    model_->cancelExternalConfigurationSelection();
    if (onCancelDiagnosticExport) onCancelDiagnosticExport();
    pendingProductFactsResize_ = false;
}

// The timer draws through the mask and the mask draws on the panel's host, so both let go before
// the panel is destroyed.
void PreviewPanelCoordinator::closePanel() {
    surfaceFrameTimer_.cancel();
    nativeMask_.attach(nullptr);
    panel_.reset();
}

// ---- geometry ----

QSizeF PreviewPanelCoordinator::surfaceLauncherSize() const {
    // The dock is drawn under the home's dashboard only: no other page hangs
    // a tab of glass with nothing in it.
    if (model_->state().stage != SurfaceStage::controlCenter || model_->productPage() != "home") return QSizeF(0, 0);
    // The size zero returned elsewhere is what removes the tab from the contour and switches the
    // funnel off. Here the size comes from the dock's own layout.
    const auto dock = model_->workspaceLauncherDock(true);
    return QSizeF(dock.size.width, dock.size.height);
}

// Prefers the contour as drawn, which during a morph differs from the model's target; with no
// contour known, the placement gets an empty value beside the window frame and the last rendered
// values.
SurfaceDisplayRect PreviewPanelCoordinator::currentPresentationFrame(const PreviewSurfacePanelHandle& panel) const {
    const auto window = panel.frame();
    std::optional<SurfaceDisplayRect> animated;
    if (const auto rect = nativeMask_.presentationRect()) {
        // View coordinates (y downward from the panel's top) to screen ones.
        animated = SurfaceDisplayRect{window.x + rect->x(), window.y + window.height - rect->bottom(), rect->width(),
                                      rect->height()};
    }
    return boundary::SurfacePlacementGeometry::currentPresentationFrame(animated, window,
                                                                        model_->renderedMotion().value());
}

boundary::SurfacePresentationValues
PreviewPanelCoordinator::presentationValues(const PreviewSurfacePanelHandle& panel) const {
    return boundary::SurfacePlacementGeometry::presentationValues(
        model_->presentation(), currentPresentationFrame(panel), model_->screenEdgeContentInset());
}

std::optional<SurfaceDisplayRect>
PreviewPanelCoordinator::displayTargetFrame(PreviewSurfacePanelHandle& panel,
                                            const std::optional<std::string>& invocationDisplayID) {
    using boundary::SurfacePlacementGeometry;
    // Chooses a display and places the surface on it. It is more than a query: the model's sizes,
    // the backing scale, the envelope and the selected display are updated on the way, and an
    // empty result means that no display was found or the placement failed.
    const auto inventory = displayAdapter_.inventory(displays_.screens(), displays_.mainScreen());
    const std::optional<SurfaceDisplayRect> panelFrame =
        model_->state().stage != SurfaceStage::hidden ? std::optional(panel.frame()) : std::nullopt;
    const auto context =
        SurfacePlacementGeometry::selectionContext(model_->state().stage, panelFrame, selectedDisplayID_,
                                                   invocationDisplayID, displays_.mouseLocation(), inventory);
    const auto metrics = SurfacePlacementGeometry::selectDisplay(inventory, context);
    if (!metrics) return std::nullopt;
    model_->setMenuBarHeight(metrics->menuBarHeight);
    targetBackingScale_ = metrics->backingScale;
    // The available size has to be in the model before the presentation is refreshed, and the
    // bounds are read after that, because the presentation may depend on the display.
    model_->updateWorkspaceAvailableSize(metrics->workspaceAvailableWidth, metrics->workspaceAvailableHeight);
    model_->refreshProductPresentation();
    const auto& bounds = model_->presentation().bounds;
    model_->setScreenEdgeContentInset(metrics->screenEdgeContentInset);
    // The surface starts at the screen's edge, so the inset is added to the content height: an
    // inset of 32 and bounds of 200 give 232.
    const boundary::SurfaceDisplaySize content{bounds.width, metrics->screenEdgeContentInset + bounds.height};
    const auto frames = SurfacePlacementGeometry::placeSurface(*metrics, content, model_->maximumSurfaceWidth(),
                                                               model_->maximumSurfaceHeight());
    if (!frames) return std::nullopt;
    // Stored only when the placement succeeded, so a failure leaves the last envelope and selected
    // display in force for the next attempt.
    surfaceEnvelopeFrame_ = frames->envelopeFrame;
    model_->setRenderedSurfaceCenterOffsetX(frames->renderedSurfaceCenterOffsetX);
    selectedDisplayID_ = frames->selectedDisplayID;
    return frames->surfaceFrame;
}

} // namespace tessory::app
