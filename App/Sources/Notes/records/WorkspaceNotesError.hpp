#pragma once
// The failures of the notes module as the controller sees them, and the
// notice (Simplified Chinese; the views translate it) each one shows.
// `what()` names the case only: never a note's text, title or path.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::notes {

enum class WorkspaceNotesErrorCase {
    automationFailure, // carries a number: an error the backend reported and nothing else classified
    permissionDenied,
    unavailable,
    unsupportedContent,
    changedElsewhere,
    unknownWriteResult,
    cancelled,
    contentTooLarge,
    notRunning,
    deletionBlocked,
    deletionLocationUnverified,
    deletionStorageUnavailable,
};

class WorkspaceNotesError : public platform::CaseError<WorkspaceNotesErrorCase, std::runtime_error> {
public:
    explicit WorkspaceNotesError(Case code, std::int64_t number = 0);

    // The number of automationFailure; 0 for every other case.
    std::int64_t number() const noexcept { return number_; }

    friend bool operator==(const WorkspaceNotesError& left, const WorkspaceNotesError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.number_ == right.number_;
    }

private:
    std::int64_t number_;
};

std::string_view toString(WorkspaceNotesError::Case code) noexcept;

// The notice for a failed operation; any error that is not a
// WorkspaceNotesError shows the notice of unavailable.
std::string noticeFor(const WorkspaceNotesError& error);
std::string noticeFor(std::exception_ptr error);

enum class WorkspaceNotesPIDFailureCase { remote, targetGone, deadline, malformed };

// The backend's own failures, before they are mapped for the controller.
class WorkspaceNotesPIDFailure : public platform::CaseError<WorkspaceNotesPIDFailureCase, std::runtime_error> {
public:
    explicit WorkspaceNotesPIDFailure(Case code, std::int32_t remoteCode = 0);
    std::int32_t remoteCode() const noexcept { return remoteCode_; }

private:
    std::int32_t remoteCode_;
};

// Every failure to the error the provider's public operations throw.
WorkspaceNotesError mapped(std::exception_ptr error);

} // namespace tessory::notes
