#pragma once
// A value kept in the user defaults: text, integer, double, Boolean, data,
// date, array or dictionary (text keys), nested freely.
//
// Each value keeps its type: an integer never reads as a Boolean or a double,
// data never reads as text. Equality compares type and value (1 and 1.0 and
// true are three different values). Dates are Foundation's, seconds since
// 2001-01-01 as a double (SwiftDate), and come back bit for bit (doubles
// too, except that -0 comes back as 0).
// Thread-compatible value type.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessory::platform {

class UserDefaultsValue {
public:
    using Array = std::vector<UserDefaultsValue>;
    using Dictionary = std::map<std::string, UserDefaultsValue, std::less<>>;

    enum class Type { string, integer, doubleValue, boolean, data, date, array, dictionary };

    // Named constructors: no implicit conversions, so a pointer or an int
    // cannot turn into a Boolean or a double by accident.
    static UserDefaultsValue string(std::string text);
    static UserDefaultsValue integer(std::int64_t value);
    static UserDefaultsValue doubleValue(double value);
    static UserDefaultsValue boolean(bool value);
    static UserDefaultsValue data(Bytes bytes);
    static UserDefaultsValue date(SwiftDate date);
    static UserDefaultsValue array(Array values);
    static UserDefaultsValue dictionary(Dictionary values);
    // An array of texts, the most common list in the defaults.
    static UserDefaultsValue stringArray(const std::vector<std::string>& texts);

    Type type() const noexcept { return static_cast<Type>(storage_.index()); }

    // The value when it has that type; nullptr or nullopt otherwise.
    const std::string* asString() const noexcept { return std::get_if<std::string>(&storage_); }
    std::optional<std::int64_t> asInteger() const noexcept;
    std::optional<double> asDouble() const noexcept;
    std::optional<bool> asBoolean() const noexcept;
    const Bytes* asData() const noexcept { return std::get_if<Bytes>(&storage_); }
    std::optional<SwiftDate> asDate() const noexcept;
    const Array* asArray() const noexcept { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const noexcept { return std::get_if<Dictionary>(&storage_); }
    // The texts of an array whose every element is text; nullopt otherwise.
    std::optional<std::vector<std::string>> asStringArray() const;

    friend bool operator==(const UserDefaultsValue& left, const UserDefaultsValue& right);

private:
    using Storage = std::variant<std::string, std::int64_t, double, bool, Bytes, SwiftDate, Array, Dictionary>;
    // Built in place: GCC 12 at -O3 takes a moved-from variant temporary for
    // uninitialised (-Wmaybe-uninitialized), so none is made.
    struct InPlace {};
    template <class T>
    UserDefaultsValue(InPlace, T value) : storage_(std::in_place_type<T>, std::move(value)) {}

    Storage storage_;
};

template <>
struct RawValueTable<UserDefaultsValue::Type> {
    static constexpr std::array<std::pair<UserDefaultsValue::Type, std::string_view>, 8> entries{{
        {UserDefaultsValue::Type::string, "string"},
        {UserDefaultsValue::Type::integer, "integer"},
        {UserDefaultsValue::Type::doubleValue, "double"},
        {UserDefaultsValue::Type::boolean, "boolean"},
        {UserDefaultsValue::Type::data, "data"},
        {UserDefaultsValue::Type::date, "date"},
        {UserDefaultsValue::Type::array, "array"},
        {UserDefaultsValue::Type::dictionary, "dictionary"},
    }};
};

} // namespace tessory::platform
