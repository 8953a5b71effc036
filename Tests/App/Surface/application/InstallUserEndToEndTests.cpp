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
#include <optional>
#include <sstream>
#include <string>
#include <utility>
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

// The arguments a desktop starts for an entry's Exec value, by freedesktop.org's
// Desktop Entry rules: the value's string escapes (\s \n \t \r \\) undone;
// the command line split at spaces outside double quotes, within which \",
// \`, \$ and \\ stand for the character; then in each argument "%%" is "%", a
// file or URL field code is dropped (nothing is opened) and a deprecated one
// removed. Any other field code fails the test: the installed entry uses none.
std::vector<std::string> desktopExecArguments(const std::string& value) {
    std::string line;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\' || at + 1 == value.size()) {
            line += value[at];
            continue;
        }
        const char next = value[++at];
        switch (next) {
        case 's': line += ' '; break;
        case 'n': line += '\n'; break;
        case 't': line += '\t'; break;
        case 'r': line += '\r'; break;
        case '\\': line += '\\'; break;
        default: line += '\\'; line += next; break;
        }
    }
    std::vector<std::string> words;
    std::optional<std::string> word;
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && at + 1 < line.size() && std::string_view("\"`$\\").contains(line[at + 1])) {
                *word += line[++at];
            } else {
                *word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (word) words.push_back(*std::exchange(word, std::nullopt));
        } else if (c == '"') {
            quoted = true;
            if (!word) word.emplace();
        } else {
            if (!word) word.emplace();
            *word += c;
        }
    }
    EXPECT_FALSE(quoted) << "an unclosed quote in " << value;
    if (word) words.push_back(*word);
    std::vector<std::string> arguments;
    for (const auto& text : words) {
        if (text == "%f" || text == "%F" || text == "%u" || text == "%U") continue;
        std::string argument;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] != '%' || at + 1 == text.size()) {
                argument += text[at];
                continue;
            }
            const char code = text[++at];
            if (code == '%') {
                argument += '%';
            } else if (!std::string_view("dDnNvm").contains(code)) {
                ADD_FAILURE() << "field code %" << code << " in " << value;
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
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

    // Started as a desktop starts the entry: its Exec value's arguments.
    Child startThroughTheEntry() {
        auto environment = session();
        environment.insert(environment.end(), {"DISPLAY=" + display, "QT_QUICK_BACKEND=software", "LANGUAGE=en_US",
                                               "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR
                                               "/support/ApplicationLeaks.supp"});
        // Offline: the modules fetch on their own.
        std::vector<std::string> arguments{"unshare", "--net", "--map-root-user"};
        for (auto& argument : desktopExecArguments(execProgram())) arguments.push_back(std::move(argument));
        return spawn(arguments, environment, true);
    }

    // Started by GLib's own launcher, as a GNOME desktop starts the entry. The
    // application is not this test's child: it is found by its window's pid.
    Child startThroughGio() {
        auto environment = session();
        environment.insert(environment.end(), {"DISPLAY=" + display, "QT_QUICK_BACKEND=software", "LANGUAGE=en_US",
                                               "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR
                                               "/support/ApplicationLeaks.supp"});
        return spawn({"unshare", "--net", "--map-root-user", "gio", "launch", entry().string()}, environment, true);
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

// Started from the menu as a desktop reads its Exec line, and by GLib's
// launcher, the entry of such a home runs the installed build to its first
// frame.
TEST_F(InstallUserPercentHomeTests, TheMenuEntryOfAHomeWithAPercentSignStartsTheApplication) {
    installUser({"--executable", TESSORY_APP_EXECUTABLE});
    ASSERT_NE(home().string().find('%'), std::string::npos);
    EXPECT_EQ(desktopExecArguments(execProgram()),
              (std::vector<std::string>{"env", (home() / ".local" / "bin" / "tessory").string()}));
    application = startThroughTheEntry();
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("first panel frame")) << log.seen();
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(application.pid) + "/exe"),
              home() / ".local" / "lib" / "tessory" / "current" / "bin" / "tessory");
    // Its data went below the home of the "%".
    EXPECT_TRUE(fs::is_directory(dataHome() / "tessory.mac.stable"));
    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.seen();

    // GLib looks for the Exec line's program before it undoubles "%%": the
    // entry still starts there.
    ASSERT_TRUE(onPath("gio")) << "GLib's launcher is part of the test machine";
    auto launcher = startThroughGio();
    LogReader launched(launcher.output);
    ASSERT_TRUE(launched.waitForLine("first panel frame")) << launched.seen();
    ASSERT_TRUE(launched.waitForLine("stage presence settled")) << launched.seen();
    const int launcherStatus = waitFor(launcher.pid);
    EXPECT_TRUE(WIFEXITED(launcherStatus) && WEXITSTATUS(launcherStatus) == 0) << launched.seen();
    std::istringstream windows(run({"xdotool", "search", "--all", "--name", "--class", "^Tessory$", "getwindowpid",
                                    "%1"},
                                   {"DISPLAY=" + display}));
    pid_t started = 0;
    ASSERT_TRUE(windows >> started) << windows.str();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(started) + "/exe"),
              home() / ".local" / "lib" / "tessory" / "current" / "bin" / "tessory");
    ::kill(started, SIGTERM);
    // Its output ends with it.
    launched.waitForLine("\x01never printed");
    ::close(launcher.output);
    EXPECT_NE(launched.seen().find("first panel frame"), std::string::npos);
}

// The Exec reading itself, on the forms an entry can take.
TEST(InstallUserDesktopExecTests, TheExecValueIsReadAsTheDesktopEntryRulesSay) {
    struct Case {
        std::string value;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"/home/a/.local/bin/tessory", {"/home/a/.local/bin/tessory"}},
        {"env \"/home/a%%b/bin/tessory\"", {"env", "/home/a%b/bin/tessory"}},
        {"\"/home/with space/x\" %U", {"/home/with space/x"}},
        // The string escapes are undone before the quoting is read.
        {"\"/a\\\\\"b\\\\$c\" --flag", {"/a\"b$c", "--flag"}},
        {"/bin/x\\sy", {"/bin/x", "y"}},
        {"prog %%u %f", {"prog", "%u"}},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecArguments(c.value), c.arguments) << c.value;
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
