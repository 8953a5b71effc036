#pragma once
// How complete the diagnostics log is: per session and for the whole store,
// segment files missing between ordinals, sequence numbers that never arrived,
// overlaps, activities begun and never finished or finished without a begin,
// sessions whose accounting does not close, and the loss counters the
// sessions recorded. A pure function of a scan: it reads no files and no
// recorder state, cannot fail, and every counter saturates.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsScan.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>

namespace tessory::storage::diagnostics {

struct SessionTotals {
    platform::Uuid session;
    std::uint64_t dropped = 0;
    std::uint64_t writeFailures = 0;
    std::uint64_t unknownWrites = 0;
    std::uint64_t capacityRetiredSegments = 0;
    std::uint64_t retiredEvents = 0;
    bool capacityRetirementPending = false;
    bool capacityRetirementUnknown = false;
    bool clockMovedBack = false;
    bool tailUnknown = false;

    bool operator==(const SessionTotals&) const = default;
};

struct Coverage {
    std::map<platform::Uuid, SessionTotals> sessions;
    std::uint64_t missingSegments = 0;
    std::uint64_t sequenceGaps = 0;
    std::uint64_t overlaps = 0;
    std::uint64_t unclosed = 0;
    std::uint64_t unmatchedFinishes = 0;
    std::uint64_t unknownTails = 0;
    std::uint64_t historicalDropped = 0;
    std::uint64_t historicalFailures = 0;
    std::uint64_t historicalUnknown = 0;
    std::uint64_t distinctEvents = 0;
    bool clockMovedBack = false;

    // Known to miss events; the historical sums and distinctEvents do not count.
    bool hasGaps() const noexcept;
};

// `currentSession` is the session being written now: its losses are not
// historical and its end may be open. Pass an identifier no stored session
// has to treat every session as past.
Coverage coverage(const Scan& scan, const platform::Uuid& currentSession);

// The ten keys, counters as numbers and flags as Booleans.
nlohmann::json toJson(const SessionTotals& totals);
// Requires all ten keys and checks nothing further; throws platform::JsonReadError.
SessionTotals decodeSessionTotals(const platform::JsonValueReader& reader);

} // namespace tessory::storage::diagnostics
