/*
 * Follows a chain of X properties from the root window to the active window, then to a process id
 * and its executable path. The overload without arguments only picks the display from the
 * environment and hands it to the other, which opens a connection and closes it on return. Each
 * step needs the result of the one before, so the first missing link ends the reading with an
 * empty answer.
 */
#include "Surface/workspace/WorkspaceFrontmostApplicationX11.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>
#include <cstring>
#include <memory>
#include <string_view>

namespace tessory::app {
namespace {

// Closes the connection on each early return. xcb_connect returns an object even when connecting
// fails, and that one has to be released with xcb_disconnect too.
struct Connection {
    xcb_connection_t* connection = nullptr;
    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
};

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    // The 1 means only if it exists: a name nobody has interned gives XCB_ATOM_NONE instead of a
    // new atom, and cardinal() then answers nothing.
    const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                          &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A 32-bit property of one value (a window or a number), or nothing.
std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // Offset and length count 32-bit units, so 0 and 1 ask for the first four bytes; the leading 0
    // leaves the property in place.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing property or one of another type still gets a reply, so type, format and length are
    // checked before the value is read.
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

std::optional<std::string> executableOf(std::uint32_t pid) {
    // pid_t is signed: 4294967295 would turn into -1 in the cast, so values above its maximum are
    // refused, as is 0.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    const auto executable = platform::readProcessExecutable(static_cast<pid_t>(pid));
    if (!executable || executable->deleted) return std::nullopt;
    return executable->path.string();
}

} // namespace

std::optional<WorkspaceRunningApplication> workspaceFrontmostApplication() {
    const auto wayland = platform::environmentVariable("WAYLAND_DISPLAY");
    const auto session = platform::environmentVariable("XDG_SESSION_TYPE");
    const auto display = platform::environmentVariable("DISPLAY");
    // Checked before DISPLAY, because a Wayland session often sets DISPLAY as well for its X
    // compatibility server.
    if ((wayland && !wayland->empty()) || session == "wayland") return std::nullopt;
    if (!display || display->empty()) return std::nullopt;
    return workspaceFrontmostApplication(*display);
}

std::optional<WorkspaceRunningApplication> workspaceFrontmostApplication(const std::string& display) {
    Connection x;
    int screenNumber = 0;
    x.connection = xcb_connect(display.c_str(), &screenNumber);
    if (!x.connection || xcb_connection_has_error(x.connection)) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x.connection));
    // For display ":0.1" the screen number is 1, so one step leads from screen 0 to the second
    // root.
    for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
    if (!screens.rem) return std::nullopt;
    const xcb_window_t root = screens.data->root;
    const auto active = cardinal(x.connection, root, atom(x.connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
    const auto pid = cardinal(x.connection, *active, atom(x.connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid) return std::nullopt;
    auto executable = executableOf(*pid);
    if (!executable) return std::nullopt;
    WorkspaceRunningApplication application;
    const auto slash = executable->rfind('/');
    // "/usr/bin/editor" gives "editor"; a path without a slash is used whole.
    application.bundleIdentifier = slash == std::string::npos ? *executable : executable->substr(slash + 1);
    application.bundlePath = std::move(executable);
    return application;
}

} // namespace tessory::app
