// Capacity room: before a new segment is written, decide whether it fits; when
// it does not, retire the oldest segments that can go without hiding anything
// (no segment of a session whose accounting is not exact, no part of an
// activity that is not cleanly begun and finished or still has events waiting,
// at most a bounded number per call), under a durable plan in the running
// session's record that is checkpointed before and after every retirement.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// Measures the same encoding saveCapacityVictim publishes, so sizes planned here can be compared
// with sizes on disk.
std::int64_t encodedSize(const SessionRecord& record) {
    return static_cast<std::int64_t>(encodeDiagnosticRecord(toJson(record)).size());
}

// Plans held by other sessions' records are settled: their processes can no
// longer carry them on, the records keep reporting them, and the accounting
// rule below protects every session they may have disturbed. Only the running
// session's plan stops a new one.
bool ownRecordHoldsPlan(const Scan& scan, const platform::Uuid& session) {
    const auto found = scan.sessions.find(session);
    return found != scan.sessions.end() && found->second.capacityRetirement.has_value();
}

// Taken before any retirement and compared again after it, so a plan of another session that
// appears, changes or vanishes meanwhile stops the pass.
std::map<platform::Uuid, CapacityRetirement> otherPlans(const Scan& scan, const platform::Uuid& session) {
    std::map<platform::Uuid, CapacityRetirement> plans;
    for (const auto& [owner, record] : scan.sessions) {
        if (owner != session && record.capacityRetirement) plans.emplace(owner, *record.capacityRetirement);
    }
    return plans;
}

// What the scanned segments say about one activity of one session. The references start at
// opposite extremes so that the first mark sets both through min and max.
struct CapacityEvidence {
    std::int64_t begins = 0;
    std::int64_t finishes = 0;
    std::uint64_t beginSequence = 0;
    std::uint64_t finishSequence = 0;
    std::uint64_t firstReference = kDiagnosticCounterMaximum;
    std::uint64_t lastReference = 0;
    bool known = true;

    bool clean() const noexcept {
        // The begin must be the lowest mark and the finish the highest. Marks began 5, plain 7,
        // finished 9 are clean; a further plain mark at 11 makes lastReference 11 while
        // finishSequence stays 9, so the activity is not. A second begin or finish also fails,
        // whatever its position.
        return begins == 1 && finishes == 1 && beginSequence == firstReference && finishSequence == lastReference &&
            beginSequence < finishSequence && known;
    }
};

// Groups of segments that share an activity, with path shortening.
class SegmentGroups {
public:
    // Each segment starts as its own leader. Joins then chain: if segment 2 shares one activity
    // with 1 and another with 0, all three end in one group, though 0 and 1 share nothing
    // directly.
    explicit SegmentGroups(std::size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }

    std::size_t leader(std::size_t position) {
        // Two walks: the first finds the root, the second points every segment on the path
        // straight at it. A later join can still put that root under another, so a leader is final
        // only once all joins are done.
        std::size_t root = position;
        while (parent_[root] != root) root = parent_[root];
        while (parent_[position] != root) position = std::exchange(parent_[position], root);
        return root;
    }
    // The later segment's group joins the first one's.
    void join(std::size_t later, std::size_t first) { parent_[leader(later)] = leader(first); }

private:
    std::vector<std::size_t> parent_;
};

} // namespace

// Builds a record with its counters at their maximum, checks that it encodes within
// kCapacityStateByteCeiling and returns the constant, not the measured size. Planning can then
// charge one fixed amount for the running session's record however its counters grow. Fails with
// unavailable when the recorder has no environment.
std::int64_t Store::capacityStateByteCeiling() const {
    SessionRecord largest;
    largest.schema = 1;
    largest.session = recorder_.session();
    {
        // The lock covers only the copy of the environment; the encoding below runs without it, so
        // recorder state is not held up by JSON work.
        std::lock_guard lock(recorder_.stateLock_);
        if (!recorder_.environment_) fail(Code::unavailable);
        largest.environment = *recorder_.environment_;
    }
    largest.accepted = largest.persisted = largest.dropped = largest.writeFailures = largest.unknownWrites =
        largest.expiredSegments = kDiagnosticCounterMaximum;
    largest.capacityRetiredSegments = kDiagnosticCounterMaximum;
    largest.retiredEvents = kDiagnosticCounterMaximum;
    largest.capacityRetirement = CapacityRetirement{platform::Uuid::random(), 4096, 4096, false, std::nullopt};
    largest.lastUTC = DiagnosticEvent::kMaximumUtcMilliseconds;
    if (encodedSize(largest) > kCapacityStateByteCeiling) fail(Code::capacity);
    return kCapacityStateByteCeiling;
}

