// The notes controller: one operation at a time, results applied only for
// the current generation, the write gates, merging pages, cancellation and the
// departure guard. Driven by hand on the manual runtime.

#include "../support/ScriptedNotesProvider.hpp"

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::notes::testing {
namespace {

using Code = WorkspaceNotesError::Case;

WorkspaceNotesPage pageOf(std::vector<WorkspaceNoteSummary> rows, std::int64_t nextOffset, bool hasMore,
                          std::int64_t unreadable = 0) {
    return WorkspaceNotesPage{std::move(rows), nextOffset, hasMore, unreadable};
}

struct ControllerTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the runtime and the provider
    // exist before the controller that is created from them and go away after it.
    platform::ManualTaskRuntime rt;
    std::shared_ptr<ScriptedNotesProvider> provider = std::make_shared<ScriptedNotesProvider>();
    std::shared_ptr<WorkspaceNotesController> controller =
        WorkspaceNotesController::create({rt.runtime, provider, std::nullopt, false});
    int lifecycleCalls = 0;

    void SetUp() override {
        controller->setOnLifecycleChange([this] { ++lifecycleCalls; });
        // Offset 0 gives a and b with more to come; any other offset gives b and c as the last
        // page. The repeated b is what the merge test needs, and the 1 on the second page is a
        // file that could not be read.
        provider->onList = [](std::int64_t offset) {
            return offset == 0 ? pageOf({row("a"), row("b")}, 2, true) : pageOf({row("b"), row("c")}, 4, false, 1);
        };
    }
    // Brings the controller to the state the write tests start from: the first read is done and
    // nothing runs. Called again later, it also lifts a pending reconciliation.
    void refreshed() {
        controller->refresh();
        rt.runUntilIdle();
        ASSERT_FALSE(controller->busy());
        ASSERT_FALSE(controller->requiresInitialRead());
    }
    // Starts the operation, leaving its worker job queued.
    void started() { rt.executor.runUntilIdle(); }
};

// The busy flag goes up inside refresh(), before the runtime has run anything, and comes down only
// when the worker job has returned. Cancelling does not free the controller early, so the second
// refresh is ignored and the provider is asked only once.
TEST_F(ControllerTest, RefreshWhileBusyDoesNothing) {
    controller->refresh();
    EXPECT_TRUE(controller->busy());
    started();
    controller->cancel();
    // The notice left by cancel() is the witness here: a refresh that really started would be
    // expected to disturb it.
    const auto notice = controller->notice();
    controller->refresh();
    EXPECT_EQ(controller->notice(), notice);
    rt.runUntilIdle();
    EXPECT_EQ(provider->lists, 1);
    EXPECT_FALSE(controller->busy());
    EXPECT_TRUE(controller->notes().empty()) << "a success after cancellation is discarded";
}

TEST_F(ControllerTest, WritesBeforeTheFirstReadAreRefusedWithANotice) {
    auto editor = controller->editor();
    // Set beforehand so that the refusal can be seen to clear it; otherwise the editor would go on
    // waiting for a write that never started.
    editor.writePending = true;
    controller->setEditor(editor);
    controller->save(editableNote("a"), "x");
    controller->create("y");
    controller->deleteConfirmed(editableNote("a"));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->notice(), "修改前请先读取备忘录文件夹。");
    EXPECT_FALSE(controller->editor().writePending);
    rt.runUntilIdle();
    EXPECT_EQ(provider->saves + provider->creates + provider->deletes, 0);
}

// The pages hold a, b and then b, c, so four rows merge into three with c last. The unreadable
// counts add up as 0 + 1 = 1.
TEST_F(ControllerTest, PagesMergeWithoutDuplicates) {
    refreshed();
    EXPECT_TRUE(controller->hasMore());
    controller->loadMore();
    rt.runUntilIdle();
    ASSERT_EQ(controller->notes().size(), 3u);
    EXPECT_EQ(controller->notes()[2].id, "c");
    EXPECT_EQ(controller->unreadableCount(), 1) << "the second page's count is added";
    EXPECT_FALSE(controller->hasMore());
    // With hasMore() false this call must not reach the provider; the two list calls are the
    // refresh and the first loadMore().
    controller->loadMore();
    rt.runUntilIdle();
    EXPECT_EQ(provider->lists, 2) << "nothing more to load";
}

