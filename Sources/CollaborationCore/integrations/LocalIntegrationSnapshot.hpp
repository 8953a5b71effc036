#pragma once
// The local integrations one discovery run found, as the panel shows them,
// and the rules by which the panel keeps one of them selected. Pure values
// and functions; any thread.

#include "TessoryPlatform/json/JsonDate.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::collaboration {

struct LocalIntegrationRecord {
    std::string id;
    std::string displayName;

    friend bool operator==(const LocalIntegrationRecord&, const LocalIntegrationRecord&) = default;
};

struct LocalIntegrationSnapshot {
    std::vector<LocalIntegrationRecord> records;
    std::optional<platform::SwiftDate> checkedAt;
    std::string sourceLabel;

    friend bool operator==(const LocalIntegrationSnapshot&, const LocalIntegrationSnapshot&) = default;
};

enum class LocalIntegrationSelectionDirection { previous, next };

// Records are told apart by identifier; where two share one, the first
// counts. The selection never wraps around.
namespace LocalIntegrationSelectionReducer {

// Nothing for no records; the current identifier when listed, else the
// first record's.
std::optional<std::string> normalizedSelection(const std::optional<std::string>& currentID,
                                               const std::vector<LocalIntegrationRecord>& records);
// The requested identifier when listed, else the normalised current one.
std::optional<std::string> select(const std::string& requestedID, const std::optional<std::string>& currentID,
                                  const std::vector<LocalIntegrationRecord>& records);
// One step from the current record (the first when none is listed), held at
// either end.
std::optional<std::string> movedSelection(LocalIntegrationSelectionDirection direction,
                                          const std::optional<std::string>& currentID,
                                          const std::vector<LocalIntegrationRecord>& records);

} // namespace LocalIntegrationSelectionReducer

} // namespace tessory::collaboration
