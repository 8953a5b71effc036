// Fuzzes the sharing body decoder: it must never crash, refuse only with
// invalidData, and accept exactly the bodies that are one strict JSON value of
// at most 24 levels and 20000 values within the byte limit, judged here
// independently on the tree the platform's reader builds without those limits.

#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tessory::sharing::SharingError;
using tessory::sharing::SharingErrorCase;
namespace Wire = tessory::sharing::SharingWire;

void check(bool condition) {
    if (!condition) std::abort();
}

struct AnyValue {
    static AnyValue decodeJson(const tessory::platform::JsonValueReader&) { return {}; }
};

// A record that reads one text member, as the wire records do.
struct OneText {
    static OneText decodeJson(const tessory::platform::JsonValueReader& value) {
        tessory::sharing::sharingKeys(value, {"text"});
        auto object = value.object();
        (void)object.required("text").readString();
        return {};
    }
};

void measure(const nlohmann::json& value, std::size_t depth, std::size_t& deepest, std::size_t& values) {
    ++values;
    deepest = std::max(deepest, depth);
    if (value.is_object() || value.is_array()) {
        for (const auto& child : value) measure(child, depth + 1, deepest, values);
    }
}

template <class Record>
bool accepted(std::string_view text, std::size_t limit) {
    try {
        (void)Wire::decodeBody<Record>(tessory::platform::asBytes(text), limit);
        return true;
    } catch (const SharingError& error) {
        check(error.errorCase() == SharingErrorCase::invalidData);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool expected = size <= Wire::kMaximumBodyBytes;
    if (expected) {
        try {
            const auto tree = tessory::platform::parseStrictJson(text, {.maximumBytes = size, .maximumDepth = 512});
            std::size_t deepest = 0, values = 0;
            measure(tree, 0, deepest, values);
            expected = deepest <= Wire::kMaximumBodyDepth && values <= Wire::kMaximumBodyValues;
        } catch (const tessory::platform::JsonReadError&) {
            expected = false;
        }
    }
    check(accepted<AnyValue>(text, Wire::kMaximumBodyBytes) == expected);
    (void)accepted<OneText>(text, Wire::kMaximumBodyBytes);
    // A small limit exercises the size refusal on the same inputs.
    if (size > 16) check(!accepted<AnyValue>(text, 16));
    return 0;
}
