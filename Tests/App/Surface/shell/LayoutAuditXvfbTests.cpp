// Every stage and page of the real shell, in both languages, on a 1280 by 800
// and a 1920 by 1080 screen, laid out whole: the layout check walks what
// each one draws and names every text that does not fit, every item cut or
// drawn outside its card or the contour, every two siblings drawn over each
// other, every text too small to read or too faint on its ground, every hole
// in the contour, every page body of one line or none and every page drawn
// pixel for pixel as another.
//
// The whole list is written where TESSORY_LAYOUT_FINDINGS points (grouped by
// picture), for whoever mends the views.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/NewsDigest/controller/DailyNewsFixture.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/FurnishedShell.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/PictureRules.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/SignedInOwnAccount.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/base/FittedTextSize.hpp"
#include "Surface/decisions/HomeBodyRoom.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "UserAccountViews/font/PanelFont.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <functional>
#include <QDBusConnection>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

// Pages given no body: their frame's title alone. (The friends and sharing
// pages, which no path of the application opens, say what their state is.)
const std::set<std::string> kWithoutBody = {};

// Defects the check finds that are still shown, by picture (in either
// language, at either size) and kind of finding: listed, not failed. Each
// leaves this list as its mend lands.
//   - in a work area of 160 the ChatGPT card's "ChatGPT accounts" heading,
//     elided in English on the smaller screen.
using LayoutKind = LayoutFinding::Kind;
std::set<LayoutKind> stillShown(const std::string& picture) {
    if (picture == "controlCenter-roomNotice") return {LayoutKind::textElided};
    return {};
}

// The home's cards laid out with the room the check reads as a blank band
// on purpose, by the picture and the card (the module its name ends in):
// listed, not failed. Every other card with a blank band fails.
//   - the weather card with no forecast: its city and what it shows at its
//     top, its "Choose city" button at its foot, a spacer between them;
//   - a card drawn as a minimized tile beside an expanded card or in the
//     strip of a small work area: its title and its status line at the top
//     of the tile, whose height is its row's;
//   - the notes expanded before their folder is read: the toolbar, the
//     notice to read it and, beside the empty list, the prompt to reload
//     followed by a spacer;
//   - the user card's profile in place (or the guest's sign-in there): the
//     back button and title over the page, its lines from the top of the
//     card, the room the page does not take below them; expanded, that page
//     framed to the user module's least height of 620;
//   - the music detail before a player is connected: the prompt, the
//     connect button and its notice at the top of a detail framed to the
//     music module's least height of 360, a spacer under them;
//   - the clipboard card on the home (not expanded): its list fills the
//     card and stands at the card's top, rows or the one way to the
//     clipboard page, the room under them left as it is.
std::string layoutAuditCardModule(const LayoutFinding& finding) {
    static const QRegularExpression card(QStringLiteral("#tessory\\.workspace\\.card\\.([a-z]+)"));
    const auto match = card.match(finding.item);
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}
bool layoutAuditBandKept(const std::string& picture, const LayoutFinding& finding) {
    if (finding.kind != LayoutKind::blankBand) return false;
    const bool home = picture.starts_with("controlCenter-home") || picture == "morph" ||
                      picture == "controlCenter-quit" || picture == "controlCenter-roomNotice";
    if (!home) return false;
    const std::string module = layoutAuditCardModule(finding);
    if (module == "weather") return true;
    const std::string detail = "controlCenter-home-detail-";
    if (module == "clipboard" && picture != detail + module) return true;
    const bool minimized = picture == "controlCenter-roomNotice" || picture == "morph" ||
                           (picture.starts_with(detail) && picture.substr(detail.size()) != module);
    if (minimized && (module == "music" || module == "files" || module == "clipboard" || module == "notes" ||
                      module == "accounts"))
        return true;
    if (picture == "controlCenter-home-detail-" + module && (module == "user" || module == "music" || module == "notes"))
        return true;
    // The guest's sign-in opened in the user card is the same profile in place.
    return picture == "controlCenter-home-user-signIn" && module == "user";
}

// While the cards are arranged every card is disabled and drawn dimmed, as
// inactive controls are, which no contrast rule holds them to.
const std::set<LayoutKind> kArrangedCards = {LayoutKind::lowContrast};
std::set<LayoutKind> allowedInPicture(const std::string& picture) {
    std::set<LayoutKind> allowed = stillShown(picture);
    if (picture == "controlCenter-home-arrangement") allowed.insert(kArrangedCards.begin(), kArrangedCards.end());
    return allowed;
}

// While the cards are arranged the promotion slot shows no promotion, but its
// place is drawn: most of it is not the bare canvas behind the cards.
void layoutAuditPromotionPlaceIsDrawn(QQuickItem* root, const QImage& drawn, const std::string& where) {
    QQuickItem* slot = tessory::testing::findItem(root, QStringLiteral("tessory.workspace.promotion-frame"));
    ASSERT_TRUE(slot) << where << ": no promotion slot on the home";
    if (slot->width() <= 0 || slot->height() <= 0) return;
    const QRect place = slot->mapRectToScene(QRectF(0, 0, slot->width(), slot->height())).toAlignedRect();
    const double ratio = drawn.width() / root->window()->width();
    const QRect pixels(QPoint(int(place.left() * ratio), int(place.top() * ratio)),
                       QPoint(int(place.right() * ratio), int(place.bottom() * ratio)));
    int bare = 0, all = 0;
    for (int y = pixels.top() + 4; y < pixels.bottom() - 4; y += 3)
        for (int x = pixels.left() + 4; x < pixels.right() - 4; x += 3) {
            if (!drawn.rect().contains(x, y)) continue;
            ++all;
            if (qGray(drawn.pixel(x, y)) < 16) ++bare;
        }
    ASSERT_GT(all, 0) << where;
    EXPECT_LT(double(bare) / all, 0.5) << where << ": the promotion's place " << place.width() << "x" << place.height()
                                      << " is a hole while the cards are arranged";
}

// The check itself, on small scenes: each names what it must find there
// (and nothing else), so it neither misses a defect nor reports a layout
// that is whole.
struct Scene {
    const char* name;
    const char* body;
    std::vector<LayoutFinding::Kind> expected;
    // The faces a text may be drawn in (none: any).
    QStringList faces = {};
};

// The faces the panel's texts are drawn in: its own, and the fixed-width
// face of the texts that ask for one.
QStringList panelFaces() {
    QStringList faces;
    for (const QString& family : panelFontFamilies()) faces.append(QFontInfo(QFont(family)).family());
    faces.append(QFontInfo(QFont(QStringLiteral("monospace"))).family());
    // The narrow sans faces a tile's text too wide at the readable floor takes.
    for (const QString& family : FittedTextSize::narrowFamilies()) {
        faces.append(family);
        faces.append(QFontInfo(QFont(family)).family());
    }
    return faces;
}

// The upright weights a family has on this machine.
std::vector<int> faceWeights(const QString& family) {
    std::vector<int> weights;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style)) continue;
        weights.push_back(QFontDatabase::weight(family, style));
    }
    return weights;
}

// What the panel's Latin face (the first) and its Chinese face (the second) draw each weight in.
void usePanelWeights(LayoutAuditOptions& options) {
    const QStringList families = panelFontFamilies();
    options.latinWeights = faceWeights(families.value(0));
    options.chineseWeights = faceWeights(families.value(1));
}

// While the contour moves, what the panel holds is cut to it: beside the
// glass's box the picture keeps the clear ground of its corner (an item the
// item tree counts as clipped away may still paint itself there).
void layoutAuditNothingDrawnBesideTheContour(const QImage& picture, const QQuickItem* glass, const std::string& name) {
    ASSERT_TRUE(glass) << name << ": no glass";
    ASSERT_FALSE(picture.isNull()) << name << ": no picture";
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const double scale = image.devicePixelRatio();
    const QRectF glassBox = glass->mapRectToScene(QRectF(0, 0, glass->width(), glass->height()));
    const QRect kept = QRectF(glassBox.topLeft() * scale, glassBox.size() * scale).toAlignedRect().adjusted(-8, -8, 8, 8);
    const QRgb ground = image.pixel(image.width() - 1, image.height() - 1);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    QRect stray;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (kept.contains(x, y)) continue;
            const QRgb pixel = image.pixel(x, y);
            if (near(qRed(pixel), qRed(ground)) && near(qGreen(pixel), qGreen(ground)) &&
                near(qBlue(pixel), qBlue(ground)) && near(qAlpha(pixel), qAlpha(ground)))
                continue;
            ++count;
            stray = stray.united(QRect(x, y, 1, 1));
        }
    }
    EXPECT_EQ(count, 0) << name << ": " << count << " pixels drawn beside the panel's glass (" << kept.x() << ","
                        << kept.y() << " " << kept.width() << "x" << kept.height() << "), within " << stray.x() << ","
                        << stray.y() << " " << stray.width() << "x" << stray.height();
}

std::vector<LayoutFinding::Kind> kinds(const std::vector<LayoutFinding>& findings) {
    std::vector<LayoutFinding::Kind> found;
    for (const auto& finding : findings) found.push_back(finding.kind);
    return found;
}

