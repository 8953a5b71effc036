#include "Surface/model/HealthModel.hpp"

namespace tessory::app {

namespace {

QString raw(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

HealthModel::HealthModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), health_(model.codexHealth()) {}

void HealthModel::refresh() {
    if (model_.codexHealth() == health_) return;
    health_ = model_.codexHealth();
    emit changed();
}

QString HealthModel::codexHealth() const { return raw(platform::toRaw(health_.health)); }

QString HealthModel::observedVersion() const {
    return health_.observedVersion ? QString::fromStdString(*health_.observedVersion) : QString();
}

QString HealthModel::freshness() const { return raw(platform::toRaw(health_.freshness)); }

} // namespace tessory::app
