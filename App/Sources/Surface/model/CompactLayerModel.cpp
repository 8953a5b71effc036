#include "Surface/model/CompactLayerModel.hpp"

#include "Surface/panel/SurfaceMorphShellLayout.hpp"

#include <QVariantMap>

namespace tessory::app {

CompactLayerModel::CompactLayerModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), values_(valuesOf(model)) {}

CompactLayerModel::Values CompactLayerModel::valuesOf(const PreviewSurfaceModel& model) {
    const auto& rendered = model.renderedMotion().value();
    const auto raw = platform::toRaw(model.state().stage);
    Values values;
    values.stage = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    values.surfaceWidth = rendered.size ? rendered.size->width : model.presentation().bounds.width;
    values.surfaceHeight = rendered.size ? rendered.size->height : model.presentation().bounds.height;
    values.cornerRadius = rendered.cornerRadius.value_or(model.presentation().cornerRadius);
    values.launcherHeight = rendered.launcherHeight;
    values.centerOffsetX = rendered.centerOffsetX;
    values.compactOpacity = SurfaceMorphShellLayout::compactOpacity(rendered.expansion);
    values.expandedOpacity = SurfaceMorphShellLayout::expandedOpacity(rendered);
    const auto chrome = model.renderedMotion().chrome().value();
    values.interactionAdmitted = chrome.interactionAdmitted;
    values.hoverEffectActive = model.hoverEffectActive();
    values.fillColor = QColor::fromRgba(SurfaceMorphShellLayout::fillColor(chrome));
    values.notchFacts = model.notchFacts();
    return values;
}

QVariantList CompactLayerModel::notchFacts() const {
    QVariantList list;
    for (const auto& fact : values_.notchFacts) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), QString::fromStdString(fact.id));
        entry.insert(QStringLiteral("title"), QString::fromStdString(fact.title));
        entry.insert(QStringLiteral("value"), QString::fromStdString(fact.notchValue));
        entry.insert(QStringLiteral("available"), fact.isAvailable);
        list.push_back(entry);
    }
    return list;
}

void CompactLayerModel::refresh() {
    auto values = valuesOf(model_);
    if (values == values_) return;
    values_ = std::move(values);
    emit changed();
}

} // namespace tessory::app
