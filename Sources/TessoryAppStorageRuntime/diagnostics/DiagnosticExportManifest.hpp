#pragma once
// The manifest of a diagnostics export as a reader sees it: the archive's
// members, the counters and totals of the active store, the recovery
// summaries left incomplete and, while a storage generation is active, the
// frozen legacy generation. Read back under the keys the export writes;
// optional values are absent when the manifest leaves them out.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecovery.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage::diagnostics {

// One archive member.
struct ExportEntry {
    std::string name;
    std::int64_t bytes = 0;
    std::string sha256;
    std::int64_t events = 0;
    bool operator==(const ExportEntry&) const = default;
};

struct ExportRecoverySummary {
    DiagnosticEnvironment environment;
    bool incomplete = true;
    RecoverySummary summary;
    bool operator==(const ExportRecoverySummary&) const = default;
};

struct ExportLegacyGeneration {
    std::string status;
    std::uint64_t eventCount = 0;
    std::uint64_t missingSegments = 0;
    std::uint64_t sequenceGaps = 0;
    std::vector<SessionTotals> sessions;
    std::vector<ExportEntry> entries;
    std::vector<ExportRecoverySummary> incompleteRecoverySummaries;
    bool operator==(const ExportLegacyGeneration&) const = default;
};

struct ExportManifest {
    std::int64_t schema = 2;
    std::int64_t retentionDays = 7;
    std::int64_t eventCount = 0;
    std::int64_t archivedRecordCount = 0;
    DiagnosticEnvironment environment;
    std::uint64_t createdUTC = 0;
    std::optional<std::uint64_t> firstUTC;
    std::optional<std::uint64_t> lastUTC;
    std::uint64_t capacityRetiredSegments = 0;
    std::uint64_t pendingCapacityRetirements = 0;
    std::uint64_t unknownCapacityRetirements = 0;
    std::uint64_t droppedCurrentSession = 0;
    std::uint64_t writeFailuresCurrentSession = 0;
    std::uint64_t unknownWritesCurrentSession = 0;
    std::uint64_t invalidSegments = 0;
    std::uint64_t missingSegments = 0;
    std::uint64_t sequenceGaps = 0;
    std::uint64_t overlappingSegments = 0;
    std::uint64_t unmatchedFinishes = 0;
    std::uint64_t unknownSessionTails = 0;
    bool clockMovedBack = false;
    bool mayHaveUnflushedEvents = true;
    bool isOfficiallyReceived = false;
    std::uint64_t unclosedActivities = 0;
    std::vector<SessionTotals> sessions;
    std::vector<ExportEntry> entries;
    std::vector<ExportRecoverySummary> incompleteRecoverySummaries;
    std::string coverageScope;
    std::optional<platform::Uuid> generationOperation;
    std::optional<ExportLegacyGeneration> legacyGeneration;
    bool operator==(const ExportManifest&) const = default;
};

// Each requires its keys (the optional ones may be absent) and checks nothing
// further; throw platform::JsonReadError.
ExportEntry decodeExportEntry(const platform::JsonValueReader& reader);
ExportRecoverySummary decodeExportRecoverySummary(const platform::JsonValueReader& reader);
ExportLegacyGeneration decodeExportLegacyGeneration(const platform::JsonValueReader& reader);
ExportManifest decodeExportManifest(const platform::JsonValueReader& reader);

} // namespace tessory::storage::diagnostics