TEST(LayoutAuditTests, FindsWhatIsBrokenAndNothingElse) {
    ASSERT_TRUE(ShellViewEnvironment::application()) << "Xvfb did not start";
    using Kind = LayoutFinding::Kind;
    const Scene scenes[] = {
        {"a text that fits", "Text { text: 'Fits'; font.pixelSize: 13 }", {}},
        {"a text wider than its box", "Text { width: 20; text: 'Much too long'; font.pixelSize: 13 }",
         {Kind::textDoesNotFit}},
        {"a text taller than its box",
         "Text { width: 60; height: 16; wrapMode: Text.Wrap; text: 'one two three four'; font.pixelSize: 13 }",
         {Kind::textDoesNotFit}},
        {"an elided text", "Text { width: 30; elide: Text.ElideRight; text: 'Clipboard'; font.pixelSize: 13 }",
         {Kind::textElided}},
        {"the user's data may be elided",
         "Text { property bool layoutMayElide: true; width: 30; elide: Text.ElideRight; text: 'a-long-file-name.txt';"
         " font.pixelSize: 13 }",
         {}},
        {"a small text", "Text { text: 'Tiny'; font.pixelSize: 9 }", {Kind::textTooSmall}},
        {"a text scaled down", "Text { text: 'Scaled'; font.pixelSize: 13; scale: 0.5 }", {Kind::textTooSmall}},
        {"a text drawn small by design",
         "Text { property real layoutMinimumPixelSize: 9; text: 'Tiny'; font.pixelSize: 9 }", {}},
        {"drawn small by design stops at 9 pixels",
         "Item { property real layoutMinimumPixelSize: 0; Text { text: 'Tiny'; font.pixelSize: 6 } }",
         {Kind::textTooSmall}},
        {"a hidden or transparent text is not drawn",
         "Item { Text { visible: false; text: 'x'; font.pixelSize: 5 } Text { opacity: 0; text: 'y'; font.pixelSize: 5 } }",
         {}},
        {"an item past its card's edge",
         "Rectangle { width: 100; height: 60; radius: 10; color: '#333'; Rectangle { y: 40; width: 40; height: 40; color: 'red' } }",
         {Kind::outsideCard}},
        {"an item cut by a clip",
         "Item { width: 100; height: 60; clip: true; Rectangle { y: 40; width: 40; height: 40; color: 'red' } }",
         {Kind::cutByClip}},
        {"a scrolling list cuts on purpose",
         "Item { width: 100; height: 60; Flickable { id: list; anchors.fill: parent; clip: true; contentHeight: 200;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } } Item { property Item flickable: list } }",
         {}},
        {"a scrolling list with room unused below it",
         "Flickable { id: list; width: 100; height: 60; clip: true; contentHeight: 120;"
         " Rectangle { y: 40; width: 40; height: 80; color: 'red' } } Item { property Item flickable: list }",
         {Kind::scrollsWithRoom}},
        {"a scrolling list inside its card's padding",
         "Rectangle { width: 120; height: 80; radius: 8; color: '#333';"
         " Flickable { id: list; x: 10; y: 10; width: 100; height: 60; clip: true; contentHeight: 200;"
         " Rectangle { width: 40; height: 200; color: 'red' } } Item { property Item flickable: list } }",
         {}},
        {"a scrolling list above what stands below it",
         "Column { Flickable { id: list; width: 100; height: 60; clip: true; contentHeight: 200;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } }"
         " Rectangle { width: 100; height: 140; color: 'blue' } Item { property Item flickable: list } }",
         {}},
        {"a scrolling list spaced from the row under it in its stack",
         "Column { spacing: 12; Flickable { id: list; width: 100; height: 60; clip: true; contentHeight: 200;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } }"
         " Rectangle { width: 100; height: 20; color: 'blue' } Item { property Item flickable: list } }",
         {}},
        {"a scrolling list far from the row under it in its stack",
         "Column { spacing: 12; Flickable { id: list; width: 100; height: 60; clip: true; contentHeight: 200;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } }"
         " Item { width: 100; height: 30 } Rectangle { width: 100; height: 20; color: 'blue' }"
         " Item { property Item flickable: list } }",
         {Kind::scrollsWithRoom}},
        {"a scrolling list that shows none of what it holds",
         "Item { width: 100; height: 60; Flickable { id: list; anchors.fill: parent; clip: true; contentHeight: 300;"
         " Rectangle { y: 150; width: 40; height: 40; color: 'red' } } Item { property Item flickable: list } }",
         {Kind::emptyView}},
        {"a scrolling list inside a card's scrolling body",
         "Rectangle { width: 120; height: 80; radius: 8; color: '#333';"
         " Flickable { id: outer; anchors.fill: parent; clip: true; contentHeight: 200;"
         " Flickable { id: inner; width: 100; height: 60; clip: true; contentHeight: 400;"
         " Rectangle { width: 40; height: 400; color: 'red' } } Item { property Item flickable: inner }"
         " Rectangle { y: 60; width: 40; height: 140; color: 'blue' } } Item { property Item flickable: outer } }",
         {Kind::nestedScroll}},
        {"a row scrolled sideways inside a scrolling body",
         "Rectangle { width: 120; height: 80; radius: 8; color: '#333';"
         " Flickable { id: outer; anchors.fill: parent; clip: true; contentHeight: 200;"
         " Flickable { id: inner; width: 100; height: 40; clip: true; contentWidth: 300;"
         " Rectangle { width: 300; height: 40; color: 'red' } } Rectangle { y: 40; width: 40; height: 160; color: 'blue' } }"
         " Item { property Item flickable: outer } Item { property Item flickable: inner } }",
         {}},
        {"a scrolling list scrolled to what it holds",
         "Item { width: 100; height: 60; Flickable { id: list; anchors.fill: parent; clip: true; contentHeight: 300;"
         " contentY: 140; Rectangle { y: 150; width: 40; height: 40; color: 'red' } } Item { property Item flickable: list } }",
         {}},
        {"a scrolling list cut mid-row with no cue that it scrolls",
         "Item { width: 100; height: 60; Flickable { anchors.fill: parent; clip: true; contentHeight: 200;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } } }",
         {Kind::cutMidRow}},
        {"an item hidden below a frame that cannot scroll",
         "Item { width: 100; height: 60; clip: true; Rectangle { width: 40; height: 40; color: 'blue' }"
         " Rectangle { y: 70; width: 40; height: 20; color: 'red' } }",
         {Kind::hiddenBelowFrame}},
        {"what a hidden item holds is named once with it",
         "Item { width: 100; height: 60; clip: true; Rectangle { y: 70; width: 40; height: 20; color: 'red';"
         " Text { text: 'Refresh'; font.pixelSize: 13 } } }",
         {Kind::hiddenBelowFrame}},
        {"a list that cannot scroll cuts by mistake",
         "Flickable { width: 100; height: 60; clip: true; contentHeight: 60;"
         " Rectangle { y: 40; width: 40; height: 40; color: 'red' } }",
         {Kind::cutByClip}},
        {"two siblings drawn over each other",
         "Item { Rectangle { width: 50; height: 50; color: 'red' } Rectangle { x: 30; width: 50; height: 50; color: 'blue' } }",
         {Kind::overlap}},
        {"a text over a text", "Item { Text { text: 'Ada Lovelace'; font.pixelSize: 13 } Text { x: 10; y: 4; text: 'ada@x'; font.pixelSize: 13 } }",
         {Kind::overlap}},
        {"a background and what stands on it",
         "Item { Rectangle { width: 100; height: 50; color: '#222' } Text { x: 10; y: 10; text: 'On it'; font.pixelSize: 13 } }",
         {}},
        {"a fill drawn over what it holds hides it",
         "Item { Text { x: 10; y: 10; text: 'Under'; font.pixelSize: 13 } Rectangle { width: 100; height: 50; color: '#222' } }",
         {Kind::overlap}},
        {"an overlay declared as one",
         "Item { Rectangle { width: 50; height: 50; color: 'red' }"
         " Rectangle { property bool layoutOverlay: true; x: 30; width: 50; height: 50; color: 'blue' } }",
         {}},
        {"an illustration's layers cover and cut each other",
         "Item { property bool layoutArtwork: true; width: 100; height: 60; clip: true;"
         " Rectangle { width: 150; height: 50; rotation: 20; color: 'red' }"
         " Rectangle { x: 30; width: 50; height: 50; color: 'blue' } }",
         {}},
        {"an illustration past its card's edge",
         "Rectangle { width: 100; height: 60; radius: 10; color: '#333';"
         " Item { property bool layoutArtwork: true; y: 40; width: 40; height: 40; Rectangle { anchors.fill: parent; color: 'red' } } }",
         {Kind::outsideCard}},
        {"a menu over what follows its parent",
         "Item { Item { width: 100; height: 20; Rectangle { width: 100; height: 20; color: 'red' }"
         " Rectangle { property bool layoutOverlay: true; y: 20; width: 60; height: 60; color: 'blue' } }"
         " Rectangle { y: 30; width: 100; height: 40; color: 'green' } }",
         {}},
        {"siblings side by side", "Row { spacing: 4; Rectangle { width: 50; height: 50; color: 'red' }"
         " Rectangle { width: 50; height: 50; color: 'blue' } }",
         {}},
        {"a transparent rectangle draws nothing",
         "Item { Rectangle { width: 50; height: 50; color: 'transparent' } Rectangle { x: 30; width: 50; height: 50; color: 'blue' } }",
         {}},
        {"a text in the panel's face", "Text { text: 'Sans'; font.pixelSize: 13 }", {}, panelFaces()},
        {"a text in a serif face beside it", "Text { text: 'Serif'; font.family: 'DejaVu Serif'; font.pixelSize: 13 }",
         {Kind::foreignFace}, panelFaces()},
        {"a field in a serif face", "TextInput { text: 'Serif'; font.family: 'DejaVu Serif'; font.pixelSize: 13 }",
         {Kind::foreignFace}, panelFaces()},
        {"a Chinese heading half bold", "Text { text: 'ChatGPT 插件'; font.pixelSize: 13; font.weight: Font.DemiBold }",
         {Kind::weightsApart}, panelFaces()},
        {"a Chinese heading bold in both scripts", "Text { text: 'ChatGPT 插件'; font.pixelSize: 13; font.weight: Font.Bold }",
         {}, panelFaces()},
        {"a Latin heading half bold", "Text { text: 'ChatGPT plugin'; font.pixelSize: 13; font.weight: Font.DemiBold }",
         {}, panelFaces()},
    };
    QQmlEngine engine;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        QQuickView view(&engine, nullptr);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nItem { width: 300; height: 200\n") + scene.body + "\n}",
                          QUrl(QStringLiteral("qrc:/scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root);
        root->setParentItem(view.contentItem());
        view.resize(300, 200);
        QCoreApplication::processEvents();
        LayoutAuditOptions options;
        options.faces = scene.faces;
        if (!scene.faces.isEmpty()) usePanelWeights(options);
        const auto findings = auditLayout(root, options);
        EXPECT_EQ(kinds(findings), scene.expected) << formatFindings(scene.name, findings);
        delete root;
    }
}

// A view drawn alone stands in its host's margin: a text against the
// window's left, top or right edge is found; a ground filling the window,
// and texts kept in from its edges, are not.
TEST(LayoutAuditTests, FindsATextFlushAgainstItsWindow) {
    ASSERT_TRUE(ShellViewEnvironment::application()) << "Xvfb did not start";
    using Kind = LayoutFinding::Kind;
    const Scene scenes[] = {
        {"a text at the window's corner", "Text { text: 'Sign in'; font.pixelSize: 13 }", {Kind::flushToEdge}},
        {"a text at its right edge", "Text { x: 300 - width; y: 40; text: 'Cancel'; font.pixelSize: 13 }",
         {Kind::flushToEdge}},
        {"a field at its top", "TextInput { x: 20; width: 100; text: 'ada@example.com'; font.pixelSize: 13 }",
         {Kind::flushToEdge}},
        {"a ground filling the window, its text kept in",
         "Rectangle { anchors.fill: parent; color: '#222'; Text { x: 16; y: 16; text: 'Sign in'; font.pixelSize: 13 } }",
         {}},
    };
    QQmlEngine engine;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        QQuickView view(&engine, nullptr);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nItem { width: 300; height: 200\n") + scene.body + "\n}",
                          QUrl(QStringLiteral("qrc:/scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root);
        root->setParentItem(view.contentItem());
        view.resize(300, 200);
        QCoreApplication::processEvents();
        LayoutAuditOptions options;
        options.edgeMargin = 8;
        const auto findings = auditLayout(root, options);
        EXPECT_EQ(kinds(findings), scene.expected) << formatFindings(scene.name, findings);
        options.edgeMargin = 0;
        EXPECT_TRUE(auditLayout(root, options).empty()) << "unchecked without a margin";
        delete root;
    }
}

// What a first look finds: a text run past the shape it is drawn on (not
// only past its own item), a text fitted or scaled below 9 pixels as it
// reaches the screen, a card mostly blank, a tip over another control's
// text and a panel taller than its content; on small scenes in a 300 by 200 window.
TEST(LayoutAuditTests, FindsWhatAFirstLookFinds) {
    ASSERT_TRUE(ShellViewEnvironment::application()) << "Xvfb did not start";
    using Kind = LayoutFinding::Kind;
    // The narrow home's notes card, a note being written: its body (scrolled
    // to the editor and Save) with its content `width` wide, under the
    // bar at the body's edge.
    const auto notesBody = [](const std::string& width) {
        const std::string before = "Item { width: 200; height: 90; Flickable { id: body; width: 200; height: 90;"
                                   " clip: true; contentHeight: 150; Component.onCompleted: contentY = 60;"
                                   " Item { width: ";
        const std::string after =
            "; height: 150; Rectangle { y: 60; width: parent.width; height: 40; color: '#222';"
            " TextEdit { objectName: 'field'; x: 6; y: 6; width: parent.width - 6; height: 28; color: 'white';"
            " font.pixelSize: 13 } }"
            " Rectangle { x: parent.width - 60; y: 112; width: 60; height: 26; radius: 6; color: '#444';"
            " Accessible.role: Accessible.Button; Text { anchors.fill: parent;"
            " horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter;"
            " text: 'Save'; color: 'white'; font.pixelSize: 13 } } } }"
            " Item { property var flickable: body; property bool layoutOverlay: true; property bool layoutCovers: true;"
            " width: 200; height: 90; Rectangle { property bool layoutScrollBar: true; x: 196; y: 4; width: 3;"
            " height: 82; color: '#70ffffff' } } }";
        return before + width + after;
    };
    const std::string crossed = notesBody("200"), besideBar = notesBody("193");
    const struct {
        const char* name;
        const char* body;
        std::vector<LayoutFinding::Kind> expected;
        // The panel's content is the item named "content" in a contour of
        // the whole window, which keeps this least height (below 0: unchecked).
        double panelLeastHeight = -1;
    } scenes[] = {
        {"a text wider than the plate it sits on",
         "Rectangle { x: 10; y: 10; width: 60; height: 30; color: '#333';"
         " Text { x: 4; y: 6; text: 'Unavailable now'; color: 'white'; font.pixelSize: 13 } }",
         {Kind::textOutsideShape}},
        {"a text on its plate",
         "Rectangle { x: 10; y: 10; width: 160; height: 30; color: '#333';"
         " Text { x: 4; y: 6; text: 'Unavailable'; color: 'white'; font.pixelSize: 13 } }",
         {}},
        {"a text wider than the screen its canvas draws inside its bezel",
         "Canvas { width: 120; height: 80; property rect layoutShape: Qt.rect(30, 20, 50, 40);"
         " Text { x: 32; y: 30; text: 'Unavailable'; color: 'white'; font.pixelSize: 13 } }",
         {Kind::textOutsideShape}},
        {"a text inside the screen its canvas draws",
         "Canvas { width: 120; height: 80; property rect layoutShape: Qt.rect(30, 20, 50, 40);"
         " Text { x: 36; y: 30; text: '4h'; color: 'white'; font.pixelSize: 13 } }",
         {}},
        {"two lines set by their ink, their line boxes' leading over each other",
         "Item { width: 120; height: 60; Text { y: 0; text: 'Plus'; color: 'white'; font.pixelSize: 12 }"
         " Text { y: 12; text: 'Unavailable'; color: 'white'; font.pixelSize: 12 } }",
         {}},
        {"two lines whose letters run into each other",
         "Item { width: 120; height: 60; Text { y: 0; text: 'Plus'; color: 'white'; font.pixelSize: 12 }"
         " Text { y: 5; text: 'Unavailable'; color: 'white'; font.pixelSize: 12 } }",
         {Kind::overlap}},
        {"a text run into the cut corner of a tile's chamfered screen",
         "Canvas { width: 64; height: 64; property real layoutShapeClearance: 2; property real layoutMinimumPixelSize: 9;"
         " property var layoutShape: [{x: 15.5, y: 9}, {x: 48.5, y: 9}, {x: 55, y: 15.5}, {x: 55, y: 48.5}, {x: 48.5, y: 55}, {x: 15.5, y: 55}, {x: 9, y: 48.5}, {x: 9, y: 15.5}];"
         " Text { x: 12; y: 42; text: 'Reset 2'; color: 'white'; font.pixelSize: 9 } }",
         {Kind::textOutsideShape}},
        {"a text on a tile's chamfered screen, its rim too near",
         "Canvas { width: 64; height: 64; property real layoutShapeClearance: 2; property real layoutMinimumPixelSize: 9;"
         " property var layoutShape: [{x: 15.5, y: 9}, {x: 48.5, y: 9}, {x: 55, y: 15.5}, {x: 55, y: 48.5}, {x: 48.5, y: 55}, {x: 15.5, y: 55}, {x: 9, y: 48.5}, {x: 9, y: 15.5}];"
         " Text { x: 9; y: 26; text: 'Unavail'; color: 'white'; font.pixelSize: 9 } }",
         {Kind::textOutsideShape}},
        {"a text on a tile's chamfered screen, clear of its rim and corners",
         "Canvas { width: 64; height: 64; property real layoutShapeClearance: 2; property real layoutMinimumPixelSize: 9;"
         " property var layoutShape: [{x: 15.5, y: 9}, {x: 48.5, y: 9}, {x: 55, y: 15.5}, {x: 55, y: 48.5}, {x: 48.5, y: 55}, {x: 15.5, y: 55}, {x: 9, y: 48.5}, {x: 9, y: 15.5}];"
         " Text { x: 20; y: 26; text: 'Plus'; color: 'white'; font.pixelSize: 9 } }",
         {}},
        {"a text fitted to its box below 9 pixels",
         "Text { property real layoutMinimumPixelSize: 9; width: 40; fontSizeMode: Text.HorizontalFit;"
         " minimumPixelSize: 4; text: 'Unavailable'; font.pixelSize: 13 }",
         {Kind::textTooSmall}},
        {"a text fitted to its box at its size",
         "Text { property real layoutMinimumPixelSize: 9; width: 200; fontSizeMode: Text.HorizontalFit;"
         " minimumPixelSize: 9; text: 'Unavailable'; font.pixelSize: 13 }",
         {}},
        {"a text fitted down to its least size, then ended in an ellipsis",
         "Text { property real layoutMinimumPixelSize: 11; property bool layoutMayElide: true;"
         " width: 50; fontSizeMode: Text.HorizontalFit;"
         " minimumPixelSize: 11; elide: Text.ElideRight; text: 'ChatGPT Plugin'; font.pixelSize: 12 }",
         {}},
        {"a text fitted below its floor, then ended in an ellipsis",
         "Text { property real layoutMinimumPixelSize: 11; property bool layoutMayElide: true;"
         " width: 50; fontSizeMode: Text.HorizontalFit;"
         " minimumPixelSize: 9; elide: Text.ElideRight; text: 'ChatGPT Plugin'; font.pixelSize: 12 }",
         {Kind::textTooSmall}},
        {"a heading that breaks between its words onto two lines",
         "Text { width: 60; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight;"
         " text: 'ChatGPT Plugin'; font.pixelSize: 12; font.weight: Font.Bold }",
         {}},
        {"a heading broken onto two lines in a box that holds it on one at 0.75 of its size",
         "Text { width: 85; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight;"
         " text: 'ChatGPT Plugin'; font.pixelSize: 12; font.weight: Font.Bold }",
         {Kind::titleBroken}},
        {"the same heading on one line, drawn smaller to fit its box",
         "Text { property real layoutMinimumPixelSize: 9; width: 85; elide: Text.ElideRight;"
         " text: 'ChatGPT Plugin'; font.pixelSize: 9; font.weight: Font.Bold }",
         {}},
        {"a headline set large over lines",
         "Text { width: 200; wrapMode: Text.Wrap; text: 'Create and publish in Codex'; font.pixelSize: 24;"
         " font.weight: Font.Bold }",
         {}},
        {"a line of plain words wrapping in that box",
         "Text { width: 85; wrapMode: Text.Wrap; text: 'Drag files here'; font.pixelSize: 12 }",
         {}},
        {"a heading cut short to its first word",
         "Text { width: 60; elide: Text.ElideRight; text: 'ChatGPT Plugin'; font.pixelSize: 12; font.weight: Font.Bold }",
         {Kind::textElided}},
        {"a heading on two lines still too long for them",
         "Text { width: 60; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight;"
         " text: 'ChatGPT Plugin Market Place'; font.pixelSize: 12; font.weight: Font.Bold }",
         {Kind::textElided}},
        {"a tile's word at the floor with its letters drawn closer",
         "Text { property real layoutMinimumPixelSize: 9; width: 60; text: 'Unavailable'; font.pixelSize: 9;"
         " font.letterSpacing: -0.6 }",
         {Kind::textTooSmall}},
        {"a tile's word above the floor, its letters a little closer",
         "Text { property real layoutMinimumPixelSize: 9; width: 80; text: 'Unavailable'; font.pixelSize: 11;"
         " font.letterSpacing: -0.3 }",
         {}},
        {"a text at its size in a face whose letters are smaller (small capitals)",
         "Text { property real layoutMinimumPixelSize: 9; text: 'naval'; font.pixelSize: 10;"
         " font.capitalization: Font.SmallCaps }",
         {Kind::textTooSmall}},
        {"a tile's lower line at the floor in the narrow face, its letters as tall as the panel's",
         "Text { property real layoutMinimumPixelSize: 9; text: 'Reset 2'; font.pixelSize: 9;"
         " font.family: 'Nimbus Sans Narrow'; renderType: Text.NativeRendering }",
         {}},
        {"a card drawn to scale shrinks its text below 9 pixels",
         "Rectangle { property real layoutMinimumPixelSize: 9; width: 120; height: 40; radius: 8; color: '#333';"
         " scale: 0.6; Text { x: 8; y: 8; text: 'Codex CLI'; color: 'white'; font.pixelSize: 13 } }",
         {Kind::textTooSmall}},
        {"a form with a blank band between its field and its buttons",
         "Rectangle { width: 220; height: 180; radius: 10; color: '#333';"
         " Rectangle { x: 10; y: 10; width: 200; height: 24; color: '#444' }"
         " Rectangle { x: 10; y: 146; width: 80; height: 24; color: '#555' } }",
         {Kind::blankBand}},
        {"a card stretched far below what it holds",
         "Rectangle { width: 220; height: 190; radius: 10; color: '#333';"
         " Text { x: 10; y: 10; text: 'Weather'; color: 'white'; font.pixelSize: 13 }"
         " Text { x: 10; y: 30; text: 'Choose city'; color: 'white'; font.pixelSize: 13 } }",
         {Kind::blankBand}},
        {"a link centred in its card under the corner's action",
         "Rectangle { width: 220; height: 180; radius: 10; color: '#333';"
         " Text { x: 160; y: 8; text: 'Show all'; color: 'white'; font.pixelSize: 11 }"
         " Text { x: 60; y: 92; text: 'View saved text'; color: 'white'; font.pixelSize: 11 } }",
         {}},
        {"a link under the corner's action, far from the card's middle",
         "Rectangle { width: 220; height: 180; radius: 10; color: '#333';"
         " Text { x: 160; y: 8; text: 'Show all'; color: 'white'; font.pixelSize: 11 }"
         " Text { x: 60; y: 150; text: 'View saved text'; color: 'white'; font.pixelSize: 11 } }",
         {Kind::blankBand}},
        {"a card cut short by a moving contour, its picture down its side",
         "Rectangle { width: 280; height: 100; radius: 12; color: '#fcf5f2';"
         " Text { x: 12; y: 6; text: 'Dovrelle'; color: '#222'; font.pixelSize: 13 }"
         " Item { property bool layoutArtwork: true; x: 140; width: 140; height: 100;"
         " Rectangle { anchors.fill: parent; color: '#3d2656' } } }",
         {}},
        {"a card cut short with nothing beside its words",
         "Rectangle { width: 280; height: 100; radius: 12; color: '#fcf5f2';"
         " Text { x: 12; y: 6; text: 'Dovrelle'; color: '#222'; font.pixelSize: 13 } }",
         {Kind::blankBand}},
        {"a symbol centred on its plate",
         "Rectangle { width: 180; height: 180; radius: 12; color: '#333';"
         " Rectangle { anchors.centerIn: parent; width: 60; height: 60; color: '#c44' } }",
         {}},
        {"a menu's text over the tiles it opens over",
         "Rectangle { x: 10; y: 10; width: 40; height: 40; color: '#444' }"
         " Rectangle { property bool layoutOverlay: true; property bool layoutCovers: true; width: 280; height: 80;"
         " color: '#222'; Text { x: 8; y: 20; text: 'The current account is not configured'; color: 'white';"
         " font.pixelSize: 13 } }",
         {}},
        {"a card its rows fill",
         "Rectangle { width: 220; height: 120; radius: 10; color: '#333';"
         " Column { x: 10; y: 10; spacing: 8; Repeater { model: 4; Rectangle { width: 200; height: 20; color: '#444' } } } }",
         {}},
        {"a tip over a button's label",
         "Item { Text { x: 10; y: 10; text: 'Show all'; font.pixelSize: 13 }"
         " Rectangle { property bool layoutOverlay: true; x: 40; width: 120; height: 40; color: '#222';"
         " Text { x: 8; y: 12; text: 'Language'; color: 'white'; font.pixelSize: 13 } } }",
         {Kind::coversText}},
        {"a rim drawn over a picture's initials",
         "Item { Rectangle { width: 64; height: 64; radius: 32; color: '#555';"
         " Text { anchors.centerIn: parent; text: 'AD'; color: 'white'; font.pixelSize: 20 } }"
         " Rectangle { property bool layoutOverlay: true; width: 64; height: 64; radius: 32; color: 'transparent';"
         " border.color: '#30ffffff'; border.width: 1 } }",
         {}},
        {"a tip beside the label",
         "Item { Text { x: 10; y: 10; text: 'Show all'; font.pixelSize: 13 }"
         " Rectangle { property bool layoutOverlay: true; x: 120; width: 120; height: 40; color: '#222';"
         " Text { x: 8; y: 12; text: 'Language'; color: 'white'; font.pixelSize: 13 } } }",
         {}},
        {"a scrim hides what lies under it on purpose",
         "Item { Text { x: 10; y: 10; text: 'Show all'; font.pixelSize: 13 }"
         " Rectangle { property bool layoutOverlay: true; property bool layoutCovers: true; width: 300; height: 200;"
         " color: '#c0000000' } }",
         {}},
        {"a list's fade drawn past its foot, over the first row of the section under it",
         "Item { ListView { id: apps; width: 200; height: 70; clip: true; model: 5;"
         " delegate: Text { height: 35; text: 'App ' + index; color: 'white'; font.pixelSize: 13 } }"
         " Text { y: 82; text: 'Viewer'; color: 'white'; font.pixelSize: 13 }"
         " Rectangle { property var flickable: apps; property bool layoutOverlay: true; property bool layoutCovers: true;"
         " y: 50; width: 200; height: 40; color: '#80000000' } }",
         {Kind::cueOutsideView}},
        {"a list's fade over its own foot",
         "Item { ListView { id: apps; width: 200; height: 70; clip: true; model: 5;"
         " delegate: Text { height: 35; text: 'App ' + index; color: 'white'; font.pixelSize: 13 } }"
         " Text { y: 82; text: 'Viewer'; color: 'white'; font.pixelSize: 13 }"
         " Rectangle { property var flickable: apps; property bool layoutOverlay: true; property bool layoutCovers: true;"
         " y: 50; width: 200; height: 20; color: '#80000000' } }",
         {}},
        // The notes card's bar in its body crossed the editor and Save,
        // which ran to the body's edge.
        {"a body's scroll bar drawn across its text field and its Save button", crossed.c_str(),
         {Kind::barOverControl, Kind::barOverControl}},
        {"the same body giving way to its bar", besideBar.c_str(), {}},
        {"a field's own bar over its text",
         "Item { width: 200; height: 60; Flickable { id: field; width: 200; height: 60; clip: true;"
         " contentHeight: note.height; TextEdit { id: note; width: 200; wrapMode: TextEdit.Wrap; color: 'white';"
         " font.pixelSize: 13; text: 'A note long enough to wrap onto a few lines of its field, and on past it.' } }"
         " Item { property var flickable: field; property bool layoutOverlay: true; property bool layoutCovers: true;"
         " width: 200; height: 60; Rectangle { property bool layoutScrollBar: true; x: 196; width: 3; height: 30;"
         " color: '#70ffffff' } } }",
         {}},
        {"a panel taller than its content",
         "Rectangle { anchors.fill: parent; color: '#222' }"
         " Column { objectName: 'content'; Text { text: 'Friends'; color: 'white'; font.pixelSize: 13 } }",
         {Kind::panelTallerThanContent}, 0},
        {"a panel as tall as its rail needs",
         "Rectangle { anchors.fill: parent; color: '#222' }"
         " Column { objectName: 'content'; Text { text: 'Friends'; color: 'white'; font.pixelSize: 13 } }",
         {}, 180},
        {"a button cut across by the foot of the scroll it stands in, its cue shown",
         "Item { width: 200; height: 130; Flickable { id: scroll; width: 200; height: 130; clip: true; contentHeight: 240;"
         " Column { spacing: 16; Text { text: 'Captures skipped: 0'; color: 'white'; font.pixelSize: 11 }"
         " Text { text: 'App exclusions are off'; color: 'white'; font.pixelSize: 11 }"
         " Item { width: 10; height: 40 }"
         " Rectangle { width: 110; height: 28; radius: 6; color: '#333'; Accessible.role: Accessible.Button;"
         " Accessible.name: 'Clear history'; Text { x: 8; y: 6; text: 'Clear history'; color: 'white'; font.pixelSize: 13 } } } }"
         " Rectangle { property var flickable: scroll; x: 196; width: 3; height: 60; color: '#888' } }",
         {Kind::controlCut}},
        {"a button whole above the foot of its scroll",
         "Item { width: 200; height: 130; Flickable { width: 200; height: 130; clip: true; contentHeight: 240;"
         " Column { spacing: 16; Text { text: 'Captures skipped: 0'; color: 'white'; font.pixelSize: 11 }"
         " Rectangle { width: 110; height: 28; radius: 6; color: '#333'; Accessible.role: Accessible.Button;"
         " Accessible.name: 'Clear history'; Text { x: 8; y: 6; text: 'Clear history'; color: 'white'; font.pixelSize: 13 } } } } }",
         {}},
        {"a status line cut across by the foot of the scroll it rests in, its cue shown",
         "Item { width: 200; height: 100; Flickable { id: tray; width: 200; height: 100; clip: true; contentHeight: 150;"
         " Column { spacing: 6; Rectangle { width: 200; height: 84; color: '#333' }"
         " Text { text: 'Files added'; color: 'white'; font.pixelSize: 12 }"
         " Text { text: 'Files staged.'; color: 'white'; font.pixelSize: 10 } } }"
         " Rectangle { property var flickable: tray; x: 196; width: 3; height: 60; color: '#888' } }",
         {Kind::captionCut}},
        {"the status line whole above the foot, the next waiting below",
         "Item { width: 200; height: 110; Flickable { id: tray; width: 200; height: 110; clip: true; contentHeight: 150;"
         " Column { spacing: 6; Rectangle { width: 200; height: 84; color: '#333' }"
         " Text { text: 'Files added'; color: 'white'; font.pixelSize: 12 }"
         " Item { width: 10; height: 20 } Text { text: 'Files staged.'; color: 'white'; font.pixelSize: 10 } } }"
         " Rectangle { property var flickable: tray; x: 196; width: 3; height: 60; color: '#888' } }",
         {}},
        {"a list at rest with a row cut at its foot, its cue shown: it stands on whole rows",
         "Item { width: 200; height: 70; ListView { id: rows; width: 200; height: 70; clip: true; model: 4;"
         " delegate: Rectangle { width: 200; height: 30; color: '#333'; Accessible.role: Accessible.Button;"
         " Accessible.name: 'Row ' + index; Text { x: 8; y: 6; text: 'Row ' + index; color: 'white'; font.pixelSize: 13 } } }"
         " Rectangle { property var flickable: rows; x: 196; width: 3; height: 30; color: '#888' } }",
         {Kind::rowCutAtRest}},
        {"a list at rest on whole rows, its cue shown",
         "Item { width: 200; height: 60; ListView { id: rows; width: 200; height: 60; clip: true; model: 4;"
         " delegate: Rectangle { width: 200; height: 30; color: '#333'; Accessible.role: Accessible.Button;"
         " Accessible.name: 'Row ' + index; Text { x: 8; y: 6; text: 'Row ' + index; color: 'white'; font.pixelSize: 13 } } }"
         " Rectangle { property var flickable: rows; x: 196; width: 3; height: 30; color: '#888' } }",
         {}},
        {"a list scrolled by the user, a row cut at its foot, is the list's to scroll",
         "Item { width: 200; height: 70; ListView { id: rows; width: 200; height: 70; clip: true; model: 4;"
         " Component.onCompleted: positionViewAtIndex(1, ListView.Beginning);"
         " delegate: Rectangle { width: 200; height: 30; color: '#333'; Accessible.role: Accessible.Button;"
         " Accessible.name: 'Row ' + index; Text { x: 8; y: 6; text: 'Row ' + index; color: 'white'; font.pixelSize: 13 } } }"
         " Rectangle { property var flickable: rows; x: 196; width: 3; height: 30; color: '#888' } }",
         {}},
        {"a card's body at its end, its top across a strip of the list above the line of what plays",
         "Item { width: 200; height: 110; Flickable { id: body; width: 200; height: 110; clip: true;"
         " contentHeight: blocks.height; Component.onCompleted: contentY = contentHeight - height;"
         " Column { id: blocks; spacing: 12; Rectangle { width: 200; height: 106; color: '#333' }"
         " Text { text: 'Track 50'; color: 'white'; font.pixelSize: 11 }"
         " Rectangle { width: 120; height: 30; color: '#444' } } }"
         " Rectangle { property var flickable: body; x: 196; width: 3; height: 30; color: '#888' } }",
         {Kind::stripAtEnd}},
        {"the same body with room below, its end's top above the line of what plays",
         "Item { width: 200; height: 110; Flickable { id: body; width: 200; height: 110; clip: true;"
         " contentHeight: blocks.height + 28; Component.onCompleted: contentY = contentHeight - height;"
         " Column { id: blocks; spacing: 12; Rectangle { width: 200; height: 106; color: '#333' }"
         " Text { text: 'Track 50'; color: 'white'; font.pixelSize: 11 }"
         " Rectangle { width: 120; height: 30; color: '#444' } } }"
         " Rectangle { property var flickable: body; x: 196; width: 3; height: 30; color: '#888' } }",
         {}},
        {"a panel its content fills",
         "Rectangle { anchors.fill: parent; color: '#222' }"
         " Column { objectName: 'content'; Rectangle { width: 300; height: 180; color: '#333' } }",
         {}, 0},
    };
    QQmlEngine engine;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        QQuickView view(&engine, nullptr);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nItem { width: 300; height: 200\n") +
                              scene.body + "\n}",
                          QUrl(QStringLiteral("qrc:/scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root);
        root->setParentItem(view.contentItem());
        view.resize(300, 200);
        QCoreApplication::processEvents();
        LayoutAuditOptions options;
        options.blankBands = true;
        if (scene.panelLeastHeight >= 0) {
            options.contourBody = QRectF(0, 0, 300, 200);
            options.panelContentName = QStringLiteral("content");
            options.panelLeastHeight = scene.panelLeastHeight;
        }
        const auto findings = auditLayout(root, options);
        EXPECT_EQ(kinds(findings), scene.expected) << formatFindings(scene.name, findings);
        delete root;
    }
}

// What the check finds on the picture as a whole, on small scenes drawn in
// a 300 by 200 contour: a hole, a faint text, a body of one line.
TEST(LayoutAuditTests, FindsHolesFaintTextAndThinBodies) {
    ASSERT_TRUE(ShellViewEnvironment::application()) << "Xvfb did not start";
    using Kind = LayoutFinding::Kind;
    const struct {
        const char* name;
        const char* body;
        std::vector<LayoutFinding::Kind> expected;
        // The scene is the panel's contour (its holes are checked).
        bool contour = false;
        // The scene holds a page body named "body" that should hold content.
        bool expectsBody = false;
    } scenes[] = {
        {"a contour drawn whole", "Rectangle { anchors.fill: parent; color: '#222' }", {}, true},
        {"a card missing from the bottom row",
         "Rectangle { width: 300; height: 100; color: '#222' } Rectangle { y: 100; width: 150; height: 100; color: '#333' }",
         {Kind::hole}, true},
        {"gaps narrower than the square",
         "Rectangle { width: 300; height: 100; color: '#222' } Rectangle { y: 100; width: 130; height: 100; color: '#333' }"
         " Rectangle { x: 170; y: 100; width: 130; height: 100; color: '#333' }",
         {}, true},
        {"a slot laid out that draws nothing",
         "Rectangle { width: 300; height: 100; color: '#222' } Rectangle { y: 100; width: 150; height: 100; color: '#333' }"
         " Item { x: 150; y: 100; width: 150; height: 100; Item { anchors.fill: parent } }",
         {Kind::hole}, true},
        {"a row of short texts covers its room",
         "Rectangle { width: 300; height: 100; color: '#222' } Rectangle { y: 100; width: 150; height: 100; color: '#333' }"
         " Column { x: 150; y: 100; width: 150; height: 100; Text { text: 'One'; font.pixelSize: 13 }"
         " Text { text: 'Two'; font.pixelSize: 13 } }",
         {}, true},
        {"white on the panel's black", "Rectangle { anchors.fill: parent; color: '#111'; Text { x: 10; y: 10;"
         " text: 'Readable'; color: 'white'; font.pixelSize: 13 } }", {}},
        {"grey on grey", "Rectangle { anchors.fill: parent; color: '#5a5a5a'; Text { x: 10; y: 10;"
         " text: 'Diagnostics'; color: '#8a8a8a'; font.pixelSize: 13 } }", {Kind::lowContrast}},
        {"a white text faded on black", "Rectangle { anchors.fill: parent; color: 'black'; Text { x: 10; y: 10;"
         " text: 'Faded'; color: 'white'; opacity: 0.3; font.pixelSize: 13 } }", {Kind::lowContrast}},
        {"a translucent colour on black", "Rectangle { anchors.fill: parent; color: 'black'; Text { x: 10; y: 10;"
         " text: 'Faded'; color: '#33ffffff'; font.pixelSize: 13 } }", {Kind::lowContrast}},
        {"a control that is off, faded too far to read", "Rectangle { anchors.fill: parent; color: 'black';"
         " Text { x: 10; y: 10; enabled: false; text: 'Off'; color: 'white'; opacity: 0.3; font.pixelSize: 13 } }",
         {Kind::lowContrast}},
        {"a control that is off, faded and still read", "Rectangle { anchors.fill: parent; color: 'black';"
         " Text { x: 10; y: 10; enabled: false; text: 'Off'; color: 'white'; opacity: 0.45; font.pixelSize: 13 } }", {}},
        {"an off label on its faded plate", "Rectangle { anchors.fill: parent; color: 'black';"
         " Rectangle { x: 10; y: 10; width: 120; height: 24; opacity: 0.45; color: '#73edbf';"
         " Text { anchors.centerIn: parent; enabled: false; text: 'Edit profile'; color: '#d9000000';"
         " font.pixelSize: 11; font.bold: true } } }",
         {Kind::lowContrast}},
        {"a symbol in full colour on the panel's black", "Rectangle { anchors.fill: parent; color: '#1c1c1e';"
         " Canvas { x: 10; y: 10; width: 16; height: 16; property string role: 'sparkle'; property color paintColor: '#bf5af2';"
         " onPaint: { const c = getContext('2d'); c.fillStyle = paintColor; c.fillRect(7, 0, 2, 16); c.fillRect(0, 7, 16, 2) } } }",
         {}},
        {"a symbol of a control that is off, too faint to read", "Rectangle { anchors.fill: parent; color: '#1c1c1e';"
         " Canvas { x: 10; y: 10; width: 16; height: 16; enabled: false; opacity: 0.45; property string role: 'sparkle';"
         " property color paintColor: '#bf5af2';"
         " onPaint: { const c = getContext('2d'); c.fillStyle = paintColor; c.fillRect(7, 0, 2, 16); c.fillRect(0, 7, 16, 2) } } }",
         {Kind::lowContrast}},
        {"a blue plus on a grey plate", "Rectangle { anchors.fill: parent; color: '#484849';"
         " Canvas { x: 10; y: 10; width: 18; height: 18; property string role: 'plus'; property color paintColor: '#0a84ff';"
         " onPaint: { const c = getContext('2d'); c.fillStyle = paintColor; c.fillRect(8, 0, 2, 18); c.fillRect(0, 8, 18, 2) } } }",
         {Kind::lowContrast}},
        {"a faint text under a scrim is not meant to be read", "Rectangle { anchors.fill: parent; color: 'black';"
         " Text { x: 10; y: 10; text: 'Under'; color: 'white'; font.pixelSize: 13 }"
         " Rectangle { property bool layoutOverlay: true; property bool layoutCovers: true; anchors.fill: parent;"
         " color: '#e0000000' } }", {}},
        {"a body of two lines", "Column { objectName: 'body'; Text { text: 'Title'; font.pixelSize: 13 }"
         " Text { text: 'What it holds'; font.pixelSize: 13 } }", {}, false, true},
        {"a body of one line", "Item { objectName: 'body'; width: 200; height: 100;"
         " Text { text: '…its settings could not be opened.'; font.pixelSize: 13 } }", {Kind::thinBody}, false, true},
        {"a row of tabs above one line", "Column { objectName: 'body';"
         " Row { Rectangle { width: 80; height: 24; color: '#333'; Text { text: 'Capabilities'; color: 'white'; font.pixelSize: 13 }"
         " MouseArea { anchors.fill: parent } }"
         " Rectangle { width: 80; height: 24; color: '#333'; Text { text: 'Freebies'; color: 'white'; font.pixelSize: 13 }"
         " MouseArea { anchors.fill: parent } } }"
         " Text { text: '…its settings could not be opened.'; font.pixelSize: 13 } }", {Kind::thinBody}, false, true},
        {"a list of rows a click copies is content", "Column { objectName: 'body'; width: 200;"
         " Rectangle { width: 200; height: 30; color: '#333'; Text { text: 'Delivery to 12 Harbour Road'; color: 'white';"
         " font.pixelSize: 13 } MouseArea { anchors.fill: parent } }"
         " Rectangle { width: 200; height: 30; color: '#333'; Text { text: 'https://example.com'; color: 'white';"
         " font.pixelSize: 13 } MouseArea { anchors.fill: parent } } }", {}, false, true},
        {"a blank body", "Item { objectName: 'body'; width: 200; height: 100 }", {Kind::thinBody}, false, true},
        {"a body given no content may stay blank", "Item { objectName: 'body'; width: 200; height: 100 }", {}},
    };
    QQmlEngine engine;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        QQuickView view(&engine, nullptr);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nItem { width: 300; height: 200\n") + scene.body + "\n}",
                          QUrl(QStringLiteral("qrc:/scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root);
        root->setParentItem(view.contentItem());
        view.resize(300, 200);
        QCoreApplication::processEvents();
        LayoutAuditOptions options;
        options.picture = view.grabWindow();
        ASSERT_EQ(options.picture.size(), QSize(300, 200));
        if (scene.contour) options.contourBody = QRectF(0, 0, 300, 200);
        options.bodyName = QStringLiteral("body");
        options.expectsBody = scene.expectsBody;
        const auto findings = auditLayout(root, options);
        EXPECT_EQ(kinds(findings), scene.expected) << formatFindings(scene.name, findings);
        delete root;
    }
}

const char* const kPages[] = {"home",       "aiWorkspace", "settings",       "files",          "myTessory",
                              "friends",    "sharing",     "plugins",        "moduleSettings", "aiServices",
                              "permissions", "accounts",   "accountOverview", "accountQueue",  "diagnostics",
                              "clipboard",  "compactFacts", "market",        "marketCalvessa"};

// Whether `over` is drawn after `under`: their branches below the nearest
// common ancestor compared by stacking (z, then declaration order).
// Every account tile of the home draws its quota word and its reset line on
// its dark screen, clear of the frame's bevel round it: the screen is the
// square less 8.5 units each side, and a text reaching within a unit of its
// edge reads as run over the frame.
void layoutAuditTileTextsOnTheirScreens(QQuickItem* root, const std::string& at) {
    std::vector<QQuickItem*> tiles;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QStringLiteral("tessory.account.card.")) &&
            item->property("tileSize").isValid() && item->isVisible())
            tiles.push_back(item);
        for (auto* child : item->childItems()) collect(child);
    };
    collect(root);
    int measured = 0;
    for (auto* tile : tiles) {
        const double u = tile->property("tileSize").toDouble() / 64;
        const double inset = WorkspaceAccountGridFit::kScreenInset * u;
        const QPointF square = tile->mapToScene(QPointF(0, 20 * u));
        const double screenLeft = square.x() + inset;
        const double screenRight = square.x() + 64 * u - inset;
        for (const char* name : {"quota", "resets", "reset"}) {
            auto* text = tessory::testing::findItem(tile, QString::fromLatin1(name));
            if (!text || !text->isVisible() || text->property("text").toString().isEmpty()) continue;
            const double drawn = std::min(text->property("contentWidth").toDouble(), text->width());
            const double alignment = text->property("horizontalAlignment").toInt();
            const double offset = alignment == Qt::AlignHCenter ? (text->width() - drawn) / 2
                                  : alignment == Qt::AlignRight ? text->width() - drawn
                                                                : 0;
            const double left = text->mapToScene(QPointF(offset, 0)).x();
            ++measured;
            EXPECT_TRUE(left >= screenLeft + u && left + drawn <= screenRight - u)
                << at << ": the tile's " << name << " \"" << text->property("text").toString().toStdString()
                << "\" is drawn from " << left << " to " << left + drawn << ", its screen is " << screenLeft
                << " to " << screenRight;
        }
    }
    EXPECT_GT(measured, 0) << at << ": no account tile's texts were measured";
}

// The overview's collapsed cards draw a word in place of the quota figure
// ("Unavailable") no smaller than the reset line under it.
void layoutAuditQuotaWordsReadAsLargeAsTheirResetLines(QQuickItem* root, const std::string& at) {
    int measured = 0;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QStringLiteral("tessory.account.card.")) && item->isVisible()) {
            auto* quota = tessory::testing::findItem(item, QStringLiteral("quota"));
            auto* resets = tessory::testing::findItem(item, QStringLiteral("resets"));
            if (quota && resets && quota->isVisible() && !quota->property("text").toString().endsWith('%')) {
                ++measured;
                const int word = quota->property("font").value<QFont>().pixelSize();
                const int line = resets->property("font").value<QFont>().pixelSize();
                EXPECT_GE(word, line) << at << ": \"" << quota->property("text").toString().toStdString()
                                      << "\" is drawn at " << word << " pixels under a reset line of " << line;
            }
            return;
        }
        for (auto* child : item->childItems()) visit(child);
    };
    visit(root);
    EXPECT_GT(measured, 0) << at << ": no overview card's quota word was measured";
}

