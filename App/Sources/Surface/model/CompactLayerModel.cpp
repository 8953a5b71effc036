#include "Surface/model/CompactLayerModel.hpp"

#include "Surface/panel/SurfaceMorphShellLayout.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "Surface/shell/CompactLayerRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "Surface/shell/SurfaceMotionPhases.hpp"
#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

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
    const auto compactPhase = SurfaceMotionPhases::compactLayer(rendered);
    const auto expandedPhase = SurfaceMotionPhases::expandedLayer(rendered);
    values.compactOpacity = compactPhase.opacity;
    values.expandedOpacity = expandedPhase.opacity;
    values.compactInteractive = compactPhase.interactive;
    values.compactAccessible = !compactPhase.accessibilityHidden;
    values.expandedInteractive = expandedPhase.interactive;
    values.expansion = rendered.expansion;
    values.motionVisible = rendered.isVisible;
    const auto target = platform::toRaw(rendered.targetStage);
    values.targetStage = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    const auto expanded = model.productExpandedSurfaceSize();
    values.expandedWidth = expanded.width();
    values.expandedHeight = expanded.height();
    values.maximumSurfaceWidth = model.maximumSurfaceWidth();
    values.screenEdgeInset = model.screenEdgeContentInset();
    values.shellOpacity = model.presentation().shellOpacity;
    const auto language = model.resolvedLanguage();
    values.language = language == product::ProductLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    const auto policy = boundary::SurfaceInteractionCatalog::policy(model.state());
    values.accessibilityLabel = QString::fromStdString(product::ProductStrings::text(policy.accessibility.label, language).str());
    values.accessibilityHint = QString::fromStdString(
        product::ProductStrings::text(SurfaceMorphShellRules::stageHint(model.state().stage), language).str());
    values.accessibilityVisible = model.productNotchVisible() && model.presentation().isAccessibilityVisible;
    values.reducedMotion = model.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
    values.hitTestEnabled = model.productNotchVisible() && model.presentation().isHitTestEnabled;
    values.waitingText = QString::fromStdString(product::ProductStrings::text("等待更新", language).str());
    const auto chrome = model.renderedMotion().chrome().value();
    values.interactionAdmitted = chrome.interactionAdmitted;
    values.hoverEffectActive = model.hoverEffectActive();
    values.fillColor = QColor::fromRgba(SurfaceMorphShellLayout::fillColor(chrome));
    values.notchFacts = model.notchFacts();
    return values;
}

namespace {
// The value's colour: the plan's ink, the metric's own colour, or white.
QColor inkOf(const boundary::CompactAccountFact& fact) {
    const auto& colouring = fact.ink.colouring;
    if (const auto* plan = std::get_if<boundary::CodexPlanStyle>(&colouring)) {
        const auto ink = CodexPlanInk::colour(*plan);
        return QColor::fromRgbF(float(ink.red), float(ink.green), float(ink.blue));
    }
    if (const auto* metric = std::get_if<boundary::CodexAccountMetricColor>(&colouring))
        return QColor::fromRgbF(float(metric->red), float(metric->green), float(metric->blue));
    return QColor::fromRgbF(1, 1, 1, 0.95f);
}
} // namespace

QVariantList CompactLayerModel::notchFacts() const {
    QVariantList list;
    for (const auto& fact : values_.notchFacts) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), QString::fromStdString(fact.id));
        entry.insert(QStringLiteral("title"), QString::fromStdString(fact.title));
        entry.insert(QStringLiteral("value"), QString::fromStdString(fact.notchValue));
        entry.insert(QStringLiteral("available"), fact.isAvailable);
        const auto detail = CompactLayerRules::factDetail(fact.id, fact.detail, fact.notchValue,
                                                          values_.waitingText.toStdString());
        entry.insert(QStringLiteral("label"), QString::fromStdString(CompactLayerRules::factLabel(fact.title, detail)));
        entry.insert(QStringLiteral("ink"), inkOf(fact));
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
