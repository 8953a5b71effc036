// The music card's transport controls as drawn under a private X server:
// each button draws its symbol, is announced by its name in both play
// states, and nothing in the row is text that no installed font can draw
// (such text shows as boxes, after Qt has tried every fallback font). The
// buttons and browsing entries follow the model's transport: a player that
// cannot skip leaves previous and next disabled, and a service without a
// library or recommendations shows only the entry that opens the detail.

#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QAccessible>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

// Tries each installed family in its default style and stops at the first one that has the
// character. With no fonts installed the answer is false. The font database needs a running
// QGuiApplication, so this is called only while a child application exists.
bool someFontDraws(char32_t character) {
    for (const auto& family : QFontDatabase::families()) {
        if (QFontMetricsF(QFont(family)).inFontUcs4(character)) return true;
    }
    return false;
}

// Walks the item tree depth first. Any item whose meta-object has a "text" property is checked,
// whatever its type, so new labels in the row are covered without being listed here. A hidden
// item's own text is passed over, yet its children are still visited and judged by their own
// visibility.
void expectEveryTextDrawable(QQuickItem* item, const std::string& state) {
    if (item->isVisible() && item->metaObject()->indexOfProperty("text") >= 0) {
        const auto text = item->property("text").toString();
        // Going through UCS-4 makes a character outside the basic plane one code point. Iterating
        // the QString itself would give two surrogate halves, which no font could draw.
        for (const char32_t character : text.toUcs4()) {
            // Only the plain space is exempt. A tab, line break or no-break space in a label is
            // looked up like any other character.
            if (character == U' ') continue;
            expect(someFontDraws(character), state + ": an installed font draws every character of \"" +
                                                 text.toStdString() + "\"");
        }
    }
    for (auto* child : item->childItems()) expectEveryTextDrawable(child, state);
}

// Pink pixels in the middle of the button: the symbols are drawn in pink,
// with nothing behind them at rest.
int symbolPixels(const QImage& image, const QRectF& button) {
    int pink = 0;
    // The rectangle is first rounded outwards to whole pixels, then loses 4 on every side, so a 42
    // by 42 button on whole coordinates is searched over 34 by 34. One of 8 or less leaves nothing
    // to search and counts 0. Scene coordinates are used directly as image pixels, which holds at
    // a device pixel ratio of 1.
    const QRect middle = button.toAlignedRect().adjusted(4, 4, -4, -4);
    // QRect's bottom and right are the last pixels inside it, hence the inclusive comparisons.
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            // A button partly outside the window is counted only where the image has pixels. A
            // null image has an empty rectangle, so it yields 0 instead of invalid reads.
            if (!image.rect().contains(x, y)) continue;
            const QColor colour = image.pixelColor(x, y);
            // Strong red well above green passes: 255, 105, 180 differs by 150 and counts. White
            // differs by 0 and does not, nor does a darker pink with red at 190.
            if (colour.red() > 200 && colour.red() - colour.green() > 80) ++pink;
        }
    }
    return pink;
}