TEST_F(ControllerTest, PageThatFailsTheChecksIsUnavailable) {
    // The page holds one row and promises more, yet its next offset is still 0, so following it
    // would ask for the same page again. The whole page is rejected, row included, and the first
    // read still counts as outstanding.
    provider->onList = [](std::int64_t) { return pageOf({row("a")}, 0, true); };
    controller->refresh();
    rt.runUntilIdle();
    EXPECT_EQ(controller->notice(), "备忘录文件夹暂不可用，已有内容保持。");
    EXPECT_TRUE(controller->notes().empty());
    EXPECT_TRUE(controller->requiresInitialRead());
}

TEST_F(ControllerTest, OpeningNotes) {
    provider->onList = [](std::int64_t) {
        return pageOf({row("a"), row("gone", WorkspaceNoteSummaryState::unavailable)}, 2, false);
    };
    refreshed();
    // A row marked unavailable and an identifier that is not in the list are both turned away
    // before an operation starts, which is why busy() can be checked without running the runtime.
    controller->loadNote("gone");
    controller->loadNote("unknown");
    EXPECT_FALSE(controller->busy());
    controller->loadNote("a");
    rt.runUntilIdle();
    ASSERT_TRUE(controller->selectedNote());
    EXPECT_EQ(controller->selectedNote()->id, "a");

    // The provider now answers a request for "a" with another note. The answer is treated as a
    // failure and the note opened before stays selected.
    provider->onRead = [](const std::string&) { return editableNote("other"); };
    controller->loadNote("a");
    rt.runUntilIdle();
    EXPECT_EQ(controller->notice(), "备忘录文件夹暂不可用，已有内容保持。") << "a note of another identifier";
    EXPECT_EQ(controller->selectedNote()->id, "a");
}

TEST_F(ControllerTest, SuccessfulSaveResetsTheEditorOnlyWhenTheWriteWasPending) {
    refreshed();
    // The save succeeds in both passes and updates the selected note. Only writePending decides
    // whether the editor is reset, so text typed outside a pending write is not lost.
    for (bool pending : {true, false}) {
        WorkspaceNotesEditorState editor;
        editor.selectedID = "a";
        editor.isEditing = true;
        editor.text = "new";
        editor.baseline = editableNote("a");
        editor.writePending = pending;
        controller->setEditor(editor);
        controller->save(editableNote("a"), "new");
        rt.runUntilIdle();
        ASSERT_TRUE(controller->selectedNote()) << pending;
        EXPECT_EQ(controller->selectedNote()->plaintext, "new") << pending;
        if (pending) {
            // A reset editor is a default one that keeps its selection; text, baseline and both
            // flags fall back to their defaults.
            WorkspaceNotesEditorState reset;
            reset.selectedID = "a";
            EXPECT_EQ(controller->editor(), reset);
        } else {
            EXPECT_TRUE(controller->editor().isEditing);
            EXPECT_EQ(controller->editor().text, "new");
        }
    }
}

TEST_F(ControllerTest, FailuresSetNoticesAndReconciliation) {
    struct Case {
        Code code;
        bool reconciles;
    };
    // The first two codes leave the shown list in doubt and lock further work until a refresh. The
    // other two only set a notice.
    for (const Case c : {Case{Code::changedElsewhere, true}, Case{Code::unknownWriteResult, true},
                         Case{Code::contentTooLarge, false}, Case{Code::notRunning, false}}) {
        // Has to run in each pass: after a reconciling case the next save would be refused before
        // it reached the provider.
        refreshed();
        // The script holds c by reference, so the save has to finish within the pass, which
        // runUntilIdle() below sees to.
        provider->onSave = [&](const WorkspaceNote&, const std::string&) -> WorkspaceNote {
            throw WorkspaceNotesError(c.code);
        };
        const auto notesBefore = controller->notes();
        controller->save(editableNote("a"), "x");
        rt.runUntilIdle();
        EXPECT_EQ(controller->notice(), noticeFor(WorkspaceNotesError(c.code))) << toString(c.code);
        EXPECT_EQ(controller->needsReconciliation(), c.reconciles) << toString(c.code);
        EXPECT_EQ(controller->notes(), notesBefore);
        if (c.reconciles) {
            // The first page said there was more and "a" is an available row, so loadMore() and
            // loadNote() would normally start. An unchanged count therefore shows the
            // reconciliation lock at work.
            const int lists = provider->lists;
            controller->loadMore();
            controller->loadNote("a");
            controller->save(editableNote("a"), "y");
            EXPECT_FALSE(controller->busy()) << "refused until a refresh";
            rt.runUntilIdle();
            EXPECT_EQ(provider->lists, lists);
        }
    }
}

