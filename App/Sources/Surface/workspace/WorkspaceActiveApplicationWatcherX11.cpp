#include "Surface/workspace/WorkspaceActiveApplicationWatcherX11.hpp"

#include "Surface/workspace/WorkspaceFrontmostApplicationX11.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessory::app {

WorkspaceActiveApplicationWatcherX11::WorkspaceActiveApplicationWatcherX11(std::string display, QObject* parent)
    : QObject(parent), display_(std::move(display)) {}

WorkspaceActiveApplicationWatcherX11::~WorkspaceActiveApplicationWatcherX11() { stop(); }

bool WorkspaceActiveApplicationWatcherX11::start(std::function<void(const WorkspaceRunningApplication&)> activated) {
    stop();
    std::string display = display_;
    if (display.empty()) {
        const auto wayland = platform::environmentVariable("WAYLAND_DISPLAY");
        const auto session = platform::environmentVariable("XDG_SESSION_TYPE");
        if ((wayland && !wayland->empty()) || session == "wayland") return false;
        display = platform::environmentVariable("DISPLAY").value_or("");
        if (display.empty()) return false;
    }
    int screenNumber = 0;
    auto* connection = xcb_connect(display.c_str(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom) {
        xcb_disconnect(connection);
        return false;
    }
    activeWindowAtom_ = atom->atom;
    std::free(atom);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    auto* error = xcb_request_check(connection, xcb_change_window_attributes_checked(connection, screens.data->root,
                                                                                    XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }
    connection_ = connection;
    display_ = display;
    activated_ = std::move(activated);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void WorkspaceActiveApplicationWatcherX11::stop() {
    notifier_.reset();
    activated_ = nullptr;
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

void WorkspaceActiveApplicationWatcherX11::readEvents() {
    if (!connection_) return;
    bool changed = false;
    while (auto* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeWindowAtom_)
            changed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        stop();
        return;
    }
    if (!changed || !activated_) return;
    if (const auto front = workspaceFrontmostApplication(display_)) {
        auto activated = activated_; // the callback may stop the watcher
        activated(*front);
    }
}

} // namespace tessory::app