bool drawnAbove(QQuickItem* over, QQuickItem* under) {
    std::vector<QQuickItem*> overPath;
    for (auto* item = over; item; item = item->parentItem()) overPath.push_back(item);
    QQuickItem* underChild = under;
    for (auto* item = under; item; item = item->parentItem()) {
        const auto found = std::find(overPath.begin(), overPath.end(), item);
        if (found == overPath.end()) {
            underChild = item;
            continue;
        }
        if (found == overPath.begin() || item == under) return false; // one holds the other
        QQuickItem* overChild = *(found - 1);
        if (overChild->z() != underChild->z()) return overChild->z() > underChild->z();
        const auto children = item->childItems();
        return children.indexOf(overChild) > children.indexOf(underChild);
    }
    return false;
}

// The findings of every picture of the run, by picture, for the findings file.
std::map<std::string, std::string>& allFindings() {
    static std::map<std::string, std::string> findings;
    return findings;
}

void writeFindings() {
    const char* path = std::getenv("TESSORY_LAYOUT_FINDINGS");
    if (!path || !*path) return;
    std::ofstream out(path);
    std::size_t total = 0;
    for (const auto& [picture, lines] : allFindings()) total += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    out << "# " << total << " findings of the layout check over " << allFindings().size() << " pictures\n";
    for (const auto& [picture, lines] : allFindings()) {
        out << "\n## " << picture << (lines.empty() ? " — clean\n" : "\n") << lines;
    }
}

