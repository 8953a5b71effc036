// The worker drain: the queue is cut into as few parts as fit a segment file
// each (one, unless the queue is nearly full), and one pass turns a part into
// exactly one new segment file, after removing members past the retention time and
// making room, keeps the session record current around it, and accounts for
// every event of the batch as persisted, dropped or of unknown outcome. A pass
// never throws: its failures end up in the status and the session record.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// A plan in another session's record belongs to a process that can no longer
// carry it on (it crashed, or its retirement failed and it never retries). It
// stays reported as a pending capacity retirement, and every session whose
// accounting it may have disturbed is no longer exact and so protected; it must
// not stop retention for good. Only the running session's plan holds a pass.
bool ownRecordHoldsPlanProductDiagnosticsDrain(const Scan& scan, const platform::Uuid& session) {
    const auto found = scan.sessions.find(session);
    return found != scan.sessions.end() && found->second.capacityRetirement.has_value();
}

bool expired(std::uint64_t now, std::uint64_t lastUTC) {
    return now >= lastUTC && now - lastUTC > kRetentionMilliseconds;
}

// Whether the events of [first, last) fit one segment file whatever the
// counters of its header will hold: they are measured at their widest.
bool fitsOneSegment(const std::vector<DiagnosticEvent>& events, std::size_t first, std::size_t last,
                    const DiagnosticEnvironment& environment, const platform::Uuid& session) {
    Segment probe;
    probe.schema = 2;
    probe.session = session;
    probe.ordinal = kDiagnosticCounterMaximum;
    probe.environment = environment;
    probe.dropped = kDiagnosticCounterMaximum;
    probe.writeFailures = kDiagnosticCounterMaximum;
    probe.unknownWrites = kDiagnosticCounterMaximum;
    probe.clockMovedBack = true;
    const auto from = events.begin() + static_cast<std::ptrdiff_t>(first);
    probe.events.assign(from, from + static_cast<std::ptrdiff_t>(last - first));
    return static_cast<std::int64_t>(encodeDiagnosticRecord(toJson(probe)).size()) <= kMaximumMemberBytes;
}

// Cuts [first, last) in halves until each part fits one segment; a single
// event too large for one is left alone for the pass to refuse.
void splitIntoSegments(const std::vector<DiagnosticEvent>& events, std::size_t first, std::size_t last,
                       const DiagnosticEnvironment& environment, const platform::Uuid& session,
                       std::vector<std::pair<std::size_t, std::size_t>>& parts) {
    if (last - first <= 1 || fitsOneSegment(events, first, last, environment, session)) {
        parts.emplace_back(first, last);
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    splitIntoSegments(events, first, middle, environment, session, parts);
    splitIntoSegments(events, middle, last, environment, session, parts);
}

} // namespace

void Store::drain() {
    auto batch = recorder_.takeBatch();
    if (!batch) return;
    // A full queue can hold more than one segment file takes: it goes out as
    // several segments in order, each pass accounting for its own events.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    splitIntoSegments(batch->events, 0, batch->events.size(), batch->environment, recorder_.session(), parts);
    if (parts.size() == 1) {
        drainPass(batch->events, batch->environment, batch->root);
    } else {
        for (const auto& [first, last] : parts) {
            const auto from = batch->events.begin() + static_cast<std::ptrdiff_t>(first);
            std::vector<DiagnosticEvent> part(std::make_move_iterator(from),
                                              std::make_move_iterator(from + static_cast<std::ptrdiff_t>(last - first)));
            drainPass(part, batch->environment, batch->root);
        }
    }
    recorder_.recycle(std::move(batch->events));
}

