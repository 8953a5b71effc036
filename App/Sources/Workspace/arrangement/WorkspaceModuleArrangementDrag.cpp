// The pointer drag of a card: the session and its token, the start checks,
// the window's event monitor and notices, the live preview, and the save or
// the restoration of the order at the end.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

#include "Workspace/arrangement/WorkspaceModuleArrangementChange.hpp"
#include "Workspace/placement/WorkspaceModuleAvoidance.hpp"

#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspacePoint;
using foundation::WorkspaceRect;
using foundation::WorkspaceSize;

namespace {

WorkspaceModulePointerSession::Token freshToken() {
    WorkspaceModulePointerSession::Token token{};
    const auto bytes = platform::secureRandomBytes(token.size());
    std::memcpy(token.data(), bytes.data(), token.size());
    // Version 4, variant 1, as any UUID.
    token[6] = static_cast<std::uint8_t>((token[6] & 0x0f) | 0x40);
    token[8] = static_cast<std::uint8_t>((token[8] & 0x3f) | 0x80);
    return token;
}

} // namespace

// Needs the pointer token and the session token to match. It turns false as soon as
// finishPointer() clears pointerToken_, while source_ still exists, and stays false for a session
// started by begin() alone.
bool WorkspaceModuleArrangement::pointerPhaseIs(const Token& token) const {
    return pointerToken_ && *pointerToken_ == token && source_ && source_->token == token;
}

std::optional<WorkspaceModuleArrangement::Token> WorkspaceModuleArrangement::begin(WorkspaceModule module) {
    ChangeScope scope(*this);
    if (module == WorkspaceModule::user) return std::nullopt;
    if (module == WorkspaceModule::notes && pinsNotes()) return std::nullopt;
    // May reload order_ when it refuses, so the lookup and the copy into originalOrder_ come after
    // it and work on an order that matches the store.
    if (!readyForChange()) return std::nullopt;
    if (std::find(order_.modules.begin(), order_.modules.end(), module) == order_.modules.end()) return std::nullopt;
    originalOrder_ = order_;
    acceptedDrop_ = false;
    previewTarget_.reset();
    source_ = std::make_unique<WorkspaceModulePointerSession>(module, freshToken());
    // A deliberate reference to itself, which ended() releases. Each path that starts a session
    // must therefore reach ended(), or the object is never destroyed.
    retainedDuringDrag_ = shared_from_this();
    if (onDragPresenceChanged_) onDragPresenceChanged_(true);
    return source_->token;
}

