#pragma once
// The drag surface over a module card, for the views: the card's module and
// label, and the press, move and release of its QML handler in window
// coordinates, passed to the handle's rules (3 points before a drag starts,
// one start per press). Its accessibility identifier is
// "tessory.workspace.reorder." and the module's raw value. GUI thread only.

#include "Surface/workspace/WorkspacePanelPointerWindow.hpp"

#include "Workspace/dragsurface/WorkspaceModuleDragHandle.hpp"

#include <QObject>
#include <QString>

namespace tessory::app {

class WorkspaceModel;

class WorkspaceDragSurface final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString module READ module WRITE setModule NOTIFY moduleChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY moduleChanged)

public:
    WorkspaceDragSurface(WorkspaceModel& model, std::shared_ptr<WorkspacePanelPointerWindow> window,
                         QObject* parent = nullptr);

    QString module() const { return module_; }
    void setModule(const QString& module);
    QString identifier() const;

    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x, double y);
    Q_INVOKABLE void release(double x, double y);

signals:
    void moduleChanged();

private:
    WorkspacePointerEvent event(WorkspacePointerEvent::Kind kind, double x, double y) const;

    WorkspaceModel& model_;
    std::shared_ptr<WorkspacePanelPointerWindow> window_;
    QString module_;
    WorkspaceModuleDragHandle handle_;
};

} // namespace tessory::app
