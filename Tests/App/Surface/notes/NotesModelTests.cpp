// The notes sub-model: the views' side of the editor flow, texts in the
// panel's language, and the controller made only on first use.

#include "App/Notes/support/ScriptedNotesProvider.hpp"

#include "Surface/notes/NotesModel.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using notes::testing::ScriptedNotesProvider;
using notes::testing::row;

struct NotesModelTest : ::testing::Test {
    tessory::testing::TemporaryDirectory temporary{"tessory-notes-model", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    std::shared_ptr<ScriptedNotesProvider> provider = std::make_shared<ScriptedNotesProvider>();
    product::ProductLanguage language = product::ProductLanguage::simplifiedChinese;
    int made = 0;
    int lifecycle = 0;
    NotesModel model{NotesModel::Dependencies{
        [this] {
            ++made;
            return notes::WorkspaceNotesController::create(
                {rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
        },
        [this] { return language; }, [this] { ++lifecycle; }, nullptr, [this] { return installing; },
        [this] { return admitted; }}};
    bool installing = false;
    bool admitted = true;

    void SetUp() override {
        provider->onList = [](std::int64_t) {
            return notes::WorkspaceNotesPage{{row("a"), row("locked", notes::WorkspaceNoteSummaryState::locked),
                                              notes::WorkspaceNoteSummary{"gone", "", std::nullopt,
                                                                          notes::WorkspaceNoteSummaryState::unavailable}},
                                             3, false, 1};
        };
    }
    void refreshed() {
        model.refresh();
        rt.runUntilIdle();
    }
};

TEST_F(NotesModelTest, ControllerIsMadeOnFirstUseOnly) {
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_TRUE(model.permitsQuit());
    EXPECT_TRUE(model.permitsWorkspaceDeparture());
    EXPECT_EQ(made, 0);
    // Unused yet, the detail is that of notes not read: the reload reads them.
    EXPECT_TRUE(model.detail()["canReload"].toBool());
    EXPECT_TRUE(model.detail()["listEmpty"].toBool());
    EXPECT_EQ(model.detail()["initialReadHint"].toString(), QStringLiteral("修改前请先读取备忘录文件夹。"));
    EXPECT_EQ(made, 0) << "and nothing was made to say so";
    refreshed();
    refreshed();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(model.rows().size(), 3);
}

// The quick note's field may be edited only while its save is not running,
// no update installs and the surface admits input.
TEST_F(NotesModelTest, TheQuickNoteFieldIsReadOnlyWhileItSavesOrAnUpdateInstalls) {
    refreshed();
    model.showQuickNote();
    model.rebuild();
    EXPECT_TRUE(model.quickNote().value("editable").toBool()) << "idle";
    installing = true;
    model.rebuild();
    EXPECT_FALSE(model.quickNote().value("editable").toBool()) << "an update installs";
    installing = false;
    model.rebuild();
    EXPECT_TRUE(model.quickNote().value("editable").toBool()) << "the installation ended";
    admitted = false;
    model.rebuild();
    EXPECT_FALSE(model.quickNote().value("editable").toBool()) << "the surface not yet open far enough";
    admitted = true;
    model.rebuild();
    EXPECT_TRUE(model.quickNote().value("editable").toBool()) << "the surface admits input";
    model.editQuickNote(QStringLiteral("buy stamps"));
    model.saveQuickNote();
    model.rebuild();
    EXPECT_FALSE(model.quickNote().value("editable").toBool()) << "its save runs";
    rt.runUntilIdle();
    model.rebuild();
    EXPECT_TRUE(model.quickNote().value("editable").toBool()) << "the save ended";
}

// While an update installs the save is off and a save asked for anyway
// (a key press, a stale view) writes nothing; the clear stays on.
TEST_F(NotesModelTest, TheQuickNoteSaveWaitsWhileAnUpdateInstalls) {
    refreshed();
    model.showQuickNote();
    model.editQuickNote(QStringLiteral("buy stamps"));
    installing = true;
    model.rebuild();
    EXPECT_FALSE(model.quickNote().value("canSave").toBool());
    EXPECT_TRUE(model.quickNote().value("canClear").toBool());
    model.saveQuickNote();
    rt.runUntilIdle();
    model.rebuild();
    EXPECT_EQ(provider->creates, 0);
    EXPECT_FALSE(model.quickNote().value("saving").toBool());
    installing = false;
    model.rebuild();
    EXPECT_TRUE(model.quickNote().value("canSave").toBool()) << "the installation ended";
    model.saveQuickNote();
    rt.runUntilIdle();
    EXPECT_EQ(provider->creates, 1);
}

TEST_F(NotesModelTest, RowsAndLabelsFollowTheLanguage) {
    refreshed();
    auto rows = model.rows();
    EXPECT_EQ(rows[1].toMap()["badge"].toString(), QStringLiteral("已锁定"));
    EXPECT_EQ(rows[2].toMap()["title"].toString(), QStringLiteral("暂不可读取"));
    EXPECT_FALSE(rows[2].toMap()["opens"].toBool());
    language = product::ProductLanguage::english;
    model.rebuild();
    rows = model.rows();
    EXPECT_EQ(rows[1].toMap()["badge"].toString(), QStringLiteral("Locked"));
    EXPECT_EQ(rows[2].toMap()["title"].toString(), QStringLiteral("Unavailable"));
    EXPECT_EQ(model.labels()["reload"].toString(), QStringLiteral("Reload"));
}

// A note's own title is shown as the user wrote it, even when it reads like
// one of the panel's words; only the stand-ins for a missing title follow the
// language. The list, the pane and the delete question all name it so.
TEST_F(NotesModelTest, ANotesOwnTitleIsShownAsGivenInEveryLanguage) {
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::WorkspaceNoteSummary{"save", "保存", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::available},
                                          notes::WorkspaceNoteSummary{"blank", "", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::available},
                                          notes::WorkspaceNoteSummary{"gone", "", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::unavailable}},
                                         3, false, 0};
    };
    provider->onRead = [](const std::string& id) { return notes::testing::editableNote(id, id == "save" ? "保存" : ""); };
    struct Case {
        product::ProductLanguage language;
        const char* untitled;
        const char* unavailable;
    };
    const Case cases[] = {
        {product::ProductLanguage::simplifiedChinese, "无标题", "暂不可读取"},
        {product::ProductLanguage::english, "Untitled", "Unavailable"},
    };
    for (const auto& testCase : cases) {
        language = testCase.language;
        refreshed();
        const auto rows = model.rows();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].toMap()["title"].toString().toStdString(), "保存") << "the list";
        EXPECT_EQ(rows[1].toMap()["title"].toString().toStdString(), testCase.untitled);
        EXPECT_EQ(rows[2].toMap()["title"].toString().toStdString(), testCase.unavailable);
        model.open(QStringLiteral("save"));
        rt.runUntilIdle();
        EXPECT_EQ(model.detail()["title"].toString().toStdString(), "保存") << "the pane";
        model.requestDelete();
        EXPECT_EQ(model.detail()["candidateTitle"].toString().toStdString(), "保存") << "the delete question";
        model.cancelDelete();
        model.open(QStringLiteral("blank"));
        rt.runUntilIdle();
        EXPECT_EQ(model.detail()["title"].toString().toStdString(), testCase.untitled);
        model.requestDelete();
        EXPECT_EQ(model.detail()["candidateTitle"].toString().toStdString(), testCase.untitled);
        model.cancelDelete();
    }
}

