// The shell's real views under Xvfb: the contour's geometry per stage held by
// boxes and edge rows (not golden images), the layers' opacities and clicks
// at the start, middle and end of each morph, the accessible names and roles
// of the surface and its dialogs through Qt's accessibility interface, and a
// render of every stage and page in both languages on light and dark
// desktops (written where TESSORY_SHELL_SCREENSHOTS points, for people to
// look at).

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/FurnishedShell.hpp"
#include "App/Surface/support/ModalMeasurements.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/paint/SurfaceDirectPaintedItem.hpp"
#include "Surface/contour/SurfaceShellShape.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/SurfaceMotionPhases.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QJSValue>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QQuickItem>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

// The left edge of the contour of a shell W wide, H high, with lower corner
// radius R, hanging centred from the top of a frame `frameWidth` wide, at the
// centre of pixel row `row`: the concave shoulder, the straight side, the
// quadratic lower corner.
double expectedLeftEdge(double frameWidth, double W, double H, double R, int row) {
    const double minX = (frameWidth - W) / 2;
    const double s = std::min({H * 0.25, W * 0.25, 12.0});
    const double r = std::max(0.0, std::min({H - s, (W - 2 * s) / 2, R}));
    const double y = row + 0.5;
    if (y <= s) { // shoulder: y = t² s, x = minX + s (1 − (1 − t)²)
        const double t = std::sqrt(y / s);
        return minX + s * (1 - (1 - t) * (1 - t));
    }
    if (y <= H - r) return minX + s;
    // lower corner: y = H − r (1 − t)², x = left + r t²
    const double t = 1 - std::sqrt((H - y) / r);
    return minX + s + r * t * t;
}

struct StageBox {
    SurfaceStage stage;
    double width;
    double height;
    double corner;
    // The launcher tab hanging below the body, centred (none: 0).
    double tabWidth = 0;
    double tabHeight = 0;
};

// On the 1280 by 800 virtual screen; a width of 0 is the strip's budget
// (the user's identity measured in the application's font).
// (A request for Quick goes on to the control centre: Quick is only passed
// through.)
constexpr StageBox kStageBoxes[] = {
    {SurfaceStage::presence, 0, 28, 20},
    // The home's body of 427 with the launcher dock's tab of 60 by 68 below
    // it, as wide as the 1256 points of room less the layout's screen margin
    // of 32.
    {SurfaceStage::controlCenter, 1224, 495, 24, 60, 68},
};

class ShellViewTests : public ::testing::Test {
protected:
    std::unique_ptr<ShellViewHarness> harness;

    void SetUp() override {
        harness = std::make_unique<ShellViewHarness>();
        ASSERT_TRUE(harness->ready()) << "the views did not load:\n" << harness->errors().toStdString();
        harness->launch();
    }

    void TearDown() override {
        if (harness) {
            EXPECT_TRUE(harness->errors().isEmpty()) << harness->errors().toStdString();
        }
    }

    double frameWidth() const { return harness->panel->currentFrame.width; }

    // The open control centre's home in English, drawn once: its language
    // guide's callout, or nothing (and a failure) when the home is not shown.
    QQuickItem* openEnglishHome() {
        harness->model().setProductLanguage(product::ProductLanguage::english);
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        if (harness->model().productPage() != "home") {
            ADD_FAILURE() << "the control centre opened on " << harness->model().productPage() << ", not home";
            return nullptr;
        }
        harness->render();
        return harness->item("tessory.workspace.language-guide");
    }
};

TEST_F(ShellViewTests, EachStageDrawsItsContour) {
    for (const auto& expectedBox : kStageBoxes) {
        harness->request(SurfaceRequest::request(expectedBox.stage), 2s);
        SCOPED_TRACE(::testing::Message() << expectedBox.stage);
        ASSERT_EQ(harness->model().state().stage, expectedBox.stage);
        const auto& presentation = harness->model().presentation();
        auto expected = expectedBox;
        if (expected.width == 0) {
            expected.width = harness->model().compactBudget().surfaceWidth;
            EXPECT_GT(expected.width, 44 + 18) << "the identity has its room";
        }
        EXPECT_DOUBLE_EQ(presentation.bounds.width, expected.width);
        EXPECT_DOUBLE_EQ(presentation.bounds.height, expected.height);
        EXPECT_DOUBLE_EQ(presentation.cornerRadius, expected.corner);

        const QImage image = harness->render();
        const auto box = drawnBox(image, 0);
        EXPECT_EQ(box.y, 0) << "the shell hangs from the top edge";
        EXPECT_NEAR(box.height, expected.height, 1);
        EXPECT_NEAR(box.x + box.width / 2.0, frameWidth() / 2, 1) << "centred";
        EXPECT_NEAR(box.width, expected.width, 1) << "the top edge runs the full width";

        // Shoulders, sides and lower corners of the body, row by row, within
        // a pixel; below it only the launcher tab.
        const int H = static_cast<int>(expected.height);
        const int body = static_cast<int>(expected.height - expected.tabHeight);
        for (const int row : {0, 1, 3, 5, body / 2, body - 9, body - 5, body - 3, body - 1}) {
            const auto span = drawnSpan(image, row);
            ASSERT_TRUE(span) << "row " << row;
            const double left = expectedLeftEdge(frameWidth(), expected.width, body, expected.corner, row);
            EXPECT_NEAR(span->first, left, 1.5) << "row " << row;
            EXPECT_NEAR(image.width() - 1 - span->second, left, 1.5) << "row " << row << " (mirrored)";
        }
        if (expected.tabHeight > 0) {
            // The tab is square on the body; its lower corners are rounded.
            const auto tabInset = [&](int row) {
                const double r = launcherTabRadius;
                const double below = row + 0.5 - (H - r);
                return below <= 0 ? 0.0 : r - std::sqrt(r * r - below * below);
            };
            for (const int row : {body + 2, H / 2 + body / 2, H - 1}) {
                const auto span = drawnSpan(image, row);
                ASSERT_TRUE(span) << "tab row " << row;
                EXPECT_NEAR(span->second - span->first + 1, expected.tabWidth - 2 * tabInset(row), 1.5)
                    << "tab row " << row;
                EXPECT_NEAR((span->first + span->second + 1) / 2.0, frameWidth() / 2, 1) << "tab row " << row;
            }
        }
        EXPECT_FALSE(drawnSpan(image, H + 1)) << "nothing below the surface";
    }
    harness->request(SurfaceRequest::hide(), 2s);
    EXPECT_FALSE(harness->panel->visible);
    EXPECT_DOUBLE_EQ(harness->item("tessory.surface.preview")->opacity(), 0) << "a hidden shell draws nothing";
}

TEST_F(ShellViewTests, CompactLayerSitsAtTheTopCentreOfTheStrip) {
    auto* strip = harness->item("compactLayer");
    auto* glass = harness->item("glass");
    ASSERT_TRUE(strip && glass);
    harness->render();
    const QPointF stripAt = strip->mapToScene(QPointF(0, 0));
    const QPointF glassAt = glass->mapToScene(QPointF(0, 0));
    EXPECT_NEAR(stripAt.y(), harness->model().screenEdgeContentInset() + 5, 0.5);
    EXPECT_NEAR(stripAt.x() + strip->width() / 2, glassAt.x() + glass->width() / 2, 0.5);
    EXPECT_DOUBLE_EQ(strip->width(), harness->model().compactBudget().surfaceWidth - 44);
    EXPECT_DOUBLE_EQ(strip->opacity(), 1);
    EXPECT_TRUE(strip->isEnabled());
    EXPECT_FALSE(harness->item("expandedInterior")->isVisible());
}

// The pages are made the first time the surface heads away from the strip,
// while the morph starts (still transparent), and then kept: a strip that is
// never opened loads none of them, and a second opening rebuilds nothing.
TEST_F(ShellViewTests, ExpandedContentIsMadeOnTheFirstDepartureAndKept) {
    ASSERT_TRUE(harness->item("productContentLoader"));
    harness->request(SurfaceRequest::hide(), 2s);
    harness->request(SurfaceRequest::showPresence(), 2s);
    harness->render();
    EXPECT_EQ(harness->item("productContent"), nullptr) << "nothing at the strip needs the pages";
    EXPECT_EQ(harness->item("pageFrame"), nullptr);

    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 0ms);
    auto* content = harness->item("productContent");
    ASSERT_TRUE(content) << "made as the morph starts";
    EXPECT_DOUBLE_EQ(harness->item("expandedInterior")->opacity(), 0) << "and not shown before its phase";
    harness->advance(2s);
    ASSERT_EQ(harness->model().state().stage, SurfaceStage::controlCenter);
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(harness->item("pageFrame"));

    const struct {
        const char* name;
        SurfaceRequest request;
    } steps[] = {
        {"back at the strip", SurfaceRequest::showPresence()},
        {"hidden", SurfaceRequest::hide()},
        {"open again", SurfaceRequest::request(SurfaceStage::controlCenter)},
    };
    for (const auto& step : steps) {
        harness->request(step.request, 2s);
        EXPECT_EQ(harness->item("productContent"), content) << step.name << ": the same content, kept";
    }
    EXPECT_TRUE(content->isVisible());
}

