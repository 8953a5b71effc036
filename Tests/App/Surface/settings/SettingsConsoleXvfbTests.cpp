// The settings console as the user drives it: under a virtual X server of
// its own, the console's QML is shown over a real settings model and defaults
// suite, and xdotool clicks the section keys, pop-ups, faders and switches.
// Each control must change its preference, and a second start (a new suite
// object, panel model and view on the same file) must show the change; a
// failed flush must show the error and keep the old value. The GUI runs in a
// child process, so the test process never holds an application object.

#include "Surface/model/PanelModel.hpp"
#include "Surface/settings/LaunchAtLoginController.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

int failures = 0;

void expect(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    ++failures;
}

// The visual tree holds what Repeaters and Loaders made, which are not
// always QObject children.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root == nullptr) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// The console over one start of the application's settings.
struct ConsoleStart {
    ConsoleStart(const std::filesystem::path& folder, const std::filesystem::path& autostart)
        : defaults(std::make_shared<platform::UserDefaults>(folder, "tessory.mac.stable")),
          preferences(std::make_shared<product::ProductPreferenceStore>(defaults)),
          model(boundary::PreviewSurfaceState::initial(), preferences, nullptr) {
        auto service = std::make_shared<boundary::LaunchAtLoginXdgAutostart>(boundary::LaunchAtLoginXdgAutostart::Options{
            .autostartFolder = autostart, .entryName = "tessory.mac.stable.desktop", .executable = "/opt/tessory/tessory"});
        launchAtLogin = std::make_shared<LaunchAtLoginController>(service, nullptr);
        launchAtLogin->refresh();
        PanelModel::Actions actions;
        actions.settings.preferences = preferences;
        actions.settings.launchAtLogin = launchAtLogin;
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        view.setFlags(Qt::FramelessWindowHint);
        view.rootContext()->setContextProperty("panelModel", panel.get());
        // Room below the console for the pop-ups' lists, at the console's own width.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(static_cast<int>(panel->settings()->values().value("framedWidth").toDouble()), 880);
        view.setColor(Qt::black);
        view.setSource(QUrl("qrc:/tessory/Views/settings/SettingsConsole.qml"));
        for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
        view.setPosition(0, 0);
        view.show();
        waitFor([this] { return view.isExposed(); }, "the console is shown");
    }

    // Pumps events until the condition holds; a generous bound that only a
    // broken view reaches.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                expect(false, "timed out: " + what);
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        if (!view.rootObject()) {
            expect(false, "no console to find " + name.toStdString() + " in");
            return nullptr;
        }
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    // Clicks with the real pointer at a fraction of the item's width.
    void click(const QString& name, double across = 0.5) {
        QQuickItem* target = item(name);
        if (!target) return;
        QCoreApplication::processEvents();
        const QPointF point = target->mapToScene(QPointF(target->width() * across, target->height() / 2));
        const QPoint global = view.mapToGlobal(point.toPoint());
        const std::string command = "xdotool mousemove " + std::to_string(global.x()) + " " +
                                    std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool ran for " + name.toStdString());
    }

    QVariant value(const char* name) { return panel->settings()->values().value(QString::fromLatin1(name)); }

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<product::ProductPreferenceStore> preferences;
    std::shared_ptr<LaunchAtLoginController> launchAtLogin;
    PreviewSurfaceModel model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
};

int driveConsole(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const auto suite = folder / "config";
    const auto autostart = folder / "autostart";
    {
        ConsoleStart first(suite, autostart);
        // System: the language pop-up, then start at login.
        first.click("tessory.settings.key.system");
        first.click("tessory.settings.language");
        first.click("tessory.settings.language.item.2");
        first.waitFor([&] { return first.preferences->language() == product::ProductLanguage::english; },
                      "the language is stored");
        first.click("tessory.settings.launch-at-login");
        first.waitFor([&] { return first.launchAtLogin->status() == boundary::LaunchAtLoginStatus::enabled; },
                      "the autostart entry is written");
        expect(std::filesystem::exists(autostart / "tessory.mac.stable.desktop"), "the entry is on disk");
        // Appearance: the symbol weight.
        first.click("tessory.settings.key.appearance");
        first.click("tessory.settings.symbol.weight");
        first.click("tessory.settings.symbol.weight.item.8");
        first.waitFor([&] { return first.preferences->symbolAppearance().weight == product::ProductSymbolWeight::black; },
                      "the symbol weight is stored");
        // Panel: the motion fader's far end.
        first.click("tessory.settings.key.panel");
        first.click("tessory.settings.motion-duration.track", 0.999);
        first.waitFor([&] { return first.preferences->motionDurationSeconds() == 1.5; }, "the motion duration is stored");
        // A flush that fails: the animation stays, and the console says so.
        first.defaults->failFlushesForTesting(true);
        first.click("tessory.settings.key.appearance");
        first.click("tessory.settings.animation");
        first.click("tessory.settings.animation.item.1");
        first.waitFor([&] { return !first.value("preferenceNotice").toString().isEmpty(); }, "the error shows");
        expect(first.item("tessory.settings.preference-notice") != nullptr, "the notice is drawn");
        expect(first.model.productAnimation() == product::ProductAnimationPreference::system,
               "the old animation is kept");
        expect(first.value("animationIndex").toInt() == 0, "the pop-up shows the old animation");
        first.defaults->failFlushesForTesting(false);
    }
    {
        // The next start shows what the first stored, and only that.
        ConsoleStart second(suite, autostart);
        expect(second.model.productLanguage() == product::ProductLanguage::english, "the language survived");
        expect(second.launchAtLogin->status() == boundary::LaunchAtLoginStatus::enabled, "start at login survived");
        expect(second.preferences->symbolAppearance().weight == product::ProductSymbolWeight::black,
               "the symbol weight survived");
        expect(second.model.productMotionDuration() == 1.5, "the motion duration survived");
        expect(second.model.productAnimation() == product::ProductAnimationPreference::system,
               "the failed animation never reached the disk");
        second.click("tessory.settings.key.panel");
        QQuickItem* reading = second.item("tessory.settings.motion-duration.reading");
        expect(reading && reading->property("text").toString() == "1.50 s", "the fader reads 1.50 s");
        // And start at login can be turned off again.
        second.click("tessory.settings.key.system");
        second.click("tessory.settings.launch-at-login");
        second.waitFor([&] { return second.launchAtLogin->status() == boundary::LaunchAtLoginStatus::notRegistered; },
                       "the autostart entry is removed");
    }
    return failures;
}

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(SettingsConsoleXvfbTests, EachControlChangesItsPreferenceAndTheChangeSurvivesARestart) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const testing::TemporaryDirectory folder("tessory-console");
    int displayPipe[2];
    ASSERT_EQ(::pipe(displayPipe), 0);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::dup2(displayPipe[1], 3);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-wr",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    std::string number;
    char character = 0;
    while (::read(displayPipe[0], &character, 1) == 1 && character != '\n') number.push_back(character);
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "the virtual X server did not start";

    const pid_t gui = ::fork();
    ASSERT_GE(gui, 0);
    if (gui == 0) {
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        ::setenv("LANGUAGE", "en", 1);
        ::_exit(driveConsole(folder.path()) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(gui, &status, 0) < 0 && errno == EINTR) {}
    ::kill(server, SIGTERM);
    int serverStatus = 0;
    while (::waitpid(server, &serverStatus, 0) < 0 && errno == EINTR) {}
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the failures above";
}

} // namespace
} // namespace tessory::app
