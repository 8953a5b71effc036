#pragma once
// Whether this application may drive the notes application by automation,
// for the workspace's permission guide.
//
// On Linux the notes module keeps its notes as files in a folder of the
// user's and has no scripting channel to a notes application, so there is no
// consent to query or request: the answer is always `unavailable` ("the
// application cannot ask at all"), nothing is started and no prompt is shown.

namespace tessory::app {

enum class WorkspaceNotesAutomationPermission { allowed, denied, undecided, needsNotesRunning, unavailable };

// `ask`: whether the user pressed the guide's authorise control. Never fails.
WorkspaceNotesAutomationPermission checkWorkspaceNotesAutomationPermission(bool ask) noexcept;

} // namespace tessory::app