std::optional<WorkspaceModuleArrangement::Token>
WorkspaceModuleArrangement::beginPointerDrag(WorkspaceModule module, const WorkspacePointerEvent& event,
                                             WorkspacePoint pressedAt, const std::shared_ptr<WorkspacePointerWindow>& window) {
    ChangeScope scope(*this);
    if (!window) return std::nullopt;
    const auto insertion = pointerInsertionOrder(module);
    if (!insertion) return std::nullopt;
    const auto root = window->hostingRoot();
    if (!root || hostingRootRect_.isNull()) return std::nullopt;
    // Written as a negated "less than" so that a NaN size is refused too. A measured width of 800
    // accepts a root of 800.4 and refuses one of 800.5.
    if (!(std::fabs(root->bounds.absoluteWidth() - hostingRootRect_.absoluteWidth()) < 0.5) ||
        !(std::fabs(root->bounds.absoluteHeight() - hostingRootRect_.absoluteHeight()) < 0.5))
        return std::nullopt;
    const auto toModuleSpace = [&](WorkspacePoint windowLocation) -> std::optional<WorkspacePoint> {
        const auto p = window->toRoot(windowLocation);
        const double x = p.x + hostingRootRect_.minX() - root->bounds.minX();
        // Module space counts y downwards from the top. In an unflipped root with bounds from 0 to
        // 600, a point at 590 lies 10 below hostingRootRect_.minY(); in a flipped root the same 10
        // is read directly.
        const double y = hostingRootRect_.minY() + (root->flipped ? p.y - root->bounds.minY() : root->bounds.maxY() - p.y);
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        return WorkspacePoint{x, y};
    };
    const auto pressed = toModuleSpace(pressedAt);
    // Tests where the press began, not where the pointer is now, because it has already moved past
    // the threshold and may be over another card.
    if (!pressed || hitTarget(*pressed) != module) return std::nullopt;
    // Comes after the checks that can refuse, so a refusal up to here leaves no session to undo.
    // From here on, failure has to go through finishPointer().
    const auto token = begin(module);
    if (!token) return std::nullopt;

    pointerToken_ = *token;
    pointerWindow_ = window;
    pointerRootBounds_ = root->bounds;
    pointerCancelled_ = false;
    pointerStart_ = *pressed;
    pointerTranslation_ = {};
    if (const auto* frame = moduleFrames_.find(module))
        pointerOriginalFrame_ = *frame;
    else
        pointerOriginalFrame_.reset();
    // The target is chosen against the frames and visual order of the drag's start, so cards
    // shifted by a preview do not change the answer under a resting pointer.
    insertionFrames_ = moduleFrames_;
    insertionVisualOrder_ = *insertion;
    pointerSource_ = module;
    pointerTarget_.reset();

    // The callbacks hold only a weak reference and the token, so they neither extend the model's
    // life nor act on a later drag.
    const std::weak_ptr<WorkspaceModuleArrangement> weak = weak_from_this();
    const Token drag = *token;
    const bool monitoring = window->startMonitor([weak, drag](const WorkspacePointerEvent& next) {
        if (auto self = weak.lock()) return self->handlePointer(next, drag);
        return true;
    });
    if (!monitoring) {
        // pointerMonitoring_ is still false here, so this ends the session without stopping a
        // monitor that never started.
        finishPointer(drag, false);
        return std::nullopt;
    }
    pointerMonitoring_ = true;
    window->startObserving([weak, drag](WorkspacePointerWindow::Notice notice) {
        auto self = weak.lock();
        if (!self) return;
        // An occlusion change ends the drag only if the window is no longer visible; other notices
        // end it at once.
        if (notice == WorkspacePointerWindow::Notice::occlusionChanged) {
            auto current = self->pointerWindow_.lock();
            if (current && current->isVisible()) return;
        }
        self->finishPointer(drag, false);
    });
    // Feeds in the event that started the drag, so the card follows without waiting for the next
    // move. Should this event end the drag, the token returned is already stale and calls with it
    // do nothing.
    handlePointer(event, drag);
    return drag;
}

std::optional<WorkspacePoint> WorkspaceModuleArrangement::pointerLocation(const WorkspacePointerEvent& event) const {
    const auto window = pointerWindow_.lock();
    if (!window || !window->isVisible() || event.window != window->identity()) return std::nullopt;
    const auto root = window->hostingRoot();
    // Compares exactly, without the half point allowed at the start. After a resize during the
    // drag no position is found: moves change nothing and the release restores the order.
    if (!root || !(root->bounds == pointerRootBounds_)) return std::nullopt;
    const auto p = window->toRoot(event.windowLocation);
    const double x = p.x + hostingRootRect_.minX() - root->bounds.minX();
    const double y = hostingRootRect_.minY() + (root->flipped ? p.y - root->bounds.minY() : root->bounds.maxY() - p.y);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return WorkspacePoint{x, y};
}

bool WorkspaceModuleArrangement::handlePointer(const WorkspacePointerEvent& event, const Token& token) {
    ChangeScope scope(*this);
    if (!pointerPhaseIs(token)) return true;
    const auto window = pointerWindow_.lock();
    if (!window || !window->isVisible()) {
        finishPointer(token, false);
        return false;
    }
    using Kind = WorkspacePointerEvent::Kind;
    switch (event.kind) {
    case Kind::leftMouseDown:
        // A new press while a drag is running means its release did not arrive here, so the drag
        // is dropped and the press goes on to the views.
        finishPointer(token, false);
        return true;
    case Kind::keyDown:
        if (!event.escape) return true;
        // Escape restores the order but keeps the session until the button is released, so the
        // remaining drag events and the release are consumed here instead of reaching the views.
        pointerCancelled_ = true;
        pointerTarget_.reset();
        pointerTranslation_ = {};
        previewTarget_.reset();
        projectGeometry(originalOrder_);
        order_ = originalOrder_;
        return false;
    case Kind::leftMouseDragged:
    case Kind::leftMouseUp: {
        const auto position = pointerLocation(event);
        if (!pointerCancelled_ && position && pointerStart_) {
            // Measured from the press, not from the last event. Pressed at (100, 50) and now at
            // (130, 45) gives (30, -5), so a card that began at (80, 40) floats at (110, 35).
            const WorkspaceSize translation{position->x - pointerStart_->x, position->y - pointerStart_->y};
            if (!(translation == pointerTranslation_)) pointerTranslation_ = translation;
            if (moduleViewport_.contains(*position) && pointerOriginalFrame_) {
                const auto floating = pointerOriginalFrame_->offsetBy(translation.width, translation.height);
                pointerTarget_ = WorkspaceModuleAvoidance::target(source_->module, floating, insertionFrames_,
                                                                  moduleViewport_, insertionVisualOrder_, previewTarget_);
                if (pointerTarget_) preview(*pointerTarget_, token);
            } else {
                // Only the target is cleared outside the viewport; order_ keeps the last preview.
                pointerTarget_.reset();
            }
        }
        if (event.kind == Kind::leftMouseUp) {
            bool allowed = false;
            if (position && !pointerCancelled_) {
                // The release has to hit a card, but which one does not choose the result: the
                // order saved is the one last previewed, including by this very event.
                const auto hit = hitTarget(*position);
                allowed = hit && !(*hit == WorkspaceModule::notes && pinsNotes());
            }
            finishPointer(token, allowed);
        }
        return false;
    }
    case Kind::other:
        return true;
    }
    return true;
}

