// Starts the real application under a virtual X server, finds its panel at the
// top centre of the screen, clicks and hovers the strip, and follows the stage
// through the application's log. A screenshot of each stage is kept as an artefact in
// "app-artifacts/" of the test's working folder. The application runs in the
// test's private home folder, and where it may reach for the network, in a
// network namespace of its own.

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "App/Surface/support/ApplicationProcess.hpp"
#include "TestSupport/DiagnosticSegments.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "App/Surface/support/PrivateSessionBus.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace tessory::testing::application;

bool isSurfacePixel(const QImage& image, int x, int y) {
    // The virtual screen is white; the surface is black or dark grey.
    return qGray(image.pixel(x, y)) < 64;
}

class ApplicationEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    ApplicationEndToEndTests() : ApplicationOnVirtualScreenTest("app-artifacts") {}

    // The application on this test's screen, drawn by the software renderer,
    // with Qt's runtime folder inside the test's home (without one Qt falls
    // back to a folder shared in /tmp that stays behind).
    std::vector<std::string> applicationEnvironment() const {
        const auto runtime = std::filesystem::path(std::getenv("HOME")) / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        return {
            "DISPLAY=" + display,
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "QT_QUICK_BACKEND=software",
            // Log lines are read in English, whatever the machine's language:
            // the language list comes before every locale variable.
            "LANGUAGE=en_US",
            // Under the sanitizers the application's exit is checked for leaks
            // too, apart from libdbus's process-lifetime buffer.
            "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp",
        };
    }

    // The screen, kept as the artefact `name`, once `shows` holds for it (or
    // as it last was): the log says a stage settled when the panel's model
    // did, and on a busy machine its frame reaches the screen a moment later.
    QImage screenShowing(const std::string& name, const std::function<bool(const QImage&)>& shows) const {
        const auto file = artifacts / name;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMilliseconds);
        QImage screen;
        for (;;) {
            if (captureScreen(display, file)) screen = QImage(QString::fromStdString(file.string()));
            if ((!screen.isNull() && shows(screen)) || std::chrono::steady_clock::now() >= deadline) return screen;
            std::this_thread::sleep_for(100ms);
        }
    }
};

// The application in a network namespace of its own: its modules fetch on
// their own (promotions, offers, releases), and a test reaches no network.
std::vector<std::string> offline(std::vector<std::string> command) {
    command.insert(command.begin(), {"unshare", "--net", "--map-root-user"});
    return command;
}

