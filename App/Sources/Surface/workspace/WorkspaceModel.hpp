#pragma once
// What the workspace's views read of the modules, as one sub-model of the
// panel model (`panelModel.workspace`): the module order of the arrangement
// with its notice and the card being dragged, the enabled modules and whether
// their stored switches need recovery, arrangement mode and drag presence,
// and the page of the account grid. The rules live in the workspace library
// (WorkspaceModuleArrangement, WorkspaceModuleSettings); this object gathers
// the panel's facts for them, carries their results into the panel's
// navigation facts, and tells the views.
//
// `changed` is emitted only when a value the views read changed.
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"
#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace tessory::app {

class WorkspaceModel final : public QObject, private WorkspaceModuleSettings::Host {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)

public:
    // `store` null: the switches and the order live in memory only.
    WorkspaceModel(PreviewSurfaceModel& model, std::shared_ptr<foundation::WorkspacePreferenceStore> store,
                   QObject* parent = nullptr);
    ~WorkspaceModel() override;

    // Everything the views read, by name: "order", "notice", "pointerSource",
    // "pointerTarget", "pointerTranslation", "enabledModules",
    // "modulePreferencesNeedRecovery", "arrangementUnlocked",
    // "moduleDragInFlight", "permitsDragStart", "accountPageIndex",
    // "accountPageNavigationAvailable", "permissionGuideDismissed",
    // "permissionRequestInFlight".
    QVariantMap values() const { return values_; }
    // Reads the panel's facts again; emits `changed` when a value differs.
    void refresh();

    Q_INVOKABLE bool canChangeModule(const QString& module) const;
    Q_INVOKABLE void setModuleEnabled(const QString& module, bool enabled);
    Q_INVOKABLE void reloadModulePreferences();
    Q_INVOKABLE void resetModulePreferences();
    Q_INVOKABLE void toggleArrangement();
    // Whether the arrangement may be locked or unlocked now.
    bool canChangeArrangement() const;
    Q_INVOKABLE void reloadArrangement();
    Q_INVOKABLE void moveAccountPage(int by);
    Q_INVOKABLE void finishPermissionGuide();

    WorkspaceModuleArrangement& arrangement() { return *arrangement_; }
    WorkspaceModuleSettings& settings() { return settings_; }
    // The dashboard's layout for the panel's current limits.
    foundation::WorkspaceLayout dashboardLayout() const;

signals:
    void changed();

private:
    // WorkspaceModuleSettings::Host
    WorkspaceModuleSettings::Facts facts() const override;
    bool collapseExpandedCard() override;
    void setLivePluginEnabled(bool enabled) override;
    void workspaceChanged() override;
    std::optional<std::string> productNotice() const override;
    void setProductNotice(std::optional<std::string> notice) override;
    std::string localisedText(std::string_view source) const override;
    void accountPageChanged() override;

    QVariantMap computeValues() const;
    std::set<WorkspaceModule> panelEnabledModules() const;
    // Carries the enabled modules, arrangement mode and drag presence into
    // the panel's navigation facts when they differ.
    void publishFacts();

    PreviewSurfaceModel& model_;
    std::shared_ptr<WorkspaceModel*> lifetime_ = std::make_shared<WorkspaceModel*>(this);
    std::shared_ptr<foundation::WorkspacePreferenceStore> store_;
    WorkspaceModuleSettings settings_;
    std::shared_ptr<WorkspaceModuleArrangement> arrangement_;
    QVariantMap values_;
};

} // namespace tessory::app