// Start, middle and end of a morph: the glass is the rendered contour, and
// each layer's opacity and clicks follow the expansion.
TEST_F(ShellViewTests, MorphsFollowTheirPhases) {
    const struct {
        const char* name;
        SurfaceStage from;
        SurfaceStage to;
    } morphs[] = {
        {"presence to control centre", SurfaceStage::presence, SurfaceStage::controlCenter},
        {"control centre to presence", SurfaceStage::controlCenter, SurfaceStage::presence},
    };
    auto* compact = harness->item("compactLayer");
    auto* expanded = harness->item("expandedInterior");
    ASSERT_TRUE(compact && expanded);
    for (const auto& morph : morphs) {
        SCOPED_TRACE(morph.name);
        harness->request(SurfaceRequest::request(morph.from), 2s);
        ASSERT_EQ(harness->model().state().stage, morph.from);
        const auto check = [&](const char* moment) -> boundary::SurfaceRenderedMotionValue {
            SCOPED_TRACE(moment);
            const QImage image = harness->render();
            const auto motion = harness->model().renderedMotion().value();
            EXPECT_TRUE(motion.size);
            if (!motion.size) return motion;
            const auto box = drawnBox(image, 0);
            EXPECT_NEAR(box.width, motion.size->width, 1.5);
            EXPECT_NEAR(box.height, motion.size->height, 1.5);
            const auto compactPhase = SurfaceMotionPhases::compactLayer(motion);
            const auto expandedPhase = SurfaceMotionPhases::expandedLayer(motion);
            EXPECT_NEAR(compact->opacity(), compactPhase.opacity, 1e-9);
            EXPECT_NEAR(expanded->opacity(), expandedPhase.opacity, 1e-9);
            EXPECT_EQ(compact->isEnabled(), compactPhase.interactive);
            EXPECT_EQ(expanded->isEnabled(), expandedPhase.interactive);
            return motion;
        };
        harness->request(SurfaceRequest::request(morph.to), 0ms);
        const auto start = check("start");
        // The middle: the first frame past half of the way.
        auto motion = start;
        for (int frame = 0; frame < 200 && motion.contourInFlight; ++frame) {
            harness->advance(16ms);
            motion = harness->model().renderedMotion().value();
            if (std::abs(motion.expansion - start.expansion) >= 0.4 ||
                (motion.size && start.size && std::abs(motion.size->width - start.size->width) > 100))
                break;
        }
        EXPECT_TRUE(motion.contourInFlight) << "the middle is inside the morph";
        const auto middle = check("middle");
        ASSERT_TRUE(middle.size && start.size);
        harness->advance(2s);
        const auto end = check("end");
        EXPECT_FALSE(end.contourInFlight);
        EXPECT_EQ(harness->model().state().stage, morph.to);
        ASSERT_TRUE(end.size);
        const double lo = std::min(start.size->width, end.size->width);
        const double hi = std::max(start.size->width, end.size->width);
        EXPECT_GT(middle.size->width, lo) << "the middle lies between the ends";
        EXPECT_LT(middle.size->width, hi);
    }
}

// Qt repaints a painted item whose size changes even while it is hidden, and
// under the software renderer that costs a pass over its whole area at every
// frame: nothing hidden that paints follows the moving contour.
TEST_F(ShellViewTests, HiddenPaintedItemsStayStillWhileTheContourMoves) {
    harness->render();
    auto* root = harness->view().rootObject();
    ASSERT_TRUE(root);
    const auto painted = root->findChildren<SurfaceDirectPaintedItem*>();
    ASSERT_FALSE(painted.isEmpty());
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 0ms);
    for (int frame = 0; frame < 40 && harness->model().renderedMotion().value().contourInFlight; ++frame) {
        std::vector<QSizeF> before;
        for (auto* item : painted) before.push_back(item->size());
        harness->advance(16ms);
        harness->render();
        for (std::size_t index = 0; index < before.size(); ++index) {
            auto* item = painted[static_cast<qsizetype>(index)];
            if (!item->isVisible()) {
                EXPECT_EQ(item->size(), before[index]) << item->objectName().toStdString() << " at frame " << frame;
            }
        }
    }
    EXPECT_FALSE(harness->model().renderedMotion().value().contourInFlight) << "the morph ended";
}

