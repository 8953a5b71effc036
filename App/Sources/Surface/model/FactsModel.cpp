/*
 * Caches one snapshot of the facts for its readers: the first getter call builds it, and later
 * refreshes rebuild it, compare it and signal only a difference.
 */
#include "Surface/model/FactsModel.hpp"

#include <QVariantMap>

namespace tessory::app {

FactsModel::FactsModel(const PreviewSurfaceModel& model, QObject* parent) : QObject(parent), model_(model) {}

const FactsModel::Values& FactsModel::values() const {
    // Built inside a const read and without a signal, since no older values were handed out.
    if (!values_) values_ = valuesOf(model_);
    return *values_;
}

FactsModel::Values FactsModel::valuesOf(const PreviewSurfaceModel& model) {
    return {model.productFactRows(), model.productFactColumnCount(), model.homeStatus(),
            model.currentLoginObservationHint()};
}

void FactsModel::refresh() {
    // Unread: the first read builds what holds then.
    if (!values_) return;
    auto values = valuesOf(model_);
    if (values == values_) return;
    // Stored before the signal, so a handler that reads a property gets the new values.
    values_ = std::move(values);
    emit changed();
}

QVariantList FactsModel::rows() const {
    QVariantList list;
    for (const auto& row : values().rows.rows) {
        QVariantMap entry;
        entry.insert(QStringLiteral("title"), QString::fromStdString(row.fact.title));
        entry.insert(QStringLiteral("value"), QString::fromStdString(row.localizedValue));
        entry.insert(QStringLiteral("width"), row.width);
        list.push_back(entry);
    }
    return list;
}

} // namespace tessory::app
