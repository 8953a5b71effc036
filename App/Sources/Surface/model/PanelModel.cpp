#include "Surface/model/PanelModel.hpp"

namespace tessory::app {

PanelModel::PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), compact_(model), navigation_(model, std::move(actions.openPage)),
      quit_(model, std::move(actions.quit)), health_(model), seats_(model), facts_(model), accounts_(model) {
    motionObserver_ = model_.renderedMotion().addObserver([this](const auto&) {
        compact_.refresh();
        accounts_.activityChanged();
    });
    modelObserver_ = model_.addChangeObserver([this] { refresh(); });
}

PanelModel::~PanelModel() {
    model_.renderedMotion().removeObserver(motionObserver_);
    model_.removeChangeObserver(modelObserver_);
}

void PanelModel::refresh() {
    compact_.refresh();
    navigation_.refresh();
    quit_.refresh();
    health_.refresh();
    seats_.refresh();
    facts_.refresh();
    accounts_.refresh();
}

} // namespace tessory::app