QAccessibleInterface* accessible(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

TEST_F(ShellViewTests, SurfaceAndDialogsCarryTheirAccessibleNamesAndRoles) {
    // In a run of its own: it reads the views' accessible interfaces.
    inAFreshRun([&] {
        harness->render();
        harness->model().setProductLanguage(product::ProductLanguage::simplifiedChinese);
        harness->render();
        auto* surface = accessible(harness->item("tessory.surface.preview"));
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->role(), QAccessible::Grouping);
        EXPECT_EQ(surface->text(QAccessible::Name), QStringLiteral("Tessory Surface"));
        EXPECT_EQ(PanelModel::boundary().value(QStringLiteral("channelLabel")).toString(), QStringLiteral("preview"))
            << "the shell is handed the preview boundary, whose channel names it";
        // Its value is the build channel's text; the description carries it
        // before the hint, where the desktop's accessibility bus reads it.
        EXPECT_EQ(harness->item("tessory.surface.preview")->property("accessibleValue").toString(),
                  QStringLiteral("Tessory · 正式版"));
        EXPECT_EQ(surface->text(QAccessible::Value), QStringLiteral("Tessory · 正式版"));
        EXPECT_EQ(surface->text(QAccessible::Description),
                  QStringLiteral("Tessory · 正式版\n悬停展开完整面板；点击头像打开我的 Tessory"));
        // The surface itself offers no stage action; its content does: at
        // presence the default one alone.
        if (auto* own = surface->actionInterface()) {
            EXPECT_FALSE(own->actionNames().contains(QAccessibleActionInterface::pressAction()));
            EXPECT_FALSE(own->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        }
        auto* stage = accessible(harness->item("tessory.surface.stage-actions"));
        ASSERT_TRUE(stage);
        auto* actions = stage->actionInterface();
        ASSERT_TRUE(actions);
        EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

        // The stage actions pass their contracts: open Quick from presence only
        // (the request then goes on to the control centre), the control centre
        // only from Quick, which never rests; at the control centre nothing is
        // offered, and performing anything asks for nothing.
        actions->doAction(QStringLiteral("打开控制中心"));
        EXPECT_EQ(harness->assistiveRequests, 0) << "opening the control centre is not offered at presence";
        harness->displays.mouse = {640, 795};
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(harness->assistiveRequests, 1);
        harness->advance(2s);
        EXPECT_EQ(harness->model().state().stage, SurfaceStage::controlCenter);
        EXPECT_TRUE(actions->actionNames().isEmpty());
        actions->doAction(QAccessibleActionInterface::pressAction());
        actions->doAction(QStringLiteral("打开控制中心"));
        EXPECT_EQ(harness->assistiveRequests, 1) << "both are refused at the control centre";
        EXPECT_EQ(surface->text(QAccessible::Description),
                  QStringLiteral("Tessory · 正式版\n鼠标留在面板内保持展开；移出收起；所有页面在本面板内切换"));

        // The quit confirmation: a dialog with two buttons named by their labels;
        // the page and rail behind it are not announced.
        harness->model().setProductLanguage(product::ProductLanguage::english);
        harness->coordinator->requestUserQuit();
        harness->render();
        auto* dialog = accessible(harness->item("tessory.quit.confirmation"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Quit Tessory"));
        for (const auto& [name, source] : {std::pair{"tessory.quit.cancel", "取消"},
                                           std::pair{"tessory.quit.confirm", "退出"}}) {
            auto* button = accessible(harness->item(name));
            ASSERT_TRUE(button) << name;
            EXPECT_EQ(button->role(), QAccessible::Button) << name;
            const auto english = product::ProductStrings::text(source, product::ProductLanguage::english).str();
            EXPECT_EQ(button->text(QAccessible::Name).toStdString(), english) << name;
            EXPECT_NE(english, source) << name << " has its English text";
        }
        EXPECT_FALSE(harness->item("pageFrame")->isEnabled());
        {
            // The two answers stand 20 apart.
            auto* cancel = harness->item("tessory.quit.cancel");
            auto* confirm = harness->item("tessory.quit.confirm");
            ASSERT_TRUE(cancel && confirm);
            const double gap = confirm->mapToScene(QPointF(0, 0)).x() - cancel->mapToScene(QPointF(cancel->width(), 0)).x();
            EXPECT_NEAR(gap, 20, 0.5);
        }
        accessible(harness->item("tessory.quit.cancel"))->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        harness->advance(0ms);
        EXPECT_FALSE(harness->panelModel().quit()->presented());

        // Escape in the panel closes the quit dialog, and only an open one.
        harness->coordinator->requestUserQuit();
        ASSERT_TRUE(harness->panelModel().quit()->presented());
        EXPECT_TRUE(harness->panelModel().escape());
        EXPECT_FALSE(harness->panelModel().quit()->presented());
        EXPECT_FALSE(harness->panelModel().escape());
    });
}

// The quit card is made the first time the quit is asked, not with the
// expanded content (its items were a part of the first opening's making,
// and its blurred shadow cost a frame of tens of milliseconds there); its
// shadow is painted for a card that shows, darkens the scrim under the card
// once shown, and the card is kept, hidden, once the quit is cancelled.
TEST_F(ShellViewTests, TheQuitCardsShadowIsPaintedOnlyOnceTheCardShows) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    ASSERT_EQ(harness->model().state().stage, SurfaceStage::controlCenter);
    harness->render();
    ASSERT_TRUE(harness->item("quitConfirmationLoader"));
    EXPECT_FALSE(harness->item("tessory.quit.confirmation.scrim")) << "the quit card was made before the quit was asked";
    EXPECT_FALSE(harness->item("tessory.quit.shadow"));

    harness->coordinator->requestUserQuit();
    harness->render();
    auto* shadow = harness->item("tessory.quit.shadow");
    ASSERT_TRUE(shadow);
    ASSERT_TRUE(shadow->isVisible());
    const QImage image = harness->render();
    EXPECT_EQ(shadow->property("paintedFor").toSizeF(), shadow->size());
    auto* card = harness->item("tessory.quit.confirmation");
    ASSERT_TRUE(card);
    const QPointF bottom = card->mapToScene(QPointF(card->width() / 2, card->height() + 6));
    const QPointF aside = card->mapToScene(QPointF(card->width() / 2, card->height() + 60));
    const auto dpr = image.devicePixelRatio();
    const QColor under = image.pixelColor((bottom * dpr).toPoint());
    const QColor away = image.pixelColor((aside * dpr).toPoint());
    EXPECT_LT(under.lightness(), away.lightness()) << "no shadow under the card";

    harness->panelModel().quit()->cancel();
    harness->render();
    auto* scrim = harness->item("tessory.quit.confirmation.scrim");
    ASSERT_TRUE(scrim) << "the card is kept once made";
    EXPECT_FALSE(scrim->isVisible());
}

// The quit card asks its question in the panel's headline size, the one the
// account dialogs' titles use, while it asks and once the quit is committed.
TEST_F(ShellViewTests, TheQuitQuestionIsDrawnInTheHeadlineSize) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->coordinator->requestUserQuit();
    harness->render();
    auto* question = harness->item("tessory.quit.question");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->property("font").value<QFont>().pixelSize(), AccountInteractionChoice::kHeadlinePixelSize);
    harness->coordinator->confirmUserQuit();
    harness->render();
    EXPECT_EQ(question->property("font").value<QFont>().pixelSize(), AccountInteractionChoice::kHeadlinePixelSize)
        << "quitting";
}

// Once the quit is confirmed the card stays over the page, saying it is
// quitting, and the page and rail take no input until the surface hides:
// the card follows whether the confirmation holds the surface, not whether
// it still asks.
TEST_F(ShellViewTests, TheCommittedQuitKeepsItsCardOverADisabledPage) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->coordinator->requestUserQuit();
    harness->render();
    auto* scrim = harness->item("tessory.quit.confirmation.scrim");
    ASSERT_TRUE(scrim);
    EXPECT_TRUE(scrim->isVisible());
    EXPECT_FALSE(harness->item("pageFrame")->isEnabled());
    harness->coordinator->confirmUserQuit();
    harness->render();
    ASSERT_FALSE(harness->panelModel().quit()->presented());
    ASSERT_TRUE(harness->panelModel().quit()->holdsSurface());
    EXPECT_TRUE(scrim->isVisible()) << "the quitting card was taken away before the surface hid";
    EXPECT_TRUE(harness->item("tessory.quit.confirmation")->isVisible());
    EXPECT_FALSE(harness->item("pageFrame")->isEnabled()) << "the page took input while quitting";
}

// Return pressed on the open quit card cancels the quit.
TEST_F(ShellViewTests, ReturnOnTheQuitCardCancelsTheQuit) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->coordinator->requestUserQuit();
    harness->render();
    auto* scrim = harness->item("tessory.quit.confirmation.scrim");
    ASSERT_TRUE(scrim && scrim->isVisible());
    ASSERT_TRUE(harness->panelModel().quit()->presented());
    // A key reaches the shell only through the window's focus item, which it
    // has once the server has activated the window: wait for that, not a time.
    harness->view().requestActivate();
    const auto activation = std::chrono::steady_clock::now() + 10s;
    while (!harness->view().activeFocusItem() && std::chrono::steady_clock::now() < activation)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(harness->view().activeFocusItem()) << "the shell's window was never activated";
    harness->render();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QGuiApplication::sendEvent(&harness->view(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QGuiApplication::sendEvent(&harness->view(), &release);
    harness->advance(0ms);
    EXPECT_FALSE(harness->panelModel().quit()->presented());
    EXPECT_FALSE(harness->panelModel().quit()->holdsSurface());
    harness->render();
    EXPECT_FALSE(scrim->isVisible());
}

// While a notes write's result is unconfirmed the quit card says so under
// its question, whole, in the panel's language, on both screens; with the
// notes confirmed again the line goes. Drawn where TESSORY_SHELL_SCREENSHOTS
// points as quit-notes-warning-LANGUAGE-SIZE.png.
TEST(ShellViewQuitCardTests, TheQuitCardWarnsOfAnUnconfirmedNotesWrite) {
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const auto& [language, code] : {std::pair{product::ProductLanguage::english, "en"},
                                             std::pair{product::ProductLanguage::simplifiedChinese, "zh"}}) {
            const std::string picture = std::string(code) + "-" + std::to_string(screen.width()) + "x" +
                                        std::to_string(screen.height());
            SCOPED_TRACE(picture);
            tessory::testing::TemporaryDirectory folder{"tessory-quit-notes", tessory::testing::Backing::privateChain};
            platform::ManualTaskRuntime runtime;
            auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
            provider->onSave = [](const notes::WorkspaceNote&, const std::string&) -> notes::WorkspaceNote {
                throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
            };
            ShellViewHarness harness(nullptr, {}, {}, screen, [&](PanelModel::Actions& actions) {
                actions.notes.makeController = [&runtime, provider, path = folder.path()] {
                    return notes::WorkspaceNotesController::create(
                        {runtime.runtime, provider, storage::QuickNoteStore(path), true});
                };
            });
            ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
            harness.launch();
            harness.model().setProductLanguage(language);
            harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
            // A save whose result is unknown.
            auto* notes = harness.panelModel().notes();
            auto* controller = notes->controller();
            ASSERT_TRUE(controller);
            controller->refresh();
            runtime.runUntilIdle();
            controller->save(notes::testing::editableNote("a"), "changed");
            runtime.runUntilIdle();
            ASSERT_TRUE(controller->needsReconciliation()) << controller->notice().value_or("no notice");

            harness.coordinator->requestUserQuit();
            const QImage image = harness.render();
            auto* warning = harness.item("tessory.quit.notes-warning");
            ASSERT_TRUE(warning);
            EXPECT_TRUE(warning->isVisible());
            const QString expected = language == product::ProductLanguage::english
                ? QStringLiteral("The Notes operation result is unconfirmed. Quitting will not resubmit it; read and "
                                 "verify before your next change.")
                : QStringLiteral("备忘录操作结果尚未确认。退出不会重新提交；下次修改前请先读取并核对。");
            EXPECT_EQ(warning->property("plainText").toString(), expected);
            EXPECT_FALSE(warning->property("truncated").toBool()) << "the warning is shown whole";
            auto* card = harness.item("tessory.quit.confirmation");
            ASSERT_TRUE(card);
            const QRectF warningBox = warning->mapRectToItem(card, QRectF(0, 0, warning->width(), warning->height()));
            EXPECT_TRUE(QRectF(0, 0, card->width(), card->height()).contains(warningBox)) << "inside the card";
            if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
                image.save(QString::fromUtf8(keep) + "/quit-notes-warning-" + QString::fromStdString(picture) + ".png");

            controller->refresh();
            runtime.runUntilIdle();
            harness.render();
            EXPECT_FALSE(warning->isVisible()) << "the notes were read again";
        }
    }
}

