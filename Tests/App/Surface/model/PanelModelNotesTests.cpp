// The panel model's notes: the controller's work reaches the workspace's
// guards, and a departure they refuse shows the notes controller's notice.

#include "App/Notes/support/ScriptedNotesProvider.hpp"

#include "Surface/model/PanelModel.hpp"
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

} // namespace
} // namespace tessory::app
