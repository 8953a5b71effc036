/*
 * Wires the sub-models to the panel model and handles the few actions that belong to no single
 * one. A change in the panel model refreshes the sub-models in turn, while rendered motion reaches
 * only the compact layer and the accounts.
 */
#include "Surface/model/PanelModel.hpp"

#include "Surface/shell/NaturalContentLayout.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"

namespace tessory::app {

// `workspace_` reads `actions.settings.preferences` and `settings_` then moves from
// `actions.settings`, so `workspace_` has to be initialised first. Without preferences it gets a
// null store.
PanelModel::PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), compact_(model), navigation_(model, std::move(actions.openPage)),
      quit_(model, std::move(actions.quit)), health_(model), seats_(model), facts_(model), user_(model),
      requestStage_(std::move(actions.requestStage)),
      workspace_(model, actions.settings.preferences ? std::make_shared<foundation::WorkspaceDefaultsPreferenceStore>(
                                                           actions.settings.preferences->sharedDefaults())
                                                     : nullptr),
      settings_(model, std::move(actions.settings)),
      accounts_(model) {
    motionObserver_ = model_.renderedMotion().addObserver([this](const auto&) {
        compact_.refresh();
        accounts_.activityChanged();
    });
    modelObserver_ = model_.addChangeObserver([this] { refresh(); });
}

// The observers capture this object, and this body runs before the sub-models they touch are
// destroyed.
PanelModel::~PanelModel() {
    model_.renderedMotion().removeObserver(motionObserver_);
    model_.removeChangeObserver(modelObserver_);
}

// An action name other than the two known ones leads to a default contract. The result tells
// whether a stage was requested, not whether it was reached.
bool PanelModel::performStageAction(const QString& action) {
    const auto stage = model_.state().stage;
    const auto contract = action == QStringLiteral("openQuick") ? SurfaceMorphShellRules::openQuickAction(stage)
                          : action == QStringLiteral("openControlCenter")
                              ? SurfaceMorphShellRules::openControlCenterAction(stage)
                              : SurfaceVisibleActionSafetyContract{};
    // The target is checked before it is dereferenced. `std::get` throws if it holds something
    // other than a surface request.
    if (!SurfaceMorphShellRules::performs(contract) || !requestStage_ || !contract.navigationTarget) return false;
    requestStage_(std::get<boundary::SurfaceRequest>(contract.navigationTarget->target));
    return true;
}

// Returns true only when the key cancelled an open quit confirmation; otherwise the caller may use
// it for something else.
bool PanelModel::escape() {
    SurfaceEscapeFacts facts;
    facts.notchVisible = model_.productNotchVisible();
    facts.quitConfirmationOpen = model_.userQuitConfirmation().state != UserQuitConfirmation::State::inactive;
    if (SurfaceMorphShellRules::escapeAction(facts) != SurfaceEscapeAction::cancelUserQuit) return false;
    quit_.cancel();
    return true;
}

QString PanelModel::pageMeasurementIdentity() const {
    return QString::fromStdString(model_.pageBodyMeasurementIdentity());
}

void PanelModel::recordPageNaturalSize(const QString& identity, double idealWidth, double height) {
    const auto& page = model_.productPage();
    // Only pages whose body is measured this way are recorded; reports for other pages are
    // ignored.
    if (ProductContentFrameRules::pageBody({page, false, false}) != ProductPageBody::settingsMeasured) return;
    const auto size = NaturalContentLayout::naturalSize(
        idealWidth, ProductContentFrameRules::pageMaximumWidth(model_.maximumSurfaceWidth(), model_.workspaceNavigationGap()),
        [height](double) { return height; });
    // Read before the new size is recorded, so the reserved height is worked out from the previous
    // measurement, if there is one.
    const auto natural = model_.pageBodyNaturalSize();
    const double reserved = ProductContentFrameRules::reservedBodyHeight(
        page, 0, model_.maximumSurfaceHeight(), model_.pageChromeHeight(),
        natural ? std::optional<double>(natural->height()) : std::nullopt);
    model_.recordPagePanelNaturalSize(QSizeF(size.width, size.height), reserved, identity.toStdString());
}

void PanelModel::refresh() {
    compact_.refresh();
    navigation_.refresh();
    quit_.refresh();
    health_.refresh();
    seats_.refresh();
    facts_.refresh();
    user_.refresh();
    accounts_.refresh();
    workspace_.refresh();
}

} // namespace tessory::app
