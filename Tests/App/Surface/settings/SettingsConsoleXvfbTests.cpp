// The settings console as the user drives it: under a virtual X server of
// its own, the console's QML is shown over a real settings model and defaults
// suite, and xdotool clicks the section keys, pop-ups, faders and switches.
// Each control must change its preference, and a second start (a new suite
// object, panel model and view on the same file) must show the change; a
// failed flush must show the error and keep the old value. The GUI runs in a
// child process, so the test process never holds an application object.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/SurfaceAccessibleValues.hpp"
#include "Surface/settings/DevBaseline.hpp"
#include "Surface/settings/LaunchAtLoginController.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/DiagnosticTestEnvironment.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "Surface/application/QtMainExecutor.hpp"
#include "Surface/settings/QtDiagnosticSaveDialog.hpp"
#include "App/Surface/settings/StandInSavePortal.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <QAccessible>
#include <QDBusConnection>
#include <QUrl>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QColor>
#include <QImage>
#include <QFont>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

using namespace std::chrono_literals;

// The attached Accessible object of an item, when its view gave it one.
QObject* faderAccessibleOf(QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    return nullptr;
}


// The visual tree holds what Repeaters and Loaders made, which are not
// always QObject children.

// The console over one start of the application's settings.
struct ConsoleStart {
    ConsoleStart(const std::filesystem::path& folder, const std::filesystem::path& autostart,
                 std::shared_ptr<DiagnosticExportFlow> diagnosticExport = nullptr,
                 std::function<SettingsPermissionFacts()> permissions = nullptr, int height = 880)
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
        actions.settings.diagnosticExport = std::move(diagnosticExport);
        actions.settings.permissions = std::move(permissions);
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        view.setFlags(Qt::FramelessWindowHint);
        view.rootContext()->setContextProperty("panelModel", panel.get());
        // Room below the console for the pop-ups' lists, at the console's own width.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(static_cast<int>(panel->settings()->values().value("framedWidth").toDouble()), height);
        view.setColor(Qt::black);
        // The console's keys draw the shell's icons, as in the application.
        if (tessory::testing::viewTypesRegistration()) tessory::testing::viewTypesRegistration()();
        view.setSource(QUrl("qrc:/tessory/Views/settings/SettingsConsole.qml"));
        for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
        view.setPosition(0, 0);
        view.show();
        waitFor([this] { return view.isExposed(); }, "the console is shown");
    }

    // Pumps events until the condition holds; a generous bound that only a
    // broken view reaches.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what);
    }

    // Waits until the window has laid out its items: a row or column places
    // what it holds when the window next polishes, before its next frame,
    // and until then an item made or moved meanwhile reads a place it is not
    // drawn at (a remade key stood at the row's start, where a click found
    // the first key).
    bool laidOut() {
        bool polished = false;
        const auto connection = QObject::connect(&view, &QQuickWindow::afterAnimating, [&] { polished = true; });
        view.update();
        waitFor([&] { return polished; }, "the window lays out its items");
        QObject::disconnect(connection);
        return polished;
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        if (!view.rootObject()) {
            expect(false, "no console to find " + name.toStdString() + " in");
            return nullptr;
        }
        waitFor([&] {
            // From the window's content: an open pop-up's list lies over the whole window.
            found = findItem(view.contentItem(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    // Clicks with the real pointer at a fraction of the item's width.
    void click(const QString& name, double across = 0.5) {
        // Where the window draws it, looked up again after the layout, which
        // may end items made before it.
        if (!item(name) || !laidOut()) return;
        QQuickItem* target = item(name);
        if (!target) return;
        const QPointF point = target->mapToScene(QPointF(target->width() * across, target->height() / 2));
        const QPoint global = view.mapToGlobal(point.toPoint());
        const std::string command = "xdotool mousemove " + std::to_string(global.x()) + " " +
                                    std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool ran for " + name.toStdString());
    }

    // Presses at `from` across the item, drags through the middle to `to` and
    // lets go there.
    void drag(const QString& name, double from, double to) {
        if (!item(name) || !laidOut()) return;
        QQuickItem* target = item(name);
        if (!target) return;
        const auto at = [&](double across) {
            const QPoint global = view.mapToGlobal(
                target->mapToScene(QPointF(target->width() * across, target->height() / 2)).toPoint());
            return std::to_string(global.x()) + " " + std::to_string(global.y());
        };
        const std::string command = "xdotool mousemove " + at(from) + " mousedown 1 mousemove " +
                                    at((from + to) / 2) + " mousemove " + at(to) + " mouseup 1";
        expect(std::system(command.c_str()) == 0, "xdotool dragged " + name.toStdString());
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
        {
            // A key at rest is raised, lit from its top-left; the chosen one is
            // sunk, darker than any key at rest, once the choice has settled.
            first.waitFor([&] {
                QQuickItem* chosen = findItem(first.view.rootObject(), "tessory.settings.key.system");
                return chosen && chosen->property("down").toBool();
            }, "the chosen key is down");
            QQuickItem* raised = first.item("tessory.settings.key.appearance");
            QQuickItem* sunk = first.item("tessory.settings.key.system");
            // The faces paint on a frame of their own: grab until both show.
            int upperLeft = -1, lowerRight = -1, sunkLight = -1, raisedLight = -1;
            first.waitFor([&] {
                const QImage picture = first.view.grabWindow();
                const auto lightness = [&](QQuickItem* key, double across, double down) {
                    const QPointF at = key->mapToScene(QPointF(key->width() * across, key->height() * down));
                    return QColor(picture.pixel(at.toPoint())).lightness();
                };
                if (!raised || !sunk) return true;
                upperLeft = lightness(raised, 0.12, 0.18);
                lowerRight = lightness(raised, 0.88, 0.82);
                sunkLight = lightness(sunk, 0.12, 0.5);
                raisedLight = lightness(raised, 0.12, 0.5);
                return raisedLight > 0 && sunkLight > 0;
            }, "the keys' faces are painted");
            expect(upperLeft > lowerRight + 6, "a raised key runs from light to dark: " + std::to_string(upperLeft) +
                                                    " over " + std::to_string(lowerRight));
            expect(sunkLight + 10 < raisedLight,
                   "a sunk key is darker: " + std::to_string(sunkLight) + " against " + std::to_string(raisedLight));
        }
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
        // The symbol style's row shows the settings symbol, 18 square, as the
        // chosen appearance draws it, beside its pop-up.
        QQuickItem* preview = first.item("tessory.settings.symbol.fill.preview");
        QQuickItem* fill = first.item("tessory.settings.symbol.fill");
        expect(preview && preview->width() == 18 && preview->height() == 18, "the symbol preview is 18 square");
        expect(preview && fill && preview->mapToScene({18, 0}).x() + 8 <= fill->mapToScene({0, 0}).x() + 0.5,
               "the preview stands before the pop-up");
        first.click("tessory.settings.symbol.weight");
        first.click("tessory.settings.symbol.weight.item.8");
        first.waitFor([&] { return first.preferences->symbolAppearance().weight == product::ProductSymbolWeight::black; },
                      "the symbol weight is stored");
        // Panel: the motion fader's far end.
        first.click("tessory.settings.key.panel");
        first.click("tessory.settings.motion-duration.track", 0.999);
        first.waitFor([&] { return first.preferences->motionDurationSeconds() == 1.5; }, "the motion duration is stored");
        // Dragged from the far end to the near one, the fader follows the pointer.
        first.drag("tessory.settings.motion-duration.track", 0.999, 0.001);
        first.waitFor([&] { return first.preferences->motionDurationSeconds() == 0.2; },
                      "the dragged motion duration is stored");
        first.click("tessory.settings.motion-duration.track", 0.999);
        first.waitFor([&] { return first.preferences->motionDurationSeconds() == 1.5; }, "the far end again");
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
        expect(reading && reading->property("font").value<QFont>().weight() >= QFont::DemiBold,
               "the reading is drawn heavy, like its title");
        // The fader stands on its recessed plate, 14 in from its sides and 12
        // (6 dense) from its top and bottom, the slider 7 (3 dense) under
        // the title's row; the slider speaks for it: the title as its name,
        // the reading as its value, the row that shows them not read apart.
        for (const char* name : {"tessory.workspace.width", "tessory.settings.hover-exit-delay",
                                 "tessory.settings.motion-duration"}) {
            const QString id = QString::fromLatin1(name);
            QQuickItem* fader = second.item(id);
            QQuickItem* plate = fader ? findItem(fader, id + ".plate") : nullptr;
            QQuickItem* title = fader ? findItem(fader, id + ".title") : nullptr;
            QQuickItem* caption = fader ? findItem(fader, id + ".caption") : nullptr;
            QQuickItem* slider = fader ? findItem(fader, id + ".slider") : nullptr;
            QQuickItem* shown = fader ? findItem(fader, id + ".reading") : nullptr;
            if (!fader || !plate || !title || !caption || !slider || !shown) {
                expect(false, "the fader " + std::string(name) + " draws its plate, title, reading and slider");
                continue;
            }
            const bool dense = fader->property("compact").toBool();
            const auto at = [&](QQuickItem* part) { return part->mapRectToItem(fader, {0, 0, part->width(), part->height()}); };
            expect(plate->property("radius").toReal() == 12 && plate->property("shadowScale").toReal() == 0.7 &&
                       at(plate) == QRectF(0, 0, fader->width(), fader->height()),
                   std::string(name) + ": the plate lies under the whole fader, radius 12, shadow scale 0.7");
            const double pad = dense ? 6 : 12;
            const double gap = dense ? 3 : 7;
            expect(std::abs(at(title).left() - 14) < 0.5 && std::abs(at(title).top() - pad) < 0.5,
                   std::string(name) + ": the title stands 14 in and " + std::to_string(pad) + " down");
            expect(std::abs(at(slider).right() - (fader->width() - 14)) < 0.5 &&
                       std::abs(at(slider).top() - at(caption).bottom() - gap) < 0.5 &&
                       std::abs(fader->height() - at(slider).bottom() - pad) < 0.5,
                   std::string(name) + ": the slider under the title's row, the padding around both");
            expect(std::abs(at(shown).right() - (fader->width() - 14)) < 0.5, std::string(name) + ": the reading ends 14 in");
            QObject* faderAccessible = faderAccessibleOf(fader);
            expect(faderAccessible && faderAccessible->property("role").toInt() == QAccessible::Slider &&
                       faderAccessible->property("name").toString() == title->property("text").toString() &&
                       fader->property("accessibleValue").toString() == shown->property("text").toString(),
                   std::string(name) + ": the slider is named by the title and valued by the reading");
            for (QQuickItem* part : {caption, title, shown}) {
                QObject* attached = faderAccessibleOf(part);
                expect(attached && attached->property("ignored").toBool(),
                       std::string(name) + ": the title's row is not read apart from the slider");
            }
        }
        // The build baseline's summary reads the same model.
        QQuickView baseline;
        baseline.rootContext()->setContextProperty("panelModel", second.panel.get());
        baseline.setSource(QUrl("qrc:/tessory/Views/settings/DevBaselineSummary.qml"));
        for (const auto& error : baseline.errors()) expect(false, "QML: " + error.toString().toStdString());
        QQuickItem* rollback = findItem(baseline.rootObject(), "tessory.settings.baseline.rollback");
        expect(rollback != nullptr && !rollback->isEnabled(), "no rollback without an earlier candidate");
        // Its lines close together, the build's name a step above its facts.
        expect(baseline.rootObject()->property("spacing").toReal() == 2, "the summary's lines stand 2 apart");
        const auto size = [&](QQuickItem* root, const char* name) {
            QQuickItem* line = root ? findItem(root, QString::fromLatin1(name)) : nullptr;
            return line ? line->property("font").value<QFont>().pixelSize() : -1;
        };
        expect(size(baseline.rootObject(), "tessory.settings.baseline.line.0") == int(kBaselineNamePixels),
               "the name is drawn a step above its facts");
        for (const char* line : {"tessory.settings.baseline.line.1", "tessory.settings.baseline.line.2",
                                 "tessory.settings.baseline.rollback.label"})
            expect(size(baseline.rootObject(), line) == int(kBaselineFactPixels),
                   std::string(line) + " is drawn at the caption size");
        // Each line as the model composes it, its words kept whole where it
        // wraps, at the size the model gives it.
        {
            const QVariantMap values = second.panel->settings()->values();
            const QVariantList lines = values.value("baselineLines").toList();
            const QVariantList pixels = values.value("baselineLinePixels").toList();
            expect(!lines.isEmpty() && lines.size() == pixels.size(), "a size for every line of the summary");
            for (int index = 0; index < lines.size() && index < pixels.size(); ++index) {
                const std::string name = "tessory.settings.baseline.line." + std::to_string(index);
                QQuickItem* line = findItem(baseline.rootObject(), QString::fromStdString(name));
                expect(line && line->property("plainText").toString() == lines[index].toString(),
                       name + " reads as the model composes it");
                expect(size(baseline.rootObject(), name.c_str()) == pixels[index].toInt(), name + " at the model's size");
            }
        }
        // With the account pool's development cards: their title above their lines.
        baseline.rootObject()->setProperty("pluginEnabled", true);
        QCoreApplication::processEvents();
        QQuickItem* oauth = findItem(baseline.rootObject(), "tessory.settings.baseline.oauth-cards");
        expect(oauth != nullptr, "the development cards are shown");
        expect(size(oauth, "oauthCard.title") > size(oauth, "oauthCard.gate") && size(oauth, "oauthCard.gate") >= 9,
               "the cards' title is larger than their lines");
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            baseline.setColor(QColor(28, 28, 30));
            baseline.resize(360, 420);
            baseline.show();
            second.waitFor([&] { return baseline.isExposed(); }, "the summary is shown");
            baseline.grabWindow().save(QString::fromUtf8(keep) + "/settings-baseline-oauth-cards-en.png");
            baseline.hide(); // the console's clicks below are its own
        }
                // And start at login can be turned off again.
        second.click("tessory.settings.key.system");
        // "About" shows the logo, 28 square, beside the name.
        QQuickItem* logo = second.item("tessory.settings.about.logo");
        expect(logo && logo->width() == 28 && logo->height() == 28, "the about group shows its 28 x 28 logo");
        second.click("tessory.settings.launch-at-login");
        second.waitFor([&] { return second.launchAtLogin->status() == boundary::LaunchAtLoginStatus::notRegistered; },
                       "the autostart entry is removed");
    }
    return tessory::testing::xvfbChildFailures();
}

// Clicks export, answers the portal's save dialog (a stand-in portal on the
// private bus whose address is in the folder) with a file and returns the
// failures; the archive must then pass unzip -t and Python's zipfile.

// A diagnostics store started in the folder with one event in it, so that an
// export has something to write.
std::shared_ptr<storage::ProductDiagnostics> startedDiagnostics(const std::filesystem::path& folder) {
    auto diagnostics = storage::ProductDiagnostics::create(1024, 67'108'864);
    const auto environment = tessory::testing::diagnosticTestEnvironment();
    diagnostics->start(folder / "ProductDiagnostics-v1", environment);
    diagnostics->event(storage::DiagnosticModule::panel, storage::DiagnosticOperation::navigation,
                       storage::DiagnosticPhase::applying, storage::DiagnosticOutcome::succeeded,
                       storage::DiagnosticFailure::none, storage::DiagnosticSource::user);
    return diagnostics;
}

int exportThroughTheDialog(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-export";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    std::string address;
    std::getline(std::ifstream(folder / "bus-address"), address);
    const auto destination = folder / "exported.zip";
    auto portalBus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("portal"));
    tessory::testing::StandInSavePortal portal;
    portal.uris = {QUrl::fromLocalFile(QString::fromStdString(destination.string())).toString()};
    expect(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")), "the portal has its name");
    portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                        QDBusConnection::SubPath);
    QtMainExecutor main;
    platform::ThreadScheduler scheduler(main);
    platform::ThreadWorkerPool workers(1);
    QtDiagnosticSaveDialog dialog(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("app")));
    auto diagnostics = startedDiagnostics(folder);
    auto flow = std::make_shared<DiagnosticExportFlow>(DiagnosticExportFlow::Dependencies{
        .diagnostics = diagnostics, .main = &main, .workers = &workers, .scheduler = &scheduler,
        .clock = &platform::SystemClock::shared(), .dialog = &dialog,
        .language = [] { return product::ProductLanguage::english; }});
    {
        ConsoleStart start(folder / "config", folder / "autostart", flow);
        start.click("tessory.settings.key.system");
        start.click("tessory.settings.exportDiagnostics");
        start.waitFor([&] { return !portal.requestPath.isEmpty(); }, "the portal is asked where to save");
        expect(portal.options.value(QStringLiteral("current_name")).toString().startsWith("Tessory-Diagnostics-"),
               "the proposed name is the export's");
        expect(!portal.options.value(QStringLiteral("modal"), true).toBool(), "the dialog does not block the panel");
        start.waitFor([&] { return flow->phase() == ProductDiagnosticExportPhase::idle && flow->message(); },
                      "the export ends");
        expect(flow->message() == "诊断已保存到所选位置，尚未发送。", "the export says it was saved");
        expect(start.value("exportMessage").toString() == start.panel->settings()->text("诊断已保存到所选位置，尚未发送。"),
               "the console shows the message");
    }
    expect(std::filesystem::exists(destination), "the archive is where the dialog said");
    expect(std::system(("unzip -t '" + destination.string() + "' > /dev/null").c_str()) == 0, "unzip -t accepts it");
    expect(std::system(("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                        "sys.exit(1 if z.testzip() or not z.namelist() else 0)' '" +
                        destination.string() + "'")
                           .c_str()) == 0,
           "Python's zipfile accepts it");
    return tessory::testing::xvfbChildFailures();
}


// The application's own save window, once it shows.
QQuickView* ownSaveWindow() {
    QQuickView* found = nullptr;
    tessory::testing::waitUntil(
        [&] {
            for (auto* window : QGuiApplication::topLevelWindows()) {
                auto* view = qobject_cast<QQuickView*>(window);
                if (view && view->objectName() == QStringLiteral("tessory.save-dialog") && view->isExposed()) {
                    found = view;
                }
            }
            return found != nullptr;
        },
        "the application's own save window shows");
    return found;
}

// Clicks an item of the own save window with the real pointer.
void clickInSaveWindow(QQuickView* window, const QString& name) {
    QQuickItem* target = nullptr;
    tessory::testing::waitUntil(
        [&] {
            target = window->rootObject() ? findItem(window->rootObject(), name) : nullptr;
            return target && target->isVisible() && target->width() > 0;
        },
        "item " + name.toStdString());
    if (!target) return;
    window->grabWindow();
    const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPoint global = window->mapToGlobal(point.toPoint());
    expect(std::system(("xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
                        " click 1")
                           .c_str()) == 0,
           "xdotool clicked " + name.toStdString());
}

// Replaces the name in the own save window's field by typing, then Return.
void typeFileName(QQuickView* window, const std::string& name) {
    expect(QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window->winId())}) == 0,
           "xdotool focused the save window");
    clickInSaveWindow(window, QStringLiteral("tessory.save-dialog.name"));
    expect(std::system(("xdotool key ctrl+a BackSpace && xdotool type --delay 5 '" + name + "' && xdotool key Return")
                           .c_str()) == 0,
           "xdotool typed " + name);
}

