// The strict reader on arbitrary bytes. Beyond not crashing: whatever it accepts,
// nlohmann's parser accepts as the same value; the canonical writer can write it;
// and reading the written bytes gives the same bytes again. The quick flat
// reader accepts only what the strict reader accepts, with the same members.

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/FlatJsonObject.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace tessory::platform;

// Every member of the strict reader's object is the flat reader's, and no other.
bool sameMembers(const FlatJsonObject& flat, const nlohmann::json& document) {
    if (!document.is_object()) return false;
    std::vector<std::string_view> names;
    for (const auto& [name, value] : document.items()) {
        names.push_back(name);
        if (value.is_string()) {
            if (flat.string(name) != value.get<std::string>()) return false;
        } else if (value.is_boolean()) {
            if (flat.boolean(name) != value.get<bool>()) return false;
        } else if (value.is_number_integer() && !value.is_number_unsigned()) {
            if (flat.integer(name) != value.get<std::int64_t>()) return false;
        } else if (value.is_number_unsigned()) {
            if (flat.integer(name) != static_cast<std::int64_t>(value.get<std::uint64_t>()) ||
                value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return flat.namesWithin(names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto flat = FlatJsonObject::scan(text);

    // Names compared after NFC, with a small depth: exercises the ICU path and the bound.
    try {
        (void)parseStrictJson(text, {.maximumDepth = 16, .duplicateKeysAfterNfc = true, .deferTokenErrors = true});
    } catch (const JsonReadError&) {}

    nlohmann::json document;
    try {
        document = parseStrictJson(text);
    } catch (const JsonReadError&) {
        if (flat) std::abort();
        return 0;
    }
    if (flat && !sameMembers(*flat, document)) std::abort();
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
