/*
 * Feeds the QML views from the panel model without storing any values: the getters here read the
 * model or its rendered motion at the moment QML asks. The constructor registers two observers,
 * one on the motion and one on the model, and both emit the same changed signal, which makes QML
 * read the properties again. The destructor takes both away.
 */
#include "Surface/model/PreviewSurfaceViewBridge.hpp"

#include "Surface/panel/SurfaceMorphShellLayout.hpp"

namespace tessory::app {

PreviewSurfaceViewBridge::PreviewSurfaceViewBridge(PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    motionObserver_ = model_.renderedMotion().addObserver([this](const auto&) { emit changed(); });
    modelObserver_ = model_.addChangeObserver([this] { emit changed(); });
}

PreviewSurfaceViewBridge::~PreviewSurfaceViewBridge() {
    // Both observers capture this, so they have to go before the bridge does, and the model, held
    // by reference, must still be alive here.
    model_.renderedMotion().removeObserver(motionObserver_);
    model_.removeChangeObserver(modelObserver_);
}

QString PreviewSurfaceViewBridge::stage() const {
    const auto raw = platform::toRaw(model_.state().stage);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

double PreviewSurfaceViewBridge::surfaceWidth() const {
    const auto& size = model_.renderedMotion().value().size;
    // While the motion has no size yet, the presentation's bounds stand in; surfaceHeight() and
    // cornerRadius() fall back the same way.
    return size ? size->width : model_.presentation().bounds.width;
}

double PreviewSurfaceViewBridge::surfaceHeight() const {
    const auto& size = model_.renderedMotion().value().size;
    return size ? size->height : model_.presentation().bounds.height;
}

double PreviewSurfaceViewBridge::cornerRadius() const {
    return model_.renderedMotion().value().cornerRadius.value_or(model_.presentation().cornerRadius);
}

double PreviewSurfaceViewBridge::launcherHeight() const { return model_.renderedMotion().value().launcherHeight; }

double PreviewSurfaceViewBridge::centerOffsetX() const { return model_.renderedMotion().value().centerOffsetX; }

double PreviewSurfaceViewBridge::compactOpacity() const {
    return SurfaceMorphShellLayout::compactOpacity(model_.renderedMotion().value().expansion);
}

double PreviewSurfaceViewBridge::expandedOpacity() const {
    return SurfaceMorphShellLayout::expandedOpacity(model_.renderedMotion().value());
}

bool PreviewSurfaceViewBridge::interactionAdmitted() const {
    return model_.renderedMotion().chrome().value().interactionAdmitted;
}

QColor PreviewSurfaceViewBridge::fillColor() const {
    return QColor::fromRgba(SurfaceMorphShellLayout::fillColor(model_.renderedMotion().chrome().value()));
}

} // namespace tessory::app
