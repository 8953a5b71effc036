#pragma once
// The notes controller the application runs: the notes are the files of
// "Notes" in the channel's data folder, with the deletion records beside them
// (none in clipboard-only mode, where no note is deleted) and the quick-note
// draft in the same folder. The folder is the application's own, qualified
// for soft deletion into its ".Recently Deleted".
// A session without a data folder still has the module: its notes are
// unavailable and its quick note has no store, so the views show those states
// (the notice after a read, the quick note not stored, with its retry) rather
// than an empty card.
//
// Main thread only; the controller's work runs on the runtime's workers.

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <memory>

namespace tessory::app {

// Never null. `folders` names the session's data folder, which is made
// (0700) when it resolves and is missing; `isolated` is clipboard-only mode.
std::shared_ptr<notes::WorkspaceNotesController>
makePreviewNotesController(const platform::TaskRuntime& runtime, const platform::UserFolderEnvironment& folders,
                           bool isolated);

} // namespace tessory::app
