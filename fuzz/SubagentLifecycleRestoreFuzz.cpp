// Drives a lifecycle supervisor with the events the bytes choose (children,
// times and the identifiers the host sends back), then restores what it
// made: every snapshot a supervisor or its bridge makes must restore, and
// restore to a value whose own snapshot restores again. The bytes left over
// then damage the snapshot, which restore must refuse with its own errors
// or rebuild into a value that is again restorable.

#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace tessory::collaboration;

// A cursor over the input, which it does not own. The configuration, the events and the damage all
// draw from this one cursor, so bytes used by an earlier stage are gone for the later ones.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const noexcept { return offset_ >= size_; }
    // Past the end it gives 0 without moving, so an event or damage step begun on the last byte is
    // completed with zeros.
    std::uint8_t next() noexcept { return empty() ? 0 : data_[offset_++]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// The three pairs overlap in parent or in child, so a lookup that compared just one half would mix
// them up. Byte 4 gives 4 % 3 = 1, the pair p1 and c2.
const SubagentLifecycleReference& referenceFor(std::uint8_t byte) {
    static const SubagentLifecycleReference references[] = {{"p1", "c1"}, {"p1", "c2"}, {"p2", "c1"}};
    return references[byte % 3];
}

// Bytes 0 to 254 become that number; 255 becomes infinity, to bring in a time that is not finite.
SubagentDate timeFor(std::uint8_t byte) {
    if (byte == 255) return SubagentDate{std::numeric_limits<double>::infinity()};
    return SubagentDate{static_cast<double>(byte)};
}

// An identifier the supervisor handed out for the reference, or a wrong one.
std::string recorded(const SubagentLifecycleSupervisor& supervisor, const SubagentLifecycleReference& reference,
                     std::uint8_t byte, int which) {
    // Multiples of five give the wrong identifier, and that includes the 0 read from exhausted
    // input.
    if (byte % 5 == 0) return "wrong-id";
    // Values 0 and 1 of which are answered from the supervisor's ledger. For 2 and 3 this loop
    // returns nothing and the search goes on in the bridge's ledger. An identifier not yet handed
    // out gives "none".
    for (const auto& entry : supervisor.ledger()) {
        if (!(entry.reference == reference)) continue;
        if (which == 0) return entry.receiptID.value_or("none");
        if (which == 1) return entry.wakeID.value_or("none");
    }
    for (const auto& entry : supervisor.completionBridge().ledger()) {
        if (entry.parentTaskID == reference.parentTaskID && entry.childTaskID == reference.childTaskID) {
            if (which == 2) return entry.activeAttemptID.value_or("none");
            if (which == 3) return entry.transportHostEventID.value_or("none");
        }
    }
    return "none";
}

// Takes four bytes per event, read into locals one after another so their order is fixed. Bytes 0,
// 1, 10, 7 give a spawn for p1 and c2 at time 10 with "other", since 7 % 7 is 0.
SubagentLifecycleHostEvent eventFor(const SubagentLifecycleSupervisor& supervisor, FuzzBytes& bytes) {
    const std::uint8_t kind = bytes.next() % 13;
    const auto& reference = referenceFor(bytes.next());
    const SubagentDate time = timeFor(bytes.next());
    // One byte settles the payload, the host event and the identifiers together: within an event
    // the identifiers are all looked up or, when it is a multiple of five, all wrong.
    const std::uint8_t choice = bytes.next();
    const std::string payload = choice % 2 ? "result" : "other result";
    const std::string hostEvent = "h" + std::to_string(choice % 3);
    using Event = SubagentLifecycleHostEvent;
    switch (kind) {
    case 0: return Event::registerSpawn({reference, choice % 7 ? "worker" : "other", time});
    case 1: return Event::registerParentWaiter({reference, time});
    case 2: return Event::ingestCompletion({reference.parentTaskID, reference.childTaskID, "worker", payload, time});
    case 3: return Event::observeHostCompletion({reference, recorded(supervisor, reference, choice, 0), hostEvent, time});
    case 4: return Event::prepareParentWake({reference, time});
    case 5: return Event::prepareDelivery({reference, time});
    case 6:
        return Event::confirmTransportDelivered({reference, recorded(supervisor, reference, choice, 0),
                                                 recorded(supervisor, reference, choice, 2),
                                                 recorded(supervisor, reference, choice, 1), hostEvent, time});
    case 7:
        return Event::ingestAcknowledgement({reference, recorded(supervisor, reference, choice, 0),
                                             recorded(supervisor, reference, choice, 2),
                                             recorded(supervisor, reference, choice, 1),
                                             recorded(supervisor, reference, choice, 3), hostEvent, time});
    case 8: return Event::markTimedOut({reference, time});
    case 9: return Event::recoverAfterRestart({reference, time});
    case 10: return Event::closeChild({reference, time});
    case 11: return Event::malformed();
    default: return Event::unknown();
    }
}

// Catches every standard exception here and aborts, so a refusal cannot reach a caller's handler
// and pass there as an allowed one. The bridge's part is also restored by itself.
void requireRestorable(const SubagentLifecycleSupervisorSnapshot& snapshot) {
    try {
        const auto restored = SubagentLifecycleSupervisor::restore(snapshot);
        (void)SubagentLifecycleSupervisor::restore(restored.snapshot());
        (void)SubagentCompletionBridge::restore(snapshot.completionBridge);
    } catch (const std::exception&) {
        std::abort();
    }
}

// Each step takes two bytes: the first picks the kind of damage, the second both the entries and
// the new content. Steps add up until the input ends.
void damage(SubagentLifecycleSupervisorSnapshot& snapshot, FuzzBytes& bytes) {
    while (!bytes.empty()) {
        const std::uint8_t what = bytes.next();
        const std::uint8_t value = bytes.next();
        auto& bridgeEntries = snapshot.completionBridge.entries;
        // Must come before the remainders below, which would divide by zero on an empty list.
        if (bridgeEntries.empty() || snapshot.entries.empty()) return;
        auto& bridged = bridgeEntries[value % bridgeEntries.size()];
        auto& entry = snapshot.entries[value % snapshot.entries.size()];
        switch (what % 12) {
        // The signed cast lets the count fall as well as rise: 200 adds -56.
        case 0: bridged.deliveryAttemptCount += static_cast<std::int8_t>(value); break;
        case 1: bridged.deliveryState = static_cast<SubagentCompletionDeliveryState>(value % 6); break;
        case 2: bridged.childExecutionState = static_cast<SubagentChildExecutionState>(value % 6); break;
        // Odd values clear the time and even ones set it, so 255 clears it and infinity is not
        // reached here, unlike in the next case.
        case 3: bridged.nextRetryAt = value % 2 ? std::nullopt : std::optional(timeFor(value)); break;
        case 4: bridged.updatedAt = timeFor(value); break;
        case 5: if (bridged.receipt) bridged.receipt->updatedAt = timeFor(value); break;
        case 6: entry.wakeState = static_cast<SubagentParentWakeState>(value % 5); break;
        case 7: entry.wakeID = value % 2 ? std::nullopt : std::optional(std::string("subagent-wake-x-1")); break;
        case 8: snapshot.completionBridge.configuration.maxDeliveryAttempts = static_cast<std::int8_t>(value); break;
        case 9: snapshot.completionBridge.configuration.retryDelay = static_cast<std::int8_t>(value); break;
        case 10: bridged.childTaskID = value % 2 ? "c1" : "c2"; break;
        // Adds a second entry with the same reference. Pushing an element of the vector onto
        // itself is allowed, and the references into it are taken afresh in the next step.
        default: snapshot.entries.push_back(entry); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    const std::uint8_t configurationByte = bytes.next();
    // The division is done on integers first: byte 43 gives 43 % 4 = 3 and 43 / 16 * 10.0 = 20.0.
    // The ranges are 0 to 3 and 0 to 150.
    SubagentLifecycleSupervisor supervisor(
        SubagentCompletionBridgeConfiguration::make(configurationByte % 4, configurationByte / 16 * 10.0));
    // At four bytes an event, 48 events and the configuration byte use 193 bytes, so only longer
    // inputs leave any for the damage.
    for (int step = 0; step < 48 && !bytes.empty(); ++step) {
        const auto event = eventFor(supervisor, bytes);
        try {
            (void)supervisor.handle(event);
        } catch (const SubagentLifecycleSupervisorError&) {
        }
        // Runs after refused events too: a refusal must also leave a state that restores.
        requireRestorable(supervisor.snapshot());
    }
    auto snapshot = supervisor.snapshot();
    damage(snapshot, bytes);
    // The damaged snapshot may be refused with the supervisor's own error; any other exception
    // escapes and ends the run.
    try {
        const auto restored = SubagentLifecycleSupervisor::restore(snapshot);
        requireRestorable(restored.snapshot());
    } catch (const SubagentLifecycleSupervisorError&) {
    }
    return 0;
}
