// The promotion slot in the real panel window: under a virtual X server of its
// own, the coordinator opens the control centre on the home page, where the
// plan gives the promotion a slot beside the notes. The built-in promotion
// plays there for a while (the renderer repaints only what each of its frames
// changes), and then the screen itself, as the X server holds it, shows the
// promotion in its slot and every card of the first row painted. While the
// arrangement is unlocked there is no slot. The GUI runs
// in a child process. With TESSORY_SHELL_SCREENSHOTS set, the panel as the
// screen shows it is saved there.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/StandInNotes.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;

// How many pixels of `area` (in screen coordinates) are light: white text,
// the promotion's paper. Bare glass and an unpainted card have none.
int lightPixels(const QImage& screen, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(screen.pixel(x, y)) > 180) ++count;
        }
    }
    return count;
}

int drawThePromotionInThePanel(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("panel-promotion");

    // The notes module as the application always has one: the card beside
    // the slot shows its quick note.
    platform::ManualTaskRuntime notesRuntime;
    testing::StandInNotes notes;
    testing::RealPanelSession session(testing::preferencesIn(folder / "config"), [&](PanelModel::Actions& actions) {
        notes.furnish(actions, notesRuntime.runtime);
    });
    if (!session.showHome()) return 1;

    const auto shown = [&](const QString& objectName) -> QQuickItem* {
        QQuickItem* found = nullptr;
        session.waitFor(
            [&] {
                found = findItem(session.window->contentItem(), objectName);
                return found && found->isVisible() && found->width() > 0 && found->height() > 0;
            },
            objectName.toStdString());
        return found;
    };
    // The slot is made anew whenever the plan gives it its place again (a
    // plan recomputed while the home settles, say), so every step finds it
    // afresh instead of keeping an item that may be gone.
    const auto find = [&](const char* objectName) {
        return findItem(session.window->contentItem(), QString::fromLatin1(objectName));
    };
    expect(shown(QStringLiteral("tessory.workspace.promotion-frame")) != nullptr, "the promotion frame shows");
    expect(shown(QStringLiteral("tessory.workspace.bundled-promotion")) != nullptr, "the built-in promotion shows");
    if (QQuickItem* save = shown(QStringLiteral("tessory.workspace.notes.quick-save")))
        expect(!save->property("label").toString().isEmpty(), "the notes card offers its save button");
    if (tessory::testing::xvfbChildFailures() != 0) return tessory::testing::xvfbChildFailures();
    // About thirty frames of the story, each repainting only what it moved.
    // The panel was opened with reduced motion; the promotion plays as for
    // a user who has not asked for it, in whichever slot is current.
    session.waitFor(
        [&] {
            if (QQuickItem* view = find("tessory.workspace.promotion-slot")) view->setProperty("reduceMotion", false);
            QQuickItem* promotion = find("tessory.workspace.bundled-promotion");
            return promotion != nullptr && promotion->property("time").toDouble() > 1.0;
        },
        "the promotion plays");
    const auto onScreen = [&](QQuickItem* item) {
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(session.window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    };
    // One look at the screen: the slot and the cards found afresh, and what
    // the X server holds of them. The renderer paints in its own time, so
    // the looks repeat until all holds or the wait gives up; the last look
    // is the one checked.
    struct Look {
        QQuickItem* slot = nullptr;
        std::vector<QQuickItem*> cards;
        double firstRow = 0;
        QImage screen;
    };
    const auto look = [&] {
        Look seen;
        seen.slot = find("tessory.workspace.promotion-frame");
        for (const char* module : {"user", "weather", "music", "files", "clipboard", "plugins", "notes"}) {
            if (auto* card =
                    findItem(session.window->contentItem(), QStringLiteral("tessory.workspace.card.") + module)) {
                if (card->isVisible() && card->width() > 0) seen.cards.push_back(card);
            }
        }
        if (!seen.cards.empty()) {
            seen.firstRow = (*std::min_element(seen.cards.begin(), seen.cards.end(), [](auto* a, auto* b) {
                                return a->y() < b->y();
                            }))->y();
        }
        seen.screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        return seen;
    };
    const auto slotShows = [&](const Look& seen) {
        const QRect slotArea = onScreen(seen.slot);
        return lightPixels(seen.screen, slotArea) * 10 > slotArea.width() * slotArea.height();
    };
    const auto inFirstRow = [](const Look& seen, QQuickItem* card) { return std::abs(card->y() - seen.firstRow) <= 0.5; };
    const auto painted = [&](const Look& seen, QQuickItem* card) { return lightPixels(seen.screen, onScreen(card)) > 20; };
    // Everything the look is checked for below, so the wait ends on a look
    // of the settled home (a busy machine lays it out more than once).
    const auto holds = [&](const Look& seen) {
        if (seen.slot == nullptr || seen.cards.empty() || seen.slot->y() < seen.firstRow || !slotShows(seen)) return false;
        const QRect slotArea = onScreen(seen.slot);
        int inRow = 0;
        for (auto* card : seen.cards) {
            if (!inFirstRow(seen, card)) continue;
            ++inRow;
            if (onScreen(card).intersects(slotArea) || !painted(seen, card)) return false;
        }
        return inRow >= 2;
    };
    Look seen;
    session.waitFor(
        [&] {
            seen = look();
            return holds(seen);
        },
        "the slot and the first row are painted");
    QQuickItem* slot = seen.slot;
    expect(slot != nullptr, "the promotion frame is still there");
    if (slot == nullptr) return tessory::testing::xvfbChildFailures();
    const auto& cards = seen.cards;
    expect(!cards.empty(), "the home has cards");
    if (cards.empty()) return tessory::testing::xvfbChildFailures();
    const double firstRow = seen.firstRow;
    const QImage& screen = seen.screen;
    if (const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS"); wanted && *wanted) {
        const QRect panel = onScreen(session.window->contentItem());
        screen.copy(panel).save(QString::fromStdString((std::filesystem::path(wanted) / "dashboard-promotion-en.png").string()));
    }
    const QRect slotArea = onScreen(slot);
    expect(slot->y() >= firstRow, "the slot lies at or below the first row");
    expect(slotShows(seen), "the promotion shows in its slot");
    int firstRowCards = 0;
    for (auto* card : cards) {
        if (!inFirstRow(seen, card)) continue;
        ++firstRowCards;
        expect(!onScreen(card).intersects(slotArea), card->objectName().toStdString() + " is clear of the slot");
        expect(painted(seen, card), card->objectName().toStdString() + " is painted");
    }
    expect(firstRowCards >= 2, "the first row has its cards");

    // Rearranging, the slot gives its place up.
    session.panelModel->workspace()->toggleArrangement();
    session.waitFor(
        [&] {
            auto* frame = findItem(session.window->contentItem(), QStringLiteral("tessory.workspace.promotion-frame"));
            return frame != nullptr && !frame->isVisible();
        },
        "no slot while rearranging");
    session.panelModel->workspace()->toggleArrangement();
    return tessory::testing::xvfbChildFailures();
}

TEST(DashboardPromotionXvfbTests, ThePromotionShowsInItsSlotAndTheFirstRowStaysPainted) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(drawThePromotionInThePanel, "tessory-panel-promotion"));
}

} // namespace
} // namespace tessory::app