// Loads the row once for each play state, then once more with skipping and browsing switched off.
// The expectations below record failures without ending the run, so every pointer needs its own
// guard, and the tally is returned at the end.
int driveTheTransport(const std::filesystem::path& folder) {
    // Declared first so that it is destroyed last: the view, component and panel below all need a
    // live application.
    const ::tessory::testing::ChildGuiApplication application("music-row");
    // Qt leaves accessibility inactive until a client asks for it, and the private server may have
    // none, so it is switched on before any item is made.
    QAccessible::setActive(true);

    const auto page = folder / "MusicRowPage.qml";
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before the view reads it. Its text() returns its argument whatever the language value, so
    // anything passed through it stays untranslated.
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views/dashboard\"\n"
                           "WorkspaceMusicRow {\n"
                           "    width: 300\n"
                           "    dashboardModel: QtObject {\n"
                           "        property var values: ({ language: \"en\" })\n"
                           "        function text(source) { return source }\n"
                           "        function elapsed(seconds) { return \"0:00\" }\n"
                           "        function requestExpansion(module) { return true }\n"
                           "        function musicBodyLayout(width, height) {\n"
                           "            return { artworkSide: 50, columnWidth: 240, controlsInOneRow: true,\n"
                           "                     playSize: 42, skipSymbol: 23.1, skipFeedback: 25.2 } }\n"
                           "    }\n"
                           "}\n";
    QQuickView view;
    QQmlComponent fakePanel(view.engine());
    // nativeModules is a binding on playing and canSkip, so setting either property from C++
    // produces a new music object. canSkip drives four flags together: previous, next,
    // recommendations and library.
    fakePanel.setData("import QtQml\n"
                      "QtObject {\n"
                      "    property bool playing: false\n"
                      "    property bool canSkip: true\n"
                      "    property var nativeModules: ({ music: { connected: true, busy: false,\n"
                      "        hasCurrentEntry: true, title: 'Song', artist: 'Band', isPlaying: playing,\n"
                      "        transport: { previous: canSkip, playback: true, next: canSkip, showsPause: playing,\n"
                      "                     recommendations: canSkip, library: canSkip } } })\n"
                      "}\n",
                      QUrl());
    // The caller owns what create() returns. As the last of these locals it is destroyed before
    // the component and the view whose engine it uses.
    std::unique_ptr<QObject> panel(fakePanel.create());
    expect(panel != nullptr, "the stand-in panel model is made: " + fakePanel.errorString().toStdString());
    if (!panel) return tessory::testing::xvfbChildFailures();

    // The toggle's name tells what pressing it would do: play while paused, pause while playing.
    const struct {
        const char* state;
        bool playing;
        const char* toggleName;
    } states[] = {
        {"paused", false, "播放"},
        {"playing", true, "暂停"},
    };
    for (const auto& row : states) {
        panel->setProperty("playing", row.playing);
        // Clearing the source drops the row of the previous state, so each state is tested on a
        // newly loaded row and rootObject() cannot hand back an old one.
        view.setSource({});
        tessory::testing::showPage(view, panel.get(), QUrl::fromLocalFile(QString::fromStdString(page.string())),
                                   320, 120);
        auto* root = view.rootObject();
        expect(root != nullptr, std::string(row.state) + ": the row loads");
        if (!root) continue;
        tessory::testing::waitUntil([&] { return view.isExposed(); }, "the row is shown");
        const struct {
            const char* objectName;
            const char* accessibleName;
        } buttons[] = {
            {"tessory.workspace.music.previous", "上一首"},
            {"tessory.workspace.music.playback", row.toggleName},
            {"tessory.workspace.music.next", "下一首"},
        };
        // A canvas paints on a later frame than the one that shows it.
        const auto drawn = [&](const QImage& image, const char* objectName) {
            // The item is looked up on every call and a missing one counts as not drawn. Its local
            // rectangle is mapped to the scene to match the grabbed window, and more than 10 pink
            // pixels are required so that a few stray ones do not pass for a symbol.
            auto* item = findItem(root, QString::fromLatin1(objectName));
            return item && symbolPixels(image, item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))) > 10;
        };
        // Kept outside the wait so that the last grab is still at hand for the check of each
        // button below.
        QImage image;
        tessory::testing::waitUntil(
            [&] {
                image = view.grabWindow();
                return std::all_of(std::begin(buttons), std::end(buttons),
                                   [&](const auto& button) { return drawn(image, button.objectName); });
            },
            std::string(row.state) + ": every symbol is drawn");
        // The accessibility names follow their bindings: wait until each
        // button's interface says what its item now holds.
        const auto announced = [&](const auto& button) {
            auto* item = findItem(root, QString::fromLatin1(button.objectName));
            auto* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return interface && interface->role() == QAccessible::Button &&
                interface->text(QAccessible::Name) == QString::fromUtf8(button.accessibleName);
        };
        tessory::testing::waitUntil(
            [&] { return std::all_of(std::begin(buttons), std::end(buttons), announced); },
            std::string(row.state) + ": every button is announced");
        // The waits above cover all three buttons at once. Repeating the checks one by one names
        // the button and the property that failed.
        for (const auto& button : buttons) {
            const std::string what = std::string(row.state) + ", " + button.objectName;
            auto* item = findItem(root, QString::fromLatin1(button.objectName));
            expect(item != nullptr, what + " is there");
            if (!item) continue;
            auto* interface = QAccessible::queryAccessibleInterface(item);
            expect(interface && interface->role() == QAccessible::Button, what + " is announced as a button");
            expect(interface && interface->text(QAccessible::Name) == QString::fromUtf8(button.accessibleName),
                   what + " is announced as " + button.accessibleName);
            expect(drawn(image, button.objectName), what + " draws its symbol");
        }
        expectEveryTextDrawable(root, row.state);
        // canSkip is still true in both states, so both browsing entries must be visible.
        for (const char* entry : {"tessory.workspace.music.recommendations", "tessory.workspace.music.library"}) {
            auto* item = findItem(root, QString::fromLatin1(entry));
            expect(item && item->isVisible(), std::string(row.state) + ": the service offers " + entry);
        }
    }

    // A player that cannot skip, behind a service with nothing to browse.
    panel->setProperty("playing", true);
    // Playback stays true in the panel's transport, so the toggle must remain enabled while its
    // neighbours are disabled.
    panel->setProperty("canSkip", false);
    view.setSource({});
    tessory::testing::showPage(view, panel.get(), QUrl::fromLocalFile(QString::fromStdString(page.string())), 320, 120);
    if (auto* root = view.rootObject()) {
        tessory::testing::waitUntil([&] { return view.isExposed(); }, "the row is shown again");
        for (const auto& [objectName, enabled] : {std::pair{"tessory.workspace.music.previous", false},
                                                  std::pair{"tessory.workspace.music.playback", true},
                                                  std::pair{"tessory.workspace.music.next", false}}) {
            auto* item = findItem(root, QString::fromLatin1(objectName));
            expect(item && item->isEnabled() == enabled,
                   std::string("cannot skip: ") + objectName + (enabled ? " is enabled" : " is disabled"));
        }
        for (const char* entry : {"tessory.workspace.music.recommendations", "tessory.workspace.music.library"}) {
            auto* item = findItem(root, QString::fromLatin1(entry));
            // An entry that was never created and one that is merely hidden both count as not
            // offered.
            expect(item == nullptr || !item->isVisible(), std::string("nothing to browse: no ") + entry);
        }
        auto* details = findItem(root, QStringLiteral("tessory.workspace.music.details"));
        expect(details && details->isVisible(), "nothing to browse: one entry opens the detail");
    } else {
        // Without this branch a row that failed to load would skip every check above and pass.
        expect(false, "cannot skip: the row loads");
    }
    // Unloads the row while the panel still exists, so no binding is left to look at a destroyed
    // model.
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