class LayoutAuditXvfbTests : public ::testing::TestWithParam<QSize> {
protected:
    // The accounts module can be switched on and its card, add choice and
    // import form drawn; the AI pages show their settings, the clipboard its
    // texts, the market its plugin's status and actions.
    FurnishedShell shell;
    ShellViewHarness* harness = nullptr;
    std::string size;

    // What else the shell is given (the own account signed in).
    virtual FurnishedShell::Options furnished() { return {}; }

    void SetUp() override {
        size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
        const std::string failure =
            shell.start(GetParam(), QStringLiteral("layout-music-") + QString::fromStdString(size), furnished());
        ASSERT_TRUE(failure.empty()) << failure;
        harness = shell.harness.get();
    }

    void TearDown() override {
        shell.finish();
        harness = nullptr;
        writeFindings();
    }

    // Lets a change reach the views: the page's measured size reaches the
    // model after its first frame, and the contour then settles on it.
    void settle() {
        shell.advance(2s);
        // A card that lacks room asks the home for it once it is drawn, and
        // it receives only its row's share of what the home grew, so it may
        // ask again at the next drawing: a few drawings let the home settle.
        for (int drawing = 0; drawing < 4; ++drawing) {
            harness->render();
            shell.advance(2s);
            harness->advance(2s);
        }
    }

