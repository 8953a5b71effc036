// Files dropped on the panel as a user drops them: under a virtual X server
// of its own, a small drag source window starts a real drag of text/uri-list
// and xdotool carries it onto the real panel window, whose drag host the file
// tray's runtime has taken over. A picture lands in the tray and its tile
// shows its thumbnail; a link to it counts as the same file, a folder is
// staged as a folder, and a file the user cannot read is refused, alone or
// beside a readable one. The GUI runs in a child process (as an ordinary
// user when the tests run as root, who could read anything).

#include "App/Surface/support/RealPanel.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/application/QtMainExecutor.hpp"
#include "Surface/files/FileImageProviders.hpp"
#include "Surface/files/FileTrayRuntime.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <cmath>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QRasterWindow>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::onPath;

// The account the GUI runs as when the tests run as root.
std::optional<tessory::testing::SystemAccount> guiAccount;

// Starts a drag of its URLs when pressed, as a file manager does.
class DragSource final : public QRasterWindow {
public:
    QList<QUrl> urls;
    int drags = 0;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDrag drag(this);
        drag.setMimeData(data);
        drag.exec(Qt::CopyAction);
        ++drags;
    }
};

// Renders for people to look at, copied out by the test when
// TESSORY_SHELL_SCREENSHOTS names a folder.
void shoot(QQuickWindow& window, const fs::path& folder, const char* name, const char* language = "en") {
    // Canvases paint on the frame after they are laid out.
    const auto settled = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settled) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage image = window.grabWindow();
    expect(!image.isNull(), std::string("a render of ") + name);
    fs::create_directories(folder / "shots");
    image.save(QString::fromStdString((folder / "shots" / (std::string(name) + "-" + language + ".png")).string()));
}

bool waitFor(const std::function<bool()>& condition, const std::string& what,
             testing::CoordinatorWorld* world = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            expect(false, "timed out: " + what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (world) {
            world->executor.runUntilIdle();
            world->scheduler.advance(20ms);
        }
    }
    return true;
}

void becomeTheAccount(const fs::path& folder) {
    if (!guiAccount) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "secret.txt") continue;
        ::lchown(entry.path().c_str(), guiAccount->uid, guiAccount->gid);
    }
    ::lchown(folder.c_str(), guiAccount->uid, guiAccount->gid);
    if (::setgroups(0, nullptr) != 0 || ::setgid(guiAccount->gid) != 0 || ::setuid(guiAccount->uid) != 0) {
        expect(false, "the GUI could not become an ordinary user");
    }
}

