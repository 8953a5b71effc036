// The panel model's notes: the controller's work reaches the workspace's
// guards, and a departure they refuse shows the notes controller's notice.

#include "App/Notes/support/ScriptedNotesProvider.hpp"

#include "Surface/model/PanelModel.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(PanelModelNotesTest, NotesWorkHoldsTheWorkspaceAndExplainsWhy) {
    tessory::testing::TemporaryDirectory temporary{"tessory-panel-notes", tessory::testing::Backing::privateChain};
    platform::ManualTaskRuntime rt;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    PanelModel::Actions actions;
    actions.notes.makeController = [&] {
        return notes::WorkspaceNotesController::create(
            {rt.runtime, provider, storage::QuickNoteStore(temporary.path()), true});
    };
    PanelModel panel(model, std::move(actions));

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

} // namespace
} // namespace tessory::app