void Store::drainPass(std::vector<DiagnosticEvent>& events, const DiagnosticEnvironment& environment,
                      const Path& root) {
    const platform::Uuid session = recorder_.session();
    const auto clockNow = [this] { return ProductDiagnostics::milliseconds(recorder_.clock().wallNow()); };
    const auto clockMovedBack = [this] {
        std::lock_guard lock(recorder_.stateLock_);
        return recorder_.localClockMovedBack_;
    };

    bool published = false;
    bool committed = false;
    std::optional<StoreAccess> access;
    try {
        access.emplace(accessStore(root, true));
        const platform::PrivateDirectory& directory = *access->directory;
        const Path& storeRoot = access->root;
        const Lease& lease = access->lease;

        Scan current = scan(directory, storeRoot, lease, false, nullptr, false);
        if (!current.capacityKnown) fail(Code::unsafe);
        const std::uint64_t now = clockNow();

        // Retention expiry. It also runs while a storage generation is active:
        // the child is the only place new segments go, and without expiry it
        // would fill up and stop the log for good.
        std::int64_t retiredCount = 0;
        if (!clockMovedBack() && now >= current.highUTC && current.invalid == 0 && !capacityRetirement_ &&
            !ownRecordHoldsPlanProductDiagnosticsDrain(current, session)) {
            Inventory pins;
            for (const auto& item : current.items) pins[item.name] = item.pin;
            for (const auto& [owner, member] : current.stateMembers) pins[member.name] = member.pin;
            std::set<std::string, std::less<>> retired;
            const std::uint64_t cutoff = current.highUTC;
            const Qualify qualifyAge = [&](const RetirementMove* move) {
                qualifyCapacityInventory(pins, directory, storeRoot, lease, move);
                if (clockMovedBack() || capacityRetirement_ || clockNow() < cutoff) fail(Code::unsafe);
            };

            for (const auto& item : current.items) {
                const Summary& summary = item.summary;
                if (summary.clockMovedBack || !expired(now, summary.lastUTC)) continue;
                if (retiredCount == kMaximumRetirementsPerDrain) break;
                retire(item.name, item.pin, directory, storeRoot, lease, true, false, qualifyAge);
                pins.erase(item.name);
                qualifyAge(nullptr);
                if (summary.session == session) {
                    std::uint64_t persisted = 0;
                    {
                        std::lock_guard lock(recorder_.stateLock_);
                        persisted = recorder_.statusValue_.persisted;
                    }
                    const auto events = static_cast<std::uint64_t>(summary.events);
                    if (retiredOwnEvents_ > kDiagnosticCounterMaximum - events ||
                        retiredOwnEvents_ + events > persisted) {
                        fail(Code::unsafe);
                    }
                    retiredOwnEvents_ += events;
                }
                retired.insert(item.name);
                ++retiredCount;
            }

            for (const auto& [owner, record] : current.sessions) {
                if (owner == session || !record.closed || record.clockMovedBack || !expired(now, record.lastUTC)) {
                    continue;
                }
                if (retiredCount == kMaximumRetirementsPerDrain) break;
                const auto member = current.stateMembers.find(owner);
                // A named copy: clang 14 cannot capture a structured binding.
                const auto& ownerSession = owner;
                const bool segmentsGone =
                    std::all_of(current.items.begin(), current.items.end(), [&](const Item& item) {
                        return item.summary.session != ownerSession || retired.contains(item.name);
                    });
                if (!segmentsGone || member == current.stateMembers.end()) continue;
                retire(member->second.name, member->second.pin, directory, storeRoot, lease, false, false, qualifyAge);
                pins.erase(member->second.name);
                qualifyAge(nullptr);
                retired.insert(member->second.name);
                ++retiredCount;
            }

            if (!retired.empty()) {
                current = scan(directory, storeRoot, lease, false, nullptr, false);
                qualifyCapacityInventory(pins, directory, storeRoot, lease, nullptr);
                if (clockMovedBack() || capacityRetirement_ || clockNow() < cutoff || !current.capacityKnown ||
                    current.invalid != 0 || ownRecordHoldsPlanProductDiagnosticsDrain(current, session)) {
                    fail(Code::unsafe);
                }
            }
        }

        std::uint64_t dropped = 0;
        std::uint64_t writeFailures = 0;
        std::uint64_t unknownWrites = 0;
        bool movedBack = false;
        {
            std::lock_guard lock(recorder_.stateLock_);
            dropped = recorder_.currentStatus().dropped;
            writeFailures = recorder_.statusValue_.writeFailures;
            unknownWrites = recorder_.statusValue_.unknownWrites;
            movedBack = recorder_.localClockMovedBack_;
        }
        if (segmentSequence_ == kDiagnosticCounterMaximum) fail(Code::capacity);
        const std::uint64_t ordinal = segmentSequence_ + 1;
        Segment segment;
        segment.schema = 2;
        segment.session = session;
        segment.ordinal = ordinal;
        segment.environment = environment;
        segment.dropped = dropped;
        segment.writeFailures = writeFailures;
        segment.unknownWrites = unknownWrites;
        segment.clockMovedBack = movedBack;
        segment.events = events;
        const platform::Bytes bytes = encodeDiagnosticRecord(toJson(segment));
        const auto segmentBytes = static_cast<std::int64_t>(bytes.size());
        if (segmentBytes > kMaximumMemberBytes) fail(Code::capacity);

        makeCapacityRoom(current, segmentBytes, events, kMaximumRetirementsPerDrain - retiredCount, directory,
                         storeRoot, lease);
        const SessionSave save = saveSession(directory, storeRoot, lease, current.totalBytes, current.memberCount);
        const std::int64_t members = current.memberCount + (save.addedMember ? 1 : 0);
        if (static_cast<std::int64_t>(current.items.size()) >= maximumSegments() || members > kMaximumMembers - 2 ||
            segmentBytes > recorder_.diskLimit() - save.totalBytes) {
            fail(Code::capacity);
        }

        const std::string name = segmentFileName(session, ordinal);
        const Pin pin = publish(bytes, name, directory, storeRoot, lease, nullptr, true, [&] {
            published = true;
            segmentSequence_ = ordinal;
        });
        verifyFrozenGeneration();
        verify(lease, directory, storeRoot);
        {
            std::lock_guard lock(recorder_.stateLock_);
            auto& status = recorder_.statusValue_;
            status.persisted = saturatingAdd(status.persisted, events.size());
            status.lastFailure = DiagnosticFailure::none;
        }
        cache_[name] = Cached{pin, Summary::of(segment, ordinal)};
        committed = true;
        saveSession(directory, storeRoot, lease, save.totalBytes + segmentBytes, members + 1);
        access->lease.close();
    } catch (...) {
        const auto error = std::current_exception();
        if (access) access->lease.close();
        {
            std::lock_guard lock(recorder_.stateLock_);
            auto& status = recorder_.statusValue_;
            status.writeFailures = saturatingAdd(status.writeFailures, 1);
            status.lastFailure = ProductDiagnostics::failure(error);
            if (!committed) {
                if (published) {
                    status.unknownWrites = saturatingAdd(status.unknownWrites, events.size());
                    status.lastFailure = DiagnosticFailure::unknown;
                } else {
                    status.dropped = saturatingAdd(status.dropped, events.size());
                }
            }
        }
        if (!committed) rememberFailedPublication(events);
        // Best effort: the record carries the loss and the recovery summary.
        try {
            StoreAccess again = accessStore(root, false);
            const Scan after = scan(*again.directory, again.root, again.lease, false, nullptr, false);
            saveSession(*again.directory, again.root, again.lease, after.totalBytes, after.memberCount);
        } catch (...) {}
    }
}

void Store::closeSession() {
    drain();
    std::optional<Path> root;
    bool started = false;
    {
        std::lock_guard lock(recorder_.stateLock_);
        root = recorder_.root_;
        started = recorder_.environment_.has_value();
    }
    if (!root || !started) return;
    try {
        StoreAccess access = accessStore(*root, true);
        const Scan current = scan(*access.directory, access.root, access.lease, false, nullptr, false);
        saveSession(*access.directory, access.root, access.lease, current.totalBytes, current.memberCount);
    } catch (...) {
        const auto failure = ProductDiagnostics::failure(std::current_exception());
        std::lock_guard lock(recorder_.stateLock_);
        auto& status = recorder_.statusValue_;
        status.writeFailures = saturatingAdd(status.writeFailures, 1);
        status.lastFailure = failure;
    }
}

} // namespace tessory::storage::diagnostics
