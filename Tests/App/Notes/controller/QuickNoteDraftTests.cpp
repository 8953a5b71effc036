// The quick-note draft: its delayed local write, its receipts by digest, and
// that a text whose outcome is unknown is never submitted twice, across a
// restart, until the user releases it.

#include "../support/ScriptedNotesProvider.hpp"

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::notes::testing {
namespace {

using Code = WorkspaceNotesError::Case;
using Receipt = storage::QuickNoteStore::Receipt;

struct QuickNoteTest : ::testing::Test {
    tessory::testing::TemporaryDirectory temporary{"tessory-quicknote", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    std::shared_ptr<ScriptedNotesProvider> provider = std::make_shared<ScriptedNotesProvider>();
    storage::QuickNoteStore store{temporary.path()};
    std::shared_ptr<WorkspaceNotesController> controller = makeController();

    std::shared_ptr<WorkspaceNotesController> makeController() {
        auto made = WorkspaceNotesController::create({rt.runtime, provider, store, true});
        made->loadQuickDraft();
        return made;
    }
    // The application quits and starts again over the same folder.
    void restart() {
        controller.reset();
        rt.runUntilIdle();
        controller = makeController();
    }
    void typed(const std::string& text) {
        controller->editQuickDraft(text);
        rt.runUntilIdle();
        rt.scheduler.advance(kQuickDraftWriteDelay);
        rt.runUntilIdle();
    }
    void savedWith(std::function<WorkspaceNote(const std::string&)> outcome) {
        provider->onCreate = std::move(outcome);
        controller->saveQuickDraft();
        rt.runUntilIdle();
    }
};

TEST_F(QuickNoteTest, EditsAreStoredOnceAfterTheLastOne) {
    controller->editQuickDraft("a");
    rt.scheduler.advance(std::chrono::milliseconds(100));
    rt.runUntilIdle();
    controller->editQuickDraft("ab");
    rt.scheduler.advance(std::chrono::milliseconds(100));
    rt.runUntilIdle();
    controller->editQuickDraft("abc");
    rt.scheduler.advance(std::chrono::milliseconds(219));
    rt.runUntilIdle();
    EXPECT_EQ(store.load().text, "") << "nothing written before 0.22 s passed since the last edit";
    EXPECT_TRUE(controller->hasUnstoredQuickDraft());
    rt.scheduler.advance(std::chrono::milliseconds(1));
    rt.runUntilIdle();
    EXPECT_EQ(store.load().text, "abc");
    EXPECT_FALSE(controller->hasUnstoredQuickDraft());
}

TEST_F(QuickNoteTest, BlankDraftsCannotBeSaved) {
    controller->editQuickDraft(" \n\t \r\n");
    EXPECT_FALSE(controller->canSaveQuickDraft());
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_EQ(provider->creates, 0);
}

TEST_F(QuickNoteTest, SavedTextIsConfirmedAndAChangeMakesItSaveableAgain) {
    controller->editQuickDraft("remember milk");
    savedWith([](const std::string& text) { return editableNote("n", text); });
    EXPECT_EQ(provider->createdTexts, std::vector<std::string>{"remember milk"});
    EXPECT_TRUE(controller->quickSaved());
    EXPECT_FALSE(controller->canSaveQuickDraft());
    EXPECT_TRUE(controller->requiresInitialRead()) << "the list no longer reflects the notes";
    EXPECT_EQ(store.load().receipts.at(WorkspaceNotesController::quickDigest("remember milk")), Receipt::confirmed);
    controller->editQuickDraft("remember milk!");
    EXPECT_FALSE(controller->quickSaved());
    EXPECT_TRUE(controller->canSaveQuickDraft());
}

TEST_F(QuickNoteTest, OutcomesSettleTheReceipt) {
    struct Case {
        Code code;
        bool submittedAfterRestart;
        std::string notice;
    };
    const Case cases[] = {
        {Code::unknownWriteResult, true, "写入结果尚未确认，请重新读取；不会重复提交。"},
        {Code::notRunning, false, "未能打开备忘录文件夹，请稍后重新读取。"},
        {Code::cancelled, false, "保存已取消，草稿已保留。"},
    };
    for (const auto& c : cases) {
        provider->createdTexts.clear();
        controller->editQuickDraft("draft " + std::string(toString(c.code)));
        savedWith([&](const std::string&) -> WorkspaceNote { throw WorkspaceNotesError(c.code); });
        EXPECT_EQ(controller->notice(), c.notice) << toString(c.code);
        EXPECT_EQ(controller->quickDraftWasSubmitted(), c.submittedAfterRestart) << toString(c.code);
        EXPECT_EQ(controller->needsReconciliation(), c.code == Code::unknownWriteResult) << toString(c.code);
        restart();
        EXPECT_EQ(controller->quickDraft(), "draft " + std::string(toString(c.code)));
        EXPECT_EQ(controller->quickDraftWasSubmitted(), c.submittedAfterRestart) << toString(c.code);
        EXPECT_EQ(controller->canSaveQuickDraft(), !c.submittedAfterRestart) << toString(c.code);
        controller->saveQuickDraft();
        rt.runUntilIdle();
        EXPECT_EQ(provider->createdTexts.size(), c.submittedAfterRestart ? 1u : 2u) << toString(c.code);
        provider->onCreate = [](const std::string& text) { return editableNote("n", text); };
    }
}

TEST_F(QuickNoteTest, AFailureThatIsNotTheProvidersKeepsTheTextSubmitted) {
    controller->editQuickDraft("maybe written");
    savedWith([](const std::string&) -> WorkspaceNote { throw std::runtime_error("after the note was written"); });
    EXPECT_TRUE(controller->quickDraftWasSubmitted());
    EXPECT_EQ(controller->notice(), "写入结果尚未确认，请重新读取；不会重复提交。");
    EXPECT_TRUE(controller->needsReconciliation());
    restart();
    EXPECT_TRUE(controller->quickDraftWasSubmitted());
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_EQ(provider->createdTexts.size(), 1u);
}

TEST_F(QuickNoteTest, ClearingKeepsPendingReceiptsAndDropsConfirmedOnes) {
    controller->editQuickDraft("unsettled");
    savedWith([](const std::string&) -> WorkspaceNote { throw WorkspaceNotesError(Code::unknownWriteResult); });
    controller->clearQuickDraft();
    EXPECT_EQ(controller->quickDraft(), "");
    controller->editQuickDraft("unsettled");
    EXPECT_TRUE(controller->quickDraftWasSubmitted()) << "retyping the unsettled text stays blocked";

    restart();
    controller->editQuickDraft("confirmed");
    savedWith([](const std::string& text) { return editableNote("n", text); });
    ASSERT_TRUE(controller->quickSaved());
    controller->clearQuickDraft();
    controller->editQuickDraft("confirmed");
    EXPECT_FALSE(controller->quickSaved());
    EXPECT_EQ(store.load().receipts.count(WorkspaceNotesController::quickDigest("unsettled")), 1u);
}

// A text whose write has an unknown outcome is never submitted again: not
// after clearing and retyping it, not after a restart; another text is.
TEST_F(QuickNoteTest, AnUnsettledSubmissionStaysBlockedForItsTextOnly) {
    controller->editQuickDraft("once");
    savedWith([](const std::string&) -> WorkspaceNote { throw WorkspaceNotesError(Code::unknownWriteResult); });
    controller->refresh();
    rt.runUntilIdle();
    controller->editQuickDraft("another");
    savedWith([](const std::string&) -> WorkspaceNote { throw WorkspaceNotesError(Code::unknownWriteResult); });
    controller->clearQuickDraft();
    controller->editQuickDraft("once");
    ASSERT_TRUE(controller->flushQuickDraft());
    EXPECT_TRUE(controller->quickDraftWasSubmitted()) << "clearing kept the pending receipt";
    restart();
    ASSERT_EQ(controller->quickDraft(), "once");
    EXPECT_TRUE(controller->quickDraftWasSubmitted()) << "the receipt is on disk";
    EXPECT_FALSE(controller->canSaveQuickDraft());
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_EQ(provider->createdTexts.size(), 2u) << "the unsettled text is not submitted again";
    controller->editQuickDraft("once more");
    EXPECT_FALSE(controller->quickDraftWasSubmitted());
    savedWith([](const std::string& text) { return editableNote("n", text); });
    EXPECT_TRUE(controller->quickSaved());
    EXPECT_EQ(provider->createdTexts.size(), 3u);
    controller->editQuickDraft("another");
    EXPECT_TRUE(controller->quickDraftWasSubmitted()) << "the other unsettled text stays blocked";
}

TEST_F(QuickNoteTest, AQuickSaveInFlightCountsAsSubmittedAndDoesNotHoldTheWorkspace) {
    controller->editQuickDraft("running");
    controller->saveQuickDraft();
    ASSERT_TRUE(controller->quickSaveInFlight());
    EXPECT_TRUE(controller->quickDraftWasSubmitted());
    EXPECT_FALSE(controller->blocksWorkspaceDeparture()) << "a quick save does not block leaving the workspace";
    rt.runUntilIdle();
    EXPECT_TRUE(controller->quickSaved());
}

TEST_F(QuickNoteTest, MissingStoreIsAnErrorWhenRequired) {
    auto without = WorkspaceNotesController::create({rt.runtime, provider, std::nullopt, true});
    without->loadQuickDraft();
    EXPECT_TRUE(without->quickStorageError());
    without->editQuickDraft("x");
    EXPECT_EQ(without->quickDraft(), "");
    EXPECT_FALSE(without->canSaveQuickDraft());
}

TEST_F(QuickNoteTest, StoreChangedBehindTheControllerToAThirdTextIsLeftAlone) {
    typed("mine");
    ASSERT_EQ(store.load().text, "mine");
    store.save({"theirs", {}}, store.load());
    controller->editQuickDraft("mine, edited");
    EXPECT_FALSE(controller->flushQuickDraft());
    EXPECT_TRUE(controller->quickStorageError());
    controller->retryQuickStorage();
    EXPECT_TRUE(controller->quickStorageError());
    EXPECT_EQ(store.load().text, "theirs");
    EXPECT_TRUE(controller->hasUnstoredQuickDraft()) << "quitting must be refused";
}

TEST_F(QuickNoteTest, FailedPendingReceiptWriteStopsTheSubmission) {
    typed("draft");
    store.save({"elsewhere", {}}, store.load());
    controller->saveQuickDraft();
    rt.runUntilIdle();
    EXPECT_EQ(provider->creates, 0) << "the notes are not contacted";
    EXPECT_FALSE(controller->quickSaveInFlight());
    EXPECT_TRUE(controller->quickStorageError());
}

} // namespace
} // namespace tessory::notes::testing
