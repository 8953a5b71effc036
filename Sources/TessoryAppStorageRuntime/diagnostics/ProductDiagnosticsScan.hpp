#pragma once
// What a scan of one store directory finds: the valid segments in a fixed
// order, the valid session records, the number of invalid members, the byte
// and member totals the capacity decisions use and the newest time seen; and
// the member cache that lets an unchanged member be taken without reading it.
// Plain values; thread-compatible.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessory::storage::diagnostics {

// One valid segment file.
struct Item {
    std::string name;
    Pin pin;
    Summary summary;
    std::optional<platform::Bytes> bytes; // only in a fresh scan
};

struct InvalidMember {
    bool operator==(const InvalidMember&) const = default;
};

// What a member was found to be.
using Content = std::variant<Summary, SessionRecord, InvalidMember>;

struct Cached {
    Pin pin;
    Content content;
};

struct StateMember {
    std::string name;
    Pin pin;
};

struct Scan {
    std::vector<Item> items;
    // Keyed by the record's own session; UUID order is the order of their
    // canonical texts.
    std::map<platform::Uuid, SessionRecord> sessions;
    std::map<platform::Uuid, StateMember> stateMembers;
    std::uint64_t invalid = 0;
    std::int64_t totalBytes = 0;
    std::int64_t memberCount = 0;
    bool capacityKnown = true;
    std::uint64_t highUTC = 0;
};

// Items of different sessions by the canonical text of the session, of one
// session by ordinal.
bool itemOrder(const Item& left, const Item& right) noexcept;

} // namespace tessory::storage::diagnostics