// On a desktop whose session bus has no file-chooser portal: export still
// shows a dialog, the application's own, opening on the documents folder; a
// name already taken there is refused in the window, and a new one is where
// the archive is written, which Python's zipfile then reads.
int exportThroughTheOwnDialog(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-export-own";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    std::string address;
    std::getline(std::ifstream(folder / "bus-address"), address);
    const auto documents = folder / "Documents";
    std::filesystem::create_directories(documents / "Reports");
    std::ofstream(documents / "taken.zip") << "kept";
    QtMainExecutor main;
    platform::ThreadScheduler scheduler(main);
    platform::ThreadWorkerPool workers(1);
    QtDiagnosticSaveDialog dialog(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("app")),
                                  documents);
    auto diagnostics = startedDiagnostics(folder);
    auto flow = std::make_shared<DiagnosticExportFlow>(DiagnosticExportFlow::Dependencies{
        .diagnostics = diagnostics, .main = &main, .workers = &workers, .scheduler = &scheduler,
        .clock = &platform::SystemClock::shared(), .dialog = &dialog,
        .language = [] { return product::ProductLanguage::english; }});
    const auto destination = documents / "Reports" / "chosen.zip";
    {
        ConsoleStart start(folder / "config", folder / "autostart", flow);
        start.click("tessory.settings.key.system");
        start.click("tessory.settings.exportDiagnostics");
        QQuickView* window = ownSaveWindow();
        if (!window) return tessory::testing::xvfbChildFailures();
        expect(window->title() == QStringLiteral("Export Diagnostics"), "the window is titled in English");
        auto* saveDialog = qvariant_cast<QObject*>(window->rootContext()->contextProperty("saveDialog"));
        expect(saveDialog && saveDialog->property("folder").toString().toStdString() == documents.string(),
               "it opens on the documents folder");
        expect(saveDialog && saveDialog->property("fileName").toString().startsWith("Tessory-Diagnostics-"),
               "it proposes the export's name");
        typeFileName(window, "taken.zip");
        start.waitFor([&] { return saveDialog->property("problem").toString() ==
                                   "Something with this name is already here. Choose another name."; },
                      "a taken name is refused in the window");
        expect(flow->phase() == ProductDiagnosticExportPhase::choosingDestination, "the export still waits");
        // Into a folder of the documents, by double-clicking it.
        QQuickItem* reports = nullptr;
        start.waitFor([&] {
            reports = findItem(window->rootObject(), QStringLiteral("tessory.save-dialog.folder.Reports"));
            return reports && reports->isVisible();
        }, "the documents' folder is listed");
        if (reports) {
            window->grabWindow();
            const QPoint global = window->mapToGlobal(
                reports->mapToScene(QPointF(reports->width() / 2, reports->height() / 2)).toPoint());
            expect(std::system(("xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
                                " click --repeat 2 --delay 40 1")
                                   .c_str()) == 0,
                   "xdotool double-clicked the folder");
        }
        start.waitFor([&] { return saveDialog->property("folder").toString().endsWith("/Reports"); },
                      "the window shows the folder");
        typeFileName(window, "chosen.zip");
        start.waitFor([&] { return flow->phase() == ProductDiagnosticExportPhase::idle && flow->message(); },
                      "the export ends");
        expect(flow->message() == "诊断已保存到所选位置，尚未发送。", "the export says it was saved");
    }
    std::string kept;
    std::getline(std::ifstream(documents / "taken.zip"), kept);
    expect(kept == "kept", "the taken file is left as it was");
    expect(std::filesystem::exists(destination), "the archive is where the window said");
    expect(std::system(("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                        "sys.exit(1 if z.testzip() or not z.namelist() else 0)' '" +
                        destination.string() + "'")
                           .c_str()) == 0,
           "Python's zipfile accepts it");
    return tessory::testing::xvfbChildFailures();
}


