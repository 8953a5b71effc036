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
#include <functional>
#include <optional>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

// The real panel on its home page, with a notes controller over a scripted
// provider and a quick-note store in `folder`; `body` runs once the home
// shows, and what it returns is the child's result.
int onTheNotesHome(const std::filesystem::path& folder, const char* name,
                   const std::function<int(testing::RealPanelSession&, testing::RealPanelPointer&)>& body) {
    tessory::testing::usePrivateHome(folder);
    const tessory::testing::ChildGuiApplication application(name);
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
    return body(session, pointer);
}

int pressTheNotesListWhileTyping(const std::filesystem::path& folder) {
    return onTheNotesHome(
        folder, "panel-notes-list", [](testing::RealPanelSession& session, testing::RealPanelPointer& pointer) {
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
            pointer.waitFor([&] { return session.model().workspaceExpandedModule() == WorkspaceModule::notes; },
                            "the notes expand");
            expect(expandedWhenFocusLeft.has_value(), "the quick note lost the keyboard");
            expect(expandedWhenFocusLeft == false,
                   "the quick note gave up the keyboard before the notes were asked for");
            expect(!notes->quickEditorFocused(), "the notes hear that the quick note no longer has the keyboard");
            QQuickItem* focus = session.window->activeFocusItem();
            expect(focus == nullptr || focus->objectName() != "tessory.workspace.notes.quick-input",
                   "the panel's focus is no longer in the quick note");
            expect(notes->quickDraft() == "a note", "the draft is kept");
            return tessory::testing::xvfbChildFailures();
        });
}

// An empty quick note shows its placeholder and its clear is off; one
// character typed into the real panel's field hides the placeholder and
// turns the clear on, and taking it back shows the placeholder again.
int typeOneCharacterIntoTheQuickNote(const std::filesystem::path& folder) {
    return onTheNotesHome(
        folder, "panel-notes-placeholder", [](testing::RealPanelSession& session, testing::RealPanelPointer& pointer) {
            QQuickItem* input = pointer.shown("tessory.workspace.notes.quick-input");
            QQuickItem* placeholder = pointer.shown("tessory.workspace.notes.quick-placeholder");
            QQuickItem* clear =
                findItem(session.window->contentItem(), QStringLiteral("tessory.workspace.notes.quick-clear"));
            if (input == nullptr || placeholder == nullptr || clear == nullptr) {
                expect(clear != nullptr, "the clear is there");
                return tessory::testing::xvfbChildFailures();
            }
            notes::WorkspaceNotesController* notes = session.panelModel->notes()->controller();
            expect(notes != nullptr && notes->quickDraft().empty(), "the quick note starts empty");
            expect(!clear->isEnabled(), "an empty quick note cannot be cleared");
            pointer.click(input);
            pointer.waitFor([&] { return notes->quickEditorFocused(); }, "the quick note has the keyboard");
            expect(placeholder->isVisible(), "the placeholder stays until something is typed");
            expect(std::system("xdotool type --delay 20 'x'") == 0, "xdotool typed one character");
            pointer.waitFor([&] { return notes->quickDraft() == "x"; }, "the quick note holds the character");
            pointer.waitFor([&] { return !placeholder->isVisible(); }, "one character hides the placeholder");
            pointer.waitFor([&] { return clear->isEnabled(); }, "and turns the clear on");
            expect(std::system("xdotool key BackSpace") == 0, "xdotool took the character back");
            pointer.waitFor([&] { return notes->quickDraft().empty(); }, "the quick note is empty again");
            pointer.waitFor([&] { return placeholder->isVisible() && !clear->isEnabled(); },
                            "the placeholder shows again and the clear is off");
            return tessory::testing::xvfbChildFailures();
        });
}

TEST(DashboardNotesListRealPanelXvfbTests, OneTypedCharacterHidesTheQuickNotesPlaceholder) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(typeOneCharacterIntoTheQuickNote, "tessory-panel-notes-placeholder",
                                                  {"Xvfb", "xdotool"}));
}

TEST(DashboardNotesListRealPanelXvfbTests, TheNotesListTakesTheKeyboardFromTheQuickNoteFirst) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(pressTheNotesListWhileTyping, "tessory-panel-notes-list",
                                                  {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
