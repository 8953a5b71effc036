#include "Surface/guides/NotesFolderAccess.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"

namespace tessory::app {

WorkspacePermissionGuide::NotesAccess notesFolderAccess(const notes::WorkspaceNotesController* controller) {
    using Access = WorkspacePermissionGuide::NotesAccess;
    using Case = notes::WorkspaceNotesError::Case;
    if (!controller || controller->busy()) return Access::undecided;
    // The controller keeps only its notice of the last failure.
    if (const auto& notice = controller->notice()) {
        const auto says = [&](Case failure) { return *notice == notes::noticeFor(notes::WorkspaceNotesError(failure)); };
        if (says(Case::permissionDenied)) return Access::denied;
        if (says(Case::notRunning) || says(Case::unavailable)) return Access::unavailable;
    }
    // A quick note saved since asks for a read again, yet the rows it listed
    // came from the folder.
    if (controller->requiresInitialRead() && controller->notes().empty()) return Access::undecided;
    return Access::allowed;
}

} // namespace tessory::app
