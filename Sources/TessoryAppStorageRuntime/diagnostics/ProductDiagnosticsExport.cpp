// The export: a snapshot of the store captured under the lease on the worker
// queue, and the archive with its manifest assembled on the export queue
// without the lease, then proven to come from the store that is still there.
// Apart from the drain before the capture, nothing here writes to the store.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticZIP.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fcntl.h>
#include <limits>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// Added to the recorder's disk limit in makeExport to bound the archive, because the manifest and
// the archive's own structures come on top of the stored members. The value is 2 MiB.
constexpr std::uint64_t kArchiveAllowance = 2'097'152;
constexpr std::size_t kMaximumEntriesWithLegacy = 8257;
// The manifest is pushed into the member list like the others, so it takes one of these entries.
constexpr std::size_t kMaximumEntries = 4097;
// Segments are hashed 64 KiB at a time so that cancellation can be noticed between chunks of a
// large one.
constexpr std::size_t kDigestChunk = 65'536;

// Clamps before the cast: 2^64 - 1 becomes 2^63 - 1, where a plain cast would give a negative
// count.
std::int64_t limitedToSigned(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

nlohmann::json entryJson(const std::string& name, std::size_t bytes, const std::string& digest, std::int64_t events) {
    return nlohmann::json{{"name", name}, {"bytes", bytes}, {"sha256", digest}, {"events", events}};
}

// The record must have a recoverySummary, because it is dereferenced without a test; both callers
// check that first.
nlohmann::json recoveryJson(const SessionRecord& record) {
    return nlohmann::json{{"environment", toJson(record.environment)},
                          {"incomplete", true},
                          {"summary", toJson(*record.recoverySummary)}};
}

// The list starts as an array, so an empty map is written as [] and not as null.
nlohmann::json totalsJson(const std::map<platform::Uuid, SessionTotals>& sessions) {
    // Map order is the order of the canonical session texts.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [session, totals] : sessions) list.push_back(toJson(totals));
    return list;
}

// Names that a generation adds to the top directory. verifySnapshotOrigin excludes them, because
// the frozen inventory was taken before they existed and could not match with them included.
const std::set<std::string, std::less<>>& generationNames() {
    static const std::set<std::string, std::less<>> names{std::string(kIntentName), std::string(kSelectorName),
                                                          std::string(kChildName)};
    return names;
}

} // namespace

// Drains first so that the capture includes what was still queued, then scans with the bytes kept
// in memory. The result can be archived later without the lease, and verifySnapshotOrigin can
// compare it with the disk again. Any failed check or a cancellation throws, so a partial snapshot
// is not returned.
Snapshot Store::captureSnapshot(const DiagnosticCancellation& cancellation) {
    cancellation.check();
    drain();
    std::optional<Path> root;
    std::optional<DiagnosticEnvironment> environment;
    {
        // Both values are copied under one lock so that they belong together, and the lock is
        // released before any file is touched.
        std::lock_guard lock(recorder_.stateLock_);
        root = recorder_.root_;
        environment = recorder_.environment_;
    }
    if (!root || !environment) fail(Code::unavailable);

    // The lease inside access lives until the function returns, so both scans, the record reads
    // and the final verify run under it.
    StoreAccess access = accessStore(*root, false);
    Snapshot snapshot;
    snapshot.scan = scan(*access.directory, access.root, access.lease, true, &cancellation, false);
    // With a generation, access.directory is the child and the frozen members stay in the parent,
    // so the parent needs its own scan. Without one, legacy and frozen stay empty and the export
    // describes a single directory.
    if (generation_) {
        const DirectoryHandle parent = generation_->parent;
        snapshot.legacy = scan(*parent, *root, access.lease, true, &cancellation, true);
        std::vector<StateMember> records;
        for (const auto& [session, member] : snapshot.legacy->stateMembers) records.push_back(member);
        // The records come in session order and are sorted by file name, which fixes their order
        // in the archive.
        std::sort(records.begin(), records.end(),
                  [](const StateMember& left, const StateMember& right) { return left.name < right.name; });
        for (const auto& member : records) {
            Qualified read = readFile(member.name, *parent, true, &cancellation);
            // The scan pinned the file and this is a second read. A different pin means the file
            // changed in between, so its bytes would no longer match what the scan recorded.
            if (read.pin != member.pin) fail(Code::unsafe);
            snapshot.legacyRecords.emplace_back(member.name, std::move(read.bytes));
        }
        // Runs after all legacy reads, so a frozen member that changed during them fails the
        // capture and does not end up in the snapshot beside older data.
        verifyFrozenGeneration();
        snapshot.frozen = generation_->intent.frozen;
        snapshot.generationOperation = generation_->intent.operation;
    }
    // Checked last: everything read above counts only if the lease and the directory still hold
    // now.
    verify(access.lease, *access.directory, access.root);
    cancellation.check();

    // This is the top directory and not access.root, which is the child once a generation is
    // adopted. The origin and lock pins come from the lease, and verifySnapshotOrigin reopens this
    // path to compare them.
    snapshot.root = *root;
    snapshot.origin = access.lease.directory;
    snapshot.lock = access.lease.file;
    snapshot.status = recorder_.status();
    snapshot.createdUTC = ProductDiagnostics::milliseconds(recorder_.clock().wallNow());
    snapshot.environment = *environment;
    return snapshot;
}

