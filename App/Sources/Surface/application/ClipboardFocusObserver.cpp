/*
 * Turns Qt's focus, application state and mouse events into the three callbacks of the target.
 * focusMoved compares each new focus window with the one kept in keyWindow_, stateChanged does the
 * same with active_, and the event filter asks for focus on a press, whose effect then comes back
 * through focusMoved.
 */
#include "Surface/application/ClipboardFocusObserver.hpp"

#include "Surface/panel/PreviewSurfacePanel.hpp"

#include <QGuiApplication>
#include <QMouseEvent>

namespace tessory::app {

ClipboardFocusObserver::ClipboardFocusObserver(Target target)
    : target_(std::move(target)), active_(applicationActive()) {
    // Without a GUI application there is no focus: the gates stay closed.
    if (!qGuiApp) return;
    // Seeded with the current window, so the first change can already report its loss.
    keyWindow_ = QGuiApplication::focusWindow();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ClipboardFocusObserver::focusMoved);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ClipboardFocusObserver::stateChanged);
    qGuiApp->installEventFilter(this);
}

ClipboardFocusObserver::~ClipboardFocusObserver() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

bool ClipboardFocusObserver::applicationActive() {
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool ClipboardFocusObserver::hasKeyWindow() { return qGuiApp && QGuiApplication::focusWindow() != nullptr; }

bool ClipboardFocusObserver::isPanelWindow(const QWindow* window) {
    return window != nullptr && window->objectName() == QLatin1String(PreviewSurfacePanel::kIdentifier);
}

bool ClipboardFocusObserver::panelWindowIsKey() { return qGuiApp && isPanelWindow(QGuiApplication::focusWindow()); }

void ClipboardFocusObserver::focusMoved(QWindow* now) {
    // A window destroyed in the meantime reads as null here, so its loss is not reported. Moving
    // from the panel to another window calls windowResignedKey(true), then contextChanged; moving
    // from the panel to no window calls only the first.
    const QPointer<QWindow> previous = keyWindow_;
    const bool hadKey = previous != nullptr;
    keyWindow_ = now;
    if (hadKey && previous != now && target_.windowResignedKey) target_.windowResignedKey(isPanelWindow(previous));
    if (now != nullptr && target_.contextChanged) target_.contextChanged();
}

void ClipboardFocusObserver::stateChanged(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    // Hidden, inactive and suspended all count as not active, so moves among them report nothing.
    if (active == active_) return;
    active_ = active;
    if (!active && target_.applicationResignedActive) target_.applicationResignedActive();
    if (active && target_.contextChanged) target_.contextChanged();
}

bool ClipboardFocusObserver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    // The filter sits on the application and sees events of other objects too; for those the cast
    // gives null, which isPanelWindow rejects.
    auto* window = qobject_cast<QWindow*>(watched);
    // A panel that refuses the focus (showing it must not take it) keeps
    // refusing; one that takes it gets it on the user's press.
    if (isPanelWindow(window) && QGuiApplication::focusWindow() != window &&
        !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        window->requestActivate();
    }
    return false;
}

} // namespace tessory::app
