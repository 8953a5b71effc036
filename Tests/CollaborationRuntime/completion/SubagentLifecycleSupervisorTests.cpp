/*
 * Sends host events to a supervisor and checks its answers, its ledger and the errors it throws.
 * The main path runs from spawn through completion, the host's report, wake, delivery and
 * acknowledgement to the close, and each step needs the identifiers issued by the ones before it.
 * Other tests leave that path by using up the attempts, timing out, closing early or sending bad
 * input. Answers with an empty payload mean that there is nothing to do now, while an exception
 * means that the event was refused.
 */
#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include "SubagentLifecycleSupervisorFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using namespace tessory::collaboration;
using namespace tessory::collaboration::subagenttest;
using SubagentWake = SubagentParentWakeState;
using BridgeFault = SubagentCompletionBridgeErrorCase;
using SupervisorResponseKind = SubagentLifecycleHostResponse::Kind;

// Compares the ledger entry and the public projection for the same stage, since the two must not
// tell a caller different things.
TEST(SubagentLifecycleSupervisorTest, EachStageHasItsWakeState) {
    for (const auto& stage : supervisorStages()) {
        SupervisorDriver driver;
        stage.reach(driver);
        EXPECT_EQ(driver.entry().wakeState, stage.wake) << stage.name;
        const auto projection = driver.supervisor.projection(kReference);
        EXPECT_EQ(projection.wakeState, stage.wake) << stage.name;
        // The check goes one way only: a wake in recovery implies the flag, but the flag is not
        // said to imply the wake state.
        if (stage.wake == SubagentWake::recoveryRequired) {
            EXPECT_TRUE(projection.requiresRecovery) << stage.name;
        }
    }
}

