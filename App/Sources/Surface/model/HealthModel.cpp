/*
 * Keeps copies of two projections, taken at construction and replaced by refresh(), so the getters
 * answer from the last published state and not from the live model.
 */
#include "Surface/model/HealthModel.hpp"
#include "Surface/base/QtText.hpp"

namespace tessory::app {

namespace {


} // namespace

HealthModel::HealthModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), health_(model.codexHealth()), evidence_(model.operationalHealthEvidence()) {}

void HealthModel::refresh() {
    if (model_.codexHealth() == health_ && model_.operationalHealthEvidence() == evidence_) return;
    // Both copies are replaced before the single signal, so a handler never reads new health
    // beside old evidence.
    health_ = model_.codexHealth();
    evidence_ = model_.operationalHealthEvidence();
    emit changed();
}

QString HealthModel::operationalHealth() const { return qtText(platform::toRaw(evidence_.health.state())); }

QStringList HealthModel::supportLines() const {
    QStringList lines;
    for (const auto& line : evidence_.safeLines) lines.push_back(QString::fromStdString(line));
    return lines;
}

QString HealthModel::codexHealth() const { return qtText(platform::toRaw(health_.health)); }

QString HealthModel::observedVersion() const {
    // No version gives a null string; hasObservedVersion() tells that apart from an empty one.
    return health_.observedVersion ? QString::fromStdString(*health_.observedVersion) : QString();
}

QString HealthModel::freshness() const { return qtText(platform::toRaw(health_.freshness)); }

} // namespace tessory::app