    // The home grows for its accounts grid until the grid has its room for
    // two rows of readable tiles, and no further: what it grew for frames
    // on the way (a page made anew planned 32 high, a room measured twice)
    // stood as an empty band between the accounts' status line and their
    // tiles, every card of the home taller with it.
    void expectTheHomeGrewOnlyForItsGrid(const char* language) {
        SCOPED_TRACE(std::string("controlCenter-home-") + language + "-" + size);
        auto* page = tessory::testing::findItem(harness->view().rootObject(), QStringLiteral("tessory.account.page"));
        ASSERT_TRUE(page && page->isVisible()) << "no accounts grid on the home";
        const double room = page->property("roomHeight").toDouble();
        const double needed = harness->model().workspaceAccountGridHeight(WorkspaceAccountGridFit::kReferenceHeight);
        EXPECT_GE(room, needed) << "the grid lacks room, grown by " << harness->model().homeBodyAllowance();
        // What an earlier layout of the panel, still open, asked for stays
        // (the other language's home, its dialogs): a few points of it.
        if (harness->model().homeBodyAllowance() > 0)
            EXPECT_LE(room, needed + HomeBodyRoom::kMargin + 16)
                << "the home grew by " << harness->model().homeBodyAllowance() << " past the grid's need";
    }

    // The quit confirmation dims the page and the rail above the dock's band,
    // inside the shell's interior: the glass's rim around it stays undimmed.
    void expectTheQuitDimmingStaysInsideTheInterior(const char* language) {
        SCOPED_TRACE(std::string("controlCenter-quit-") + language + "-" + size);
        auto* interior = harness->item("expandedInterior");
        auto* frame = harness->item("productContent");
        auto* dimming = harness->item("tessory.quit.dimming");
        ASSERT_TRUE(interior && frame);
        ASSERT_TRUE(dimming) << "no dimming";
        EXPECT_TRUE(dimming->isVisible());
        const auto box = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const QRectF dimmed = box(dimming);
        const QRectF page = box(frame);
        const QRectF shown = box(interior);
        EXPECT_NEAR(dimmed.width(), page.width(), 0.5) << "the frame's width";
        EXPECT_NEAR(dimmed.top(), std::max(page.top(), shown.top()), 0.5) << "from the frame's top, in the interior";
        EXPECT_NEAR(dimmed.bottom(), page.bottom() - harness->panelModel().compact()->launcherHeight(), 0.5)
            << "to the dock's band";
        EXPECT_TRUE(shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(dimmed))
            << "the dimming reaches past the interior";
    }

