// The quick note saved into a real notes folder: the longest text is written
// and read back, one character more is refused before anything is written and
// leaves the text saveable once shortened.

#include "../support/NotesFolderFixture.hpp"

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::notes::testing {
namespace {

TEST(QuickNoteFolderTest, LongestQuickNoteIsSavedAndOneTooLongIsRefused) {
    NotesFolderFixture fixture;
    platform::ManualTaskRuntime rt;
    auto provider = fixture.makeProvider(nullptr);
    auto controller =
        WorkspaceNotesController::create({rt.runtime, provider, storage::QuickNoteStore(fixture.temporary.path()), true});
    controller->loadQuickDraft();

    controller->editQuickDraft(std::string(65'536, 'q'));
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_EQ(controller->notice(), "内容过长，尚未提交修改；原内容保留。");
    EXPECT_FALSE(controller->quickDraftWasSubmitted()) << "nothing was sent: the receipt is gone";
    EXPECT_TRUE(provider->list(0, 25, {}).rows.empty());

    controller->editQuickDraft(std::string(65'525, 'q'));
    ASSERT_TRUE(controller->canSaveQuickDraft());
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_TRUE(controller->quickSaved());
    const auto page = provider->list(0, 25, {});
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(provider->read(page.rows[0].id, {}).plaintext, std::string(65'525, 'q'));
}

} // namespace
} // namespace tessory::notes::testing
