/*
 * Converts error categories and fields to their raw texts and back, and builds the description
 * carried by a BoundaryError. Both directions search the same constant tables, so a text and its
 * value cannot drift apart. The description is made from those raw texts and a bounded number, not
 * from any payload content.
 */
#include "TessoryAppBoundary/base/BoundaryError.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tessory::boundary {

namespace {

// The texts are distinct, so each one leads back to its own category. The array size must follow
// the entries: a missing entry would be filled with an empty text, which an empty input would then
// match.
constexpr std::array<std::pair<BoundaryErrorCategory, std::string_view>, 10> kCategories = {{
    {BoundaryErrorCategory::payloadMalformed, "payload.malformed"},
    {BoundaryErrorCategory::payloadTooLarge, "payload.too_large"},
    {BoundaryErrorCategory::schemaUnsupportedVersion, "schema.unsupported_version"},
    {BoundaryErrorCategory::schemaUnknownKey, "schema.unknown_key"},
    {BoundaryErrorCategory::schemaLimitExceeded, "schema.limit_exceeded"},
    {BoundaryErrorCategory::identityMismatch, "identity.mismatch"},
    {BoundaryErrorCategory::identityDeniedLegacy, "identity.denied_legacy"},
    {BoundaryErrorCategory::syntheticRootInvalidGrammar, "synthetic_root.invalid_grammar"},
    {BoundaryErrorCategory::syntheticRootSensitiveMarker, "synthetic_root.sensitive_marker"},
    {BoundaryErrorCategory::honestyInvariantViolation, "honesty.invariant_violation"},
}};

// Kept apart from the table above because callers receive a span of bare categories. A new
// category has to be added to both.
constexpr std::array<BoundaryErrorCategory, 10> kCategoryOrder = {
    BoundaryErrorCategory::payloadMalformed,
    BoundaryErrorCategory::payloadTooLarge,
    BoundaryErrorCategory::schemaUnsupportedVersion,
    BoundaryErrorCategory::schemaUnknownKey,
    BoundaryErrorCategory::schemaLimitExceeded,
    BoundaryErrorCategory::identityMismatch,
    BoundaryErrorCategory::identityDeniedLegacy,
    BoundaryErrorCategory::syntheticRootInvalidGrammar,
    BoundaryErrorCategory::syntheticRootSensitiveMarker,
    BoundaryErrorCategory::honestyInvariantViolation,
};

constexpr std::array<std::pair<BoundaryField, std::string_view>, 14> kFields = {{
    {BoundaryField::payload, "payload"},
    {BoundaryField::schemaVersion, "schemaVersion"},
    {BoundaryField::identity, "identity"},
    {BoundaryField::channel, "channel"},
    {BoundaryField::bundleIdentifier, "bundleIdentifier"},
    {BoundaryField::applicationSupportLabel, "applicationSupportLabel"},
    {BoundaryField::cacheNamespace, "cacheNamespace"},
    {BoundaryField::logLabel, "logLabel"},
    {BoundaryField::userDefaultsSuite, "userDefaultsSuite"},
    {BoundaryField::reservedKeychainService, "reservedKeychainService"},
    {BoundaryField::syntheticRoot, "syntheticRoot"},
    {BoundaryField::syntheticRootComponent, "syntheticRootComponent"},
    {BoundaryField::wouldWrite, "wouldWrite"},
    {BoundaryField::realPathResolved, "realPathResolved"},
}};

// A value that is not in the table gives an empty view instead of failing.
template <typename Table, typename Value>
std::string_view rawOf(const Table& table, Value value) noexcept {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) return raw;
    }
    return {};
}

// The match is exact, including case; an unknown text gives nullopt, which the caller must handle.
template <typename Value, typename Table>
std::optional<Value> valueOf(const Table& table, std::string_view raw) noexcept {
    for (const auto& [value, candidate] : table) {
        if (candidate == raw) return value;
    }
    return std::nullopt;
}

// Absent parts are left out entirely. A full text reads "payload.too_large field=payload
// count=12".
std::string describe(BoundaryErrorCategory category, std::optional<BoundaryField> field,
                     std::optional<std::int64_t> count) {
    std::string text(toRaw(category));
    if (field) {
        text += " field=";
        text += toRaw(*field);
    }
    if (count) {
        text += " count=";
        text += std::to_string(*count);
    }
    return text;
}

} // namespace

std::string_view toRaw(BoundaryErrorCategory category) noexcept { return rawOf(kCategories, category); }

std::optional<BoundaryErrorCategory> boundaryErrorCategoryFromRaw(std::string_view raw) noexcept {
    return valueOf<BoundaryErrorCategory>(kCategories, raw);
}

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const BoundaryErrorCategory> allBoundaryErrorCategories() noexcept { return kCategoryOrder; }

std::string_view toRaw(BoundaryField field) noexcept { return rawOf(kFields, field); }

std::optional<BoundaryField> boundaryFieldFromRaw(std::string_view raw) noexcept {
    return valueOf<BoundaryField>(kFields, raw);
}

// A count is clamped, not rejected: -5 becomes 0, and anything above maximumCount becomes
// maximumCount. The description is built from the stored field and the clamped count. Members are
// initialised in declaration order, so description_ must be declared after both of them.
BoundaryError::BoundaryError(BoundaryErrorCategory category, std::optional<BoundaryField> field,
                             std::optional<std::int64_t> count)
    : CaseError(category), field_(field),
      count_(count ? std::optional<std::int64_t>(std::clamp<std::int64_t>(*count, 0, maximumCount)) : std::nullopt),
      description_(describe(category, field_, count_)) {}

} // namespace tessory::boundary
