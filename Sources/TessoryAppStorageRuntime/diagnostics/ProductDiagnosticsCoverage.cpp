/*
 * Turns one scan of the diagnostics store into a completeness report. Segment summaries are
 * grouped by session and walked in ordinal order against running high marks, which reveals holes,
 * overlaps and unpaired activities. The session's own record, when there is one, is then used to
 * check whether the stored events add up to what the session says it accepted and persisted.
 * Per-session results go into a map while the store-wide counters accumulate beside them, and the
 * JSON pair at the end writes and reads one session's totals.
 */
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace tessory::storage::diagnostics {

namespace {

void increment(std::uint64_t& counter, std::uint64_t amount = 1) { counter = saturatingAdd(counter, amount); }

// Distinct sequence numbers of a session: its ranges merged where they touch
// or overlap.
std::uint64_t distinctEvents(std::vector<SequenceRange> ranges) {
    // Sorting by lower bound means a range can only join the last merged one, so a single pass is
    // enough.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SequenceRange& left, const SequenceRange& right) { return left.lower < right.lower; });
    std::vector<SequenceRange> merged;
    for (const auto& range : ranges) {
        if (!merged.empty()) {
            SequenceRange& last = merged.back();
            // The maximum is tested first because upper + 1 would overflow there. Ranges 1-4, 5-9
            // and 8-12 become 1-12, while 14-14 stays separate, giving 13 events.
            const bool touches =
                range.lower <= last.upper || (last.upper != kDiagnosticCounterMaximum && range.lower == last.upper + 1);
            if (touches) {
                last.upper = std::max(last.upper, range.upper);
                continue;
            }
        }
        merged.push_back(range);
    }
    std::uint64_t total = 0;
    for (const auto& range : merged) {
        const std::uint64_t width = range.upper - range.lower;
        // Both ends are inclusive, so 5-9 counts 9 - 5 + 1 = 5; a width already at the maximum is
        // added without the extra one.
        increment(total, width == kDiagnosticCounterMaximum ? width : width + 1);
    }
    return total;
}

} // namespace

// The per-session test leaves out tailUnknown and capacityRetirementUnknown because coverage()
// counts the first in unknownTails and sets the second only together with
// capacityRetirementPending.
bool Coverage::hasGaps() const noexcept {
    if (missingSegments != 0 || sequenceGaps != 0 || overlaps != 0 || unclosed != 0 || unmatchedFinishes != 0 ||
        unknownTails != 0 || clockMovedBack) {
        return true;
    }
    return std::any_of(sessions.begin(), sessions.end(), [](const auto& entry) {
        const SessionTotals& totals = entry.second;
        return totals.dropped != 0 || totals.writeFailures != 0 || totals.unknownWrites != 0 ||
            totals.capacityRetiredSegments != 0 || totals.retiredEvents != 0 || totals.capacityRetirementPending;
    });
}

Coverage coverage(const Scan& scan, const platform::Uuid& currentSession) {
    // Holds pointers into scan.items, valid only while the scan is unchanged; nothing in the
    // result keeps them.
    std::map<platform::Uuid, std::vector<const Summary*>> grouped;
    for (const auto& item : scan.items) grouped[item.summary.session].push_back(&item.summary);
    // The union of both sources, so a session known only from its segments or only from its record
    // is still reported.
    std::set<platform::Uuid> sessions;
    for (const auto& [session, summaries] : grouped) sessions.insert(session);
    for (const auto& [session, record] : scan.sessions) sessions.insert(session);

    Coverage result;
    for (const auto& session : sessions) {
        SessionTotals totals;
        totals.session = session;
        std::uint64_t highestOrdinal = 0;
        std::uint64_t highestSequence = 0;
        std::set<platform::Uuid> open;
        std::set<platform::Uuid> finished;
        std::vector<SequenceRange> ranges;

        std::vector<const Summary*> summaries;
        if (const auto found = grouped.find(session); found != grouped.end()) summaries = found->second;
        std::stable_sort(summaries.begin(), summaries.end(),
                         [](const Summary* left, const Summary* right) { return left->ordinal < right->ordinal; });
        for (const Summary* summary : summaries) {
            // The high mark starts at 0, so numbering is expected to begin at 1. Ordinals 2 and 5
            // give 1 + 2 = 3 missing segments; a repeated ordinal counts as an overlap instead.
            if (summary->ordinal > highestOrdinal) {
                if (summary->firstSequence <= highestSequence) increment(result.overlaps);
                if (summary->ordinal - highestOrdinal > 1) {
                    increment(result.missingSegments, summary->ordinal - highestOrdinal - 1);
                }
            } else {
                increment(result.overlaps);
            }
            // After sequence 10, a segment starting at 14 adds 3 for 11 to 13. The comparison
            // comes before the subtraction because these values are unsigned.
            if (summary->firstSequence > highestSequence && summary->firstSequence - highestSequence >= 2) {
                increment(result.sequenceGaps, summary->firstSequence - highestSequence - 1);
            }
            increment(result.sequenceGaps, summary->internalGaps);
            highestOrdinal = std::max(highestOrdinal, summary->ordinal);
            // An overlapping segment may end earlier than its predecessor; the maximum keeps the
            // mark from falling back and inventing a gap later.
            highestSequence = std::max(highestSequence, summary->lastSequence);

            // Segment headers carry running totals, so the largest is taken rather than the sum:
            // 2, 5, 5 means 5 losses, not 12.
            totals.dropped = std::max(totals.dropped, summary->dropped);
            totals.writeFailures = std::max(totals.writeFailures, summary->writeFailures);
            totals.unknownWrites = std::max(totals.unknownWrites, summary->unknownWrites);
            totals.clockMovedBack = totals.clockMovedBack || summary->clockMovedBack;

            for (const auto& mark : summary->activities) {
                if (mark.phase == DiagnosticPhase::finished) {
                    // The open set lives across all segments of the session, so an activity may
                    // begin in one segment and finish in a later one.
                    if (open.erase(mark.id) == 0) increment(result.unmatchedFinishes);
                    finished.insert(mark.id);
                } else if (mark.phase == DiagnosticPhase::began) {
                    // An identifier used again counts as an overlap even after it finished, yet it
                    // is reopened and needs another finish to avoid being counted as unclosed.
                    if (open.contains(mark.id) || finished.contains(mark.id)) increment(result.overlaps);
                    open.insert(mark.id);
                }
            }
            ranges.insert(ranges.end(), summary->ranges.begin(), summary->ranges.end());
        }
        const std::uint64_t distinct = distinctEvents(std::move(ranges));

        if (const auto found = scan.sessions.find(session); found != scan.sessions.end()) {
            const SessionRecord& record = found->second;
            // The record is saved separately from the segments and either may be ahead, so the
            // larger value wins.
            totals.dropped = std::max(totals.dropped, record.dropped);
            totals.writeFailures = std::max(totals.writeFailures, record.writeFailures);
            totals.unknownWrites = std::max(totals.unknownWrites, record.unknownWrites);
            totals.clockMovedBack = totals.clockMovedBack || record.clockMovedBack;
            totals.capacityRetiredSegments = record.capacityRetiredSegments.value_or(0);
            totals.retiredEvents = record.retiredEvents.value_or(0);
            totals.capacityRetirementPending = record.capacityRetirement.has_value();
            totals.capacityRetirementUnknown = record.capacityRetirement && record.capacityRetirement->inFlight;

            const bool current = session == currentSession;
            // The end is taken as known only with no capacity retirement planned and a session
            // that is either current or closed; the checks below can only withdraw that.
            totals.tailUnknown = !(!record.capacityRetirement && (current || record.closed));
            // Stored and retired events must together equal the persisted count, for example 90 +
            // 10 = 100. The overflow test runs first so a wrapped sum cannot match by chance.
            const bool eventsOverflow = distinct > kDiagnosticCounterMaximum - totals.retiredEvents;
            if (eventsOverflow || distinct + totals.retiredEvents != record.persisted) totals.tailUnknown = true;
            // A running session may have accepted events that are not yet accounted for, so only
            // past ones must balance: 95 persisted, 3 dropped and 2 unknown for 100 accepted. Even
            // then, a highest stored sequence of 98 leaves the tail unknown.
            if (!current) {
                const bool lossOverflow = record.persisted > kDiagnosticCounterMaximum - record.dropped ||
                    record.persisted + record.dropped > kDiagnosticCounterMaximum - record.unknownWrites;
                if (lossOverflow || record.persisted + record.dropped + record.unknownWrites != record.accepted ||
                    highestSequence < record.accepted) {
                    totals.tailUnknown = true;
                }
            }
        } else {
            // Without a record there is no accepted or persisted count to compare the segments
            // with.
            totals.tailUnknown = true;
        }
        if (totals.tailUnknown) increment(result.unknownTails);

        increment(result.unclosed, open.size());
        increment(result.distinctEvents, distinct);
        result.clockMovedBack = result.clockMovedBack || totals.clockMovedBack;
        // The current session's losses stay visible in its own totals but are kept out of the
        // historical sums.
        if (session != currentSession) {
            increment(result.historicalDropped, totals.dropped);
            increment(result.historicalFailures, totals.writeFailures);
            increment(result.historicalUnknown, totals.unknownWrites);
        }
        result.sessions[session] = totals;
    }
    return result;
}

// The key names must stay in step with decodeSessionTotals, which requires every one of them.
nlohmann::json toJson(const SessionTotals& totals) {
    return nlohmann::json{
        {"session", platform::uuidJson(totals.session)},
        {"dropped", totals.dropped},
        {"writeFailures", totals.writeFailures},
        {"unknownWrites", totals.unknownWrites},
        {"capacityRetiredSegments", totals.capacityRetiredSegments},
        {"retiredEvents", totals.retiredEvents},
        {"capacityRetirementPending", totals.capacityRetirementPending},
        {"capacityRetirementUnknown", totals.capacityRetirementUnknown},
        {"clockMovedBack", totals.clockMovedBack},
        {"tailUnknown", totals.tailUnknown},
    };
}

SessionTotals decodeSessionTotals(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    SessionTotals totals;
    totals.session = object.required("session").readUuid();
    totals.dropped = object.required("dropped").readUInt64();
    totals.writeFailures = object.required("writeFailures").readUInt64();
    totals.unknownWrites = object.required("unknownWrites").readUInt64();
    totals.capacityRetiredSegments = object.required("capacityRetiredSegments").readUInt64();
    totals.retiredEvents = object.required("retiredEvents").readUInt64();
    totals.capacityRetirementPending = object.required("capacityRetirementPending").readBool();
    totals.capacityRetirementUnknown = object.required("capacityRetirementUnknown").readBool();
    totals.clockMovedBack = object.required("clockMovedBack").readBool();
    totals.tailUnknown = object.required("tailUnknown").readBool();
    return totals;
}

} // namespace tessory::storage::diagnostics
