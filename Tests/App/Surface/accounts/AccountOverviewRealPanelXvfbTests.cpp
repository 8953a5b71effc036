// The accounts overview on the real panel window, as a user reaches it with
// the keyboard and the pointer: under a virtual X server of its own, xdotool
// presses Tab until the overview's Manage button holds the focus (its ring
// shows) and then Tab on to the add tile, whose help shows under the pointer
// resting on it and is its description for assistive technologies. The GUI
// runs in a child process; with TESSORY_SHELL_SCREENSHOTS set, the panel is
// saved there.

#include "App/Surface/support/AccountHelpTip.hpp"
#include "App/Surface/support/KeyReleases.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceStage;
using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::runXdotool;
using tessory::testing::waitUntil;

using tessory::testing::KeyReleases;

bool ringShows(QQuickItem* root) {
    if (root == nullptr) return false;
    if (root->objectName() == QStringLiteral("focusRing") && root->isVisible()) return true;
    const auto children = root->childItems();
    return std::any_of(children.begin(), children.end(), ringShows);
}

int driveTheOverview(const std::filesystem::path& folder) {
    return testing::driveTheControlCenter(folder, "account-overview-keys", [](testing::RealPanelSession& session) {
        QAccessible::setActive(true);
        auto& world = session.world;
        // The panel takes the keyboard as a click on it would give it.
        session.coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                                    boundary::SurfaceMotionPreference::reduceMotion,
                                    boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
        world.displays.mouse = {640, 795};
        session.coordinator.openProductPage("accountOverview");
        world.scheduler.advance(1s);
        waitUntil([&] { return session.window->isActive(); }, "the panel has the keyboard");
        const auto focused = [&] {
            auto* item = session.window->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // One Tab at a time: the next goes once the window has had this one's
        // release, so a slow build never skips past the control looked for.
        const auto tabUntil = [&](const QString& name) {
            for (int step = 0; step < 40 && focused() != name; ++step) {
                bool released = false;
                KeyReleases releases(*session.window, released);
                expect(runXdotool({"key", "Tab"}), "xdotool pressed Tab");
                session.waitFor([&] { return released; }, "the window has the Tab");
            }
            return focused() == name;
        };
        // The grid is framed to the model's account grid width, and the page
        // the panel gives it holds it whole: the panel grows to the page's
        // width, so the page is the grid's width, within a point.
        {
            auto* root = session.window->contentItem();
            QQuickItem* grid = nullptr;
            QQuickItem* page = nullptr;
            const double width = session.model().workspaceAccountGridWidth();
            session.waitFor([&] {
                grid = findItem(root, QStringLiteral("tessory.account.overview-grid"));
                page = findItem(root, QStringLiteral("tessory.account.overview"));
                return grid && page && grid->width() == session.model().workspaceAccountGridWidth() &&
                       std::abs(page->width() - grid->width()) <= 1;
            }, "the overview's grid is the model's width and its page holds it");
            expect(grid && grid->width() == width && width > 224,
                   "the grid takes the model's width: " + std::to_string(grid ? grid->width() : 0) + " of " +
                       std::to_string(width));
            if (grid && page) {
                const QRectF box = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
                const QRectF room = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
                expect(box.left() >= room.left() - 0.5 && box.right() <= room.right() + 0.5,
                       "the grid lies inside its page: " + std::to_string(box.right()) + " within " +
                           std::to_string(room.right()));
            }
        }
        expect(tabUntil(QStringLiteral("tessory.account.manage")), "Tab reaches the overview's Manage");
        expect(ringShows(session.window->activeFocusItem()), "Manage draws its focus ring");

        QQuickItem* add = findItem(session.window->contentItem(), QStringLiteral("tessory.account.add-tail"));
        expect(add != nullptr && add->isVisible(), "the overview shows its add tile");
        if (add == nullptr) return;
        // Off while the account list is not yet read, the tile is passed by;
        // on, Tab reaches it after the cards.
        if (add->isEnabled()) expect(tabUntil(add->objectName()), "Tab reaches the add tile");
        const QString description = [&] {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(add);
            return face ? face->text(QAccessible::Description) : QString();
        }();
        expect(!description.isEmpty(), "the add tile tells assistive technologies what it does or why it is off");
        // The pointer follows the tile while the page settles into place.
        QPoint pointer;
        session.waitFor([&] {
            const QPoint centre =
                session.window->mapToGlobal(add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
            if (centre != pointer) {
                pointer = centre;
                expect(runXdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}),
                       "xdotool moved the pointer onto the add tile");
            }
            return tessory::testing::shownAccountHelpTip(session.window->contentItem()) == description;
        }, "the add tile's help shows under the pointer");
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            const auto until = std::chrono::steady_clock::now() + 200ms;
            session.waitFor([&] { return std::chrono::steady_clock::now() > until; }, "a frame with the tip");
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
                QString::fromUtf8(keep) + "/account-overview-real-panel-add-help.png");
        }
    });
}

TEST(AccountOverviewRealPanelXvfbTests, TabReachesTheOverviewOnThePanelAndTheAddTileSaysWhatItDoes) {
    EXPECT_TRUE(
        tessory::testing::passesUnderXvfb(driveTheOverview, "tessory-account-overview-keys", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