// With no signed-in user the strip's leading end is the guest: the portrait,
// the name and, where it fits, the status, no ring; pressed, it opens the
// user's profile over the home page and the control centre with it.
TEST_F(ShellViewTests, TheStripsIdentityIsTheGuestAndOpensTheProfile) {
    // In a run of its own: it reads the views' accessible interfaces.
    inAFreshRun([&] {
        harness->model().setProductLanguage(product::ProductLanguage::english);
        harness->render();
        const auto identity = harness->panelModel().compact()->identity();
        EXPECT_EQ(identity.value("name").toString(), QStringLiteral("My Tessory"));
        EXPECT_EQ(identity.value("status").toString(), QStringLiteral("Signed out"));
        EXPECT_EQ(identity.value("help").toString(), QStringLiteral("My Tessory · Signed out"));
        EXPECT_EQ(identity.value("face").toString(), QStringLiteral("portrait"));
        EXPECT_EQ(identity.value("light").toString(), QStringLiteral("none")) << "only a signed-in user's avatar is lit";
        EXPECT_TRUE(identity.value("showsStatus").toBool()) << "the budget gave the status its room";
        auto* status = harness->item("compactIdentityStatus");
        auto* ring = harness->item("compactAvatarRing");
        ASSERT_TRUE(status && ring);
        EXPECT_TRUE(status->isVisible());
        EXPECT_FALSE(ring->isVisible());
        // The guest's whole identity fits the strip, which fits the contour.
        auto* button = harness->item("tessory.user.compact-identity");
        auto* strip = harness->item("compactLayer");
        ASSERT_TRUE(button && strip);
        const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF stripBox = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        EXPECT_GE(buttonBox.left(), stripBox.left() - 0.5);
        EXPECT_LE(buttonBox.right(), stripBox.right() + 0.5);
        EXPECT_LE(status->mapRectToScene(QRectF(0, 0, status->width(), status->height())).right(), buttonBox.right() + 0.5);

        auto* pressed = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(pressed && pressed->actionInterface());
        EXPECT_EQ(pressed->role(), QAccessible::Button);
        EXPECT_EQ(pressed->text(QAccessible::Name), QStringLiteral("My Tessory"));
        EXPECT_EQ(pressed->text(QAccessible::Value), QStringLiteral("Signed out")) << "the status is the identity's value";
        EXPECT_EQ(pressed->text(QAccessible::Description), QStringLiteral("My Tessory · Signed out"));
        // The row around it is a group with no name of its own to speak.
        auto* row = QAccessible::queryAccessibleInterface(harness->item("tessory.surface.compact-facts"));
        ASSERT_TRUE(row);
        EXPECT_NE(row->text(QAccessible::Name), QStringLiteral("tessory.surface.compact-facts"));
        harness->displays.mouse = {640, 795};
        pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        harness->advance(2s);
        EXPECT_TRUE(harness->model().workspaceUserProfilePresented());
        EXPECT_EQ(harness->model().productPage(), "home");
        EXPECT_EQ(harness->model().state().stage, SurfaceStage::controlCenter);
        EXPECT_EQ(harness->assistiveRequests, 1);
    });
}

QQuickWindow* helpTipWindow(QQuickItem* loader) {
    return loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
}

void movePointer(QQuickView& view, QPointF scenePoint) {
    QMouseEvent move(QEvent::MouseMove, scenePoint, view.mapToGlobal(scenePoint), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QGuiApplication::sendEvent(&view, &move);
}

// The strip's help as a tip: its own small window below the element the
// pointer rests on (the panel's window covers only the strip's contour), made
// only when a tip first shows, gone when the pointer leaves or the strip
// stops taking the pointer as the surface expands.
TEST_F(ShellViewTests, HoveringTheStripShowsItsHelpTipBelowIt) {
    harness->model().setProductLanguage(product::ProductLanguage::english);
    harness->render();
    auto* strip = harness->item("compactLayer");
    auto* loader = harness->item("compactHelpTip");
    auto* identity = harness->item("tessory.user.compact-identity");
    ASSERT_TRUE(strip && loader && identity);
    EXPECT_FALSE(helpTipWindow(loader)) << "no tip window before a tip shows";
    // The delay is the rules' constant (their own test holds it); here it
    // does not keep the test waiting.
    strip->setProperty("helpDelay", 0);

    // The pointer moves onto the identity until the tip shows: a first move
    // made while the strip's hover handling is still being set up (a
    // program's first view, slower under the sanitizers) is not delivered as
    // a hover, as a pointer resting there would not be.
    const QPointF middle = identity->mapToScene(QPointF(identity->width() / 2, identity->height() / 2));
    ASSERT_TRUE(tessory::testing::waitUntil(
        [&] {
            if (helpTipWindow(loader) && helpTipWindow(loader)->isVisible()) return true;
            movePointer(harness->view(), middle + QPointF(0.5, 0));
            movePointer(harness->view(), middle);
            return false;
        },
        "the identity's tip shows"));
    // The identity is a button in the panel's look: no plate at rest, a
    // white plate under the pointer.
    auto* plate = harness->item("compactIdentityPlate");
    ASSERT_TRUE(plate);
    const auto plateAlpha = [&] { return plate->property("color").value<QColor>().alphaF(); };
    EXPECT_TRUE(tessory::testing::waitUntil([&] { return plateAlpha() > 0; }, "the hovered identity shows its plate"));
    EXPECT_EQ(plate->property("color").value<QColor>().rgb() & 0xFFFFFF, 0xFFFFFFu) << "in white";
    auto* tip = helpTipWindow(loader);
    auto* text = tip->findChild<QQuickItem*>(QStringLiteral("compactHelpTipText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("My Tessory · Signed out"));
    EXPECT_EQ(tip->flags() & Qt::ToolTip, Qt::ToolTip);
    EXPECT_TRUE(tip->flags().testFlag(Qt::WindowTransparentForInput)) << "the tip never takes the pointer";
    // Below the element, centred on it, on the screen.
    const QPointF identityOnScreen = identity->mapToGlobal(QPointF(0, 0));
    EXPECT_NEAR(tip->y(), identityOnScreen.y() + identity->height() + 6, 1);
    EXPECT_NEAR(tip->x() + tip->width() / 2.0, identityOnScreen.x() + identity->width() / 2, 1);
    const QRect screen = tip->screen()->geometry();
    EXPECT_TRUE(screen.contains(tip->geometry())) << "inside the screen";
    const QRect placed = tip->geometry();
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
        tip->grabWindow().save(QString::fromUtf8(keep) + "/presence-help-tip.png");

    movePointer(harness->view(), QPointF(5, 400));
    EXPECT_TRUE(tessory::testing::waitUntil([&] { return !tip->isVisible(); }, "the tip goes with the pointer"));
    EXPECT_TRUE(tessory::testing::waitUntil([&] { return plateAlpha() == 0; }, "at rest the identity has no plate"));

    // Back on the identity: the tip is mapped in its place, not where it last
    // stood and then moved (mapped over the pointer, it would take the
    // pointer from the strip and blink while the pointer rests).
    std::vector<QRect> mappedAt;
    const auto mapped = QObject::connect(tip, &QWindow::visibleChanged, [&](bool visible) {
        if (visible) mappedAt.push_back(tip->geometry());
    });
    movePointer(harness->view(), middle);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return tip->isVisible(); }, "the tip shows again"));
    QObject::disconnect(mapped);
    ASSERT_EQ(mappedAt.size(), 1u);
    EXPECT_EQ(mappedAt.front(), placed) << "mapped where it belongs";
    EXPECT_EQ(tip->geometry(), placed);

    // Then the surface expands: the strip fades out and stops taking the
    // pointer, and the tip goes with it.
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->render();
    EXPECT_FALSE(strip->isEnabled());
    EXPECT_FALSE(tip->isVisible());
}