// The delete question holds the browser until it is answered, for a press
// that reaches the model without the view's disabled row (a screen reader's).
TEST_F(NotesModelTest, TheDeleteQuestionKeepsAnotherNoteFromOpeningUntilItIsAnswered) {
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::WorkspaceNoteSummary{"a", "A", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::available},
                                          notes::WorkspaceNoteSummary{"b", "B", std::nullopt,
                                                                      notes::WorkspaceNoteSummaryState::available}},
                                         2, false, 0};
    };
    provider->onRead = [](const std::string& id) { return notes::testing::editableNote(id, id == "a" ? "A" : "B"); };
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.requestDelete();
    const int reads = provider->reads;
    model.open(QStringLiteral("b"));
    rt.runUntilIdle();
    EXPECT_EQ(provider->reads, reads) << "nothing is read under the question";
    EXPECT_EQ(model.detail()["candidateTitle"].toString(), QStringLiteral("A"));
    EXPECT_EQ(model.controller()->editor().selectedID, std::optional<std::string>("a"));
    model.cancelDelete();
    model.open(QStringLiteral("b"));
    rt.runUntilIdle();
    EXPECT_EQ(provider->reads, reads + 1) << "answered, the row opens";
    EXPECT_EQ(model.controller()->editor().selectedID, std::optional<std::string>("b"));
}

