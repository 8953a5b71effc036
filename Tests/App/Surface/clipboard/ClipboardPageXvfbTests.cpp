// The clipboard page as the user drives it: under a virtual X server of its
// own, ClipboardPage.qml is shown over a real panel model, clipboard model
// and service (fixture pasteboard, real store in a temporary folder), and
// xdotool clicks a row to copy it back, opens its menu and deletes it. The
// GUI runs in a child process, so the test process never holds an
// application object.

#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "ClipboardHistory/home/ClipboardHomeTile.hpp"
#include "Surface/application/ClipboardFocusObserver.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

using namespace std::chrono_literals;



struct PageStart {
    // `home`: the view is the workspace home's clipboard tile, which is on screen.
    explicit PageStart(const std::filesystem::path& folder,
                       const QUrl& page = QUrl("qrc:/tessory/Views/pages/ClipboardPage.qml"), bool home = false,
                       bool followsFocus = false, int windowHeight = 520)
        : onHome(home), defaults(std::make_shared<platform::UserDefaults>(folder / "config", "tessory.test")),
          preferences(std::make_shared<product::ProductPreferenceStore>(defaults)),
          model(boundary::PreviewSurfaceState::initial(), preferences, nullptr),
          store(folder / "Clipboard" / "v1",
                std::make_shared<clipboard::ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                                    "tessory.test.clipboard.encryption.v1"),
                INT64_MAX),
          history(folder / "history", "tessory.test") {
        clipboard::ClipboardService::Closures closures;
        // The panel's answer while it shows this page, or the home with its
        // tile, and holds the keyboard: the history may be worked with.
        closures.canInteract = [] { return true; };
        closures.canPreviewHome = [this] { return onHome; };
        closures.sensitiveInteraction = [] { return false; };
        closures.applicationActive = [followsFocus] {
            return !followsFocus || ClipboardFocusObserver::applicationActive();
        };
        closures.hasKeyWindow = [followsFocus] { return !followsFocus || ClipboardFocusObserver::hasKeyWindow(); };
        closures.onChange = [this] {
            if (panel) panel->clipboard()->serviceChanged();
        };
        service = std::make_unique<clipboard::ClipboardService>(
            clipboard::ClipboardService::Collaborators{
                pasteboard, store, history, clock,
                {main, storeQueue, notices, metadata, metadataDeadline, read, readDeadline}},
            closures);
        PanelModel::Actions actions;
        // The page follows the product language; these drives read its Chinese texts.
        model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
        actions.clipboard = {.service = service.get(), .language = {}};
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        if (followsFocus) {
            auto* target = service.get();
            focus = std::make_unique<ClipboardFocusObserver>(ClipboardFocusObserver::Target{
                .contextChanged = [target] { target->contextChanged(); },
                .applicationResignedActive = [target] { target->applicationResignedActive(); },
                .windowResignedKey = [target](bool panelWindow) { target->windowResignedKey(panelWindow); }});
            view.setObjectName(QLatin1String(PreviewSurfacePanel::kIdentifier));
            // The panel's own flags once it allows the focus: override-redirect.
            view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
        }
        entryBeforeShowing = service->state().primaryListEntryID;
        tessory::testing::showPage(view, panel.get(), page, 420, windowHeight);
        waitFor([this] { return view.isExposed(); }, "the page is shown");
    }
    ~PageStart() {
        focus.reset();
        bool ended = false;
        if (!service->prepareForTermination([&] { ended = true; })) waitFor([&] { return ended; }, "the history stops");
        view.setSource({});
        panel.reset();
        service.reset();
    }

    // Pumps Qt's events and the service's main queue (ticking it, as the
    // application's timer does) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] {
            main.runUntilIdle();
            if (service) service->tick();
        });
    }

    // Waits until `places` (positions and sizes) reads the same over eight
    // frames drawn: a language switch or a new row lays the page out again
    // over several frames, the more of them the busier the machine.
    void layoutHolds(const std::function<QList<qreal>()>& places, const std::string& what) {
        int frames = 0;
        const auto counting = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
        std::optional<QList<qreal>> seen;
        int seenAtFrame = 0;
        waitFor([&] {
            view.update();
            const QList<qreal> now = places();
            if (now != seen) {
                seen = now;
                seenAtFrame = frames;
                return false;
            }
            return frames - seenAtFrame >= 8;
        }, what + ": the layout holds");
        QObject::disconnect(counting);
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    // Returns once the view has been handed the click. A click follows the
    // one before no sooner than a double click would: a second press within
    // that interval is the second half of a double click, not a click.
    void click(const QString& name, int button = 1) {
        const auto next =
            lastClick + std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        waitFor([&] { return std::chrono::steady_clock::now() >= next; }, "a moment after the last click");
        QQuickItem* target = item(name);
        if (!target) return;
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, 12));
        const QPoint global = view.mapToGlobal(point.toPoint());
        tessory::testing::clickDelivered(view, global, button, name.toStdString(), [this] {
            main.runUntilIdle();
            if (service) service->tick();
        });
        lastClick = std::chrono::steady_clock::now();
    }

    // With TESSORY_SHELL_SCREENSHOTS set, the page as drawn in each
    // language, to <folder>/<name>-zh.png and <name>-en.png.
    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        for (const bool english : {false, true}) {
            setLanguage(english ? product::ProductLanguage::english : product::ProductLanguage::simplifiedChinese);
            QCoreApplication::processEvents();
            const auto file = std::filesystem::path(folder) / (name + (english ? "-en.png" : "-zh.png"));
            expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
        }
        setLanguage(product::ProductLanguage::simplifiedChinese);
    }
    // The product language changes while the page is shown, as the panel's
    // language button changes it.
    void setLanguage(product::ProductLanguage language) {
        model.setProductLanguage(language);
        waitFor([] { return true; }, "the page is drawn again");
    }

    ClipboardModel& clipboard() { return *panel->clipboard(); }
    bool idle() { return !clipboard().controlsBusy(); }

    bool onHome = false;
    std::chrono::steady_clock::time_point lastClick{};
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<product::ProductPreferenceStore> preferences;
    PreviewSurfaceModel model;
    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    platform::ManualSerialWorkQueue main{clock};
    platform::ThreadSerialWorkQueue storeQueue{"clipx.store"};
    platform::ThreadSerialWorkQueue notices{"clipx.notices"};
    platform::ThreadSerialWorkQueue metadata{"clipx.meta"};
    platform::ThreadSerialWorkQueue metadataDeadline{"clipx.metadead"};
    platform::ThreadSerialWorkQueue read{"clipx.read"};
    platform::ThreadSerialWorkQueue readDeadline{"clipx.readdead"};
    storage::ClipboardHistoryStore store;
    platform::UserDefaults history;
    std::unique_ptr<clipboard::ClipboardService> service;
    std::unique_ptr<PanelModel> panel;
    std::unique_ptr<ClipboardFocusObserver> focus;
    // The history's list entry before the view was shown: each showing of
    // the page opens a new one.
    platform::Uuid entryBeforeShowing;
    QQuickView view;
};

