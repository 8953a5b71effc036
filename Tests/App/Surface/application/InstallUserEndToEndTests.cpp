// scripts/install-user into a private home (HOME and the XDG folders there):
// the menu entry validates, the icon lies in the hicolor theme at each size,
// a second install replaces both in place, the application starts through the
// entry's Exec to its first frame on a virtual X server, a second start
// through it hands over to the running copy, and --uninstall leaves nothing of
// the install and the user's data as it was.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tessory::testing::application;

// Every file and folder below `root` (links as links), with its size and
// modification time: what a change of anything there shows in.
std::map<std::string, std::string> inventory(const fs::path& root) {
    std::map<std::string, std::string> found;
    if (!fs::exists(root)) return found;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const auto status = entry->symlink_status();
        std::ostringstream description;
        description << static_cast<int>(status.type());
        if (fs::is_regular_file(status)) {
            description << " " << entry->file_size() << " "
                        << entry->last_write_time().time_since_epoch().count();
        }
        found[fs::relative(entry->path(), root).string()] = description.str();
    }
    return found;
}

std::string readText(const fs::path& file) {
    std::ifstream stream(file);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class InstallUserEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    // `homeName`: a folder of that name in the temporary one is the home.
    explicit InstallUserEndToEndTests(std::string homeName = {})
        : ApplicationOnVirtualScreenTest("install-user-artifacts"),
          homePath_(homeName.empty() ? home_.path() : home_.path() / homeName) {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(homePath_);
        ASSERT_TRUE(onPath("desktop-file-validate")) << "desktop-file-utils is part of the test machine";
        runtime_ = home() / "runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }

    const fs::path& home() const { return homePath_; }
    fs::path dataHome() const { return home() / ".local" / "share"; }
    fs::path entry() const { return dataHome() / "applications" / "tessory.mac.stable.desktop"; }

    std::vector<std::string> session() const {
        return {"HOME=" + home().string(),
                "XDG_DATA_HOME=" + dataHome().string(),
                "XDG_CONFIG_HOME=" + (home() / ".config").string(),
                "XDG_CACHE_HOME=" + (home() / ".cache").string(),
                "XDG_STATE_HOME=" + (home() / ".local" / "state").string(),
                "XDG_RUNTIME_DIR=" + runtime_.string(),
                "DBUS_SESSION_BUS_ADDRESS=",
                "PATH=/usr/bin:/bin",
                "TESSORY_INSTALL_ROOT="};
    }

    // The script's output; fails the test unless it ended well.
    std::string installUser(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"bash", TESSORY_SOURCE_ROOT "/scripts/install-user"});
        auto child = spawn(arguments, session(), true);
        LogReader output(child.output);
        output.waitForLine("\x01never printed");
        const int status = waitFor(child.pid);
        ::close(child.output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.seen();
        return output.seen();
    }

    // The entry's Exec line as its one program (the home's path needs no quoting).
    std::string execProgram() const {
        std::istringstream lines(readText(entry()));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("Exec=")) return line.substr(5);
        }
        return {};
    }

    Child startThroughTheEntry() {
        auto environment = session();
        environment.insert(environment.end(), {"DISPLAY=" + display, "QT_QUICK_BACKEND=software", "LANGUAGE=en_US",
                                               "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR
                                               "/support/ApplicationLeaks.supp"});
        // Offline: the modules fetch on their own.
        return spawn({"unshare", "--net", "--map-root-user", execProgram()}, environment, true);
    }

    // What the install wrote, as the desktop sees it.
    std::map<std::string, std::string> installed() const {
        auto found = inventory(dataHome() / "applications");
        for (const auto& [path, description] : inventory(dataHome() / "icons")) found["icons/" + path] = description;
        return found;
    }

private:
    tessory::testing::TemporaryDirectory home_{"install-user-home"};
    fs::path homePath_;
    fs::path runtime_;
};

// A home whose path holds "%": the entry doubles it, as freedesktop.org's
// Desktop Entry rules ask, and starts the program through env, since GLib looks
// for the Exec line's program before it undoubles "%%".
class InstallUserPercentHomeTests : public InstallUserEndToEndTests {
protected:
    InstallUserPercentHomeTests() : InstallUserEndToEndTests("user%41home") {}
};

TEST_F(InstallUserPercentHomeTests, TheMenuEntryOfAHomeWithAPercentSignStartsItsProgram) {
    installUser({"--executable", TESSORY_APP_EXECUTABLE});
    ASSERT_TRUE(fs::is_regular_file(entry()));
    const auto validation = run({"desktop-file-validate", entry().string()}, {});
    EXPECT_EQ(validation, "") << validation;
    std::string doubled = (home() / ".local" / "bin" / "tessory").string();
    doubled.replace(doubled.find('%'), 1, "%%");
    EXPECT_EQ(execProgram(), "env \"" + doubled + "\"");
}

