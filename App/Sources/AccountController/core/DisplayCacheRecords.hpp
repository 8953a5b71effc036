#pragma once
// The cached card facts that let the account cards show each saved account's
// last known name, plan and quota at start, before any network read: one
// DisplaySnapshot per seat, and the DisplayCache record that holds them in the
// user defaults (a data value under "codexAccountDisplayCacheV1").
//
// Stored form: the UTF-8 JSON of one DisplayCache, at most 262,144 bytes and
// 128 entries (both inclusive). Written with schema 2; schema 1 (the same
// layout, whose facts' name, e-mail address and profile time are not trusted)
// and 2 are read. Keys: "schema" and "entries"; per entry "namespace",
// "bindingID" (upper-case UUID text, left out when absent), "epoch" (unsigned
// 64-bit integer) and "facts" (as the facts code themselves, dates in seconds
// since 2001-01-01). Every key but "bindingID" is required with its type;
// other keys are ignored. One bad entry makes the whole stored value
// unreadable. Keys are written in sorted order, so equal records give equal
// bytes and an unchanged cache is recognised byte for byte.
//
// Plain values and pure functions; nothing here touches the defaults; any thread.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::app {

struct DisplaySnapshot {
    // The account namespace the facts were taken in.
    std::string namespace_;
    // The account's queue binding when the facts were taken.
    std::optional<platform::Uuid> bindingID;
    // The seat's epoch when the facts were taken.
    std::uint64_t epoch = 0;
    // What the card shows; `facts.id` is the seat.
    boundary::CodexAccountFacts facts;

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError.
    static DisplaySnapshot fromJson(const platform::JsonValueReader& value);

    friend bool operator==(const DisplaySnapshot&, const DisplaySnapshot&) = default;
};

struct DisplayCache {
    static constexpr std::int64_t kLegacySchema = 1;
    static constexpr std::int64_t kCurrentSchema = 2;
    static constexpr std::size_t kMaximumEntries = 128;
    static constexpr std::size_t kMaximumBytes = 262'144;

    std::int64_t schema = kCurrentSchema;
    std::vector<DisplaySnapshot> entries;

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError.
    static DisplayCache fromJson(const platform::JsonValueReader& value);

    friend bool operator==(const DisplayCache&, const DisplayCache&) = default;
};

// What the stored value under the cache key amounts to.
struct StoredDisplayCache {
    enum class Kind {
        // No value is stored: nothing to restore, nothing to remove.
        absent,
        // Oversized, undecodable, of an unknown schema or with too many
        // entries: nothing is restored, and a restoring caller that persists
        // removes the stored value.
        refused,
        // `cache` holds the record.
        accepted,
    };

    Kind kind = Kind::absent;
    std::optional<DisplayCache> cache;

    friend bool operator==(const StoredDisplayCache&, const StoredDisplayCache&) = default;
};

// Judges the stored bytes: the size first, then the decoding, the schema and
// the entry count.
StoredDisplayCache readStoredDisplayCache(const std::optional<std::string_view>& stored);

// The stored bytes of a schema 2 record of `entries`, which the caller has
// already selected and ordered; nothing when they cannot be encoded (a text
// that is not UTF-8, a date that is not finite) or exceed kMaximumBytes, in
// which case the stored value must stay as it is.
std::optional<std::string> encodeDisplayCache(const std::vector<DisplaySnapshot>& entries);

} // namespace tessory::app
