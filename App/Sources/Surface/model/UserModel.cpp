/*
 * Keeps a copy of the panel model's user presentation and profile flag, and emits changed from
 * refresh() only when one of the two differs from its copy.
 */
#include "Surface/model/UserModel.hpp"

namespace tessory::app {

UserModel::UserModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), presentation_(model.workspaceUserPresentation()),
      profilePresented_(model.workspaceUserProfilePresented()) {}

void UserModel::refresh() {
    auto presentation = model_.workspaceUserPresentation();
    const bool presented = model_.workspaceUserProfilePresented();
    if (presentation == presentation_ && presented == profilePresented_) return;
    presentation_ = std::move(presentation);
    profilePresented_ = presented;
    emit changed();
}

} // namespace tessory::app