// Edit and Delete act on the note the pane shows. A new note given up
// leaves none chosen while the note read before stays with the controller:
// the pane shows the prompt, and an edit or a delete asked for anyway (a
// stale view, a screen reader) touches nothing.
TEST_F(NotesModelTest, EditAndDeleteActOnTheNoteThePaneShows) {
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    ASSERT_TRUE(model.detail()["canEdit"].toBool());
    model.beginCreate();
    EXPECT_EQ(model.controller()->editor().selectedID, std::nullopt) << "a new note is no note of the list";
    model.cancelEdit();
    ASSERT_TRUE(model.controller()->selectedNote().has_value()) << "the note read before stays with the controller";
    EXPECT_FALSE(model.detail()["hasNote"].toBool()) << "the pane shows no note";
    EXPECT_FALSE(model.detail()["canEdit"].toBool());
    EXPECT_FALSE(model.detail()["canDelete"].toBool());
    model.beginEdit();
    EXPECT_FALSE(model.detail()["editing"].toBool()) << "nothing shown is edited";
    EXPECT_FALSE(model.controller()->editor().baseline.has_value());
    model.requestDelete();
    EXPECT_FALSE(model.detail()["confirmingDelete"].toBool()) << "nothing shown is put to the question";
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.requestDelete();
    ASSERT_TRUE(model.controller()->deleteConfirmationCandidate().has_value());
    EXPECT_EQ(model.controller()->deleteConfirmationCandidate()->id, "a") << "chosen again, it is the one asked about";
}

// The delete question holds the toolbar and the browser for a press that
// reaches the model without the view's disabled controls: the reload, the
// new note, the next page, the edit and the delete again all wait.
TEST_F(NotesModelTest, TheDeleteQuestionHoldsTheToolbarAndTheBrowser) {
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{row("a"), row("b")}, 2, true, 0};
    };
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.requestDelete();
    ASSERT_TRUE(model.detail()["confirmingDelete"].toBool());
    for (const char* flag : {"canReload", "canCreate", "canLoadMore", "canEdit", "canDelete"})
        EXPECT_FALSE(model.detail()[flag].toBool()) << flag;
    for (const auto& row : model.rows()) EXPECT_FALSE(row.toMap()["opens"].toBool());
    const int lists = provider->lists;
    refreshed();
    model.loadMore();
    rt.runUntilIdle();
    EXPECT_EQ(provider->lists, lists) << "nothing is read under the question";
    model.beginCreate();
    model.beginEdit();
    EXPECT_FALSE(model.detail()["editing"].toBool());
    EXPECT_EQ(model.controller()->editor().selectedID, std::optional<std::string>("a"));
    model.cancelDelete();
    for (const char* flag : {"canReload", "canCreate", "canLoadMore", "canEdit", "canDelete"})
        EXPECT_TRUE(model.detail()[flag].toBool()) << flag << " once answered";
}

// The unreadable line: the count put into the looked-up sentence, one note
// in a sentence of its own (so English does not read "1 notes are"), and no
// line at all for none.
TEST_F(NotesModelTest, TheUnreadableLineCountsTheNotesThatCannotBeRead) {
    struct Case {
        std::int64_t count;
        product::ProductLanguage language;
        const char* line;
    };
    const Case cases[] = {
        {3, product::ProductLanguage::simplifiedChinese, "有 3 条内容暂不可读取，其他内容仍可浏览。"},
        {3, product::ProductLanguage::english, "3 notes are unavailable. You can still browse the others."},
        {1, product::ProductLanguage::simplifiedChinese, "有 1 条内容暂不可读取，其他内容仍可浏览。"},
        {1, product::ProductLanguage::english, "1 note is unavailable. You can still browse the others."},
        {0, product::ProductLanguage::simplifiedChinese, ""},
        {0, product::ProductLanguage::english, ""},
    };
    for (const auto& testCase : cases) {
        provider->onList = [count = testCase.count](std::int64_t) {
            return notes::WorkspaceNotesPage{{row("a")}, 1, false, count};
        };
        language = testCase.language;
        refreshed();
        EXPECT_EQ(model.detail()["unreadable"].toString().toStdString(), testCase.line) << testCase.count;
    }
}