int driveThePage(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-page");
    PageStart start(folder);
    expect(start.service->state().primaryListEntryID != start.entryBeforeShowing, "the page says it is shown");
    start.waitFor([&] { return start.clipboard().initialized() && start.idle(); }, "the history is prepared");
    QQuickItem* empty = nullptr;
    start.waitFor([&] {
        empty = findItem(start.view.rootObject(), "tessory.clipboard.history");
        return empty != nullptr;
    }, "the page is drawn");

    // Saved through the settings, then listed.
    start.pasteboard.offerText("saved from the page");
    start.click("tessory.clipboard.open-settings");
    start.waitFor([&] { return start.clipboard().page() == "settings"; }, "the settings open");
    // On a profile that never stored app exclusions the settings still say
    // that automatic saving knows none, in either language.
    {
        const char* said = "应用排除已取消，自动保存将收录所有应用的普通文字，原排除配置不再参与收录。";
        QQuickItem* captureNotice = start.item("tessory.clipboard.global-capture-notice");
        expect(captureNotice && captureNotice->property("text").toString() == QString::fromUtf8(said),
               "the settings show that app exclusions are off");
        start.setLanguage(product::ProductLanguage::english);
        const auto english = QString::fromStdString(
            product::ProductStrings::text(said, product::ProductLanguage::english).str());
        captureNotice = start.item("tessory.clipboard.global-capture-notice");
        expect(captureNotice && captureNotice->property("text").toString() == english &&
                   english.startsWith("App exclusions are off") &&
                   !english.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
               "in English the notice reads " + english.toStdString());
        start.setLanguage(product::ProductLanguage::simplifiedChinese);
    }
    start.click("tessory.clipboard.save-current");
    start.waitFor([&] { return start.clipboard().notice() == "已保存" && start.idle(); }, "the text is saved");
    start.click("tessory.clipboard.back");
    start.waitFor([&] { return start.clipboard().page() == "list" && start.clipboard().rows().size() == 1; },
                  "the list shows the saved text");
    const QString id = start.clipboard().rows().value(0).toMap().value("id").toString();
    const QString rowName = "tessory.clipboard.row." + id;
    // The row says when it was saved; the bar's buttons draw their icons.
    QQuickItem* listed = start.item(rowName);
    expect(listed && listed->property("accessibleValue").toString().startsWith("保存于 20"),
           "the row's accessible value is its saved time");
    QQuickItem* manage = start.item("tessory.clipboard.manage");
    QQuickItem* settings = start.item("tessory.clipboard.open-settings");
    expect(manage && manage->property("leadingIcon").toString() == "search" && settings &&
               settings->property("leadingIcon").toString() == "settings",
           "the bar's buttons draw the search and settings icons");
    // At rest, with the pointer elsewhere, a button is its words alone: beside
    // them it shows the page's own ground, no plate.
    expect(std::system("xdotool mousemove 1 1") == 0, "xdotool moved the pointer away");
    const auto moved = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    start.waitFor([&] { return std::chrono::steady_clock::now() > moved; }, "the pointer has left");
    for (QQuickItem* button : {manage, settings}) {
        if (!button) continue;
        const QImage drawn = start.view.grabWindow();
        const QPointF inside = button->mapToScene(QPointF(3, button->height() / 2));
        const QPointF beside = button->mapToScene(QPointF(-6, button->height() / 2));
        const QColor plate = drawn.pixelColor(inside.toPoint()), ground = drawn.pixelColor(beside.toPoint());
        expect(std::abs(plate.lightness() - ground.lightness()) <= 2,
               button->objectName().toStdString() + " draws no plate at rest: " + plate.name().toStdString() +
                   " beside " + ground.name().toStdString());
    }
    start.save("clipboard-page-list");
    // A language change while the page is shown draws its fixed texts anew.
    start.setLanguage(product::ProductLanguage::english);
    const auto english = [](const char* key) {
        return QString::fromStdString(product::ProductStrings::text(key, product::ProductLanguage::english).str());
    };
    expect(manage->property("label").toString() == english("管理") && english("管理") != "管理",
           "in English the bar reads " + english("管理").toStdString());
    // The row's own words follow too: its saved time's prefix.
    listed = start.item(rowName);
    expect(listed && listed->property("accessibleValue").toString().startsWith(english("保存于 ")),
           "in English the row's accessible value begins " + english("保存于 ").toStdString());
    start.setLanguage(product::ProductLanguage::simplifiedChinese);
    expect(manage->property("label").toString() == "管理", "back in Chinese the bar reads 管理");

    // A click on the row copies the full text back.
    start.pasteboard.offerText("something else");
    start.waitFor([&] { return start.idle(); }, "the list is idle");
    start.click(rowName);
    start.waitFor([&] { return start.clipboard().notice() == "已复制" && start.idle(); }, "the row is copied");
    expect(start.pasteboard.content().count("UTF8_STRING") == 1 &&
               start.pasteboard.content().at("UTF8_STRING") == "saved from the page",
           "the clipboard holds the row's text");
    QQuickItem* notice = start.item("tessory.clipboard.notice");
    expect(notice && notice->property("text").toString() == "已复制", "the notice line shows the copy");

    // A screen reader finds the menu's entries as the row's named actions,
    // in the panel's language, and favourites and unmarks the text with them.
    {
        SurfaceAccessibleValues::install();
        const auto offered = [&] {
            QQuickItem* item = start.item(rowName);
            QAccessibleInterface* element = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
            return actions ? actions->actionNames()
                           : (item ? item->property("accessibleActionNames").toStringList() : QStringList{});
        };
        const auto perform = [&](const QString& name) {
            QQuickItem* item = start.item(rowName);
            QAccessibleInterface* element = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            if (QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr)
                actions->doAction(name);
            else if (item)
                QMetaObject::invokeMethod(item, "accessibleActionTriggered", Q_ARG(QString, name));
        };
        start.setLanguage(product::ProductLanguage::english);
        expect(offered().contains(english("收藏")) && offered().contains(english("删除")) &&
                   !offered().contains(QStringLiteral("收藏")),
               "in English the row offers \"" + english("收藏").toStdString() + "\" and \"" +
                   english("删除").toStdString() + "\": " + offered().join(", ").toStdString());
        start.setLanguage(product::ProductLanguage::simplifiedChinese);
        expect(offered().contains(QStringLiteral("收藏")) && offered().contains(QStringLiteral("删除")) &&
                   offered().contains(QAccessibleActionInterface::pressAction()),
               "the row offers its press, \"收藏\" and \"删除\": " + offered().join(", ").toStdString());
        perform(QStringLiteral("收藏"));
        start.waitFor([&] { return start.idle() && start.clipboard().rows().value(0).toMap().value("favorite").toBool(); },
                      "the named action favourites the row");
        start.waitFor([&] { return offered().contains(QStringLiteral("取消收藏")); }, "the favourite offers to unmark it");
        perform(QStringLiteral("取消收藏"));
        start.waitFor([&] { return start.idle() && !start.clipboard().rows().value(0).toMap().value("favorite").toBool(); },
                      "the named action unmarks the row");
    }

    // A right click opens the row's menu over the list at the pointer (the
    // row keeps its height); "收藏" marks the row, whose menu then offers
    // "取消收藏"; a press elsewhere only closes the menu.
    const qreal rowHeight = listed->height();
    start.click(rowName, 3);
    QQuickItem* menu = start.item("tessory.clipboard.row-menu");
    expect(menu && menu->z() > 0 && listed->height() == rowHeight,
           "the menu opens over the list and the row keeps its height");
    QQuickItem* favorite = start.item(rowName + ".favorite");
    expect(favorite && favorite->property("label").toString() == "收藏", "the menu's first entry marks a favourite");
    start.save("clipboard-page-menu");
    start.click(rowName + ".favorite");
    start.waitFor([&] {
        return start.idle() &&
            start.clipboard().rows().value(0).toMap().value("favoriteAction").toString() == "取消收藏";
    }, "the row is a favourite");
    expect(!menu->isVisible(), "choosing an entry closes the menu");
    start.waitFor([&] { return start.idle(); }, "the list is idle");
    start.click(rowName, 3);
    favorite = start.item(rowName + ".favorite");
    expect(favorite && favorite->property("label").toString() == "取消收藏", "a favourite's menu offers to unmark it");
    start.click("tessory.clipboard.open-settings");
    start.waitFor([&] { return !menu->isVisible(); }, "a press elsewhere closes the menu");
    expect(start.clipboard().page() == "list", "the press that closed the menu did nothing else");

    // The row's menu deletes it, and the list says it is empty.
    start.waitFor([&] { return start.idle(); }, "the list is idle");
    start.click(rowName, 3);
    start.click(rowName + ".delete");
    start.waitFor([&] { return start.clipboard().rows().isEmpty() && start.idle(); }, "the row is deleted");
    expect(start.service->state().savedItemCount == 0, "the history holds nothing");
    start.waitFor([&] { return findItem(start.view.rootObject(), rowName) == nullptr; }, "the row is gone from the page");
    // In the management mode the chosen kind is told apart from the others.
    start.click("tessory.clipboard.manage");
    start.waitFor([&] { return start.clipboard().page() == "manage" && start.idle(); }, "the search is offered");
    start.click("tessory.clipboard.kind.text");
    start.waitFor([&] { return start.clipboard().kind() == "text" && start.idle(); }, "the text kind is chosen");
    QQuickItem* textKind = start.item("tessory.clipboard.kind.text");
    QQuickItem* allKinds = start.item("tessory.clipboard.kind.all");
    expect(textKind && textKind->property("accessibleValue").toString() == "已选" && allKinds &&
               allKinds->property("accessibleValue").toString() == "未选",
           "the kind buttons say which one is chosen");
    expect(textKind && textKind->property("foreground").value<QColor>() != QColor("white") && allKinds &&
               allKinds->property("foreground").value<QColor>() == QColor("white"),
           "the chosen kind is drawn in the accent colour");
    start.save("clipboard-page-manage");
    // "Favourites only" is a checkbox: an empty box, ticked once clicked.
    QQuickItem* tick = findItem(start.view.rootObject(), "tessory.clipboard.favorites-only.check");
    expect(start.item("tessory.clipboard.favorites-only.box") && tick && !tick->isVisible(),
           "the favourites box starts empty");
    start.click("tessory.clipboard.favorites-only");
    start.waitFor([&] { return start.clipboard().favoritesOnly() && start.idle(); }, "only favourites are asked for");
    start.waitFor([&] { return tick && tick->isVisible() && tick->property("role").toString() == "check"; },
                  "the box shows its tick");
    start.save("clipboard-page-favorites");
    // A screen reader toggles the box, as it toggles a check box.
    {
        QQuickItem* box = start.item("tessory.clipboard.favorites-only");
        QObject* attached = nullptr;
        for (QObject* child : box ? box->children() : QObjectList{})
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) attached = child;
        expect(attached != nullptr, "the favourites box has its accessible element");
        if (attached) QMetaObject::invokeMethod(attached, "toggleAction");
        start.waitFor([&] { return !start.clipboard().favoritesOnly() && start.idle(); },
                      "the accessible toggle clears the box");
    }

    start.click("tessory.clipboard.back");
    start.waitFor([&] { return start.clipboard().page() == "list" && start.idle(); }, "the list is back");
    start.click("tessory.clipboard.open-settings");
    start.waitFor([&] { return start.clipboard().page() == "settings" && start.idle(); }, "the settings open again");
    // Automatic saving is a switch that shows its position; turning it turns
    // automatic saving over, and turning it again back.
    QQuickItem* automatic = start.item("tessory.clipboard.automatic");
    const bool wasOn = start.service->state().automaticRequested;
    expect(automatic && automatic->property("checked").isValid() && automatic->property("checked").toBool() == wasOn,
           "the switch shows whether automatic saving is on");
    for (const bool on : {!wasOn, wasOn}) {
        start.waitFor([&] { return start.idle(); }, "the history is idle");
        start.click("tessory.clipboard.automatic");
        start.waitFor([&] {
            return start.service->state().automaticRequested == on && automatic->property("checked").toBool() == on;
        }, on ? "the switch turns automatic saving on" : "the switch turns automatic saving off");
        if (on) start.save("clipboard-page-settings-automatic-on");
    }
    return tessory::testing::xvfbChildFailures();
}