// Requires the directory to hold exactly the expected names, each with its expected pin. With a
// move, it checks the state in the middle of a retirement instead: the original name is gone and
// the quarantine name carries the pin. The lease is verified before and after, so the listing and
// pins are read between two checks of it.
void Store::qualifyCapacityInventory(const Inventory& expected, const platform::PrivateDirectory& directory,
                                     const Path& root, const Lease& lease, const RetirementMove* move) {
    verify(lease, directory, root);
    const Inventory* inventory = &expected;
    Inventory moved;
    if (move) {
        // The move must start from a file the inventory knows, as the same object, and its
        // quarantine name must be new; otherwise the renamed entry could hide another file.
        const auto original = expected.find(move->original);
        if (original == expected.end() || !original->second.sameObject(move->pin) ||
            expected.contains(move->quarantine)) {
            fail(Code::unsafe);
        }
        moved = expected;
        moved.erase(move->original);
        moved[move->quarantine] = move->pin;
        inventory = &moved;
    }
    // The names are compared pairwise in order, so both sides must be sorted alike. The size test
    // comes first because std::equal is given both ends of each range only to pair them, and an
    // extra file must fail as well as a missing one.
    const auto present = names(directory, nullptr);
    if (present.size() != inventory->size() ||
        !std::equal(present.begin(), present.end(), inventory->begin(),
                    [](const std::string& name, const auto& entry) { return name == entry.first; })) {
        fail(Code::unsafe);
    }
    for (const auto& [name, pin] : *inventory) {
        if (stablePin(name, directory) != pin) fail(Code::unsafe);
    }
    verify(lease, directory, root);
}

