// The panel model's notes: the controller's work reaches the workspace's
// guards, and a departure they refuse shows the notes controller's notice.

#include "App/Notes/support/ScriptedNotesProvider.hpp"

#include "Surface/application/PreviewNotesRuntime.hpp"
#include "Surface/guides/GuidesModel.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Notes/files/NotesFolderProvider.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessory::app {
namespace {

// The panel's actions with its notes over the scripted provider, the quick
// note stored in `folder`.
PanelModel::Actions notesActionsOver(platform::ManualTaskRuntime& rt,
                                     const std::shared_ptr<notes::testing::ScriptedNotesProvider>& provider,
                                     const std::filesystem::path& folder) {
    PanelModel::Actions actions;
    actions.notes.makeController = [&rt, provider, folder] {
        return notes::WorkspaceNotesController::create({rt.runtime, provider, storage::QuickNoteStore(folder), true});
    };
    return actions;
}

TEST(PanelModelNotesTest, NotesWorkHoldsTheWorkspaceAndExplainsWhy) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));

    EXPECT_FALSE(model.workspaceDepartureBlocked());
    panel.notes()->refresh();
    EXPECT_TRUE(model.workspaceFacts().notesBusy);
    EXPECT_TRUE(model.workspaceDepartureBlocked()) << "a notes read runs";
    model.reportBlockedWorkspaceDeparture();
    EXPECT_EQ(panel.notes()->madeController()->notice(), "备忘录操作仍在进行，请等待结果或在详情中取消。");
    EXPECT_FALSE(panel.notes()->notice().isEmpty());
    rt.runUntilIdle();
    EXPECT_FALSE(model.workspaceFacts().notesBusy);
    EXPECT_FALSE(model.workspaceDepartureBlocked());

    panel.notes()->beginCreate();
    EXPECT_TRUE(model.workspaceFacts().notesEditing);
    EXPECT_TRUE(model.workspaceDepartureBlocked()) << "a new note is being written";
    panel.notes()->cancelEdit();
    EXPECT_FALSE(model.workspaceDepartureBlocked());

    // A quick save holds the quit but not the workspace.
    panel.notes()->editQuickNote(QStringLiteral("call back"));
    panel.notes()->saveQuickNote();
    EXPECT_TRUE(model.workspaceFacts().notesQuickSaveInFlight);
    EXPECT_FALSE(model.workspaceDepartureBlocked());
    EXPECT_FALSE(panel.notes()->permitsQuit());
    rt.runUntilIdle();
    EXPECT_TRUE(panel.notes()->permitsQuit());
}

// The quick note's field in the running panel takes input only once the
// surface admits it: shown read-only while it opens, editable past the
// admission, read-only again as it closes.
TEST(PanelModelNotesTest, TheQuickNoteFieldIsEditableOnlyWhileTheSurfaceAdmitsInput) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));
    panel.notes()->showQuickNote();
    rt.runUntilIdle();
    const auto editable = [&] { return panel.notes()->quickNote().value("editable").toBool(); };
    const auto openTo = [&](double expansion) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = true;
        motion.expansion = expansion;
        model.renderedMotion().update(motion);
    };
    struct Step {
        double expansion;
        bool editable;
    } const steps[] = {{0.2, false}, {0.5, false}, {0.7, true}, {1, true}, {0.3, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.expansion);
        openTo(step.expansion);
        EXPECT_EQ(model.renderedMotion().chrome().value().interactionAdmitted, step.editable);
        EXPECT_EQ(editable(), step.editable);
    }
}

// The System section's permissions hint in the running panel: a notes read
// that the folder refuses asks the user to check the access, any other
// failure does not.
TEST(PanelModelNotesTest, ANotesFolderThatRefusesAccessMarksTheSystemPermissions) {
    struct Case {
        const char* name;
        notes::WorkspaceNotesError::Case failure;
        bool hint;
    } const cases[] = {
        {"access refused", notes::WorkspaceNotesError::Case::permissionDenied, true},
        {"unavailable", notes::WorkspaceNotesError::Case::unavailable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
        platform::ManualTaskRuntime rt;
        auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
        const auto failure = c.failure;
        provider->onList = [failure](std::int64_t) -> notes::WorkspaceNotesPage {
            throw notes::WorkspaceNotesError(failure);
        };
        PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));
        EXPECT_FALSE(panel.settings()->values().value("permissionsHint").toBool()) << "nothing read yet";
        panel.notes()->refresh();
        rt.runUntilIdle();
        ASSERT_TRUE(panel.notes()->madeController()->notice().has_value());
        EXPECT_EQ(panel.settings()->values().value("permissionsHint").toBool(), c.hint)
            << *panel.notes()->madeController()->notice();
    }
}

