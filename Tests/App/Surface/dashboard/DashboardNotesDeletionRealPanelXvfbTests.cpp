// Deleting a note in the real panel window, as a user does it: under a
// virtual X server of its own, the panel runs the application's own notes
// controller over the notes folder of a private home; xdotool opens the notes
// from the home and picks the note, Delete is pressed as a screen reader
// presses it, and xdotool confirms. Leaving the home then
// drops the delete question (the panel collapses again when the pointer
// leaves); asked again and confirmed, the note moves into the folder's
// ".Recently Deleted" behind a retained deletion record. The GUI runs in a
// child process.

#include "App/Surface/support/RealPanelPointer.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Notes/files/NotesFolderProvider.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "Surface/application/PreviewNotesRuntime.hpp"
#include "Surface/notes/NotesModel.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

int deleteANoteThroughThePanel(const std::filesystem::path& folder) {
    tessory::testing::usePrivateHome(folder);
    const tessory::testing::ChildGuiApplication application("panel-notes-delete");
    platform::ManualTaskRuntime runtime;
    const auto folders = platform::UserFolderEnvironment::current();
    const auto support =
        platform::applicationSupportRoot(folders) / boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    const auto notesFolder = notes::NotesFolderProvider::defaultFolder(support);
    std::filesystem::create_directories(notesFolder);
    std::filesystem::permissions(notesFolder, std::filesystem::perms::owner_all);
    tessory::testing::writeFixtureFile(notesFolder / "groceries.txt", "Groceries\nmilk, bread\n");
    testing::RealPanelSession session(testing::preferencesIn(folder / "config"), [&](PanelModel::Actions& actions) {
        actions.notes.makeController = [&runtime, folders] {
            return makePreviewNotesController(runtime.runtime, folders, false);
        };
    });
    if (!session.showHome()) return 1;
    testing::RealPanelPointer pointer{session, runtime};
    // Opens the notes from the home and asks to delete the note.
    const auto askToDelete = [&]() -> notes::WorkspaceNotesController* {
        // A first press in the panel gives it the keyboard.
        QQuickItem* input = pointer.shown("tessory.workspace.notes.quick-input");
        if (input == nullptr) return nullptr;
        pointer.click(input);
        // Under load the press can still be on its way when the next one is sent; the history's
        // press counts only once the panel has taken the first.
        pointer.waitFor([&] { return input->hasActiveFocus(); }, "the quick note takes the keyboard");
        QQuickItem* history = pointer.shown("tessory.workspace.notes.history");
        if (history == nullptr) return nullptr;
        pointer.click(history);
        pointer.waitFor([&] { return session.model().workspaceExpandedModule() == WorkspaceModule::notes; },
                "the notes expand");
        QQuickItem* row = pointer.shown("tessory.notes.row.groceries");
        if (row == nullptr) return nullptr;
        pointer.click(row);
        notes::WorkspaceNotesController* notes = session.panelModel->notes()->controller();
        pointer.waitFor(
            [&] {
                return notes && !notes->busy() && notes->selectedNote() && notes->selectedNote()->id == "groceries" &&
                       notes->selectedNote()->deletable;
            },
            "the note is read, and may be deleted");
        // Delete as a screen reader presses it: the press action its
        // accessible element performs, which is its Accessible's signal.
        QQuickItem* remove = pointer.shown("tessory.notes.delete");
        QObject* attached = nullptr;
        if (remove)
            for (QObject* child : remove->children())
                if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) attached = child;
        expect(attached && QMetaObject::invokeMethod(attached, "pressAction"), "the delete button takes its press action");
        if (!attached) return nullptr;
        pointer.waitFor([&] { return notes && notes->deleteConfirmationCandidate().has_value(); }, "the note is asked about");
        return notes;
    };

    notes::WorkspaceNotesController* notes = askToDelete();
    if (notes == nullptr || !notes->deleteConfirmationCandidate()) return tessory::testing::xvfbChildFailures();
    expect(session.model().workspaceHoverExitTransactionInFlight(), "the question holds the panel open");
    // The home's items go as the application's event loop deletes them.
    session.coordinator.openProductPage("settings");
    tessory::testing::waitUntil([&] { return !notes->deleteConfirmationCandidate().has_value(); },
                                "leaving the home drops the question", [&] {
                                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                    runtime.runUntilIdle();
                                    session.advance();
                                });
    expect(!session.model().workspaceHoverExitTransactionInFlight(),
           "the panel collapses again when the pointer leaves");
    expect(std::filesystem::exists(notesFolder / "groceries.txt"), "nothing is deleted unasked");

    session.coordinator.openProductPage("home");
    notes = askToDelete();
    if (notes == nullptr || !notes->deleteConfirmationCandidate()) return tessory::testing::xvfbChildFailures();
    QQuickItem* confirm = pointer.shown("tessory.notes.delete-confirm");
    if (confirm == nullptr) return tessory::testing::xvfbChildFailures();
    pointer.click(confirm);
    const auto deleted = notesFolder / ".Recently Deleted" / "groceries.txt";
    pointer.waitFor([&] { return std::filesystem::exists(deleted) && !notes->busy(); }, "the note is in Recently Deleted");
    expect(!std::filesystem::exists(notesFolder / "groceries.txt"), "the note left the folder");
    expect(tessory::testing::readFixtureFile(deleted) == "Groceries\nmilk, bread\n", "the note is kept whole");
    storage::NotesDeletionStore store(support / storage::NotesDeletionStore::kFolderName);
    expect(store.state(notes::deletionDigest(notes::kTargetDomain, "groceries")) ==
               storage::NotesDeletionState::retained,
           "its record is retained");
    expect(!notes->notice().has_value(), "the deletion reports no failure");
    pointer.waitFor([&] { return findItem(session.window->contentItem(), QStringLiteral("tessory.notes.row.groceries")) == nullptr; },
            "the list no longer shows the note");
    return tessory::testing::xvfbChildFailures();
}

TEST(DashboardNotesDeletionRealPanelXvfbTests, ANoteDeletedInThePanelMovesIntoRecentlyDeleted) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(deleteANoteThroughThePanel, "tessory-panel-notes-delete",
                                                  {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