// Runs `drive` in a child under a virtual X server of its own; true when the
// child reported no failure.
// A System item that needs the user, in a console too short for the section:
// each click on the System key brings that item to the top.
int scrollToAttention(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    ConsoleStart start(folder / "config", folder / "autostart", nullptr, [] {
        return SettingsPermissionFacts{.musicModuleEnabled = true, .musicAuthorization = MusicAuthorization::denied};
    }, 150);
    expect(start.value("systemAttention").toString() == "permissions", "the permissions need the user");
    // The scroll view carries the section's identifier, and a new section's.
    auto* scroll = start.item("tessory.settings.section.panel");
    if (!scroll) return 1;
    expect(scroll->inherits("QQuickFlickable"), "the Panel section's identifier names the scroll view");
    const auto targetTop = [&] {
        QQuickItem* target = start.item("tessory.settings.system.permissions");
        return target ? target->mapToItem(scroll, QPointF(0, 0)).y() : -1.0;
    };
    start.click("tessory.settings.key.system");
    start.waitFor([&] { return start.value("section").toString() == "system"; }, "the System section shows");
    start.waitFor([&] { return scroll->objectName() == "tessory.settings.section.system"; },
                  "the scroll view is named by the System section");
    for (int request = 0; request < 2; ++request) {
        // Scrolled to the top, the row lies this far down; a request scrolls
        // it to the top, or as far as the section goes.
        scroll->setProperty("contentY", 0);
        start.waitFor([&] { return targetTop() > 1; }, "the row lies below the top");
        const double offset = targetTop();
        const double end = scroll->property("contentHeight").toDouble() - scroll->height();
        expect(end > 0, "the section is taller than the console");
        const double expected = std::min(offset, end);
        start.click("tessory.settings.key.system");
        start.waitFor([&] { return std::abs(scroll->property("contentY").toDouble() - expected) < 1; },
                      "the permissions row is brought up: expected " + std::to_string(expected) + " at " +
                          std::to_string(scroll->property("contentY").toDouble()));
    }
    start.click("tessory.settings.key.panel");
    start.waitFor([&] { return scroll->property("contentY").toDouble() == 0; }, "another section starts at the top");
    return tessory::testing::xvfbChildFailures();
}


