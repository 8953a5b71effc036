#pragma once
// The neutral tree the strict parser produces and the schema preflight reads.
// Numbers keep their literal text exactly as written ("1.0", "-0", "1E+2"), so
// a check can demand the exact text "1". Member names of an object are unique
// under canonical equivalence; the members keep the document's order, but an
// object compares as an unordered map.
//
// Internal to the boundary module. A plain value; thread-compatible.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessory::boundary {

struct StrictJSONMember;

class StrictJSONValue {
public:
    enum class Kind { object, array, string, number, boolean, null };

    using Object = std::vector<StrictJSONMember>;
    using Array = std::vector<StrictJSONValue>;
    struct Number {
        std::string literal;
        friend bool operator==(const Number&, const Number&) = default;
    };

    // Null. Defined below, where the members' type is complete.
    StrictJSONValue() noexcept;
    static StrictJSONValue object(Object members);
    static StrictJSONValue array(Array elements);
    static StrictJSONValue string(std::string text);
    static StrictJSONValue number(std::string literal);
    static StrictJSONValue boolean(bool value);
    static StrictJSONValue null();

    Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }

    // Each returns null when the value is of another kind.
    const Object* asObject() const noexcept { return std::get_if<Object>(&storage_); }
    const Array* asArray() const noexcept { return std::get_if<Array>(&storage_); }
    const std::string* asString() const noexcept { return std::get_if<std::string>(&storage_); }
    const std::string* numberLiteral() const noexcept;
    const bool* asBoolean() const noexcept { return std::get_if<bool>(&storage_); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // The member whose name is canonically equivalent to `name`; null when there
    // is none or this is not an object.
    const StrictJSONValue* member(std::string_view name) const;

    friend bool operator==(const StrictJSONValue& left, const StrictJSONValue& right);

private:
    // The parser builds a scalar in the value that will hold it.
    friend class StrictJSONParser;

    template <typename Alternative, typename... Arguments>
    explicit StrictJSONValue(std::in_place_type_t<Alternative> tag, Arguments&&... arguments)
        : storage_(tag, std::forward<Arguments>(arguments)...) {}

    // Alternatives in the order of Kind.
    std::variant<Object, Array, std::string, Number, bool, std::nullptr_t> storage_;
};

struct StrictJSONMember {
    std::string name;
    StrictJSONValue value;

    friend bool operator==(const StrictJSONMember&, const StrictJSONMember&) = default;
};

// Here, where the members' type is complete, so that the parser's call for
// each value it reads is made inline.
inline StrictJSONValue::StrictJSONValue() noexcept : storage_(nullptr) {}

inline StrictJSONValue StrictJSONValue::null() { return StrictJSONValue(); }

inline StrictJSONValue StrictJSONValue::object(Object members) {
    return StrictJSONValue(std::in_place_type<Object>, std::move(members));
}

inline StrictJSONValue StrictJSONValue::array(Array elements) {
    return StrictJSONValue(std::in_place_type<Array>, std::move(elements));
}

inline StrictJSONValue StrictJSONValue::string(std::string text) {
    return StrictJSONValue(std::in_place_type<std::string>, std::move(text));
}

inline StrictJSONValue StrictJSONValue::number(std::string literal) {
    return StrictJSONValue(std::in_place_type<Number>, Number{std::move(literal)});
}

inline StrictJSONValue StrictJSONValue::boolean(bool value) {
    return StrictJSONValue(std::in_place_type<bool>, std::move(value));
}

} // namespace tessory::boundary
