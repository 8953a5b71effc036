// Files over the surface: when it can take them at all, and which zone lies
// under the pointer (the avatar first, the tray second, both only while the
// root view fills its host).

#include "Surface/decisions/SurfaceFileDrop.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Each case starts from facts that permit a drop and changes one of them, so an expected refusal
// can only come from that fact. The notch and quit-confirmation cases set a fact to false, the
// other way round from most blocking facts: those two must hold for files to be taken.
TEST(SurfaceFileDropTests, FilesAreTakenOnlyOnAQuietHomeOrFilesPage) {
    SurfaceFileReceptionFacts open;
    // The one fact that has to be set by hand; the remaining defaults already describe a surface
    // that accepts files.
    open.panelVisible = true;
    EXPECT_TRUE(SurfaceFileDrop::canReceiveFiles(open));
    const struct {
        const char* name;
        std::function<void(SurfaceFileReceptionFacts&)> apply;
        bool expected;
    } cases[] = {
        {"files page", [](auto& f) { f.productPage = "files"; }, true},
        {"files card expanded", [](auto& f) { f.expandedModule = WorkspaceModule::files; }, true},
        {"settings page", [](auto& f) { f.productPage = "settings"; }, false},
        {"notes card expanded", [](auto& f) { f.expandedModule = WorkspaceModule::notes; }, false},
        {"modal", [](auto& f) { f.naturalModalShown = true; }, false},
        {"tray busy", [](auto& f) { f.trayReceptionBusyOrStopped = true; }, false},
        {"notch off", [](auto& f) { f.notchVisible = false; }, false},
        {"panel hidden", [](auto& f) { f.panelVisible = false; }, false},
        {"update installing", [](auto& f) { f.updateInstallationLocked = true; }, false},
        {"quit confirmation", [](auto& f) { f.quitConfirmationInactive = false; }, false},
        {"removal pending", [](auto& f) { f.accountRemovalPending = true; }, false},
        {"text entry", [](auto& f) { f.surfaceTextEntry = true; }, false},
        {"add-account overlay", [](auto& f) { f.accountAddPresented = true; }, false},
    };
    for (const auto& entry : cases) {
        // A fresh copy for each case, so that one case's change does not leak into the next.
        auto facts = open;
        entry.apply(facts);
        EXPECT_EQ(SurfaceFileDrop::canReceiveFiles(facts), entry.expected) << entry.name;
    }
}

TEST(SurfaceFileDropTests, ZonesUnderThePointer) {
    const WorkspaceAvatarDrop avatar{"/home/u/me.png", {"user-1", "controller-1", 1}};
    SurfaceDropZoneFacts zones;
    zones.workspaceFullyExpanded = true;
    // The root has the same 800 by 400 as its host, so the zones are live until a case breaks that
    // match.
    zones.root = {0, 0, 800, 400, false};
    zones.hostWidth = 800;
    zones.hostHeight = 400;
    zones.avatar = {20, 20, 60, 60, false};
    zones.tray = {0, 300, 800, 200, false}; // reaches past the root: cut at its edge
    zones.avatarDrop = avatar;
    zones.permitsTrayDrop = true;
    // Built from the same avatar drop as the facts, so the comparison expects the target to carry
    // the drop it was given.
    const auto avatarTarget = WorkspaceNativeFileDropTarget::avatarDrop(avatar);
    const struct {
        const char* name;
        std::function<void(SurfaceDropZoneFacts&)> apply;
        double x, y;
        std::optional<WorkspaceNativeFileDropTarget> expected;
    } cases[] = {
        {"on the avatar", [](auto&) {}, 50, 50, avatarTarget},
        {"avatar edge included", [](auto&) {}, 80, 80, avatarTarget},
        {"on the tray", [](auto&) {}, 400, 350, WorkspaceNativeFileDropTarget::files()},
        {"tray past the root", [](auto&) {}, 400, 450, std::nullopt},
        {"between the zones", [](auto&) {}, 400, 100, std::nullopt},
        {"no avatar for these files", [](auto& f) { f.avatarDrop.reset(); }, 50, 50, std::nullopt},
        {"tray refuses", [](auto& f) { f.permitsTrayDrop = false; }, 400, 350, std::nullopt},
        {"not fully expanded", [](auto& f) { f.workspaceFullyExpanded = false; }, 50, 50, std::nullopt},
        {"root not recorded", [](auto& f) { f.root = {}; }, 50, 50, std::nullopt},
        {"root smaller than its host", [](auto& f) { f.hostWidth = 801; }, 50, 50, std::nullopt},
        {"within half a point", [](auto& f) { f.hostWidth = 800.4; }, 50, 50, avatarTarget},
        {"offset root",
         [](auto& f) {
             // Moving the root while keeping its size leaves the zones live: filling the host is
             // judged by size, not by origin.
             f.root.x = 10;
             f.root.y = 10;
         },
         40, 40, avatarTarget},
    };
    for (const auto& entry : cases) {
        auto facts = zones;
        entry.apply(facts);
        EXPECT_EQ(SurfaceFileDrop::dropTarget(facts, entry.x, entry.y), entry.expected) << entry.name;
    }
}

} // namespace
} // namespace tessory::app
