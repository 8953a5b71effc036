#pragma once
// Typed decoding of a strictly read JSON tree, with the coding path in every
// error ("accounts[3].email").
//
//   JsonValueReader root(document);
//   auto object = root.object();
//   const auto email = object.required("email").readString();
//   const auto plan = object.optional("plan");            // absent or null: nullopt
//   object.refuseUnknownKeys();                            // or leave unknown keys alone
//
// Readers keep Booleans, integers, doubles, strings and null apart: a Boolean is
// never an integer, a double is never an integer (even 1.0), an integer is a
// double only when the double holds it exactly. Integer reads check the target
// type's range (unsigned 64-bit included). Failures throw JsonReadError with a
// category and the path, never the value.
//
// A reader borrows the tree: Requires: the tree outlives every reader made from
// it. Readers are cheap values; not thread-safe to share while one is in use
// (JsonObjectReader records which keys were asked for).

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::platform {

class JsonObjectReader;
class JsonArrayReader;

class JsonValueReader {
public:
    // The top level of a document.
    explicit JsonValueReader(const nlohmann::json& value) : value_(&value) {}
    JsonValueReader(const nlohmann::json& value, std::string path) : value_(&value), path_(std::move(path)) {}

    const nlohmann::json& json() const noexcept { return *value_; }
    const std::string& path() const noexcept { return path_; }

    bool isNull() const noexcept { return value_->is_null(); }

    bool readBool() const;
    std::string readString() const;
    const std::string& stringRef() const;
    std::int64_t readInt64() const { return readInteger<std::int64_t>(); }
    std::uint64_t readUInt64() const { return readInteger<std::uint64_t>(); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) T readInteger()
    const;
    // Integers are accepted when the double holds them exactly.
    double readDouble() const;

    // Foundation's default date: a number of seconds since 2001-01-01.
    SwiftDate readSwiftDate() const { return SwiftDate{readDouble()}; }
    // A number of milliseconds since 1970; a fraction is rounded to the nearest nanosecond.
    SystemTime readMillisecondsSince1970() const;
    SystemTime readIso8601(const Iso8601ParseOptions& options = {}) const;
    // The 8-4-4-4-12 form in either case (Foundation's UUID(uuidString:)).
    Uuid readUuid() const;
    // Only the canonical upper-case form.
    Uuid readCanonicalUuid() const;
    // Padded standard Base64, canonical.
    Bytes readData() const;

    JsonObjectReader object() const;
    JsonArrayReader array() const;

    // Swift's synthesized enumeration form {"case":{...}}: the case name and a
    // reader of its payload object ("_0", "_1", ... or the labels).
    std::pair<std::string, JsonObjectReader> swiftEnumCase() const;

    // For checks of the caller's own (a refused enumeration text, a bad format).
    [[noreturn]] void fail(JsonReadErrorCategory category) const;

private:
    static bool integralBeyond64Bits(double value) noexcept;

    template <class T>
    const T* as() const noexcept {
        return value_->get_ptr<const T*>();
    }

    const nlohmann::json* value_;
    std::string path_;
};

class JsonObjectReader {
public:
    JsonObjectReader(const nlohmann::json::object_t& members, std::string path)
        : members_(&members), path_(std::move(path)) {}

    const std::string& path() const noexcept { return path_; }
    std::size_t size() const noexcept { return members_->size(); }
    bool contains(std::string_view key) const;

    // Throws missingKey when absent. A null value is returned as is.
    JsonValueReader required(std::string_view key);
    // nullopt when absent or null (Foundation's decodeIfPresent).
    std::optional<JsonValueReader> optional(std::string_view key);
    // nullopt only when absent; a null value is returned as is.
    std::optional<JsonValueReader> find(std::string_view key);

    // Throws unknownKey, at the first member (in key order) that no call above named.
    void refuseUnknownKeys() const;

    // Every member in key order, for objects used as dictionaries. Keys appear in
    // paths only when they look like field names (see appendPathKey).
    template <class Visit>
    requires std::invocable<Visit&, const std::string&, JsonValueReader>
    void forEachMember(Visit&& visit) const {
        for (const auto& [key, value] : *members_) {
            visit(key, JsonValueReader(value, memberPath(key, false)));
        }
    }

private:
    std::string memberPath(std::string_view key, bool trusted) const;
    void noteRequested(std::string_view key);

    const nlohmann::json::object_t* members_;
    std::string path_;
    std::vector<std::string> requested_;
};

class JsonArrayReader {
public:
    JsonArrayReader(const nlohmann::json::array_t& elements, std::string path)
        : elements_(&elements), path_(std::move(path)) {}

    const std::string& path() const noexcept { return path_; }
    std::size_t size() const noexcept { return elements_->size(); }
    bool empty() const noexcept { return elements_->empty(); }
    // Requires: index < size().
    JsonValueReader operator[](std::size_t index) const;

    template <class Visit>
    requires std::invocable<Visit&, JsonValueReader>
    void forEach(Visit&& visit) const {
        for (std::size_t index = 0; index < elements_->size(); ++index) {
            visit((*this)[index]);
        }
    }

private:
    const nlohmann::json::array_t* elements_;
    std::string path_;
};

template <std::integral T>
requires(!std::same_as<T, bool>) T JsonValueReader::readInteger()
const {
    if (const auto* unsignedValue = as<nlohmann::json::number_unsigned_t>()) {
        if (*unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            fail(JsonReadErrorCategory::outOfRange);
        }
        return static_cast<T>(*unsignedValue);
    }
    if (const auto* signedValue = as<nlohmann::json::number_integer_t>()) {
        const std::int64_t value = *signedValue;
        if constexpr (std::is_unsigned_v<T>) {
            if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) {
                fail(JsonReadErrorCategory::outOfRange);
            }
        } else {
            if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                fail(JsonReadErrorCategory::outOfRange);
            }
        }
        return static_cast<T>(value);
    }
    // A double is refused even when integral ("1.0", "1e3"); an integer token
    // too large for 64 bits was read as a double and is out of range.
    if (const auto* floatValue = as<nlohmann::json::number_float_t>();
        floatValue != nullptr && integralBeyond64Bits(*floatValue)) {
        fail(JsonReadErrorCategory::outOfRange);
    }
    fail(JsonReadErrorCategory::typeMismatch);
}

} // namespace tessory::platform
