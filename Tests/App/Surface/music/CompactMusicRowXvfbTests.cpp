// The strip's music row against a real media player: a stand-in MPRIS
// player on a private session bus plays, and the panel's own views on a
// virtual X server show its title at the strip's trailing end, announced as
// playing, beside the guest's identity, all inside the strip. The GUI runs in
// a child process, so the test process never holds Qt's D-Bus thread.

#include "App/Surface/support/PresenceStrip.hpp"
#include "App/Surface/support/SurfaceFakes.hpp"
#include "App/Surface/support/StandInMusicPlayer.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/base/QtCompactTextMeasure.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

using ::tessory::testing::expect;
using ::tessory::testing::findItem;
namespace xvfb = ::tessory::testing;
namespace process = ::tessory::testing::application;
using namespace std::chrono_literals;

// Drives the strip through a playing and then a paused song in the child, while the test body only
// starts the player and waits for the result. Song changes travel from the player over the bus to
// the provider, through the music controller into the panel model, and from there to the items,
// which are looked up by name and measured. Coroutines run on a manual task runtime and the
// world's timers on a scheduler, so each wait passes `pump`, which steps both. Geometry and
// accessibility are checked while the song plays, because pausing takes the row away.
int drivePresence(const std::filesystem::path& folder) {
    const ::tessory::testing::ChildGuiApplication application("strip-music");
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);

    ::tessory::app::testing::CoordinatorWorld world;
    // The real font measure has to be in place before the coordinator is made: the check of
    // `trailingWidth` further down compares for equality with a width from this same class.
    world.runtime.compactTextMeasure = std::make_shared<QtCompactTextMeasure>();
    world.makeCoordinator();
    platform::ManualTaskRuntime tasks;
    // The name given here is the one `disconnectFromBus` takes at the end, so the two must stay
    // the same.
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(process::StandInMusicPlayer::busAddress()),
                                             QStringLiteral("strip-music"));
    auto provider = std::make_shared<MprisMusicProvider>(bus, WorkspaceNativeCapabilities::platformDefault());
    PanelModel::Actions actions;
    actions.nativeModules.music = WorkspaceMusicController::create(provider, tasks.runtime);
    // The module's tasks go to the manual runtime and advance when `pump` runs it.
    actions.nativeModules.run = [&tasks](platform::Task<> task) {
        (void)platform::spawnDetached(tasks.runtime, std::move(task));
    };
    // Held by pointer so that it can be destroyed by hand, after the view is emptied and before
    // the coordinator whose surface model it was built on.
    auto panelModel = std::make_unique<PanelModel>(world.coordinator->surfaceModel(), std::move(actions));
    auto& model = world.coordinator->surfaceModel();
    QQuickView view;
    ::tessory::app::testing::showPresenceStrip(world, view, panelModel.get());
    // Ten rounds make one second of the strip's time, however quickly they pass in real time.
    const auto pump = [&] {
        tasks.runUntilIdle();
        world.scheduler.advance(100ms);
    };
    xvfb::waitUntil([&] { return view.isExposed(); }, "the strip is shown", pump);

    // The player is found, then asked to play, as the module's button would.
    xvfb::waitUntil([&] { return provider->playback().title == "First"; }, "the player is followed", pump);
    (void)platform::spawnDetached(tasks.runtime, provider->resume());
    xvfb::waitUntil([&] { return provider->playback().isPlaying; }, "the player plays", pump);

    QQuickItem* title = nullptr;
    // The item is looked up again in each round, since it may be absent at first, or present but
    // still hidden or without its text.
    xvfb::waitUntil([&] {
        title = findItem(view.rootObject(), "compactMusicTitle");
        return title && title->isVisible() && title->property("text").toString() == QStringLiteral("First");
    }, "the strip shows the playing title", pump);
    expect(model.observedMusicTitle() == std::optional<std::string>("First"), "the model holds the title");

    // A render lays the rows out as they are drawn.
    const QImage drawn = view.grabWindow();
    auto* row = findItem(view.rootObject(), "tessory.surface.compact-music");
    auto* strip = findItem(view.rootObject(), "compactLayer");
    auto* identity = findItem(view.rootObject(), "tessory.user.compact-identity");
    auto* nameText = findItem(view.rootObject(), "compactIdentityName");
    expect(row && strip && identity && nameText, "the strip's pieces are drawn");
    expect(findItem(view.rootObject(), "tessory.surface.compact-facts") != nullptr, "the strip's row has its identifier");
    // The guard keeps a missing piece from being dereferenced, so the run can still go on to the
    // pause and the teardown.
    if (row && strip && identity && nameText) {
        // The three items have their own coordinate systems, so their boxes are mapped to the
        // scene before they are compared.
        const QRectF stripBox = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const QRectF identityBox = identity->mapRectToScene(QRectF(0, 0, identity->width(), identity->height()));
        // Layout may land on fractions of a pixel, hence the tolerance: an identity that ends at
        // 120 needs a row that starts between 135.5 and 136.5.
        expect(std::abs(rowBox.left() - (identityBox.right() + 16)) < 0.5,
               "the title follows the identity, 16 apart: " + std::to_string(rowBox.left()) + " after " +
                   std::to_string(identityBox.right()));
        expect(rowBox.right() <= stripBox.right() + 0.5 && identityBox.left() >= stripBox.left() - 0.5,
               "both fit inside the strip");
        const auto budget = model.compactBudget();
        expect(std::abs(row->width() - budget.trailingWidth) < 0.5, "the row is as wide as the budget gives");
        // Equality is meant here: a title measured at 22.3 needs a budget of exactly 23 + 40 = 63,
        // and a smaller one would mean that the title was squeezed.
        expect(budget.trailingWidth == std::ceil(QtCompactTextMeasure().width("First", 11,
                                                  boundary::CompactTextMeasure::Weight::medium)) + 40,
               "the title had all the room it asked for");
        // What was measured is what is drawn: the name is not cut short.
        expect(nameText->property("truncated").toBool() == false, "the name is drawn whole");
        auto* announced = QAccessible::queryAccessibleInterface(row);
        expect(announced && announced->text(QAccessible::Name) == QStringLiteral("A music player is playing · First"),
               "the row is announced as playing");
        auto* button = QAccessible::queryAccessibleInterface(identity);
        expect(button && button->role() == QAccessible::Button &&
                   button->text(QAccessible::Name) == QStringLiteral("My Tessory"),
               "the identity is a button named for the user");
    }
    // Saving is optional and needs a non-empty variable; the image was grabbed while the song
    // played, so it shows the row.
    if (const char* wanted = std::getenv("TESSORY_SHELL_SCREENSHOTS"); wanted && *wanted) {
        drawn.save(QString::fromStdString((std::filesystem::path(wanted) / "presence-music-en.png").string()));
    }

    // Paused: the row goes, and the strip gives the room back.
    provider->pause();
    // The model is awaited first and the row second, so a time-out tells which of the two did not
    // follow the pause.
    xvfb::waitUntil([&] { return !model.observedMusicTitle(); }, "the title goes with the music", pump);
    xvfb::waitUntil([&] { return row && !row->isVisible(); }, "the row is gone", pump);

    // The order matters: the view drops its items first, then the panel model they show goes, then
    // the coordinator. `model` refers into the coordinator and must not be used after this.
    view.setSource({});
    panelModel.reset();
    world.coordinator.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("strip-music"));
    (void)folder;
    return xvfb::xvfbChildFailures();
}

TEST(CompactMusicRowXvfbTests, APlayingTitleShowsInTheStripAndGoesWhenPaused) {
    ASSERT_TRUE(xvfb::onPath("Xvfb")) << "Xvfb is part of the build's packages";
    // Declared before the player, so the folder is removed only after the player that was started
    // in it is gone.
    const tessory::testing::TemporaryDirectory folder("tessory-strip-music");
    process::StandInMusicPlayer player;
    // The bus has to run before the child starts, because `drivePresence` connects to its address
    // right away.
    ASSERT_TRUE(player.start(folder.path(), {TESSORY_MPRIS_FIXTURE_PLAYER, "fixture"}));
    EXPECT_TRUE(xvfb::underXvfb(drivePresence, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
