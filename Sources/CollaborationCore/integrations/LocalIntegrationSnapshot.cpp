/*
 * Works out which record's identifier is selected after a refresh, a request or a step. Each
 * function looks identifiers up through position() and returns the spelling stored in the list,
 * not the caller's.
 */
#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include "CollaborationCore/text/CollaborationEntryText.hpp"

#include <algorithm>

namespace tessory::collaboration::LocalIntegrationSelectionReducer {

namespace {

// Compares with sameEntryText instead of ==, so differently encoded spellings can match. The first
// match wins.
std::optional<std::size_t> position(const std::optional<std::string>& id,
                                    const std::vector<LocalIntegrationRecord>& records) {
    if (!id) return std::nullopt;
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const auto& record) { return sameEntryText(record.id, *id); });
    if (found == records.end()) return std::nullopt;
    return static_cast<std::size_t>(found - records.begin());
}

} // namespace

std::optional<std::string> normalizedSelection(const std::optional<std::string>& currentID,
                                               const std::vector<LocalIntegrationRecord>& records) {
    if (records.empty()) return std::nullopt;
    // The listed spelling: a canonically equal current identifier is the same one.
    if (const auto at = position(currentID, records)) return records[*at].id;
    return records.front().id;
}

// An unlisted request keeps the current selection: with a, b, c listed and b current, asking for x
// gives b.
std::optional<std::string> select(const std::string& requestedID, const std::optional<std::string>& currentID,
                                  const std::vector<LocalIntegrationRecord>& records) {
    if (const auto at = position(requestedID, records)) return records[*at].id;
    return normalizedSelection(currentID, records);
}

std::optional<std::string> movedSelection(LocalIntegrationSelectionDirection direction,
                                          const std::optional<std::string>& currentID,
                                          const std::vector<LocalIntegrationRecord>& records) {
    if (records.empty()) return std::nullopt;
    // An unlisted current identifier counts as index 0, so with a, b, c listed, next gives b and
    // previous gives a.
    const std::size_t at = position(currentID, records).value_or(0);
    // Relies on the empty check above, as the unsigned size minus one would wrap.
    const std::size_t last = records.size() - 1;
    const std::size_t next = direction == LocalIntegrationSelectionDirection::next ? std::min(at + 1, last)
                                                                                   : (at == 0 ? 0 : at - 1);
    return records[next].id;
}

} // namespace tessory::collaboration::LocalIntegrationSelectionReducer
