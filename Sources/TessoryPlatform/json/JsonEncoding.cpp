/*
 * Converts identifiers, bytes, times and enumeration cases to nlohmann::json values; the functions
 * share no state. byteOrderedJson() rebuilds a whole tree recursively, from the leaves up. The
 * enumeration helpers produce the one-member object that JsonValueReader::swiftEnumCase() reads
 * back.
 */
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <charconv>
#include <utility>

namespace tessory::platform {

nlohmann::json byteOrderedJson(nlohmann::ordered_json&& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return nlohmann::json(std::move(value.get_ref<std::string&>()));
    case nlohmann::json::value_t::array: {
        auto& elements = value.get_ref<nlohmann::ordered_json::array_t&>();
        nlohmann::json::array_t array;
        array.reserve(elements.size());
        for (auto& element : elements) array.push_back(byteOrderedJson(std::move(element)));
        return nlohmann::json(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        // object_t is a std::map here, so emplacing sorts the members by their key bytes. Keys are
        // const in the source and are copied; the values are moved.
        nlohmann::json::object_t object;
        for (auto& [key, member] : value.get_ref<nlohmann::ordered_json::object_t&>()) {
            object.emplace(key, byteOrderedJson(std::move(member)));
        }
        return nlohmann::json(std::move(object));
    }
    // Null, Booleans and numbers own no text to move; the converting copy keeps signed, unsigned
    // and floating numbers apart.
    default: return nlohmann::json(std::as_const(value));
    }
}

nlohmann::json swiftEnumCase(std::string_view caseName) {
    nlohmann::json value = nlohmann::json::object();
    value[std::string(caseName)] = nlohmann::json::object();
    return value;
}

nlohmann::json swiftEnumCase(std::string_view caseName, std::initializer_list<nlohmann::json> unlabeledValues) {
    nlohmann::json payload = nlohmann::json::object();
    std::size_t index = 0;
    for (const auto& element : unlabeledValues) {
        // '_' and the 20 digits of the largest 64-bit index fit in 24 bytes. to_chars writes no
        // terminator, so its end pointer sets the length: index 1 gives "_1".
        char label[24] = {'_'};
        const auto written = std::to_chars(label + 1, label + sizeof label, index++);
        payload[std::string(label, written.ptr)] = element;
    }
    return swiftEnumCaseLabeled(caseName, std::move(payload));
}

nlohmann::json swiftEnumCaseLabeled(std::string_view caseName, nlohmann::json labeledValues) {
    nlohmann::json value = nlohmann::json::object();
    value[std::string(caseName)] = std::move(labeledValues);
    return value;
}

nlohmann::json uuidJson(const Uuid& uuid) { return uuid.uuidString(); }

nlohmann::json lowercaseUuidJson(const Uuid& uuid) { return uuid.lowercaseString(); }

nlohmann::json dataJson(ByteView bytes) { return base64Encode(bytes); }

nlohmann::json swiftDateJson(SwiftDate date) { return date.secondsSinceReferenceDate; }

nlohmann::json millisecondsSince1970Json(SystemTime time) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // 5,000,000 ns gives the integer 5, which readMillisecondsSince1970() takes through its
    // integer branch.
    if (sinceEpoch % 1'000'000 == 0) {
        return sinceEpoch / 1'000'000;
    }
    const auto wholeMilliseconds = unixMilliseconds(time);
    // Measured from the whole part actually used, so the sum holds whichever way that was rounded
    // before 1970: -1,500,000 ns is -2 + 0.5 or -1 - 0.5.
    const auto remainder = sinceEpoch - wholeMilliseconds * 1'000'000;
    return static_cast<double>(wholeMilliseconds) + static_cast<double>(remainder) / 1e6;
}

nlohmann::json millisecondsSince1970Json(std::int64_t milliseconds) { return milliseconds; }

nlohmann::json iso8601Json(SystemTime time, Iso8601Fraction fraction) { return formatIso8601(time, fraction); }

} // namespace tessory::platform
