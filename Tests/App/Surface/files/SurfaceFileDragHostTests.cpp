// One file drag over the panel: refusals that never start it, the start on
// the visible surface, the avatar it stays bound to, the drop, and the one end.

#include "Surface/files/SurfaceFileDragHost.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Offer = SurfaceFileDragHost::Offer;

// The avatar target built in dropTarget and the expected bound avatar share this authority, so two
// drops differ only when their paths do.
const ProfileEditAuthority kDragHostAuthority{"user-1", "controller-1", 1};
const WorkspaceAvatarDrop kDragHostAvatar{"/home/u/me.png", kDragHostAuthority};

// A host over a surface that takes files, with the avatar zone left of x 100
// and the tray right of x 300, recording what it was told.
class SurfaceFileDragHostTests : public ::testing::Test {
public:
    SurfaceFileDragHost host;
    bool receives = true;
    bool onSurface = true;
    bool authorityCurrent = true;
    bool avatarTaken = true;
    bool filesTaken = true;
    int entered = 0, pendingDrops = 0;
    std::vector<bool> finished;
    std::vector<std::optional<WorkspaceNativeFileDropTarget>> targets;

    // Runs before each test, and again by hand in the looped tests to put back replaced callbacks.
    // It leaves the flags, the counters, the recorded lists and the host's own state as they are,
    // so loops reset those themselves.
    void SetUp() override {
        host.canReceiveFiles = [this] { return receives; };
        // Ignores the point: the flag alone decides, whatever x an offer carries.
        host.containsDragLocation = [this](double, double) { return onSurface; };
        host.acceptsDrag = [](const SurfaceFileDragHost::Paths&) { return true; };
        // Both bounds are exclusive, so x 100 and x 300 themselves give no target. The avatar
        // branch reads the first path and so needs a non-empty list; the host has to turn away an
        // empty offer before asking here.
        host.dropTarget = [](const SurfaceFileDragHost::Paths& paths, double x,
                             double) -> std::optional<WorkspaceNativeFileDropTarget> {
            if (x < 100) return WorkspaceNativeFileDropTarget::avatarDrop({paths.front(), kDragHostAuthority});
            if (x > 300) return WorkspaceNativeFileDropTarget::files();
            return std::nullopt;
        };
        host.onDragTargetChanged = [this](const auto& target) { targets.push_back(target); };
        host.avatarAuthorityStillCurrent = [this](const WorkspaceAvatarDrop&) { return authorityCurrent; };
        host.onReceiveAvatar = [this](const WorkspaceAvatarDrop&) { return avatarTaken; };
        host.onReceiveFiles = [this](const SurfaceFileDragHost::Paths&) { return filesTaken; };
        host.onFilesDropPending = [this] { ++pendingDrops; };
        host.onDragEntered = [this] { ++entered; };
        host.onDragFinished = [this](bool accepted) { finished.push_back(accepted); };
    }

    // The defaults make an offer the host accepts, so a test spells out only what it changes. The
    // fixed y plays no part, as no callback here reads it.
    static Offer at(double x, std::vector<std::string> paths = {kDragHostAvatar.path}, bool copy = true) {
        return {std::move(paths), copy, x, 10};
    }
};

TEST_F(SurfaceFileDragHostTests, RefusedOffersNeverStartADrag) {
    // Each case spoils one condition of an offer that would otherwise start over the avatar zone
    // at x 50, which ties the refusal to that condition.
    const struct {
        const char* name;
        std::function<void(SurfaceFileDragHostTests&)> apply;
        Offer offer;
    } cases[] = {
        {"source does not copy", [](auto&) {}, at(50, {kDragHostAvatar.path}, false)},
        {"surface takes no files", [](auto& t) { t.receives = false; }, at(50)},
        {"no files", [](auto&) {}, at(50, {})},
        {"nothing accepts them",
         [](auto& t) { t.host.acceptsDrag = [](const SurfaceFileDragHost::Paths&) { return false; }; }, at(50)},
        {"off the visible surface", [](auto& t) { t.onSurface = false; }, at(50)},
    };
    for (const auto& entry : cases) {
        // Undoes the acceptsDrag that one case replaces; the two flags are put back at the end of
        // the loop instead.
        SetUp();
        entry.apply(*this);
        EXPECT_FALSE(host.entered(entry.offer)) << entry.name;
        EXPECT_FALSE(host.active()) << entry.name;
        EXPECT_EQ(targets.back(), std::nullopt) << entry.name;
        receives = true;
        onSurface = true;
    }
    // Nothing clears these between cases, so they cover all the refusals together.
    EXPECT_EQ(entered, 0);
    EXPECT_TRUE(finished.empty());
}

