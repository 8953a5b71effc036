#pragma once
// The compatibility verdicts, and the rule that classifies the age of any
// piece of host evidence as fresh, stale or unknown.
//
// Pure values and functions; any thread.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>

namespace tessory::codexintegration {

enum class CodexCompatibilityHealthState {
    missing,
    compatible,
    updateAvailable,
    incompatible,
    integrityMismatch,
    unknown,
    unavailable,
    degraded,
};

enum class CodexObservationFreshness { fresh, stale, unknown };

// The window every judge of host evidence uses.
inline constexpr double kCodexEvidenceFreshnessWindowSeconds = 300;

// First rule that matches: no time, a time after `now`, or a negative or NaN
// window gives unknown; an age above the window (or a NaN age) gives stale;
// otherwise fresh. An age equal to the window is still fresh.
CodexObservationFreshness deriveFreshness(std::optional<foundation::FoundationDate> observedAt,
                                          foundation::FoundationDate now, double freshForSeconds);

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexCompatibilityHealthState> {
    using State = codexintegration::CodexCompatibilityHealthState;
    static constexpr std::array<std::pair<State, std::string_view>, 8> entries{{
        {State::missing, "missing"},
        {State::compatible, "compatible"},
        {State::updateAvailable, "update_available"},
        {State::incompatible, "incompatible"},
        {State::integrityMismatch, "integrity_mismatch"},
        {State::unknown, "unknown"},
        {State::unavailable, "unavailable"},
        {State::degraded, "degraded"},
    }};
};

template <>
struct RawValueTable<codexintegration::CodexObservationFreshness> {
    static constexpr std::array<std::pair<codexintegration::CodexObservationFreshness, std::string_view>, 3> entries{{
        {codexintegration::CodexObservationFreshness::fresh, "fresh"},
        {codexintegration::CodexObservationFreshness::stale, "stale"},
        {codexintegration::CodexObservationFreshness::unknown, "unknown"},
    }};
};

} // namespace tessory::platform
