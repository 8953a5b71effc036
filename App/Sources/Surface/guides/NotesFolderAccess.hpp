#pragma once
// What the notes module last found of its folder, as the permission guide's
// notes row and the settings' permissions hint read it: refused when its
// last read ended with the folder denying access, unavailable when the
// folder could not be opened or read, allowed once a read reached it, and
// undecided while nothing is known (no controller yet, a read running, none
// done). Reads nothing itself. Main thread only, as the controller.

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Surface/guides/WorkspacePermissionGuide.hpp"

namespace tessory::app {

WorkspacePermissionGuide::NotesAccess notesFolderAccess(const notes::WorkspaceNotesController* controller);

} // namespace tessory::app
