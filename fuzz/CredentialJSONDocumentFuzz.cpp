// Fuzzes the strict credential JSON reader: it must never crash, and whatever
// it accepts must respect its own rules (size cap, an object or array at the
// top, at most 16 levels of nesting, no duplicate member names), checked here
// independently through the platform's strict reader.

#include "TessoryFoundation/records/CredentialJSONDocument.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tessory::foundation::CredentialJSONError;
using tessory::foundation::CredentialJSONDocument::decode;

std::size_t depthOf(const nlohmann::json& value) {
    std::size_t deepest = 0;
    if (value.is_object() || value.is_array()) {
        for (const auto& child : value) deepest = std::max(deepest, depthOf(child) + 1);
    }
    return deepest;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void exercise(std::string_view text, std::int64_t cap, bool copied) {
    nlohmann::json value;
    try {
        value = decode(text, cap, copied);
    } catch (const CredentialJSONError&) {
        return;
    }
    check(static_cast<std::int64_t>(text.size()) <= cap);
    check(value.is_object() || value.is_array());
    check(depthOf(value) <= static_cast<std::size_t>(tessory::foundation::CredentialJSONDocument::maximumDepth));

    // The extracted payload must also pass the platform's strict reader with
    // the same bounds: in particular no member name occurs twice in an object.
    const auto payload = tessory::foundation::CredentialJSONEnvelope::payload(text, copied);
    tessory::platform::StrictJsonOptions limits;
    limits.maximumBytes = payload.size() + 1;
    limits.maximumDepth = static_cast<std::size_t>(tessory::foundation::CredentialJSONDocument::maximumDepth);
    limits.duplicateKeysAfterNfc = true;
    limits.allowScalarTopLevel = false;
    const auto strict = tessory::platform::parseStrictJson(payload, limits);
    check(strict == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    exercise(text, tessory::foundation::CredentialJSONDocument::maximumBytes, false);
    exercise(text, tessory::foundation::CredentialJSONDocument::maximumBytes, true);
    // A small cap exercises the size refusal on the same inputs.
    exercise(text, 64, true);
    (void)tessory::foundation::CredentialJSONDocument::containsSecretField(text);
    return 0;
}
