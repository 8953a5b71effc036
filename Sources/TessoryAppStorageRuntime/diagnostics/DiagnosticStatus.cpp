/*
 * Reports a gap once a single loss counter is non-zero or the clock moved back. Totals are not
 * compared: accepted 10 and persisted 7, with the tested fields zero or false, gives false.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"

namespace tessory::storage {

bool DiagnosticStatus::hasGaps() const noexcept {
    return dropped != 0 || writeFailures != 0 || unknownWrites != 0 || historicalDropped != 0 ||
        historicalWriteFailures != 0 || historicalUnknownWrites != 0 || missingSegments != 0 || sequenceGaps != 0 ||
        overlappingSegments != 0 || unmatchedFinishes != 0 || unknownSessionTails != 0 || invalidSegments != 0 ||
        capacityRetiredSegments != 0 || historicalCapacityRetiredSegments != 0 || pendingCapacityRetirements != 0 ||
        unknownCapacityRetirements != 0 || clockMovedBack;
}

} // namespace tessory::storage