// The start-at-login row reads the login item again each time it comes
// into view, so an entry written or removed elsewhere shows on return; its
// switch carries its help, and its busy indicator shows only while busy.
int rereadOnAppearance(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const auto autostart = folder / "autostart";
    ConsoleStart start(folder / "config", autostart);
    start.click("tessory.settings.key.system");
    start.click("tessory.settings.language");
    start.click("tessory.settings.language.item.2");
    start.waitFor([&] { return start.preferences->language() == product::ProductLanguage::english; },
                  "English is chosen");
    QQuickItem* toggle = start.item("tessory.settings.launch-at-login");
    if (!toggle) return 1;
    expect(!start.value("launchAtLoginOn").toBool(), "no entry yet");
    QQuickItem* row = toggle->parentItem();
    expect(row && row->property("help").toString() == "Automatically open Tessory after signing in to this computer.",
           "the switch has its help");
    // The System section in both languages, for people to look at.
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
            start.model.setProductLanguage(language);
            for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
            start.view.grabWindow().save(QString::fromUtf8(keep) + "/settings-system-startup-" +
                                         QString::fromUtf8(platform::toRaw(language).data()) + ".png");
        }
    }
    // A group below another stands 18 under it; groups side by side 24 apart:
    // in the medium and the narrow arrangement.
    for (const auto& [contentWidth, expected] : {std::pair{800.0, "medium"}, std::pair{500.0, "narrow"}}) {
        start.model.updateWorkspaceAvailableSize(contentWidth + 44 + 48 + start.model.workspaceNavigationGap() + 36, 880);
        start.view.resize(static_cast<int>(start.value("framedWidth").toDouble()), 880);
        expect(start.value("systemArrangement").toString() == expected,
               std::string("the System section is ") + expected + " at a content width of " +
                   std::to_string(contentWidth) + ", not " + start.value("systemArrangement").toString().toStdString());
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            start.view.grabWindow().save(QString::fromUtf8(keep) + "/settings-system-" + expected + "-en.png");
        }
        QQuickItem* general = findItem(start.view.rootObject(), "tessory.settings.system.general");
        QQuickItem* about = findItem(start.view.rootObject(), "tessory.settings.system.about");
        QQuickItem* diagnostics = findItem(start.view.rootObject(), "tessory.settings.system.diagnostics");
        expect(general && about && diagnostics, "the System section's three groups");
        if (general && about && diagnostics) {
            const std::string arrangement = start.value("systemArrangement").toString().toStdString();
            QQuickItem* above = arrangement == "narrow" ? about : general;
            QQuickItem* below = arrangement == "narrow" ? diagnostics : nullptr;
            if (arrangement == "medium") {
                above = general->height() >= about->height() ? general : about;
                below = diagnostics;
                expect(std::abs(about->x() - (general->x() + general->width()) - 24) < 0.5,
                       "the general and about groups stand 24 apart: general at " + std::to_string(general->x()) +
                           " wide " + std::to_string(general->width()) + ", about at " + std::to_string(about->x()) +
                           "," + std::to_string(about->y()) + " visible " + std::to_string(about->isVisible()));
            }
            if (arrangement == "narrow") {
                expect(std::abs(about->y() - (general->y() + general->height()) - 18) < 0.5,
                       "the about group stands 18 under the general group");
            }
            if (below) {
                expect(std::abs(below->y() - (above->y() + above->height()) - 18) < 0.5,
                       arrangement + ": the diagnostics stand 18 under the group above, not " +
                           std::to_string(below->y() - (above->y() + above->height())));
            }
        }
    }
    {
        // The update's install leads, filled with the accent; retry and
        // cancel are plain; the offered version is semibold.
        QQuickItem* install = findItem(start.view.rootObject(), "tessory.update.install");
        QQuickItem* retry = findItem(start.view.rootObject(), "tessory.update.retry");
        QQuickItem* cancel = findItem(start.view.rootObject(), "tessory.update.cancel");
        QQuickItem* offered = findItem(start.view.rootObject(), "tessory.update.offered-version");
        expect(install && install->property("prominent").toBool(), "the install button is prominent");
        expect(retry && !retry->property("plateAtRest").toBool() && cancel && !cancel->property("plateAtRest").toBool(),
               "retry and cancel are plain");
        const QFont offeredFont = offered ? offered->property("font").value<QFont>() : QFont();
        expect(offered && offeredFont.weight() == QFont::DemiBold && offeredFont.pixelSize() == 11,
               "the offered version is the 11 subheadline, semibold: " + std::to_string(offeredFont.pixelSize()));
    }
    QQuickItem* busy = findItem(start.view.rootObject(), "tessory.settings.login-busy");
    expect(busy != nullptr && !busy->isVisible(), "no busy indicator while idle");
    // The Modules section holds the module settings' entry and the plugin
    // market's row, and nothing of the daily news (their page is the AI services').
    start.click("tessory.settings.key.modules");
    start.waitFor([&] { return start.value("section").toString() == "modules"; }, "the Modules section shows");
    expect(start.item("tessory.settings.modules.open") && start.item("tessory.market.open"),
           "the module settings' entry and the plugin market");
    {
        QQuickItem* title = start.item("tessory.settings.modules.open.title");
        const QFont font = title ? title->property("font").value<QFont>() : QFont();
        expect(title && font.pixelSize() == 13 && font.weight() == QFont::Bold,
               "the entry's title is in the 13 bold headline: " + std::to_string(font.pixelSize()));
        // Only the count is secondary; the chevron is drawn in the title's ink.
        QQuickItem* chevron = start.item("tessory.settings.modules.open.chevron");
        QQuickItem* summary = start.item("tessory.settings.modules.open.summary");
        const QColor ink = title ? title->property("color").value<QColor>() : QColor();
        expect(chevron && chevron->property("color").value<QColor>() == ink,
               "the chevron takes the title's ink: " +
                   (chevron ? chevron->property("color").value<QColor>().name().toStdString() : std::string("none")));
        expect(summary && summary->property("color").value<QColor>() != ink, "the count is secondary");
    }
    expect(findItem(start.view.rootObject(), "tessory.settings.modules.daily-news") == nullptr,
           "no daily news block in the Modules section");
    start.click("tessory.settings.key.system");
    start.waitFor([&] { return start.value("section").toString() == "system"; }, "the System section shows again");
    // Another process writes the entry while the row is out of view.
    start.click("tessory.settings.key.panel");
    start.waitFor([&] { return start.value("section").toString() == "panel"; }, "the Panel section shows");
    boundary::LaunchAtLoginXdgAutostart elsewhere({.autostartFolder = autostart,
                                                   .entryName = "tessory.mac.stable.desktop",
                                                   .executable = "/opt/tessory/tessory"});
    expect(elsewhere.registerItem() == boundary::LaunchAtLoginStatus::enabled, "the entry is written elsewhere");
    // What a wait that gave up saw, so a failure says which step did not happen.
    const auto seen = [&] {
        QQuickItem* startup = findItem(start.view.contentItem(), "tessory.settings.system.startup");
        return "section " + start.value("section").toString().toStdString() + ", entry " +
               (std::filesystem::exists(autostart / "tessory.mac.stable.desktop") ? "present" : "absent") +
               ", status read " + std::to_string(static_cast<int>(start.launchAtLogin->status())) + ", row " +
               (startup ? (startup->isVisible() ? "shown" : "hidden") : "not made");
    };
    start.click("tessory.settings.key.system");
    start.waitFor([&] { return start.value("section").toString() == "system"; }, "the System section shows again");
    expect(start.waitFor([&] { return start.value("launchAtLoginOn").toBool(); }, "the row reads the entry again"),
           "the switch shows the entry written elsewhere: " + seen());
    // And removed again: the next appearance shows it off.
    start.click("tessory.settings.key.panel");
    start.waitFor([&] { return start.value("section").toString() == "panel"; }, "the Panel section shows");
    expect(elsewhere.unregisterItem() == boundary::LaunchAtLoginStatus::notRegistered, "the entry is removed elsewhere");
    start.click("tessory.settings.key.system");
    start.waitFor([&] { return start.value("section").toString() == "system"; }, "the System section shows once more");
    expect(start.waitFor([&] { return !start.value("launchAtLoginOn").toBool(); }, "the row reads the removal"),
           "the switch shows the removal: " + seen());
    return tessory::testing::xvfbChildFailures();
}

