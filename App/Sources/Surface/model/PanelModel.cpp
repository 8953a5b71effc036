#include "Surface/model/PanelModel.hpp"

#include "Surface/shell/SurfaceMorphShellRules.hpp"

namespace tessory::app {

PanelModel::PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), compact_(model), navigation_(model, std::move(actions.openPage)),
      quit_(model, std::move(actions.quit)), health_(model), seats_(model), facts_(model),
      requestStage_(std::move(actions.requestStage)) {
    motionObserver_ = model_.renderedMotion().addObserver([this](const auto&) { compact_.refresh(); });
    modelObserver_ = model_.addChangeObserver([this] { refresh(); });
}

PanelModel::~PanelModel() {
    model_.renderedMotion().removeObserver(motionObserver_);
    model_.removeChangeObserver(modelObserver_);
}

bool PanelModel::performStageAction(const QString& action) {
    const auto stage = model_.state().stage;
    const auto contract = action == QStringLiteral("openQuick") ? SurfaceMorphShellRules::openQuickAction(stage)
                          : action == QStringLiteral("openControlCenter")
                              ? SurfaceMorphShellRules::openControlCenterAction(stage)
                              : SurfaceVisibleActionSafetyContract{};
    if (!SurfaceMorphShellRules::performs(contract) || !requestStage_ || !contract.navigationTarget) return false;
    requestStage_(std::get<boundary::SurfaceRequest>(contract.navigationTarget->target));
    return true;
}

void PanelModel::refresh() {
    compact_.refresh();
    navigation_.refresh();
    quit_.refresh();
    health_.refresh();
    seats_.refresh();
    facts_.refresh();
}

} // namespace tessory::app
