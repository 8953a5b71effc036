// What a screen reader hears of the real panel, read the way one reads it:
// over the accessibility bus. The child has a session bus of its own with
// the accessibility bus launcher on it (its bus under the test's own runtime
// folder), the panel's Qt bridge on that bus, and the tree is read there
// with gdbus while the panel runs.
//
// Names, descriptions (the help), roles, the numbers of sliders and the
// standard actions (press, increase, decrease) reach it; in the control
// centre the surface offers no stage action. A text value (the surface's build
// channel, a dock icon's running state, a file tile's folder) reaches it in
// the element's description: Qt Quick 6.4 keeps no text value for an
// element, so the views give it as their `accessibleValue` property, which
// the panel's accessibility factory hands to the in-process accessibility
// interface as the value and as the start of the description; Qt 6.4's
// AT-SPI bridge carries the description but no text value.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessory::testing::expect;
namespace application = tessory::testing::application;

// One element of the accessibility tree, as the bus gives it.
struct Element {
    std::string destination;
    std::string path;
    std::string role;
    std::string name;
    std::string description;
    std::string interfaces;
    std::string value;   // the Value interface's current value, when it has one
    std::string actions; // the Action interface's list, when it has one
};

// `gdbus call` on the bus at `address`; its output, or empty when it failed.
std::string call(const std::string& address, const std::string& destination, const std::string& path,
                 const std::string& method, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {"gdbus", "call", "--address", address, "--dest", destination,
                                        "--object-path", path, "--method", method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    try {
        return application::run(command, {});
    } catch (const std::exception&) {
        return {};
    }
}

std::string property(const std::string& address, const std::string& destination, const std::string& path,
                     const std::string& interface, const std::string& name) {
    const std::string text =
        call(address, destination, path, "org.freedesktop.DBus.Properties.Get", {interface, name});
    // (<'text'>,) or (<40.0>,)
    static const QRegularExpression quoted(QStringLiteral("^\\(<'(.*)'>,\\)\\s*$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression plain(QStringLiteral("^\\(<(.*)>,\\)\\s*$"));
    const QString output = QString::fromStdString(text);
    if (const auto match = quoted.match(output); match.hasMatch()) return match.captured(1).toStdString();
    if (const auto match = plain.match(output); match.hasMatch()) return match.captured(1).toStdString();
    return text;
}

std::vector<std::pair<std::string, std::string>> children(const std::string& address, const std::string& destination,
                                                          const std::string& path) {
    const QString text = QString::fromStdString(
        call(address, destination, path, "org.a11y.atspi.Accessible.GetChildren"));
    static const QRegularExpression entry(QStringLiteral("\\('([^']+)', (?:objectpath )?'([^']+)'\\)"));
    std::vector<std::pair<std::string, std::string>> found;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        found.emplace_back(match.captured(1).toStdString(), match.captured(2).toStdString());
    }
    return found;
}

void walk(const std::string& address, const std::string& destination, const std::string& path, int depth,
          std::vector<Element>& into) {
    Element element;
    element.destination = destination;
    element.path = path;
    element.role = call(address, destination, path, "org.a11y.atspi.Accessible.GetRoleName");
    element.name = property(address, destination, path, "org.a11y.atspi.Accessible", "Name");
    element.description = property(address, destination, path, "org.a11y.atspi.Accessible", "Description");
    element.interfaces = call(address, destination, path, "org.a11y.atspi.Accessible.GetInterfaces");
    if (element.interfaces.find("org.a11y.atspi.Value") != std::string::npos)
        element.value = property(address, destination, path, "org.a11y.atspi.Value", "CurrentValue");
    if (element.interfaces.find("org.a11y.atspi.Action") != std::string::npos)
        element.actions = call(address, destination, path, "org.a11y.atspi.Action.GetActions");
    into.push_back(element);
    if (depth >= 24) return;
    for (const auto& [child, childPath] : children(address, destination, path))
        walk(address, child, childPath, depth + 1, into);
}

// Runs `work` against the bus on a thread of its own while the panel's
// thread answers the bus (bounded).
void whileThePanelAnswers(const std::function<void()>& work, const char* what) {
    std::atomic<bool> done = false;
    std::thread reader([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done) {
        expect(false, std::string(what) + " did not end within three minutes");
        reader.detach();
        std::_Exit(1);
    }
    reader.join();
}

// The whole tree below the registry.
std::vector<Element> readTree(const std::string& address) {
    std::vector<Element> tree;
    whileThePanelAnswers([&] {
        for (const auto& [application, path] :
             children(address, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
            walk(address, application, path, 0, tree);
    }, "reading the accessibility tree");
    return tree;
}

// The elements whose actions include `action` (as the bus lists it, quoted).
std::vector<const Element*> offering(const std::vector<Element>& tree, const std::string& action) {
    std::vector<const Element*> found;
    for (const auto& element : tree)
        if (element.actions.find("'" + action + "'") != std::string::npos) found.push_back(&element);
    return found;
}

const Element* named(const std::vector<Element>& tree, const std::string& name) {
    for (const auto& element : tree)
        if (element.name == name) return &element;
    return nullptr;
}

QObject* accessibleOf(QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    return nullptr;
}

int driveTheBus(const fs::path& folder) {
    tessory::testing::usePrivateHome(folder);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::create_directories(folder / "session");
    application::PrivateSessionBus session;
    if (const auto started = session.start(folder / "session"); !started) {
        expect(false, std::string("the session bus: ") + started.message());
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    const auto launcher =
        application::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {}, false);
    // The launcher's bus and registry outlive it: this process takes them
    // over as their parent, ends them and waits for them, so none is left.
    struct EndLauncher {
        pid_t pid;
        ~EndLauncher() {
            ::kill(pid, SIGTERM);
            application::waitFor(pid, 10s);
            for (const auto deadline = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
                int status = 0;
                while (::waitpid(-1, &status, WNOHANG) > 0) {}
                const auto left = adopted();
                if (left.empty()) break;
                for (const pid_t child : left) ::kill(child, SIGTERM);
            }
        }
        // Children of this process that belong to the accessibility bus:
        // its daemon and its registry, which the launcher started.
        static std::vector<pid_t> adopted() {
            std::vector<pid_t> found;
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const auto close = line.rfind(')');
                if (close == std::string::npos || close + 2 >= line.size()) continue;
                std::istringstream rest(line.substr(close + 2));
                std::string state;
                long parent = 0;
                rest >> state >> parent;
                if (parent != ::getpid()) continue;
                std::ifstream commandLine(entry.path() / "cmdline");
                const std::string command{std::istreambuf_iterator<char>(commandLine), std::istreambuf_iterator<char>()};
                if (state != "Z" && command.find("at-spi") != std::string::npos)
                    found.push_back(static_cast<pid_t>(std::stol(name)));
            }
            return found;
        }
    } endLauncher{launcher.pid};
    std::string address;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         address.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        const QString reply = QString::fromStdString(call(session.address(), "org.a11y.Bus", "/org/a11y/bus",
                                                          "org.a11y.Bus.GetAddress"));
        static const QRegularExpression quoted(QStringLiteral("^\\('(.+)',\\)\\s*$"));
        if (const auto match = quoted.match(reply); match.hasMatch()) address = match.captured(1).toStdString();
    }
    if (address.empty()) {
        expect(false, "the accessibility bus launcher gave no bus");
        return 1;
    }
    // The bridge joins the bus at the application's start, as it does for a
    // desktop whose screen reader runs.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    const tessory::testing::ChildGuiApplication gui("assistive-bus");
    testing::RealPanelSession panel;
    if (!panel.showControlCenter([&] { panel.advance(); })) return 1;
    panel.coordinator.openProductPage("settings");
    panel.waitFor([&] { return panel.model().productPage() == "settings"; }, "the settings page");
    panel.world.scheduler.advance(1s);
    for (int round = 0; round < 50; ++round) {
        panel.advance();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QQuickItem* root = panel.window ? panel.window->contentItem() : nullptr;
    if (!root) {
        expect(false, "the panel's window");
        return 1;
    }
    const auto item = [&](const char* name) { return tessory::testing::findItem(root, QString::fromLatin1(name)); };
    panel.waitFor([&] {
        return item("tessory.workspace.width") && item("tessory.workspace.language-toggle") &&
               item("tessory.surface.preview");
    }, "the settings page with the rail");
    QQuickItem* surface = item("tessory.surface.preview");
    QQuickItem* language = item("tessory.workspace.language-toggle");
    QQuickItem* width = item("tessory.workspace.width");
    expect(surface && language && width, std::string("the surface, the language button and the panel width's fader "
                                                     "are drawn: ") + (surface ? "" : "no surface ") +
                                             (language ? "" : "no language button ") + (width ? "" : "no fader"));
    if (!surface || !language || !width) return 1;

    const std::vector<Element> tree = readTree(address);
    expect(tree.size() > 10, "the panel's elements are on the bus: " + std::to_string(tree.size()));

    // The surface: its label and hint; in the control centre no stage
    // action at all.
    const auto surfaceName = accessibleOf(surface)->property("name").toString().toStdString();
    const Element* onBus = named(tree, surfaceName);
    expect(onBus != nullptr, "the surface is on the bus as \"" + surfaceName + "\"");
    for (const auto* name : {"打开控制中心", "Open Control Center"})
        expect(offering(tree, name).empty(), std::string("in the control centre nothing offers ") + name);
    if (onBus) {
        expect(onBus->actions.find("'Press'") == std::string::npos,
               "the surface itself offers no stage action: " + onBus->actions);
        // Its build channel, then its hint, on a line of its own: the bus
        // carries a text value as the description.
        const auto channel = surface->property("accessibleValue").toString().toStdString();
        const auto hint = accessibleOf(surface)->property("description").toString().toStdString();
        expect(!channel.empty() && !hint.empty(), "the surface gives its build channel and its hint");
        expect(onBus->description == channel + "\\n" + hint,
               "the surface's description is its build channel, then its hint: " + onBus->description);
    }
    // The rail's language button: its label and, as its description, its help.
    const auto languageName = accessibleOf(language)->property("name").toString().toStdString();
    const Element* button = named(tree, languageName);
    expect(button != nullptr, "the language button is on the bus as \"" + languageName + "\"");
    if (button) {
        expect(button->role.find("push button") != std::string::npos, "the language button is a button: " + button->role);
        // Its value (the chosen language), then its help.
        const auto chosen = language->property("accessibleValue").toString().toStdString();
        const auto help = accessibleOf(language)->property("description").toString().toStdString();
        expect(!chosen.empty() && !help.empty() && button->description == chosen + "\\n" + help,
               "the language button's description is its value, then its help: " + button->description);
    }
    // The panel width's fader: a slider whose number is its value.
    const auto widthName = accessibleOf(width)->property("name").toString().toStdString();
    const Element* fader = named(tree, widthName);
    expect(fader != nullptr, "the panel width is on the bus as \"" + widthName + "\"");
    if (fader) {
        expect(fader->role.find("slider") != std::string::npos, "the panel width is a slider: " + fader->role);
        const double shown = width->property("value").toDouble();
        expect(!fader->value.empty() && std::abs(std::atof(fader->value.c_str()) - shown) < 0.5,
               "the slider's value on the bus is the fader's (" + std::to_string(shown) + "): " + fader->value);
        expect(fader->description == accessibleOf(width)->property("description").toString().toStdString(),
               "the slider's reading is its description: " + fader->description);
    }

    return tessory::testing::xvfbChildFailures();
}

TEST(AssistiveTechnologyBusXvfbTests, AScreenReaderOnItsOwnBusHearsThePanelsNamesHelpNumbersAndActions) {
    ASSERT_TRUE(fs::exists("/usr/libexec/at-spi-bus-launcher")) << "at-spi2-core is part of the build's packages";
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheBus, "tessory-assistive-bus", {"Xvfb", "gdbus", "dbus-daemon"}));
}

} // namespace
} // namespace tessory::app