// The page follows the keyboard focus: another X client in front hides the
// list, and the user's click back into the panel's search field, with no
// window manager to hand it the focus, brings the list back and takes what
// the user types. The view carries the panel's own window flags
// (override-redirect, once the panel allows the focus).
int driveTheFocus(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-focus");
    PageStart start(folder, QUrl("qrc:/tessory/Views/pages/ClipboardPage.qml"), false, true);
    {
        QProcess info;
        info.start("xwininfo", {"-id", QString::number(start.view.winId())});
        info.waitForFinished();
        expect(QString::fromUtf8(info.readAllStandardOutput()).contains("Override Redirect State: yes"),
               "the view is override-redirect, as the panel is");
    }
    start.view.requestActivate();
    start.waitFor([&] { return QGuiApplication::focusWindow() == &start.view; }, "the panel has the focus");
    start.waitFor([&] { return start.clipboard().initialized() && start.idle(); }, "the history is prepared");
    start.pasteboard.offerText("listed while in front");
    start.service->saveCurrent();
    start.waitFor([&] { return start.clipboard().notice() == "已保存" && start.idle(); }, "the text is saved");
    start.waitFor([&] { return start.clipboard().rows().size() == 1; }, "the list shows it");
    start.click("tessory.clipboard.manage");
    start.waitFor([&] { return start.clipboard().page() == "manage"; }, "the search is offered");

    QProcess logo;
    logo.start("xlogo", {"-geometry", "120x120+600+40"});
    expect(logo.waitForStarted(), "xlogo started");
    QString window;
    start.waitFor([&] {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--class", "xlogo"});
        search.waitForFinished();
        window = QString::fromUtf8(search.readAllStandardOutput()).trimmed().section('\n', 0, 0);
        return !window.isEmpty();
    }, "xlogo's window is mapped");
    expect(QProcess::execute("xdotool", {"windowfocus", "--sync", window}) == 0, "xdotool focused xlogo");
    start.waitFor([&] {
        return QGuiApplication::focusWindow() == nullptr && start.clipboard().rows().isEmpty() &&
            !start.service->state().previewsAvailable;
    }, "another client in front hides the list");
    expect(!start.service->foregroundAllowed(), "nothing is read while another client is in front");

    // A click into the panel, away from any control, then into its search.
    const QPoint global = start.view.mapToGlobal(QPoint(start.view.width() - 8, start.view.height() - 8));
    const std::string command = "xdotool mousemove " + std::to_string(global.x()) + " " +
                                std::to_string(global.y()) + " click 1";
    expect(std::system(command.c_str()) == 0, "xdotool clicked the panel");
    start.waitFor([&] {
        return QGuiApplication::focusWindow() == &start.view && start.clipboard().rows().size() == 1 &&
            start.clipboard().filtersEnabled();
    }, "the click back shows the list again");
    start.click("tessory.clipboard.search");
    expect(QProcess::execute("xdotool", {"type", "--delay", "20", "listed"}) == 0, "xdotool typed");
    start.waitFor([&] { return start.clipboard().query() == "listed"; }, "the typed text lands in the search field");
    logo.kill();
    logo.waitForFinished();
    return tessory::testing::xvfbChildFailures();
}