    // Renders the panel as it stands and checks what it draws, inside the contour.
    // `morphing`: the interior cuts the content to the moving contour on purpose.
    // `page`: the page the panel shows (a page refused leaves the one before).
    void audit(const std::string& picture, const char* language, bool morphing = false, std::string page = {}) {
        // The pointer starts at the screen's middle, over whatever the page
        // puts there (at 1920x1080 the dock's add button): parked in the
        // window's corner, no control under it shows its tip in the picture.
        tessory::testing::MouseDeliveries(harness->view())
            .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "the window's corner",
                    [this] { shell.accounts.drain(); });
        const QImage drawn = harness->render();
        if (page.empty()) page = picture;
        // Kept for people to look at where TESSORY_LAYOUT_PICTURES points.
        if (const char* folder = std::getenv("TESSORY_LAYOUT_PICTURES"); folder && *folder)
            drawn.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(picture + "-" + language + "-" + size) +
                       ".png");
        auto* root = harness->view().rootObject();
        ASSERT_TRUE(root);
        LayoutAuditOptions options;
        options.faces = panelFaces();
        usePanelWeights(options);
        options.picture = drawn;
        options.bodyName = QStringLiteral("pageBodyArea");
        options.expectsBody = !morphing && kWithoutBody.count(page) == 0;
        options.blankBands = true;
        if (morphing) options.masks.push_back(harness->item("expandedInterior"));
        // The page beside the rail, where the panel takes the page's measured
        // height: the panel stands no taller than it, or than the rail's
        // least height (the settings console, the home and the AI page
        // have heights of their own).
        if (!morphing && ProductContentFrameRules::pageBodyLayout(harness->model().productPage()) ==
                             PageBodyLayout::scrolling) {
            options.panelContentName = QStringLiteral("pageFrame");
            options.panelLeastHeight = ProductContentFrameRules::leastContentHeight(true);
        }
        options.contour = {harness->item("glass"), harness->item("tessory.update.glow")};
        if (auto* glass = harness->item("glass")) {
            PanelContourBoxes contour = panelContourOf(glass);
            // While the contour moves, the content's mask stands 10 inside
            // the glass's box, under the shoulder: the window's shape cuts
            // the content there on purpose, so its sides are the box's.
            if (morphing) {
                const double inset = glass->property("bodyInset").toReal();
                contour.body.adjust(-inset, 0, inset, 0);
            }
            options.contourBody = contour.body;
            options.contourTab = contour.tab;
        }
        const auto findings = auditLayout(root, options);
        const std::string name = picture + "-" + language + "-" + size;
        if (morphing) layoutAuditNothingDrawnBesideTheContour(drawn, harness->item("glass"), name);
        pictures.push_back({name, page, pictureDigest(drawn)});
        languageGuideBox = {};
        if (auto* guide = tessory::testing::findItem(root, QStringLiteral("tessory.workspace.language-guide"));
            guide && guide->isVisible() && guide->opacity() > 0)
            languageGuideBox = guide->mapRectToScene(QRectF(0, 0, guide->width(), guide->height()));
        judge(picture, name, findings);
    }

    // A settings section taller than the console, scrolled to its end, shows
    // its last row whole inside the panel, with no fade over it.
    void auditSectionEnd(const QString& section, const char* language) {
        auto* scroll = tessory::testing::findItem(harness->view().rootObject(),
                                                  QStringLiteral("tessory.settings.section.") + section);
        auto* content = tessory::testing::findItem(harness->view().rootObject(),
                                                   QStringLiteral("tessory.settings.section-content"));
        auto* glass = harness->item("glass");
        if (!scroll || !content || !glass) {
            ADD_FAILURE() << section.toStdString() << ": the section's scroll view is not drawn";
            return;
        }
        const double end = scroll->property("contentHeight").toDouble() - scroll->height();
        if (end <= 0.5) return; // it fits
        scroll->setProperty("contentY", end);
        settle();
        const std::string picture = "controlCenter-settings-" + section.toStdString() + "-end";
        const double viewBottom = scroll->mapToScene(QPointF(0, scroll->height())).y();
        const double panelBottom = panelContourOf(glass).body.bottom();
        const double lastBottom = lowestDrawnBottom(content);
        EXPECT_LE(lastBottom, viewBottom + 0.5)
            << picture << "-" << language << "-" << size << ": the last row ends at " << lastBottom
            << ", below the section's view (" << viewBottom << ") scrolled to its end";
        EXPECT_LE(viewBottom, panelBottom + 0.5)
            << picture << "-" << language << "-" << size << ": the section's view ends at " << viewBottom
            << ", below the panel (" << panelBottom << "): its last row cannot be scrolled into sight";
        if (auto* fade = tessory::testing::findItem(scroll, QStringLiteral("scrollCueBelow")))
            EXPECT_FALSE(fade->isVisible() && fade->height() > 0)
                << picture << "-" << language << "-" << size << ": a fade over the last row at the end of the scroll";
        audit(picture, language);
        scroll->setProperty("contentY", 0);
        settle();
    }
    // The lowest bottom, in the scene, of the drawn items under `item`.
    static double lowestDrawnBottom(QQuickItem* item) {
        double lowest = -1;
        for (auto* child : item->childItems()) {
            if (!child->isVisible() || child->opacity() <= 0) continue;
            if (child->width() > 0 && child->height() > 0)
                lowest = std::max(lowest, child->mapToScene(QPointF(0, child->height())).y());
            lowest = std::max(lowest, lowestDrawnBottom(child));
        }
        return lowest;
    }

    // An expanded card is a page of its module inside the home: its body
    // holds two lines of text or more, as a page's does (a list that never
    // arrived, "History not shown yet" alone, is a thin body).
    void auditExpandedBody(const std::string& picture, const char* language, const QString& module) {
        auto* body = tessory::testing::findItem(harness->view().rootObject(),
                                                QStringLiteral("tessory.workspace.card-body.") + module);
        if (!body || !body->isVisible()) return; // a card drawn by its own view (the ChatGPT card)
        LayoutAuditOptions options;
        options.faces = panelFaces();
        usePanelWeights(options);
        options.bodyName = body->objectName();
        options.expectsBody = true;
        std::vector<LayoutFinding> thin;
        for (const auto& finding : auditLayout(body, options))
            if (finding.kind == LayoutFinding::Kind::thinBody && !offersItsAction(body, module)) thin.push_back(finding);
        judge(picture, picture + "-" + language + "-" + size, thin);
        ++expandedBodies;
    }
    int expandedBodies = 0;

    // A card whose Part gives it one line and the action the line is about:
    // the music card, before a player connects, says what connecting allows
    // above its connect button (one line in Chinese on a wide screen). The
    // home's empty file tray in less than 144 points is its icon and one
    // title line by its own rule, in the expanded card too.
    static bool offersItsAction(QQuickItem* body, const QString& module) {
        if (module == QLatin1String("files")) {
            auto* compactTray = tessory::testing::findItem(body, QStringLiteral("tessory.workspace.files.tray.compact"));
            if (compactTray && compactTray->isVisible()) return true;
        }
        static const std::map<QString, QString> kActionOfAOneLineBody = {
            {QStringLiteral("music"), QStringLiteral("tessory.workspace.music.connect")}};
        const auto action = kActionOfAOneLineBody.find(module);
        if (action == kActionOfAOneLineBody.end()) return false;
        auto* control = tessory::testing::findItem(body, action->second);
        return control && control->isVisible() && control->isEnabled();
    }

    // The section the settings page opened on in the first language.
    QString consoleOpenedOn;

    // The pictures of one language so far, to find two pages drawn alike.
    std::vector<PagePicture> pictures;

    // Every picture that equals an earlier one of another page.
    void judgeEqualPictures() {
        for (const auto& [later, earlier] : equalPictures(pictures)) {
            const std::string picture = later.substr(0, later.rfind('-', later.rfind('-') - 1));
            judge(picture, later,
                  {{LayoutFinding::Kind::equalPicture, QString::fromStdString(later),
                    QStringLiteral("pixel for pixel the picture of ") + QString::fromStdString(earlier)}});
        }
        pictures.clear();
    }

    // Where the language guide stands in the picture judged (none: empty).
    QRectF languageGuideBox;

    // A card the language guide stands over keeps the room under the guide
    // clear and starts its content under it: that room is the guide's, not
    // a blank band.
    bool bandUnderTheLanguageGuide(const LayoutFinding& finding) const {
        if (finding.kind != LayoutKind::blankBand || languageGuideBox.isEmpty()) return false;
        static const QRegularExpression boxOf(QStringLiteral("in \\((-?[0-9.]+),(-?[0-9.]+) ([0-9.]+)x([0-9.]+)\\)$"));
        const auto match = boxOf.match(finding.detail);
        if (!match.hasMatch()) return false;
        const QRectF card(match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                          match.captured(4).toDouble());
        const QRectF under = card.intersected(languageGuideBox);
        return under.width() >= card.width() / 3 && under.top() <= card.top() + kBlankBand;
    }

    void judge(const std::string& picture, const std::string& name, const std::vector<LayoutFinding>& all) {
        // A defect still shown, listed and not failed until its mend lands.
        std::vector<LayoutFinding> findings;
        for (const auto& finding : all) {
            if (allowedInPicture(picture).count(finding.kind) || layoutAuditBandKept(picture, finding) ||
                bandUnderTheLanguageGuide(finding)) {
                allFindings()[name] += formatFindings(name + " (still shown)", {finding});
                continue;
            }
            findings.push_back(finding);
        }
        const std::string lines = formatFindings(name, findings);
        allFindings()[name] += lines;
        EXPECT_TRUE(findings.empty()) << lines;
    }
};