TEST_F(ApplicationEndToEndTests, PanelAtTopCentreOpensOnClickAndQuitsOnSignal) {
    const auto environment = applicationEnvironment();
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    EXPECT_NE(log.seen().find("No system tray is available"), std::string::npos) << log.seen();

    // The panel: frameless, at the top edge, centred on the screen.
    const auto found = run({"xdotool", "search", "--all", "--name", "--class", "^Tessory$"}, {"DISPLAY=" + display});
    const std::string window = found.substr(0, found.find('\n'));
    const auto geometry = run({"xdotool", "getwindowgeometry", "--shell", window}, {"DISPLAY=" + display});
    const auto value = [&](const std::string& key) {
        const auto at = geometry.find(key + "=");
        return std::stoi(geometry.substr(at + key.size() + 1));
    };
    EXPECT_EQ(value("Y"), 0);
    EXPECT_EQ(value("X") + value("WIDTH") / 2, 640);

    const QImage presence = screenShowing("presence.png", [](const QImage& screen) {
        return isSurfacePixel(screen, 640, 10) && !isSurfacePixel(screen, 640, 200) && !isSurfacePixel(screen, 300, 10);
    });
    ASSERT_FALSE(presence.isNull());
    EXPECT_TRUE(isSurfacePixel(presence, 640, 10));
    EXPECT_FALSE(isSurfacePixel(presence, 640, 200));
    EXPECT_FALSE(isSurfacePixel(presence, 300, 10));

    // A click on the strip opens the control centre.
    run({"xdotool", "mousemove", "640", "12", "click", "1"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log.waitForLine("stage controlCenter settled")) << log.seen();
    // A card's body and the panel's top edge (the middle of the second row
    // is the promotion's slot, which is light).
    const QImage expanded = screenShowing("control-center.png", [](const QImage& screen) {
        return isSurfacePixel(screen, 160, 300) && isSurfacePixel(screen, 300, 10);
    });
    ASSERT_FALSE(expanded.isNull());
    EXPECT_TRUE(isSurfacePixel(expanded, 160, 300));
    EXPECT_TRUE(isSurfacePixel(expanded, 300, 10));

    // The launcher tab under the body shows the desktop at its lower corners
    // (the server has no compositor to see through them): its bottom row
    // starts well inside where its rows start higher up.
    int tabBottom = expanded.height() - 1;
    while (tabBottom > 0 && !isSurfacePixel(expanded, 640, tabBottom)) --tabBottom;
    const auto tabLeft = [&](int y) {
        int x = 0;
        while (x < expanded.width() && !isSurfacePixel(expanded, x, y)) ++x;
        return x;
    };
    ASSERT_GT(tabBottom, 300);
    EXPECT_LT(tabLeft(tabBottom - 40), 640);
    EXPECT_GE(tabLeft(tabBottom) - tabLeft(tabBottom - 40), 4)
        << "tab bottom at " << tabBottom << ": left edge " << tabLeft(tabBottom) << " against "
        << tabLeft(tabBottom - 40) << " higher up";

    // Leaving the surface collapses it again after the hover-exit delay.
    run({"xdotool", "mousemove", "640", "700"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    ASSERT_TRUE(captureScreen(display, artifacts / "presence-again.png"));

    // SIGTERM runs the termination handshake: one reply, a clean exit.
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    log.waitForLine("\x01never printed"); // keeps whatever came after, for the messages below
    EXPECT_TRUE(WIFEXITED(status)) << log.seen();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log.seen();
}

// The README's run command ends in scripts/run's start line; here it runs on
// this test's own build tree (building a release tree is left to the script),
// and the executable it starts draws the panel.
TEST_F(ApplicationEndToEndTests, TheRunScriptsStartLineStartsTheBuiltApplication) {
    const auto environment = applicationEnvironment();
    const std::string startLine = ". \"$0/scripts/lib/start.bash\" && start_tessory \"$1\"";
    application = spawn(offline({"bash", "-c", startLine, TESSORY_SOURCE_ROOT, TESSORY_BUILD_ROOT}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("first panel frame")) << log.seen();
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    // The shell was replaced by the application itself, which the signal ends.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(application.pid) + "/exe"),
              std::filesystem::canonical(TESSORY_APP_EXECUTABLE));
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
}

TEST_F(ApplicationEndToEndTests, TheRunScriptsStartLineSaysWhatIsMissing) {
    tessory::testing::TemporaryDirectory empty{"tessory-run-tree"};
    struct Case {
        std::string name;
        std::vector<std::string> environment;
        std::string tree;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no display", {"DISPLAY="}, TESSORY_BUILD_ROOT, "no X11 display"},
        {"an unconfigured tree", {"DISPLAY=" + display}, empty.path().string(), "names no executable"},
    };
    const std::string startLine = ". \"$0/scripts/lib/start.bash\" && start_tessory \"$1\"";
    for (const auto& [name, environment, tree, said] : cases) {
        auto child = spawn({"bash", "-c", startLine, TESSORY_SOURCE_ROOT, tree}, environment, true);
        LogReader log(child.output);
        log.waitForLine("\x01never printed");
        const int status = waitFor(child.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name;
        EXPECT_NE(log.seen().find(said), std::string::npos) << name << ": " << log.seen();
    }
}

TEST_F(ApplicationEndToEndTests, CommandLineArgumentsAreNeverRead) {
    const auto environment = applicationEnvironment();
    // Read by Qt, the display option would point the panel at a display that
    // does not exist; the preview selections would pick fixtures.
    application = spawn(offline({TESSORY_APP_EXECUTABLE, "-display", ":4242", "--preview-surface-motion=reduceMotion",
                                 "--preview-codex-health=fixture", "--collaboration-project-root=/nonexistent"}),
                        environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    const auto found = run({"xdotool", "search", "--all", "--name", "--class", "^Tessory$"}, {"DISPLAY=" + display});
    EXPECT_FALSE(found.empty()) << "the panel is on the display of the environment";
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
}

TEST_F(ApplicationEndToEndTests, HoverExpandsTheStripAndLeavingCollapsesItAfterTheExitDelay) {
    const auto environment = applicationEnvironment();
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();

    // Beside the strip nothing happens; on it, without a click, it opens.
    run({"xdotool", "mousemove", "300", "12"}, {"DISPLAY=" + display});
    run({"xdotool", "mousemove", "640", "12"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log.waitForLine("stage controlCenter settled")) << log.seen();
    EXPECT_EQ(log.seen().find("stage quick settled"), std::string::npos) << log.seen();

    // Moving within the open surface keeps it open; leaving it collapses it,
    // never sooner than the hover-exit delay (0.2 s by default).
    run({"xdotool", "mousemove", "300", "100"}, {"DISPLAY=" + display});
    const auto left = std::chrono::steady_clock::now();
    run({"xdotool", "mousemove", "640", "700"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    EXPECT_GE(std::chrono::steady_clock::now() - left, 200ms);
    EXPECT_EQ(log.seen().find("stage presence settled", log.seen().find("stage controlCenter settled")),
              log.seen().rfind("stage presence settled"))
        << "collapsed before the pointer left: " << log.seen();

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every event of the application's diagnostics session, in the order it was
// recorded, as "module/operation/phase".
std::vector<std::string> recordedEvents(const std::filesystem::path& folder) {
    std::vector<std::string> events;
    for (const auto& event : tessory::testing::recordedDiagnosticEvents(folder)) {
        events.push_back(event.at("module").get<std::string>() + "/" + event.at("operation").get<std::string>() + "/" +
                         event.at("phase").get<std::string>());
    }
    return events;
}

TEST_F(ApplicationEndToEndTests, LaunchAndTerminationRecordTheirStepsInOrder) {
    const auto folder = tessory::platform::applicationSupportRoot(tessory::platform::UserFolderEnvironment::current()) /
                        "tessory.mac.stable" / "ProductDiagnostics-v1";
    std::filesystem::remove_all(folder);
    const auto environment = applicationEnvironment();
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    // The initial surface is prepared (hidden) before the first request shows presence.
    EXPECT_LT(log.seen().find("stage hidden settled"), log.seen().find("stage presence settled")) << log.seen();
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto events = recordedEvents(folder);
    const auto first = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    const auto launched = first("application/session/finished");
    const auto sealing = first("application/session/stopping");
    ASSERT_LT(launched, static_cast<std::ptrdiff_t>(events.size()));
    ASSERT_LT(sealing, static_cast<std::ptrdiff_t>(events.size()));
    EXPECT_EQ(std::count(events.begin(), events.end(), "application/session/stopping"), 1);
    // Launching finishes before the panel presents anything; sealing comes
    // after the panel's last presentation, once interaction has stopped.
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (events[index].rfind("panel/presentation/", 0) != 0) continue;
        EXPECT_GT(static_cast<std::ptrdiff_t>(index), launched) << events[index];
        EXPECT_LT(static_cast<std::ptrdiff_t>(index), sealing) << events[index];
    }
}

// What the process has mapped whose path holds `name`, from its memory map.
std::vector<std::string> mappedFilesNamed(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const auto path = line.find('/');
        if (path != std::string::npos && line.find(name, path) != std::string::npos) found.push_back(line.substr(path));
    }
    return found;
}

TEST_F(ApplicationEndToEndTests, TheStripAtRestHasMadeNoHttpRequest) {
    const auto environment = applicationEnvironment();
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    // The HTTP client's library comes with the first request: the views built
    // behind the closed panel asked for nothing.
    EXPECT_EQ(mappedFilesNamed(application.pid, "libcurl"), std::vector<std::string>{});
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
}

TEST_F(ApplicationEndToEndTests, AnEnabledAccountFeatureRestoresTheSavedAccountsAtStart) {
    // What an earlier run left: two saved accounts in the user's keychain and
    // the account feature switched on.
    {
        const auto keychain = tessory::platform::selectUserKeychain(tessory::platform::KeychainEnvironment::current());
        ASSERT_TRUE(keychain.available()) << keychain.fallbackReason;
        tessory::app::ZudoRerazAccountStore store(keychain.keychain, std::nullopt, std::nullopt);
        for (const auto& account : tessory::testing::savedAccounts(2)) store.save(account);
        const auto preferences =
            tessory::product::ProductPreferenceStore::standard(tessory::boundary::TessoryIdentityDescriptor::stable(),
                                                               tessory::platform::UserFolderEnvironment::current());
        preferences.defaults().set("codexLivePluginEnabled", tessory::platform::UserDefaultsValue::boolean(true));
        ASSERT_TRUE(preferences.defaults().synchronize());
    }
    const auto environment = applicationEnvironment();
    // Enabled accounts read their quotas: no network for them here.
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("2 saved accounts restored")) << log.seen();
    // The restoration may finish before the application has finished
    // launching (and handles SIGTERM); the first stage comes after that.
    if (log.seen().find("stage presence settled") == std::string::npos) {
        ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    }

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    log.waitForLine("\x01never printed");
    EXPECT_TRUE(WIFEXITED(status)) << log.seen();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log.seen();
}

// The segment files the diagnostics log holds in `folder`.
std::size_t segmentFiles(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("segment-", 0) == 0) ++count;
    }
    return count;
}

// Counts the openings of a folder, as the command line's account reader opens
// the Codex home each time it reads the login.
class FolderOpenings {
public:
    explicit FolderOpenings(const std::filesystem::path& folder)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          watch_(fd_ >= 0 ? ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) : -1) {}
    ~FolderOpenings() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderOpenings(const FolderOpenings&) = delete;
    FolderOpenings& operator=(const FolderOpenings&) = delete;

    bool watching() const { return watch_ >= 0; }

    // True once the folder itself was opened `count` more times.
    bool waitFor(int count) {
        while (count > 0) {
            pollfd descriptor{fd_, POLLIN, 0};
            if (::poll(&descriptor, 1, kEventTimeoutMilliseconds) <= 0) return false;
            alignas(inotify_event) char buffer[4096];
            const auto length = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The folder's own opening has no name; its members' have one.
                if (event->len == 0 && (event->mask & IN_OPEN) != 0) --count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_;
    int watch_;
};

// The closed panel with the accounts on: the command line's login is read
// every few seconds, and a read that finds what was shown changes nothing on
// screen and writes nothing to the diagnostics log.
TEST_F(ApplicationEndToEndTests, ReadsOfAnUnchangedLoginNeitherSettleThePanelNorWriteTheLog) {
    const auto codexHome = std::filesystem::path(std::getenv("HOME")) / ".codex";
    std::filesystem::create_directories(codexHome);
    std::filesystem::permissions(codexHome, std::filesystem::perms::owner_all);
    {
        const auto preferences =
            tessory::product::ProductPreferenceStore::standard(tessory::boundary::TessoryIdentityDescriptor::stable(),
                                                               tessory::platform::UserFolderEnvironment::current());
        preferences.defaults().set("codexLivePluginEnabled", tessory::platform::UserDefaultsValue::boolean(true));
        ASSERT_TRUE(preferences.defaults().synchronize());
    }
    const auto folder = tessory::platform::applicationSupportRoot(tessory::platform::UserFolderEnvironment::current()) /
                        "tessory.mac.stable" / "ProductDiagnostics-v1";
    std::filesystem::remove_all(folder);
    FolderOpenings reads(codexHome);
    ASSERT_TRUE(reads.watching());
    auto environment = applicationEnvironment();
    environment.push_back("CODEX_HOME=" + codexHome.string());
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    const auto settles = [&] {
        std::size_t count = 0;
        for (auto at = log.seen().find(" settled"); at != std::string::npos; at = log.seen().find(" settled", at + 1))
            ++count;
        return count;
    };
    // The first read shows what the command line holds (which may settle the
    // strip anew); from the second on, each finds the same.
    ASSERT_TRUE(reads.waitFor(2));
    log.drain();
    const auto settlesBefore = settles();
    const auto segmentsBefore = segmentFiles(folder);
    ASSERT_TRUE(reads.waitFor(3));
    EXPECT_EQ(segmentFiles(folder), segmentsBefore);
    log.drain();
    EXPECT_EQ(settles(), settlesBefore) << log.seen();

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    log.waitForLine("\x01never printed");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
}

// A tray that says its menu opened and never that it closed: the choice made
// in it waits for the menu, and Escape on the open panel ends the menu's
// tracking and carries the choice out (here: hide the notch) instead of
// leaving the panel's own pages.
TEST_F(ApplicationEndToEndTests, EscapeOnThePanelEndsTheTraysOpenMenu) {
    const std::string python = "/usr/bin/python3";
    ASSERT_EQ(::access(python.c_str(), X_OK), 0) << "python3-dbus is part of the build's packages";
    tessory::testing::TemporaryDirectory folder{"tessory-tray-escape"};
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    const auto script = folder.path() / "tray.py";
    const auto go = folder.path() / "open-the-menu";
    // First the menu opens the panel (opened, clicked, closed); once the
    // test says so, it is opened again and the notch hidden from it, and
    // the host never says it closed.
    std::ofstream(script) << R"(import os, sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
empty = dbus.String("", variant_level=1)
def item(menu, label):
    revision, layout = menu.GetLayout(0, -1, [])
    return [child[0] for child in layout[2] if child[1].get("label") == label][0]
def openPanel(service):
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    home = item(menu, "Open main panel")
    menu.Event(0, "opened", empty, dbus.UInt32(0))
    menu.Event(home, "clicked", empty, dbus.UInt32(0))
    menu.Event(0, "closed", empty, dbus.UInt32(0))
    print("opened the panel", flush=True)
    GLib.timeout_add(100, hideNotch, service)
    return False
def hideNotch(service):
    if not os.path.exists(sys.argv[2]):
        return True
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    hide = item(menu, "Hide Tessory Notch")
    menu.Event(0, "opened", empty, dbus.UInt32(0))
    menu.Event(hide, "clicked", empty, dbus.UInt32(0))
    print("clicked", hide, flush=True)
    return False
class Watcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        print("registered", flush=True)
        GLib.timeout_add(200, openPanel, service)
watcher = Watcher(bus, "/StatusNotifierWatcher")
bus.request_name("org.kde.StatusNotifierWatcher")
print("ready", flush=True)
GLib.MainLoop().run()
)";
    Child tray = spawn({python, script.string(), bus.address(), go.string()}, {}, true);
    LogReader trayLog(tray.output);
    ASSERT_TRUE(trayLog.waitForLine("ready")) << trayLog.seen();

    auto environment = applicationEnvironment();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    EXPECT_TRUE(trayLog.waitForLine("registered")) << trayLog.seen();
    ASSERT_TRUE(trayLog.waitForLine("opened the panel")) << trayLog.seen();
    // Opened from the menu, the panel has the keyboard.
    ASSERT_TRUE(log.waitForLine("stage controlCenter settled")) << log.seen();

    // The panel's window on the display ("xdotool search" fails when it
    // finds none).
    const auto panelShown = [&] {
        try {
            return !run({"xdotool", "search", "--onlyvisible", "--all", "--name", "--class", "^Tessory$"},
                        {"DISPLAY=" + display})
                        .empty();
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(panelShown());
    std::ofstream(go) << "now\n";
    ASSERT_TRUE(trayLog.waitForLine("clicked")) << trayLog.seen();
    // The menu is open: the choice waits.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(panelShown()) << "the notch stays while the menu is open";
    run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (panelShown() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    log.drain();
    EXPECT_FALSE(panelShown()) << "the notch went once the menu's tracking ended\n" << log.seen();

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
    ::kill(tray.pid, SIGTERM);
    waitFor(tray.pid);
}

// A stand-in tray on a private session bus: its watcher takes the status
// item's registration, reads the menu and, like a host, opens it, clicks
// "Open main panel" and closes it; the panel then opens its control centre.
TEST_F(ApplicationEndToEndTests, TheTrayMenuOpensThePanel) {
    // The system's Python, which has python3-dbus and GObject's bindings.
    const std::string python = "/usr/bin/python3";
    ASSERT_EQ(::access(python.c_str(), X_OK), 0) << "python3-dbus is part of the build's packages";
    tessory::testing::TemporaryDirectory folder{"tessory-tray"};
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    const auto script = folder.path() / "tray.py";
    std::ofstream(script) << R"(import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
def click(service):
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    revision, layout = menu.GetLayout(0, -1, [])
    home = [child[0] for child in layout[2] if child[1].get("label") == "Open main panel"]
    empty = dbus.String("", variant_level=1)
    menu.Event(0, "opened", empty, dbus.UInt32(0))
    menu.Event(home[0], "clicked", empty, dbus.UInt32(0))
    menu.Event(0, "closed", empty, dbus.UInt32(0))
    print("clicked", home[0], flush=True)
    return False
class Watcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        print("registered", flush=True)
        GLib.timeout_add(200, click, service)
watcher = Watcher(bus, "/StatusNotifierWatcher")
bus.request_name("org.kde.StatusNotifierWatcher")
print("ready", flush=True)
GLib.MainLoop().run()
)";
    Child tray = spawn({python, script.string(), bus.address()}, {}, true);
    LogReader trayLog(tray.output);
    ASSERT_TRUE(trayLog.waitForLine("ready")) << trayLog.seen();

    auto environment = applicationEnvironment();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    application = spawn(offline({TESSORY_APP_EXECUTABLE}), environment, true);
    LogReader log(application.output);
    EXPECT_TRUE(trayLog.waitForLine("registered")) << trayLog.seen();
    EXPECT_TRUE(trayLog.waitForLine("clicked")) << trayLog.seen();
    EXPECT_TRUE(log.waitForLine("stage controlCenter settled")) << log.seen();
    EXPECT_EQ(log.seen().find("No system tray is available"), std::string::npos) << log.seen();

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();
    ::kill(tray.pid, SIGTERM);
    waitFor(tray.pid);
}

} // namespace
