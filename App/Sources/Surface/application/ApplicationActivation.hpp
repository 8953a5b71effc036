#pragma once
// The application became active, as the window system reports it through Qt:
// each change of the application's state to active calls `onActivated` once.
// The application feeds it into the account controller's lifecycle events.
//
// Main thread only: Qt delivers the state change on the GUI thread, and the
// watcher must be destroyed there.

#include <QObject>

#include <functional>

class QGuiApplication;

namespace tessory::app {

class ApplicationActivation final : public QObject {
    Q_OBJECT
public:
    ApplicationActivation(QGuiApplication& application, std::function<void()> onActivated, QObject* parent = nullptr);

private:
    std::function<void()> onActivated_;
};

} // namespace tessory::app