// On the home page of the open control centre the language guide points at
// the rail's language button: its pointer's tip 3 points left of the button,
// level with its middle, at its widest. It goes when dismissed, and may not
// appear while the quit dialog is open or off the home page.
TEST_F(ShellViewTests, LanguageGuidePointsAtTheLanguageButtonUntilDismissed) {
    // In a run of its own: it reads the views' accessible interfaces.
    inAFreshRun([&] {
        auto* callout = openEnglishHome();
        // Drawn by a repeater: found among the items, not the objects.
        auto* button = tessory::testing::findItem(harness->view().rootObject(), "tessory.workspace.language-toggle");
        ASSERT_TRUE(callout);
        ASSERT_TRUE(button);
        EXPECT_TRUE(harness->panelModel().rail()->languageGuideMayAppear());
        EXPECT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the callout is drawn"));
        harness->render();
        const QRectF pointed = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF drawn = callout->mapRectToScene(QRectF(0, 0, callout->width(), callout->height()));
        EXPECT_NEAR(drawn.right(), pointed.left() - 3, 0.5);
        EXPECT_NEAR(drawn.center().y(), pointed.center().y(), 0.5);
        EXPECT_DOUBLE_EQ(callout->width(), 272);
        // Under the bubble's lower edge its shadow darkens what it stands over
        // (black at 0.29, blurred 8, 3 points down); the pointer is the bubble's colour.
        {
            auto* bubbleShadow =
                tessory::testing::findItem(harness->view().rootObject(), "tessory.workspace.language-guide.shadow");
            ASSERT_TRUE(bubbleShadow) << "the callout casts no shadow";
            const QImage shaded = harness->render();
            bubbleShadow->setVisible(false);
            const QImage bare = harness->render();
            bubbleShadow->setVisible(true);
            const qreal ratio = shaded.devicePixelRatio();
            const QPoint below((drawn.center().x() - 20) * ratio, (drawn.bottom() + 3) * ratio);
            ASSERT_TRUE(shaded.rect().contains(below));
            const auto lightness = [&](const QImage& image) { return QColor(image.pixel(below)).lightness(); };
            EXPECT_LT(lightness(shaded), lightness(bare)) << "nothing darker under the bubble";
        }
        auto* calloutInterface = QAccessible::queryAccessibleInterface(callout);
        ASSERT_TRUE(calloutInterface);
        EXPECT_EQ(calloutInterface->text(QAccessible::Name),
                  QStringLiteral("Click the language button to switch between English and 中文."));
        // The callout says what the button does: the button draws no tip beside
        // it meanwhile, and says its help to assistive technologies still.
        auto* buttonTip = tessory::testing::findItem(button, "tessory.help");
        ASSERT_TRUE(buttonTip);
        EXPECT_EQ(buttonTip->property("text").toString(), QString());
        auto* buttonInterface = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(buttonInterface);
        // Its value (the chosen language) first, where the bus reads it, then its help.
        EXPECT_EQ(buttonInterface->text(QAccessible::Description),
                  button->property("accessibleValue").toString() + QStringLiteral("\nSwitch to Simplified Chinese"));

        // Gated by what else the panel shows: the quit dialog withdraws it.
        harness->coordinator->requestUserQuit();
        harness->advance(0ms);
        EXPECT_FALSE(harness->panelModel().rail()->languageGuideMayAppear());
        EXPECT_FALSE(harness->panelModel().guides()->languageGuideShown());
        harness->render();
        EXPECT_DOUBLE_EQ(callout->opacity(), 0) << "withdrawn at once, with no fade of its own";
        harness->coordinator->cancelUserQuitIfPresented();
        harness->advance(0ms);
        EXPECT_TRUE(harness->panelModel().rail()->languageGuideMayAppear());
        EXPECT_TRUE(harness->panelModel().guides()->languageGuideShown()) << "the hour runs from its appearance";

        // "Got it", pressed as an assistive technology would.
        auto* acknowledge = QAccessible::queryAccessibleInterface(
            tessory::testing::findItem(harness->view().rootObject(), "tessory.workspace.language-guide.acknowledge"));
        ASSERT_TRUE(acknowledge && acknowledge->actionInterface());
        EXPECT_EQ(acknowledge->role(), QAccessible::Button);
        EXPECT_EQ(acknowledge->text(QAccessible::Name), QStringLiteral("Got it"));
        acknowledge->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(harness->panelModel().guides()->languageGuideShown());
        EXPECT_TRUE(tessory::testing::waitUntil([&] { return !callout->isVisible(); }, "the callout is gone"));
        EXPECT_EQ(buttonTip->property("text").toString(), QStringLiteral("Switch to Simplified Chinese"))
            << "the button's tip is back with the callout gone";

        // Another page never shows it.
        harness->coordinator->openProductPage("friends");
        harness->advance(2s);
        EXPECT_FALSE(harness->panelModel().rail()->languageGuideMayAppear());
    });
}

// While the language guide stands on the home, it is read alone: the pointer
// resting on another control opens no tip; with the guide gone, it does.
TEST_F(ShellViewTests, NoOtherTipOpensWhileTheLanguageGuideShows) {
    auto* callout = openEnglishHome();
    ASSERT_TRUE(callout);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the callout is drawn"));
    auto* control = tessory::testing::findItem(harness->view().rootObject(), "tessory.workspace.arrangement-toggle");
    ASSERT_TRUE(control);
    auto* tip = tessory::testing::findItem(control, "tessory.help");
    ASSERT_TRUE(tip);
    ASSERT_FALSE(tip->property("text").toString().isEmpty());
    const auto rest = [&] {
        // The pointer rests on the control, as its hover handler reports it,
        // for longer than the tip waits.
        tip->setProperty("shown", true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(
                                                                  tip->property("delay").toInt() + 400);
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool opened = tip->property("showing").toBool();
        tip->setProperty("shown", false);
        QCoreApplication::processEvents();
        return opened;
    };
    EXPECT_FALSE(rest()) << "a tip opens beside the language guide";
    EXPECT_TRUE(callout->isVisible()) << "the guide went";
    harness->panelModel().guides()->acknowledgeLanguageGuide();
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return !callout->isVisible(); }, "the callout is gone"));
    EXPECT_TRUE(rest()) << "no tip with the guide gone";
}

// A panel closed and opened again shows what its first opening made: the
// plugin list, the cards' headings and the language guide's painted shadow
// stay as they were while it is closed, rather than being made (and painted)
// again in the frames of the next opening.
TEST_F(ShellViewTests, OpeningAgainKeepsWhatTheFirstOpeningMade) {
    auto* callout = openEnglishHome();
    ASSERT_TRUE(callout);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the language guide"));
    harness->render();
    auto* root = harness->view().rootObject();
    const QPointer<QQuickItem> plugins = tessory::testing::findItem(root, "tessory.workspace.plugin-catalog");
    const QPointer<QQuickItem> heading = tessory::testing::findItem(root, "tessory.workspace.heading.notes");
    const QPointer<QQuickItem> shadow = tessory::testing::findItem(root, "tessory.workspace.language-guide.shadow");
    ASSERT_TRUE(plugins && heading && shadow);
    ASSERT_FALSE(heading->childItems().isEmpty());
    const QPointer<QQuickItem> headingContent = heading->childItems().first()->property("item").value<QQuickItem*>();
    ASSERT_TRUE(headingContent) << "the heading's content is made";
    int shadowResized = 0;
    QObject::connect(shadow, &QQuickItem::widthChanged, [&] { ++shadowResized; });
    QObject::connect(shadow, &QQuickItem::heightChanged, [&] { ++shadowResized; });
    const QSizeF shadowSize(shadow->width(), shadow->height());

    // Each way drawn frame by frame, as the panel's frames draw it; while
    // the panel is closed the language button stands elsewhere (the guide
    // follows the button wherever the morph takes it).
    auto* overlay = harness->item("languageGuideOverlay");
    ASSERT_TRUE(overlay);
    const QRectF buttonFrame = overlay->property("anchorRect").toRectF();
    for (const auto stage : {SurfaceStage::presence, SurfaceStage::controlCenter}) {
        for (int frame = 0; frame < 12; ++frame) {
            harness->request(SurfaceRequest::request(stage), 17ms);
            harness->render();
        }
        if (stage == SurfaceStage::presence) {
            ASSERT_FALSE(callout->isVisible());
            overlay->setProperty("anchorRect", QRectF(120, buttonFrame.y(), buttonFrame.width(), buttonFrame.height()));
            harness->render();
            ASSERT_LT(callout->width(), 272) << "the callout follows the button";
            overlay->setProperty("anchorRect", buttonFrame);
        }
    }
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the language guide again"));
    harness->render();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(plugins) << "the plugin list was made again";
    EXPECT_EQ(tessory::testing::findItem(root, "tessory.workspace.plugin-catalog"), plugins.data());
    EXPECT_TRUE(headingContent) << "the notes heading was made again";
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadowResized, 0) << "the shadow's canvas was resized, which clears it for a new paint";
    EXPECT_EQ(QSizeF(shadow->width(), shadow->height()), shadowSize);
}

