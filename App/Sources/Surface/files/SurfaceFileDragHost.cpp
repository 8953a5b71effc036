/*
 * Judges each drag offer through the installed callbacks and keeps three pieces of state: the
 * current target, the avatar the drag is bound to, and whether a drag is active. Updating,
 * preparing and dropping re-run the same evaluation, so a drop acts on a target worked out from
 * its own offer.
 */
#include "Surface/files/SurfaceFileDragHost.hpp"

namespace tessory::app {

void SurfaceFileDragHost::setTarget(std::optional<WorkspaceNativeFileDropTarget> target) {
    currentTarget_ = std::move(target);
    onDragTargetChanged(currentTarget_);
}

bool SurfaceFileDragHost::operation(const Offer& offer) {
    const bool refused = !offer.copyAllowed || !canReceiveFiles() || offer.paths.empty() || !acceptsDrag(offer.paths) ||
        (!active_ && !containsDragLocation(offer.x, offer.y)) ||
        (boundAvatar_ && !avatarAuthorityStillCurrent(*boundAvatar_));
    if (refused) {
        // Refusing clears the target only; the active flag and the avatar binding stay, so a later
        // offer can still be accepted in the same drag.
        setTarget(std::nullopt);
        return false;
    }
    if (!active_) {
        active_ = true;
        onDragEntered();
    }
    auto target = dropTarget(offer.paths, offer.x, offer.y);
    if (target && target->kind == WorkspaceNativeFileDropTarget::Kind::avatar && target->avatar) {
        if (!boundAvatar_) {
            boundAvatar_ = target->avatar;
        } else if (*boundAvatar_ != *target->avatar) {
            setTarget(std::nullopt);
            return false;
        }
    }
    const bool copy = target.has_value();
    setTarget(std::move(target));
    return copy;
}

bool SurfaceFileDragHost::updated(const Offer& offer) {
    const bool copy = operation(offer);
    // A refused offer alone does not end the drag here; losing the ability to receive files does.
    if (!canReceiveFiles()) finish(false);
    return copy;
}

bool SurfaceFileDragHost::prepare(const Offer& offer) {
    const bool copy = operation(offer);
    if (!copy) finish(false);
    return copy;
}

bool SurfaceFileDragHost::perform(const Offer& offer) {
    bool accepted = false;
    if (operation(offer) && currentTarget_) {
        const auto target = *currentTarget_;
        if (target.kind == WorkspaceNativeFileDropTarget::Kind::files) {
            onFilesDropPending();
            accepted = onReceiveFiles(offer.paths);
        } else if (target.avatar) {
            accepted = onReceiveAvatar(*target.avatar);
        }
    }
    finish(accepted);
    return accepted;
}

void SurfaceFileDragHost::finish(bool accepted) {
    // Makes an exit followed by an end report one finish.
    if (!active_) return;
    active_ = false;
    boundAvatar_.reset();
    setTarget(std::nullopt);
    onDragFinished(accepted);
}

} // namespace tessory::app