TEST_P(LayoutAuditXvfbTests, EveryStageAndPageIsLaidOutWhole) {
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        harness->request(SurfaceRequest::request(SurfaceStage::presence), 2s);
        audit("presence", code);
        // Halfway through the morph to the control centre.
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 120ms);
        audit("morph", code, true);
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        for (const char* page : kPages) {
            harness->coordinator->openProductPage(page);
            settle();
            const std::string shown = "controlCenter-" + harness->model().productPage();
            if (std::string_view(page) != "settings") {
                audit(std::string("controlCenter-") + page, code, false, shown);
                if (std::string_view(page) == "home") expectTheHomeGrewOnlyForItsGrid(code);
                if (std::string_view(page) == "accountOverview")
                    layoutAuditQuotaWordsReadAsLargeAsTheirResetLines(harness->view().rootObject(),
                                                                      std::string(code) + " " + size);
                continue;
            }
            // The console opens on the section chosen last: that section's page.
            auto& settings = *harness->panelModel().settings();
            const QString openedOn = settings.values().value("section").toString();
            // Each language's picture of the page shows the same section:
            // the tour below chooses every section, and puts back the one
            // the console opened on before the next language comes.
            if (consoleOpenedOn.isEmpty()) consoleOpenedOn = openedOn;
            EXPECT_EQ(openedOn.toStdString(), consoleOpenedOn.toStdString())
                << "the settings page opens on another section in " << code;
            audit(std::string("controlCenter-") + page, code, false, shown + "-" + openedOn.toStdString());
            // Each section of the settings console.
            for (const QVariant& key : settings.values().value("sectionKeys").toList()) {
                const QString section = key.toMap().value("section").toString();
                settings.selectSection(section);
                settle();
                audit("controlCenter-settings-" + section.toStdString(), code);
                auditSectionEnd(section, code);
                if (section != "system") continue;
                settings.setDiagnosticDetailsExpanded(true);
                settle();
                audit("controlCenter-settings-system-details", code);
                settings.setDiagnosticDetailsExpanded(false);
                settle();
                // The language pop-up open from the keyboard, its list over the
                // section, for people to look at.
                if (const char* folder = std::getenv("TESSORY_LAYOUT_PICTURES"); folder && *folder) {
                    if (QQuickItem* popUp = tessory::testing::findItem(harness->view().rootObject(),
                                                                       QStringLiteral("tessory.settings.language"))) {
                        popUp->forceActiveFocus();
                        QMetaObject::invokeMethod(popUp, "openList");
                        settle();
                        harness->render().save(QString::fromUtf8(folder) + "/" +
                                               QString::fromStdString("controlCenter-settings-system-language-open-" +
                                                                      std::string(code) + "-" + size) +
                                               ".png");
                        QMetaObject::invokeMethod(popUp, "close");
                        settle();
                    }
                }
            }
            settings.selectSection(openedOn);
            settle();
        }
        // The home with every module on, then each module's detail.
        harness->coordinator->openProductPage("home");
        settle();
        auto& dashboard = *harness->panelModel().dashboard();
        for (const QVariant& entry : dashboard.moduleSwitches()) {
            const auto module = entry.toMap();
            if (!module.value("on").toBool() && module.value("enabled").toBool())
                harness->panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
        }
        settle();
        // The same page as the home: where every module was on already, it
        // is the home's own picture.
        audit("controlCenter-home-everyModule", code, false, "controlCenter-" + harness->model().productPage());
        layoutAuditTileTextsOnTheirScreens(harness->view().rootObject(), std::string(code) + " " + size);
        // The cards being arranged: the promotion's place is kept, not a hole.
        harness->panelModel().workspace()->toggleArrangement();
        settle();
        EXPECT_TRUE(harness->panelModel().workspace()->values().value("arrangementUnlocked").toBool())
            << "the arrangement does not unlock";
        audit("controlCenter-home-arrangement", code);
        layoutAuditPromotionPlaceIsDrawn(harness->view().rootObject(), harness->render(),
                                         std::string(code) + " " + size);
        harness->panelModel().workspace()->toggleArrangement();
        settle();
        // The accounts header's menu, open over the grid below it.
        // (Found in the drawn tree: the cards are a repeater's items.)
        const auto drawnItem = [&](const char* name) {
            return tessory::testing::findItem(harness->view().rootObject(), QString::fromLatin1(name));
        };
        if (auto* menu = drawnItem("tessory.account.workspace-more.holder")) {
            menu->setProperty("active", true);
            settle();
            audit("controlCenter-home-moreMenu", code);
            auto* shown = drawnItem("tessory.account.workspace-more.menu");
            auto* grid = drawnItem("tessory.account.home-grid");
            ASSERT_TRUE(shown && grid);
            EXPECT_TRUE(drawnAbove(shown, grid)) << "the menu is drawn under the grid it opens over";
            menu->setProperty("active", false);
            settle();
        } else {
            ADD_FAILURE() << "no accounts header in the home";
        }
        for (const QVariant& entry : dashboard.moduleSwitches()) {
            const QString module = entry.toMap().value("module").toString();
            if (!dashboard.requestExpansion(module)) continue;
            settle();
            audit("controlCenter-home-detail-" + module.toStdString(), code);
            auditExpandedBody("controlCenter-home-detail-" + module.toStdString(), code, module);
            dashboard.requestExpansion({});
            settle();
        }
        // No room for an expanded card: the work area lowered to 160 by a
        // panel at the screen's foot, the home says so over its cards, and
        // the notice hides none of their words.
        if (dashboard.requestExpansion(QStringLiteral("weather"))) {
            settle();
            auto& display = harness->displays.records.front();
            const auto whole = display.visibleFrame;
            display.visibleFrame.y = display.frame.height - 160;
            display.visibleFrame.height = 160;
            harness->coordinator->reconcileDisplayPlacement();
            settle();
            EXPECT_TRUE(harness->model().workspaceViewportInsufficient()) << "the panel finds room in 160";
            audit("controlCenter-roomNotice", code);
            display.visibleFrame = whole;
            harness->coordinator->reconcileDisplayPlacement();
            dashboard.requestExpansion({});
            settle();
        } else {
            ADD_FAILURE() << "the weather does not expand";
        }
        // The accounts card's add choice and its import form.
        harness->panelModel().accounts()->openAdd();
        settle();
        audit("controlCenter-home-addChoice", code);
        harness->panelModel().accounts()->openImport();
        settle();
        audit("controlCenter-home-import", code);
        harness->panelModel().accounts()->closeImport();
        harness->panelModel().accounts()->closeAdd();
        // The add choice left the accounts card expanded: the next language's
        // pictures start from the home at rest.
        dashboard.requestExpansion({});
        settle();
        harness->coordinator->requestUserQuit();
        harness->advance(0ms);
        audit("controlCenter-quit", code);
        expectTheQuitDimmingStaysInsideTheInterior(code);
        harness->coordinator->cancelUserQuitIfPresented();
        harness->advance(0ms);
        judgeEqualPictures();
    }
    EXPECT_GE(expandedBodies, 2 * 6) << "the expanded cards' bodies are found";
}

// The user card's detail opens on its header row: the title beside the
// back button, 8 after it and on its line, whole; the form under the row.
void expectTheTitleBesideTheBack(QQuickItem* root, const std::string& expected) {
    auto* back = tessory::testing::findItem(root, QStringLiteral("tessory.user.profile-back"));
    auto* title = tessory::testing::findItem(root, QStringLiteral("tessory.user.profile-title"));
    auto* form = tessory::testing::findItem(root, QStringLiteral("tessory.user.workspace-form"));
    ASSERT_TRUE(back && title && form);
    const auto box = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    EXPECT_TRUE(back->isVisible() && title->isVisible() && title->opacity() > 0.99) << "no title beside the back";
    EXPECT_EQ(title->property("text").toString().toStdString(), expected);
    EXPECT_NEAR(box(title).left(), box(back).right() + 8, 0.5) << "8 after the back";
    EXPECT_NEAR(box(title).center().y(), box(back).center().y(), 0.5) << "on the back's line";
    EXPECT_LE(title->property("implicitWidth").toDouble(), title->width() + 0.5) << "the title is cut";
    EXPECT_GE(box(form).top(), box(back).bottom() + 6 - 0.5) << "the form under the header row";
}

