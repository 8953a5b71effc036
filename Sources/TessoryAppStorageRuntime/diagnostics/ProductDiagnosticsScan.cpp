// The scan of one store directory: every member classified by its name,
// qualified by reading and re-encoding it (or taken from the member cache while
// its pin is unchanged), and the status refreshed from the coverage.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// A member that is not what its name says.
[[noreturn]] void invalidMember() { throw DiagnosticStorageError(Code::invalidSegment); }

// Parses the bytes within maximumBytes and hands the document to decode. A JSON read error of
// either step becomes invalidSegment, so the scan counts the member as invalid; other exceptions
// pass through unchanged.
template <class Record>
Record decodeMember(const platform::Bytes& bytes, std::size_t maximumBytes,
                    Record (*decode)(const platform::JsonValueReader&)) {
    try {
        const nlohmann::json document = parseDiagnosticRecord(bytes, maximumBytes);
        return decode(platform::JsonValueReader(document));
    } catch (const platform::JsonReadError&) {
        invalidMember();
    }
}

} // namespace

bool itemOrder(const Item& left, const Item& right) noexcept {
    // Byte order of UUIDs is the order of their canonical upper-case texts.
    if (left.summary.session != right.summary.session) return left.summary.session < right.summary.session;
    return left.summary.ordinal < right.summary.ordinal;
}

