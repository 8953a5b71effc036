/*
 * Looks up and compares nodes of the JSON tree, with object members matched by canonically
 * equivalent name, not by position.
 */
#include "TessoryAppBoundary/codec/StrictJSONValue.hpp"

#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include <utility>

namespace tessory::boundary {

const std::string* StrictJSONValue::numberLiteral() const noexcept {
    const auto* number = std::get_if<Number>(&storage_);
    return number ? &number->literal : nullptr;
}

// Null means either that this is not an object or that no name matches. Otherwise the pointer
// refers into this tree.
const StrictJSONValue* StrictJSONValue::member(std::string_view name) const {
    const auto* members = asObject();
    if (!members) return nullptr;
    for (const auto& member : *members) {
        if (text::canonicallyEquivalent(member.name, name)) return &member.value;
    }
    return nullptr;
}

bool operator==(const StrictJSONValue& left, const StrictJSONValue& right) {
    if (left.kind() != right.kind()) return false;
    if (const auto* leftMembers = left.asObject()) {
        // The kind check above guarantees that the right side is an object too.
        const auto& rightMembers = *right.asObject();
        if (leftMembers->size() != rightMembers.size()) return false;
        for (const auto& member : *leftMembers) {
            // Equal counts and unique names make this one-way search enough, so {"a":1,"b":2}
            // equals {"b":2,"a":1}.
            const auto* other = right.member(member.name);
            if (!other || !(*other == member.value)) return false;
        }
        return true;
    }
    return left.storage_ == right.storage_;
}

} // namespace tessory::boundary
