// What the notes views show for each state, and the quit rule.

#include "../support/ScriptedNotesProvider.hpp"

#include "Notes/presentation/NotesPresentation.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace tessory::notes::testing {
namespace {

using State = WorkspaceNoteSummaryState;
using Protection = WorkspaceNoteMutationProtection;

TEST(NotesPresentationTest, RowTexts) {
    struct Case {
        State state;
        std::string title;
        std::optional<std::string_view> badge;
        std::string shownTitle;
    };
    const Case cases[] = {
        {State::available, "", std::nullopt, "无标题"},
        {State::unavailable, "", std::nullopt, "暂不可读取"},
        {State::unavailable, "Kept", std::nullopt, "Kept"},
        {State::locked, "", "已锁定", "无标题"},
        {State::pendingDeletion, "t", "删除待核对 · 只读", "t"},
        {State::retainedDeletion, "t", "已移出原来源并保留 · 只读", "t"},
        {State::protectionUnavailable, "t", "删除保护未能核验 · 只读", "t"},
    };
    for (const auto& c : cases) {
        const WorkspaceNoteSummary summary{"id", c.title, std::nullopt, c.state};
        EXPECT_EQ(rowStateText(c.state), c.badge) << platform::toRaw(c.state);
        EXPECT_EQ(rowTitle(summary), c.shownTitle) << platform::toRaw(c.state);
    }
}

// The body's stand-in by the note's content state and, under it, the note
// of its protection: both may show (a locked note is read-only too).
TEST(NotesPresentationTest, DetailNoticesHaveEnglishEntries) {
    struct Case {
        WorkspaceNoteContentState content;
        Protection protection;
        bool editable;
        std::optional<std::string_view> body;
        std::optional<std::string_view> protectionText;
    };
    // This general notice appears when a note is not editable and has no protection of its own. It
    // follows the editable flag and not the content state: the oversized note gets it in one row
    // and, being editable, goes without it in the next. A specific protection takes its place, as
    // for the locked note with unavailable storage.
    const std::string_view readOnly = "此内容暂时只读，保留原有格式与附件。";
    const Case cases[] = {
        {WorkspaceNoteContentState::complete, Protection::none, true, std::nullopt, std::nullopt},
        {WorkspaceNoteContentState::complete, Protection::none, false, std::nullopt, readOnly},
        {WorkspaceNoteContentState::locked, Protection::none, false, "此备忘录已锁定，未读取正文。", readOnly},
        {WorkspaceNoteContentState::oversized, Protection::none, false, "内容较大，暂不读取完整正文；原内容保留。",
         readOnly},
        {WorkspaceNoteContentState::oversized, Protection::none, true, "内容较大，暂不读取完整正文；原内容保留。",
         std::nullopt},
        {WorkspaceNoteContentState::complete, Protection::pendingDeletion, false, std::nullopt,
         "此条目的删除结果待核对，已持久保留只读；重新读取不会再次删除。"},
        {WorkspaceNoteContentState::complete, Protection::retainedDeletion, false, std::nullopt,
         "已从原活动来源移出并确认仍保留；按平台语义可在最近删除中恢复。此条目保持只读。"},
        {WorkspaceNoteContentState::complete, Protection::unverifiedLocation, false, std::nullopt,
         "此位置尚未确认是默认活动文件夹；为避免永久删除或改写回收内容，当前只读。"},
        {WorkspaceNoteContentState::complete, Protection::unavailableStorage, false, std::nullopt,
         "删除保护记录暂不可核验，当前只读；已有内容保持。"},
        {WorkspaceNoteContentState::locked, Protection::unavailableStorage, false, "此备忘录已锁定，未读取正文。",
         "删除保护记录暂不可核验，当前只读；已有内容保持。"},
    };
    // Each row starts from a fresh editable note and overrides just the three fields under test,
    // so nothing carries over from one row to the next.
    for (const auto& c : cases) {
        WorkspaceNote note = editableNote("n");
        note.contentState = c.content;
        note.mutationProtection = c.protection;
        note.editable = c.editable;
        EXPECT_EQ(detailBodyText(note), c.body) << static_cast<int>(c.protection);
        EXPECT_EQ(detailProtectionText(note), c.protectionText) << static_cast<int>(c.protection);
        // The Chinese wording itself is the lookup key for the English entry. Rewording a notice
        // without updating its entry therefore fails here, even after the expected text above has
        // been changed to match.
        for (const auto& text : {detailBodyText(note), detailProtectionText(note)}) {
            if (text) {
                EXPECT_TRUE(product::ProductStrings::english(*text)) << *text;
            }
        }
    }
    {
        // The rows above pair the protections with a note that is not editable. This one stays
        // editable and must still show a text, so the notice cannot depend on the editable flag
        // alone.
        WorkspaceNote note = editableNote("n");
        note.mutationProtection = Protection::deletionUnqualified;
        EXPECT_TRUE(detailProtectionText(note).has_value()) << "an editable note that cannot be deleted says so";
    }
    // These are the four states with a badge. The result is dereferenced unchecked, so a state
    // whose badge is nullopt, such as available, must not be added to this list.
    for (auto state : {State::locked, State::pendingDeletion, State::retainedDeletion, State::protectionUnavailable}) {
        EXPECT_TRUE(product::ProductStrings::english(*rowStateText(state))) << platform::toRaw(state);
    }
}

// A note whose folder has no soft-delete qualification on record (its store
// could not record it) stays editable and says why it cannot be deleted.
TEST(NotesPresentationTest, TheUnqualifiedDeletionNoticeSaysTheQualificationIsMissing) {
    WorkspaceNote note = editableNote("n");
    note.mutationProtection = Protection::deletionUnqualified;
    const auto text = detailProtectionText(note);
    ASSERT_TRUE(text);
    // The Chinese text is pinned as well as the English one, because it is both what the user sees
    // and the key that the translation below looks up.
    EXPECT_EQ(std::string(*text), "此账户、默认文件夹或系统版本尚未完成本机软删除资格核验；仍可编辑，暂不支持删除。");
    EXPECT_EQ(product::ProductStrings::text(*text, product::ProductLanguage::english).str(),
              "This account, default folder or system version has not completed local soft-delete qualification. "
              "Editing is available; deletion is unavailable.");
}

TEST(NotesPresentationTest, EveryNoticeHasAnEnglishEntry) {
    using Code = WorkspaceNotesError::Case;
    // The automation failure is not in this list: its notice has a number inside it, so it is
    // checked below through the full translation. A new error case has to be added here by hand,
    // as the loop does not discover cases itself.
    for (Code code : {Code::permissionDenied, Code::unavailable, Code::unsupportedContent, Code::changedElsewhere,
                      Code::unknownWriteResult, Code::cancelled, Code::contentTooLarge, Code::notRunning,
                      Code::deletionBlocked, Code::deletionLocationUnverified, Code::deletionStorageUnavailable}) {
        const std::string notice = noticeFor(WorkspaceNotesError(code));
        EXPECT_TRUE(product::ProductStrings::english(notice)) << toString(code) << ": " << notice;
    }
    // The failure that carries the backend's number reads in English with its number.
    const std::string withNumber = noticeFor(WorkspaceNotesError(Code::automationFailure, -1712));
    // The number must come through the translation intact, sign included: -1712 goes in with the
    // error, into the Chinese notice, and out again in the English sentence.
    EXPECT_EQ(product::ProductStrings::text(withNumber, product::ProductLanguage::english).view(),
              "The notes folder reported error -1712. Read it again; existing content is unchanged.");
    // For Chinese the notice is already the final text and must come back unchanged.
    EXPECT_EQ(product::ProductStrings::text(withNumber, product::ProductLanguage::simplifiedChinese).view(), withNumber);
    // These notices are written out as literals because they do not come from the error mapping
    // above. The tests below meet two of them as controller notices: the cancelled quick save and
    // the refusal to quit during an operation. A wording changed in the code has to be changed
    // here too.
    for (const char* notice : {"修改前请先读取备忘录文件夹。", "操作已取消；请等待当前操作结束，再重新读取确认结果。",
                               "备忘录操作仍在进行，请等待结果或在详情中取消。",
                               "请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。",
                               "随手记太长，未加入新增文字。", "保存已取消，草稿已保留。"}) {
        EXPECT_TRUE(product::ProductStrings::english(notice)) << notice;
    }
}

// Work started on the controller advances when a test runs the manual runtime, so a check placed
// between a call and runUntilIdle sees the operation still in flight. The member order matters:
// the controller is built from the directory, the runtime and the provider, so it is declared
// after them and its reference is released before they are destroyed.
struct PresentationControllerTest : ::testing::Test {
    tessory::testing::TemporaryDirectory temporary{"tessory-notes-view", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    std::shared_ptr<ScriptedNotesProvider> provider = std::make_shared<ScriptedNotesProvider>();
    std::shared_ptr<WorkspaceNotesController> controller =
        WorkspaceNotesController::create({rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
};

TEST_F(PresentationControllerTest, DetailActionsFollowTheGates) {
    NotesDetailActions unread;
    // The actions are compared as a whole struct, so a flag that is not set here is expected to be
    // false, and an action that is wrongly offered fails the test just as a missing one does.
    unread.canReload = unread.canOpenRows = true;
    EXPECT_EQ(detailActions(*controller), unread) << "nothing but the reload before the first read";
    // The third value, false here, goes with canLoadMore staying off in the expectation below; the
    // tests that pass true expect it on.
    provider->onList = [](std::int64_t) { return WorkspaceNotesPage{{row("a")}, 1, false, 0}; };
    controller->refresh();
    // This has to come before the runtime runs, since the read is still in flight only until then.
    EXPECT_TRUE(detailActions(*controller).canCancelOperation);
    rt.runUntilIdle();
    // As a row does: the choice recorded first, then the note read for it.
    WorkspaceNotesEditorState chosen;
    chosen.selectedID = "a";
    controller->setEditor(chosen);
    controller->loadNote("a");
    rt.runUntilIdle();
    NotesDetailActions ready;
    // Neither canCancelOperation nor canSave is set: the read has ended and no edit is open.
    ready.canEdit = ready.canCreate = ready.canDelete = ready.canReload = ready.canOpenRows = true;
    EXPECT_EQ(detailActions(*controller), ready);

    // This state replaces the editor's whole state, the choice included, so selectedID is empty
    // again. Saving is still offered because it rests on the baseline and the changed text.
    WorkspaceNotesEditorState editing;
    editing.isEditing = true;
    editing.baseline = controller->selectedNote();
    editing.text = "changed";
    controller->setEditor(editing);
    // While an edit is open, saving is the single action left. Reloading, opening rows, creating
    // and deleting wait until it ends.
    NotesDetailActions whileEditing;
    whileEditing.canSave = true;
    EXPECT_EQ(detailActions(*controller), whileEditing);
}

// Each control of the detail against the states that turn it off: an
// operation running, a note being edited, a write waiting for a new read,
// a kept draft, a draft of blanks.
TEST_F(PresentationControllerTest, TheDetailsControlsFollowTheirGates) {
    provider->onList = [](std::int64_t) { return WorkspaceNotesPage{{row("a"), row("b")}, 2, true, 0}; };
    controller->refresh();
    rt.runUntilIdle();
    // As a row does: the choice recorded first, then the note read for it.
    WorkspaceNotesEditorState chosen;
    chosen.selectedID = "a";
    controller->setEditor(chosen);
    controller->loadNote("a");
    rt.runUntilIdle();
    // The helpers start from the controller's current editor state and change only their own
    // fields, so the choice and a kept draft survive an edit. A new note has no baseline; an
    // existing one takes the note last read as its baseline.
    const auto edit = [&](std::string text, bool creating = false) {
        WorkspaceNotesEditorState editor = controller->editor();
        editor.isEditing = true;
        editor.isCreating = creating;
        editor.baseline = creating ? std::nullopt : controller->selectedNote();
        editor.text = std::move(text);
        controller->setEditor(editor);
    };
    // The choice and a kept draft are left as they are. A row that needs either of them changed
    // does so itself.
    const auto stopEditing = [&] {
        WorkspaceNotesEditorState editor = controller->editor();
        editor.isEditing = editor.isCreating = false;
        editor.baseline.reset();
        editor.text.clear();
        controller->setEditor(editor);
    };
    // Passing nullopt removes the kept draft.
    const auto keepDraft = [&](std::optional<std::string> draft) {
        WorkspaceNotesEditorState editor = controller->editor();
        editor.recoveredDraft = std::move(draft);
        controller->setEditor(editor);
    };
    const auto choose = [&](std::optional<std::string> id) {
        WorkspaceNotesEditorState editor = controller->editor();
        editor.selectedID = std::move(id);
        controller->setEditor(editor);
    };
    struct Row {
        const char* name;
        std::function<void()> step;
        // The flags in the rows are positional and follow this order. Deletion and cancelling have
        // no column, so this table does not check them.
        bool reload, openRows, loadMore, save, loadDraft, discardDraft, edit, create;
    };
    // The rows form one sequence: each step acts on the state that the previous rows left behind,
    // so moving, dropping or inserting a row can change what the later ones see. The first step is
    // empty because the setup above has already read the folder and note "a".
    const Row rows[] = {
        {"browsing", [] {}, true, true, true, false, false, false, true, true},
        {"a blank draft of the note", [&] { edit(" \n\t "); }, false, false, false, false, false, false, false, false},
        {"a changed draft", [&] { edit("changed"); }, false, false, false, true, false, false, false, false},
        {"a new note's draft", [&] { edit("new", true); }, false, false, false, true, false, false, false, false},
        // A write the controller did not take leaves its mark with nothing
        // running: the save is offered again (a running write keeps the
        // controller busy, which refuses a second).
        {"a write marked pending while nothing runs",
         [&] {
             // Only the mark changes. The editor still holds the new note's draft "new" from the
             // row before, which is why saving stays available both with the mark and without it.
             auto editor = controller->editor();
             editor.writePending = true;
             controller->setEditor(editor);
         },
         false, false, false, true, false, false, false, false},
        {"the mark cleared again",
         [&] {
             // The expected values equal those of the row before, which shows that the mark by
             // itself decides none of these controls.
             auto editor = controller->editor();
             editor.writePending = false;
             controller->setEditor(editor);
         },
         false, false, false, true, false, false, false, false},
        {"a kept draft", [&] { stopEditing(); keepDraft("kept"); choose("a"); }, true, true, true, false, true, true,
         false, false},
        // The note read for an earlier choice is not the one the pane shows.
        {"a kept draft, nothing chosen", [&] { choose(std::nullopt); }, true, true, true, false, false, true, false,
         false},
        {"a kept draft, another note chosen", [&] { choose("b"); }, true, true, true, false, false, true, false,
         false},
        // A quick note written into the folder asks for a read before any
        // change: the load, which begins one, waits for it too.
        {"a kept draft after a quick note was written",
         [&] {
             // The kept draft is dropped before the quick save and put back after it, so the write
             // runs without one and the row then shows the draft next to a folder that needs a new
             // read. Discarding is still possible, as it changes nothing in the folder.
             choose("a");
             keepDraft(std::nullopt);
             controller->editQuickDraft("quick");
             controller->saveQuickDraft();
             rt.runUntilIdle();
             // A fatal assertion in a step leaves only that lambda. The loop does not look for it
             // and still compares the flags of the row, so one failed precondition can show up as
             // several failures.
             ASSERT_TRUE(controller->requiresInitialRead());
             keepDraft("kept");
         },
         true, true, true, false, false, true, false, false},
        {"a kept draft while a read runs", [&] { controller->refresh(); }, false, false, false, false, false, false,
         false, false},
        {"read again", [&] { rt.runUntilIdle(); keepDraft(std::nullopt); controller->loadNote("a"); rt.runUntilIdle(); },
         true, true, true, false, false, false, true, true},
        {"a write not confirmed, still editing",
         [&] {
             // The script stays on the provider after this step, so any later save in this test
             // would end the same way.
             provider->onSave = [](const WorkspaceNote&, const std::string&) -> WorkspaceNote {
                 throw WorkspaceNotesError(WorkspaceNotesError::Case::unknownWriteResult);
             };
             edit("changed");
             // The state is copied before the save, so the baseline and text passed on are those
             // of this edit. Dereferencing the baseline relies on the row before, which read note
             // "a" again and so gave edit() a note to take it from.
             auto editor = controller->editor();
             controller->save(*editor.baseline, editor.text);
             rt.runUntilIdle();
             ASSERT_TRUE(controller->needsReconciliation());
             // The edit is opened again after the failed write, so the row does test an open edit
             // with changed text. Saving is refused all the same, because a second write could
             // repeat one that did arrive. Reloading is on, unlike in the other editing rows,
             // since a new read is what settles the outcome.
             edit("changed");
         },
         true, false, false, false, false, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The step runs before the actions are taken, as detailActions returns the flags for the
        // controller's state at that moment.
        r.step();
        const auto actions = detailActions(*controller);
        EXPECT_EQ(actions.canReload, r.reload);
        EXPECT_EQ(actions.canOpenRows, r.openRows);
        EXPECT_EQ(actions.canLoadMore, r.loadMore);
        EXPECT_EQ(actions.canSave, r.save);
        EXPECT_EQ(actions.canLoadDraft, r.loadDraft);
        EXPECT_EQ(actions.canDiscardDraft, r.discardDraft);
        EXPECT_EQ(actions.canEdit, r.edit);
        EXPECT_EQ(actions.canCreate, r.create);
    }
}

TEST_F(PresentationControllerTest, QuickNoteStatusOfAnUnconfirmedWrite) {
    // The stored draft is loaded before the edit, so that the typed text is not put in by a
    // controller that has yet to look at its store.
    controller->loadQuickDraft();
    controller->editQuickDraft("note");
    auto status = quickNoteStatus(*controller, false);
    EXPECT_EQ(status.saveTitle, "保存到备忘录");
    EXPECT_TRUE(status.canSave);
    EXPECT_FALSE(status.status);

    // The provider throws here, and the controller has to turn the exception into a state. The
    // test goes on to read the status normally after the runtime has run.
    provider->onCreate = [](const std::string&) -> WorkspaceNote {
        throw WorkspaceNotesError(WorkspaceNotesError::Case::unknownWriteResult);
    };
    controller->saveQuickDraft();
    rt.runUntilIdle();
    // The status is a snapshot, so it has to be taken again after the save has ended.
    status = quickNoteStatus(*controller, false);
    EXPECT_EQ(status.status, "这份草稿的写入结果未确认，请在备忘录历史中核对。");
    EXPECT_EQ(status.statusKind, QuickNoteStatus::StatusKind::unconfirmed);
    // The draft has not changed, yet saving is off: the first write may have arrived, and sending
    // the same text again could leave two notes.
    EXPECT_FALSE(status.canSave);
    EXPECT_TRUE(product::ProductStrings::english(*status.status));
}

// The status line takes the first that applies: the store's error, the
// unconfirmed write, the controller's notice; else nothing.
TEST_F(PresentationControllerTest, TheQuickNoteStatusLineShowsTheNoticeLast) {
    using Kind = QuickNoteStatus::StatusKind;
    controller->loadQuickDraft();
    EXPECT_EQ(quickNoteStatus(*controller, false).statusKind, Kind::none);
    EXPECT_FALSE(quickNoteStatus(*controller, false).status);
    // The draft is typed once and serves both saves below.
    controller->editQuickDraft("note");
    // A save the notes end as cancelled: the draft is kept, no receipt stays.
    provider->onCreate = [](const std::string&) -> WorkspaceNote {
        throw WorkspaceNotesError(WorkspaceNotesError::Case::cancelled);
    };
    controller->saveQuickDraft();
    rt.runUntilIdle();
    auto status = quickNoteStatus(*controller, false);
    // The notice is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(controller->notice());
    EXPECT_EQ(*controller->notice(), "保存已取消，草稿已保留。");
    EXPECT_EQ(status.statusKind, Kind::notice);
    EXPECT_EQ(status.status, *controller->notice());
    provider->onCreate = [](const std::string&) -> WorkspaceNote {
        throw WorkspaceNotesError(WorkspaceNotesError::Case::unknownWriteResult);
    };
    // There is no new edit before this save. It can start because the cancelled one kept the draft
    // and left nothing behind that would block a second attempt.
    controller->saveQuickDraft();
    rt.runUntilIdle();
    // Without this check the order would go unproven: the unconfirmed status would also win if
    // there were no notice to compete with it.
    ASSERT_TRUE(controller->notice()) << "the unknown outcome has its notice too";
    status = quickNoteStatus(*controller, false);
    EXPECT_EQ(status.statusKind, Kind::unconfirmed) << "the unconfirmed write goes before the notice";
    EXPECT_EQ(status.status, "这份草稿的写入结果未确认，请在备忘录历史中核对。");
}

// Edit and delete follow the note the pane shows, not the one the controller
// last read; the delete question holds the toolbar and the browser while the
// kept draft's buttons stay.
TEST_F(PresentationControllerTest, EditAndDeleteFollowTheShownNoteAndWaitForTheQuestion) {
    provider->onList = [](std::int64_t) { return WorkspaceNotesPage{{row("a"), row("b")}, 2, true, 0}; };
    controller->refresh();
    rt.runUntilIdle();
    // The note is read without being chosen, so the controller's last read note and the editor's
    // choice start out different, which is the difference this test is about.
    controller->loadNote("a");
    rt.runUntilIdle();
    const auto choose = [&](std::optional<std::string> id) {
        WorkspaceNotesEditorState editor = controller->editor();
        editor.selectedID = std::move(id);
        controller->setEditor(editor);
    };
    using Actions = NotesDetailActions;
    // Flags left out are false. Designated initializers must follow the declaration order of the
    // members, so reordering the struct breaks the build here.
    const Actions chosenNote{.canEdit = true, .canCreate = true, .canDelete = true, .canLoadMore = true,
                             .canReload = true, .canOpenRows = true};
    // Creating, loading more, reloading and opening rows need no shown note, so they stay on when
    // edit and delete go off.
    const Actions noneShown{.canCreate = true, .canLoadMore = true, .canReload = true, .canOpenRows = true};
    const struct {
        const char* name;
        std::function<void()> step;
        Actions expected;
    } rows[] = {
        {"the read note chosen", [&] { choose("a"); }, chosenNote},
        {"nothing chosen", [&] { choose(std::nullopt); }, noneShown},
        {"another note chosen, not read yet", [&] { choose("b"); }, noneShown},
        {"the delete question",
         [&] {
             // The rows build on one another. The row before chose "b", so "a" has to be chosen
             // again for the pane to show the note the question is about. The question then turns
             // off every action, reloading included.
             choose("a");
             controller->setDeleteConfirmationCandidate(controller->selectedNote());
         },
         Actions{}},
        // The kept draft's box is neither the toolbar nor the browser.
        {"the question beside a kept draft",
         [&] {
             // The question from the row before is still open. Both buttons of the kept draft work
             // beside it, while everything else stays off.
             auto editor = controller->editor();
             editor.recoveredDraft = "kept";
             controller->setEditor(editor);
         },
         Actions{.holdsRecoveredDraft = true, .canLoadDraft = true, .canDiscardDraft = true}},
        {"answered",
         [&] {
             // Clearing the question and the draft brings back all actions of the chosen note
             // without another read, so asking and declining costs the user nothing.
             controller->setDeleteConfirmationCandidate(std::nullopt);
             auto editor = controller->editor();
             editor.recoveredDraft.reset();
             controller->setEditor(editor);
         },
         chosenNote},
    };
    for (const auto& r : rows) {
        r.step();
        EXPECT_EQ(detailActions(*controller), r.expected) << r.name;
    }
}

// The action row through a save: the cancel button stands in for the save
// button while it runs, and a confirmed save is a mark beside the button,
// whose title stays the same.
TEST_F(PresentationControllerTest, QuickNoteActionRowFollowsTheSave) {
    struct Stage {
        const char* name;
        std::function<void()> step;
        bool showsCancel;
        bool showsSavedMark;
        bool canSave;
        bool canClear;
    };
    controller->loadQuickDraft();
    // The stages run in order on one controller. The save starts in the second and ends in the
    // third, when the runtime runs; until then clearing is off as well, so the draft cannot be
    // emptied under a running write. After the confirmation, saving stays off until the text
    // changes, and that change also removes the mark.
    const Stage stages[] = {
        {"edited", [&] { controller->editQuickDraft("milk"); }, false, false, true, true},
        {"saving", [&] { controller->saveQuickDraft(); }, true, false, false, false},
        {"confirmed", [&] { rt.runUntilIdle(); }, false, true, false, true},
        {"edited again", [&] { controller->editQuickDraft("milk and eggs"); }, false, false, true, true},
    };
    for (const auto& stage : stages) {
        stage.step();
        const auto status = quickNoteStatus(*controller, false);
        EXPECT_EQ(status.saveTitle, "保存到备忘录") << stage.name;
        EXPECT_EQ(status.showsCancel, stage.showsCancel) << stage.name;
        EXPECT_EQ(status.showsSavedMark, stage.showsSavedMark) << stage.name;
        EXPECT_EQ(status.canSave, stage.canSave) << stage.name;
        EXPECT_EQ(status.canClear, stage.canClear) << stage.name;
    }
}

// The save is off while the utility actions are; the clear is not.
TEST_F(PresentationControllerTest, TheQuickNoteSaveIsOffWhileUtilityActionsAre) {
    struct Row {
        const char* name;
        const char* draft;
        bool utilityActionsDisabled;
        bool canSave;
        bool canClear;
    };
    // The four rows cover both inputs in both positions: saving needs a draft that is not blank
    // and utility actions that are on, so only the first row allows it. Blanks can still be
    // cleared, since they are text in the field.
    const Row rows[] = {
        {"a draft", "milk", false, true, true},
        {"a draft while an update installs", "milk", true, false, true},
        {"blanks", " \n ", false, false, true},
        {"blanks while an update installs", " \n ", true, false, true},
    };
    controller->loadQuickDraft();
    for (const auto& r : rows) {
        // Each row sets its own draft and no save is started, so the rows do not depend on their
        // order.
        controller->editQuickDraft(r.draft);
        const auto status = quickNoteStatus(*controller, r.utilityActionsDisabled);
        EXPECT_EQ(status.canSave, r.canSave) << r.name;
        EXPECT_EQ(status.canClear, r.canClear) << r.name;
    }
}

TEST_F(PresentationControllerTest, QuitWaitsForTheQuickSaveAndFlushesTheDraft) {
    controller->loadQuickDraft();
    controller->editQuickDraft("unsaved");
    // The edit has reached the controller but not the disk yet. This makes sure that the next call
    // really has something to flush.
    EXPECT_TRUE(controller->hasUnstoredQuickDraft());
    // The question has a side effect: permitsQuit writes the draft to the store before it answers.
    EXPECT_TRUE(permitsQuit(*controller));
    // A separate store on the same directory does the reading, so the text has to be on disk and
    // not just in the controller's memory.
    EXPECT_EQ(storage::QuickNoteStore(temporary.path()).load().text, "unsaved") << "flushed before quitting";

    controller->saveQuickDraft();
    // The runtime must not run between the save and the two checks below, or the save would end
    // and quitting would be allowed.
    ASSERT_TRUE(controller->quickSaveInFlight());
    EXPECT_FALSE(permitsQuit(*controller));
    EXPECT_EQ(controller->notice(), "备忘录操作仍在进行，请等待结果或在详情中取消。");
    // The save is finished first, so that the refusal below comes from the store and not from a
    // write still running.
    rt.runUntilIdle();

    // A draft that cannot be stored keeps the application from quitting.
    storage::QuickNoteStore(temporary.path()).save({"elsewhere", {}}, storage::QuickNoteStore(temporary.path()).load());
    // The line above stored another text through a second store, so the controller's idea of what
    // is stored is out of date. This edit gives it something new to flush; the flush fails, and
    // quitting is refused so that the typed text is not lost.
    controller->editQuickDraft("unsaved, more");
    EXPECT_FALSE(permitsQuit(*controller));
}

} // namespace
} // namespace tessory::notes::testing