// The quit card in the running panel warns exactly while the result of a
// notes write is unconfirmed: a save whose result is unknown sets it, a read
// that confirms the folder clears it.
TEST(PanelModelNotesTest, TheQuitCardWarnsWhileANotesResultIsUnconfirmed) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    provider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::testing::row("a")}, 1, false, 0};
    };
    provider->onSave = [](const notes::WorkspaceNote&, const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
    };
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    model.setProductLanguage(product::ProductLanguage::english);
    PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));
    const auto warning = [&] { return panel.settings()->values().value("quitNotesWarning").toString(); };
    UserQuitConfirmation confirming;
    ASSERT_TRUE(confirming.request());
    model.setUserQuitConfirmation(confirming);
    ASSERT_TRUE(panel.settings()->values().value("quitVisible").toBool());

    panel.notes()->refresh();
    rt.runUntilIdle();
    EXPECT_EQ(warning(), QString()) << "the folder was read: nothing is unconfirmed";
    panel.notes()->open(QStringLiteral("a"));
    rt.runUntilIdle();
    panel.notes()->beginEdit();
    panel.notes()->editText(QStringLiteral("changed"));
    panel.notes()->submit();
    rt.runUntilIdle();
    ASSERT_TRUE(panel.notes()->madeController()->needsReconciliation());
    EXPECT_EQ(warning(), QStringLiteral("The Notes operation result is unconfirmed. Quitting will not resubmit it; "
                                        "read and verify before your next change."));

    panel.notes()->refresh();
    rt.runUntilIdle();
    ASSERT_FALSE(panel.notes()->madeController()->needsReconciliation());
    EXPECT_EQ(warning(), QString()) << "the read confirmed the folder";
}

// The permission guide's notes row of the running panel, as the page and a
// screen reader read it: {status, allow label, whether it shows buttons}.
struct PanelNotesRow {
    QString status;
    QString allow;
    bool buttons = false;
    friend bool operator==(const PanelNotesRow&, const PanelNotesRow&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PanelNotesRow& row) {
        return out << "{" << row.status.toStdString() << ", " << row.allow.toStdString() << ", " << row.buttons << "}";
    }
};

PanelNotesRow panelNotesRow(PanelModel& panel) {
    for (const auto& entry : panel.guides()->permissionRows()) {
        const auto row = entry.toMap();
        if (row.value("key").toString() != QLatin1String(WorkspacePermissionGuide::kNotesDeclinedKey)) continue;
        return {row.value("status").toString(), row.value("allowLabel").toString(), row.value("showsButtons").toBool()};
    }
    return {QStringLiteral("no notes row"), {}, false};
}

void showNotesInEnglish(PreviewSurfaceModel& model) {
    model.setProductLanguage(product::ProductLanguage::english);
    auto modules = model.workspaceFacts().enabledModules;
    modules.insert(WorkspaceModule::notes);
    model.applyWorkspaceModuleSelection(modules);
}

const QString kRefusedNotesFolder =
    QStringLiteral("The notes folder refuses access. Check its permissions, then retry here.");
const QString kNotesFolderNotReady = QStringLiteral("Not ready yet. Retry here once the notes folder is available.");

// The guide's notes row in the running panel follows what the notes module
// finds of its folder, as the settings' permissions hint does: a folder that
// refuses access is named with Retry when the page opens, one that cannot be
// opened offers Allow and then Retry; Retry has the folder read again (the
// guide's controls are off meanwhile), and once it reads the row says
// Allowed with no buttons and the hint is gone.
TEST(PanelModelNotesTest, ThePermissionGuidesNotesRowFollowsWhatTheNotesFolderAnswers) {
    struct Case {
        const char* name;
        notes::WorkspaceNotesError::Case failure;
        PanelNotesRow opened;
        PanelNotesRow answered;
        bool hint;
    } const cases[] = {
        {"access refused", notes::WorkspaceNotesError::Case::permissionDenied,
         {kRefusedNotesFolder, QStringLiteral("Retry"), true}, {kRefusedNotesFolder, QStringLiteral("Retry"), true},
         true},
        {"not opened", notes::WorkspaceNotesError::Case::notRunning, {QString(), QStringLiteral("Allow"), true},
         {kNotesFolderNotReady, QStringLiteral("Retry"), true}, false},
        {"unavailable", notes::WorkspaceNotesError::Case::unavailable, {QString(), QStringLiteral("Allow"), true},
         {kNotesFolderNotReady, QStringLiteral("Retry"), true}, false},
    };
    const QString notesKey = QString::fromLatin1(WorkspacePermissionGuide::kNotesDeclinedKey);
    const PanelNotesRow allowed{QStringLiteral("Allowed"), QStringLiteral("Retry"), false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
        platform::ManualTaskRuntime rt;
        auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
        auto failure = std::make_shared<std::optional<notes::WorkspaceNotesError::Case>>(c.failure);
        provider->onList = [failure](std::int64_t offset) -> notes::WorkspaceNotesPage {
            if (*failure) throw notes::WorkspaceNotesError(**failure);
            return notes::WorkspaceNotesPage{{notes::testing::row("a")}, offset + 1, false, 0};
        };
        PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        showNotesInEnglish(model);
        PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));
        panel.guides()->openPermissions();
        EXPECT_EQ(panelNotesRow(panel), (PanelNotesRow{QString(), QStringLiteral("Allow"), true}))
            << "nothing read yet";

        // The notes card read the folder; the settings send the user here.
        panel.notes()->refresh();
        rt.runUntilIdle();
        EXPECT_EQ(panel.settings()->values().value("permissionsHint").toBool(), c.hint);
        panel.guides()->openPermissions();
        EXPECT_EQ(panelNotesRow(panel), c.opened);

        const int listsBefore = provider->lists;
        panel.guides()->allowPermission(notesKey);
        EXPECT_TRUE(panel.guides()->requestInFlight()) << "the folder is being read";
        EXPECT_TRUE(model.workspaceFacts().permissionRequestInFlight);
        rt.runUntilIdle();
        EXPECT_EQ(provider->lists, listsBefore + 1) << "the folder was read again";
        EXPECT_FALSE(panel.guides()->requestInFlight());
        EXPECT_FALSE(model.workspaceFacts().permissionRequestInFlight);
        EXPECT_EQ(panelNotesRow(panel), c.answered);

        // The user mended the folder.
        failure->reset();
        panel.guides()->allowPermission(notesKey);
        rt.runUntilIdle();
        EXPECT_EQ(panelNotesRow(panel), allowed);
        EXPECT_FALSE(panel.settings()->values().value("permissionsHint").toBool());
        panel.guides()->openPermissions();
        EXPECT_EQ(panelNotesRow(panel), allowed) << "opened again: the folder reads";
    }
}