// The section keys are made once: a change of what they show (here the
// System key's badge, as a permission is refused while a key is held)
// updates them in place, so a press held through it still clicks the key
// pressed, and right after a change of section each key stands where it is
// drawn, before any frame.
int keysOutliveAChange(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const auto autostart = folder / "autostart";
    auto facts = std::make_shared<SettingsPermissionFacts>(SettingsPermissionFacts{.musicModuleEnabled = true});
    ConsoleStart start(folder / "config", autostart, nullptr, [facts] { return *facts; });
    expect(start.value("systemAttention").toString().isEmpty(), "nothing needs the user yet");
    QQuickItem* system = start.item("tessory.settings.key.system");
    if (!system) return 1;
    // The console, and its row of keys, are each one element for a screen
    // reader that holds what they show: the key is read inside both.
    for (const char* identifier : {"tessory.settings.console", "tessory.settings.sections"}) {
        QQuickItem* group = findItem(start.view.contentItem(), QString::fromLatin1(identifier));
        QAccessibleInterface* face = group ? QAccessible::queryAccessibleInterface(group) : nullptr;
        expect(face && face->role() == QAccessible::Grouping && face->childCount() > 0,
               std::string(identifier) + " is a group with its children");
        bool within = false;
        for (QAccessibleInterface* up = QAccessible::queryAccessibleInterface(system); up && !within; up = up->parent())
            within = face && up->object() == face->object();
        expect(within, std::string("the System key is read inside ") + identifier);
    }
    const QPointer<QQuickItem> held = system;
    const QPoint global = start.view.mapToGlobal(
        system->mapToScene(QPointF(system->width() / 2, system->height() / 2)).toPoint());
    tessory::testing::MouseDeliveries pointer(start.view);
    pointer.moveTo(global, "the System key");
    pointer.press(1, "the System key");
    expect(system->property("down").toBool(), "the held key is down");
    // A screen reader reads the key before the change, and is told when
    // its description (which carries the value over the accessibility bus)
    // changes.
    QAccessibleInterface* key = QAccessible::queryAccessibleInterface(system);
    expect(key && key->text(QAccessible::Value).isEmpty() && key->text(QAccessible::Description).isEmpty(),
           "the key needs nothing yet");
    auto* watch = system->findChild<SurfaceAccessibleValues::SurfaceAccessibleValueWatch*>(
        QString(), Qt::FindDirectChildrenOnly);
    expect(watch != nullptr, "the key's value is watched once a screen reader reads it");
    int announcements = 0;
    QObject counting;
    if (watch)
        QObject::connect(watch, &SurfaceAccessibleValues::SurfaceAccessibleValueWatch::announced, &counting,
                         [&announcements] { ++announcements; });
    facts->musicAuthorization = MusicAuthorization::denied;
    start.panel->settings()->refresh();
    expect(start.value("systemAttention").toString() == "permissions", "the permissions need the user now");
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
    expect(!held.isNull() && held->property("attention").toBool(), "the held key shows the badge");
    key = held.isNull() ? nullptr : QAccessible::queryAccessibleInterface(held.data());
    expect(key && key->text(QAccessible::Value) == "Needs attention" &&
               key->text(QAccessible::Description) == "Needs attention",
           "the key's value and description say it needs attention: " +
               (key ? key->text(QAccessible::Value).toStdString() + " / " +
                          key->text(QAccessible::Description).toStdString()
                    : std::string("no interface")));
    expect(announcements > 0, "the key's new description is announced");
    expect(!held.isNull() && findItem(start.view.contentItem(), "tessory.settings.key.system") == held.data(),
           "the held key is the key the console shows");
    pointer.release(1, "the System key");
    expect(start.waitFor([&] { return start.value("section").toString() == "system"; }, "the held key is clicked"),
           "the release clicks the key held through the change, section " +
               start.value("section").toString().toStdString());
    // The section changed: nothing is laid out anew, so the Appearance key
    // reads its drawn place at once.
    QQuickItem* appearance = findItem(start.view.contentItem(), "tessory.settings.key.appearance");
    QQuickItem* panel = findItem(start.view.contentItem(), "tessory.settings.key.panel");
    expect(appearance && panel && appearance->x() >= panel->x() + panel->width(),
           "the Appearance key stands after the Panel key right after the change: " +
               (appearance ? std::to_string(appearance->x()) : std::string("no key")));
    return tessory::testing::xvfbChildFailures();
}

