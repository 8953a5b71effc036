#pragma once
// The one JSON form of every diagnostics record: compact, keys sorted by their
// UTF-8 bytes, "/" not escaped, absent optionals left out. Every write, every
// re-encoding a reader compares with the stored bytes, and every digest of the
// store goes through encodeDiagnosticRecord, so two encodings of one value are
// always the same bytes. Reading goes through the strict reader. Pure
// functions; thread-safe.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

namespace tessory::storage {

// Throws platform::CanonicalJsonError (never for the diagnostics records,
// which hold no doubles and only valid UTF-8).
platform::Bytes encodeDiagnosticRecord(const nlohmann::json& record);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string diagnosticDigest(platform::ByteView bytes);

// Strict RFC 8259 text to a tree; throws platform::JsonReadError.
nlohmann::json parseDiagnosticRecord(platform::ByteView bytes, std::size_t maximumBytes = 1'048'576);

// The case whose raw value is the text; JsonReadError(invalidValue) otherwise.
template <class Enumeration>
Enumeration readDiagnosticEnumeration(const platform::JsonValueReader& reader) {
    const auto value = fromRaw<Enumeration>(reader.stringRef());
    if (!value) reader.fail(platform::JsonReadErrorCategory::invalidValue);
    return *value;
}

} // namespace tessory::storage