TEST(SubagentLifecycleSupervisorTest, TheRegularRoadOfOneChild) {
    SupervisorDriver driver;
    // Sent directly instead of through spawn, because the driver's step drops the response that is
    // examined here.
    const auto spawned = driver.send(Event::registerSpawn({kReference, std::string(kName), at(10)}));
    EXPECT_EQ(spawned.kind(), SupervisorResponseKind::spawnRegistered);
    EXPECT_EQ(spawned.payload<SubagentLifecyclePublicProjection>(),
              (SubagentLifecyclePublicProjection{SubagentChildExecutionState::spawned,
                                                 SubagentCompletionDeliveryState::none, false, SubagentWake::none, false, 0,
                                                 false}));
    driver.wait();
    EXPECT_TRUE(driver.entry().parentWaiterRegistered);

    const auto ingested = driver.send(Event::ingestCompletion(completionEvent()));
    const auto& completion = ingested.payload<SubagentCompletionIngestedResponse>();
    EXPECT_FALSE(completion.duplicateSuppressed);
    // The completion alone does not make a wake pending. That takes the host's own report,
    // observed further down.
    EXPECT_FALSE(completion.parentWakePending);
    EXPECT_EQ(driver.entry().receiptID, completion.receipt.receiptID);
    EXPECT_EQ(driver.entry().idempotencyKey, completion.receipt.idempotencyKey);
    // Sending the identical completion again is accepted and flagged, so a host may repeat it when
    // unsure. A different completion for the same child is an error, as a later test shows.
    const auto again = driver.send(Event::ingestCompletion(completionEvent()));
    EXPECT_TRUE(again.payload<SubagentCompletionIngestedResponse>().duplicateSuppressed);

    // Before the host's report there is no wake to prepare.
    EXPECT_FALSE(driver.send(Event::prepareParentWake(actionAt(25))).payload<std::optional<SubagentParentWakeRequest>>());
    // The receipt identifier must be the one issued with the completion; this event creates the
    // wake identifier and sets the wake to pending.
    const auto observed = driver.send(Event::observeHostCompletion({kReference, driver.receiptID(), "host-completion", at(30)}));
    EXPECT_FALSE(observed.payload<SubagentHostCompletionObservedResponse>().duplicateSuppressed);
    const auto wakeID = *driver.entry().wakeID;
    EXPECT_EQ(wakeID.size(), 36u);
    // A prefix of 14 characters, 20 digits of the key and the ending -1 make the 36 counted above.
    // As it is derived from the key, a repeated report leads to the same wake.
    EXPECT_EQ(wakeID, "subagent-wake-" + completion.receipt.idempotencyKey.rawValue.substr(0, 20) + "-1");
    const auto repeated = driver.send(Event::observeHostCompletion({kReference, driver.receiptID(), "host-completion", at(30)}));
    EXPECT_TRUE(repeated.payload<SubagentHostCompletionObservedResponse>().duplicateSuppressed);
    EXPECT_EQ(driver.entry().wakeID, wakeID);

    EXPECT_EQ(supervisorErrorOf([&] { driver.prepare(); }), failure(SupervisorCase::invalidTransition))
        << "the wake is only pending";
    driver.issueWake();
    ASSERT_TRUE(driver.wake);
    // The request carries the time of the prepare event, 35, and not that of the host's report at
    // 30.
    EXPECT_EQ(*driver.wake, SubagentParentWakeRequest::make(wakeID, std::string(kParent), std::string(kChild),
                                                            driver.receiptID(), completion.receipt.idempotencyKey, at(35)));
    // A wake is handed out once. Asking again at 36 gives an empty answer, so two callers cannot
    // both wake the parent, while the same question dated 20 lies before the recorded 35 and is
    // refused.
    EXPECT_FALSE(driver.send(Event::prepareParentWake(actionAt(36))).payload<std::optional<SubagentParentWakeRequest>>());
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::prepareParentWake(actionAt(20))); }),
              failure(SupervisorCase::invalidTransition));

    driver.prepare();
    ASSERT_TRUE(driver.attempt);
    EXPECT_EQ(driver.attempt->wakeID, wakeID);
    // Right in all but the wake identifier, which shows that a confirmation has to match the wake
    // as well as the attempt. The refusal changes nothing, so the correct confirmation still
    // succeeds afterwards.
    auto otherWake = driver.transport();
    otherWake.wakeID = "subagent-wake-other";
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::confirmTransportDelivered(otherWake)); }),
              failure(SupervisorCase::invalidTransition));
    driver.confirm();
    const auto first = driver.send(Event::ingestAcknowledgement(driver.acknowledgement()));
    const auto second = driver.send(Event::ingestAcknowledgement(driver.acknowledgement()));
    // A repeated acknowledgement gets an equal answer and carries no duplicate flag, so the sender
    // cannot tell the two apart.
    EXPECT_EQ(first, second);
    EXPECT_EQ(driver.entry().wakeState, SubagentWake::acknowledged);
    // At 70 the retry delay after 40 has passed, so the refusal is due to the acknowledgement and
    // not to the waiting time.
    EXPECT_EQ(supervisorErrorOf([&] { driver.prepare(70); }), failure(SupervisorCase::invalidTransition));
    EXPECT_EQ(supervisorErrorOf([&] { driver.confirm(); }), failure(SupervisorCase::invalidTransition));

    const auto closed = driver.send(Event::closeChild(actionAt(70)));
    EXPECT_EQ(closed.payload<SubagentCompletionCloseDecision>(), SubagentCompletionCloseDecision::closed);
    // Closing keeps the entry, so the child's final state can still be looked up.
    EXPECT_EQ(driver.supervisor.ledger().size(), 1u);
}

