/*
 * Builds the typed values that a defaults suite stores and reads them back. Each named constructor
 * hands its argument to one private template constructor, whose deduced type picks the variant
 * alternative, so the parameter type alone decides what type() later reports. The typed readers
 * ask for exactly one alternative and never convert.
 */
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

namespace tessory::platform {

UserDefaultsValue UserDefaultsValue::string(std::string text) { return UserDefaultsValue(InPlace{}, std::move(text)); }
UserDefaultsValue UserDefaultsValue::integer(std::int64_t value) { return UserDefaultsValue(InPlace{}, value); }
UserDefaultsValue UserDefaultsValue::doubleValue(double value) { return UserDefaultsValue(InPlace{}, value); }
UserDefaultsValue UserDefaultsValue::boolean(bool value) { return UserDefaultsValue(InPlace{}, value); }
UserDefaultsValue UserDefaultsValue::data(Bytes bytes) { return UserDefaultsValue(InPlace{}, std::move(bytes)); }
UserDefaultsValue UserDefaultsValue::date(SwiftDate date) { return UserDefaultsValue(InPlace{}, date); }
UserDefaultsValue UserDefaultsValue::array(Array values) { return UserDefaultsValue(InPlace{}, std::move(values)); }
UserDefaultsValue UserDefaultsValue::dictionary(Dictionary values) {
    return UserDefaultsValue(InPlace{}, std::move(values));
}

// The result is an ordinary array whose elements are string values, so it reports Type::array, and
// an empty list gives an empty array.
UserDefaultsValue UserDefaultsValue::stringArray(const std::vector<std::string>& texts) {
    Array values;
    values.reserve(texts.size());
    for (const auto& text : texts) values.push_back(string(text));
    return array(std::move(values));
}

// Scalars come back as copies, so the result outlives this object, unlike the pointers from
// asString() or asArray().
std::optional<std::int64_t> UserDefaultsValue::asInteger() const noexcept {
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<double> UserDefaultsValue::asDouble() const noexcept {
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaultsValue::asBoolean() const noexcept {
    if (const auto* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<SwiftDate> UserDefaultsValue::asDate() const noexcept {
    if (const auto* value = std::get_if<SwiftDate>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaultsValue::asStringArray() const {
    const auto* values = asArray();
    if (values == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(values->size());
    for (const auto& value : *values) {
        const auto* text = value.asString();
        // One element of another type refuses the whole list: "a" followed by integer 1 gives
        // nullopt, while an empty array gives an empty vector.
        if (text == nullptr) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

// Nested arrays and dictionaries compare their elements through this operator too, so types must
// match at every depth.
bool operator==(const UserDefaultsValue& left, const UserDefaultsValue& right) {
    // Doubles and dates compare by value like Foundation's numbers (-0 == 0, NaN never stored).
    return left.storage_ == right.storage_;
}

} // namespace tessory::platform
