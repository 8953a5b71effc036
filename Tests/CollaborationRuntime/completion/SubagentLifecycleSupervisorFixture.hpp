/*
 * Drives one child through a supervisor by sending it host events in a fixed rhythm of times. The
 * driver keeps the last wake and the last attempt it was given, since later confirmations must
 * quote their identifiers. The list of stages combines the driver's steps into named situations,
 * each with the wake state expected there. The failure helpers turn a thrown supervisor error into
 * a value that tests can compare and print.
 */
#pragma once
// A supervisor driven through the regular events of one child, step by step,
// for the tests of the supervisor and of its restore.

#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include "SubagentCompletionBridgeFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::collaboration::subagenttest {

using Event = SubagentLifecycleHostEvent;
using SupervisorCase = SubagentLifecycleSupervisorErrorCase;

inline const SubagentLifecycleReference kReference{std::string(kParent), std::string(kChild)};

inline SubagentLifecycleAction actionAt(double time, SubagentLifecycleReference reference = kReference) {
    return {std::move(reference), at(time)};
}

struct SupervisorDriver {
    // Two attempts with a delay of 30 between them. The stage times depend on this: after an
    // attempt at 40 the next one is due at 70, and a third finds no attempts left.
    SubagentLifecycleSupervisor supervisor{SubagentCompletionBridgeConfiguration::make(2, 30)};
    std::optional<SubagentParentWakeRequest> wake;
    std::optional<SubagentCompletionDeliveryAttempt> attempt;

    SubagentLifecycleHostResponse send(const Event& event) { return supervisor.handle(event); }
    // Needs a registered child, because front on an empty ledger is undefined. When a test adds a
    // second child later, this still gives the first.
    const SubagentLifecycleLedgerEntry& entry() const { return supervisor.ledger().front(); }
    std::string receiptID() const { return entry().receiptID.value_or("subagent-receipt-none"); }

    // The steps use rising times, 10 for the spawn, 11 for the waiter, then 30, 35, 40, 50 and 60
    // by default, because an event dated before what is already recorded can be refused.
    void spawn() { send(Event::registerSpawn({kReference, std::string(kName), at(10)})); }
    void wait() { send(Event::registerParentWaiter({kReference, at(11)})); }
    void complete() { send(Event::ingestCompletion(completionEvent())); }
    void observe() { send(Event::observeHostCompletion({kReference, receiptID(), "host-completion", at(30)})); }
    // The answer replaces the stored wake even when it is empty, so a second call would lose the
    // identifier that transport and acknowledgement need.
    void issueWake() { wake = send(Event::prepareParentWake(actionAt(35))).payload<std::optional<SubagentParentWakeRequest>>(); }
    // An answer without an attempt clears the stored one. If send throws, the assignment does not
    // happen and the earlier attempt remains.
    void prepare(double time = 40) {
        attempt = send(Event::prepareDelivery(actionAt(time))).payload<std::optional<SubagentCompletionDeliveryAttempt>>();
    }
    // Without a stored attempt or wake the identifiers are empty strings, so the record can still
    // be built and the decision is left to the supervisor.
    SubagentTransportDeliveryConfirmation transport() const {
        return {kReference, receiptID(), attempt ? attempt->attemptID : "", wake ? wake->wakeID : "", "host-transport",
                at(50)};
    }
    SubagentCompletionAcknowledgement acknowledgement() const {
        return {kReference, receiptID(), attempt ? attempt->attemptID : "", wake ? wake->wakeID : "", "host-transport",
                "host-ingestion", at(60)};
    }
    void confirm() { send(Event::confirmTransportDelivered(transport())); }
    void acknowledge() { send(Event::ingestAcknowledgement(acknowledgement())); }
};

// The wake state is the one in the running supervisor; a restore may turn it into
// recoveryRequired.
struct SupervisorStage {
    std::string name;
    SubagentParentWakeState wake;
    std::function<void(SupervisorDriver&)> reach;
};