// Before the mend the wake stayed issued while the bridge required recovery,
// and every snapshot from then on was refused.
TEST(SubagentLifecycleSupervisorTest, AttemptsUsedUpTakeTheWakeIntoRecoveryAndTheSnapshotRestores) {
    SupervisorDriver driver;
    driver.spawn(), driver.wait(), driver.complete(), driver.observe(), driver.issueWake();
    driver.prepare(40);
    // Exactly 40 plus 30: an attempt is granted as soon as the delay has passed in full, without
    // needing a later time.
    driver.prepare(70);
    EXPECT_EQ(driver.entry().wakeState, SubagentWake::issued);
    // Both attempts are used up, which is answered with an empty payload and not an exception. The
    // time 71 is also before 100, when a retry after 70 would be due, so the exhausted count takes
    // effect ahead of the waiting time.
    const auto response = driver.send(Event::prepareDelivery(actionAt(71)));
    EXPECT_FALSE(response.payload<std::optional<SubagentCompletionDeliveryAttempt>>());
    EXPECT_EQ(driver.entry().wakeState, SubagentWake::recoveryRequired);
    // An empty answer can still change the entry: here the move into recovery is recorded with its
    // own time.
    EXPECT_EQ(driver.entry().updatedAt, at(71));
    const auto restored = SubagentLifecycleSupervisor::restore(driver.supervisor.snapshot());
    // An entry already in recovery comes back unchanged, because a restore has nothing left to
    // move.
    EXPECT_EQ(restored.ledger(), driver.supervisor.ledger());

    // Waiting for the retry time changes nothing, not even the time.
    SupervisorDriver waiting;
    waiting.spawn(), waiting.wait(), waiting.complete(), waiting.observe(), waiting.issueWake(), waiting.prepare(40);
    // A copy, not a reference; a reference would compare the entry with itself after the next
    // call.
    const auto before = waiting.entry();
    // The next attempt is due at 70, so 50 is too early. The driver stores the empty answer, which
    // clears the attempt it had from 40.
    waiting.prepare(50);
    EXPECT_FALSE(waiting.attempt);
    EXPECT_EQ(waiting.entry(), before);
}

TEST(SubagentLifecycleSupervisorTest, TheIdentifierRuleIsStrictAndComesFirst) {
    // Narrower than the rule for the completion records: 128 bytes at most, and no space, slash or
    // non-ASCII letter even inside, while dot, underscore, colon and hyphen pass.
    for (const auto& [identifier, safe] : std::vector<std::pair<std::string, bool>>{
             {std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"", false}, {"a b", false},
             {"a/b", false}, {"caf\xC3\xA9", false}, {"a.b_c:d-e", true}}) {
        EXPECT_EQ(SubagentLifecycleSupervisor::isSafeIdentifier(identifier), safe) << identifier;
    }
    SupervisorDriver driver;
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::registerSpawn({kReference, "a name", at(1)})); }),
              failure(SupervisorCase::invalidIdentity));
    // For a spawn a time that is not finite counts as a bad identity; for the other events below
    // it is an invalid transition.
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::registerSpawn({kReference, "n", kNotFinite})); }),
              failure(SupervisorCase::invalidIdentity));
    EXPECT_TRUE(driver.supervisor.completionBridge().ledger().empty()) << "nothing reached the bridge";
    // No child is registered, yet the error concerns the time: it is checked before the child is
    // looked up. With a finite time the same event gives unknownChild.
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::registerParentWaiter({kReference, kNotFinite})); }),
              failure(SupervisorCase::invalidTransition));
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::registerParentWaiter({kReference, at(1)})); }),
              failure(SupervisorCase::unknownChild));
    // The form of the identifiers is also checked before the lookup, otherwise this would be
    // reported as an unknown child.
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::registerParentWaiter({{"bad parent", "c"}, at(1)})); }),
              failure(SupervisorCase::invalidIdentity));
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::markTimedOut(actionAt(kNotFinite.secondsSinceReferenceDate))); }),
              failure(SupervisorCase::invalidTransition));
    // Malformed and unknown events can be built and sent like others, and they are told apart by
    // their errors.
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::malformed()); }), failure(SupervisorCase::malformedEvent));
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::unknown()); }), failure(SupervisorCase::unknownEvent));
    EXPECT_EQ(Event::malformed(), Event::malformed());
    // Equality covers the payload, so a difference of a thousandth in the time makes two events
    // unequal.
    EXPECT_NE(Event::prepareDelivery(actionAt(1)), Event::prepareDelivery(actionAt(1.001)));
}

