/*
 * Holds a copy of the seat projection and hands it to views as properties. The getters read the
 * copy alone, so a change in the panel model stays unseen until refresh() is called, which
 * compares, copies and then signals.
 */
#include "Surface/accounts/SeatsModel.hpp"

#include <QVariantMap>

namespace tessory::app {

namespace {

// There is no default case, so a compiler can warn when a status is added; the empty string is
// left for values outside the enumeration.
QString statusName(AccountSeatSurfaceStatus status) {
    switch (status) {
    case AccountSeatSurfaceStatus::verified: return QStringLiteral("verified");
    case AccountSeatSurfaceStatus::awaitingAuthoritativeRead: return QStringLiteral("awaitingAuthoritativeRead");
    case AccountSeatSurfaceStatus::recoveryRequired: return QStringLiteral("recoveryRequired");
    case AccountSeatSurfaceStatus::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

} // namespace

SeatsModel::SeatsModel(const PreviewSurfaceModel& model, QObject* parent)
    : QObject(parent), model_(model), seats_(model.accountSeats()) {}

void SeatsModel::refresh() {
    if (model_.accountSeats() == seats_) return;
    // The copy is replaced before the signal, since views read the getters in answer to it.
    seats_ = model_.accountSeats();
    emit changed();
}

QVariantList SeatsModel::items() const {
    QVariantList list;
    for (const auto& item : seats_.items) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), static_cast<qlonglong>(item.id));
        entry.insert(QStringLiteral("label"), QString::fromStdString(item.displayLabel));
        entry.insert(QStringLiteral("status"), statusName(item.status));
        entry.insert(QStringLiteral("plan"), QString::fromStdString(item.planLabel));
        entry.insert(QStringLiteral("activity"), QString::fromStdString(item.activityLabel));
        entry.insert(QStringLiteral("preferred"), item.isPreferred);
        entry.insert(QStringLiteral("boundTaskCount"), static_cast<qlonglong>(item.boundTaskCount));
        // Passes on only whether a selection target exists, not the target.
        entry.insert(QStringLiteral("selectable"), item.preferenceSelectionTarget.has_value());
        list.push_back(entry);
    }
    return list;
}

} // namespace tessory::app
