// The application's notes controller: over the notes folder of the session's
// data folder, and, in a session without any data folder, still a module
// whose notes are unavailable and whose quick note has no store, so the
// notes card shows those states instead of nothing.

#include "Surface/application/PreviewNotesRuntime.hpp"

#include "Notes/files/NotesFolderProvider.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <filesystem>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(PreviewNotesRuntimeTests, EverySessionHasANotesModuleThatSaysWhatItCanKeep) {
    const tessory::testing::TemporaryDirectory home{"tessory-notes-runtime", tessory::testing::Backing::privateChain};
    const struct {
        const char* session;
        platform::UserFolderEnvironment folders;
        bool stores;
        std::optional<std::string> noticeAfterRead;
    } cases[] = {
        {"a data folder", {.home = home.path().string(), .xdgDataHome = (home / "data").string()}, true, std::nullopt},
        {"a home folder only", {.home = home.path().string()}, true, std::nullopt},
        {"no home and no data folder", {}, false, "备忘录文件夹暂不可用，已有内容保持。"},
        {"a relative home", {.home = "relative/home"}, false, "备忘录文件夹暂不可用，已有内容保持。"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.session);
        platform::ManualTaskRuntime runtime;
        const auto notes = makePreviewNotesController(runtime.runtime, each.folders, false);
        ASSERT_NE(notes, nullptr);

        notes->loadQuickDraft();
        EXPECT_EQ(notes->quickStorageError(), !each.stores) << "a quick note without a store says so";
        notes->editQuickDraft("buy stamps");
        EXPECT_EQ(notes->quickDraft(), each.stores ? "buy stamps" : "") << "and takes no text it cannot keep";
        // The retry the card offers reads the store again; with none the error stays.
        notes->retryQuickStorage();
        EXPECT_EQ(notes->quickStorageError(), !each.stores);

        notes->refresh();
        runtime.runUntilIdle();
        EXPECT_EQ(notes->notice(), each.noticeAfterRead);
        EXPECT_EQ(notes->requiresInitialRead(), !each.stores) << "a read of no folder confirms nothing";
        EXPECT_FALSE(notes->busy());
        EXPECT_TRUE(notes->notes().empty());
    }
}

// The notes folder is the application's own: a note deleted through the
// application's controller moves into the folder's ".Recently Deleted"
// behind a retained record; in clipboard-only mode, with no deletion
// records, no note is deleted.
TEST(PreviewNotesRuntimeTests, TheApplicationsOwnFolderDeletesANoteIntoRecentlyDeleted) {
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "clipboard-only" : "the application");
        const tessory::testing::TemporaryDirectory home{"tessory-notes-runtime", tessory::testing::Backing::privateChain};
        const platform::UserFolderEnvironment folders{.home = home.path().string(),
                                                      .xdgDataHome = (home / "data").string()};
        const auto support = platform::applicationSupportRoot(folders) /
                             boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
        const auto folder = notes::NotesFolderProvider::defaultFolder(support);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        tessory::testing::writeFixtureFile(folder / "n.txt", "milk\n");
        platform::ManualTaskRuntime runtime;
        const auto notes = makePreviewNotesController(runtime.runtime, folders, isolated);
        notes->refresh();
        runtime.runUntilIdle();
        ASSERT_EQ(notes->notes().size(), 1u);
        notes->loadNote("n");
        runtime.runUntilIdle();
        ASSERT_TRUE(notes->selectedNote().has_value());
        EXPECT_TRUE(notes->selectedNote()->editable);
        if (!isolated) EXPECT_TRUE(notes->selectedNote()->deletable);

        notes->deleteConfirmed(*notes->selectedNote());
        runtime.runUntilIdle();
        EXPECT_EQ(std::filesystem::exists(folder / "n.txt"), isolated);
        EXPECT_EQ(std::filesystem::exists(folder / ".Recently Deleted" / "n.txt"), !isolated);
        if (!isolated) {
            storage::NotesDeletionStore store(support / storage::NotesDeletionStore::kFolderName);
            EXPECT_EQ(store.state(notes::deletionDigest(notes::kTargetDomain, "n")),
                      storage::NotesDeletionState::retained);
            EXPECT_EQ(notes->notice(), std::nullopt);
            EXPECT_TRUE(notes->notes().empty()) << "the list is read again without the note";
        }
    }
}

} // namespace
} // namespace tessory::app