// Works from the snapshot's bytes and reads no store file. Active and legacy members share one
// archive, but legacy counts stay in their own manifest section and are not added to the active
// ones.
DiagnosticExport Store::makeExport(const Snapshot& snapshot, const DiagnosticCancellation& cancellation) const {
    const platform::Uuid session = recorder_.session();
    const auto check = [&cancellation] { cancellation.check(); };

    // The current session's totals, raised to what the recorder counted.
    Coverage covered = coverage(snapshot.scan, session);
    // If the scan found nothing for the current session, these defaults are used, so the session
    // still appears in the manifest with its live counters.
    SessionTotals current;
    current.session = session;
    if (const auto found = covered.sessions.find(session); found != covered.sessions.end()) current = found->second;
    const DiagnosticStatus& status = snapshot.status;
    // The larger value is taken and not the sum, because stored and live counters describe the
    // same session: 3 stored and 5 live give 5, not 8.
    current.dropped = std::max(current.dropped, status.dropped);
    current.writeFailures = std::max(current.writeFailures, status.writeFailures);
    current.unknownWrites = std::max(current.unknownWrites, status.unknownWrites);
    current.capacityRetiredSegments = std::max(current.capacityRetiredSegments, status.capacityRetiredSegments);
    current.clockMovedBack = current.clockMovedBack || status.clockMovedBack;
    // Must happen before the totals are summed and listed below, or they would use the stored
    // counters alone.
    covered.sessions[session] = current;

    std::vector<DiagnosticZipMember> members;
    nlohmann::json entries = nlohmann::json::array();
    std::int64_t archived = 0;
    std::optional<std::uint64_t> firstUTC;
    std::optional<std::uint64_t> lastUTC;
    // Incremented before use, so the first segment becomes segments/1.json; the stored file name
    // does not appear in the entry.
    std::size_t position = 0;
    for (const auto& item : snapshot.scan.items) {
        check();
        // The archive needs the segment's bytes, so an item without them ends the export and is
        // not left out silently.
        if (!item.bytes) fail(Code::invalidSegment);
        const std::string name = "segments/" + std::to_string(++position) + ".json";
        platform::Sha256Stream digest;
        // A segment of 150,000 bytes is hashed as 65,536, 65,536 and 18,928 bytes. An empty one
        // skips the loop and gets the digest of no data.
        for (std::size_t offset = 0; offset < item.bytes->size(); offset += kDigestChunk) {
            check();
            const std::size_t length = std::min(kDigestChunk, item.bytes->size() - offset);
            digest.update(platform::ByteView(item.bytes->data() + offset, length));
        }
        entries.push_back(
            entryJson(name, item.bytes->size(), platform::hexLower(digest.finish()), item.summary.events));
        members.push_back({name, *item.bytes});
        // Sums the record counts of the archived active segments. It is reported apart from
        // eventCount, which comes from distinctEvents in the coverage.
        archived += item.summary.events;
        // value_or makes the first item its own starting value, so no sentinel is needed: 500
        // followed by 300 gives 300. Legacy segments do not widen this range.
        firstUTC = std::min(firstUTC.value_or(item.summary.firstUTC), item.summary.firstUTC);
        lastUTC = std::max(lastUTC.value_or(item.summary.lastUTC), item.summary.lastUTC);
    }

    std::optional<nlohmann::json> legacyGeneration;
    if (snapshot.legacy) {
        nlohmann::json legacyEntries = nlohmann::json::array();
        std::size_t legacyPosition = 0;
        for (const auto& item : snapshot.legacy->items) {
            check();
            if (!item.bytes) fail(Code::invalidSegment);
            const std::string name = "legacy/segments/" + std::to_string(++legacyPosition) + ".json";
            legacyEntries.push_back(
                entryJson(name, item.bytes->size(), diagnosticDigest(*item.bytes), item.summary.events));
            members.push_back({name, *item.bytes});
        }
        // Session records keep their stored file names, unlike the renumbered segments, and are
        // listed with 0 events.
        for (const auto& [fileName, bytes] : snapshot.legacyRecords) {
            check();
            const std::string name = "legacy/session-records/" + fileName;
            legacyEntries.push_back(entryJson(name, bytes.size(), diagnosticDigest(bytes), 0));
            members.push_back({name, bytes});
        }
        // A fresh identifier: no legacy session is the current one.
        const Coverage legacyCoverage = coverage(*snapshot.legacy, platform::Uuid::random());
        nlohmann::json summaries = nlohmann::json::array();
        for (const auto& [owner, record] : snapshot.legacy->sessions) {
            if (record.recoverySummary) summaries.push_back(recoveryJson(record));
        }
        legacyGeneration = nlohmann::json{
            {"status", "LEGACY_UNKNOWN_FROZEN"},
            {"eventCount", legacyCoverage.distinctEvents},
            {"missingSegments", legacyCoverage.missingSegments},
            {"sequenceGaps", legacyCoverage.sequenceGaps},
            {"sessions", totalsJson(legacyCoverage.sessions)},
            {"entries", std::move(legacyEntries)},
            {"incompleteRecoverySummaries", std::move(summaries)},
        };
    }

    std::uint64_t capacityRetired = 0;
    std::uint64_t pending = 0;
    std::uint64_t unknown = 0;
    // The first sum counts segments, while pending and unknown count sessions, one for each
    // session with that flag.
    for (const auto& [owner, totals] : covered.sessions) {
        capacityRetired = saturatingAdd(capacityRetired, totals.capacityRetiredSegments);
        if (totals.capacityRetirementPending) ++pending;
        if (totals.capacityRetirementUnknown) ++unknown;
    }
    nlohmann::json summaries = nlohmann::json::array();
    for (const auto& [owner, record] : snapshot.scan.sessions) {
        if (record.recoverySummary) summaries.push_back(recoveryJson(record));
    }

    // This one flag selects schema 3 or 2, the coverage scope, the entry limit and the gap result,
    // so they cannot disagree.
    const bool withLegacy = legacyGeneration.has_value();
    nlohmann::json manifest{
        {"schema", withLegacy ? 3 : 2},
        {"retentionDays", 7},
        {"eventCount", limitedToSigned(covered.distinctEvents)},
        {"archivedRecordCount", archived},
        {"environment", toJson(snapshot.environment)},
        {"createdUTC", snapshot.createdUTC},
        {"capacityRetiredSegments", capacityRetired},
        {"pendingCapacityRetirements", pending},
        {"unknownCapacityRetirements", unknown},
        {"droppedCurrentSession", status.dropped},
        {"writeFailuresCurrentSession", status.writeFailures},
        {"unknownWritesCurrentSession", status.unknownWrites},
        {"invalidSegments", snapshot.scan.invalid},
        {"missingSegments", covered.missingSegments},
        {"sequenceGaps", covered.sequenceGaps},
        {"overlappingSegments", covered.overlaps},
        {"unmatchedFinishes", covered.unmatchedFinishes},
        {"unknownSessionTails", covered.unknownTails},
        {"clockMovedBack", covered.clockMovedBack || status.clockMovedBack},
        {"mayHaveUnflushedEvents", true},
        {"isOfficiallyReceived", false},
        {"unclosedActivities", covered.unclosed},
        {"sessions", totalsJson(covered.sessions)},
        {"entries", std::move(entries)},
        {"incompleteRecoverySummaries", std::move(summaries)},
        {"coverageScope", withLegacy ? "activeGenerationWithFrozenLegacy" : "singleGeneration"},
    };
    // Without active segments there is no range, and both keys are left out so that a reader does
    // not take 0 for a real time.
    if (firstUTC) manifest["firstUTC"] = *firstUTC;
    if (lastUTC) manifest["lastUTC"] = *lastUTC;
    if (snapshot.generationOperation)
        manifest["generationOperation"] = platform::uuidJson(*snapshot.generationOperation);
    if (legacyGeneration) manifest["legacyGeneration"] = std::move(*legacyGeneration);
    // Added last because its entries carry the sizes and digests of the members before it. It has
    // no entry for itself.
    members.push_back({"manifest.json", encodeDiagnosticRecord(manifest)});

    DiagnosticExport result;
    // With a disk limit of 16,777,216 bytes the archive may take 18,874,368. The check is passed
    // on so that cancellation can also stop the assembly.
    result.bytes = DiagnosticZIP::make(members, static_cast<std::uint64_t>(recorder_.diskLimit()) + kArchiveAllowance,
                                       withLegacy ? kMaximumEntriesWithLegacy : kMaximumEntries, check);
    result.eventCount = limitedToSigned(covered.distinctEvents);
    result.firstUTC = firstUTC;
    result.lastUTC = lastUTC;
    result.unclosedActivities = limitedToSigned(covered.unclosed);
    // A legacy part alone sets this, because the manifest reports that generation's status as
    // unknown, whatever its own gap counts say.
    result.hasGaps = withLegacy || status.hasGaps() || snapshot.scan.invalid != 0 || covered.hasGaps();
    return result;
}

// Opens the path afresh and throws unless it still leads to the captured directory, lock file and
// frozen members. Active segments are not compared, so ordinary writes since the capture do not
// fail it.
void Store::verifySnapshotOrigin(const Snapshot& snapshot) const {
    const platform::PrivateDirectory directory(snapshot.root, false);
    if (directoryPin(directory, snapshot.root) != snapshot.origin) fail(Code::unsafe);
    const std::string lockName(kLockFileName);
    // O_NOFOLLOW refuses a symbolic link under the lock's name, and O_NONBLOCK keeps the open from
    // hanging if a FIFO stands there.
    const platform::UniqueFd lock(
        ::openat(directory.fd(), lockName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) fail(Code::unsafe);
    if (filePin(lock.get(), kLockFileName, directory, 0) != snapshot.lock) fail(Code::unsafe);
    // Runs only for a snapshot taken with a generation; a flat store has no frozen inventory to
    // compare.
    if (snapshot.frozen && frozenInventory(directory, snapshot.root, generationNames()) != *snapshot.frozen) {
        fail(Code::unsafe);
    }
}

} // namespace tessory::storage::diagnostics
