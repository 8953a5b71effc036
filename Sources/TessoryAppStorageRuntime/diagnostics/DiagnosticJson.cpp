/*
 * Fixes the options for writing, hashing and reading diagnostics records. Changing the key order
 * or slash setting changes the encoded bytes, and with them the digests taken over those bytes.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

platform::Bytes encodeDiagnosticRecord(const nlohmann::json& record) {
    return platform::canonicalJsonBytes(
        record, platform::CanonicalJsonOptions{.keyOrder = platform::JsonKeyOrder::utf8Bytes, .escapeSlashes = false});
}

std::string diagnosticDigest(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

nlohmann::json parseDiagnosticRecord(platform::ByteView bytes, std::size_t maximumBytes) {
    platform::StrictJsonOptions options;
    options.maximumBytes = maximumBytes;
    // Bounds nesting as well as size, since a small text can still nest deeply.
    options.maximumDepth = 16;
    // The view points at the caller's bytes without copying them.
    return platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     options);
}

} // namespace tessory::storage