TEST(SubagentLifecycleSupervisorTest, RefusalsLeaveTheSupervisorsLedgerAsItWas) {
    SupervisorDriver driver;
    driver.spawn();
    // The repeated spawn is caught by the supervisor itself, as the plain failure without a bridge
    // case shows.
    EXPECT_EQ(supervisorErrorOf([&] { driver.spawn(); }), failure(SupervisorCase::duplicateSpawn));
    EXPECT_EQ(driver.supervisor.ledger().size(), 1u);
    auto misnamed = completionEvent();
    misnamed.childName = "someone";
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::ingestCompletion(misnamed)); }),
              failure(SupervisorCase::identityMismatch));
    // The wrong name is refused before the completion is passed on; otherwise the bridge would
    // already hold this child as completed.
    EXPECT_EQ(driver.supervisor.completionBridge().ledger().front().childExecutionState,
              SubagentChildExecutionState::spawned);
    EXPECT_EQ(supervisorErrorOf([&] { driver.observe(); }), failure(SupervisorCase::invalidTransition))
        << "no receipt yet";
    driver.complete();
    const auto receiptID = *driver.entry().receiptID;
    // Here the supervisor passes the event on and the bridge finds the conflict with the
    // completion it has kept, so the failure carries the bridge's case.
    EXPECT_EQ(supervisorErrorOf([&] { driver.send(Event::ingestCompletion(completionEvent("another"))); }),
              bridgeFailure(BridgeFault::conflictingCompletion));
    // The first completion stands: the refused one must not replace the receipt that the host may
    // already know.
    EXPECT_EQ(driver.entry().receiptID, receiptID);
    EXPECT_EQ(supervisorErrorOf([&] {
                  driver.send(Event::observeHostCompletion({kReference, "subagent-receipt-other", "h", at(30)}));
              }),
              failure(SupervisorCase::invalidTransition));

    SupervisorDriver timedOut;
    timedOut.spawn();
    timedOut.send(Event::markTimedOut(actionAt(15)));
    EXPECT_TRUE(timedOut.supervisor.projection(kReference).requiresRecovery);
    // After a timeout the child accepts neither a waiter nor a late completion. Both refusals come
    // from the bridge.
    EXPECT_EQ(supervisorErrorOf([&] { timedOut.wait(); }), bridgeFailure(BridgeFault::invalidTransition));
    EXPECT_EQ(supervisorErrorOf([&] { timedOut.complete(); }), bridgeFailure(BridgeFault::invalidTransition));
}

TEST(SubagentLifecycleSupervisorTest, CloseAndRecovery) {
    SupervisorDriver delivering;
    delivering.spawn(), delivering.wait(), delivering.complete(), delivering.observe(), delivering.issueWake(),
        delivering.prepare();
    // An attempt is prepared but not acknowledged, so the close does not answer closed: the result
    // may or may not have reached the parent.
    EXPECT_EQ(delivering.send(Event::closeChild(actionAt(45))).payload<SubagentCompletionCloseDecision>(),
              SubagentCompletionCloseDecision::recoveryRequired);
    EXPECT_EQ(delivering.entry().wakeState, SubagentWake::recoveryRequired);
    // Copied before the recovery so that the identifier afterwards can be compared with it.
    const auto wakeID = delivering.entry().wakeID;
    const auto recovered = delivering.send(Event::recoverAfterRestart(actionAt(46)));
    EXPECT_EQ(recovered.payload<SubagentLifecycleRecoveryOutcome>(),
              (SubagentLifecycleRecoveryOutcome{SubagentCompletionRecoveryDecision::resumedDeliveryPending, SubagentWake::pending}));
    // Recovery makes the wake pending again under the same identifier, so the resumed delivery
    // still belongs to the wake the parent may have seen.
    EXPECT_EQ(delivering.entry().wakeID, wakeID);

    SupervisorDriver quiet;
    quiet.spawn();
    // Nothing was completed or delivered, so the child can be closed outright and the wake stays
    // none.
    EXPECT_EQ(quiet.send(Event::closeChild(actionAt(12))).payload<SubagentCompletionCloseDecision>(),
              SubagentCompletionCloseDecision::closed);
    EXPECT_EQ(quiet.entry().wakeState, SubagentWake::none);
    const auto outcome = quiet.send(Event::recoverAfterRestart(actionAt(13)));
    EXPECT_EQ(outcome.payload<SubagentLifecycleRecoveryOutcome>().wakeState, SubagentWake::none);
    // Even a recovery that leaves the wake at none moves the entry's time from 12 to 13, unlike a
    // delivery request that comes too early.
    EXPECT_EQ(quiet.entry().updatedAt, at(13));
}