// The home tile: the way to the page while nothing is listed, then the
// newest saved texts first, and a row's copy button puts its full text back.
int driveTheHomeTile(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-home-tile");
    // Before the first window: the rows' saved times reach screen readers.
    SurfaceAccessibleValues::install();
    // The tile as the card lays it out, from the application's own views.
    const auto holder = folder / "Tile.qml";
    tessory::testing::writeViewFile(holder,
                                    "import QtQuick\nimport \"qrc:/tessory/Views/dashboard\"\n"
                                    "WorkspaceClipboardTile { dashboardModel: null; width: 300; height: 240 }\n");
    PageStart start(folder, QUrl::fromLocalFile(QString::fromStdString(holder.string())), true);
    QQuickItem* open = start.item("tessory.clipboard.home.open");
    expect(open != nullptr, "the tile offers the page");
    // The way to the page: its label with 10 around it, the list's one entry
    // at its top, centred across the card, and the clipboard list in its
    // role's purple.
    const auto checkTheWayToThePage = [&](const std::string& state) {
        QQuickItem* button = start.item("tessory.clipboard.home.open");
        QQuickItem* icon = start.item("tessory.clipboard.home.open.icon");
        QQuickItem* label = icon ? icon->parentItem() : nullptr;
        if (!button || !label) return;
        const QRectF inner = label->mapRectToItem(button, QRectF(0, 0, label->width(), label->height()));
        expect(std::abs(inner.left() - 10) < 0.5 && std::abs(button->width() - inner.right() - 10) < 0.5 &&
                   std::abs(inner.top() - 10) < 0.5 && std::abs(button->height() - inner.bottom() - 10) < 0.5,
               state + ": the label is inset 10 on every side, not " + std::to_string(inner.left()) + "," +
                   std::to_string(inner.top()) + " in " + std::to_string(button->width()) + "x" +
                   std::to_string(button->height()));
        const double tileWidth = start.view.rootObject()->width();
        expect(button->width() < tileWidth && std::abs(button->x() + button->width() / 2 - tileWidth / 2) < 0.5,
               state + ": the button is centred across the card, narrower than it");
        const QRectF inTile = button->mapRectToItem(start.view.rootObject(), QRectF(0, 0, button->width(), button->height()));
        expect(std::abs(inTile.top()) < 0.5 && start.view.rootObject()->height() > inTile.bottom() + 100,
               state + ": the button stands at the top of the tile, not at " + std::to_string(inTile.top()) + " of " +
                   std::to_string(start.view.rootObject()->height()));
        expect(icon->property("color").value<QColor>() == QColor(191, 90, 242),
               state + ": the clipboard list is drawn purple, not " +
                   icon->property("color").value<QColor>().name().toStdString());
        for (QQuickItem* child : label->childItems()) {
            if (child != icon) {
                expect(child->property("truncated").isValid() && !child->property("truncated").toBool(),
                       state + ": the label is whole: " + child->property("text").toString().toStdString());
            }
        }
    };
    for (const bool english : {false, true}) {
        start.setLanguage(english ? product::ProductLanguage::english : product::ProductLanguage::simplifiedChinese);
        checkTheWayToThePage(english ? "in English" : "in Chinese");
    }
    start.setLanguage(product::ProductLanguage::simplifiedChinese);
    start.save("clipboard-home-unopened");
    // On the open control centre the tile's buttons answer the pointer: the
    // way to the page brightens under it, as the workspace's buttons without
    // a glyph do.
    boundary::SurfaceRenderedMotionValue controlCentre;
    controlCentre.targetStage = boundary::SurfaceStage::controlCenter;
    controlCentre.isVisible = true;
    controlCentre.expansion = 1;
    start.model.renderedMotion().update(controlCentre);
    start.model.setProductSurfaceVisible(true);
    if (open) {
        const QPoint global = start.view.mapToGlobal(open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
        const std::string move = "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y());
        expect(std::system(move.c_str()) == 0, "xdotool moved over the way to the page");
        start.waitFor([&] { return open->property("look").toMap().value("hoverActive").toBool(); },
                      "the way to the page sees the pointer");
        expect(std::abs(open->property("look").toMap().value("brightness").toDouble() - 0.1) < 1e-9,
               "under the pointer it brightens by 0.1");
    }
    expect(start.clipboard().home().value("emptyStateText").toString() == "查看已保存文字",
           "before the history opens the tile offers to look at it");

    start.service->prepareStorage();
    start.waitFor([&] {
        return start.clipboard().initialized() && start.service->state().homeAvailable && start.idle();
    }, "the history opens and the tile reads it");
    expect(start.clipboard().home().value("emptyStateText").toString() == "暂无已保存文字",
           "an empty history says so");
    for (const bool english : {false, true}) {
        start.setLanguage(english ? product::ProductLanguage::english : product::ProductLanguage::simplifiedChinese);
        checkTheWayToThePage(english ? "empty, in English" : "empty, in Chinese");
    }
    start.setLanguage(product::ProductLanguage::simplifiedChinese);
    start.save("clipboard-home-empty");
    // Pressed while the history is empty, the way to it opens the clipboard
    // (on the home: its card, in place), by a click and by a screen reader.
    const auto expanded = [&] {
        return start.panel->dashboard()->values().value("expandedModule").toString() == "clipboard";
    };
    start.click("tessory.clipboard.home.open");
    start.waitFor(expanded, "a click on the way to the empty history opens the clipboard");
    start.panel->dashboard()->requestExpansion(QString());
    start.waitFor([&] { return !expanded(); }, "the clipboard card closes again");
    if (QQuickItem* button = start.item("tessory.clipboard.home.open")) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        expect(element && element->text(QAccessible::Name) == QStringLiteral("暂无已保存文字") &&
                   element->actionInterface(),
               "a screen reader hears the way to the empty history and can press it");
        if (element && element->actionInterface()) {
            element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        start.waitFor(expanded, "pressed by a screen reader, it opens the clipboard");
        start.panel->dashboard()->requestExpansion(QString());
        start.waitFor([&] { return !expanded(); }, "the clipboard card closes again");
    }

    for (const char* text : {"older on the tile", "newest on the tile"}) {
        start.pasteboard.offerText(text);
        start.waitFor([&] { return start.idle() && !start.service->state().homeLoading; }, "nothing runs");
        start.service->saveCurrent();
        start.waitFor([&] { return start.clipboard().notice() == "已保存" && start.idle(); }, "a text is saved");
    }
    start.waitFor([&] {
        return start.service->state().homeItems.size() == 2 && !start.service->state().homeLoading;
    }, "the tile lists both");
    const auto rows = start.clipboard().home().value("rows").toList();
    expect(rows.size() == 2, "two rows");
    expect(rows.value(0).toMap().value("text").toString() == "newest on the tile", "the newest comes first");
    const QString older = rows.value(1).toMap().value("id").toString();
    QQuickItem* content = start.item("tessory.clipboard.home.content." + older);
    expect(content && content->property("text").toString() == "older on the tile", "the row shows its text");

    // What a screen reader hears of each row: the text button named by its
    // text, its value the saved time alone, its hint the copy; the copy
    // button named "复制" with the same hint and no value.
    for (const auto& row : start.service->state().homeItems) {
        const QString id = QString::fromStdString(row.id.uuidString());
        const QString savedTime = QString::fromStdString(clipboard::savedTimeFormatter(row.createdAt));
        const std::string which = row.preview;
        QQuickItem* text = start.item("tessory.clipboard.home.content." + id);
        QAccessibleInterface* element = text ? QAccessible::queryAccessibleInterface(text) : nullptr;
        expect(element != nullptr, which + ": the text button is an accessible element");
        if (element) {
            expect(element->text(QAccessible::Name) == QString::fromStdString(row.singleLine()),
                   which + ": named by its text, not " + element->text(QAccessible::Name).toStdString());
            expect(element->text(QAccessible::Value) == savedTime &&
                       QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").match(savedTime).hasMatch(),
                   which + ": its value is the saved time alone, not \"" +
                       element->text(QAccessible::Value).toStdString() + "\"");
            expect(element->text(QAccessible::Description).contains(QStringLiteral("复制完整原文")),
                   which + ": its hint is the copy, not " + element->text(QAccessible::Description).toStdString());
            expect(element->role() == QAccessible::Button, which + ": the text is a button");
            expect(element->actionInterface() &&
                       element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                   which + ": the text button can be pressed");
        }
        QQuickItem* copyButton = start.item("tessory.clipboard.home.copy." + id);
        QAccessibleInterface* copyElement = copyButton ? QAccessible::queryAccessibleInterface(copyButton) : nullptr;
        expect(copyElement != nullptr, which + ": the copy button is an accessible element");
        if (copyElement) {
            expect(copyElement->text(QAccessible::Name) == QStringLiteral("复制"),
                   which + ": the copy button is named 复制, not " + copyElement->text(QAccessible::Name).toStdString());
            expect(copyElement->text(QAccessible::Value).isEmpty(),
                   which + ": the copy button has no value, not " + copyElement->text(QAccessible::Value).toStdString());
            expect(copyElement->text(QAccessible::Description) == QStringLiteral("复制完整原文"),
                   which + ": its hint is the copy, not " + copyElement->text(QAccessible::Description).toStdString());
        }
    }

    start.pasteboard.offerText("something else");
    // The second row, once the column has laid the rows out.
    // Found afresh at each look: the rows' repeater may make the button again.
    start.waitFor([&] {
        QQuickItem* copyButton = findItem(start.view.rootObject(), "tessory.clipboard.home.copy." + older);
        return copyButton && copyButton->isVisible() && copyButton->mapToScene({0, 0}).y() > 34;
    }, "the rows are laid out");
    // The copy button: the catalogue's copy at 11 with the purple pointer
    // glyph 15 across, its help "复制完整原文".
    if (QQuickItem* copyButton = findItem(start.view.rootObject(), "tessory.clipboard.home.copy." + older)) {
        expect(copyButton->property("role").toString() == "copy" && copyButton->property("iconSize").toDouble() == 11,
               "the copy button draws the catalogue's copy at 11");
        expect(copyButton->property("feedbackDiameter").toDouble() == 15 &&
                   copyButton->property("accent").value<QColor>() == QColor("#bf5af2"),
               "with the purple pointer glyph 15 across");
        expect(copyButton->property("help").toString() == QStringLiteral("复制完整原文") &&
                   copyButton->property("label").toString() == QStringLiteral("复制"),
               "its help and name");
        // Under the pointer: the glyph's disc and the help, for people to look at.
        const QPoint global = start.view.mapToGlobal(
            copyButton->mapToScene(QPointF(copyButton->width() / 2, copyButton->height() / 2)).toPoint());
        const std::string move = "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y());
        expect(std::system(move.c_str()) == 0, "xdotool moved over the copy button");
        // The help shows after the pointer rests half a second.
        const auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        start.waitFor([&] { return std::chrono::steady_clock::now() > rest; }, "the pointer rests");
        start.save("clipboard-home-copy-hover");
    }
    // The text button brightens under the pointer as the workspace's
    // buttons without a glyph do.
    if (QQuickItem* text = findItem(start.view.rootObject(), "tessory.clipboard.home.content." + older)) {
        const QPoint global = start.view.mapToGlobal(
            text->mapToScene(QPointF(std::min(text->width(), 40.0) / 2, text->height() / 2)).toPoint());
        const std::string move = "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y());
        expect(std::system(move.c_str()) == 0, "xdotool moved over the row's text");
        start.waitFor([&] { return text->property("look").toMap().value("hoverActive").toBool(); },
                      "the row's text sees the pointer");
        expect(std::abs(text->property("look").toMap().value("brightness").toDouble() - 0.1) < 1e-9,
               "under the pointer the text brightens by 0.1");
    }
    // Off, the row keeps its colour whole and its two buttons are drawn faint.
    start.view.rootObject()->setEnabled(false);
    if (QQuickItem* text = findItem(start.view.rootObject(), "tessory.clipboard.home.content." + older)) {
        QQuickItem* copyButton = findItem(start.view.rootObject(), "tessory.clipboard.home.copy." + older);
        expect(text->parentItem()->opacity() == 1, "an off row keeps its colour whole");
        expect(std::abs(text->opacity() - 0.45) < 1e-6 && copyButton && !copyButton->isEnabled() &&
                   copyButton->opacity() >= 0.45,
               "its text is drawn at 0.45 and its copy button is off (its symbol kept 3:1 on the row), not " +
                   std::to_string(text->opacity()) + " and " + std::to_string(copyButton ? copyButton->opacity() : -1));
    }
    start.view.rootObject()->setEnabled(true);
    start.click("tessory.clipboard.home.copy." + older);
    start.waitFor([&] { return start.clipboard().notice() == "已复制"; }, "the row is copied");
    expect(start.pasteboard.content().at("UTF8_STRING") == "older on the tile",
           "the clipboard holds the row's text, not " + start.pasteboard.content().at("UTF8_STRING"));

    // A text longer than the row, over several lines, shows as one line cut
    // at its end with an ellipsis.
    start.pasteboard.offerText("a long saved text that runs far past the width of the home tile's row\n"
                               "and goes on\tover a second line");
    start.waitFor([&] { return start.idle() && !start.service->state().homeLoading; }, "nothing runs");
    start.service->saveCurrent();
    start.waitFor([&] {
        return start.service->state().homeItems.size() == 3 && !start.service->state().homeLoading;
    }, "the tile lists the long text");
    const QString longest = QString::fromStdString(start.service->state().homeItems.front().id.uuidString());
    QQuickItem* cut = nullptr;
    start.waitFor([&] {
        cut = findItem(start.view.rootObject(), "tessory.clipboard.home.content." + longest);
        return cut && cut->isVisible() && cut->width() > 0 && cut->property("truncated").toBool();
    }, "the long text is cut short");
    if (cut) {
        expect(cut->property("lineCount").toInt() == 1 && !cut->property("text").toString().contains(QChar('\n')),
               "on one line, not " + cut->property("text").toString().toStdString());
        // Drawn with an ellipsis at its end: Qt's elided text is the text's
        // start and "…".
        const QFontMetricsF metrics(cut->property("font").value<QFont>());
        const QString drawn =
            metrics.elidedText(cut->property("text").toString(), Qt::ElideRight, cut->width());
        expect(cut->property("elide").toInt() == Qt::ElideRight && drawn.endsWith(QChar(0x2026)) &&
                   cut->property("text").toString().startsWith(drawn.chopped(1)),
               "ending in an ellipsis, as " + drawn.toStdString());
    }
    start.save("clipboard-home-long-text");
    return tessory::testing::xvfbChildFailures();
}

// The page embedded among other settings: as tall as its parts, so its
// host cuts nothing, its list between 150 and 330 whatever its rows (an
// empty list, a few rows, more than the list holds), the settings at their
// own height; nothing cut or drawn over another in either language.
int embedThePage(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-embedded");
    const auto holder = folder / "Embedded.qml";
    tessory::testing::writeViewFile(holder,
                                    "import QtQuick\nimport \"qrc:/tessory/Views/pages\" as Pages\n"
                                    "Item {\n"
                                    "    Pages.ClipboardPage { x: 20; y: 20; width: 380; fillsPanel: false }\n"
                                    "}\n");
    constexpr int kWindowHeight = 860;
    PageStart start(folder, QUrl::fromLocalFile(QString::fromStdString(holder.string())), false, false, kWindowHeight);
    start.waitFor([&] { return start.clipboard().initialized() && start.idle(); }, "the history is prepared");
    QQuickItem* page = start.item("tessory.clipboard.history");
    if (!page) return tessory::testing::xvfbChildFailures();
    expect(page->property("fillsPanel").isValid() && !page->property("fillsPanel").toBool(),
           "the page is embedded");

    int saved = 0;
    const auto saveRows = [&](int count) {
        for (; saved < count; ++saved) {
            // Every fifth text runs longer than its row: cut at its end, as a saved text may be.
            std::string text = "embedded text " + std::to_string(saved);
            if (saved % 5 == 4) text += ", long enough that its row cannot show the whole of it on one line";
            start.pasteboard.offerText(text);
            start.waitFor([&] { return start.idle() && !start.service->state().homeLoading; }, "nothing runs");
            start.service->saveCurrent();
            start.waitFor([&] {
                return start.idle() && start.clipboard().rows().size() == static_cast<qsizetype>(saved + 1);
            }, "a text is saved and listed");
        }
    };
    // `listHeight`: the list's height the case must have; none: its rows' own.
    const auto check = [&](const std::string& shot, std::optional<double> listHeight) {
        for (const bool english : {false, true}) {
            const std::string in = shot + (english ? " in English" : " in Chinese");
            start.setLanguage(english ? product::ProductLanguage::english
                                      : product::ProductLanguage::simplifiedChinese);
            const bool settings = start.clipboard().page() == "settings";
            QQuickItem* scroll = start.item(settings ? "tessory.clipboard.settings" : "tessory.clipboard.list");
            if (!scroll) continue;
            // The list lays its rows out, and comes to rest on them, over
            // several frames after the switch.
            start.layoutHolds([&] {
                QList<qreal> places{page->height(), scroll->height(), scroll->property("contentHeight").toReal(),
                                    scroll->property("contentY").toReal()};
                if (auto* content = scroll->property("contentItem").value<QQuickItem*>()) {
                    for (QQuickItem* part : content->childItems())
                        places << part->y() << part->height() << part->opacity() << qreal(part->isVisible());
                }
                return places;
            }, in);
            const double content = scroll->property("contentHeight").toDouble();
            if (listHeight) {
                expect(scroll->height() == *listHeight, in + ": the list is " + std::to_string(*listHeight) +
                                                            " high, not " + std::to_string(scroll->height()));
            } else {
                expect(scroll->height() == content, in + ": the scroll view is as tall as what it holds (" +
                                                        std::to_string(content) + "), not " +
                                                        std::to_string(scroll->height()));
            }
            if (!settings)
                expect(scroll->height() >= 150 && scroll->height() <= 330, in + ": the list stays within 150 to 330");
            // The page is as tall as it asks to be, its bar at its bottom, every
            // part inside it, and the window holds it whole.
            QQuickItem* manage = start.item(start.clipboard().page() == "list" ? "tessory.clipboard.manage"
                                                                               : "tessory.clipboard.back");
            const double bottom = manage ? manage->mapToItem(page, QPointF(0, manage->height())).y() : -1;
            expect(page->height() == page->implicitHeight() && page->height() > scroll->height(),
                   in + ": the page takes the height it asks for, " + std::to_string(page->implicitHeight()));
            expect(std::abs(bottom - page->height()) < 0.5,
                   in + ": the bar ends at the page's bottom (" + std::to_string(bottom) + " of " +
                       std::to_string(page->height()) + ")");
            for (const char* name : {"tessory.clipboard.list", "tessory.clipboard.settings", "tessory.clipboard.notice",
                                     "tessory.clipboard.capture-limitation", "tessory.clipboard.search"}) {
                QQuickItem* part = findItem(start.view.rootObject(), name);
                if (!part || !part->isVisible()) continue;
                const QRectF box = part->mapRectToItem(page, QRectF(0, 0, part->width(), part->height()));
                expect(box.top() >= -0.5 && box.bottom() <= page->height() + 0.5,
                       in + ": " + name + " lies inside the page");
            }
            expect(page->mapToScene(QPointF(0, page->height())).y() <= kWindowHeight, in + ": the window holds the page");
            tessory::app::testing::LayoutAuditOptions options;
            options.picture = start.view.grabWindow();
            const auto findings = tessory::app::testing::auditLayout(start.view.rootObject(), options);
            expect(findings.empty(), tessory::app::testing::formatFindings(in, findings));
        }
        start.save(shot);
    };

    // The smallest case: nothing listed, the list at its least.
    check("clipboard-embedded-empty", 150);
    // A few rows: the list as tall as they are.
    saveRows(6);
    check("clipboard-embedded-rows", std::nullopt);
    // More than the list holds: it stops on the last whole row within its
    // most (eight of 37 in 330) and scrolls, and says so.
    saveRows(20);
    check("clipboard-embedded-full", 296);
    QQuickItem* cue = start.item("tessory.clipboard.scroll-cue");
    expect(cue && cue->isVisible(), "the full list shows that it scrolls");
    // The rows are made as they come into view: not all twenty at once.
    int made = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        const QString name = item->objectName();
        if (name.startsWith("tessory.clipboard.row.") && name.count('.') == 3) ++made;
        for (QQuickItem* child : item->childItems()) count(child);
    };
    count(start.view.contentItem());
    expect(made > 0 && made < 20, "the list made " + std::to_string(made) + " of its 20 rows");
    // The keyboard walks the rows in the list's order, past those not made
    // yet, each brought into view as it is reached; Return copies it.
    const auto rowName = [&](int index) {
        return start.clipboard().rows().value(index).toMap().value("objectName").toString();
    };
    const auto focused = [&] {
        QQuickItem* item = start.view.activeFocusItem();
        return item ? item->objectName() : QString();
    };
    const auto key = [&](const char* name, const QString& expected) {
        expect(QProcess::execute("xdotool", {"key", name}) == 0, std::string("xdotool pressed ") + name);
        start.waitFor([&] { return focused() == expected; }, std::string(name) + " reaches " + expected.toStdString());
        QQuickItem* row = findItem(start.view.rootObject(), expected);
        QQuickItem* list = start.item("tessory.clipboard.list");
        if (!row || !list) return;
        const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        expect(box.top() >= -0.5 && box.bottom() <= list->height() + 0.5,
               expected.toStdString() + " is in view when reached");
    };
    start.click(rowName(0));
    start.waitFor([&] { return focused() == rowName(0) && start.idle(); }, "the first row has the focus");
    for (int index = 1; index <= 14; ++index) key("Tab", rowName(index));
    key("shift+Tab", rowName(13));
    key("shift+Tab", rowName(12));
    const std::string wanted = start.clipboard().rows().value(12).toMap().value("text").toString().toStdString();
    start.pasteboard.offerText("something else");
    start.waitFor([&] { return start.idle(); }, "the list is idle");
    expect(QProcess::execute("xdotool", {"key", "Return"}) == 0, "xdotool pressed Return");
    start.waitFor([&] {
        return start.idle() && start.pasteboard.content().count("UTF8_STRING") == 1 &&
            start.pasteboard.content().at("UTF8_STRING") == wanted;
    }, "Return copies the row reached");
    expect(focused() == rowName(12), "the row keeps the focus while the history is published again");
    // The management mode's filters above the list.
    start.click("tessory.clipboard.manage");
    start.waitFor([&] { return start.clipboard().page() == "manage" && start.idle(); }, "the search is offered");
    check("clipboard-embedded-manage", 296);
    // The settings at their own height, which nothing scrolls.
    start.click("tessory.clipboard.back");
    start.waitFor([&] { return start.clipboard().page() == "list" && start.idle(); }, "the list is back");
    start.click("tessory.clipboard.open-settings");
    start.waitFor([&] { return start.clipboard().page() == "settings" && start.idle(); }, "the settings open");
    check("clipboard-embedded-settings", std::nullopt);
    return tessory::testing::xvfbChildFailures();
}

