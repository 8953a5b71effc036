#pragma once
// Instants of the offer documents, in their two written forms:
// - the catalogue timestamp of the published documents: ISO 8601 in UTC,
//   "2025-01-02T03:04:05Z" or with a fraction ("…05.250Z"), ending in an
//   upper-case "Z", at most 32 bytes; no numeric offset;
// - the snapshot file's form: a JSON number of seconds since 2001-01-01.
// Instants are kept as that number (SwiftDate), so a snapshot reads back equal.
// Pure functions; thread-safe.

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tessory::app {

using OfferInstant = platform::SwiftDate;

enum class OfferInstantForm { catalogueTimestamp, referenceSeconds };

// The catalogue timestamp rule; nothing for any other text.
std::optional<OfferInstant> catalogueUtcDate(std::string_view text);

// Reads an instant in the form. A value of the wrong JSON type is the JSON
// reader's type error; a text that is no catalogue timestamp is refused with
// PublishedOfferCatalogFailure.
OfferInstant readOfferInstant(const platform::JsonValueReader& value, OfferInstantForm form);

// The snapshot file's form.
nlohmann::ordered_json offerInstantJson(OfferInstant instant);

inline OfferInstant offerInstantAdding(OfferInstant instant, double seconds) noexcept {
    return OfferInstant{instant.secondsSinceReferenceDate + seconds};
}

} // namespace tessory::app
