/*
 * Gates the steps of one operation: the constructor fixes the deadline once, and admit() tests
 * stop, time and budget before it counts a step.
 */
#include "Notes/provider/NotesSession.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::notes {

NotesSession::NotesSession(const platform::Clock& clock, std::stop_token stop, std::optional<std::int64_t> eventLimit)
    : clock_(clock), stop_(std::move(stop)), deadline_(clock.continuous() + kNotesSessionLength),
      maximum_(eventLimit) {}

void NotesSession::checkCancellation() const {
    if (stop_.stop_requested()) throw platform::CancellationError();
}

bool NotesSession::beforeDeadline() const { return clock_.continuous() < deadline_; }

void NotesSession::admit() {
    checkCancellation();
    if (!beforeDeadline()) throw WorkspaceNotesPIDFailure(WorkspaceNotesPIDFailure::Case::deadline);
    // With a limit of 80, the 81st call finds admitted_ at 80 and throws uncounted; without a
    // limit only stop and deadline apply.
    if (maximum_ && admitted_ >= *maximum_) throw WorkspaceNotesError(WorkspaceNotesError::Case::unavailable);
    ++admitted_;
}

} // namespace tessory::notes