// Incubates only when asked, a slice at a time: the panel's content is
// made asynchronously while the panel opens, and on a busy machine its
// rows are made over several frames.
class SlicedIncubation : public QQmlIncubationController {
public:
    void slice() { incubateFor(1); }
    bool busy() const { return incubatingObjectCount() != 0; }
};

// The home tile made bit by bit, as the panel's content is when it opens:
// whatever it lists at any moment is the newest rows from its top, never
// older rows at the top while the newest are still being made; and it makes
// only the rows that come into view, not the whole history it was given.
int makeTheHomeTileBitByBit(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-home-tile-sliced");
    const auto holder = folder / "SlicedTile.qml";
    tessory::testing::writeViewFile(holder,
                                    "import QtQuick\nimport \"qrc:/tessory/Views/dashboard\"\n"
                                    "Item {\n"
                                    "    Loader {\n"
                                    "        objectName: \"sliced.loader\"\n"
                                    "        width: 300; height: 240\n"
                                    "        active: false\n"
                                    "        asynchronous: true\n"
                                    "        sourceComponent: WorkspaceClipboardTile { dashboardModel: null }\n"
                                    "    }\n"
                                    "}\n");
    PageStart start(folder, QUrl::fromLocalFile(QString::fromStdString(holder.string())), true);
    start.service->prepareStorage();
    start.waitFor([&] { return start.clipboard().initialized() && start.idle(); }, "the history opens");
    constexpr int kSaved = 24;
    for (int index = 0; index < kSaved; ++index) {
        start.pasteboard.offerText("saved text " + std::to_string(index));
        start.waitFor([&] { return start.idle() && !start.service->state().homeLoading; }, "nothing runs");
        start.service->saveCurrent();
        start.waitFor([&] {
            return start.idle() && !start.service->state().homeLoading &&
                start.service->state().homeItems.size() == static_cast<std::size_t>(index + 1);
        }, "a text is saved and listed");
    }
    start.waitFor([&] {
        return start.service->state().homeItems.size() == kSaved && !start.service->state().homeLoading;
    }, "the tile's rows are read");
    QStringList newestFirst;
    for (const auto& row : start.clipboard().home().value("rows").toList()) {
        newestFirst.append(row.toMap().value("text").toString());
    }
    expect(newestFirst.size() == kSaved && newestFirst.front() == "saved text 23", "the newest comes first");

    SlicedIncubation incubation;
    start.view.engine()->setIncubationController(&incubation);
    QObject* loader = findItem(start.view.rootObject(), "sliced.loader");
    expect(loader != nullptr, "the loader is there");
    if (!loader) return tessory::testing::xvfbChildFailures();
    loader->setProperty("active", true);
    int partial = 0;
    std::optional<std::string> wrong;
    for (int step = 0; step < 100'000 && incubation.busy(); ++step) {
        incubation.slice();
        QCoreApplication::processEvents();
        // Drawn as a frame would draw it: the list has laid out what it holds.
        const QImage frame = start.view.grabWindow();
        std::vector<std::pair<qreal, QString>> shown;
        int made = 0;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName().startsWith("tessory.clipboard.home.content.")) ++made;
            for (QQuickItem* child : item->childItems()) visit(child);
        };
        visit(start.view.contentItem());
        // What the list draws is what it has placed: a row still being made
        // waits, undrawn, until the list lays it out.
        if (QQuickItem* list = findItem(start.view.rootObject(), "tessory.clipboard.home.list"); list && list->isVisible()) {
            const int count = list->property("count").toInt();
            for (int index = 0; index < count; ++index) {
                QQuickItem* placed = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, placed), Q_ARG(int, index));
                if (!placed || !placed->isVisible()) continue;
                for (QQuickItem* child : placed->childItems()) {
                    if (child->objectName().startsWith("tessory.clipboard.home.content."))
                        shown.emplace_back(child->mapToScene({0, 0}).y(), child->property("text").toString());
                }
            }
        }
        if (made != 0 && made < kSaved) ++partial;
        std::sort(shown.begin(), shown.end());
        // And in the picture: the top row wears the newest row's colour.
        if (!shown.empty() && !wrong) {
            const QColor top = frame.pixelColor(QPointF(4, shown.front().first + 17).toPoint());
            const QColor newest = start.clipboard().home().value("rows").toList().value(0).toMap()
                                      .value("color").value<QColor>();
            if (std::abs(top.red() - newest.red()) > 3 || std::abs(top.green() - newest.green()) > 3 ||
                std::abs(top.blue() - newest.blue()) > 3) {
                wrong = "after " + std::to_string(step) + " slices the top row is drawn in " +
                    top.name().toStdString() + ", not the newest row's " + newest.name().toStdString();
            }
        }
        QStringList texts;
        for (const auto& [y, text] : shown) texts.append(text);
        if (!texts.isEmpty() && texts != newestFirst.mid(0, texts.size()) && !wrong) {
            wrong = "after " + std::to_string(step) + " slices the tile shows " + std::to_string(texts.size()) +
                " rows, the first " + texts.value(0).toStdString();
        }
    }
    expect(!wrong, wrong.value_or(""));
    expect(!incubation.busy(), "the tile is made");
    expect(partial > 0, "the rows were made over several slices");
    int madeInTheEnd = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (item->objectName().startsWith("tessory.clipboard.home.content.")) ++madeInTheEnd;
        for (QQuickItem* child : item->childItems()) count(child);
    };
    count(start.view.contentItem());
    expect(madeInTheEnd > 0 && madeInTheEnd < kSaved,
           "the tile makes the rows that come into view, not all " + std::to_string(kSaved) + ": " +
               std::to_string(madeInTheEnd) + " made");
    start.view.engine()->setIncubationController(start.view.incubationController());
    start.waitFor([&] { return start.item("tessory.clipboard.home.content." +
                                          start.clipboard().home().value("rows").toList().value(0).toMap()
                                              .value("id").toString()) != nullptr; }, "the newest row shows");
    // At rest the list stands on whole rows in its 240 points: six rows, the
    // seventh waiting below its foot whole, not cut across it, the cue
    // saying there is more.
    if (QQuickItem* list = start.item("tessory.clipboard.home.list")) {
        QCoreApplication::processEvents();
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        int whole = 0;
        const int rows = list->property("count").toInt();
        for (int index = 0; index < rows; ++index) {
            QQuickItem* placed = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, placed), Q_ARG(int, index));
            if (!placed || !placed->isVisible()) continue;
            const QRectF row = placed->mapRectToScene(QRectF(0, 0, placed->width(), placed->height()));
            const bool inside = row.top() >= view.top() - 0.5 && row.bottom() <= view.bottom() + 0.5;
            const bool outside = row.top() >= view.bottom() - 0.5 || row.bottom() <= view.top() + 0.5;
            if (inside) ++whole;
            expect(inside || outside, "row " + std::to_string(index) + " (" + std::to_string(row.top()) + " to " +
                                          std::to_string(row.bottom()) + ") is cut by the list's foot at " +
                                          std::to_string(view.bottom()));
        }
        expect(whole == 6, "six whole rows show in 240 points: " + std::to_string(whole));
        QQuickItem* cue = start.item("tessory.clipboard.home.scroll-cue");
        expect(cue && cue->isVisible() && cue->property("overflows").toBool(), "the cue says there is more");

        // A flick scrolls the list; once it rests, the row now at its top
        // is the one the clipboard remembers.
        QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -600));
        start.waitFor([&] {
            return list->property("contentY").toDouble() - list->property("originY").toDouble() > 17 &&
                   !list->property("moving").toBool() && start.service->state().homeScrollItemID.has_value();
        }, "the list scrolls down and rests with a row remembered");
        const double offset = list->property("contentY").toDouble() - list->property("originY").toDouble();
        const auto top = clipboard::clipboardHomeRowAtTop(offset, static_cast<std::size_t>(rows), 34, 4);
        const auto remembered = start.service->state().homeScrollItemID;
        expect(top && *top > 0 && remembered &&
                   QString::fromStdString(remembered->uuidString()) ==
                       start.clipboard().home().value("rows").toList().value(static_cast<int>(*top)).toMap()
                           .value("id").toString(),
               "the clipboard remembers the row at the top after the scroll");
    }
    return tessory::testing::xvfbChildFailures();
}