// The language guide's blurred shadow is painted once for its size and kept
// while the callout hides: the panel closed and opened again draws the kept
// shadow, where a repaint cost the settling frame of each opening about 15 ms.
TEST_F(ShellViewTests, TheLanguageGuidesShadowIsPaintedOnceAndKeptWhileHidden) {
    auto* callout = openEnglishHome();
    auto* shadow = tessory::testing::findItem(harness->view().rootObject(), "tessory.workspace.language-guide.shadow");
    ASSERT_TRUE(callout);
    ASSERT_TRUE(shadow);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the callout is drawn"));
    harness->render();
    EXPECT_EQ(shadow->property("paintedFor").toSizeF(), shadow->size()) << "painted for its size";

    // Each paint starts this timer; it is read after the callout showed again.
    QTimer painted;
    painted.setInterval(3'600'000);
    ASSERT_TRUE(QObject::connect(shadow, SIGNAL(paint(QRect)), &painted, SLOT(start())));
    // The panel closes to the strip and opens again.
    harness->request(SurfaceRequest::showPresence(), 2s);
    harness->render();
    ASSERT_FALSE(shadow->isVisible()) << "the closed panel shows no callout";
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    ASSERT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the callout is drawn again"));
    harness->render();
    harness->render();
    EXPECT_FALSE(painted.isActive()) << "the shadow was painted again at the same size";

    // The kept shadow still darkens what the bubble stands over.
    const QRectF drawn = callout->mapRectToScene(QRectF(0, 0, callout->width(), callout->height()));
    const QImage shaded = harness->render();
    shadow->setVisible(false);
    const QImage bare = harness->render();
    shadow->setVisible(true);
    const qreal ratio = shaded.devicePixelRatio();
    const QPoint below((drawn.center().x() - 20) * ratio, (drawn.bottom() + 3) * ratio);
    ASSERT_TRUE(shaded.rect().contains(below));
    EXPECT_LT(QColor(shaded.pixel(below)).lightness(), QColor(bare.pixel(below)).lightness())
        << "nothing darker under the bubble once shown again";
    EXPECT_FALSE(painted.isActive()) << "hidden and shown at the same size, the shadow was painted again";
}

// A page that has its component is drawn by it, found by the page's name,
// as the body of its frame; a page without one shows its title alone.
TEST_F(ShellViewTests, PageFrameLoadsAPageComponentByName) {
    // A stand-in for the friends page, only while this test runs.
    struct StandInPages {
        const QString file = QStringLiteral(TESSORY_TEST_PAGES_RESOURCE);
        bool registered = QResource::registerResource(file);
        ~StandInPages() {
            if (registered) QResource::unregisterResource(file);
        }
    } standIn;
    ASSERT_TRUE(standIn.registered) << standIn.file.toStdString();
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->coordinator->openProductPage("friends");
    harness->advance(2s);
    ASSERT_EQ(harness->model().productPage(), "friends");
    harness->render();
    harness->advance(100ms);
    const QImage image = harness->render();
    auto* page = harness->item("stand-in friends page");
    ASSERT_TRUE(page) << "the frame did not load the page's component";
    EXPECT_TRUE(page->isVisible());
    const QPointF centre = page->mapToScene(QPointF(page->width() / 2, page->height() / 2));
    EXPECT_EQ(QColor(image.pixel(centre.toPoint())).name(), QStringLiteral("#3050a0"));
    // Its natural size reached the model, in whole points: the body with its
    // 4-point margins, and the panel with the title row, the divider and the
    // page's insets around the body's viewport.
    const auto body = harness->model().pageBodyNaturalSize();
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, QSizeF(301, 208));
    const auto natural = harness->model().pagePanelNaturalSize();
    ASSERT_TRUE(natural);
    EXPECT_EQ(*natural, QSizeF(349, 28 + 16 + 1 + 16 + 208));

    harness->coordinator->openProductPage("sharing");
    harness->advance(2s);
    harness->render();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(harness->item("stand-in friends page"));
    EXPECT_TRUE(harness->item("pageTitleRow")->isVisible());
    EXPECT_EQ(harness->item("pageTitle")->property("text").toString(), QStringLiteral("Friend account sharing"));
}

// The symbol rendering chosen in the settings reaches the drawn icons: with
// the palette the secondary layer of the rail's settings icon (the gear's
// hub) is drawn lighter, and the layers are told apart by the commands.
TEST_F(ShellViewTests, TheChosenRenderingLightensTheIconsSecondaryLayer) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    QQuickItem* gear = nullptr;
    const std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (!item || gear) return;
        if (item->objectName() == QStringLiteral("iconButtonIcon") && item->isVisible() &&
            item->property("role").toString() == QStringLiteral("settings")) {
            gear = item;
            return;
        }
        for (auto* child : item->childItems()) find(child);
    };
    find(harness->view().rootObject());
    ASSERT_TRUE(gear) << "no settings icon on the control centre";
    const auto commands = gear->property("commands").toList();
    std::vector<double> layers;
    for (qsizetype i = 0; i + 6 < commands.size(); i += 7)
        if (commands[i].toInt() == 4) layers.push_back(commands[i + 5].toDouble());
    EXPECT_EQ(layers, (std::vector<double>{0, 1})) << "the gear, then its secondary hub";

    // The drawn ink of the icon: the sum of its pixels' alpha-weighted brightness.
    const auto ink = [&](const char* name) {
        harness->advance(100ms);
        const QImage image = harness->render();
        if (const char* shots = std::getenv("TESSORY_SHELL_SCREENSHOTS"); shots && *shots) {
            const auto file = std::filesystem::path(shots) / (std::string("symbol-rendering-") + name + ".png");
            EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
        }
        const QRectF box = gear->mapRectToScene(QRectF(0, 0, gear->width(), gear->height()));
        double sum = 0;
        for (int y = int(box.top()); y < int(std::ceil(box.bottom())); ++y)
            for (int x = int(box.left()); x < int(std::ceil(box.right())); ++x) sum += qGray(image.pixel(x, y));
        return sum;
    };
    auto* settings = harness->panelModel().settings();
    const struct {
        int index;
        const char* name;
        double secondary;
    } rows[] = {{0, "multicolour", 1}, {1, "palette", 0.65}, {2, "hierarchical", 0.65}, {3, "monochrome", 1}};
    std::optional<double> full;
    for (const auto& row : rows) {
        settings->chooseSymbolRendering(row.index);
        harness->advance(100ms);
        EXPECT_DOUBLE_EQ(gear->property("secondaryOpacity").toDouble(), row.secondary) << row.name;
        const double drawn = ink(row.name);
        if (!full) full = drawn;
        if (row.secondary < 1) EXPECT_LT(drawn, *full * 0.99) << row.name << ": the hub is drawn lighter";
        else EXPECT_NEAR(drawn, *full, *full * 0.005) << row.name << ": one colour throughout";
    }
}