// Lists the directory, then pins, qualifies and totals one member after another, and replaces the
// member cache at the end. The caller must hold the lease, which is verified before the listing
// and again after the last member. A fresh scan reads each recognised member even when its cached
// pin matches, and keeps the segment bytes in the items. A frozenLegacy scan passes over the
// generation's own files and leaves the recorder's clock and status untouched.
Scan Store::scan(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease, bool fresh,
                 const DiagnosticCancellation* cancellation, bool frozenLegacy) {
    verify(lease, directory, root);
    std::vector<std::string> members = names(directory, cancellation);
    if (frozenLegacy) std::erase_if(members, [](const std::string& name) { return isGenerationName(name); });

    // Copied under the lock so that the file work below runs without it. While the recorder has no
    // environment the channel stays empty, and no member that has to be read can qualify.
    std::optional<DiagnosticEnvironment::Channel> channel;
    {
        std::lock_guard lock(recorder_.stateLock_);
        if (recorder_.environment_) channel = recorder_.environment_->channel;
    }

    Scan result;
    result.memberCount = static_cast<std::int64_t>(members.size());
    // The totals start from the generation's overhead when another directory than
    // generation_->root is scanned, so that capacity decisions count those bytes and members too.
    if (generation_ && root != generation_->root && !frozenLegacy) {
        result.memberCount += generation_->overheadMembers;
        result.totalBytes = generation_->overheadBytes;
        if (result.memberCount > kMaximumMembers) fail(Code::capacity);
    }
    std::map<std::string, Cached> newCache;
    std::int64_t keptBytes = 0;
    // A member that does not qualify is cached as invalid while its pin holds.
    const auto countInvalid = [&](const std::string& name) {
        result.invalid = saturatingAdd(result.invalid, 1);
        try {
            newCache[name] = Cached{stablePin(name, directory), InvalidMember{}};
        } catch (const std::exception&) {
            newCache.erase(name); // cannot be pinned: read again next time
        }
    };

    for (const auto& name : members) {
        if (cancellation) cancellation->check();
        std::optional<platform::FileIdentity> attributes;
        try {
            attributes = platform::identityOfEntry(directory.fd(), name);
        } catch (const std::exception&) {
            // Outside the try block below, so this ends the whole scan: without the size of an
            // entry the byte total would be wrong.
            fail(Code::unsafe);
        }
        // An entry that vanished after the listing has no attributes, and it also ends the scan.
        if (!attributes || attributes->size < 0) fail(Code::unsafe);
        // Compared by subtraction because the sum itself could overflow: with a total of INT64_MAX
        // - 10, a size of 11 is refused before it is added.
        if (result.totalBytes > INT64_MAX - attributes->size) fail(Code::capacity);
        result.totalBytes += attributes->size;
        // The size of something other than a regular file does not tell what it holds, so the byte
        // total can no longer be taken as complete. The scan still goes on.
        if (!attributes->isRegularFile()) result.capacityKnown = false;

        const auto segment = segmentName(name);
        const auto state = segment ? std::nullopt : stateName(name);
        if (!segment && !state) {
            // A name of neither kind is counted without being opened or cached; its size is
            // already in the total.
            result.invalid = saturatingAdd(result.invalid, 1);
            continue;
        }

        try {
            // Pinned before the cache lookup and the read, so that both are checked against the
            // same identity.
            const Pin pin = stablePin(name, directory);
            // An oversized session record is refused before it is read.
            if (state && pin.size > static_cast<std::int64_t>(SessionRecord::kMaximumBytes)) invalidMember();
            std::optional<Content> content;
            std::optional<platform::Bytes> keptSegmentBytes;
            if (!fresh) {
                // The name alone is not enough: a replaced or changed file has another pin and is
                // read again. A cached InvalidMember is taken here too and counted further down.
                if (const auto cached = cache_.find(name); cached != cache_.end() && cached->second.pin == pin) {
                    content = cached->second.content;
                }
            }
            if (!content) {
                Qualified read = readFile(name, directory, true, cancellation);
                // The member changed between pin and read. Unlike the failures above the try
                // block, this one is caught below and costs only this member, which is counted as
                // invalid.
                if (read.pin != pin) fail(Code::unsafe);
                if (state) {
                    SessionRecord record = decodeMember(read.bytes, SessionRecord::kMaximumBytes, &decodeSessionRecord);
                    // Beyond the field limits, the counters must agree with each other (accepted 5
                    // with persisted 6 is refused), the session must be the one in the file name
                    // and the channel the recorder's own. Encoding the record again must give the
                    // same bytes, so content that decoding ignores or that is formatted
                    // differently disqualifies the file.
                    const bool valid = record.schema == 1 && record.environment.valid() &&
                        (!record.recoverySummary || record.recoverySummary->valid()) &&
                        record.lastUTC <= DiagnosticEvent::kMaximumUtcMilliseconds &&
                        record.accepted >= record.persisted && record.accepted >= record.dropped &&
                        record.accepted >= record.unknownWrites &&
                        (!record.retiredEvents || record.persisted >= *record.retiredEvents) &&
                        (!record.capacityRetirement || record.capacityRetirement->valid()) &&
                        record.session == *state && channel && record.environment.channel == *channel &&
                        encodeDiagnosticRecord(toJson(record)) == read.bytes;
                    if (!valid) invalidMember();
                    content = std::move(record);
                } else {
                    Segment decoded =
                        decodeMember(read.bytes, static_cast<std::size_t>(kMaximumMemberBytes), &decodeSegment);
                    // The ordinal inside a segment is optional: when present it must equal the one
                    // in the file name, and the summary takes the name's ordinal either way.
                    const bool valid = decoded.valid() && decoded.session == segment->session && channel &&
                        decoded.environment.channel == *channel &&
                        (!decoded.ordinal || *decoded.ordinal == segment->ordinal) &&
                        encodeDiagnosticRecord(toJson(decoded)) == read.bytes;
                    if (!valid) invalidMember();
                    content = Summary::of(decoded, segment->ordinal);
                    if (fresh) keptSegmentBytes = std::move(read.bytes);
                }
            }

            newCache[name] = Cached{pin, *content};
            if (const auto* summary = std::get_if<Summary>(&*content)) {
                result.highUTC = std::max(result.highUTC, summary->lastUTC);
                if (keptSegmentBytes) {
                    keptBytes += static_cast<std::int64_t>(keptSegmentBytes->size());
                    // Bounds the segment bytes a fresh scan holds in memory. The capacity error is
                    // rethrown below and ends the scan.
                    if (keptBytes > recorder_.diskLimit()) fail(Code::capacity);
                }
                result.items.push_back(Item{name, pin, *summary, std::move(keptSegmentBytes)});
            } else if (const auto* record = std::get_if<SessionRecord>(&*content)) {
                result.highUTC = std::max(result.highUTC, record->lastUTC);
                result.sessions[record->session] = *record;
                result.stateMembers[record->session] = StateMember{name, pin};
            } else {
                // Reached for a member cached as invalid; the count starts at zero in each scan,
                // so it has to be added again.
                result.invalid = saturatingAdd(result.invalid, 1);
            }
        } catch (const DiagnosticCancellationError&) {
            // Cancellation ends the scan and is not held against the member being read.
            throw;
        } catch (const DiagnosticStorageError& error) {
            // These two concern the pass as a whole; any other storage error is blamed on the
            // member.
            if (error.errorCase() == Code::timedOut || error.errorCase() == Code::capacity) throw;
            countInvalid(name);
        } catch (const std::exception&) {
            countInvalid(name);
        }
    }

    // Verified before the cache is replaced: if the lease or directory no longer holds, the scan
    // throws and cache_ keeps its earlier entries.
    verify(lease, directory, root);
    // Replacing the whole map also drops the entries of members that are gone.
    cache_ = std::move(newCache);
    std::sort(result.items.begin(), result.items.end(), itemOrder);

    if (!frozenLegacy) {
        recorder_.observeClock(result.highUTC);
        const Coverage covered = coverage(result, recorder_.session());
        std::uint64_t historicalCapacity = 0;
        for (const auto& [session, totals] : covered.sessions) {
            // The running session is left out: if it retired 2 segments and two others 3 and 1,
            // the historical value is 4.
            if (session != recorder_.session()) {
                historicalCapacity = saturatingAdd(historicalCapacity, totals.capacityRetiredSegments);
            }
        }
        std::uint64_t pending = 0;
        std::uint64_t unknown = 0;
        for (const auto& [session, record] : result.sessions) {
            if (record.capacityRetirement) {
                // A retirement in flight counts in both numbers: three records with a retirement,
                // one of them in flight, give pending 3 and unknown 1.
                ++pending;
                if (record.capacityRetirement->inFlight) ++unknown;
            }
        }
        // Taken only after the totals are worked out, and held for the whole update, so that a
        // reader under the same lock sees the values of one scan.
        std::lock_guard lock(recorder_.stateLock_);
        DiagnosticStatus& status = recorder_.statusValue_;
        status.invalidSegments = result.invalid;
        status.missingSegments = covered.missingSegments;
        status.sequenceGaps = covered.sequenceGaps;
        status.overlappingSegments = covered.overlaps;
        status.unmatchedFinishes = covered.unmatchedFinishes;
        status.unknownSessionTails = covered.unknownTails;
        status.historicalDropped = covered.historicalDropped;
        status.historicalWriteFailures = covered.historicalFailures;
        status.historicalUnknownWrites = covered.historicalUnknown;
        status.historicalCapacityRetiredSegments = historicalCapacity;
        status.pendingCapacityRetirements = pending;
        status.unknownCapacityRetirements = unknown;
        // Once set, the flag stays set, even when a later scan finds the clock in order.
        status.clockMovedBack = status.clockMovedBack || covered.clockMovedBack;
    }
    return result;
}

} // namespace tessory::storage::diagnostics
