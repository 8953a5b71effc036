#pragma once
// The values that cross between the notes provider and the notes controller:
// a note read in full, a row of the list, a page of rows, their states, the
// editor state the views and the controller share. Plain values; none of them
// is stored on disk.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::notes {

enum class WorkspaceNoteContentState { complete, locked, oversized };

enum class WorkspaceNoteSummaryState {
    available,
    locked,
    unavailable,
    pendingDeletion,
    retainedDeletion,
    protectionUnavailable,
};

// Raw values 0 to 5, in this order.
enum class WorkspaceNoteMutationProtection : std::int64_t {
    none = 0,
    pendingDeletion = 1,
    retainedDeletion = 2,
    unverifiedLocation = 3,
    unavailableStorage = 4,
    deletionUnqualified = 5,
};

std::optional<WorkspaceNoteMutationProtection> mutationProtectionFromRaw(std::int64_t raw) noexcept;

struct WorkspaceNote {
    std::string id;
    std::string title;
    std::string html;
    std::string plaintext;
    platform::WallTime modifiedAt{};
    std::string modifiedStamp;
    bool editable = false;
    WorkspaceNoteContentState contentState = WorkspaceNoteContentState::complete;
    WorkspaceNoteMutationProtection mutationProtection = WorkspaceNoteMutationProtection::none;
    bool deletable = false;
    std::optional<std::string> currentFolderDigest;

    friend bool operator==(const WorkspaceNote&, const WorkspaceNote&) = default;
};

struct WorkspaceNoteSummary {
    std::string id;
    std::string title;
    std::optional<platform::WallTime> modifiedAt;
    WorkspaceNoteSummaryState state = WorkspaceNoteSummaryState::available;

    friend bool operator==(const WorkspaceNoteSummary&, const WorkspaceNoteSummary&) = default;
};

struct WorkspaceNotesPage {
    std::vector<WorkspaceNoteSummary> rows;
    std::int64_t nextOffset = 0;
    bool hasMore = false;
    std::int64_t unreadableCount = 0;

    friend bool operator==(const WorkspaceNotesPage&, const WorkspaceNotesPage&) = default;
};

struct WorkspaceNotesEditorState {
    std::optional<std::string> selectedID;
    std::string text;
    std::optional<std::string> recoveredDraft;
    bool isEditing = false;
    std::optional<WorkspaceNote> baseline;
    bool isCreating = false;
    bool writePending = false;

    // Work that leaving the workspace would lose.
    bool holdsWork() const noexcept { return isEditing || recoveredDraft.has_value(); }

    friend bool operator==(const WorkspaceNotesEditorState&, const WorkspaceNotesEditorState&) = default;
};

// The rows a page asked with `limit` 25 may hold, and the checks the
// controller applies to a page read at `offset` before it takes it.
inline constexpr std::int64_t kNotesPageLimit = 25;
bool pagePassesChecks(const WorkspaceNotesPage& page, std::int64_t offset) noexcept;

} // namespace tessory::notes

namespace tessory::platform {

template <>
struct RawValueTable<notes::WorkspaceNoteContentState> {
    static constexpr std::array<std::pair<notes::WorkspaceNoteContentState, std::string_view>, 3> entries{{
        {notes::WorkspaceNoteContentState::complete, "complete"},
        {notes::WorkspaceNoteContentState::locked, "locked"},
        {notes::WorkspaceNoteContentState::oversized, "oversized"},
    }};
};

template <>
struct RawValueTable<notes::WorkspaceNoteSummaryState> {
    static constexpr std::array<std::pair<notes::WorkspaceNoteSummaryState, std::string_view>, 6> entries{{
        {notes::WorkspaceNoteSummaryState::available, "available"},
        {notes::WorkspaceNoteSummaryState::locked, "locked"},
        {notes::WorkspaceNoteSummaryState::unavailable, "unavailable"},
        {notes::WorkspaceNoteSummaryState::pendingDeletion, "pendingDeletion"},
        {notes::WorkspaceNoteSummaryState::retainedDeletion, "retainedDeletion"},
        {notes::WorkspaceNoteSummaryState::protectionUnavailable, "protectionUnavailable"},
    }};
};

} // namespace tessory::platform