// Presses a control the way an assistive technology does: its press action.
bool pressConsoleControlAccessibly(QQuickItem* item) {
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The pop-up choices and the colour well answer the keyboard as well as the
// pointer: a pop-up opens with Space, Return or an arrow, its list is walked
// with the arrows, a choice is made with Return, and Escape or a press
// outside closes it without one; an assistive press opens it and its value
// is the selected title. The well opens from the keyboard and Escape on it
// closes the editor.
int keysAndPressesOnTheChoices(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    ConsoleStart start(folder / "config", folder / "autostart");
    const auto key = [](const char* keys) {
        expect(std::system((std::string("xdotool key ") + keys).c_str()) == 0, std::string("xdotool pressed ") + keys);
    };
    const auto listShown = [&] {
        QQuickItem* list = findItem(start.view.contentItem(), "tessory.settings.language.list");
        return list != nullptr && list->isVisible();
    };
    start.click("tessory.settings.key.system");
    QQuickItem* popUp = start.item("tessory.settings.language");
    if (!popUp) return 1;
    const auto language = [&] { return start.preferences->language(); };
    const auto before = language();
    expect(popUp->property("activeFocusOnTab").toBool(), "the pop-up is reached with Tab");

    // Escape closes an open list and chooses nothing.
    start.click("tessory.settings.language");
    expect(start.waitFor(listShown, "the list opens on a click"), "a click opens the list");
    expect(start.waitFor([&] { return popUp->hasActiveFocus(); }, "the click gives the pop-up the keys"),
           "the clicked pop-up has the keyboard");
    key("Escape");
    expect(start.waitFor([&] { return !listShown(); }, "Escape closes the list"), "Escape closes the list");
    expect(language() == before, "Escape chooses nothing");

    // The keyboard alone: Space opens, Down walks to the last title, Return chooses it.
    key("space");
    expect(start.waitFor(listShown, "Space opens the list"), "Space opens the list");
    key("Down Down Down");
    key("Return");
    expect(start.waitFor([&] { return language() == product::ProductLanguage::english; }, "Return chooses English"),
           "the arrows and Return choose the last title");
    expect(start.waitFor([&] { return !listShown(); }, "a choice closes the list"), "a choice closes the list");
    expect(popUp->property("accessibleValue").toString() == "English", "the value is the selected title");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(popUp);
    expect(face && face->role() == QAccessible::ComboBox && face->text(QAccessible::Name) == "Interface language" &&
               face->text(QAccessible::Description) == "English",
           "assistive technologies read the name and the selected title: " +
               (face ? face->text(QAccessible::Name).toStdString() + " / " +
                           face->text(QAccessible::Description).toStdString()
                     : std::string("no interface")));
    // Up from the open list walks back; Escape leaves the choice as it was.
    key("Up");
    expect(start.waitFor(listShown, "an arrow opens the list"), "an arrow opens the list");
    key("Up Escape");
    expect(start.waitFor([&] { return !listShown(); }, "Escape closes the list"), "Escape closes it again");
    expect(language() == product::ProductLanguage::english, "walking without Return chooses nothing");

    // A press outside the open list closes it, and is not taken as a press on what lies there.
    start.click("tessory.settings.language");
    expect(start.waitFor(listShown, "the list opens again"), "the list opens again");
    start.click("tessory.settings.key.panel");
    expect(start.waitFor([&] { return !listShown(); }, "a press outside closes the list"),
           "a press outside the list closes it");
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
    expect(start.value("section").toString() == "system", "the press outside only closed the list");
    expect(language() == product::ProductLanguage::english, "the press outside chose nothing");

    // An assistive press opens the list and another closes it.
    expect(pressConsoleControlAccessibly(popUp), "the pop-up offers a press action");
    expect(start.waitFor(listShown, "an assistive press opens the list"), "an assistive press opens the list");
    expect(pressConsoleControlAccessibly(popUp), "pressed again");
    expect(start.waitFor([&] { return !listShown(); }, "a second press closes it"), "a second press closes it");

    // The colour well: Space opens the editor, Escape on the well closes it.
    // The colour may be edited on the settings page of the open panel.
    start.model.setProductSurfaceVisible(true);
    start.model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                      boundary::SurfaceMotionPreference::standard, start.model.presentation());
    start.model.setProductPage("settings");
    start.click("tessory.settings.key.appearance");
    start.waitFor([&] { return start.value("section").toString() == "appearance"; }, "the Appearance section shows");
    QQuickItem* well = start.item("tessory.settings.icon-color.well");
    if (!well) return 1;
    expect(well->property("activeFocusOnTab").toBool(), "the well is reached with Tab");
    start.click("tessory.settings.icon-color.well");
    expect(start.waitFor([&] { return start.value("iconColorEditorOpen").toBool(); }, "a click opens the editor"),
           "a click opens the editor");
    expect(start.waitFor([&] { return well->hasActiveFocus(); }, "the clicked well has the keys"),
           "the clicked well has the keyboard");
    key("Escape");
    expect(start.waitFor([&] { return !start.value("iconColorEditorOpen").toBool(); }, "Escape closes the editor"),
           "Escape on the well closes the editor");
    key("space");
    expect(start.waitFor([&] { return start.value("iconColorEditorOpen").toBool(); }, "Space opens the editor"),
           "Space on the well opens the editor");
    key("Escape");
    expect(start.waitFor([&] { return !start.value("iconColorEditorOpen").toBool(); }, "Escape closes it again"),
           "Escape closes it again");
    return tessory::testing::xvfbChildFailures();
}