// Returns with the scan untouched when the segment already fits. Otherwise it picks whole groups
// of segments, oldest first, simulates the byte and member totals through every step, and hands
// the victims to executeCapacityRetirement. Every failure before that call leaves the store's
// files unchanged.
void Store::makeCapacityRoom(Scan& scan, std::int64_t segmentBytes, const std::vector<DiagnosticEvent>& pendingEvents,
                             std::int64_t retirementLimit, const platform::PrivateDirectory& directory,
                             const Path& root, const Lease& lease) {
    const platform::Uuid session = recorder_.session();
    const std::int64_t diskLimit = recorder_.diskLimit();
    const std::int64_t segmentLimit = maximumSegments();
    const auto segmentCount = static_cast<std::int64_t>(scan.items.size());

    // Quick test.
    const SessionRecord currentRecordNow = currentRecord();
    const std::int64_t stateSize = encodedSize(currentRecordNow);
    const auto ownState = scan.stateMembers.find(session);
    const bool hasState = ownState != scan.stateMembers.end();
    const std::int64_t ownStateSize = hasState ? ownState->second.pin.size : 0;
    // How much the running session's record would grow if saved now. With 900 bytes stored and 950
    // encoded this is 50; a shrinking record counts as 0 below, so no space is claimed before it
    // is really free.
    const std::int64_t growth = stateSize - ownStateSize;
    // With generation_ set, an inventory with any doubt fails here, even if the new segment would
    // fit. Without it, doubt matters only once something has to be retired.
    if (generation_) {
        const bool fullyKnown = scan.capacityKnown && scan.invalid == 0 && !capacityRetirement_ &&
            std::none_of(scan.sessions.begin(), scan.sessions.end(),
                         [](const auto& entry) {
                             return entry.second.unknownWrites != 0 || entry.second.capacityRetirement.has_value();
                         }) &&
            std::none_of(scan.items.begin(), scan.items.end(),
                         [](const Item& item) { return item.summary.unknownWrites != 0; });
        if (!fullyKnown) fail(Code::unsafe);
    }
    // The member test counts a record still to be created and then requires two free entries: the
    // new segment takes one and one stays free.
    if (segmentCount < segmentLimit && scan.memberCount + (hasState ? 0 : 1) <= kMaximumMembers - 2 &&
        scan.totalBytes + std::max<std::int64_t>(growth, 0) + segmentBytes <= diskLimit) {
        return;
    }

    // Preconditions for retiring.
    bool movedBack = false;
    std::vector<platform::Uuid> queuedActivities;
    {
        // Both values are read under one lock, which queuedActivities() requires its caller to
        // hold.
        std::lock_guard lock(recorder_.stateLock_);
        movedBack = recorder_.localClockMovedBack_;
        queuedActivities = recorder_.queuedActivities();
    }
    const std::uint64_t now = ProductDiagnostics::milliseconds(recorder_.clock().wallNow());
    // A clock behind the newest time in the scan makes ages unreliable, and a plan still open in
    // memory or in the session's record must not be overlaid by a second one. A count equal to
    // segmentLimit is allowed, since that is the usual reason to retire; a count above it is not.
    if (movedBack || now < scan.highUTC || scan.invalid != 0 || !scan.capacityKnown || scan.items.empty() ||
        segmentCount > segmentLimit || retirementLimit < 1 || retirementLimit > kMaximumRetirementsPerDrain ||
        capacityRetirement_ || ownRecordHoldsPlan(scan, session)) {
        fail(Code::capacity);
    }

    // Accounting of sessions.
    struct Account {
        std::uint64_t lastSequence = 0;
        std::uint64_t events = 0;
        bool uncertain = false;
    };
    std::map<platform::Uuid, Account> accounts;
    for (const auto& item : scan.items) {
        Account& account = accounts[item.summary.session];
        // Segments of one session must follow each other in scan order without overlap. After
        // 1–45, a segment starting at 41 makes the session uncertain, while one starting at 50
        // does not. As lastSequence starts at 0, a first sequence of 0 is uncertain too.
        if (item.summary.firstSequence <= account.lastSequence) account.uncertain = true;
        account.lastSequence = std::max(account.lastSequence, item.summary.lastSequence);
        const auto events = static_cast<std::uint64_t>(item.summary.events);
        if (account.events > kDiagnosticCounterMaximum - events) {
            account.uncertain = true;
        } else {
            account.events += events;
        }
    }
    for (auto& [owner, account] : accounts) {
        const SessionRecord* record = nullptr;
        if (owner == session) {
            // The running session is judged by its current record, since the one on disk may lag
            // behind what has been counted since.
            record = &currentRecordNow;
        } else if (const auto found = scan.sessions.find(owner); found != scan.sessions.end()) {
            record = &found->second;
        }
        if (!record) {
            // Without a record there is nothing to check the segments against, so all segments of
            // that session are kept.
            account.uncertain = true;
            continue;
        }
        const std::uint64_t retired = record->retiredEvents.value_or(0);
        // Each sum is tested by subtraction from the maximum before it is formed, so the additions
        // below cannot wrap and make a wrong account look exact.
        const bool overflow = account.events > kDiagnosticCounterMaximum - retired ||
            record->persisted > kDiagnosticCounterMaximum - record->dropped ||
            record->persisted + record->dropped > kDiagnosticCounterMaximum - record->unknownWrites;
        if (overflow) {
            account.uncertain = true;
            continue;
        }
        const std::uint64_t lost = record->persisted + record->dropped + record->unknownWrites;
        // Example: 60 events in segments plus 30 retired match 90 persisted, and with 10 dropped
        // that accounts for 100 accepted, which is exact. The running session may have accepted
        // 105, because five can still be queued; for any other session those five would be
        // unexplained and protect its segments.
        const bool exact = account.events + retired == record->persisted && lost <= record->accepted &&
            !record->clockMovedBack && record->unknownWrites == 0 && (owner == session || lost == record->accepted);
        if (!exact) account.uncertain = true;
    }

    // Protection and grouping.
    const std::size_t count = scan.items.size();
    SegmentGroups groups(count);
    std::vector<bool> protectedSegment(count, false);
    // The key includes the session, so equal activity ids in different sessions neither join
    // segments nor mix their evidence.
    std::map<CapacityActivity, std::size_t> firstSegment;
    std::map<CapacityActivity, CapacityEvidence> evidence;
    for (std::size_t position = 0; position < count; ++position) {
        const Summary& summary = scan.items[position].summary;
        if (accounts[summary.session].uncertain || summary.clockMovedBack || summary.capacityUncertain ||
            summary.unknownWrites != 0) {
            protectedSegment[position] = true;
        }
        for (const auto& mark : summary.activities) {
            const CapacityActivity key{summary.session, mark.id};
            // Only the first segment with an activity is remembered; each later one is joined to
            // it, which puts all segments of the activity in one group.
            if (const auto [first, inserted] = firstSegment.emplace(key, position); !inserted) {
                groups.join(position, first->second);
            }
            CapacityEvidence& seen = evidence[key];
            seen.firstReference = std::min(seen.firstReference, mark.sequence);
            seen.lastReference = std::max(seen.lastReference, mark.sequence);
            if (mark.phase == DiagnosticPhase::finished) {
                ++seen.finishes;
                seen.finishSequence = mark.sequence;
            } else if (mark.phase == DiagnosticPhase::began) {
                ++seen.begins;
                seen.beginSequence = mark.sequence;
            }
            if (mark.uncertain) seen.known = false;
        }
    }
    for (const auto& [key, seen] : evidence) {
        // Marking one segment is enough, because protection is spread to its whole group below.
        if (!seen.clean()) protectedSegment[firstSegment.at(key)] = true;
    }
    // An activity with events still to be written must stay whole even if it looks finished on
    // disk. Only the running session can have such events, hence the fixed session in the key.
    const auto protectWaiting = [&](const platform::Uuid& activity) {
        if (const auto found = firstSegment.find(CapacityActivity{session, activity}); found != firstSegment.end()) {
            protectedSegment[found->second] = true;
        }
    };
    for (const auto& event : pendingEvents) {
        if (const auto activity = event.activity()) protectWaiting(*activity);
    }
    for (const auto& activity : queuedActivities) protectWaiting(activity);

    // Leaders are looked up only now, after the last join, so one protected segment reliably
    // shields every segment linked to it.
    std::set<std::size_t> protectedLeaders;
    for (std::size_t position = 0; position < count; ++position) {
        if (protectedSegment[position]) protectedLeaders.insert(groups.leader(position));
    }
    std::map<std::size_t, std::vector<std::size_t>> byLeader;
    // Positions are added in ascending order, so front() is the group's earliest segment in the
    // scan; the tie-break of the sort relies on it.
    for (std::size_t position = 0; position < count; ++position) byLeader[groups.leader(position)].push_back(position);
    struct Group {
        std::vector<std::size_t> positions;
        std::uint64_t firstUTC = kDiagnosticCounterMaximum;
    };
    std::vector<Group> candidates;
    for (auto& [leader, positions] : byLeader) {
        if (protectedLeaders.contains(leader)) continue;
        Group group{std::move(positions)};
        for (const std::size_t position : group.positions) {
            group.firstUTC = std::min(group.firstUTC, scan.items[position].summary.firstUTC);
        }
        candidates.push_back(std::move(group));
    }
    // Oldest group first by its earliest event; names settle equal times, so the order does not
    // depend on which segment became leader.
    std::sort(candidates.begin(), candidates.end(), [&](const Group& left, const Group& right) {
        if (left.firstUTC != right.firstUTC) return left.firstUTC < right.firstUTC;
        return scan.items[left.positions.front()].name < scan.items[right.positions.front()].name;
    });

    // Planning.
    const std::int64_t ceiling = capacityStateByteCeiling();
    // The first checkpoint is written while every file is still present, so it needs a free entry
    // and a full ceiling on top of the real total.
    if (scan.memberCount > kMaximumMembers - 1 || scan.totalBytes + ceiling > diskLimit) fail(Code::capacity);
    // From here on the session's own record counts at its ceiling instead of its stored size. With
    // 10,000 bytes in total and a 400-byte record, the projection starts at 9,600 plus the
    // ceiling.
    std::int64_t projectedBytes = scan.totalBytes - ownStateSize + ceiling;
    std::int64_t projectedMembers = scan.memberCount + (hasState ? 0 : 1);
    std::map<platform::Uuid, std::int64_t> stateSizes;
    for (const auto& [owner, member] : scan.stateMembers) stateSizes[owner] = member.pin.size;
    stateSizes[session] = ceiling;

    std::vector<std::size_t> victims;
    bool firstOfWalk = true;
    bool fits = false;
    for (const Group& group : candidates) {
        // A group is taken whole or not at all. With a limit of 4 and 3 already chosen, a group of
        // two is skipped, but the walk goes on and a later single segment can still be taken.
        if (static_cast<std::int64_t>(group.positions.size()) >
            retirementLimit - static_cast<std::int64_t>(victims.size())) {
            continue;
        }
        for (const std::size_t position : group.positions) {
            const Item& item = scan.items[position];
            // Every victim after the first has a checkpoint written before it, which needs its own
            // headroom. The first one is exempt because its checkpoint was tested above against
            // the real total.
            if (!firstOfWalk && (projectedMembers > kMaximumMembers - 1 || projectedBytes + ceiling > diskLimit)) {
                fail(Code::capacity);
            }
            firstOfWalk = false;
            projectedBytes -= item.pin.size;
            projectedMembers -= 1;
            if (item.summary.session != session) {
                // at() finds a record here: a session of another owner without one is uncertain,
                // and its segments never become candidates. The retired count is set to its
                // maximum to get the longest number the record can hold.
                SessionRecord copy = scan.sessions.at(item.summary.session);
                copy.retiredEvents = kDiagnosticCounterMaximum;
                const std::int64_t size = encodedSize(copy);
                // The rewritten record must fit in addition to the present one, so its full size
                // is tested here, before the old size is taken off.
                if (size > ceiling || projectedMembers > kMaximumMembers - 1 || projectedBytes + size > diskLimit) {
                    fail(Code::capacity);
                }
                // Replaces the old size by the new one. A second victim from the same session
                // finds the same size in stateSizes and adds nothing.
                projectedBytes += size - stateSizes[item.summary.session];
                stateSizes[item.summary.session] = size;
            }
            if (projectedBytes + ceiling > diskLimit) fail(Code::capacity);
        }
        victims.insert(victims.end(), group.positions.begin(), group.positions.end());
        // Tested only after a whole group. With 100 segments at a limit of 100, one victim leaves
        // 99 and makes room for the new one. Bytes must cover the new segment and a further
        // ceiling.
        fits = segmentCount - static_cast<std::int64_t>(victims.size()) < segmentLimit &&
            projectedMembers <= kMaximumMembers - 2 && segmentBytes + projectedBytes + ceiling <= diskLimit;
        if (fits) break;
    }
    std::uint64_t retiredSoFar = 0;
    {
        std::lock_guard lock(recorder_.stateLock_);
        retiredSoFar = recorder_.statusValue_.capacityRetiredSegments;
    }
    // Victims that do not free enough are not retired at all: the pass gives up before deleting
    // instead of losing history for no gain.
    if (victims.empty() || !fits || retiredSoFar > kDiagnosticCounterMaximum - victims.size()) fail(Code::capacity);

    executeCapacityRetirement(scan, victims, segmentBytes, pendingEvents, directory, root, lease);
}