TEST_F(ControllerTest, WriteWhoseConfirmingReadFailsIsUnconfirmed) {
    refreshed();
    const auto notesBefore = controller->notes();
    // Replaced only after the first read, so the list call that fails is the one that follows the
    // delete. The delete itself went through, so the notice speaks of an unconfirmed write and not
    // of the notRunning error behind it.
    provider->onList = [](std::int64_t) -> WorkspaceNotesPage { throw WorkspaceNotesError(Code::notRunning); };
    controller->deleteConfirmed(editableNote("a"));
    rt.runUntilIdle();
    EXPECT_EQ(provider->deletes, 1);
    EXPECT_EQ(controller->notice(), "写入结果尚未确认，请重新读取；不会重复提交。");
    EXPECT_EQ(controller->notes(), notesBefore);
    EXPECT_TRUE(controller->needsReconciliation());
}

// A cancelled write may still take effect, so reconciliation is demanded at once, while busy()
// holds until the worker returns. A late success leaves the cancel notice standing; a late
// unknownWriteResult replaces it with its own.
TEST_F(ControllerTest, CancelDuringASave) {
    struct Case {
        const char* name;
        std::function<WorkspaceNote(const WorkspaceNote&, const std::string&)> outcome;
        std::string notice;
    };
    const Case cases[] = {
        {"succeeds", [](const WorkspaceNote& note, const std::string& text) { return editableNote(note.id, text); },
         "操作已取消；请等待当前操作结束，再重新读取确认结果。"},
        {"unknown", [](const WorkspaceNote&, const std::string&) -> WorkspaceNote {
             throw WorkspaceNotesError(Code::unknownWriteResult);
         },
         "写入结果尚未确认，请重新读取；不会重复提交。"},
    };
    for (const auto& c : cases) {
        refreshed();
        provider->onSave = c.outcome;
        controller->save(editableNote("a"), "x");
        started();
        controller->cancel();
        EXPECT_TRUE(controller->needsReconciliation()) << c.name;
        EXPECT_TRUE(controller->busy()) << c.name;
        rt.runUntilIdle();
        EXPECT_FALSE(controller->busy()) << c.name;
        EXPECT_EQ(controller->notice(), c.notice) << c.name;
        EXPECT_FALSE(controller->selectedNote()) << c.name << ": a success after cancellation is discarded";
    }
}

TEST_F(ControllerTest, DepartureGuard) {
    EXPECT_FALSE(controller->blocksWorkspaceDeparture());
    controller->refresh();
    EXPECT_TRUE(controller->blocksWorkspaceDeparture()) << "a refresh runs";
    controller->reportBlockedDeparture();
    EXPECT_EQ(controller->notice(), "备忘录操作仍在进行，请等待结果或在详情中取消。");
    rt.runUntilIdle();
    EXPECT_FALSE(controller->blocksWorkspaceDeparture());

    // Counted from here because the refresh above may have made calls of its own.
    const int before = lifecycleCalls;
    WorkspaceNotesEditorState editor;
    // A recovered draft is enough to block leaving, even with isEditing false. The callback fires
    // when the editor starts to hold work and again when it stops, hence one call after each
    // setEditor().
    editor.recoveredDraft = "kept";
    controller->setEditor(editor);
    EXPECT_EQ(lifecycleCalls, before + 1) << "the editor started holding work";
    EXPECT_TRUE(controller->blocksWorkspaceDeparture());
    controller->reportBlockedDeparture();
    EXPECT_EQ(controller->notice(), "请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。");
    controller->setEditor({});
    EXPECT_EQ(lifecycleCalls, before + 2);
    EXPECT_FALSE(controller->blocksWorkspaceDeparture());
}

TEST_F(ControllerTest, LateResultOfAnOlderGenerationChangesNothing) {
    refreshed();
    controller->save(editableNote("a"), "x");
    started();
    // The controller goes away while its save runs: the result has no one to reach.
    std::weak_ptr<WorkspaceNotesController> weak = controller;
    // Drops the fixture's reference while the save job is still queued. The weak pointer shows
    // that the job does not keep the controller alive, and the save count that the write is
    // carried out all the same.
    controller.reset();
    rt.runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(provider->saves, 1);
}

} // namespace
} // namespace tessory::notes::testing
