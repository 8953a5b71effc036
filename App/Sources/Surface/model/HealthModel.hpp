#pragma once
// What the health views read: of the Codex host the verdict, the versions,
// the freshness and source of the observation and the capability flags; of
// the durable machinery its operational health and the first support-safe
// lines. Enumerations come as the raw names the views map to their texts.
// `changed` is emitted only when a projection changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

namespace tessory::app {

class HealthModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString codexHealth READ codexHealth NOTIFY changed)
    Q_PROPERTY(QString observedVersion READ observedVersion NOTIFY changed)
    Q_PROPERTY(bool hasObservedVersion READ hasObservedVersion NOTIFY changed)
    Q_PROPERTY(QString preferredVersion READ preferredVersion NOTIFY changed)
    Q_PROPERTY(QString freshness READ freshness NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY changed)
    Q_PROPERTY(bool canUpgrade READ canUpgrade NOTIFY changed)
    Q_PROPERTY(bool canMutateAccount READ canMutateAccount NOTIFY changed)
    Q_PROPERTY(bool canUseLiveCallback READ canUseLiveCallback NOTIFY changed)
    Q_PROPERTY(QString operationalHealth READ operationalHealth NOTIFY changed)
    Q_PROPERTY(QStringList supportLines READ supportLines NOTIFY changed)
    Q_PROPERTY(int supportLineOverflow READ supportLineOverflow NOTIFY changed)

public:
    explicit HealthModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();

    QString codexHealth() const;
    QString observedVersion() const;
    bool hasObservedVersion() const { return health_.observedVersion.has_value(); }
    QString preferredVersion() const { return QString::fromStdString(health_.preferredVersion); }
    QString freshness() const;
    QString source() const { return QString::fromStdString(health_.source); }
    bool canInstall() const { return health_.canInstall; }
    bool canUpgrade() const { return health_.canUpgrade; }
    bool canMutateAccount() const { return health_.canMutateAccount; }
    bool canUseLiveCallback() const { return health_.canUseLiveCallback; }
    QString operationalHealth() const;
    QStringList supportLines() const;
    int supportLineOverflow() const { return static_cast<int>(evidence_.safeLineOverflowCount); }

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    CodexHealthSurfaceProjection health_;
    OperationalHealthSupportEvidenceSurfaceProjection evidence_;
};

} // namespace tessory::app