// An edit of a note that has lost the note it began from cannot be saved:
// the button is off and a save asked for anyway writes nothing and leaves no
// write pending, however much text the draft holds.
TEST_F(NotesModelTest, AnEditWithoutItsNoteAsReadCannotBeSaved) {
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.beginEdit();
    model.editText(QStringLiteral("changed"));
    ASSERT_TRUE(model.detail()["canSave"].toBool()) << "with its note as read";
    auto editor = model.controller()->editor();
    editor.baseline.reset();
    model.controller()->setEditor(editor);
    EXPECT_TRUE(model.detail()["editing"].toBool());
    EXPECT_FALSE(model.detail()["creating"].toBool());
    EXPECT_FALSE(model.detail()["canSave"].toBool()) << "without it";
    model.submit();
    rt.runUntilIdle();
    EXPECT_EQ(provider->saves, 0);
    EXPECT_FALSE(model.controller()->editor().writePending);
    EXPECT_TRUE(model.detail()["editing"].toBool()) << "the edit stays open";
}

// The delete question says where the note goes and what is checked after,
// in each language.
TEST_F(NotesModelTest, TheDeleteQuestionSaysWhereTheNoteGoes) {
    struct Case {
        product::ProductLanguage language;
        const char* body;
    };
    const Case cases[] = {
        {product::ProductLanguage::simplifiedChinese,
         "仅支持已核验账户的默认活动文件夹。内容应留在最近删除；完成后会核对原来源移出与保留状态。"},
        {product::ProductLanguage::english,
         "Only the qualified account's default active folder is supported. Content should remain in Recently "
         "Deleted; removal from the original folder and retention will be checked."},
    };
    for (const auto& testCase : cases) {
        language = testCase.language;
        model.rebuild();
        EXPECT_EQ(model.labels()["confirmDeleteBody"].toString().toStdString(), testCase.body);
    }
}

TEST_F(NotesModelTest, EveryLabelIsTranslated) {
    language = product::ProductLanguage::english;
    model.rebuild();
    const auto labels = model.labels();
    ASSERT_FALSE(labels.isEmpty());
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        const QString text = it.value().toString();
        const bool chinese = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
        EXPECT_FALSE(chinese) << it.key().toStdString() << ": " << text.toStdString();
    }
}

TEST_F(NotesModelTest, EditFlowMarksTheWritePendingAndResetsOnSuccess) {
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    ASSERT_TRUE(model.detail()["canEdit"].toBool());
    model.beginEdit();
    EXPECT_FALSE(model.permitsWorkspaceDeparture()) << "an edit holds the workspace";
    model.editText(QStringLiteral("changed"));
    model.submit();
    EXPECT_TRUE(model.controller()->editor().writePending);
    rt.runUntilIdle();
    EXPECT_EQ(provider->saves, 1);
    EXPECT_FALSE(model.detail()["editing"].toBool());
    EXPECT_EQ(model.detail()["text"].toString(), QStringLiteral("changed"));
    EXPECT_TRUE(model.permitsWorkspaceDeparture());
}

