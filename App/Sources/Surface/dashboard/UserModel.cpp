/*
 * Holds copies of three model readings, taken at construction and again on each refresh, so that a
 * refresh can compare old with new and signal once for all differences.
 */
#include "Surface/dashboard/UserModel.hpp"

namespace tessory::app {

UserModel::UserModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), presentation_(model.workspaceUserPresentation()),
      profilePresented_(model.workspaceUserProfilePresented()),
      avatarDropTargeted_(model.workspaceAvatarDropTargeted()) {}

void UserModel::refresh() {
    auto presentation = model_.workspaceUserPresentation();
    const bool presented = model_.workspaceUserProfilePresented();
    const bool targeted = model_.workspaceAvatarDropTargeted();
    if (presentation == presentation_ && presented == profilePresented_ && targeted == avatarDropTargeted_) return;
    presentation_ = std::move(presentation);
    profilePresented_ = presented;
    avatarDropTargeted_ = targeted;
    // Comes after all three copies are stored, so a handler reads a consistent set.
    emit changed();
}

} // namespace tessory::app
