// The boundary's strict JSON parser and envelope codec on arbitrary bytes.
// Properties: neither crashes nor lets anything but BoundaryError escape; the
// parser refuses only with payloadMalformed/payload; whatever it accepts is
// valid JSON to an independent parser (nlohmann) with the same values; and a
// decoded envelope encodes and decodes back to itself.

#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"
#include "TessoryAppBoundary/codec/TessoryBoundaryCodec.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using tessory::boundary::BoundaryError;
using tessory::boundary::BoundaryErrorCategory;
using tessory::boundary::BoundaryField;
using tessory::boundary::StrictJSONParser;
using tessory::boundary::StrictJSONValue;
using tessory::boundary::TessoryBoundaryCodec;

bool sameValue(const StrictJSONValue& strict, const nlohmann::json& reference) {
    switch (strict.kind()) {
    case StrictJSONValue::Kind::object: {
        if (!reference.is_object() || reference.size() != strict.asObject()->size()) return false;
        for (const auto& member : *strict.asObject()) {
            const auto found = reference.find(member.name);
            if (found == reference.end() || !sameValue(member.value, *found)) return false;
        }
        return true;
    }
    case StrictJSONValue::Kind::array: {
        if (!reference.is_array() || reference.size() != strict.asArray()->size()) return false;
        for (std::size_t index = 0; index < reference.size(); ++index) {
            if (!sameValue((*strict.asArray())[index], reference[index])) return false;
        }
        return true;
    }
    case StrictJSONValue::Kind::string:
        return reference.is_string() && reference.get<std::string>() == *strict.asString();
    case StrictJSONValue::Kind::number: {
        if (!reference.is_number()) return false;
        try {
            return nlohmann::json::parse(*strict.numberLiteral()) == reference;
        } catch (const nlohmann::json::out_of_range&) {
            return true; // beyond a double; nlohmann could not have read it either
        }
    }
    case StrictJSONValue::Kind::boolean: return reference.is_boolean() && reference.get<bool>() == *strict.asBoolean();
    case StrictJSONValue::Kind::null: return reference.is_null();
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::optional<StrictJSONValue> strict;
    try {
        strict = StrictJSONParser::parseDocument(input);
    } catch (const BoundaryError& error) {
        if (error != BoundaryError(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload)) std::abort();
    }
    if (strict) {
        try {
            if (!sameValue(*strict, nlohmann::json::parse(input))) std::abort();
        } catch (const nlohmann::json::out_of_range&) {
            // A number beyond a double: valid JSON that nlohmann declines.
        } catch (const nlohmann::json::parse_error&) {
            std::abort(); // the strict parser accepted what is not JSON
        }
    }

    try {
        const auto envelope = TessoryBoundaryCodec::decode(input);
        if (!(TessoryBoundaryCodec::decode(TessoryBoundaryCodec::encode(envelope)) == envelope)) std::abort();
    } catch (const BoundaryError&) {}
    return 0;
}
