#pragma once
// The dashboard's side of a card drag, for the views
// (`panelModel.dashboard.arrangement`): what the last plan was made from, the
// cards' frames the view measured after laying them out (handed to the
// arrangement only when they changed), one drag surface per module over the
// view's window, and where the dragged card floats, in the canvas's
// coordinates. The decisions are the arrangement's and the feed's
// (Workspace/arrangement); this object only carries values across.
//
// `changed` is emitted only when a value the views read changed.
// GUI thread only; the workspace model must outlive it.

#include "Surface/workspace/WorkspaceDragSurface.hpp"

#include "Workspace/arrangement/WorkspaceDashboardGeometry.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>

namespace tessory::app {

class WorkspaceModel;

class WorkspaceArrangementFeed final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)

public:
    explicit WorkspaceArrangementFeed(WorkspaceModel& workspace, QObject* parent = nullptr);
    ~WorkspaceArrangementFeed() override;

    // "source" (the dragged module, "" when none), "x", "y" (where its card
    // floats in the canvas), "target" (the card it points at).
    QVariantMap values() const { return values_; }

    // The inputs of the plan the view draws next.
    void planned(const WorkspaceDashboardPlanInputs& inputs);
    // What the view measured, in its window's scene: one {module, x, y,
    // width, height} per card, the canvas, the dashboard area above the dock
    // and the hosting root.
    Q_INVOKABLE void report(const QVariantList& cards, const QRectF& canvas, const QRectF& viewport, const QRectF& root);
    // The drag surface of `module` over the window `item` is shown in.
    Q_INVOKABLE QObject* dragSurface(const QString& module, QQuickItem* item);

    // The last geometry handed to the arrangement.
    const std::optional<WorkspaceModuleGeometry>& lastGeometry() const noexcept { return sent_; }

signals:
    void changed();

private:
    void publish();

    WorkspaceModel& workspace_;
    std::optional<WorkspaceDashboardPlanInputs> inputs_;
    std::optional<WorkspaceModuleGeometry> sent_;
    foundation::WorkspaceRect canvas_ = foundation::WorkspaceRect::null();
    QPointer<QQuickWindow> window_;
    std::shared_ptr<WorkspacePanelPointerWindow> pointerWindow_;
    std::map<QString, WorkspaceDragSurface*> surfaces_;
    QVariantMap values_;
};

} // namespace tessory::app
