// The panel model's notes: the controller's work reaches the workspace's
// guards, and a departure they refuse shows the notes controller's notice.

#include "App/Notes/support/ScriptedNotesProvider.hpp"

#include "Surface/panel/PanelModel.hpp"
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
