#pragma once
// Field readers of the host-integration records: the collaboration records'
// readers with this module's date form (ISO 8601 internet date-time, no
// fraction, as the canonical encoder writes) and its own error.

#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"

namespace tessory::collaboration::hostjson {

using namespace jsonfields;

inline HostTime time(JsonObjectReader& object, std::string_view key) {
    return object.required(key).readIso8601(
        {.fraction = platform::Iso8601ParseOptions::FractionRule::forbidden, .allowOffset = true});
}

template <platform::RawValued Enum>
std::vector<Enum> enumerations(JsonObjectReader& object, std::string_view key) {
    return list<Enum>(object, key, [](JsonValueReader element) {
        const auto value = platform::fromRaw<Enum>(element.stringRef());
        if (!value) element.fail(platform::JsonReadErrorCategory::invalidValue);
        return *value;
    });
}

template <platform::RawValued Enum>
nlohmann::json rawList(const std::vector<Enum>& values) {
    auto array = nlohmann::json::array();
    for (const auto value : values) array.push_back(raw(value));
    return array;
}

template <class Decode>
auto decodeHostDocument(std::string_view bytes, std::string_view record, Decode decode,
                        const platform::StrictJsonOptions& limits = {}) {
    return decodeDocument<HostActionDecodingError>(bytes, record, decode, limits);
}

HostCapabilitySnapshot readCapabilitySnapshot(JsonValueReader value);
HostTargetSnapshot readTargetSnapshot(JsonValueReader value);
HostActionPlan readPlan(JsonValueReader value);

} // namespace tessory::collaboration::hostjson
