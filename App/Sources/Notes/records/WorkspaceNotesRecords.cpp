/*
 * Checks values before they are used: a raw protection number by range, a page by its counts and
 * offsets.
 */
#include "Notes/records/WorkspaceNotesRecords.hpp"

namespace tessory::notes {

std::optional<WorkspaceNoteMutationProtection> mutationProtectionFromRaw(std::int64_t raw) noexcept {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<WorkspaceNoteMutationProtection>(raw);
}

bool pagePassesChecks(const WorkspaceNotesPage& page, std::int64_t offset) noexcept {
    const auto rows = static_cast<std::int64_t>(page.rows.size());
    if (rows > kNotesPageLimit) return false;
    if (page.nextOffset < offset || page.nextOffset > offset + kNotesPageLimit) return false;
    if (page.unreadableCount < 0 || page.unreadableCount > kNotesPageLimit) return false;
    // At offset 50, nextOffset may be 50 to 75, but with hasMore it must be at least 51, or paging
    // would stand still.
    if (page.hasMore && page.nextOffset <= offset) return false;
    return true;
}

} // namespace tessory::notes
