// A file drag's start and end in the coordinator: the home page in tray mode
// in the control centre while it lasts, and what it replaced restored when it
// ends without a drop.

#include "App/Surface/support/CoordinatorTest.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

// Starts and ends file drags and compares the page, content mode and stage before, during and
// after. A start saves what is on screen and brings up the control centre; an end without a drop
// puts the saved state back, while a drop keeps what the drag showed. The first tests call the
// coordinator's drag entry points directly, and the derived fixture goes through the drag host,
// whose answers about zones it replaces. Several cases check the gates that refuse a drag or end
// one already running.
class PreviewPanelCoordinatorFileDragTests : public testing::CoordinatorTest {
protected:
    // The advance lets the page change settle, so that a drag started next saves a surface at rest
    // and not one in motion.
    void openPage(const std::string& page) {
        coordinator->openProductPage(page);
        scheduler.advance(1s);
    }
};

TEST_F(PreviewPanelCoordinatorFileDragTests, ADragWithoutADropRestoresPageModeAndStage) {
    const struct {
        const char* name;
        std::optional<std::string> page; // none: the strip at rest
        std::string pageDuringDrag;
        SurfaceStage restoredStage;
    } cases[] = {
        {"from settings", "settings", "home", SurfaceStage::controlCenter},
        {"from the files page", "files", "files", SurfaceStage::controlCenter},
        {"from the strip", std::nullopt, "home", SurfaceStage::presence},
    };
    for (const auto& entry : cases) {
        // Every case needs its own coordinator, since the one before leaves its page, stage and
        // pointer history behind.
        makeCoordinator();
        // The pointer rests on the surface that comes back (the strip's
        // drag leaves the pointer far below it): hover changes nothing.
        displays.mouse = entry.restoredStage == SurfaceStage::presence ? boundary::SurfaceDisplayPoint{640, 40}
                                                                       : boundary::SurfaceDisplayPoint{640, 700};
        launch();
        if (entry.page) openPage(*entry.page);
        // Read from the model and not from the table, because the strip case names no page and
        // restores whatever launching left there.
        const auto pageBefore = model().productPage();
        coordinator->fileDragEntered();
        scheduler.advance(1s);
        EXPECT_TRUE(coordinator->fileDragHoldsSurface()) << entry.name;
        EXPECT_EQ(model().productPage(), entry.pageDuringDrag) << entry.name;
        // The files page already takes files, so the drag leaves both the page and its nook mode
        // alone. From settings or the strip, home is shown in tray mode instead.
        EXPECT_EQ(model().contentMode(),
                  entry.pageDuringDrag == "files" ? SurfaceContentMode::nook : SurfaceContentMode::tray)
            << entry.name;
        EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << entry.name;

        // A second start without an end must not save again. From settings it would store home in
        // tray mode over the real state, and the end below would then bring back home instead of
        // settings.
        coordinator->fileDragEntered();
        coordinator->fileDragFinished(false);
        scheduler.advance(1s);
        EXPECT_FALSE(coordinator->fileDragHoldsSurface()) << entry.name;
        EXPECT_EQ(model().productPage(), pageBefore) << entry.name << ": a second start kept the first state";
        EXPECT_EQ(model().contentMode(), SurfaceContentMode::nook) << entry.name;
        EXPECT_EQ(model().state().stage, entry.restoredStage) << entry.name;
    }
}

// After a drop the files are in the tray, so home stays up in tray mode and settings does not
// return.
TEST_F(PreviewPanelCoordinatorFileDragTests, ADropLeavesTheSurfaceWhereItIs) {
    launch();
    openPage("settings");
    coordinator->fileDragEntered();
    scheduler.advance(1s);
    coordinator->fileDragFinished(true);
    scheduler.advance(1s);
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_EQ(model().contentMode(), SurfaceContentMode::tray);
    EXPECT_FALSE(coordinator->fileDragHoldsSurface());
    // The drop has already used up the saved state. Were settings still stored, this stray end
    // would jump back to it.
    coordinator->fileDragFinished(false);
    EXPECT_EQ(model().productPage(), "home") << "an end without a start restores nothing";
}

