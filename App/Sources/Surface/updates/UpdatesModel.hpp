#pragma once
// The panel model's update sub-model (`panelModel.updates`): it owns the one
// update coordinator, made once when the model is made, hands it the panel's
// installation leases and wait reasons, republishes each snapshot, and is
// what the settings' update buttons and the rail's update item act on.
// Without a coordinator (the isolated runtime, a build without an update
// engine) the snapshot stays the initial, disabled one and every action does
// nothing.
//
// GUI thread only.

#include "Surface/decisions/ProductFacts.hpp"
#include "Surface/decisions/UpdateInstallationGates.hpp"
#include "Updates/coordinator/TessoryUpdateCoordinator.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tessory::app {

class PreviewSurfaceModel;

// The panel's reason for holding an installation, in the coordinator's terms.
std::optional<updates::UpdateInstallationWaitReason> updateWaitReason(const std::optional<UpdateInstallationWait>& wait);
// What the panel's facts row and the home's status line read of a snapshot.
ProductUpdateFacts productUpdateFacts(const updates::ProductUpdateSnapshot& snapshot);

class UpdatesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool hasGlow READ hasGlow NOTIFY changed)
    Q_PROPERTY(bool hasEngine READ hasEngine CONSTANT)

public:
    struct Dependencies {
        // Makes the coordinator; null: no update engine.
        std::function<std::unique_ptr<updates::TessoryUpdateCoordinator>()> makeCoordinator;
    };

    UpdatesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent = nullptr);
    ~UpdatesModel() override;

    const updates::ProductUpdateSnapshot& snapshot() const noexcept { return snapshot_; }
    bool hasEngine() const noexcept { return coordinator_ != nullptr; }
    QString phase() const;
    bool hasGlow() const { return snapshot_.hasGlow(); }

    // Called once while the initial surface is prepared.
    void start();
    // Work that can hold an installation may have ended.
    void transactionStateChanged();
    void systemDidWake();

    Q_INVOKABLE void check();
    Q_INVOKABLE void install();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void retryRelaunch();
    Q_INVOKABLE void setAutomaticChecks(bool enabled);

signals:
    void changed();

private:
    PreviewSurfaceModel& model_;
    std::unique_ptr<updates::TessoryUpdateCoordinator> coordinator_;
    updates::ProductUpdateSnapshot snapshot_ = updates::ProductUpdateSnapshot::initial();
};

} // namespace tessory::app
