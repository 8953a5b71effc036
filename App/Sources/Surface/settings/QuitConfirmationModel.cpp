/*
 * Holds a copy of the panel model's quit state for the view and passes the view's choices to
 * callbacks. A choice does not touch the copy, which moves only on refresh.
 */
#include "Surface/settings/QuitConfirmationModel.hpp"

namespace tessory::app {

QuitConfirmationModel::QuitConfirmationModel(const PreviewSurfaceModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), actions_(std::move(actions)), state_(model.userQuitConfirmation()) {}

void QuitConfirmationModel::refresh() {
    if (model_.userQuitConfirmation() == state_) return;
    // Stored before the signal, since bindings read the getters again while it is emitted.
    state_ = model_.userQuitConfirmation();
    emit changed();
}

QString QuitConfirmationModel::state() const {
    switch (state_.state) {
    case UserQuitConfirmation::State::inactive: return QStringLiteral("inactive");
    case UserQuitConfirmation::State::confirming: return QStringLiteral("confirming");
    case UserQuitConfirmation::State::committed: return QStringLiteral("committed");
    }
    return {};
}

void QuitConfirmationModel::request() {
    // An unset action is skipped; calling an empty std::function would throw.
    if (actions_.request) actions_.request();
}

void QuitConfirmationModel::cancel() {
    if (actions_.cancel) actions_.cancel();
}

void QuitConfirmationModel::confirm() {
    if (actions_.confirm) actions_.confirm();
}

} // namespace tessory::app
