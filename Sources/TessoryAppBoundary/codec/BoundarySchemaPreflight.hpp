#pragma once
// The codec's schema check on the parsed tree, before any typed decoding sees
// the document: exact member sets at every level, JSON types, the exact schema
// version text "1", size limits, honesty flags, legacy identities and the
// canonical identity of the channel, and the synthetic root rules. The first
// failure is thrown as a BoundaryError. Internal to the boundary module; pure.

#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/codec/StrictJSONValue.hpp"

#include <initializer_list>
#include <string_view>

namespace tessory::boundary {

class BoundarySchemaPreflight {
public:
    BoundarySchemaPreflight() = delete;

    static void validate(const StrictJSONValue& root);

    // The object's members when `value` is an object whose member names are
    // exactly `keys`. An absent value or a non-object, and a missing member, is
    // payloadMalformed; a member outside the set is schemaUnknownKey, decided
    // before missing members. Field payload, no count.
    static const StrictJSONValue::Object& exactObject(const StrictJSONValue* value,
                                                      std::initializer_list<std::string_view> keys);

    // Absent or not a Boolean: payloadMalformed; true:
    // honestyInvariantViolation; both with `field`. False passes.
    static void requireFalse(const StrictJSONValue* value, BoundaryField field);
};

} // namespace tessory::boundary