// Retires the victims one by one. Each passes through a saved in-flight mark, the removal, the
// update of its session's retired count, and a saved confirmation, with the directory compared to
// the expected inventory in between. On success the caller's scan is replaced by a fresh one, so
// positions and references into the old one are no longer valid.
void Store::executeCapacityRetirement(Scan& scan, const std::vector<std::size_t>& victims, std::int64_t segmentBytes,
                                      const std::vector<DiagnosticEvent>& pendingEvents,
                                      const platform::PrivateDirectory& directory, const Path& root,
                                      const Lease& lease) {
    const platform::Uuid session = recorder_.session();
    const std::int64_t diskLimit = recorder_.diskLimit();
    const std::uint64_t firstHighUTC = scan.highUTC;
    const std::string ownStateName = stateFileName(session);
    const auto settledPlans = otherPlans(scan, session);

    std::set<CapacityActivity> victimActivities;
    for (const std::size_t position : victims) {
        const Summary& summary = scan.items[position].summary;
        for (const auto& mark : summary.activities) victimActivities.insert({summary.session, mark.id});
    }
    Inventory expected;
    for (const auto& item : scan.items) expected[item.name] = item.pin;
    for (const auto& [owner, member] : scan.stateMembers) expected[member.name] = member.pin;
    std::int64_t runningBytes = scan.totalBytes;
    std::int64_t runningMembers = scan.memberCount;
    // Working copies, so that two victims of one session add up: the second starts from the record
    // saved after the first, not from the scanned one.
    std::map<platform::Uuid, SessionRecord> working = scan.sessions;

    // Also handed to retire(), which can call it with a move while a file is under its quarantine
    // name. It repeats the planning conditions because callers keep recording during the pass.
    const Qualify qualify = [&](const RetirementMove* move) {
        qualifyCapacityInventory(expected, directory, root, lease, move);
        bool movedBack = false;
        std::vector<platform::Uuid> waiting;
        {
            std::lock_guard lock(recorder_.stateLock_);
            movedBack = recorder_.localClockMovedBack_;
            waiting = recorder_.queuedActivities();
        }
        if (movedBack || ProductDiagnostics::milliseconds(recorder_.clock().wallNow()) < firstHighUTC) {
            fail(Code::unsafe);
        }
        for (const auto& event : pendingEvents) {
            if (const auto activity = event.activity()) waiting.push_back(*activity);
        }
        // An event recorded since planning may belong to an activity of a victim. Stopping here
        // keeps that activity from losing its earlier part while a later part is still to be
        // written.
        for (const auto& activity : waiting) {
            if (victimActivities.contains(CapacityActivity{session, activity})) fail(Code::unsafe);
        }
    };
    // Saves the running session's record, reads it back and requires the exact bytes kept in
    // ownedStateBytes_. The new pin must go into expected, or the next qualify would take the
    // session's own write for a foreign change.
    const auto checkpoint = [&] {
        if (runningMembers > kMaximumMembers - 1 || runningBytes + kCapacityStateByteCeiling > diskLimit) {
            fail(Code::capacity);
        }
        const SessionSave save = saveSession(directory, root, lease, runningBytes, runningMembers);
        runningBytes = save.totalBytes;
        if (save.addedMember) ++runningMembers;
        const Qualified stored = readFile(ownStateName, directory, true, nullptr);
        if (stored.bytes != ownedStateBytes_) fail(Code::unsafe);
        expected[ownStateName] = stored.pin;
    };

    qualify(nullptr);
    CapacityRetirement plan;
    plan.id = platform::Uuid::random();
    plan.planned = static_cast<std::uint32_t>(victims.size());
    plan.confirmed = 0;
    plan.inFlight = true;
    // With generation_ set, the plan also names each victim by session, ordinal, event count and a
    // digest of its pin, so the saved plan says exactly which files it covers.
    if (generation_) {
        plan.victims.emplace();
        for (const std::size_t position : victims) {
            const Item& item = scan.items[position];
            plan.victims->push_back(CapacityVictim{item.summary.session, item.summary.ordinal,
                                                   diagnosticDigest(encodeDiagnosticRecord(toJson(item.pin))),
                                                   static_cast<std::uint64_t>(item.summary.events)});
        }
    }
    // The plan is set in memory before the checkpoint that makes it durable, and before the first
    // file is touched. A throw from here to the end of the loop leaves it set, and while it is set
    // makeCapacityRoom refuses to begin another.
    capacityRetirement_ = plan;
    checkpoint();

    for (std::size_t index = 0; index < victims.size(); ++index) {
        const Item& item = scan.items[victims[index]];
        qualify(nullptr);
        // The first victim's in-flight mark was saved with the plan itself; later ones need their
        // own, since the previous round ended with inFlight false.
        if (index > 0) {
            capacityRetirement_->inFlight = true;
            checkpoint();
        }
        retire(item.name, item.pin, directory, root, lease, true, true, qualify);
        // Totals and inventory change only after retire() has returned, and the qualify that
        // follows proves that the file is gone and nothing else moved.
        expected.erase(item.name);
        runningBytes -= item.pin.size;
        runningMembers -= 1;
        qualify(nullptr);

        const auto events = static_cast<std::uint64_t>(item.summary.events);
        if (item.summary.session == session) {
            std::uint64_t persisted = 0;
            {
                std::lock_guard lock(recorder_.stateLock_);
                persisted = recorder_.statusValue_.persisted;
            }
            // A session cannot have retired more events than it persisted. The own count changes
            // only in memory here; the checkpoint at the end of the round saves it.
            if (retiredOwnEvents_ > kDiagnosticCounterMaximum - events || retiredOwnEvents_ + events > persisted) {
                fail(Code::unsafe);
            }
            retiredOwnEvents_ += events;
        } else {
            // Every session with a victim is exact, so it has a record.
            const auto member = scan.stateMembers.find(item.summary.session);
            const auto record = working.find(item.summary.session);
            if (member == scan.stateMembers.end() || record == working.end()) fail(Code::unsafe);
            const VictimRecord saved =
                saveCapacityVictim(record->second, member->second.name, expected.at(member->second.name), events,
                                   directory, root, lease, runningBytes, runningMembers);
            record->second = saved.record;
            expected[member->second.name] = saved.pin;
            runningBytes = saved.totalBytes;
        }
        // Confirmed only after the victim's events are accounted for, so a saved count of 3 means
        // three victims removed and entered in their sessions' retired counts.
        capacityRetirement_->confirmed += 1;
        capacityRetirement_->inFlight = false;
        checkpoint();
    }

    qualify(nullptr);
    // Reads the store anew instead of trusting the running totals, and requires the other
    // sessions' plans to be just as they were before the pass.
    const Scan rescan = this->scan(directory, root, lease, false, nullptr, false);
    if (!rescan.capacityKnown || rescan.invalid != 0 || otherPlans(rescan, session) != settledPlans) {
        fail(Code::unsafe);
    }
    qualify(nullptr);
    if (capacityRetirement_->confirmed != capacityRetirement_->planned || capacityRetirement_->inFlight) {
        fail(Code::unsafe);
    }
    // The plan is cleared first because the checkpoint saves the session's current state. If that
    // save fails, the plan is put back, so memory does not claim a completion that was not stored.
    const auto completed = std::exchange(capacityRetirement_, std::nullopt);
    try {
        checkpoint();
    } catch (...) {
        capacityRetirement_ = completed;
        throw;
    }
    qualify(nullptr);

    // The final answer rests on measured sizes, not on the projection. Failing here does not bring
    // back the victims; it only keeps the caller from writing a segment that would break a limit.
    scan = this->scan(directory, root, lease, false, nullptr, false);
    const bool room = scan.capacityKnown && scan.invalid == 0 && !ownRecordHoldsPlan(scan, session) &&
        otherPlans(scan, session) == settledPlans && static_cast<std::int64_t>(scan.items.size()) < maximumSegments() &&
        scan.memberCount <= kMaximumMembers - 2 &&
        scan.totalBytes + segmentBytes + kCapacityStateByteCeiling <= diskLimit;
    if (!room) fail(Code::capacity);
}

