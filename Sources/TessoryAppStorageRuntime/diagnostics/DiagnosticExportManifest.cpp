/*
 * Turns the JSON tree of an export manifest into plain structs, from the top down.
 * decodeExportManifest reads the outer object and hands the nested parts to smaller decoders,
 * while decodeList turns the arrays read here into vectors. The functions share no state. An error
 * leaves as an exception through every level, so a caller gets a whole manifest or none.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportManifest.hpp"

namespace tessory::storage::diagnostics {

namespace {

// T has to be named at the call, since it appears only in the return type and cannot be deduced.
// Elements are appended in the order forEach visits them, an empty array gives an empty vector,
// and a throw from one element discards the values gathered so far.
template <class T, class Decode>
std::vector<T> decodeList(const platform::JsonValueReader& reader, Decode decode) {
    std::vector<T> values;
    reader.array().forEach([&](platform::JsonValueReader element) { values.push_back(decode(element)); });
    return values;
}

} // namespace

ExportEntry decodeExportEntry(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ExportEntry entry;
    entry.name = object.required("name").readString();
    entry.bytes = object.required("bytes").readInt64();
    entry.sha256 = object.required("sha256").readString();
    entry.events = object.required("events").readInt64();
    return entry;
}

ExportRecoverySummary decodeExportRecoverySummary(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ExportRecoverySummary summary;
    summary.environment = decodeDiagnosticEnvironment(object.required("environment"));
    summary.incomplete = object.required("incomplete").readBool();
    summary.summary = decodeRecoverySummary(object.required("summary"));
    return summary;
}

// Uses the same element decoders as the outer manifest, so both must keep one element format.
// Counters that share a name stay separate: missingSegments 2 here and 3 outside are kept as 2 and
// 3, not added.
ExportLegacyGeneration decodeExportLegacyGeneration(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ExportLegacyGeneration legacy;
    legacy.status = object.required("status").readString();
    legacy.eventCount = object.required("eventCount").readUInt64();
    legacy.missingSegments = object.required("missingSegments").readUInt64();
    legacy.sequenceGaps = object.required("sequenceGaps").readUInt64();
    legacy.sessions = decodeList<SessionTotals>(object.required("sessions"), decodeSessionTotals);
    legacy.entries = decodeList<ExportEntry>(object.required("entries"), decodeExportEntry);
    legacy.incompleteRecoverySummaries =
        decodeList<ExportRecoverySummary>(object.required("incompleteRecoverySummaries"), decodeExportRecoverySummary);
    return legacy;
}

// The struct's starting values, such as schema 2 and retentionDays 7, do not stand in for missing
// required keys: absence throws, and a present value replaces them. A schema of 3 is returned as
// 3; judging it is left to the caller.
ExportManifest decodeExportManifest(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ExportManifest manifest;
    manifest.schema = object.required("schema").readInt64();
    manifest.retentionDays = object.required("retentionDays").readInt64();
    manifest.eventCount = object.required("eventCount").readInt64();
    manifest.archivedRecordCount = object.required("archivedRecordCount").readInt64();
    manifest.environment = decodeDiagnosticEnvironment(object.required("environment"));
    manifest.createdUTC = object.required("createdUTC").readUInt64();
    // Each bound is read by itself, so one may be set without the other. An absent bound stays
    // nullopt and cannot be mistaken for the time 0.
    if (const auto value = object.optional("firstUTC")) manifest.firstUTC = value->readUInt64();
    if (const auto value = object.optional("lastUTC")) manifest.lastUTC = value->readUInt64();
    manifest.capacityRetiredSegments = object.required("capacityRetiredSegments").readUInt64();
    manifest.pendingCapacityRetirements = object.required("pendingCapacityRetirements").readUInt64();
    manifest.unknownCapacityRetirements = object.required("unknownCapacityRetirements").readUInt64();
    manifest.droppedCurrentSession = object.required("droppedCurrentSession").readUInt64();
    manifest.writeFailuresCurrentSession = object.required("writeFailuresCurrentSession").readUInt64();
    manifest.unknownWritesCurrentSession = object.required("unknownWritesCurrentSession").readUInt64();
    manifest.invalidSegments = object.required("invalidSegments").readUInt64();
    manifest.missingSegments = object.required("missingSegments").readUInt64();
    manifest.sequenceGaps = object.required("sequenceGaps").readUInt64();
    manifest.overlappingSegments = object.required("overlappingSegments").readUInt64();
    manifest.unmatchedFinishes = object.required("unmatchedFinishes").readUInt64();
    manifest.unknownSessionTails = object.required("unknownSessionTails").readUInt64();
    manifest.clockMovedBack = object.required("clockMovedBack").readBool();
    manifest.mayHaveUnflushedEvents = object.required("mayHaveUnflushedEvents").readBool();
    manifest.isOfficiallyReceived = object.required("isOfficiallyReceived").readBool();
    manifest.unclosedActivities = object.required("unclosedActivities").readUInt64();
    manifest.sessions = decodeList<SessionTotals>(object.required("sessions"), decodeSessionTotals);
    manifest.entries = decodeList<ExportEntry>(object.required("entries"), decodeExportEntry);
    manifest.incompleteRecoverySummaries =
        decodeList<ExportRecoverySummary>(object.required("incompleteRecoverySummaries"), decodeExportRecoverySummary);
    manifest.coverageScope = object.required("coverageScope").readString();
    if (const auto value = object.optional("generationOperation")) manifest.generationOperation = value->readUuid();
    // Absence is accepted only for the object as a whole. Once present, its own keys are required,
    // so a legacy part without status fails the entire manifest.
    if (const auto value = object.optional("legacyGeneration")) {
        manifest.legacyGeneration = decodeExportLegacyGeneration(*value);
    }
    return manifest;
}

} // namespace tessory::storage::diagnostics