TEST_F(PreviewPanelCoordinatorFileDragTests, NoDragStartsWhileSomethingHoldsThePanel) {
    const struct {
        const char* name;
        std::function<void(PreviewSurfaceModel&)> apply;
    } holds[] = {
        {"update installing", [](auto& m) { m.setUpdateInstallationLocked(true); }},
        {"quit confirmation",
         [](auto& m) {
             // The confirmation is built by hand and put into the model, so the refusal depends on
             // the model's state and not on how the quit was asked for.
             UserQuitConfirmation confirming;
             confirming.request();
             m.setUserQuitConfirmation(confirming);
         }},
        {"add-account overlay", [](auto& m) { m.updateWorkspaceFacts([](auto& f) { f.accountAddPresented = true; }); }},
        {"arrangement", [](auto& m) { m.updateWorkspaceFacts([](auto& f) { f.arrangementUnlocked = true; }); }},
    };
    for (const auto& entry : holds) {
        makeCoordinator();
        launch();
        entry.apply(model());
        // The checks follow without a scheduler advance: the refusal happens at the start itself,
        // and the stage never leaves the strip.
        coordinator->fileDragEntered();
        EXPECT_FALSE(coordinator->fileDragHoldsSurface()) << entry.name;
        EXPECT_EQ(model().state().stage, SurfaceStage::presence) << entry.name;
    }
}

// The host's own answers stand in for the tray's and the avatar's zones, so
// that only the coordinator's gates and notices decide.
class PreviewPanelCoordinatorFileDragZoneTests : public PreviewPanelCoordinatorFileDragTests {
protected:
    // Tests change this between updates to move the drag from one target to another without
    // touching its coordinates.
    std::optional<WorkspaceNativeFileDropTarget> zone = WorkspaceNativeFileDropTarget::files();
    SurfaceFileDragHost::Offer offer{{"/tmp/picture.png"}, true, 200, 100};

    SurfaceFileDragHost& host() { return coordinator->fileDragHost(); }
    // The answers go on the host of the current coordinator, so this has to run again after each
    // new coordinator. Every question is answered with yes, which leaves a refusal to come from
    // the coordinator's gates alone.
    void takeZones() {
        host().acceptsDrag = [](const SurfaceFileDragHost::Paths&) { return true; };
        host().containsDragLocation = [](double, double) { return true; };
        // Captures the fixture and not the value, so a later change of the zone is seen at the
        // next update.
        host().dropTarget = [this](const SurfaceFileDragHost::Paths&, double, double) { return zone; };
        host().avatarAuthorityStillCurrent = [](const WorkspaceAvatarDrop&) { return true; };
    }
};

TEST_F(PreviewPanelCoordinatorFileDragZoneTests, TheAvatarIsLitOnlyWhileItIsTheTarget) {
    launch();
    takeZones();
    const WorkspaceAvatarDrop drop{"/tmp/picture.png", {}};
    zone = WorkspaceNativeFileDropTarget::avatarDrop(drop);
    auto revision = model().productContentRevision();
    int factsChanged = 0;
    // The handler that was there before is kept and called from the new one, so counting does not
    // cut off whoever already listens.
    const auto earlier = model().onProductFactsChanged;
    model().onProductFactsChanged = [&] {
        ++factsChanged;
        if (earlier) earlier();
    };
    EXPECT_TRUE(host().entered(offer));
    EXPECT_TRUE(model().workspaceAvatarDropTargeted());
    // At least one and not exactly one, since starting a drag also changes the page mode and
    // stage, which may report changes of their own.
    EXPECT_GE(factsChanged, 1);
    // Taken once the drag has started, so that only changes of the target are measured from here
    // on.
    revision = model().productContentRevision();
    // The same target again changes nothing.
    EXPECT_TRUE(host().updated(offer));
    EXPECT_EQ(model().productContentRevision(), revision);
    zone = WorkspaceNativeFileDropTarget::files();
    EXPECT_TRUE(host().updated(offer)) << "over the tray";
    EXPECT_FALSE(model().workspaceAvatarDropTargeted());
    // Moving from the avatar to the tray raises the revision by exactly one, while repeating the
    // same target left it alone. Views that redraw on the revision are therefore not woken by
    // every pointer move.
    EXPECT_EQ(model().productContentRevision(), revision + 1);
    zone = WorkspaceNativeFileDropTarget::avatarDrop(drop);
    EXPECT_TRUE(host().updated(offer));
    EXPECT_TRUE(model().workspaceAvatarDropTargeted());
    host().exited();
    EXPECT_FALSE(model().workspaceAvatarDropTargeted()) << "the end of the drag puts the light out";
    EXPECT_FALSE(coordinator->fileDragHoldsSurface());
}