// The home's user card expanded while the application's own account is
// signed in, as the application signs in (with a profile editor), over the
// real controller and client and the account service's stateful fake: the
// business card in the summary's place, its level and its whole e-mail
// address, the profile page it opens over the home (the account tab, the
// edit form), the profile page in the expanded card (its tabs, its edit
// form) and the one opened from the summary, with one back button, in both
// languages, each laid out whole inside the card.
class ExpandedUserCardLayoutXvfbTests : public LayoutAuditXvfbTests {
protected:
    // The panel that holds the account goes at TearDown, before these.
    tessory::testing::FakeAccountService accountService;
    std::shared_ptr<useraccounts::UserAccountController> account;

    FurnishedShell::Options furnished() override {
        accountService.createAccount("ada@example.com", "Ada Lovelace");
        account = tessory::testing::signedInOwnAccount(accountService, "ada@example.com", true);
        FurnishedShell::Options options;
        options.furnish = [this](PanelModel::Actions& actions) { actions.userAccounts = account; };
        return options;
    }

    QQuickItem* drawnItem(const char* name) {
        return tessory::testing::findItem(harness->view().rootObject(), QString::fromLatin1(name));
    }
    static bool shownItem(QQuickItem* item) {
        for (auto* up = item; up; up = up->parentItem())
            if (!up->isVisible() || up->opacity() <= 0.01) return false;
        return item && item->width() > 0 && item->height() > 0;
    }
    // Settles until the item is drawn; the account's operations run on threads of their own.
    bool waitShown(const char* name) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto* found = drawnItem(name); found && shownItem(found)) return true;
            settle();
        }
        return false;
    }
};

TEST_P(ExpandedUserCardLayoutXvfbTests, TheSignedInProfileStandsWholeInTheExpandedCard) {
    ASSERT_EQ(account->state().phase, useraccounts::AccountPhase::signedIn);
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto& dashboard = *harness->panelModel().dashboard();
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        harness->coordinator->openProductPage("home");
        settle();
        // Closed, the home's user card is the business card, with its level
        // and its whole e-mail address each in the card's place.
        ASSERT_TRUE(waitShown("tessory.user.business-card")) << "the home's card is the business card";
        EXPECT_FALSE(shownItem(drawnItem("tessory.user.top-open"))) << "the plain summary beside the business card";
        audit("controlCenter-home-user-signedIn", code);
        auto* homeCard = qobject_cast<WorkspaceBusinessCardModel*>(harness->panelModel().summaryCard());
        ASSERT_TRUE(homeCard);
        homeCard->toggleLevel();
        settle();
        audit("controlCenter-home-user-level", code);
        homeCard->toggleLevel();
        homeCard->expandEmail();
        settle();
        audit("controlCenter-home-user-email", code);
        homeCard->closeEmail();
        settle();
        // Its Account and Edit open the profile over the home: the profile
        // page itself in the card's form, on the account tab or editing, with
        // no second business card and no back to one.
        const auto pageAlone = [&](const std::string& what) {
            EXPECT_TRUE(harness->model().workspaceUserProfilePresented()) << what << ": over the home";
            EXPECT_TRUE(shownItem(drawnItem("tessory.user.workspace-profile"))) << what << ": the profile page";
            EXPECT_EQ(drawnItem("tessory.user.card-back"), nullptr) << what << ": a back to a card inside the card";
            EXPECT_EQ(drawnItem("tessory.user.stable-profile"), nullptr) << what << ": a business card inside the card";
            // The card's own back stands beside the page's tabs and beside its edit form alike.
            EXPECT_TRUE(shownItem(drawnItem("tessory.user.profile-back"))) << what << ": the card's own back";
        };
        homeCard->open(QStringLiteral("account"));
        ASSERT_TRUE(waitShown("tessory.user.logout")) << "the home card's Account opens the account tab";
        settle();
        pageAlone("account");
        audit("controlCenter-home-user-account-from-card", code);
        dashboard.userCard()->closeProfile();
        settle();
        ASSERT_TRUE(waitShown("tessory.user.business-card")) << "closed, back to the home's business card";
        homeCard->open(QStringLiteral("edit"));
        ASSERT_TRUE(waitShown("tessory.user.save-profile")) << "the home card's Edit opens the edit form";
        settle();
        pageAlone("edit");
        audit("controlCenter-home-user-edit-from-card", code);
        auto& page = harness->panelModel().stableProfileSection()->pageModel();
        // A new address saved asks for the code mailed to the current one;
        // a wrong code is refused with a message under the form's buttons.
        // The form stands within the home's card's width: its field and its
        // Confirm ran past the card's side, cut by it.
        page.setEmail(QStringLiteral("ada.lovelace@example.org"));
        page.act(QStringLiteral("save"));
        ASSERT_TRUE(waitShown("tessory.user.profile-code")) << "the save asks for the current address's code";
        settle();
        page.setCode(QStringLiteral("00000000"));
        page.act(QStringLiteral("submitCode"));
        ASSERT_TRUE(waitShown("tessory.user.profile-error")) << "the wrong code is refused with a message";
        settle();
        {
            // The field and the row of Cancel, Check and Confirm within the form's width.
            auto* form = drawnItem("tessory.user.workspace-form");
            ASSERT_TRUE(form);
            const QRectF room = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
            for (const char* across : {"tessory.user.profile-code", "tessory.user.action.submitCode"}) {
                auto* item = drawnItem(across);
                ASSERT_TRUE(item) << across;
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                EXPECT_GE(box.left(), room.left() - 0.5) << across << " starts left of the card's form";
                EXPECT_LE(box.right(), room.right() + 0.5) << across << " runs past the card's form";
            }
        }
        audit("controlCenter-home-user-code-refused", code);
        page.act(QStringLiteral("cancelChanges"));
        ASSERT_TRUE(waitShown("tessory.user.profile-page")) << "the change cancelled, the profile's tabs";
        dashboard.userCard()->closeProfile();
        settle();
        ASSERT_TRUE(waitShown("tessory.user.business-card")) << "closed, back to the home's business card";
        // Expanded, the card shows the profile page in the business card's
        // place; each of its tabs and its edit form stand whole in the card.
        ASSERT_TRUE(dashboard.requestExpansion(QStringLiteral("user"))) << "the user card expands";
        ASSERT_TRUE(waitShown("tessory.user.workspace-profile")) << "the expanded card shows the profile page";
        ASSERT_TRUE(waitShown("tessory.user.profile-page"));
        EXPECT_EQ(drawnItem("tessory.user.stable-profile"), nullptr) << "a business card inside the expanded card";
        audit("controlCenter-home-detail-user-signedIn", code);
        page.act(QStringLiteral("accountTab"));
        ASSERT_TRUE(waitShown("tessory.user.logout")) << "the account tab";
        settle();
        audit("controlCenter-home-detail-user-account", code);
        page.act(QStringLiteral("profileTab"));
        page.act(QStringLiteral("beginEdit"));
        ASSERT_TRUE(waitShown("tessory.user.save-profile")) << "the edit form";
        settle();
        audit("controlCenter-home-detail-user-edit", code);
        page.act(QStringLiteral("cancelChanges"));
        ASSERT_TRUE(waitShown("tessory.user.profile-page")) << "the edit cancelled";
        dashboard.requestExpansion({});
        settle();
        // Opened from the summary, the profile page stands beside the card's back.
        ASSERT_TRUE(dashboard.userCard()->openProfile()) << "the summary opens the profile";
        ASSERT_TRUE(waitShown("tessory.user.profile-page"));
        EXPECT_TRUE(shownItem(drawnItem("tessory.user.profile-back"))) << "the card's back beside the profile page";
        {
            // The back is the panel's icon button, 24 by 24 with the
            // pointer's disc of 23 and no plate at rest, pressed as a button.
            auto* back = drawnItem("tessory.user.profile-back");
            ASSERT_TRUE(back);
            EXPECT_EQ(back->width(), 24);
            EXPECT_EQ(back->height(), 24);
            EXPECT_EQ(back->property("feedbackDiameter").toDouble(), 23);
            EXPECT_EQ(back->property("baseOpacity").toDouble(), 0);
            EXPECT_EQ(back->property("accent").value<QColor>(), QColor("#63e6be"));
            auto* read = QAccessible::queryAccessibleInterface(back);
            ASSERT_TRUE(read && read->actionInterface());
            EXPECT_EQ(read->role(), QAccessible::Button);
            EXPECT_EQ(read->text(QAccessible::Name).toStdString(), product::ProductStrings::text("返回", language).str());
        }
        settle();
        pageAlone("the summary's profile");
        expectTheTitleBesideTheBack(harness->view().rootObject(), product::ProductStrings::text("个人资料", language).str());
        audit("controlCenter-home-user-account", code);
        dashboard.userCard()->closeProfile();
        settle();
        pictures.clear();
    }
}

// Signed in, the friends page shows the user's friends (the ID field and its
// send button, the sections) and the sharing page says that nothing is
// shared yet, each laid out whole, in both languages: neither is a title
// over an empty body.
TEST_P(ExpandedUserCardLayoutXvfbTests, TheFriendsAndSharingPagesShowTheSignedInUsersState) {
    ASSERT_EQ(account->state().phase, useraccounts::AccountPhase::signedIn);
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        harness->coordinator->openProductPage("friends");
        ASSERT_TRUE(waitShown("tessory.user.friends.send")) << "the signed-in user's friends list";
        EXPECT_FALSE(shownItem(drawnItem("tessory.social.state"))) << "a state over the friends list";
        settle();
        audit("controlCenter-friends-signedIn", code);
        harness->coordinator->openProductPage("sharing");
        ASSERT_TRUE(waitShown("tessory.social.state.title")) << "the sharing page's state";
        settle();
        EXPECT_EQ(drawnItem("tessory.social.state.title")->property("text").toString().toStdString(),
                  product::ProductStrings::text("暂无共享", language).str());
        audit("controlCenter-sharing-signedIn", code);
        pictures.clear();
    }
}

// A guest with the account service opens the user card's detail on the
// compact sign-in, titled "Sign in with email" beside its back, in both
// languages, laid out whole in the card.
class GuestUserCardLayoutXvfbTests : public LayoutAuditXvfbTests {
protected:
    // The panel that holds the account goes at TearDown, before these.
    tessory::testing::FakeAccountService accountService;
    std::shared_ptr<useraccounts::UserAccountController> account;

    FurnishedShell::Options furnished() override {
        account = tessory::testing::signedOutOwnAccount(accountService, true);
        FurnishedShell::Options options;
        options.furnish = [this](PanelModel::Actions& actions) { actions.userAccounts = account; };
        return options;
    }
};

TEST_P(GuestUserCardLayoutXvfbTests, TheSignInIsTitledBesideItsBack) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto& dashboard = *harness->panelModel().dashboard();
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        harness->coordinator->openProductPage("home");
        settle();
        ASSERT_TRUE(dashboard.userCard()->openProfile()) << "the summary opens the sign-in";
        settle();
        expectTheTitleBesideTheBack(harness->view().rootObject(), product::ProductStrings::text("邮件登录", language).str());
        audit("controlCenter-home-user-signIn", code);
        dashboard.userCard()->closeProfile();
        settle();
        pictures.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, GuestUserCardLayoutXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Screens, ExpandedUserCardLayoutXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Screens, LayoutAuditXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

} // namespace
} // namespace tessory::app::testing