// Adds a victim's events to the retired count of another session's record and replaces the file.
// Returns the new record, pin and byte total, which the caller must carry into the next step.
Store::VictimRecord Store::saveCapacityVictim(const SessionRecord& record, const std::string& name, const Pin& pin,
                                              std::uint64_t events, const platform::PrivateDirectory& directory,
                                              const Path& root, const Lease& lease, std::int64_t totalBytes,
                                              std::int64_t memberCount) {
    const std::uint64_t retired = record.retiredEvents.value_or(0);
    // With 90 persisted and 80 already retired, a victim of 10 events is accepted and one of 11
    // fails.
    if (retired > kDiagnosticCounterMaximum - events || retired + events > record.persisted) fail(Code::unsafe);
    SessionRecord updated = record;
    updated.retiredEvents = retired + events;
    const platform::Bytes bytes = encodeDiagnosticRecord(toJson(updated));
    const auto size = static_cast<std::int64_t>(bytes.size());
    // The new record must fit while the old one still counts towards totalBytes, and one entry
    // must be free.
    if (size > kCapacityStateByteCeiling || memberCount > kMaximumMembers - 1 ||
        totalBytes > recorder_.diskLimit() - size) {
        fail(Code::capacity);
    }
    // The file must still have the known pin and hold exactly the encoding of the record passed
    // in, so a change made by someone else is never overwritten. This relies on equal records
    // encoding to equal bytes.
    const Qualified current = readFile(name, directory, true, nullptr);
    if (current.pin != pin || current.bytes != encodeDiagnosticRecord(toJson(record))) fail(Code::unsafe);
    const Pin published = publish(bytes, name, directory, root, lease, &current, false, [] {});
    // The cache gets the new pin together with the new record; updated is copied here and may be
    // moved from only afterwards.
    cache_[name] = Cached{published, updated};
    // The old size gives way to the new one: 10,000 bytes with a record growing from 400 to 402
    // become 10,002.
    return VictimRecord{std::move(updated), published, totalBytes - pin.size + size};
}

} // namespace tessory::storage::diagnostics