// An icon's effects (its animations and the transforms they move) are made
// the first time one plays: none of the control centre's icons holds them
// once it has opened; the pointer reaching the rail's settings button makes
// them, and the effect then moves the icon.
TEST_F(ShellViewTests, AnIconsEffectsAreMadeWhenItFirstPlaysOne) {
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness->render();
    QQuickItem* gear = nullptr;
    int icons = 0;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item) return;
        if (item->objectName() == QStringLiteral("iconButtonIcon") && item->isVisible()) {
            ++icons;
            EXPECT_FALSE(item->property("effects").value<QObject*>())
                << item->property("role").toString().toStdString() << " made its effects before playing one";
            for (const QObject* child : item->findChildren<QObject*>())
                EXPECT_FALSE(child->inherits("QQuickAbstractAnimation")) << "an animation made before it plays";
            if (item->property("role").toString() == QStringLiteral("settings")) gear = item;
        }
        for (auto* child : item->childItems()) visit(child);
    };
    visit(harness->view().rootObject());
    EXPECT_GE(icons, 5) << "the rail's icons are shown";
    ASSERT_TRUE(gear) << "no settings icon on the control centre";
    ASSERT_FALSE(gear->property("effect").toString().isEmpty()) << "the settings icon plays no effect here";

    auto* button = gear->parentItem() ? gear->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(button);
    const QPointF middle = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    ASSERT_TRUE(tessory::testing::waitUntil(
        [&] {
            if (gear->property("played").toInt() > 0) return true;
            movePointer(harness->view(), middle + QPointF(0.5, 0));
            movePointer(harness->view(), middle);
            return false;
        },
        "the settings icon plays its effect"));
    auto* effects = gear->property("effects").value<QObject*>();
    ASSERT_TRUE(effects) << "no effects made for the icon that played one";
    auto* scale = effects->property("scaleEffect").value<QObject*>();
    auto* rotation = effects->property("rotationEffect").value<QObject*>();
    ASSERT_TRUE(scale && rotation);
    EXPECT_TRUE(tessory::testing::waitUntil(
        [&] {
            return std::abs(scale->property("xScale").toDouble() - 1) > 0.01 ||
                   std::abs(rotation->property("angle").toDouble()) > 0.5 || gear->opacity() < 0.99;
        },
        "the effect moves the icon"));
}

// Every stage and every page, in both languages, on a light and a dark
// desktop; each page's frame shows its own title.
// An account dialog opened off the home (the add choice over the accounts
// overview) sizes the panel to its own measured size beside the rail, not to
// the page it replaces; closed, the page has its own size again. On the
// laptop's screen and on a large one, in both languages.
TEST_F(ShellViewTests, AnAccountDialogOffTheHomeTakesItsOwnSize) {
    harness.reset();
    const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS");
    int index = 0;
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(screen.width());
        FurnishedShell shell;
        const std::string failure =
            shell.start(screen, QStringLiteral("shell-modal-size-") + QString::number(index++));
        ASSERT_TRUE(failure.empty()) << failure;
        auto& shown = *shell.harness;
        shown.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        for (const auto& [language, code] : {std::pair{product::ProductLanguage::english, "en"},
                                             std::pair{product::ProductLanguage::simplifiedChinese, "zh"}}) {
            SCOPED_TRACE(code);
            shown.model().setProductLanguage(language);
            const auto settle = [&] {
                for (int pass = 0; pass < 3; ++pass) {
                    shell.advance(2s);
                    shown.render();
                }
            };
            shown.coordinator->openProductPage("accountOverview");
            settle();
            // The surface the contour draws (the window is the room around it).
            const auto frame = [&] {
                const auto& bounds = shown.model().presentation().bounds;
                return QSizeF(bounds.width, bounds.height);
            };
            const QSizeF page = frame();
            ASSERT_FALSE(shown.model().hasNaturalModal());

            shown.panelModel().accounts()->openOverviewAdd();
            settle();
            ASSERT_TRUE(shown.model().hasNaturalModal()) << "the add choice is open off the home";
            // The page frame's dialog (the home's accounts card has one of its own, not shown).
            QQuickItem* dialog = nullptr;
            for (auto* candidate : shown.view().rootObject()->findChildren<QQuickItem*>(QStringLiteral("tessory.account.add-choice"))) {
                if (candidate->isVisible()) dialog = candidate;
            }
            ASSERT_TRUE(dialog) << "the add choice is drawn";
            const auto modal = shown.model().modalNaturalSize();
            ASSERT_TRUE(modal) << "the dialog's size reached the model under its identity";
            // Beside the rail (its gap 12 and width 36) and within the insets.
            const double least = ProductContentFrameRules::leastContentHeight(false);
            EXPECT_DOUBLE_EQ(frame().width(), std::min(modal->width() + 12 + 36 + 44, shown.model().maximumSurfaceWidth()));
            EXPECT_DOUBLE_EQ(frame().height(),
                             std::min(std::max(modal->height(), least) + 20, shown.model().maximumSurfaceHeight()));
            EXPECT_NE(frame(), page) << "the dialog takes its own size, not the overview's";
            const QImage image = shown.render();
            // The contour is drawn at that size, and the dialog lies whole inside it.
            const auto box = drawnBox(image, 0);
            EXPECT_NEAR(box.width, frame().width(), 1);
            EXPECT_NEAR(box.height, frame().height(), 1);
            const QRectF drawn = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
            EXPECT_GE(drawn.left(), box.x - 0.5);
            EXPECT_LE(drawn.right(), box.x + box.width + 0.5);
            EXPECT_LE(drawn.bottom(), box.height + 0.5);
            if (wanted && *wanted) {
                image.save(QString::fromUtf8(wanted) + "/overview-add-choice-" + code + "-" +
                           QString::number(screen.width()) + ".png");
            }

            shown.panelModel().accounts()->closeAdd();
            settle();
            EXPECT_FALSE(shown.model().hasNaturalModal());
            EXPECT_EQ(frame(), page) << "closed, the overview has its own size again";
        }
        EXPECT_TRUE(shown.errors().isEmpty()) << shown.errors().toStdString();
    }
}

// Each size of an account dialog the model is given off the home is the
// dialog's own, laid out at its ideal width capped by the widest a page may
// be and measured there: never a height taken at the width of the page it
// replaces, nor one taken while the panel still moves. The removal question
// (its explanation wraps), the add choice and the import form (which fills
// what it is given), in both languages.
TEST_F(ShellViewTests, AnAccountDialogIsMeasuredOnlyLaidOutAtItsCappedWidth) {
    // In a run of its own: it reads the views' accessible interfaces.
    inAFreshRun([&] {
        harness.reset();
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(screen.width());
            FurnishedShell shell;
            const std::string failure = shell.start(screen, QStringLiteral("shell-modal-width-") + QString::number(screen.width()));
            ASSERT_TRUE(failure.empty()) << failure;
            auto& shown = *shell.harness;
            shown.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
            using Delivery = tessory::testing::ModalMeasurement;
            std::vector<Delivery> deliveries;
            std::optional<std::pair<std::string, QSizeF>> seen;
            QQuickItem* loader = nullptr;
            const auto observer = shown.model().addChangeObserver([&] {
                const auto modal = shown.model().modalNaturalSize();
                if (!modal) return;
                const auto identity = shown.model().modalMeasurementIdentity();
                if (seen == std::pair(identity, *modal)) return;
                seen = std::pair(identity, *modal);
                QQuickItem* dialog = loader ? loader->childItems().value(0) : nullptr;
                const double widest = ProductContentFrameRules::pageMaximumWidth(shown.model().maximumSurfaceWidth(),
                                                                                 shown.model().workspaceNavigationGap());
                const double implicit = dialog ? dialog->implicitWidth() : 0;
                const double ideal = implicit > 0 ? std::min(std::max(std::ceil(implicit), 1.0), widest) : widest;
                deliveries.push_back({*modal, dialog ? dialog->width() : 0, ideal,
                                      dialog ? std::ceil(dialog->implicitHeight()) : 0, identity});
            });
            const auto settle = [&] {
                for (int pass = 0; pass < 3; ++pass) {
                    shell.advance(1s);
                    shown.render();
                }
            };
            const std::string first = shown.model().codexAccountsDisplay().savedAccounts().at(0).id;
            const struct {
                const char* name;
                std::function<void()> open, close;
            } dialogs[] = {
                {"removal", [&] { shown.panelModel().accounts()->requestRemoval(QString::fromStdString(first)); },
                 [&] { shown.panelModel().accounts()->cancelPendingRemoval(); }},
                {"add", [&] { shown.panelModel().accounts()->openOverviewAdd(); },
                 [&] { shown.panelModel().accounts()->closeAdd(); }},
                {"import", [&] {
                     shown.panelModel().accounts()->openOverviewAdd();
                     shown.panelModel().accounts()->openImport();
                 },
                 [&] { shown.panelModel().accounts()->closeImport(); }},
            };
            for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
                shown.model().setProductLanguage(language);
                for (const auto& dialog : dialogs) {
                    SCOPED_TRACE(std::string(platform::toRaw(language)) + " " + dialog.name);
                    shown.coordinator->openProductPage("accountOverview");
                    settle();
                    for (auto* candidate : shown.view().rootObject()->findChildren<QQuickItem*>(QStringLiteral("accountDialog")))
                        loader = candidate;
                    ASSERT_TRUE(loader) << "the page frame holds the dialog's place";
                    deliveries.clear();
                    dialog.open();
                    settle();
                    ASSERT_TRUE(shown.model().hasNaturalModal());
                    ASSERT_FALSE(deliveries.empty()) << "the dialog's size reached the model";
                    tessory::testing::expectMeasuredOnlyAtTheCappedWidth(deliveries);
                    if (const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS"); wanted && *wanted) {
                        shown.render().save(QString::fromUtf8(wanted) + "/overview-dialog-" + dialog.name + "-" +
                                            QString::fromUtf8(platform::toRaw(language).data()) + "-" +
                                            QString::number(screen.width()) + ".png");
                    }
                    // It is drawn at that width, centred where the page stands.
                    EXPECT_DOUBLE_EQ(loader->width(), shown.model().modalNaturalSize()->width());
                    if (std::string(dialog.name) == "removal") {
                        // One element named by its question that holds its texts
                        // and buttons, as wide as the dialog less its margins.
                        QQuickItem* removal = nullptr;
                        for (auto* candidate : loader->findChildren<QQuickItem*>(
                                 QStringLiteral("tessory.account.remove.confirmation")))
                            if (candidate->isVisible()) removal = candidate;
                        ASSERT_TRUE(removal);
                        auto* element = accessible(removal);
                        ASSERT_TRUE(element);
                        EXPECT_EQ(element->role(), QAccessible::Grouping);
                        EXPECT_EQ(element->text(QAccessible::Name).toStdString(),
                                  product::ProductStrings::text("移除账号？", language).str());
                        EXPECT_GE(element->childCount(), 3);
                        EXPECT_DOUBLE_EQ(removal->width(), loader->width() - 40);
                    }
                    const double room = loader->parentItem() ? loader->parentItem()->width() : 0;
                    EXPECT_NEAR(loader->x(), (room - loader->width()) / 2, 1);
                    dialog.close();
                    settle();
                }
            }
            shown.model().removeChangeObserver(observer);
            EXPECT_TRUE(shown.errors().isEmpty()) << shown.errors().toStdString();
        }
    });
}

