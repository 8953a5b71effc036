// The quick note killed at every point of its save, including between the
// note's write and its read-back, right after the pending receipt and right
// after the note was created: after the restart the draft shows as
// submitted and unsettled whenever a note may exist, and it is never
// submitted again.

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Notes/files/NotesFolderProvider.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessory::notes {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDraft = "call the plumber\r\nabout the sink";

struct QuickNoteCrashTest : ::testing::Test {
    tessory::testing::TemporaryDirectory temporary{"tessory-quicknote-crash", tessory::testing::Backing::privateChain};
    fs::path support = temporary / "support";
    fs::path notesFolder = support / "Notes";

    std::size_t noteFiles() const {
        if (!fs::exists(notesFolder)) return 0;
        return static_cast<std::size_t>(std::count_if(fs::directory_iterator(notesFolder), fs::directory_iterator(),
                                                      [](const fs::directory_entry& entry) {
                                                          return entry.path().extension() == ".txt";
                                                      }));
    }

    // The application as it starts: a controller over the folder and the draft.
    struct Application {
        platform::ManualTaskRuntime rt;
        std::shared_ptr<NotesFolderProvider> provider;
        std::shared_ptr<WorkspaceNotesController> controller;

        explicit Application(const fs::path& support) {
            provider = std::make_shared<NotesFolderProvider>(
                NotesFolderProvider::Configuration{NotesFolderProvider::defaultFolder(support), &rt.clock, nullptr, {}});
            controller = WorkspaceNotesController::create({rt.runtime, provider, storage::QuickNoteStore(support), true});
            controller->loadQuickDraft();
        }
        ~Application() {
            controller.reset();
            rt.runUntilIdle();
        }
    };

    void prepare() {
        fs::remove_all(support);
        fs::create_directory(support);
        fs::permissions(support, fs::perms::owner_all);
        Application application(support);
        application.controller->editQuickDraft(std::string(kDraft));
        if (!application.controller->flushQuickDraft()) throw std::runtime_error("draft not stored");
    }

    void saveQuickNote() {
        Application application(support);
        if (application.controller->quickDraft() != kDraft) throw std::runtime_error("draft not loaded");
        application.controller->saveQuickDraft();
        application.rt.runUntilIdle();
        if (!application.controller->quickSaved()) throw std::runtime_error("not saved");
    }
};

TEST_F(QuickNoteCrashTest, KilledAtEveryPointOfTheSaveNeverSubmitsTwice) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::set<std::string> reached;
    const std::size_t points = tessory::testing::crashAtEveryFaultPoint({
        .prepare = [&] { prepare(); },
        .scenario = [&] { saveQuickNote(); },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                SCOPED_TRACE("killed at " + outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal));
                reached.insert(outcome.crashPoint);
                const auto& passed = outcome.pointsReached;
                const bool receiptStored =
                    std::find(passed.begin(), passed.end(), "quickNote.pendingReceiptStored") != passed.end();
                const std::size_t notesBefore = noteFiles();
                EXPECT_LE(notesBefore, 1u);
                if (!receiptStored) {
                    EXPECT_EQ(notesBefore, 0u) << "nothing reaches the notes before its receipt";
                }

                Application restarted(support);
                auto& controller = *restarted.controller;
                EXPECT_EQ(controller.quickDraft(), kDraft);
                EXPECT_FALSE(controller.quickStorageError());
                // A receipt whose write was renamed into place before the kill
                // counts too: submitted is the side that never loses a note.
                const bool submitted = controller.quickDraftWasSubmitted() || controller.quickSaved();
                if (notesBefore == 1 || receiptStored) {
                    EXPECT_TRUE(submitted) << "a note may exist: the draft shows as submitted";
                }
                if (outcome.crashPoint == "notesFolder.create.written" || outcome.crashPoint == "quickNote.created" ||
                    outcome.crashPoint == "quickNote.pendingReceiptStored") {
                    EXPECT_TRUE(controller.quickDraftWasSubmitted()) << "submitted, unsettled";
                }
                EXPECT_EQ(controller.canSaveQuickDraft(), !submitted);
                controller.saveQuickDraft();
                restarted.rt.runUntilIdle();
                EXPECT_EQ(noteFiles(), submitted ? notesBefore : 1u) << "submitted at most once";
            },
        .options = {},
    });
    EXPECT_GT(points, 5u);
    for (const char* point : {"quickNote.pendingReceiptStored", "notesFolder.create.written", "quickNote.created"}) {
        EXPECT_TRUE(reached.count(point)) << point;
    }
}

} // namespace
} // namespace tessory::notes
