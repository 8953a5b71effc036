/*
 * Turns nodes of a parsed JSON tree into typed C++ values, or throws JsonReadError with the path
 * of the node that did not fit. A value reader pairs a pointer to one node with its path text;
 * object() and array() hand both on to a reader of members or elements, which extends the path by
 * one step for each value reader it gives out. The path is thus built on the way down, not
 * searched for after a failure. An object reader also gathers the keys asked for, so
 * refuseUnknownKeys() belongs after the last lookup.
 */
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::platform {

// Separates two reasons for refusing a double in readInteger(): 1e3 is below 2^63 and gives
// typeMismatch, while 18446744073709551616, one past the unsigned range, arrives as the double
// 2^64 and gives outOfRange. Fractions, NaN and infinities give false.
bool JsonValueReader::integralBeyond64Bits(double value) noexcept {
    return std::isfinite(value) && std::trunc(value) == value && std::fabs(value) >= 9223372036854775808.0;
}

void JsonValueReader::fail(JsonReadErrorCategory category) const { throw JsonReadError(category, path_); }

bool JsonValueReader::readBool() const {
    if (const auto* value = as<nlohmann::json::boolean_t>()) {
        return *value;
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

// The reference points into the tree, so it holds only while the tree lives unchanged;
// readString() gives a copy instead.
const std::string& JsonValueReader::stringRef() const {
    if (const auto* value = as<nlohmann::json::string_t>()) {
        return *value;
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

std::string JsonValueReader::readString() const { return stringRef(); }

double JsonValueReader::readDouble() const {
    if (const auto* value = as<nlohmann::json::number_float_t>()) {
        return *value;
    }
    // Beyond 2^53 not every integer is a double; only exact ones pass.
    if (const auto* value = as<nlohmann::json::number_unsigned_t>()) {
        const auto converted = static_cast<double>(*value);
        // Casting back shows whether digits were lost: 2^53 + 1 becomes 2^53 and is refused.
        // Values near the top of the range round up to 2^64, which no uint64_t holds, so that
        // bound is tested before the cast back, which would be undefined there.
        if (converted >= 18446744073709551616.0 || static_cast<std::uint64_t>(converted) != *value) {
            fail(JsonReadErrorCategory::outOfRange);
        }
        return converted;
    }
    // nlohmann's signed pointer also matches unsigned nodes, so the unsigned test has to come
    // first.
    if (const auto* value = as<nlohmann::json::number_integer_t>()) {
        const auto converted = static_cast<double>(*value);
        if (converted >= 9223372036854775808.0 || static_cast<std::int64_t>(converted) != *value) {
            fail(JsonReadErrorCategory::outOfRange);
        }
        return converted;
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

SystemTime JsonValueReader::readMillisecondsSince1970() const {
    using std::chrono::nanoseconds;
    // True for signed and unsigned nodes alike, so whole numbers stay in integer arithmetic and
    // skip the exactness test of readDouble().
    if (value_->is_number_integer()) {
        const auto milliseconds = readInt64();
        // Beyond about 292 years either side of 1970 the clock cannot hold it.
        if (milliseconds > std::numeric_limits<std::int64_t>::max() / 1'000'000 ||
            milliseconds < std::numeric_limits<std::int64_t>::min() / 1'000'000) {
            fail(JsonReadErrorCategory::outOfRange);
        }
        return fromUnixMilliseconds(milliseconds);
    }
    const double milliseconds = readDouble();
    // Whole milliseconds and the fraction apart, so the fraction keeps its digits.
    const double wholeMilliseconds = std::floor(milliseconds);
    // Written as a negated less-than so that NaN fails too. The bound keeps the product below
    // under 9.2e18, within the int64_t limit of about 9.223e18 even with the fraction added.
    if (!(std::fabs(wholeMilliseconds) < 9.2e12)) {
        fail(JsonReadErrorCategory::outOfRange);
    }
    // floor() keeps the fraction non-negative before 1970 as well: -1.5 splits into -2 and 0.5,
    // then -2,000,000 + 500,000 gives -1,500,000 ns.
    const auto fraction = std::llround((milliseconds - wholeMilliseconds) * 1e6);
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        nanoseconds(static_cast<std::int64_t>(wholeMilliseconds) * 1'000'000 + fraction)));
}

SystemTime JsonValueReader::readIso8601(const Iso8601ParseOptions& options) const {
    // Two failures stay apart here and in the UUID and Base64 readers: a node that is no string
    // throws typeMismatch from stringRef(), a string that does not parse gives invalidValue.
    const auto time = parseIso8601(stringRef(), options);
    if (!time) {
        fail(JsonReadErrorCategory::invalidValue);
    }
    return *time;
}

Uuid JsonValueReader::readUuid() const {
    const auto uuid = Uuid::parse(stringRef());
    if (!uuid) {
        fail(JsonReadErrorCategory::invalidValue);
    }
    return *uuid;
}

Uuid JsonValueReader::readCanonicalUuid() const {
    const auto uuid = Uuid::parseCanonical(stringRef());
    if (!uuid) {
        fail(JsonReadErrorCategory::invalidValue);
    }
    return *uuid;
}

Bytes JsonValueReader::readData() const {
    auto bytes = tryBase64Decode(stringRef());
    if (!bytes) {
        fail(JsonReadErrorCategory::invalidValue);
    }
    return std::move(*bytes);
}

JsonObjectReader JsonValueReader::object() const {
    if (const auto* members = as<nlohmann::json::object_t>()) {
        return JsonObjectReader(*members, path_);
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

JsonArrayReader JsonValueReader::array() const {
    if (const auto* elements = as<nlohmann::json::array_t>()) {
        return JsonArrayReader(*elements, path_);
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

std::pair<std::string, JsonObjectReader> JsonValueReader::swiftEnumCase() const {
    const auto* members = as<nlohmann::json::object_t>();
    if (members == nullptr) {
        fail(JsonReadErrorCategory::typeMismatch);
    }
    // An empty object names no case, and two members would leave the choice open.
    if (members->size() != 1) {
        fail(JsonReadErrorCategory::invalidValue);
    }
    const auto& [caseName, payload] = *members->begin();
    std::string payloadPath = path_;
    appendPathKey(payloadPath, caseName);
    const auto* payloadMembers = payload.get_ptr<const nlohmann::json::object_t*>();
    if (payloadMembers == nullptr) {
        // Thrown directly, not through fail(), so that the path names the payload ("plan.free")
        // and not the object around it ("plan").
        throw JsonReadError(JsonReadErrorCategory::typeMismatch, std::move(payloadPath));
    }
    return {caseName, JsonObjectReader(*payloadMembers, std::move(payloadPath))};
}

// Does not record the key: a member tested in this way alone still counts as unknown in
// refuseUnknownKeys().
bool JsonObjectReader::contains(std::string_view key) const { return members_->find(key) != members_->end(); }

std::string JsonObjectReader::memberPath(std::string_view key, bool trusted) const {
    std::string path = path_;
    appendPathKey(path, key, trusted);
    return path;
}

// Copies the key, so the caller's view may end after the call, and keeps repeats out of the list.
void JsonObjectReader::noteRequested(std::string_view key) {
    if (std::find(requested_.begin(), requested_.end(), key) == requested_.end()) {
        requested_.emplace_back(key);
    }
}

JsonValueReader JsonObjectReader::required(std::string_view key) {
    noteRequested(key);
    const auto member = members_->find(key);
    if (member == members_->end()) {
        // The key is the caller's own, not the document's, so the path shows it in full whatever
        // its form.
        throw JsonReadError(JsonReadErrorCategory::missingKey, memberPath(key, true));
    }
    return JsonValueReader(member->second, memberPath(key, true));
}

std::optional<JsonValueReader> JsonObjectReader::find(std::string_view key) {
    noteRequested(key);
    const auto member = members_->find(key);
    if (member == members_->end()) {
        return std::nullopt;
    }
    return JsonValueReader(member->second, memberPath(key, true));
}

std::optional<JsonValueReader> JsonObjectReader::optional(std::string_view key) {
    auto value = find(key);
    // find() has already noted the key, so a null member reads as absent yet is not refused as
    // unknown.
    if (value && value->isNull()) {
        return std::nullopt;
    }
    return value;
}

void JsonObjectReader::refuseUnknownKeys() const {
    for (const auto& [key, value] : *members_) {
        if (std::find(requested_.begin(), requested_.end(), key) == requested_.end()) {
            // This key comes from the document, so it is shown only if it looks like a field name:
            // an unknown "a-b" under "plan" gives "plan.*".
            throw JsonReadError(JsonReadErrorCategory::unknownKey, memberPath(key, false));
        }
    }
}

JsonValueReader JsonArrayReader::operator[](std::size_t index) const {
    std::string path = path_;
    appendPathIndex(path, index);
    return JsonValueReader((*elements_)[index], std::move(path));
}

} // namespace tessory::platform