// The page at its lowest, the height the panel gives it for one saved text
// (128 + 38): its settings scroll in what the header and the bar leave, and
// stand on whole parts at either end: at rest the view's foot cuts no
// caption or button across, scrolled to its end its top cuts none, and the
// clear question that opens below is brought into sight whole; in both
// languages.
int clipboardLowSettings(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("clipboard-low-settings");
    PageStart start(folder, QUrl("qrc:/tessory/Views/pages/ClipboardPage.qml"), false, false, 166);
    start.waitFor([&] { return start.clipboard().initialized() && start.idle(); }, "the history is prepared");
    start.click("tessory.clipboard.open-settings");
    start.waitFor([&] { return start.clipboard().page() == "settings" && start.idle(); }, "the settings open");
    QQuickItem* scroll = start.item("tessory.clipboard.settings");
    if (!scroll) return tessory::testing::xvfbChildFailures();
    QQuickItem* column = scroll->property("contentItem").value<QQuickItem*>();
    if (column && column->childItems().size() == 1) column = column->childItems().front();
    const auto box = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const auto wholeParts = [&](const std::string& where) {
        QCoreApplication::processEvents();
        const QRectF view = box(scroll);
        expect(view.height() > 0, where + ": the settings show");
        for (QQuickItem* part : column ? column->childItems() : QList<QQuickItem*>{}) {
            if (!part->isVisible() || part->height() <= 0) continue;
            const QRectF shown = box(part);
            const auto crosses = [&](double edge) { return shown.top() < edge - 1 && shown.bottom() > edge + 1; };
            const QString name = part->objectName().isEmpty() ? QString::fromLatin1(part->metaObject()->className())
                                                              : part->objectName();
            expect(!crosses(view.top()) && !crosses(view.bottom()),
                   where + ": " + name.toStdString() + " (" + std::to_string(shown.top()) + " to " +
                       std::to_string(shown.bottom()) + ") is cut by the settings' edge (" + std::to_string(view.top()) +
                       " to " + std::to_string(view.bottom()) + ")");
        }
        const tessory::app::testing::LayoutAuditOptions options;
        for (const auto& finding : tessory::app::testing::auditLayout(start.view.rootObject(), options))
            expect(finding.kind != tessory::app::testing::LayoutFinding::Kind::controlCut,
                   where + ": " + finding.item.toStdString() + " " + finding.detail.toStdString());
    };
    // A language switch lays the texts out again over several frames: the
    // end to scroll to is known only once the content's height and its parts'
    // places have held.
    const auto laidOut = [&](const std::string& what) {
        start.layoutHolds([&] {
            QList<qreal> places{scroll->property("contentHeight").toReal(), scroll->height()};
            for (QQuickItem* part : column ? column->childItems() : QList<QQuickItem*>{})
                places << part->y() << part->height();
            return places;
        }, what + ": the settings");
    };
    for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        const std::string code = language == product::ProductLanguage::english ? "en" : "zh";
        start.setLanguage(language);
        laidOut(code);
        scroll->setProperty("contentY", 0);
        wholeParts(code + " at rest");
        expect(scroll->property("contentHeight").toReal() > scroll->height() + 1,
               code + ": the lowest page scrolls its settings");
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        laidOut(code + " scrolled");
        wholeParts(code + " scrolled to the end");
    }
    // Asked with "Clear history" the last part in view, its foot in the gap
    // under it, as a user scrolls to it.
    start.setLanguage(product::ProductLanguage::simplifiedChinese);
    laidOut("zh again");
    if (QQuickItem* clear = start.item("tessory.clipboard.clear"))
        scroll->setProperty("contentY", clear->y() + clear->height() + 16 - scroll->height());
    start.click("tessory.clipboard.clear");
    start.waitFor([&] { return start.clipboard().clearConfirmation(); }, "the clear question opens");
    QQuickItem* confirm = start.item("tessory.clipboard.confirm-clear");
    start.waitFor([&] {
        return confirm && box(confirm).bottom() <= box(scroll).bottom() + 1 && box(confirm).top() >= box(scroll).top() - 1;
    }, "the clear question comes into sight");
    wholeParts("the clear question asked");
    start.save("clipboard-page-low-settings");
    start.click("tessory.clipboard.cancel-clear");
    return tessory::testing::xvfbChildFailures();
}

