#pragma once
// What the seat views read of the account seat pool: the shown seats (each a
// map of id, label, status, plan, activity, preferred, bound tasks and whether
// it may be proposed as preferred), the counts and the source. `changed` is
// emitted only when the projection changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace tessory::app {

class SeatsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int registeredSeatCount READ registeredSeatCount NOTIFY changed)
    Q_PROPERTY(int overflowCount READ overflowCount NOTIFY changed)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY changed)
    Q_PROPERTY(bool preferenceSelectionEnabled READ preferenceSelectionEnabled NOTIFY changed)

public:
    explicit SeatsModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();

    QVariantList items() const;
    int registeredSeatCount() const { return static_cast<int>(seats_.registeredSeatCount); }
    int overflowCount() const { return static_cast<int>(seats_.overflowCount); }
    QString sourceLabel() const { return QString::fromStdString(seats_.sourceLabel); }
    bool preferenceSelectionEnabled() const { return seats_.futureTaskPreferenceSelectionEnabled; }

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    AccountSeatPoolSurfaceProjection seats_;
};

} // namespace tessory::app