// While a note is edited the reload waits, unless a write of the edit is
// unconfirmed: then reloading keeps the draft to be loaded again.
TEST_F(NotesModelTest, ReloadWhileEditingKeepsTheTextAsARecoveredDraftOnce) {
    refreshed();
    model.beginCreate();
    model.editText(QStringLiteral("first draft"));
    refreshed();
    EXPECT_TRUE(model.detail()["editing"].toBool()) << "the reload waits for the edit";
    EXPECT_TRUE(model.detail()["recoveredDraft"].toString().isEmpty());
    EXPECT_FALSE(model.detail()["canReload"].toBool());
    provider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
    };
    model.submit();
    rt.runUntilIdle();
    ASSERT_TRUE(model.controller()->needsReconciliation());
    EXPECT_TRUE(model.detail()["editing"].toBool());
    EXPECT_TRUE(model.detail()["canReload"].toBool()) << "an unconfirmed write is checked by reading again";
    refreshed();
    EXPECT_EQ(model.detail()["recoveredDraft"].toString(), QStringLiteral("first draft"));
    EXPECT_FALSE(model.detail()["editing"].toBool());
    EXPECT_FALSE(model.permitsWorkspaceDeparture()) << "a kept draft must be handled first";
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.loadRecoveredDraft();
    EXPECT_TRUE(model.detail()["editing"].toBool());
    EXPECT_EQ(model.detail()["editorText"].toString(), QStringLiteral("first draft"));
    model.cancelEdit();
    EXPECT_TRUE(model.permitsWorkspaceDeparture());
}

// The kept draft goes into the note the pane shows. A delete that fails
// clears the choice while the note read for it stays with the controller:
// the load is then off and refused, not put into a note no longer shown.
TEST_F(NotesModelTest, TheKeptDraftLoadsOnlyIntoTheNoteThePaneShows) {
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    auto editor = model.controller()->editor();
    editor.recoveredDraft = "kept";
    model.controller()->setEditor(editor);
    ASSERT_TRUE(model.detail()["canLoadDraft"].toBool());
    provider->onDelete = [](const notes::WorkspaceNote&) {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::deletionBlocked);
    };
    model.requestDelete();
    model.confirmDelete();
    rt.runUntilIdle();
    ASSERT_TRUE(model.controller()->selectedNote().has_value()) << "the note read before stays with the controller";
    EXPECT_FALSE(model.detail()["hasNote"].toBool());
    EXPECT_FALSE(model.detail()["canLoadDraft"].toBool());
    model.loadRecoveredDraft();
    EXPECT_FALSE(model.detail()["editing"].toBool());
    EXPECT_EQ(model.detail()["recoveredDraft"].toString(), QStringLiteral("kept"));
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    EXPECT_TRUE(model.detail()["canLoadDraft"].toBool()) << "choosing the note again offers the load";
}

// While an edit is open beside a draft already kept, the reload keeps both
// as they are and does not read again.
TEST_F(NotesModelTest, ReloadWhileEditingBesideAKeptDraftReadsNothing) {
    refreshed();
    model.beginCreate();
    model.editText(QStringLiteral("second draft"));
    provider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
    };
    model.submit();
    rt.runUntilIdle();
    ASSERT_TRUE(model.controller()->needsReconciliation());
    auto editor = model.controller()->editor();
    editor.recoveredDraft = "first draft";
    model.controller()->setEditor(editor);
    ASSERT_TRUE(model.detail()["canReload"].toBool());
    const int lists = provider->lists;
    refreshed();
    EXPECT_EQ(provider->lists, lists) << "nothing is read again";
    EXPECT_TRUE(model.detail()["editing"].toBool());
    EXPECT_EQ(model.detail()["editorText"].toString(), QStringLiteral("second draft"));
    EXPECT_EQ(model.detail()["recoveredDraft"].toString(), QStringLiteral("first draft"));
    EXPECT_FALSE(model.permitsWorkspaceDeparture());
}

TEST_F(NotesModelTest, ConfirmedDeletionClearsTheCandidate) {
    refreshed();
    model.open(QStringLiteral("a"));
    rt.runUntilIdle();
    model.requestDelete();
    EXPECT_TRUE(model.detail()["confirmingDelete"].toBool());
    model.confirmDelete();
    EXPECT_FALSE(model.detail()["confirmingDelete"].toBool());
    rt.runUntilIdle();
    EXPECT_EQ(provider->deletes, 1);
}

