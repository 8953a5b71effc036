// The notes list's button in the real panel window: under a virtual X
// server of its own, the coordinator opens the control centre on the home
// page with a notes controller over a scripted provider; xdotool types into
// the quick note and presses the notes card's list button. The quick note has
// given up the keyboard, through the panel, before the notes are asked for
// expanded (not only as its card gives way to the notes' detail), and the
// notes hear it. The GUI runs in a child process.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/RealPanelPointer.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Surface/notes/NotesModel.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

int pressTheNotesListWhileTyping(const std::filesystem::path& folder) {
    tessory::testing::usePrivateHome(folder);
    const tessory::testing::ChildGuiApplication application("panel-notes-list");
    platform::ManualTaskRuntime runtime;
    const auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    std::filesystem::create_directories(folder / "notes");
    testing::RealPanelSession session(testing::preferencesIn(folder / "config"), [&](PanelModel::Actions& actions) {
        actions.notes.makeController = [&runtime, provider, notesFolder = folder / "notes"] {
            return notes::WorkspaceNotesController::create(
                {runtime.runtime, provider, storage::QuickNoteStore(notesFolder), true});
        };
    });
    if (!session.showHome()) return 1;
    testing::RealPanelPointer pointer{session, runtime};

    QQuickItem* input = pointer.shown("tessory.workspace.notes.quick-input");
    if (input == nullptr) return tessory::testing::xvfbChildFailures();
    notes::WorkspaceNotesController* notes = session.panelModel->notes()->controller();
    expect(notes != nullptr, "the notes controller exists");
    if (notes == nullptr) return tessory::testing::xvfbChildFailures();
    pointer.click(input);
    expect(std::system("xdotool type --delay 20 'a note'") == 0, "xdotool typed into the quick note");
    pointer.waitFor([&] { return notes->quickDraft() == "a note" && notes->quickEditorFocused(); },
            "the quick note holds the text and has the keyboard");

    // Whether the panel held the notes expanded when the quick note lost
    // the keyboard (a field torn down with its card loses it only then).
    std::optional<bool> expandedWhenFocusLeft;
    QObject::connect(input, &QQuickItem::activeFocusChanged, input, [&](bool focused) {
        if (!focused && !expandedWhenFocusLeft)
            expandedWhenFocusLeft = session.model().workspaceExpandedModule() == WorkspaceModule::notes;
    });
    QQuickItem* history = pointer.shown("tessory.workspace.notes.history");
    if (history == nullptr) return tessory::testing::xvfbChildFailures();
    pointer.click(history);
    pointer.waitFor([&] { return session.model().workspaceExpandedModule() == WorkspaceModule::notes; }, "the notes expand");
    expect(expandedWhenFocusLeft.has_value(), "the quick note lost the keyboard");
    expect(expandedWhenFocusLeft == false, "the quick note gave up the keyboard before the notes were asked for");
    expect(!notes->quickEditorFocused(), "the notes hear that the quick note no longer has the keyboard");
    QQuickItem* focus = session.window->activeFocusItem();
    expect(focus == nullptr || focus->objectName() != "tessory.workspace.notes.quick-input",
           "the panel's focus is no longer in the quick note");
    expect(notes->quickDraft() == "a note", "the draft is kept");
    return tessory::testing::xvfbChildFailures();
}

TEST(DashboardNotesListRealPanelXvfbTests, TheNotesListTakesTheKeyboardFromTheQuickNoteFirst) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(pressTheNotesListWhileTyping, "tessory-panel-notes-list",
                                                  {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
