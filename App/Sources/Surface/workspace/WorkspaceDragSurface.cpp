/*
 * Adapts a QML pointer handler to a module drag handle. setModule() binds the handle to a module,
 * the shared arrangement and the pointer window; press, move and release then become left-button
 * events stamped with that window's identity.
 */
#include "Surface/workspace/WorkspaceDragSurface.hpp"

#include "Surface/workspace/WorkspaceModel.hpp"

namespace tessory::app {

WorkspaceDragSurface::WorkspaceDragSurface(WorkspaceModel& model, std::shared_ptr<WorkspacePanelPointerWindow> window,
                                           QObject* parent)
    : QObject(parent), model_(model), window_(std::move(window)) {}

void WorkspaceDragSurface::setModule(const QString& module) {
    if (module == module_) return;
    module_ = module;
    // An unknown name is still stored and announced, but the handle keeps its earlier binding.
    if (const auto named = foundation::workspaceModuleFromRaw(module.toStdString())) {
        auto* model = &model_;
        // The permission is a callable, so each call reads the current settings. It holds a raw
        // pointer to the model, which must outlive it.
        handle_.update(*named, model_.arrangement().shared_from_this(),
                       [model] { return model->settings().permitsArrangementDragStart(); }, window_);
    }
    emit moduleChanged();
}

QString WorkspaceDragSurface::identifier() const { return QString::fromStdString(handle_.accessibilityIdentifier()); }

WorkspacePointerEvent WorkspaceDragSurface::event(WorkspacePointerEvent::Kind kind, double x, double y) const {
    return {kind, {x, y}, false, window_ ? window_->identity() : nullptr};
}

void WorkspaceDragSurface::press(double x, double y) { handle_.mouseDown(event(WorkspacePointerEvent::Kind::leftMouseDown, x, y)); }

void WorkspaceDragSurface::move(double x, double y) {
    handle_.mouseDragged(event(WorkspacePointerEvent::Kind::leftMouseDragged, x, y));
}

void WorkspaceDragSurface::release(double x, double y) {
    handle_.mouseUp(event(WorkspacePointerEvent::Kind::leftMouseUp, x, y));
}

} // namespace tessory::app