TEST(ClipboardPageXvfbTests, EmbeddedThePageIsAsTallAsItsPartsWithItsListWithinItsBounds) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(embedThePage, "tessory-clipboard-embedded", {"Xvfb", "xdotool"}));
}

TEST(ClipboardPageXvfbTests, TheLowestPagesSettingsStandOnWholePartsAtEitherEnd) {
    EXPECT_TRUE(
        tessory::testing::passesUnderXvfb(clipboardLowSettings, "tessory-clipboard-low-settings", {"Xvfb", "xdotool"}));
}

TEST(ClipboardPageXvfbTests, TheHomeTileMadeBitByBitShowsTheNewestRowsFirstAndMakesOnlyThoseInView) {
    EXPECT_TRUE(
        tessory::testing::passesUnderXvfb(makeTheHomeTileBitByBit, "tessory-clipboard-home-sliced", {"Xvfb"}));
}

TEST(ClipboardPageXvfbTests, TheHomeTileListsTheNewestAndItsCopyButtonCopiesBack) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheHomeTile, "tessory-clipboard-home", {"Xvfb", "xdotool"}));
}

TEST(ClipboardPageXvfbTests, AnotherClientInFrontHidesTheListAndAClickBackShowsIt) {
    ASSERT_TRUE(onPath("xlogo") && onPath("xdotool") && onPath("xwininfo"))
        << "x11-apps, x11-utils and xdotool are part of the test machine";
    tessory::testing::TemporaryDirectory folder{"clipboard-focus"};
    EXPECT_TRUE(underXvfb(driveTheFocus, folder.path())) << "see the failures above";
}

TEST(ClipboardPageXvfbTests, ARowCopiesBackOnAClickAndItsMenuDeletesIt) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveThePage, "tessory-clipboard-page", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
