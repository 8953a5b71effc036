// The strict reader on arbitrary bytes. Beyond not crashing: whatever it accepts,
// nlohmann's parser accepts as the same value; the canonical writer can write it;
// and reading the written bytes gives the same bytes again.

#include "TessoryPlatform/CanonicalJson.hpp"
#include "TessoryPlatform/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Names compared after NFC, with a small depth: exercises the ICU path and the bound.
    try {
        (void)parseStrictJson(text, {.maximumDepth = 16, .duplicateKeysAfterNfc = true, .deferTokenErrors = true});
    } catch (const JsonReadError&) {
    }

    nlohmann::json document;
    try {
        document = parseStrictJson(text);
    } catch (const JsonReadError&) {
        return 0;
    }
    const auto reference = nlohmann::json::parse(text, nullptr, false);
    if (reference.is_discarded() || reference != document) {
        std::abort();
    }
    const std::string canonical = canonicalJson(document);
    if (canonicalJson(parseStrictJson(canonical, {.maximumBytes = canonical.size()})) != canonical) {
        std::abort();
    }
    return 0;
}
