#pragma once
// The identity boundary's one error: what went wrong (a dotted category), where
// (an optional field) and an optional observed size. It never carries any part
// of the refused input, so it is safe to log and show.
//
// Counts are clamped into 0...16385 (one more than the payload cap), so a huge
// input reports the same count as one byte over the cap.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessory::boundary {

enum class BoundaryErrorCategory {
    payloadMalformed,
    payloadTooLarge,
    schemaUnsupportedVersion,
    schemaUnknownKey,
    schemaLimitExceeded,
    identityMismatch,
    identityDeniedLegacy,
    syntheticRootInvalidGrammar,
    syntheticRootSensitiveMarker,
    honestyInvariantViolation,
};

// Raw values are dotted texts of an area and a condition ("schema.unknown_key").
std::string_view toRaw(BoundaryErrorCategory category) noexcept;
std::optional<BoundaryErrorCategory> boundaryErrorCategoryFromRaw(std::string_view raw) noexcept;
// Every category, in declaration order.
std::span<const BoundaryErrorCategory> allBoundaryErrorCategories() noexcept;

enum class BoundaryField {
    payload,
    schemaVersion,
    identity,
    channel,
    bundleIdentifier,
    applicationSupportLabel,
    cacheNamespace,
    logLabel,
    userDefaultsSuite,
    reservedKeychainService,
    syntheticRoot,
    syntheticRootComponent,
    wouldWrite,
    realPathResolved,
};

// Raw values are the case names.
std::string_view toRaw(BoundaryField field) noexcept;
std::optional<BoundaryField> boundaryFieldFromRaw(std::string_view raw) noexcept;

class BoundaryError : public platform::CaseError<BoundaryErrorCategory> {
public:
    // The largest count an error holds: one more than the payload cap.
    static constexpr std::int64_t maximumCount = 16385;

    explicit BoundaryError(BoundaryErrorCategory category, std::optional<BoundaryField> field = std::nullopt,
                           std::optional<std::int64_t> count = std::nullopt);

    std::optional<BoundaryField> field() const noexcept { return field_; }
    std::optional<std::int64_t> count() const noexcept { return count_; }

    // "payload.too_large field=payload count=16385": the category, then the field
    // and the count when present.
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const BoundaryError& left, const BoundaryError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.field_ == right.field_ && left.count_ == right.count_;
    }

private:
    std::optional<BoundaryField> field_;
    std::optional<std::int64_t> count_;
    std::string description_;
};

} // namespace tessory::boundary
