#pragma once
// The panel's window as a card drag sees it: an event filter on the Qt Quick
// window that hands the drag every left mouse press, release and move with the
// button held, and every key press, before the items get them (a consumed
// event never reaches them; a release always does, so the item that took the
// press lets go of it); the window's root item as the hosting root; and
// the application going inactive, the window closing or being hidden or
// re-exposed as the notices that end a drag. GUI thread only; the window may
// go away first (the filter then reports nothing).

#include "Workspace/arrangement/WorkspacePointerWindow.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace tessory::app {

class WorkspacePanelPointerWindow final : public QObject, public WorkspacePointerWindow {
    Q_OBJECT

public:
    explicit WorkspacePanelPointerWindow(QQuickWindow* window, QObject* parent = nullptr);
    ~WorkspacePanelPointerWindow() override;

    const void* identity() const override { return window_.data(); }
    bool isVisible() const override;
    std::optional<HostingRoot> hostingRoot() const override;
    foundation::WorkspacePoint toRoot(foundation::WorkspacePoint windowLocation) const override;
    bool startMonitor(EventHandler handler) override;
    void stopMonitor() override;
    void startObserving(std::function<void(Notice)> observer) override;
    void stopObserving() override;

    // A Qt event in the form the drag reads (Kind::other for any other event).
    static WorkspacePointerEvent translate(const QEvent& event, const void* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notify(Notice notice);
    // The content's only child, or null.
    QQuickItem* rootItem() const;

    QPointer<QQuickWindow> window_;
    EventHandler handler_;
    std::function<void(Notice)> observer_;
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection visibleConnection_;
};

} // namespace tessory::app