TEST_F(SurfaceFileDragHostTests, AnActiveDragFollowsThePointerAndStaysBoundToItsAvatar) {
    EXPECT_TRUE(host.entered(at(50)));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(host.boundAvatar(), kDragHostAvatar);
    // Being on the visible surface matters only for starting: the tray at x 400 is still accepted
    // below with this off.
    onSurface = false;
    EXPECT_FALSE(host.updated(at(200))) << "between the zones: nothing, but still active";
    EXPECT_TRUE(host.active());
    EXPECT_TRUE(host.updated(at(400))) << "the tray";
    EXPECT_EQ(host.currentTarget(), WorkspaceNativeFileDropTarget::files());
    // Same zone and same authority, so only the differing path can cause the refusal.
    EXPECT_FALSE(host.updated(at(50, {"/home/u/other.png"}))) << "another avatar than the bound one";
    EXPECT_EQ(entered, 1);

    // The next offer carries the bound path again, leaving the authority as the only reason to
    // refuse. Losing the target this way does not end the drag.
    authorityCurrent = false;
    EXPECT_FALSE(host.updated(at(50))) << "a stale authority is refused from then on";
    EXPECT_TRUE(host.active());

    receives = false;
    EXPECT_FALSE(host.updated(at(50)));
    EXPECT_FALSE(host.active()) << "the surface stopped taking files: the drag ends";
    EXPECT_EQ(finished, std::vector<bool>{false});
    host.exited();
    EXPECT_EQ(finished.size(), 1u) << "an ended drag ends once";
}

TEST_F(SurfaceFileDragHostTests, ADropLandsWhereTheTargetSaysAndEndsTheDrag) {
    // Each drag enters at x 50 and binds the avatar, then drops at x. The tray case shows the
    // drop's own position winning over that binding, and "no zone" fails although both receivers
    // would accept.
    const struct {
        const char* name;
        double x;
        bool taken;
        bool expected;
        int pending;
    } cases[] = {
        {"avatar taken", 50, true, true, 0},
        {"avatar refused", 50, false, false, 0},
        {"tray taken", 400, true, true, 1},
        {"no zone", 200, true, false, 0},
    };
    for (const auto& entry : cases) {
        SetUp();
        finished.clear();
        pendingDrops = 0;
        // Both receivers get the same answer, since the drop position picks which one is asked.
        avatarTaken = entry.taken;
        filesTaken = entry.taken;
        ASSERT_TRUE(host.entered(at(50))) << entry.name;
        EXPECT_EQ(host.perform(at(entry.x)), entry.expected) << entry.name;
        // Comparing the whole list checks the count too: one end per drop, carrying the result
        // that perform returned.
        EXPECT_EQ(finished, std::vector<bool>{entry.expected}) << entry.name;
        EXPECT_EQ(pendingDrops, entry.pending) << entry.name;
        EXPECT_FALSE(host.boundAvatar()) << entry.name;
    }

    SetUp();
    finished.clear();
    ASSERT_TRUE(host.entered(at(50)));
    // The same position in an update merely yields no target and keeps the drag active; at
    // preparation it is final.
    EXPECT_FALSE(host.prepare(at(200)));
    EXPECT_EQ(finished, std::vector<bool>{false}) << "a refused preparation ends the drag";
}

} // namespace
} // namespace tessory::app