TEST_F(InstallUserEndToEndTests, InstallsAMenuEntryStartsThroughItAndUninstallsKeepingTheData) {
    const auto said = installUser({"--executable", TESSORY_APP_EXECUTABLE});
    EXPECT_NE(said.find("menu entry " + entry().string()), std::string::npos) << said;

    // The entry: valid, named by the channel, starting the link in ~/.local/bin.
    ASSERT_TRUE(fs::is_regular_file(entry()));
    const auto validation = run({"desktop-file-validate", entry().string()}, {});
    EXPECT_EQ(validation, "") << validation;
    const auto link = home() / ".local" / "bin" / "tessory";
    EXPECT_EQ(execProgram(), link.string());
    EXPECT_EQ(fs::read_symlink(link), home() / ".local" / "lib" / "tessory" / "current" / "bin" / "tessory");
    const auto text = readText(entry());
    for (const char* line : {"Type=Application\n", "Name=Tessory\n", "Name[zh_CN]=Tessory\n",
                             "Comment=Codex accounts, clipboard history and a dashboard in a panel at the top of the "
                             "screen\n",
                             "Comment[zh_CN]=在屏幕顶部的面板中管理 Codex 账号、剪贴板历史和仪表盘\n",
                             "Icon=tessory.mac.stable\n", "Terminal=false\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    // The icon at each size of the theme, and scalable.
    const auto theme = dataHome() / "icons" / "hicolor";
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const auto file = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "tessory.mac.stable.png";
        const QImage icon(QString::fromStdString(file.string()));
        EXPECT_EQ(icon.size(), QSize(size, size)) << file;
    }
    EXPECT_NE(readText(theme / "scalable" / "apps" / "tessory.mac.stable.svg").find("<svg"), std::string::npos);

    // A second install replaces them in place.
    const auto first = installed();
    installUser({"--executable", TESSORY_APP_EXECUTABLE});
    const auto second = installed();
    ASSERT_EQ(first.size(), second.size());
    for (auto a = first.begin(), b = second.begin(); a != first.end(); ++a, ++b) EXPECT_EQ(a->first, b->first);
    std::vector<std::string> staged;
    for (const auto& entry : fs::directory_iterator(home() / ".local" / "lib" / "tessory")) {
        if (entry.path().filename() != "current") staged.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(staged.empty()) << ::testing::PrintToString(staged);

    // Started from the menu: the installed build to its first frame; started
    // again while it runs, it hands over.
    application = startThroughTheEntry();
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("first panel frame")) << log.seen();
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(application.pid) + "/exe"),
              home() / ".local" / "lib" / "tessory" / "current" / "bin" / "tessory");
    auto again = startThroughTheEntry();
    LogReader againLog(again.output);
    EXPECT_TRUE(againLog.waitForLine("Tessory is already running: it was asked to show itself again.")) << againLog.seen();
    waitFor(again.pid);
    ::close(again.output);
    EXPECT_TRUE(log.waitForLine("reopened by another start")) << log.seen();
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();

    // Uninstalled: nothing of the install is left, the data is as it was.
    const auto data = dataHome() / "tessory.mac.stable";
    ASSERT_TRUE(fs::is_directory(data));
    const auto dataBefore = inventory(data);
    const auto settingsBefore = inventory(home() / ".config");
    // Launch at login, as the application writes it for the installed build:
    // without the build it would start nothing, so it goes too.
    const auto autostart = home() / ".config" / "autostart" / "tessory.mac.stable.desktop";
    fs::create_directories(autostart.parent_path());
    std::ofstream(autostart) << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tessory\nExec=\""
                             << (home() / ".local" / "lib" / "tessory" / "current" / "bin" / "tessory").string()
                             << "\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    const auto removal = installUser({"--uninstall"});
    EXPECT_NE(removal.find(data.string()), std::string::npos) << removal;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(home() / ".local" / "lib" / "tessory"));
    EXPECT_FALSE(fs::exists(dataHome() / "applications")) << ::testing::PrintToString(installed());
    EXPECT_FALSE(fs::exists(dataHome() / "icons")) << ::testing::PrintToString(installed());
    EXPECT_EQ(inventory(data), dataBefore);
    EXPECT_FALSE(fs::exists(autostart));
    auto settingsAfter = inventory(home() / ".config");
    settingsAfter.erase("autostart");
    EXPECT_EQ(settingsAfter, settingsBefore);
    // Nothing left to remove the second time.
    EXPECT_NE(installUser({"--uninstall"}).find("nothing of an install was found"), std::string::npos);
}

} // namespace