// The Panel section's "Control details" open and close by a click, show
// their four lines in the language shown, and stay open across sections; the
// modules entry counts the enabled modules without the account pool's (its
// plug-in is off); and the module settings page, while its stored switches
// cannot be read, shows the orange notice with Reload and Restore, leaves
// only the accounts switch to change, and Restore brings every module back.
int panelDetailsAndModulePage(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "settings-console";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    ConsoleStart start(folder / "config", folder / "autostart");
    start.model.setProductLanguage(product::ProductLanguage::english);
    start.click("tessory.settings.key.panel");
    start.waitFor([&] { return start.value("section").toString() == "panel"; }, "the Panel section shows");
    QQuickItem* details = findItem(start.view.contentItem(), "tessory.settings.panel.details");
    expect(details && !details->isVisible(), "the details are closed at first");
    start.click("tessory.settings.panel.help");
    expect(start.waitFor([&] { return details && details->isVisible(); }, "a click opens the details"),
           "a click opens the details");
    const auto lines = [&] {
        std::vector<std::string> shown;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->isVisible() && child->property("text").isValid() &&
                    !child->property("text").toString().isEmpty())
                    shown.push_back(child->property("text").toString().toStdString());
                walk(child);
            }
        };
        if (details) walk(details);
        return shown;
    };
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        const bool english = language == product::ProductLanguage::english;
        start.model.setProductLanguage(language);
        start.laidOut();
        const std::string width = start.value("panelWidthDetail").toString().toStdString();
        const std::vector<std::string> expected =
            english ? std::vector<std::string>{width, "Lower values are faster; expand and collapse share this duration.",
                                               "Applies to the next expansion or collapse.",
                                               "The system's Reduce Motion setting always takes priority."}
                    : std::vector<std::string>{width, "数值越小越快；展开和收回共用。", "下次展开或收回时生效。",
                                               "系统要求减少动态效果时始终优先。"};
        expect(width.rfind(english ? "The panel is " : "当前屏幕上的面板宽度为 ", 0) == 0,
               "the first line gives the panel's width: " + width);
        const auto shown = lines();
        expect(shown == expected, std::string("the four lines in ") + (english ? "English" : "Chinese") + ": " +
                                      (shown.empty() ? std::string("none") : shown.front()) + " ... (" +
                                      std::to_string(shown.size()) + ")");
        QQuickItem* title = start.item("tessory.settings.panel.help");
        expect(title && title->property("text").toString() == (english ? "Control details" : "调节说明"),
               "the disclosure's title");
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            start.view.grabWindow().save(QString::fromUtf8(keep) + "/settings-panel-details-" +
                                         (english ? "en" : "zh") + ".png");
        }
    }
    start.model.setProductLanguage(product::ProductLanguage::english);
    // Kept open across another section.
    start.click("tessory.settings.key.modules");
    start.waitFor([&] { return start.value("section").toString() == "modules"; }, "the Modules section shows");
    // The account pool's plug-in is off: the other eight modules are counted.
    QQuickItem* summary = start.item("tessory.settings.modules.open.summary");
    expect(summary && summary->property("text").toString() == "8 modules enabled",
           "the entry counts the modules but the account pool's: " +
               (summary ? summary->property("text").toString().toStdString() : std::string("none")));
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        start.laidOut();
        start.view.grabWindow().save(QString::fromUtf8(keep) + "/settings-modules-en.png");
    }
    start.click("tessory.settings.key.panel");
    start.waitFor([&] { return start.value("section").toString() == "panel"; }, "the Panel section shows again");
    details = findItem(start.view.contentItem(), "tessory.settings.panel.details");
    expect(details && details->isVisible() && start.value("panelDetailsExpanded").toBool(),
           "the details are still open");
    start.click("tessory.settings.panel.help");
    expect(start.waitFor([&] { return details && !details->isVisible(); }, "a second click closes them"),
           "a second click closes them");

    // The module settings page over a stored value that cannot be read.
    start.defaults->set(foundation::WorkspaceModuleEnablement::preferenceKey,
                        platform::UserDefaultsValue::integer(7));
    start.panel->workspace()->reloadModulePreferences();
    QQuickView page;
    page.setFlags(Qt::FramelessWindowHint);
    page.rootContext()->setContextProperty("panelModel", start.panel.get());
    page.setResizeMode(QQuickView::SizeRootObjectToView);
    page.resize(900, 400);
    page.setColor(Qt::black);
    page.setSource(QUrl("qrc:/tessory/Views/pages/ModuleSettingsPage.qml"));
    for (const auto& error : page.errors()) expect(false, "QML: " + error.toString().toStdString());
    page.setPosition(0, 0);
    page.show();
    start.waitFor([&] { return page.isExposed(); }, "the module page is shown");
    const auto shownOnPage = [&](const char* identifier) {
        QQuickItem* found = findItem(page.contentItem(), identifier);
        return found && found->isVisible() && found->width() > 0 ? found : nullptr;
    };
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        const bool english = language == product::ProductLanguage::english;
        // The page as it opens in that language.
        start.model.setProductLanguage(language);
        page.setSource(QUrl());
        page.setSource(QUrl("qrc:/tessory/Views/pages/ModuleSettingsPage.qml"));
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
        QQuickItem* notice = shownOnPage("tessory.settings.modules.recovery");
        expect(notice && notice->property("plainText").toString() ==
                             (english ? "Module settings are unavailable. The original settings are preserved."
                                      : "模块设置暂不可读取，原始设置已保留。"),
               std::string("the notice shows (") + (english ? "en" : "zh") + ")");
        expect(notice && notice->property("color").value<QColor>() == QColor("#ff9f0a"), "in orange");
        QQuickItem* reload = shownOnPage("tessory.settings.modules.reload");
        QQuickItem* restore = shownOnPage("tessory.settings.modules.restore");
        expect(reload && reload->property("text").toString() == (english ? "Reload" : "重新读取"), "Reload shows");
        expect(restore && restore->property("text").toString() == (english ? "Restore default modules" : "恢复模块默认设置"),
               "Restore shows");
        for (const auto& entry : start.panel->dashboard()->moduleSwitches()) {
            const auto row = entry.toMap();
            const bool accounts = row.value("module").toString() == "accounts";
            QQuickItem* toggle = shownOnPage(row.value("identifier").toString().toUtf8().constData());
            expect(toggle && toggle->isEnabled() == accounts,
                   row.value("identifier").toString().toStdString() + (accounts ? " stays enabled" : " is disabled"));
        }
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            page.grabWindow().save(QString::fromUtf8(keep) + "/module-settings-recovery-" + (english ? "en" : "zh") +
                                   ".png");
        }
    }
    // Shown in Chinese, then switched to English while the page stays open
    // (as the rail's language button does): the notice and its buttons follow.
    start.model.setProductLanguage(product::ProductLanguage::english);
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
    {
        QQuickItem* notice = shownOnPage("tessory.settings.modules.recovery");
        QQuickItem* reload = shownOnPage("tessory.settings.modules.reload");
        QQuickItem* restore = shownOnPage("tessory.settings.modules.restore");
        expect(notice && notice->property("plainText").toString() ==
                             "Module settings are unavailable. The original settings are preserved.",
               "the open page's notice turns English");
        expect(reload && reload->property("text").toString() == "Reload", "the open page's Reload turns English");
        expect(restore && restore->property("text").toString() == "Restore default modules",
               "the open page's Restore turns English");
    }
    // Restore writes every module on and the notice goes.
    if (QQuickItem* restore = shownOnPage("tessory.settings.modules.restore")) {
        const QPoint global =
            page.mapToGlobal(restore->mapToScene(QPointF(restore->width() / 2, restore->height() / 2)).toPoint());
        expect(std::system(("xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
                            " click 1").c_str()) == 0,
               "xdotool clicked Restore");
        expect(start.waitFor([&] { return shownOnPage("tessory.settings.modules.recovery") == nullptr; },
                             "the notice goes"),
               "Restore clears the notice");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(SettingsConsoleXvfbTests, TheControlDetailsOpenAndStayOpenAndTheModulePageOffersItsRecovery) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool"));
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(panelDetailsAndModulePage, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, EachControlChangesItsPreferenceAndTheChangeSurvivesARestart) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(driveConsole, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, ThePopUpsAndTheColourWellAnswerTheKeysAndAssistivePresses) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool"));
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(keysAndPressesOnTheChoices, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, ARequestForSystemScrollsToWhatNeedsTheUser) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool"));
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(scrollToAttention, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, TheStartAtLoginRowReadsTheLoginItemEachTimeItAppears) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool"));
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(rereadOnAppearance, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, TheConsoleIsOneGroupAndAKeyHeldThroughAChangeOfTheValuesIsStillClicked) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool"));
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    EXPECT_TRUE(underXvfb(keysOutliveAChange, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, TheExportGoesThroughTheSaveDialogToAZipOthersRead) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool") && onPath("unzip") && onPath("python3"));
    using tessory::testing::application::PrivateSessionBus;
    const tessory::testing::TemporaryDirectory folder("tessory-console");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    std::ofstream(folder.path() / "bus-address") << bus.address() << "\n";
    EXPECT_TRUE(underXvfb(exportThroughTheDialog, folder.path())) << "see the failures above";
}

TEST(SettingsConsoleXvfbTests, WithoutAPortalExportShowsTheApplicationsOwnSaveWindow) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool") && onPath("python3")) << "part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-export-own");
    // A session bus of its own on which no portal runs.
    tessory::testing::application::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    std::ofstream(folder.path() / "bus-address") << bus.address() << "\n";
    EXPECT_TRUE(underXvfb(exportThroughTheOwnDialog, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