TEST_F(ShellViewTests, RendersEveryStageAndPage) {
    // Kept only where asked for; otherwise written to a private folder and removed.
    const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS");
    const bool keep = wanted && *wanted;
    const std::filesystem::path folder =
        keep ? std::filesystem::path(wanted)
             : std::filesystem::path(::testing::TempDir()) / ("shell-screenshots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct RemoveUnlessKept {
        std::filesystem::path folder;
        bool keep;
        ~RemoveUnlessKept() {
            std::error_code ignored;
            if (!keep) std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder, keep};
    const auto save = [&](const QImage& panel, const std::string& name) {
        for (const auto& [backdrop, colour] : {std::pair{"light", QColor(236, 236, 240)}, std::pair{"dark", QColor(28, 30, 36)}}) {
            QImage composed(panel.size(), QImage::Format_ARGB32);
            composed.fill(colour);
            QPainter painter(&composed);
            painter.drawImage(0, 0, panel);
            painter.end();
            const auto file = folder / (name + "-" + backdrop + ".png");
            EXPECT_TRUE(composed.save(QString::fromStdString(file.string()))) << file;
        }
    };
    // The pages as a user's machine furnishes them (the account cards, the AI
    // pages' settings, the clipboard's texts, the strip's facts, the market's
    // plugin with its actions). The shell is made again over them, and put
    // away before they end.
    FurnishedShell shell;
    harness.reset();
    struct PutAway {
        std::unique_ptr<ShellViewHarness>& shell;
        ~PutAway() {
            if (shell) {
                EXPECT_TRUE(shell->errors().isEmpty()) << shell->errors().toStdString();
            }
            shell.reset();
        }
    } putAway{harness};
    const std::string failure = shell.start(QSize(1280, 800), QStringLiteral("shell-renders-music"));
    harness = std::move(shell.harness);
    ASSERT_TRUE(failure.empty()) << failure;
    const char* pages[] = {"home",       "aiWorkspace", "settings",       "files",        "myTessory",
                           "friends",    "sharing",     "plugins",        "moduleSettings", "aiServices",
                           "permissions", "accounts",   "accountOverview", "accountQueue", "diagnostics",
                           "clipboard",  "compactFacts", "market",        "marketCalvessa"};
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        harness->model().setProductLanguage(language);
        harness->request(SurfaceRequest::request(SurfaceStage::presence), 2s);
        save(harness->render(), std::string("presence-") + code);
        // Halfway through the morph to the control centre.
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 120ms);
        save(harness->render(), std::string("morph-") + code);
        harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        for (const char* page : pages) {
            harness->coordinator->openProductPage(page);
            harness->advance(2s);
            shell.accounts.drain();
            shell.clipboardHistory.settle();
            if (std::string_view(page) == "home") { // with the language guide pointing at its button
                auto* callout = harness->item("tessory.workspace.language-guide");
                ASSERT_TRUE(callout);
                harness->render();
                EXPECT_TRUE(tessory::testing::waitUntil([&] { return callout->opacity() == 1; }, "the language guide"));
            }
            // The page's measured size reaches the model after its first
            // frame; the contour then settles on it.
            harness->render();
            harness->advance(2s);
            shell.accounts.drain();
            shell.clipboardHistory.settle();
            harness->advance(2s);
            const QImage image = harness->render();
            if (std::string_view(page) == "home") {
                // The accounts card's empty slots (three beside the three
                // saved accounts) are sunk plates in the monitor's whole
                // shape, as large as a tile's monitor, not its inner panel.
                // A slot is a delegate of the grid's repeater: found in the drawn tree.
                const std::function<QQuickItem*(QQuickItem*)> shownPlate = [&](QQuickItem* item) -> QQuickItem* {
                    if (!item || !item->isVisible()) return nullptr;
                    if (item->objectName() == QLatin1String("tessory.account.empty-slot.plate")) return item;
                    for (auto* child : item->childItems())
                        if (auto* found = shownPlate(child)) return found;
                    return nullptr;
                };
                auto* plate = shownPlate(harness->view().rootObject());
                ASSERT_TRUE(plate) << code;
                EXPECT_DOUBLE_EQ(plate->property("shadowScale").toDouble(), 0.62) << code;
                QVariant shape = plate->property("shape");
                if (shape.canConvert<QJSValue>()) shape = shape.value<QJSValue>().toVariant();
                double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
                for (const auto& step : shape.toList()) {
                    const auto point = step.toMap();
                    left = std::min(left, point.value("x").toDouble());
                    right = std::max(right, point.value("x").toDouble());
                    top = std::min(top, point.value("y").toDouble());
                    bottom = std::max(bottom, point.value("y").toDouble());
                }
                EXPECT_GT(plate->width(), 40) << code;
                EXPECT_NEAR(left, 0, 1) << code << ": the plate's shape starts inside its slot";
                EXPECT_NEAR(right, plate->width(), 1) << code << ": the plate's shape ends inside its slot";
                EXPECT_NEAR(top, 0, 1) << code;
                EXPECT_NEAR(bottom, plate->height(), 1) << code;
            }
            auto* title = harness->item("pageTitle");
            ASSERT_TRUE(title);
            if (!ProductContentFrameRules::hasPageFrame(page)) { // the home and the AI page draw themselves
                EXPECT_FALSE(harness->item("pageTitleRow")->isVisible()) << page;
                save(image, std::string("controlCenter-") + page + "-" + code);
                continue;
            }
            const QString expected = QString::fromStdString(
                product::ProductStrings::text(ProductContentFrameRules::pageTitle(harness->model().productPage()),
                                              language)
                    .str());
            EXPECT_EQ(title->property("text").toString(), expected) << page << " " << code;
            EXPECT_FALSE(expected.isEmpty()) << page;
            save(image, std::string("controlCenter-") + page + "-" + code);
        }
        harness->coordinator->requestUserQuit();
        save(harness->render(), std::string("controlCenter-quit-") + code);
        harness->coordinator->cancelUserQuitIfPresented();
        harness->advance(0ms);
    }
}

} // namespace
} // namespace tessory::app::testing