// The zones accept everything here, yet the drag must not start at all: the host stays inactive
// and the content mode is untouched. That differs from a drag over no zone, where entering also
// returns false but the host becomes active.
TEST_F(PreviewPanelCoordinatorFileDragZoneTests, ANaturalSizeModalOrABusyTrayRefusesTheDrag) {
    const struct {
        const char* name;
        std::function<void(PreviewSurfaceModel&)> apply;
    } holds[] = {
        {"the first-launch question",
         [](auto& m) {
             m.naturalModalSource = [] { return PreviewSurfaceModel::NaturalModalFacts{.offersFirstChoice = true}; };
         }},
        {"the tray still reading a drop",
         [](auto& m) { m.updateWorkspaceFacts([](auto& f) { f.fileReceptionBusy = true; }); }},
        {"the tray's reception stopped", [](auto& m) { m.presentationHooks().fileReceptionStopped = [] { return true; }; }},
    };
    for (const auto& entry : holds) {
        SCOPED_TRACE(entry.name);
        makeCoordinator();
        launch();
        takeZones();
        // Applied after the zones are taken, so the hold is the last thing to change before the
        // drag enters.
        entry.apply(model());
        EXPECT_FALSE(host().entered(offer));
        EXPECT_FALSE(host().active());
        EXPECT_FALSE(coordinator->fileDragHoldsSurface());
        EXPECT_EQ(model().contentMode(), SurfaceContentMode::nook);
        EXPECT_EQ(model().state().stage, SurfaceStage::presence);
    }
}

TEST_F(PreviewPanelCoordinatorFileDragZoneTests, TheTrayBecomingBusyEndsTheDragAtTheNextUpdate) {
    // The pointer is far below the strip the drag comes back to.
    displays.mouse = kBelowTheSurface;
    launch();
    takeZones();
    EXPECT_TRUE(host().entered(offer));
    scheduler.advance(1s);
    ASSERT_TRUE(coordinator->fileDragHoldsSurface());
    EXPECT_EQ(model().contentMode(), SurfaceContentMode::tray);
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    // The gates are asked at updates too and not only at the start. The offer and the zone stay
    // the same, so the busy tray alone ends the drag, and the strip and nook mode come back as
    // after a drag without a drop.
    model().updateWorkspaceFacts([](auto& f) { f.fileReceptionBusy = true; });
    host().updated(offer);
    scheduler.advance(1s);
    EXPECT_FALSE(host().active());
    EXPECT_FALSE(coordinator->fileDragHoldsSurface());
    EXPECT_EQ(model().contentMode(), SurfaceContentMode::nook);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence);
}

TEST_F(PreviewPanelCoordinatorFileDragTests, ADragHoldsOffTheQuitConfirmation) {
    launch();
    coordinator->fileDragEntered();
    // The request is dropped and not kept for later: once the drag ends the coordinator can offer
    // to quit again, but that takes a new request.
    coordinator->requestUserQuit();
    EXPECT_FALSE(model().userQuitConfirmation().holdsSurface());
    // Nor does the status menu offer to quit from behind the drag.
    EXPECT_FALSE(coordinator->canConfirmHiddenQuit());
    coordinator->fileDragFinished(false);
    EXPECT_TRUE(coordinator->canConfirmHiddenQuit());
}

} // namespace
} // namespace tessory::app