int driveTheDrops(const fs::path& folder) {
    const fs::path files = folder / "files";
    for (const char* name : {"home", "cache", "config", "data"}) fs::create_directories(folder / name);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("QML_DISABLE_DISK_CACHE", "1", 1);
    becomeTheAccount(folder);
    if (!guiAccount) fs::permissions(files / "secret.txt", fs::perms::none);

    int argc = 1;
    char name[] = "drops";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QtMainExecutor main;

    testing::CoordinatorWorld world;
    std::unique_ptr<PanelModel> panelModel;
    PreviewSurfacePanel* window = nullptr;
    PreviewPanelCoordinator coordinator(testing::realPanelDependencies(
        world, panelModel, window, [](PreviewSurfacePanel& made) { FileImageProviders::install(*made.engine()); }));
    auto runtime = std::make_unique<FileTrayRuntime>(FileTrayRuntime::Options{
        .main = &main, .model = &coordinator.surfaceModel(), .diagnostics = nullptr,
        // "no-file.txt" is staged without its file, as an item may be.
        .resolver = [](const fs::path& path) {
            auto item = filetray::SurfaceTrayFileReception::resolve(path);
            if (item && path.filename() == "no-file.txt") item->shareURL.reset();
            return item;
        }});
    auto& host = coordinator.fileDragHost();
    runtime->installDragHost(host);
    // Where on the panel a drag may start is the coordinator's to decide and
    // tested with it; here the whole panel takes files.
    host.canReceiveFiles = [] { return true; };
    host.containsDragLocation = [](double, double) { return true; };
    PanelModel::Actions actions;
    actions.files = runtime->dependencies();
    panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), std::move(actions));
    runtime->attach(panelModel->files());
    FilesModel& tray = *panelModel->files();

    if (!testing::openControlCenter(world, coordinator, window)) {
        expect(false, "the panel exists");
        return 1;
    }
    waitFor([&] { return window->isExposed(); }, "the panel is shown", &world);

    DragSource source;
    source.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    source.setGeometry(40, 600, 120, 120);
    source.show();
    waitFor([&] { return source.isExposed(); }, "the drag source is shown", &world);

    coordinator.openProductPage("files");
    world.scheduler.advance(1s);
    waitFor([&] { return findItem(window->contentItem(), "tessory.workspace.files.tray") != nullptr; },
            "the empty files page", &world);
    shoot(*window, folder, "files-empty");
    {
        const auto* inset = findItem(window->contentItem(), "tessory.workspace.files.inset");
        expect(inset == nullptr || !inset->isVisible(), "the files page draws no recessed plate");
    }
    coordinator.openProductPage("home");
    world.scheduler.advance(1s);

    // On the home the section lies on a recessed plate: its dark shade lines
    // the top and leading edges, so the leading edge is darker than the
    // middle and than the trailing edge.
    waitFor([&] {
        const auto* inset = findItem(window->contentItem(), "tessory.workspace.files.inset");
        return inset != nullptr && inset->isVisible() && inset->width() > 40 && inset->height() > 40;
    }, "the home's file section on its plate", &world);
    if (const auto* inset = findItem(window->contentItem(), "tessory.workspace.files.inset")) {
        shoot(*window, folder, "home-plate");
        const QImage drawn = window->grabWindow();
        const qreal scale = drawn.width() / qreal(window->width());
        const auto lightness = [&](qreal x, qreal y) {
            const QPointF at = inset->mapToScene(QPointF(x, y)) * scale;
            return drawn.pixelColor(at.toPoint()).lightnessF();
        };
        // Below the language guide's bubble, and beside the tray's own picture.
        const double middle = lightness(inset->width() * 0.2, inset->height() * 0.8);
        const double leading = lightness(1.5, inset->height() * 0.8);
        const double trailing = lightness(inset->width() - 1.5, inset->height() * 0.8);
        {
            // The plate four times as large, for a person to look at.
            const QRectF box(inset->mapToScene(QPointF(0, 0)) * scale, QSizeF(inset->width(), inset->height()) * scale);
            drawn.copy(box.toAlignedRect().adjusted(-6, -6, 6, 6))
                .scaled(int(box.width() + 12) * 4, int(box.height() + 12) * 4)
                .save(QString::fromStdString((folder / "shots" / "home-plate-zoom-en.png").string()));
        }
        expect(leading < middle - 0.01, "the leading edge is shaded dark: " + std::to_string(leading) + " against " +
                                            std::to_string(middle));
        // The card beneath darkens towards its trailing side: each edge is
        // held against the card just beside it, so what counts is the plate's
        // own shade.
        const double besideLeading = lightness(-3, inset->height() * 0.8);
        const double besideTrailing = lightness(inset->width() + 3, inset->height() * 0.8);
        expect(trailing - besideTrailing > leading - besideLeading + 0.005,
               "the trailing edge is not: " + std::to_string(trailing) + " beside " + std::to_string(besideTrailing) +
                   " against the leading " + std::to_string(leading) + " beside " + std::to_string(besideLeading));
        expect(inset->findChild<QQuickItem*>("insetHighlight") == nullptr ||
                   qFuzzyIsNull(inset->findChild<QQuickItem*>("insetHighlight")->property("color").value<QColor>().alphaF()),
               "no highlight while nothing is dragged over it");
    }
    // On this short panel the language guide stands over the file card's
    // top, too low a card to take its tray under the guide: the tray keeps
    // its place on its plate, the card's "Show all" keeps its corner (under
    // the opaque guide, never inside the plate), and the tray's title stands
    // whole below the guide.
    waitFor([&] { return panelModel->guides()->languageGuideShown() &&
                         panelModel->guides()->languageGuideDrawnBox().width() > 0; },
            "the language guide stands over the home", &world);
    shoot(*window, folder, "home-plate-guide");
    {
        const auto sceneBoxOf = [](const QQuickItem* item) {
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        const QRectF guide = panelModel->guides()->languageGuideDrawnBox();
        const auto* card = findItem(window->contentItem(), "tessory.workspace.card.files");
        const auto* showAll = findItem(window->contentItem(), "tessory.workspace.files.show-all");
        const auto* inset = findItem(window->contentItem(), "tessory.workspace.files.inset");
        const auto* compact = findItem(window->contentItem(), "tessory.workspace.files.tray.compact");
        const QRectF shown = sceneBoxOf(showAll);
        expect(card && guide.intersects(sceneBoxOf(card)), "the guide stands over the file card");
        expect(inset && sceneBoxOf(inset).top() < guide.bottom(), "the tray keeps its plate where it was");
        expect(showAll && !shown.isEmpty() && !shown.intersects(sceneBoxOf(inset)) && sceneBoxOf(card).contains(shown),
               "the file card's Show all keeps its corner, clear of the tray's plate");
        QQuickItem* title = nullptr;
        if (compact)
            for (auto* child : compact->childItems())
                if (child->isVisible() && child->inherits("QQuickText")) title = child;
        expect(title && sceneBoxOf(title).top() >= guide.bottom() && sceneBoxOf(inset).contains(sceneBoxOf(title)),
               "the tray's title stands whole under the guide, on its plate");
    }

    const auto dropOnPanel = [&](std::vector<fs::path> paths, const std::string& outcome, const std::string& what) {
        source.urls.clear();
        for (const auto& path : paths) source.urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        const int drags = source.drags;
        const QPoint from = source.mapToGlobal(QPoint(60, 60));
        // Onto the home's file section: the tray's zone.
        const auto* section = findItem(window->contentItem(), "tessory.workspace.files");
        const QPoint to = section != nullptr
                              ? section->mapToGlobal(QPointF(section->width() / 2, section->height() / 2)).toPoint()
                              : window->mapToGlobal(QPoint(window->width() / 2, 24));
        const auto xy = [](int x, int y) { return QStringList{QString::number(x), QString::number(y)}; };
        QStringList steps = QStringList{"mousemove"} + xy(from.x(), from.y()) + QStringList{"sleep", "0.2", "mousedown", "1"};
        for (int step = 1; step <= 4; ++step) {
            steps += QStringList{"sleep", "0.15", "mousemove"} +
                xy(from.x() + (to.x() - from.x()) * step / 4, from.y() + (to.y() - from.y()) * step / 4);
        }
        steps += QStringList{"sleep", "0.2", "mousemove"} + xy(to.x() + 2, to.y() + 1) +
            QStringList{"sleep", "0.3", "mouseup", "1"};
        QProcess xdotool;
        xdotool.start("xdotool", steps);
        waitFor([&] { return xdotool.state() == QProcess::NotRunning && source.drags > drags; },
                "the drag of " + what + " ends", &world);
        expect(xdotool.exitCode() == 0, "xdotool ran for " + what);
        waitFor([&] { return tray.dropState().toStdString() == outcome; }, what + " ends " + outcome, &world);
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row : tray.items()) out.push_back(row.toMap().value("name").toString().toStdString());
        return out;
    };

    dropOnPanel({files / "photo.png"}, "accepted", "a picture");
    expect(names() == std::vector<std::string>{"photo.png"}, "the picture is staged");
    dropOnPanel({files / "shortcut.png"}, "duplicate", "a link to the picture");
    expect(names() == std::vector<std::string>{"photo.png"}, "the link counts as its target");
    dropOnPanel({files / "album"}, "accepted", "a folder");
    expect(names() == std::vector<std::string>{"photo.png", "album"}, "the folder is staged");
    expect(tray.items().value(1).toMap().value("symbol").toString() == "folder", "the folder shows as a folder");
    dropOnPanel({files / "secret.txt"}, "invalid", "an unreadable file");
    expect(names().size() == 2, "the unreadable file is not staged");
    dropOnPanel({files / "secret.txt", files / "notes.txt"}, "partial", "an unreadable and a readable file");
    expect(names() == std::vector<std::string>{"photo.png", "album", "notes.txt"}, "only the readable file is added");
    expect(tray.statusDetail().startsWith("1 "), "one file could not be read");
    // A tray with items is a scroll view with its indicator: the card's
    // section and the tray's rows each carry the cue of their scroll.
    for (const auto& [view, cue] : {std::pair{"tessory.workspace.files.scroll", "tessory.workspace.files.scroll-cue"},
                                    std::pair{"tessory.workspace.files.tray.rows",
                                              "tessory.workspace.files.tray.rows.scroll-cue"}}) {
        QQuickItem* scroll = findItem(window->contentItem(), view);
        QQuickItem* indicator = findItem(window->contentItem(), cue);
        expect(scroll && indicator && indicator->property("flickable").value<QObject*>() == scroll,
               std::string(view) + " shows the cue of its scroll");
    }
    // The section's view, at its top, ends where a line of the tray ends:
    // the tray's status title and detail below the rows lie whole inside it
    // or whole below its foot, never cut across.
    // Files dropped while the home shows turn its tray from the empty state
    // to the list of them: as many whole rows as the card leaves room for,
    // at least the first (the rest a scroll of the list away).
    {
        const QQuickItem* full = findItem(window->contentItem(), "tessory.workspace.files.tray.full");
        const QQuickItem* compact = findItem(window->contentItem(), "tessory.workspace.files.tray.compact");
        const QQuickItem* rows = findItem(window->contentItem(), "tessory.workspace.files.tray.rows");
        expect(full && full->isVisible() && !(compact && compact->isVisible()),
               "the home's tray lists the dropped files, not the empty state");
        expect(rows && rows->height() >= 20, "the tray's list has room for at least its first row");
    }
    shoot(*window, folder, "home-tray");
    if (QQuickItem* scroll = findItem(window->contentItem(), "tessory.workspace.files.scroll")) {
        expect(scroll->property("contentHeight").toDouble() > scroll->height() + 1,
               "the tray runs past its section on this panel");
        for (const char* line : {"tessory.workspace.files.tray.title", "tessory.workspace.files.tray.detail"}) {
            const QQuickItem* text = findItem(scroll, line);
            if (!text || !text->isVisible()) continue;
            const QRectF box = text->mapRectToItem(scroll, QRectF(0, 0, text->width(), text->height()));
            expect(box.bottom() <= scroll->height() + 0.5 || box.top() >= scroll->height() - 0.5,
                   std::string(line) + " is cut across by the section's foot: " + std::to_string(box.top()) + " to " +
                       std::to_string(box.bottom()) + " in " + std::to_string(scroll->height()));
        }
    } else {
        expect(false, "the home's file section scrolls its tray");
    }

    // The files page shows the picture's thumbnail, within its bound.
    coordinator.openProductPage("files");
    world.scheduler.advance(1s);
    QQuickItem* thumbnail = nullptr;
    waitFor([&] {
        thumbnail = findItem(window->contentItem(), "tessory.workspace.files.thumbnail");
        return thumbnail && thumbnail->property("status").toInt() == 1;
    }, "the picture's thumbnail", &world);
    if (thumbnail) {
        const auto size = thumbnail->property("sourceSize").toSize();
        const double width = thumbnail->property("implicitWidth").toDouble();
        expect(width > 0 && width <= std::max(64, size.width()), "the thumbnail is decoded within its bound");
        expect(tray.showsThumbnails(), "thumbnails are asked for at the expanded stage");
    }
    // Each tile tells its file's path as help, its location as value, and
    // takes the removal from assistive technologies (its named action).
    const auto tiles = [&] {
        std::vector<QQuickItem*> found;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("tessory.workspace.files.tile")) found.push_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(window->contentItem());
        return found;
    };
    const auto accessible = [](QQuickItem* item) -> QObject* {
        for (QObject* child : item->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
        return nullptr;
    };
    QQuickItem* photoTile = nullptr;
    QQuickItem* notesTile = nullptr;
    for (QQuickItem* tile : tiles()) {
        const auto name = accessible(tile) ? accessible(tile)->property("name").toString() : QString();
        if (name == QStringLiteral("photo.png")) photoTile = tile;
        if (name == QStringLiteral("notes.txt")) notesTile = tile;
    }
    expect(photoTile && notesTile, "the picture and the notes have tiles");
    if (photoTile) {
        const auto path = QString::fromStdString((files / "photo.png").string());
        expect(photoTile->property("help").toString() == path &&
                   accessible(photoTile)->property("description").toString() == QStringLiteral("Quick Look · ") + path,
               "the picture's tile tells its path as help, and its quick look then the path as its description");
        expect(photoTile->property("accessibleValue").toString().isEmpty(), "a name staged once has no location");
    }
    shoot(*window, folder, "files-page");
    // Pressing the picture's tile opens its quick look over the page, in the panel.
    const auto quickLookShown = [&] { return tray.quickLook().value("shown").toBool(); };
    if (photoTile) {
        QMetaObject::invokeMethod(accessible(photoTile), "pressAction");
        waitFor(quickLookShown, "the picture's quick look opens", &world);
        QQuickItem* look = findItem(window->contentItem(), "tessory.workspace.files.quick-look");
        expect(look && look->isVisible(), "the quick look is drawn over the page");
        world.scheduler.advance(1s);
        shoot(*window, folder, "files-quick-look");
        tray.closePreview();
    }
    if (notesTile) {
        // A screen reader finds the one named removal beside the press, and
        // no decrease standing in for it.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(notesTile);
        QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
        if (actions) {
            const QStringList offered = actions->actionNames();
            expect(offered.contains(QStringLiteral("Remove from staging")) &&
                       offered.contains(QAccessibleActionInterface::pressAction()) &&
                       !offered.contains(QAccessibleActionInterface::decreaseAction()),
                   "the notes' tile offers its press and \"Remove from staging\": " + offered.join(", ").toStdString());
            actions->doAction(QStringLiteral("Remove from staging"));
        } else {
            // A process started after another test's application may get
            // no accessible elements from Qt Quick at all (the AI page's
            // and the music row's checks meet the same); the named action
            // is then asked for as its element asks for it.
            std::printf("the notes' tile has no accessible element in this process; its named action is asked for directly\n");
            expect(notesTile->property("accessibleActionNames").toStringList() ==
                       QStringList{QStringLiteral("Remove from staging")},
                   "the notes' tile names its one action \"Remove from staging\"");
            QMetaObject::invokeMethod(notesTile, "accessibleActionTriggered", Q_ARG(QString, QStringLiteral("Remove from staging")));
        }
        waitFor([&] { return names() == std::vector<std::string>{"photo.png", "album"}; },
                "the accessible removal takes the notes out of the tray", &world);
    }
    coordinator.surfaceModel().setProductLanguage(product::ProductLanguage::simplifiedChinese);
    waitFor([&] { return tray.stagingTitle().startsWith(QStringLiteral("暂存文件")); }, "the page in Chinese", &world);
    world.scheduler.advance(1s);
    {
        // The tiles as drawn now (the removal made them anew).
        const auto drawnTiles = tiles();
        expect(!drawnTiles.empty(), "the page in Chinese draws its tiles");
        for (QQuickItem* tile : drawnTiles) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
            QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
            const QStringList offered =
                actions ? actions->actionNames() : tile->property("accessibleActionNames").toStringList();
            expect(offered.contains(QStringLiteral("从暂存区移除")) &&
                       !offered.contains(QStringLiteral("Remove from staging")),
                   "in Chinese the removal is named \"从暂存区移除\": " + offered.join(", ").toStdString());
        }
    }
    shoot(*window, folder, "files-page", "zh");
    expect(tray.preview(QString::fromStdString((files / "photo.png").string())), "the quick look opens again");
    waitFor(quickLookShown, "the picture's quick look opens in Chinese", &world);
    world.scheduler.advance(1s);
    shoot(*window, folder, "files-quick-look", "zh");
    // Its steps draw the catalogue's chevrons beside their words, no typed arrows.
    for (const char* step : {"tessory.workspace.files.quick-look.previous", "tessory.workspace.files.quick-look.next"}) {
        QQuickItem* button = findItem(window->contentItem(), step);
        QStringList texts, symbols;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->inherits("QQuickText")) texts.append(item->property("text").toString());
            if (item->isVisible() && !item->property("role").toString().isEmpty())
                symbols.append(item->property("role").toString());
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (button) walk(button);
        expect(button && !texts.join("").contains(QChar(0x2039)) && !texts.join("").contains(QChar(0x203a)) &&
                   symbols.size() == 1 && symbols.front().startsWith("chevron-"),
               std::string(step) + " draws a chevron and its words: " + texts.join("|").toStdString() + " / " +
                   symbols.join("|").toStdString());
    }
    // Escape, pressed on the keyboard, closes it.
    if (QQuickItem* look = findItem(window->contentItem(), "tessory.workspace.files.quick-look")) {
        expect(look->hasActiveFocus(), "the quick look has the keyboard");
    }
    window->requestActivate();
    waitFor([&] { return window->isActive(); }, "the panel has the keyboard", &world);
    {
        QProcess escape;
        escape.start("xdotool", {"key", "Escape"});
        waitFor([&] { return escape.state() == QProcess::NotRunning && !quickLookShown(); },
                "Escape closes the quick look", &world);
        expect(escape.exitCode() == 0, "xdotool pressed Escape");
        expect(coordinator.surfaceModel().productPage() == "files", "Escape leaves the files page open under the quick look");
    }
    coordinator.surfaceModel().setProductLanguage(product::ProductLanguage::english);
    world.scheduler.advance(1s);

    // A staged item without a file keeps its tile, off: it says it is
    // disabled and its press opens nothing, while its removal still works.
    if (filetray::SurfaceFileTray* staged = runtime->dependencies().tray) {
        const auto before = staged->items();
        const fs::path noFile = files / "no-file.txt";
        std::ofstream(noFile) << "staged without its file\n";
        expect(staged->receiveTrayDrop({noFile}), "the tray takes the file-less item");
        waitFor([&] { return staged->items().size() == before.size() + 1; }, "the file-less item is staged", &world);
        QQuickItem* missing = nullptr;
        waitFor([&] {
            missing = nullptr;
            for (QQuickItem* tile : tiles())
                if (accessible(tile) && accessible(tile)->property("name").toString() == QStringLiteral("no-file.txt"))
                    missing = tile;
            return missing != nullptr;
        }, "the file-less item's tile", &world);
        if (missing) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(missing);
            expect(element && element->state().disabled, "the file-less tile tells assistive technologies it is off");
            expect(missing->property("opensFile").toBool() == false, "the file-less tile opens nothing");
            QMetaObject::invokeMethod(accessible(missing), "pressAction");
            const QPoint centre = missing->mapToGlobal(QPointF(missing->width() / 2, missing->height() / 2)).toPoint();
            QProcess click;
            click.start("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
            waitFor([&] { return click.state() == QProcess::NotRunning; }, "the click on the file-less tile", &world);
            world.scheduler.advance(1s);
            expect(!quickLookShown(), "pressing the file-less tile opens no quick look");
            shoot(*window, folder, "files-page-missing");
            QMetaObject::invokeMethod(missing, "accessibleActionTriggered", Q_ARG(QString, QStringLiteral("Remove from staging")));
            waitFor([&] { return staged->items() == before; }, "the file-less item is removed from its tile", &world);
        }
    }

    const auto expand = [&] {
        coordinator.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                            boundary::SurfaceMotionPreference::reduceMotion,
                            boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
        world.scheduler.advance(1s);
    };
    coordinator.openProductPage("permissions");
    world.scheduler.advance(1s);
    expand();
    waitFor([&] { return findItem(window->contentItem(), "tessory.permissions.guide") != nullptr; },
            "the permission guide", &world);
    // The page opened over the files page shows whole once the panel took its
    // measured size: its Done lies inside the contour (a render at once showed
    // the page cut at the files page's least height).
    const auto doneInside = [&] {
        auto* done = findItem(window->contentItem(), "tessory.permissions.done");
        auto* glass = findItem(window->contentItem(), "glass");
        if (!done || !glass || !done->isVisible()) return false;
        const QRectF button = done->mapRectToScene(QRectF(0, 0, done->width(), done->height()));
        const QRectF contour = glass->mapRectToScene(QRectF(0, 0, glass->width(), glass->height()));
        return contour.contains(button);
    };
    waitFor(doneInside, "the permission guide's Done inside the panel", &world);
    // The playback reading's block stands between the music and the notes rows.
    {
        QQuickItem* music = findItem(window->contentItem(), "dev2.workspace.permissions.music.declined");
        QQuickItem* playback = findItem(window->contentItem(), "tessory.permissions.music-observation.allow");
        QQuickItem* notes = findItem(window->contentItem(), "dev2.workspace.permissions.notes.declined");
        const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
        expect(music && playback && notes && top(music) < top(playback) && top(playback) < top(notes),
               "the music row, the playback block, then the notes row");
    }
    shoot(*window, folder, "permissions");
    coordinator.surfaceModel().setProductLanguage(product::ProductLanguage::simplifiedChinese);
    waitFor([&] {
        return panelModel->guides()->permissionTexts().value("title").toString() == QStringLiteral("系统权限");
    }, "the guide in Chinese", &world);
    world.scheduler.advance(1s);
    // The statuses set while the page was English read in Chinese now.
    for (const auto& row : panelModel->guides()->permissionRows()) {
        const auto status = row.toMap().value("status").toString();
        expect(!status.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
               "a Chinese page shows no English status: " + status.toStdString());
    }
    waitFor(doneInside, "the Chinese permission guide's Done inside the panel", &world);
    shoot(*window, folder, "permissions", "zh");
    coordinator.surfaceModel().setProductLanguage(product::ProductLanguage::english);
    world.scheduler.advance(1s);

    // The home's file section, the language guide's callout and the monitor
    // frame, each over the same panel model.
    for (const auto& [view, size] : {std::pair{"files/WorkspaceFileSection", QSize(300, 220)},
                                     std::pair{"guides/WorkspaceLanguageGuide", QSize(460, 160)},
                                     std::pair{"guides/CodexMonitorFrame", QSize(240, 140)}}) {
        QQuickView piece;
        piece.setColor(QColor(30, 30, 32));
        piece.rootContext()->setContextProperty("panelModel", panelModel.get());
        piece.setResizeMode(QQuickView::SizeRootObjectToView);
        piece.resize(size);
        piece.setSource(QUrl(QStringLiteral("qrc:/tessory/Views/%1.qml").arg(view)));
        expect(piece.status() == QQuickView::Ready, std::string("the view loads: ") + view);
        if (std::string(view).ends_with("LanguageGuide") && piece.rootObject()) {
            piece.rootObject()->setProperty("anchorRect", QRectF(420, 60, 28, 28));
            piece.rootObject()->setProperty("enabled", true);
        }
        piece.setPosition(700, 500);
        piece.show();
        waitFor([&] { return piece.isExposed(); }, std::string("shown: ") + view, &world);
        if (std::string(view).ends_with("LanguageGuide")) {
            expand();
            waitFor([&] { return panelModel->guides()->languageGuideShown(); }, "the language guide shows", &world);
            QQuickItem* callout = findItem(piece.rootObject(), "tessory.workspace.language-guide");
            waitFor([&] { return callout && callout->opacity() == 1; }, "the callout is drawn", &world);
        }
        std::string shot = view;
        shot = shot.substr(shot.find('/') + 1);
        shoot(piece, folder, shot.c_str());
    }

    expect(!tray.preview(QString::fromStdString((files / "secret.txt").string())), "only a staged file opens");
    expect(tray.preview(QString::fromStdString((files / "photo.png").string())), "a staged file opens");

    // "Clear" is the shell's text button: a faint plate at rest, off while an
    // update installs, reached by Tab and pressed by Return, which empties
    // the tray without a question.
    tray.closePreview();
    coordinator.openProductPage("files");
    world.scheduler.advance(1s);
    QQuickItem* clear = nullptr;
    waitFor([&] {
        clear = findItem(window->contentItem(), "tessory.workspace.files.page.clear");
        return clear && clear->isVisible() && clear->width() > 0;
    }, "the files page's Clear", &world);
    filetray::SurfaceFileTray* staged = runtime->dependencies().tray;
    // With more files than the grid shows at once, it scrolls under its cue;
    // the extra files go again before Clear is tried.
    if (staged) {
        const auto before = staged->items();
        std::vector<fs::path> many;
        // The first with a name too long for a tile's two lines.
        const std::string longName = "a-quarterly-financial-report-of-the-whole-year-kept-for-the-record.pdf";
        for (int index = 0; index < 30; ++index) {
            many.push_back(files / (index == 0 ? longName : "many-" + std::to_string(index) + ".txt"));
            std::ofstream(many.back()) << "file " << index << "\n";
        }
        expect(staged->receiveTrayDrop(many), "the tray takes thirty more files");
        QQuickItem* grid = findItem(window->contentItem(), "tessory.workspace.files.page.grid");
        waitFor([&] { return grid && grid->property("contentHeight").toDouble() > grid->height() + 1; },
                "the grid holds more than it shows", &world);
        QQuickItem* cue = findItem(window->contentItem(), "tessory.workspace.files.page.grid.scroll-cue");
        expect(cue && cue->property("flickable").value<QObject*>() == grid, "the grid carries its scroll cue");
        waitFor([&] { return cue && cue->isVisible(); }, "the grid's scroll cue shows", &world);
        QQuickItem* bar = cue ? findItem(cue, "scrollCueBar") : nullptr;
        expect(bar && bar->isVisible() && bar->height() < grid->height(), "the cue's bar tells where the grid stands");
        shoot(*window, folder, "files-page-scroll");
        // Its tile draws the start and the end with its extension on two
        // lines, "…" in the middle, with nothing cut by the layout.
        std::function<QQuickItem*(QQuickItem*)> longNameText = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == QStringLiteral("tessory.workspace.files.tile.name")
                && item->property("text").toString().startsWith(QStringLiteral("a-quarterly")))
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = longNameText(child)) return found;
            return nullptr;
        };
        const QQuickItem* longText = longNameText(grid);
        const QString drawnName = longText ? longText->property("text").toString() : QString();
        expect(drawnName.contains(QChar(0x2026)) && drawnName.endsWith(QStringLiteral(".pdf"))
                   && drawnName.size() < static_cast<qsizetype>(longName.size()),
               "a long name keeps its start and its extension around \"…\": " + drawnName.toStdString());
        expect(longText && longText->property("lineCount").toInt() <= 2 && !longText->property("truncated").toBool(),
               "a long name's two lines are drawn whole");
        for (const auto& item : std::vector(staged->items().begin() + before.size(), staged->items().end()))
            staged->removeTrayItem(item.id);
        waitFor([&] { return staged->items().size() == before.size(); }, "the extra files are removed", &world);
        waitFor([&] { return cue && !cue->isVisible(); }, "the grid that fits shows no cue", &world);
    }
    if (clear && staged) {
        const QString label = tray.labels().value("clear").toString();
        expect(clear->property("layoutControlBox").toBool() && clear->property("label").toString() == label,
               "Clear is the shell's text button");
        QQuickItem* plate = clear->childItems().isEmpty() ? nullptr : clear->childItems().front();
        expect(plate && plate->inherits("QQuickRectangle") && std::abs(plate->opacity() - 0.08) < 1e-6,
               "Clear stands on the button's faint plate at rest");
        // Read as its element says, where this process has accessible
        // elements at all (see the notes' tile above).
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(clear)) {
            expect(element->role() == QAccessible::Button &&
                       element->text(QAccessible::Name) == tray.labels().value("clearAccessible").toString(),
                   "Clear is read as a button by its label and the tray's name");
        } else {
            std::printf("Clear has no accessible element in this process; its press is asked for directly\n");
        }
        const auto before = staged->items();
        expect(!before.empty(), "the tray holds files to clear");
        coordinator.surfaceModel().setUpdateInstallationLocked(true);
        waitFor([&] { return !clear->isEnabled(); }, "Clear is off while an update installs", &world);
        QMetaObject::invokeMethod(accessible(clear), "pressAction");
        world.scheduler.advance(1s);
        expect(staged->items() == before, "a press while an update installs clears nothing");
        coordinator.surfaceModel().setUpdateInstallationLocked(false);
        waitFor([&] { return clear->isEnabled(); }, "Clear is on again", &world);
        window->requestActivate();
        waitFor([&] { return window->isActive(); }, "the panel has the keyboard", &world);
        for (int step = 0; step < 80 && window->activeFocusItem() != clear; ++step) {
            QProcess tab;
            tab.start("xdotool", {"key", "Tab"});
            waitFor([&] { return tab.state() == QProcess::NotRunning; }, "Tab", &world);
            world.scheduler.advance(100ms);
        }
        expect(window->activeFocusItem() == clear, "Tab reaches Clear");
        QQuickItem* ring = findItem(clear, "focusRing");
        expect(ring && ring->isVisible(), "Clear shows its focus ring");
        shoot(*window, folder, "files-page-clear-focus");
        QProcess press;
        press.start("xdotool", {"key", "Return"});
        waitFor([&] { return press.state() == QProcess::NotRunning && staged->items().empty(); },
                "Return on Clear empties the tray", &world);
    }

    source.close();
    coordinator.closePanel();
    panelModel.reset();
    runtime.reset();
    return tessory::testing::xvfbChildFailures();
}


TEST(FileTrayDropXvfbTests, DroppedFilesGetTheirOutcomeAndAPictureItsThumbnail) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    if (::geteuid() == 0) guiAccount = tessory::testing::systemAccounts().privateGroup;
    const tessory::testing::TemporaryDirectory folder("tessory-file-drops");
    const fs::path files = folder.path() / "files";
    fs::create_directories(files / "album");
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((files / "photo.png").string())));
    fs::create_symlink(files / "photo.png", files / "shortcut.png");
    std::ofstream(files / "notes.txt") << "notes";
    std::ofstream(files / "secret.txt") << "secret";
    fs::permissions(files / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(tessory::testing::underXvfb(driveTheDrops, folder.path())) << "see the failures above";
    if (const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS")) {
        for (const auto& shot : fs::directory_iterator(folder.path() / "shots")) {
            fs::copy_file(shot.path(), fs::path(wanted) / shot.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
    // The GUI's account may own what it made; the folder removes it all.
}

} // namespace
} // namespace tessory::app
