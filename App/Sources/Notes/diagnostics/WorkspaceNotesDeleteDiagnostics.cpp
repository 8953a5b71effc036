/*
 * Tallies deletion phases in one flat table and sorts exceptions into coarse categories for it.
 * beginSession raises the generation and puts it into the sink it returns; the sink passes that
 * number back to record, which drops anything not from the current session. Turning an error into
 * a category needs no session or lock, so callers do it first and hand over only the result.
 */
#include "Notes/diagnostics/WorkspaceNotesDeleteDiagnostics.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <limits>

namespace tessory::notes {

// The constructor is private, so std::make_shared could not call it. Shared ownership is required
// because beginSession uses shared_from_this.
std::shared_ptr<WorkspaceNotesDeleteDiagnostics> WorkspaceNotesDeleteDiagnostics::create(std::uint64_t firstGeneration) {
    return std::shared_ptr<WorkspaceNotesDeleteDiagnostics>(new WorkspaceNotesDeleteDiagnostics(firstGeneration));
}

std::optional<WorkspaceNotesDeleteDiagnostics::Sink> WorkspaceNotesDeleteDiagnostics::beginSession() {
    std::lock_guard lock(mutex_);
    // Wrapping round to 0 would let sinks with old numbers match again. The session is ended
    // instead, and the counters keep their last values.
    if (generation_ == std::numeric_limits<std::uint64_t>::max()) {
        active_ = false;
        return std::nullopt;
    }
    ++generation_;
    active_ = true;
    counts_.fill(0);
    return Sink{shared_from_this(), generation_};
}

void WorkspaceNotesDeleteDiagnostics::record(Phase phase, Category category, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (!active_ || generation != generation_) return;
    // Rows are phases and columns are categories: deleteReplied (5) with timeout (3) lands at 5 *
    // 12 + 3 = 63.
    auto& counter = counts_[static_cast<std::size_t>(phase) * kCategories + static_cast<std::size_t>(category)];
    if (counter < std::numeric_limits<std::uint16_t>::max()) ++counter;
}

std::uint16_t WorkspaceNotesDeleteDiagnostics::count(Phase phase, Category category) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<std::size_t>(phase) * kCategories + static_cast<std::size_t>(category)];
}

// A number not listed, 0 included, becomes remoteOther.
WorkspaceNotesDeleteDiagnostics::Category WorkspaceNotesDeleteDiagnostics::categoryOfNumber(std::int64_t number) noexcept {
    switch (number) {
    case -1743:
    case -1744: return Category::automationDenied;
    case -1713: return Category::noUserInteractionAllowed;
    case -1712: return Category::timeout;
    case -609:
    case -600: return Category::targetGoneOrChanged;
    case -128: return Category::cancelled;
    default: return Category::remoteOther;
    }
}

// Rethrowing lets the catch clauses choose by type. A null pointer throws nothing and, like a
// foreign exception, ends at unknownOther. Failures that carry a number are sorted further by
// categoryOfNumber.
WorkspaceNotesDeleteDiagnostics::Category WorkspaceNotesDeleteDiagnostics::category(std::exception_ptr error) {
    using Code = WorkspaceNotesError::Case;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return Category::cancelled;
    } catch (const WorkspaceNotesPIDFailure& failure) {
        switch (failure.errorCase()) {
        case WorkspaceNotesPIDFailure::Case::targetGone: return Category::targetGoneOrChanged;
        case WorkspaceNotesPIDFailure::Case::deadline: return Category::timeout;
        case WorkspaceNotesPIDFailure::Case::malformed: return Category::malformedReply;
        case WorkspaceNotesPIDFailure::Case::remote: return categoryOfNumber(failure.remoteCode());
        }
    } catch (const WorkspaceNotesError& notesError) {
        switch (notesError.errorCase()) {
        case Code::automationFailure: return categoryOfNumber(notesError.number());
        case Code::permissionDenied: return Category::automationDenied;
        case Code::unavailable:
        case Code::deletionBlocked:
        case Code::deletionStorageUnavailable: return Category::localUnavailable;
        case Code::unsupportedContent:
        case Code::contentTooLarge:
        case Code::deletionLocationUnverified: return Category::unsupportedContent;
        case Code::changedElsewhere: return Category::revisionConflict;
        case Code::unknownWriteResult: return Category::unknownOther;
        case Code::cancelled: return Category::cancelled;
        case Code::notRunning: return Category::targetGoneOrChanged;
        }
    } catch (...) {
    }
    return Category::unknownOther;
}

} // namespace tessory::notes
