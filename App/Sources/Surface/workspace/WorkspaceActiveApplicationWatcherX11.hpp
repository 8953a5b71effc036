#pragma once
// Activation notices on X11: a connection of its own to the X server that
// listens for changes of the root window's _NET_ACTIVE_WINDOW and, on each,
// reads the application in front (WorkspaceFrontmostApplicationX11) and
// passes it on; a change to a window whose application cannot be read passes
// nothing. Under Wayland, or without an X display, start() answers false and
// nothing is ever passed. GUI thread only (a socket notifier on the Qt event
// loop).

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <string>

struct xcb_connection_t;

namespace tessory::app {

struct WorkspaceRunningApplication;

class WorkspaceActiveApplicationWatcherX11 final : public QObject {
    Q_OBJECT

public:
    // `display` empty: the session's display (none under Wayland).
    explicit WorkspaceActiveApplicationWatcherX11(std::string display = {}, QObject* parent = nullptr);
    ~WorkspaceActiveApplicationWatcherX11() override;

    bool start(std::function<void(const WorkspaceRunningApplication&)> activated);
    void stop();
    bool running() const noexcept { return connection_ != nullptr; }

private:
    void readEvents();

    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t activeWindowAtom_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(const WorkspaceRunningApplication&)> activated_;
};

} // namespace tessory::app