// The connect button while no player is connected, in the text columns the
// home gives the card: its label keeps one line where a smaller size (10 at
// least) fits the column, and wraps whole where none does.
int driveTheConnectButton(const std::filesystem::path& folder) {
    const ::tessory::testing::ChildGuiApplication application("music-connect");
    const auto page = folder / "MusicConnectPage.qml";
    // The layout function reads row.column, so a binding that calls it is evaluated again when the
    // column changes. That lets one loaded row be tried at several widths. The other sizes it
    // returns stay fixed.
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views/dashboard\"\n"
                           "WorkspaceMusicRow {\n"
                           "    id: row\n"
                           "    property real column: 151\n"
                           "    dashboardModel: QtObject {\n"
                           "        property var values: ({ language: \"en\" })\n"
                           "        function text(source) { return source }\n"
                           "        function elapsed(seconds) { return \"0:00\" }\n"
                           "        function requestExpansion(module) { return true }\n"
                           "        function musicBodyLayout(width, height) {\n"
                           "            return { artworkSide: 80, columnWidth: row.column, controlsInOneRow: false,\n"
                           "                     playSize: 36, skipSymbol: 19.8, skipFeedback: 21.6 } }\n"
                           "    }\n"
                           "}\n";
    QQuickView view;
    QQmlComponent fakePanel(view.engine());
    // The transport is an empty object instead of being left out, so reading a flag from it gives
    // undefined and not a type error.
    fakePanel.setData("import QtQml\n"
                      "QtObject {\n"
                      "    property var nativeModules: ({ music: { connected: false, busy: false,\n"
                      "        hasCurrentEntry: false, title: 'Not playing', artist: 'Discover and play music here',\n"
                      "        connectTitle: 'Connect music player', transport: {} } })\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> panel(fakePanel.create());
    expect(panel != nullptr, "the stand-in panel model is made: " + fakePanel.errorString().toStdString());
    if (!panel) return tessory::testing::xvfbChildFailures();
    tessory::testing::showPage(view, panel.get(), QUrl::fromLocalFile(QString::fromStdString(page.string())), 400, 160);
    auto* root = view.rootObject();
    expect(root != nullptr, "the row loads");
    if (!root) return tessory::testing::xvfbChildFailures();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the row is shown");

    const struct {
        double column;
        bool oneLine;
    } columns[] = {
        {151, true}, // the home at 1280 by 800, in English
        {200, true},
        {80, false}, // no readable size fits: the label wraps, whole
    };
    for (const auto& row : columns) {
        const std::string what = "a column of " + std::to_string(static_cast<int>(row.column));
        root->setProperty("column", row.column);
        // The row is reused between columns, and the wait below for a line count can already be
        // met by the previous column's layout. Pending events are therefore handled before
        // anything is measured.
        QCoreApplication::processEvents();
        auto* connect = findItem(root, QStringLiteral("tessory.workspace.music.connect"));
        // Searched for inside the button, so a caption elsewhere in the row cannot be measured by
        // mistake.
        auto* caption = connect ? findItem(connect, QStringLiteral("caption")) : nullptr;
        expect(caption != nullptr, what + ": the connect button shows its label");
        if (!caption) continue;
        tessory::testing::waitUntil([&] { return caption->property("lineCount").toInt() > 0; }, what + ": laid out");
        const int lines = caption->property("lineCount").toInt();
        // pixelSize() is -1 for a font sized in points, so such a label would fail the range check
        // below.
        const int size = caption->property("font").value<QFont>().pixelSize();
        // Half a pixel is allowed for fractional layout: in the 151 column a width of 151.5 passes
        // and 152 does not.
        expect(connect->width() <= row.column + 0.5,
               what + ": the button stands in the column, not " + std::to_string(connect->width()) + " wide");
        expect(size >= 10 && size <= 13, what + ": the label is 10 to 13 high, not " + std::to_string(size));
        // Guards against meeting the line and size limits by cutting the text short.
        expect(!caption->property("truncated").toBool(), what + ": the label is whole");
        if (row.oneLine) {
            expect(lines == 1, what + ": the label keeps one line, not " + std::to_string(lines));
        } else {
            // Both conditions matter: two lines at size 11 would fail, because wrapping is
            // accepted only once the size has reached 10.
            expect(lines > 1 && size == 10, what + ": the label wraps at the least size");
        }
    }
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

// The checks inside the driver are not GoogleTest assertions, so the whole run shows up here as
// one result.
TEST(WorkspaceMusicRowXvfbTests, TheConnectButtonKeepsItsLabelOnOneLineWhereASmallerSizeFits) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheConnectButton, "tessory-music-connect"));
}

TEST(WorkspaceMusicRowXvfbTests, TransportButtonsDrawTheirSymbolsCarryTheirNamesAndFollowTheTransport) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheTransport, "tessory-music-row"));
}

} // namespace
} // namespace tessory::app
