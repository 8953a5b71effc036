#pragma once
// The binding of one provider operation to one notes folder: the folder's
// identity when the operation began, a deadline 30 seconds later on the
// continuous clock (never extended, so time spent creating the folder counts),
// and, for deletion, an event budget. Every step that touches the folder is
// one event and is admitted here first: a cancelled task, a passed deadline or
// a spent budget stops it before it runs. A session lives for one operation
// and is never shared between threads.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

namespace tessory::notes {

inline constexpr std::chrono::seconds kNotesSessionLength{30};
inline constexpr std::int64_t kDeletionEventLimit = 80;

class NotesSession {
public:
    NotesSession(const platform::Clock& clock, std::stop_token stop, std::optional<std::int64_t> eventLimit);

    // Throws platform::CancellationError once stop was requested.
    void checkCancellation() const;
    // Whether the deadline is still ahead.
    bool beforeDeadline() const;

    // Admits one event: cancellation (CancellationError), deadline
    // (WorkspaceNotesPIDFailure deadline) and budget (WorkspaceNotesError
    // unavailable, the event not counted as run) in that order. An admitted
    // event counts whatever its outcome.
    void admit();

    std::int64_t eventsAdmitted() const noexcept { return admitted_; }
    const std::stop_token& stopToken() const noexcept { return stop_; }

private:
    const platform::Clock& clock_;
    std::stop_token stop_;
    std::chrono::nanoseconds deadline_;
    std::optional<std::int64_t> maximum_;
    std::int64_t admitted_ = 0;
};

} // namespace tessory::notes
