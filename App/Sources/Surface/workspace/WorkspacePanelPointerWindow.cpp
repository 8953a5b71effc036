#include "Surface/workspace/WorkspacePanelPointerWindow.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>

#include <cmath>

namespace tessory::app {

WorkspacePanelPointerWindow::WorkspacePanelPointerWindow(QQuickWindow* window, QObject* parent)
    : QObject(parent), window_(window) {
    if (window_) window_->installEventFilter(this);
}

WorkspacePanelPointerWindow::~WorkspacePanelPointerWindow() {
    stopObserving();
    if (window_) window_->removeEventFilter(this);
}

bool WorkspacePanelPointerWindow::isVisible() const {
    return window_ && window_->isVisible() && window_->visibility() != QWindow::Minimized &&
           window_->visibility() != QWindow::Hidden;
}

QQuickItem* WorkspacePanelPointerWindow::rootItem() const {
    if (!window_ || !window_->contentItem()) return nullptr;
    const auto children = window_->contentItem()->childItems();
    return children.size() == 1 ? children.front() : nullptr;
}

std::optional<WorkspacePointerWindow::HostingRoot> WorkspacePanelPointerWindow::hostingRoot() const {
    const auto* root = rootItem();
    if (!root || !root->isVisible()) return std::nullopt;
    // The panel's window may show only a part of its root (the window covers
    // the contour, the root the whole envelope, moved by the window's
    // origin): the root counts while it covers the window's content. Its
    // bounds are its own, so a window that grows or shrinks during a drag
    // leaves the drag's coordinates where they were.
    const auto* content = window_->contentItem();
    if (root->x() > 0 || root->y() > 0 || root->x() + root->width() < content->width() ||
        root->y() + root->height() < content->height())
        return std::nullopt;
    return HostingRoot{{0, 0, root->width(), root->height()}, true};
}

foundation::WorkspacePoint WorkspacePanelPointerWindow::toRoot(foundation::WorkspacePoint windowLocation) const {
    const auto* root = rootItem();
    if (!root) return {NAN, NAN};
    const auto local = root->mapFromScene(QPointF(windowLocation.x, windowLocation.y));
    return {local.x(), local.y()};
}

bool WorkspacePanelPointerWindow::startMonitor(EventHandler handler) {
    if (!window_ || !handler) return false;
    handler_ = std::move(handler);
    return true;
}

void WorkspacePanelPointerWindow::stopMonitor() { handler_ = nullptr; }

void WorkspacePanelPointerWindow::startObserving(std::function<void(Notice)> observer) {
    stopObserving();
    observer_ = std::move(observer);
    stateConnection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) notify(Notice::applicationResignedActive);
    });
    if (window_)
        visibleConnection_ = connect(window_.data(), &QWindow::visibleChanged, this,
                                     [this](bool) { notify(Notice::occlusionChanged); });
}

void WorkspacePanelPointerWindow::stopObserving() {
    observer_ = nullptr;
    disconnect(stateConnection_);
    disconnect(visibleConnection_);
}

void WorkspacePanelPointerWindow::notify(Notice notice) {
    if (!observer_) return;
    auto observer = observer_; // the drag's end stops observing
    observer(notice);
}

WorkspacePointerEvent WorkspacePanelPointerWindow::translate(const QEvent& event, const void* window) {
    WorkspacePointerEvent translated;
    translated.window = window;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        translated.windowLocation = {mouse.scenePosition().x(), mouse.scenePosition().y()};
        if (event.type() == QEvent::MouseButtonPress && mouse.button() == Qt::LeftButton)
            translated.kind = WorkspacePointerEvent::Kind::leftMouseDown;
        else if (event.type() == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton)
            translated.kind = WorkspacePointerEvent::Kind::leftMouseUp;
        else if (event.type() == QEvent::MouseMove && (mouse.buttons() & Qt::LeftButton))
            translated.kind = WorkspacePointerEvent::Kind::leftMouseDragged;
        break;
    }
    case QEvent::KeyPress:
        translated.kind = WorkspacePointerEvent::Kind::keyDown;
        translated.escape = static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
        break;
    default:
        break;
    }
    return translated;
}

bool WorkspacePanelPointerWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window being destroyed is no Quick window any more (its Quick part is
    // gone before QWindow hides it): it is not looked at, nor cast to one.
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (window == nullptr || window != window_.data()) return false;
    switch (event->type()) {
    case QEvent::Close:
        notify(Notice::windowWillClose);
        return false;
    case QEvent::Expose:
        notify(Notice::occlusionChanged);
        return false;
    default:
        break;
    }
    if (!handler_) return false;
    const auto translated = translate(*event, window_.data());
    if (translated.kind == WorkspacePointerEvent::Kind::other) return false;
    auto handler = handler_; // the drag may end inside
    const bool passes = handler(translated);
    // The release always reaches the item that took the press, so its press
    // ends too; the drag has finished by then and ignores what it forwards.
    if (translated.kind == WorkspacePointerEvent::Kind::leftMouseUp) return false;
    return !passes;
}

} // namespace tessory::app