void WorkspaceModuleArrangement::preview(WorkspaceModule target, const Token& token) {
    ChangeScope scope(*this);
    if (!source_ || source_->token != token) return;
    if (target == WorkspaceModule::notes && pinsNotes()) return;
    if (previewTarget_ && *previewTarget_ == target) return;
    previewTarget_ = target;
    // Starts from the original order each time, so previews do not add up: passing over one card
    // on the way to another gives the same order as going there directly.
    const auto moved = originalOrder_.moving(source_->module, target);
    projectGeometry(moved);
    order_ = moved;
}

void WorkspaceModuleArrangement::finishPointer(const Token& token, bool dropAllowed) {
    // Keeps this object alive to the end of the call: ending the session drops
    // the reference the drag held.
    const auto keepAlive = retainedDuringDrag_;
    ChangeScope scope(*this);
    if (!pointerPhaseIs(token)) return;
    // Must be worked out before the fields below are reset. A drop that leaves the order as it was
    // counts as not accepted, so nothing is written.
    const bool accepted = !pointerCancelled_ && dropAllowed && !(order_ == originalOrder_);
    // Cleared before the window is told to stop, so a callback arriving meanwhile fails
    // pointerPhaseIs() and cannot finish the drag twice.
    pointerToken_.reset();
    if (auto window = pointerWindow_.lock()) {
        if (pointerMonitoring_) {
            window->stopMonitor();
            window->stopObserving();
        }
    }
    pointerMonitoring_ = false;
    pointerWindow_.reset();
    pointerRootBounds_ = WorkspaceRect::null();
    pointerSource_.reset();
    pointerTarget_.reset();
    pointerCancelled_ = false;
    pointerStart_.reset();
    pointerTranslation_ = {};
    pointerOriginalFrame_.reset();
    insertionFrames_.clear();
    insertionVisualOrder_.clear();
    acceptedDrop_ = accepted;
    ended(token, accepted ? WorkspaceDragOperation::move : WorkspaceDragOperation::none);
}

void WorkspaceModuleArrangement::ended(const Token& token, WorkspaceDragOperation operation) {
    // Declared before the scope so that it is destroyed after it: the scope's destructor still
    // reads this object once retainedDuringDrag_ has been released below.
    const auto keepAlive = retainedDuringDrag_;
    ChangeScope scope(*this);
    if (!source_ || source_->token != token) return;
    const auto taken = order_;
    const bool accepted = acceptedDrop_;
    // Has to precede persist() and reloadIfIdle(), which does nothing while a session exists.
    source_.reset();
    acceptedDrop_ = false;
    previewTarget_.reset();
    // Both conditions are needed: a move reported without finishPointer() having accepted the drop
    // restores the order.
    if (accepted && operation == WorkspaceDragOperation::move) {
        persist(taken);
    } else {
        projectGeometry(originalOrder_);
        order_ = originalOrder_;
        // Reloads were held off during the drag, so a value written elsewhere in that time is
        // picked up here even though nothing is saved.
        const auto read = snapshot();
        if (!read || !(*read == adopted_)) {
            reloadIfIdle();
            notice_ = std::string(changedElsewhereNotice);
        }
    }
    if (onDragPresenceChanged_) onDragPresenceChanged_(false);
    retainedDuringDrag_.reset();
}

} // namespace tessory::app
