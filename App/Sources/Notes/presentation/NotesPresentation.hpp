#pragma once
// What the notes views show, decided here so the views only draw it: the
// texts of a row's state and title, the explanation of a read note, what the
// detail lets the user do, and the quick note's status. Every text is the
// Simplified Chinese source; the callers pass it through ProductStrings.

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Notes/records/WorkspaceNotesRecords.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::notes {

// The badge of a list row; nothing for a row that is simply available.
std::optional<std::string_view> rowStateText(WorkspaceNoteSummaryState state) noexcept;
// The title shown for a row: its own (the user's text, shown as it is), or
// the source text that stands in for a row without one.
std::string rowTitle(const WorkspaceNoteSummary& row);
// What stands in for a read note's body when it was not read whole (locked,
// too large), or nothing when the body is shown.
std::optional<std::string_view> detailBodyText(const WorkspaceNote& note) noexcept;
// The note under the body: why the note is read-only or cannot be deleted
// here, or nothing for an editable note without protection.
std::optional<std::string_view> detailProtectionText(const WorkspaceNote& note) noexcept;

// The actions the detail offers for the controller's state now. Nothing
// that changes the notes or the selection is offered while an operation
// runs or a write waits to be confirmed by a new read; while a note is
// edited only the reload that keeps the draft (after an unconfirmed write)
// and the editor's own buttons are. Edit and delete act on the note the
// pane shows (shownNote). While the delete question stands the toolbar and
// the browser offer nothing; the kept draft's buttons stay (canCancelOperation
// only says that an operation runs: the quick note's cancel uses it too).
struct NotesDetailActions {
    bool canEdit = false;
    bool canSave = false;        // also: the draft holds more than blanks
    bool canCreate = false;
    bool canDelete = false;
    bool canCancelOperation = false;
    bool canLoadMore = false;
    bool holdsRecoveredDraft = false;
    bool canReload = false;
    bool canOpenRows = false;    // a row whose state is readable
    bool canLoadDraft = false;   // the kept draft into the note the pane shows
    bool canDiscardDraft = false;

    friend bool operator==(const NotesDetailActions&, const NotesDetailActions&) = default;
};
NotesDetailActions detailActions(const WorkspaceNotesController& controller);

// The note the pane shows: the one read for the editor's selection. A note
// read for an earlier choice (or kept after the selection was cleared) is
// none.
const WorkspaceNote* shownNote(const WorkspaceNotesController& controller) noexcept;

struct QuickNoteStatus {
    std::string_view saveTitle;             // the save button
    // While the save runs the cancel button stands in for the save button;
    // a draft whose save was confirmed shows the saved mark beside it.
    bool showsCancel = false;
    bool showsSavedMark = false;
    // The line under the buttons, the first that applies: the draft not
    // stored on this machine (with the retry beside it), its write
    // unconfirmed (a warning), or the controller's notice.
    enum class StatusKind { none, storageError, unconfirmed, notice };
    StatusKind statusKind = StatusKind::none;
    std::optional<std::string> status;
    bool canSave = false;
    bool canClear = false;
    bool canRetryStorage = false;

    friend bool operator==(const QuickNoteStatus&, const QuickNoteStatus&) = default;
};
// The save also waits while the workspace's utility actions are off (an
// update installing); the clear does not.
QuickNoteStatus quickNoteStatus(const WorkspaceNotesController& controller, bool utilityActionsDisabled);

// The quit rule: refused while the quick note is being saved; otherwise the
// draft is flushed and quitting is refused only when a draft that differs
// from the stored one could not be stored.
bool permitsQuit(WorkspaceNotesController& controller);

} // namespace tessory::notes