// The states one child's entry reaches through the supervisor's events.
inline std::vector<SupervisorStage> supervisorStages() {
    using W = SubagentParentWakeState;
    // The steps are joined by the comma operator, which runs them from left to right. The order
    // matters, as a delivery can be prepared only after its wake was issued.
    return {
        {"spawned", W::none, [](SupervisorDriver& d) { d.spawn(); }},
        {"waiting", W::none, [](SupervisorDriver& d) { d.spawn(), d.wait(); }},
        {"completed", W::none, [](SupervisorDriver& d) { d.spawn(), d.wait(), d.complete(); }},
        {"observed", W::pending, [](SupervisorDriver& d) { d.spawn(), d.wait(), d.complete(), d.observe(); }},
        {"wakeIssued", W::issued,
         [](SupervisorDriver& d) { d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(); }},
        {"prepared", W::issued,
         [](SupervisorDriver& d) { d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare(); }},
        {"delivered", W::issued,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare(), d.confirm();
         }},
        {"acknowledged", W::acknowledged,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare(), d.confirm(), d.acknowledge();
         }},
        {"exhausted", W::recoveryRequired,
         [](SupervisorDriver& d) {
             // Attempts are granted at 40 and at 70, which is 40 plus the delay of 30. The call at
             // 71 finds both used up and moves the wake into recovery.
             d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare(40), d.prepare(70), d.prepare(71);
         }},
        {"timedOut", W::recoveryRequired,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait();
             d.send(Event::markTimedOut(actionAt(15)));
         }},
        {"closedDuringDelivery", W::recoveryRequired,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare();
             // The attempt prepared at 40 is still unconfirmed, so closing leaves something to
             // recover, unlike the early close below.
             d.send(Event::closeChild(actionAt(45)));
         }},
        {"closedEarly", W::none,
         [](SupervisorDriver& d) {
             d.spawn();
             d.send(Event::closeChild(actionAt(12)));
         }},
        {"recoveredAfterTimeout", W::none,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait();
             d.send(Event::markTimedOut(actionAt(15)));
             d.send(Event::recoverAfterRestart(actionAt(16)));
         }},
        {"recoveredAfterClose", W::pending,
         [](SupervisorDriver& d) {
             d.spawn(), d.wait(), d.complete(), d.observe(), d.issueWake(), d.prepare();
             d.send(Event::closeChild(actionAt(45)));
             // Recovery takes the wake back to pending, not to issued, so it has to be issued
             // again before another delivery.
             d.send(Event::recoverAfterRestart(actionAt(46)));
         }},
    };
}

struct SupervisorFailure {
    SupervisorCase errorCase;
    std::optional<SubagentCompletionBridgeErrorCase> bridgeError;

    friend bool operator==(const SupervisorFailure&, const SupervisorFailure&) = default;
    // Lets GoogleTest print the case by name, with the bridge's own case in brackets when there is
    // one.
    friend std::ostream& operator<<(std::ostream& stream, const SupervisorFailure& failure) {
        stream << SubagentLifecycleSupervisorError(failure.errorCase).what();
        if (failure.bridgeError) stream << "(" << tessory::platform::toRaw(*failure.bridgeError) << ")";
        return stream;
    }
};

inline SupervisorFailure failure(SupervisorCase errorCase) { return {errorCase, std::nullopt}; }
// An error from the bridge arrives with the supervisor case bridge and the bridge's case beside
// it.
inline SupervisorFailure bridgeFailure(SubagentCompletionBridgeErrorCase bridgeError) {
    return {SupervisorCase::bridge, bridgeError};
}

// Gives an empty optional when the call succeeds. Only supervisor errors are caught; any other
// exception goes on to GoogleTest and fails the test.
template <class Call>
std::optional<SupervisorFailure> supervisorErrorOf(Call&& call) {
    try {
        call();
    } catch (const SubagentLifecycleSupervisorError& error) {
        return SupervisorFailure{error.errorCase(), error.bridgeError()};
    }
    return std::nullopt;
}

} // namespace tessory::collaboration::subagenttest
