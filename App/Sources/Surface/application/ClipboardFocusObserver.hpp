#pragma once
// Where the keyboard focus is, for the clipboard history: the application is
// active while Qt says so, its key window is the window with the keyboard
// focus, and each loss (the application's, or a window's) and each gain is
// handed on. A press into the panel gives the panel the focus: the panel is
// override-redirect, so no window manager does that for it, and the clipboard
// page would otherwise stay hidden after the user clicks back into it.
//
// Main thread only; needs a QGuiApplication for its whole life.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace tessory::app {

class ClipboardFocusObserver final : public QObject {
public:
    struct Target {
        std::function<void()> contextChanged;
        std::function<void()> applicationResignedActive;
        // `panelWindow`: the window that lost the focus is the panel.
        std::function<void(bool panelWindow)> windowResignedKey;
    };
    explicit ClipboardFocusObserver(Target target);
    ~ClipboardFocusObserver() override;

    static bool applicationActive();
    static bool hasKeyWindow();
    // The panel carries one fixed object name.
    static bool isPanelWindow(const QWindow* window);
    // The application's key window is the panel.
    static bool panelWindowIsKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusMoved(QWindow* now);
    void stateChanged(Qt::ApplicationState state);

    Target target_;
    QPointer<QWindow> keyWindow_;
    bool active_ = false;
};

} // namespace tessory::app