// A data folder that cannot be used is named first by the quick note's status
// and by the notice, in the panel's language, and no longer once it is mended.
TEST_F(NotesModelTest, ADataFolderThatCannotBeUsedIsNamedByTheQuickNoteAndTheNotice) {
    std::optional<UnusableDataFolder> folder =
        UnusableDataFolder{"/home/ada/.local/share/tessory.mac.stable", platform::FolderProblem::otherOwner,
                           "~/.local/share/tessory.mac.stable"};
    NotesModel::Dependencies dependencies{
        [this] {
            return notes::WorkspaceNotesController::create(
                {rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
        },
        [this] { return language; }, nullptr};
    dependencies.unusableDataFolder = [&folder] { return folder; };
    NotesModel named{std::move(dependencies)};
    named.refresh();
    rt.runUntilIdle();
    named.showQuickNote();
    language = product::ProductLanguage::english;
    named.rebuild();
    const QString line = QStringLiteral("The data folder cannot be used: ~/.local/share/tessory.mac.stable (it belongs "
                                        "to another user). Notes cannot be read or saved.");
    EXPECT_EQ(named.quickNote().value("status").toString(), line);
    EXPECT_NE(named.quickNote().value("statusKind").toString(), QStringLiteral("none")) << "the status shows";
    EXPECT_TRUE(named.notice().startsWith(line)) << named.notice().toStdString();
    folder.reset();
    named.rebuild();
    EXPECT_FALSE(named.quickNote().value("status").toString().contains(QStringLiteral("data folder")));
    EXPECT_FALSE(named.notice().contains(QStringLiteral("data folder")));
}

// In the quick note the unusable data folder says why the draft is not
// stored here (the store's retry kept) or takes the notice's place; a save
// whose outcome is unknown is still said first.
TEST_F(NotesModelTest, AnUnusableDataFolderNamesWhyTheQuickNoteIsNotStoredButLeavesAnUnknownSaveFirst) {
    const QString line = QStringLiteral("The data folder cannot be used: ~/.local/share/tessory.mac.stable (it belongs "
                                        "to another user). Notes cannot be read or saved.");
    struct Case {
        const char* name;
        bool stores;
        bool unconfirmedSave;
        QString status;
        QString kind;
    };
    const Case cases[] = {
        {"nothing else to say", true, false, line, QStringLiteral("notice")},
        // Why it is not stored: the folder, with the store's retry.
        {"the draft not stored", false, false, line, QStringLiteral("storageError")},
        {"a save unconfirmed", true, true, QStringLiteral("Check Notes history to confirm whether this draft was saved."),
         QStringLiteral("unconfirmed")},
    };
    language = product::ProductLanguage::english;
    for (const auto& testCase : cases) {
        tessory::testing::TemporaryDirectory folder{"tessory-notes-unusable", tessory::testing::Backing::privateChain};
        NotesModel::Dependencies dependencies{
            [&] {
                return notes::WorkspaceNotesController::create(
                    {rt.runtime, provider,
                     testCase.stores ? std::optional(storage::QuickNoteStore(folder.path())) : std::nullopt, true});
            },
            [this] { return language; }, nullptr};
        dependencies.unusableDataFolder = [] {
            return std::optional(UnusableDataFolder{"/home/ada/.local/share/tessory.mac.stable",
                                                    platform::FolderProblem::otherOwner,
                                                    "~/.local/share/tessory.mac.stable"});
        };
        NotesModel named{std::move(dependencies)};
        named.refresh();
        rt.runUntilIdle();
        named.showQuickNote();
        if (testCase.unconfirmedSave) {
            provider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
                throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
            };
            named.editQuickNote(QStringLiteral("buy stamps"));
            named.saveQuickNote();
            rt.runUntilIdle();
        }
        named.rebuild();
        EXPECT_EQ(named.quickNote().value("status").toString().toStdString(), testCase.status.toStdString())
            << testCase.name;
        EXPECT_EQ(named.quickNote().value("statusKind").toString().toStdString(), testCase.kind.toStdString())
            << testCase.name;
        // The folder's line is said whole; the quick note's own keep to two lines.
        EXPECT_EQ(named.quickNote().value("statusLines").toInt(), testCase.status == line ? 0 : 2) << testCase.name;
        EXPECT_TRUE(named.notice().startsWith(line)) << testCase.name << ": the notice still names the folder";
    }
}

} // namespace
} // namespace tessory::app
