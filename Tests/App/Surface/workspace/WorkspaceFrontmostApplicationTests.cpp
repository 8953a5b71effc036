// The application in front, read from a private X server: the window named by
// the root's _NET_ACTIVE_WINDOW, its _NET_WM_PID and /proc/<pid>/exe. A
// missing or broken step gives no answer.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "Surface/workspace/WorkspaceFrontmostApplicationX11.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace tessory::app {
namespace {

// Plays window manager and client window on a private X server, writing the properties that the
// code under test, given only the display name, reads back. A property write in XClient ends in a
// round trip, so the server holds the new value before the next query. The first test builds the
// chain from root property to executable one link at a time, then breaks it again; the others
// cover a Wayland session and the watcher's notices. Scenarios that change the environment or need
// a Qt application run inside EXPECT_EXIT, where the child's exit code carries the result.
class XClient {
public:
    explicit XClient(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XClient() { xcb_disconnect(connection_); }
    // The 0 is only_if_exists: a name the server does not know yet is created, so no window
    // manager has to register the property names first. The reply is malloc memory that belongs to
    // the caller, hence the free.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    // The window is never mapped, since properties can be set and read without that. The request
    // is only queued here; requests of one connection run in order, so the window exists before a
    // property is written to it.
    xcb_window_t window() {
        const auto id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return id;
    }
    // Stores one 32-bit item under whatever type the caller names, so the same call writes a
    // window id, a number or a number under a wrong type.
    void setCardinal(xcb_window_t window, const char* property, xcb_atom_t type, std::uint32_t value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, 1, &value);
        xcb_aux_sync();
    }
    void remove(xcb_window_t window, const char* property) {
        xcb_delete_property(connection_, window, atom(property));
        xcb_aux_sync();
    }
    xcb_window_t root() const { return root_; }

private:
    // The server answers in request order, so once this reply is here the earlier requests of the
    // connection have been carried out. Without the wait, a query over another connection could
    // still see the old property.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

TEST(WorkspaceFrontmostApplicationTests, TheActiveWindowsProcessNamesTheApplicationInFront) {
    const testing::XvfbServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb is part of the build's packages";
    XClient client(server.display());
    const auto window = client.window();

    EXPECT_EQ(workspaceFrontmostApplication(server.display()), std::nullopt) << "no active window yet";
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
    EXPECT_EQ(workspaceFrontmostApplication(server.display()), std::nullopt) << "the window names no process";

    client.setCardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, static_cast<std::uint32_t>(::getpid()));
    const auto front = workspaceFrontmostApplication(server.display());
    ASSERT_TRUE(front);
    // The window carries this process's pid, so the expected path is the test binary itself. For a
    // binary at /build/AppTests the path is that whole string and the identifier is AppTests.
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(front->bundlePath, self);
    EXPECT_EQ(front->bundleIdentifier, std::filesystem::path(self).filename().string());
    EXPECT_TRUE(front->regularActivationPolicy);

    // A process that is gone, and a property of the wrong type.
    client.setCardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 0);
    // There is no /proc/0, so the last step fails although window and property are both in place.
    EXPECT_EQ(workspaceFrontmostApplication(server.display()), std::nullopt);
    // The pid is valid again and only its type is wrong, so the missing answer shows that the type
    // is checked too.
    client.setCardinal(window, "_NET_WM_PID", XCB_ATOM_STRING, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(workspaceFrontmostApplication(server.display()), std::nullopt);
    client.remove(client.root(), "_NET_ACTIVE_WINDOW");
    EXPECT_EQ(workspaceFrontmostApplication(server.display()), std::nullopt);
    EXPECT_EQ(workspaceFrontmostApplication(":999999"), std::nullopt) << "no server there";
}

TEST(WorkspaceFrontmostApplicationTests, AWaylandSessionGivesNoAnswer) {
    const testing::XvfbServer server;
    ASSERT_FALSE(server.display().empty());
    // Whatever the X display would answer, a Wayland session is not asked.
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", server.display().c_str(), 1);
            ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
            std::exit(workspaceFrontmostApplication() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app

#include "Surface/workspace/WorkspaceActiveApplicationWatcherX11.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tessory::app {
namespace {

// Returns one code for each failed step: 2 the watcher did not start, 3 not exactly one notice, 4
// a wrong path, 5 a notice after the stop. The active window is set only after start, so the
// notice comes from the change itself.
int watchActivations(const std::string& display) {
    // Qt refers to argc and argv for the application's whole life, so both are declared before it.
    int argc = 1;
    char name[] = "watch";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    XClient client(display);
    const auto window = client.window();
    client.setCardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, static_cast<std::uint32_t>(::getpid()));
    WorkspaceActiveApplicationWatcherX11 watcher(display);
    std::vector<WorkspaceRunningApplication> seen;
    if (!watcher.start([&](const WorkspaceRunningApplication& front) { seen.push_back(front); })) return 2;
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
    // The notice arrives through the event loop; a bounded wait for it.
    QElapsedTimer waited;
    waited.start();
    while (seen.empty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (seen.size() != 1) return 3;
    if (seen.front().bundlePath != std::filesystem::read_symlink("/proc/self/exe").string()) return 4;
    watcher.stop();
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return seen.size() == 1 ? 0 : 5;
}

TEST(WorkspaceFrontmostApplicationTests, AChangeOfTheActiveWindowIsPassedOnUntilTheWatcherStops) {
    const testing::XvfbServer server;
    ASSERT_FALSE(server.display().empty());
    EXPECT_EXIT(std::exit(watchActivations(server.display())), ::testing::ExitedWithCode(0), "");
    WorkspaceActiveApplicationWatcherX11 nowhere(":999999");
    EXPECT_FALSE(nowhere.start([](const WorkspaceRunningApplication&) {}));
}

} // namespace
} // namespace tessory::app