TEST(SubagentLifecycleSupervisorTest, ResponsesWithoutAPayloadAreDistinct) {
    const auto noWake = SubagentLifecycleHostResponse::parentWakePrepared(std::nullopt);
    const auto noAttempt = SubagentLifecycleHostResponse::deliveryPrepared(std::nullopt);
    // Both hold an empty optional, so it is the kind that makes them unequal. Comparing payloads
    // alone would confuse no wake with no attempt.
    EXPECT_NE(noWake, noAttempt);
    EXPECT_EQ(noWake, SubagentLifecycleHostResponse::parentWakePrepared(std::nullopt));
    // The same holds for answers with a default payload: what happened is part of the value.
    EXPECT_NE(SubagentLifecycleHostResponse::spawnRegistered({}), SubagentLifecycleHostResponse::timeoutRecorded({}));
}

TEST(SubagentLifecycleSupervisorTest, JsonFormsOfTheLifecycleRecords) {
    using tessory::platform::JsonReadError;
    using tessory::platform::JsonValueReader;
    // Only the exact raw string is read. The enumerator's C++ spelling, another capital letter and
    // empty text give an empty optional.
    for (const auto& [raw, state] : std::vector<std::pair<std::string, std::optional<SubagentWake>>>{
             {"recovery_required", SubagentWake::recoveryRequired}, {"recoveryRequired", std::nullopt}, {"Pending", std::nullopt},
             {"", std::nullopt}}) {
        EXPECT_EQ(tessory::platform::fromRaw<SubagentWake>(raw), state) << raw;
    }
    const auto key = SubagentCompletionIdempotencyKey::make("p", "c", "n", subagentCompletionDigest("x"));
    const auto request = SubagentParentWakeRequest::make(subagentWakeID(key), "p", "c", subagentReceiptID(key), key, at(3));
    // The caller passes no schema version; make puts it in.
    EXPECT_EQ(request.schemaVersion, "tessory.subagent_parent_wake.v1");
    const auto json = toJson(request);
    std::vector<std::string> keys;
    for (const auto& [name, value] : json.items()) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "wakeID", "parentTaskID", "childTaskID", "receiptID",
                                              "idempotencyKey", "createdAt"}));
    // The key is nested as an object of its own and not flattened into a string, which is why one
    // of its parts can be removed below.
    EXPECT_TRUE(json["idempotencyKey"].is_object());
    auto tree = nlohmann::json::parse(json.dump());
    tree["schemaVersion"] = "something else";
    // The reader does not judge the schema version but returns the text it found, so a caller who
    // cares has to compare it.
    EXPECT_EQ(readSubagentParentWakeRequest(JsonValueReader(tree)).schemaVersion, "something else");
    // A gap inside the nested key fails the whole request, so no request with a half-filled key
    // comes out of the reader.
    tree["idempotencyKey"].erase("rawValue");
    EXPECT_THROW(readSubagentParentWakeRequest(JsonValueReader(tree)), JsonReadError);

    // Equal references fall together in the set, while parent and child in exchanged places count
    // as another reference, leaving two of the three.
    const std::unordered_set<SubagentLifecycleReference> references{{"p", "c"}, {"p", "c"}, {"c", "p"}};
    EXPECT_EQ(references.size(), 2u);
    // An extra key is ignored, but leaving out childTaskID makes the read fail.
    auto reference = nlohmann::json::parse(R"({"parentTaskID":"p","childTaskID":"c","extra":1})");
    EXPECT_EQ(readSubagentLifecycleReference(JsonValueReader(reference)), (SubagentLifecycleReference{"p", "c"}));
    reference.erase("childTaskID");
    EXPECT_THROW(readSubagentLifecycleReference(JsonValueReader(reference)), JsonReadError);

    SupervisorDriver driver;
    driver.spawn();
    // A timed-out child gives a wake state whose raw form differs from its enumerator name, so the
    // round trip would show a mix-up of the two.
    driver.send(Event::markTimedOut(actionAt(15)));
    const auto projection = driver.supervisor.projection(kReference);
    const auto projectionTree = nlohmann::json::parse(toJson(projection).dump());
    EXPECT_EQ(projectionTree["wakeState"], "recovery_required");
    EXPECT_EQ(readSubagentLifecyclePublicProjection(JsonValueReader(projectionTree)), projection);
}

} // namespace
