#pragma once
// A snapshot of the diagnostics log's counters, as the diagnostics page reads
// them. Every counter is unsigned 64-bit and saturates instead of wrapping
// (saturatingAdd). The zero value is the status of a recorder that was never
// started. Plain value; thread-compatible.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <cstdint>
#include <limits>

namespace tessory::storage {

inline constexpr std::uint64_t kDiagnosticCounterMaximum = std::numeric_limits<std::uint64_t>::max();

// a + b, or the largest value when that would overflow.
constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kDiagnosticCounterMaximum - b ? kDiagnosticCounterMaximum : a + b;
}

struct DiagnosticStatus {
    bool enabled = false;
    std::uint64_t accepted = 0;
    std::uint64_t persisted = 0;
    std::uint64_t dropped = 0;
    std::uint64_t writeFailures = 0;
    std::uint64_t unknownWrites = 0;
    std::uint64_t historicalDropped = 0;
    std::uint64_t historicalWriteFailures = 0;
    std::uint64_t historicalUnknownWrites = 0;
    std::uint64_t missingSegments = 0;
    std::uint64_t sequenceGaps = 0;
    std::uint64_t overlappingSegments = 0;
    std::uint64_t unmatchedFinishes = 0;
    std::uint64_t unknownSessionTails = 0;
    std::uint64_t invalidSegments = 0;
    std::uint64_t expiredSegments = 0;
    std::uint64_t capacityRetiredSegments = 0;
    std::uint64_t historicalCapacityRetiredSegments = 0;
    std::uint64_t pendingCapacityRetirements = 0;
    std::uint64_t unknownCapacityRetirements = 0;
    bool clockMovedBack = false;
    DiagnosticFailure lastFailure = DiagnosticFailure::none;

    // The log is known to be incomplete. Removal by age (expiredSegments) is
    // normal retention and no gap; neither are accepted, persisted, enabled
    // and lastFailure.
    bool hasGaps() const noexcept;

    bool operator==(const DiagnosticStatus&) const = default;
};

} // namespace tessory::storage