// The same over the application's own notes folder: where the folder should
// be stands a file, so the folder cannot be opened; the row then offers Retry
// beside its status, and once the file is gone Retry reads the folder (made
// anew) and the row says Allowed.
TEST(PanelModelNotesTest, ThePermissionGuideRetriesTheApplicationsOwnNotesFolder) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes-folder", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    const platform::UserFolderEnvironment folders{.home = temporary.path().string(),
                                                  .xdgDataHome = (temporary.path() / "data").string(),
                                                  .xdgConfigHome = (temporary.path() / "config").string()};
    const auto support =
        platform::applicationSupportRoot(folders) / boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    const auto notesFolder = notes::NotesFolderProvider::defaultFolder(support);
    std::filesystem::create_directories(support);
    std::filesystem::permissions(support, std::filesystem::perms::owner_all);
    tessory::testing::writeFixtureFile(notesFolder, "not a folder\n");
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    showNotesInEnglish(model);
    PanelModel::Actions actions;
    actions.notes.makeController = [&rt, folders] { return makePreviewNotesController(rt.runtime, folders, true); };
    PanelModel panel(model, std::move(actions));
    const QString notesKey = QString::fromLatin1(WorkspacePermissionGuide::kNotesDeclinedKey);
    panel.guides()->openPermissions();
    panel.guides()->allowPermission(notesKey);
    rt.runUntilIdle();
    EXPECT_EQ(panelNotesRow(panel), (PanelNotesRow{kNotesFolderNotReady, QStringLiteral("Retry"), true}));

    std::filesystem::remove(notesFolder);
    panel.guides()->allowPermission(notesKey);
    rt.runUntilIdle();
    EXPECT_EQ(panelNotesRow(panel), (PanelNotesRow{QStringLiteral("Allowed"), QStringLiteral("Retry"), false}));
    EXPECT_TRUE(std::filesystem::is_directory(notesFolder));
}

// A note's delete question does not outlive the home: while it is asked the
// panel stays open when the pointer leaves; leaving the home drops it, and
// the panel collapses on the pointer's leaving again.
TEST(PanelModelNotesTest, LeavingTheHomeDropsTheDeleteQuestionThatHeldThePanelOpen) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel panel(model, notesActionsOver(rt, provider, temporary.path()));
    panel.dashboard()->setShown(true);
    panel.notes()->refresh();
    rt.runUntilIdle();
    auto* notes = panel.notes()->madeController();
    ASSERT_NE(notes, nullptr);
    notes->setDeleteConfirmationCandidate(notes::testing::editableNote("n1"));
    EXPECT_TRUE(model.workspaceHoverExitTransactionInFlight()) << "the question holds the panel open";

    panel.dashboard()->setShown(false);
    EXPECT_FALSE(notes->deleteConfirmationCandidate().has_value());
    EXPECT_FALSE(model.workspaceFacts().notesDeleteConfirmationCandidate);
    EXPECT_FALSE(model.workspaceHoverExitTransactionInFlight()) << "the pointer's leaving collapses the panel again";
}

} // namespace
} // namespace tessory::app
