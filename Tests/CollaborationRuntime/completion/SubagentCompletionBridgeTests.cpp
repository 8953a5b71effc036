#include "CollaborationRuntime/completion/SubagentCompletionBridge.hpp"

#include "SubagentCompletionBridgeFixture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tessory::collaboration;
using namespace tessory::collaboration::subagenttest;
using tessory::platform::toRaw;
using BridgeFault = SubagentCompletionBridgeErrorCase;
using SubagentChild = SubagentChildExecutionState;
using SubagentDelivery = SubagentCompletionDeliveryState;
using RetryKind = SubagentCompletionRetryDecision::Kind;

// "child/delivery", then ";" and the call's own answer where it has one, or
// the raw value of the error it threw.
template <class Call>
std::string bridgeOutcomeOf(SubagentCompletionBridge& bridge, Call&& call) {
    std::string answer;
    try {
        answer = call();
    } catch (const SubagentCompletionBridgeError& error) {
        return error.what();
    }
    const auto& entry = bridge.ledger().front();
    std::string outcome = std::string(toRaw(entry.childExecutionState)) + "/" + std::string(toRaw(entry.deliveryState));
    return answer.empty() ? outcome : outcome + ";" + answer;
}

std::string bridgeTableReceiptID(const SubagentCompletionBridge& bridge) {
    const auto& entry = bridge.ledger().front();
    return entry.receipt ? entry.receipt->receiptID : "subagent-receipt-none";
}

std::string bridgeTableAttemptID(const SubagentCompletionBridge& bridge) {
    return bridge.ledger().front().activeAttemptID.value_or("subagent-attempt-none");
}

struct BridgeOperation {
    std::string name;
    std::function<std::string(SubagentCompletionBridge&)> call;
};

std::vector<BridgeOperation> bridgeChildSideOperations() {
    return {
        {"markAwaitingCompletion",
         [](SubagentCompletionBridge& bridge) {
             bridge.markAwaitingCompletion(kParent, kChild, at(200));
             return std::string();
         }},
        {"ingest",
         [](SubagentCompletionBridge& bridge) {
             const auto outcome = bridge.ingest(completionEvent());
             return std::string(outcome.wasDuplicate ? "duplicate" : "");
         }},
        {"markTimedOut",
         [](SubagentCompletionBridge& bridge) {
             bridge.markTimedOut(kParent, kChild, at(200));
             return std::string();
         }},
        {"markFailed",
         [](SubagentCompletionBridge& bridge) {
             bridge.markFailed(kParent, kChild, at(200));
             return std::string();
         }},
        {"markCancelled",
         [](SubagentCompletionBridge& bridge) {
             bridge.markCancelled(kParent, kChild, at(200));
             return std::string();
         }},
        {"close", [](SubagentCompletionBridge& bridge) { return std::string(toRaw(bridge.close(kParent, kChild, at(200)))); }},
        {"recover",
         [](SubagentCompletionBridge& bridge) { return std::string(toRaw(bridge.recover(kParent, kChild, at(200)))); }},
    };
}

std::vector<BridgeOperation> bridgeDeliverySideOperations() {
    return {
        {"observeHostCompletion",
         [](SubagentCompletionBridge& bridge) {
             bridge.observeHostCompletion(kParent, kChild, bridgeTableReceiptID(bridge), "host-completion", at(30));
             return std::string();
         }},
        {"prepareNextDelivery",
         [](SubagentCompletionBridge& bridge) {
             const auto attempt = bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(45));
             return attempt ? "attempt " + std::to_string(attempt->attemptNumber) : std::string("nothing");
         }},
        {"confirmTransportDelivered",
         [](SubagentCompletionBridge& bridge) {
             bridge.confirmTransportDelivered(kParent, kChild, bridgeTableReceiptID(bridge), bridgeTableAttemptID(bridge), "wake-1",
                                              "host-transport", at(50));
             return std::string();
         }},
        {"acknowledge",
         [](SubagentCompletionBridge& bridge) {
             bridge.acknowledge(kParent, kChild, bridgeTableReceiptID(bridge), bridgeTableAttemptID(bridge), "wake-1",
                                "host-transport", "host-ingestion", at(60));
             return std::string();
         }},
    };
}

void expectBridgeTable(const std::vector<BridgeOperation>& operations,
                 const std::map<std::string, std::vector<std::string>>& expected) {
    for (const auto& stage : bridgeStages()) {
        const auto row = expected.find(stage.name);
        ASSERT_NE(row, expected.end()) << stage.name;
        ASSERT_EQ(row->second.size(), operations.size()) << stage.name;
        for (std::size_t column = 0; column < operations.size(); ++column) {
            auto bridge = bridgeWithDefaults();
            stage.reach(bridge);
            const auto before = bridge.ledger();
            const auto outcome = bridgeOutcomeOf(bridge, [&] { return operations[column].call(bridge); });
            EXPECT_EQ(outcome, row->second[column]) << stage.name << " then " << operations[column].name;
            // A refusal changes nothing.
            if (outcome.find('/') == std::string::npos) {
                EXPECT_EQ(bridge.ledger(), before) << stage.name;
            }
        }
    }
}

TEST(SubagentCompletionBridgeTest, ChildSideTransitions) {
    const std::string inv = "invalid_transition";
    expectBridgeTable(bridgeChildSideOperations(),
                {
                    {"spawned",
                     {"awaiting_completion/none", "completed/none", "timed_out/recovery_required", "failed/none",
                      "cancelled/none", "cancelled/none;closed", "spawned/none;no_action"}},
                    {"awaiting",
                     {"awaiting_completion/none", "completed/none", "timed_out/recovery_required", "failed/none",
                      "cancelled/none", "cancelled/none;closed", "awaiting_completion/none;no_action"}},
                    {"completed",
                     {"completed/none", "completed/none;duplicate", inv, inv, inv, "completed/none;closed",
                      "completed/none;no_action"}},
                    {"pending",
                     {"completed/delivery_pending", "completed/delivery_pending;duplicate", inv, inv, inv,
                      "completed/recovery_required;recovery_required", "completed/delivery_pending;no_action"}},
                    {"prepared",
                     {"completed/delivery_prepared", "completed/delivery_prepared;duplicate", inv, inv, inv,
                      "completed/recovery_required;recovery_required", "completed/delivery_prepared;no_action"}},
                    {"delivered",
                     {"completed/delivered", "completed/delivered;duplicate", inv, inv, inv,
                      "completed/recovery_required;recovery_required", "completed/delivered;no_action"}},
                    {"acknowledged",
                     {"completed/acknowledged", "completed/acknowledged;duplicate", inv, inv, inv,
                      "completed/acknowledged;closed", "completed/acknowledged;no_action"}},
                    {"completedRecovery",
                     {"completed/recovery_required", "completed/recovery_required;duplicate", inv, inv, inv,
                      "completed/recovery_required;recovery_required",
                      "completed/delivery_pending;resumed_delivery_pending"}},
                    {"timedOut",
                     {inv, inv, inv, inv, inv, "timed_out/recovery_required;recovery_required",
                      "awaiting_completion/none;resumed_awaiting_completion"}},
                    {"failed", {inv, inv, inv, inv, inv, "failed/none;closed", "failed/none;no_action"}},
                    {"cancelled", {inv, inv, inv, inv, inv, "cancelled/none;closed", "cancelled/none;no_action"}},
                });
}

TEST(SubagentCompletionBridgeTest, DeliverySideTransitions) {
    const std::string ack = "invalid_acknowledgement";
    const std::string stale = "stale_host_evidence";
    const std::string inv = "invalid_transition";
    expectBridgeTable(bridgeDeliverySideOperations(),
                {
                    {"spawned", {ack, inv, ack, ack}},
                    {"awaiting", {ack, inv, ack, ack}},
                    {"completed", {"completed/delivery_pending", inv, stale, stale}},
                    {"pending",
                     {"completed/delivery_pending", "completed/delivery_prepared;attempt 1", stale, stale}},
                    {"prepared",
                     {"completed/delivery_prepared", "completed/delivery_prepared;nothing", "completed/delivered",
                      stale}},
                    {"delivered",
                     {"completed/delivered", "completed/delivered;nothing", "completed/delivered",
                      "completed/acknowledged"}},
                    {"acknowledged",
                     {"completed/acknowledged", "completed/acknowledged;nothing", "completed/acknowledged",
                      "completed/acknowledged"}},
                    {"completedRecovery",
                     {"completed/recovery_required", "completed/recovery_required;nothing", inv, stale}},
                    {"timedOut", {ack, inv, ack, ack}},
                    {"failed", {ack, inv, ack, ack}},
                    {"cancelled", {ack, inv, ack, ack}},
                });
}

TEST(SubagentCompletionBridgeTest, RegistrationRefusesMalformedIdentitiesAndRepeats) {
    auto bridge = bridgeWithDefaults();
    bridge.registerSpawn("p", "c", "n", at(1));
    EXPECT_EQ(bridgeErrorOf([&] { bridge.registerSpawn("p", "c", "other", at(2)); }), BridgeFault::duplicateChild);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.registerSpawn("q", "c", "n", at(2)); }), std::nullopt);
    for (const auto& name : {std::string(257, 'n'), std::string("n "), std::string()}) {
        EXPECT_EQ(bridgeErrorOf([&] { bridge.registerSpawn("p", "d", name, at(2)); }), BridgeFault::invalidIdentifier);
    }
    EXPECT_EQ(bridgeErrorOf([&] { bridge.registerSpawn("p", "d", "n", kNaN); }), BridgeFault::invalidIdentifier);
    EXPECT_EQ(bridge.ledger().size(), 2u);
}

TEST(SubagentCompletionBridgeTest, CanonicallyEquivalentSpellingsNameOneChild) {
    auto bridge = bridgeWithDefaults();
    bridge.registerSpawn("caf\xC3\xA9", "child", "n\xC3\xA9", at(1));
    EXPECT_EQ(bridgeErrorOf([&] { bridge.registerSpawn("cafe\xCC\x81", "child", "n", at(1)); }), BridgeFault::duplicateChild);
    const SubagentCompletionEvent decomposed{"cafe\xCC\x81", "child", "ne\xCC\x81", "text", at(2)};
    const auto first = bridge.ingest(decomposed);
    const SubagentCompletionEvent composed{"caf\xC3\xA9", "child", "n\xC3\xA9", "text", at(3)};
    const auto second = bridge.ingest(composed);
    EXPECT_TRUE(second.wasDuplicate);
    EXPECT_EQ(second.receipt.idempotencyKey, first.receipt.idempotencyKey);
    EXPECT_EQ(first.receipt.idempotencyKey,
              SubagentCompletionIdempotencyKey::make("caf\xC3\xA9", "child", "n\xC3\xA9", subagentCompletionDigest("text")));
}

TEST(SubagentCompletionBridgeTest, IngestionAcceptsOneCompletion) {
    auto bridge = bridgeWithDefaults();
    reachAwaiting(bridge);
    auto otherName = completionEvent();
    otherName.childName = "someone";
    EXPECT_EQ(bridgeErrorOf([&] { bridge.ingest(otherName); }), BridgeFault::identityMismatch);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.ingest(completionEvent(std::string(kPayload), 5)); }), BridgeFault::invalidTransition)
        << "before the registration";
    EXPECT_EQ(bridgeErrorOf([&] { bridge.ingest(completionEvent(std::string(kPayload), kNaN.secondsSinceReferenceDate)); }),
              BridgeFault::invalidTransition);

    const auto first = bridge.ingest(completionEvent());
    EXPECT_FALSE(first.wasDuplicate);
    EXPECT_FALSE(first.shouldWakeParent);
    EXPECT_EQ(first.receipt.createdAt, at(20));
    const auto later = bridge.ingest(completionEvent(std::string(kPayload), 25));
    EXPECT_TRUE(later.wasDuplicate);
    EXPECT_EQ(later.receipt, first.receipt) << "the stored receipt keeps the first time";
    EXPECT_EQ(bridgeErrorOf([&] { bridge.ingest(completionEvent("another result")); }), BridgeFault::conflictingCompletion);

    // Still a duplicate once acknowledged, answered with the receipt as it stands.
    auto acknowledged = bridgeWithDefaults();
    reachAcknowledged(acknowledged);
    const auto repeat = acknowledged.ingest(completionEvent());
    EXPECT_TRUE(repeat.wasDuplicate);
    EXPECT_EQ(repeat.receipt.deliveryState, SubagentDelivery::acknowledged);

    // A closed child takes no first completion.
    auto closed = bridgeWithDefaults();
    reachAwaiting(closed);
    closed.close(kParent, kChild, at(12));
    EXPECT_EQ(bridgeErrorOf([&] { closed.ingest(completionEvent()); }), BridgeFault::invalidTransition);
}

TEST(SubagentCompletionBridgeTest, AttemptsAreSpacedAndBounded) {
    auto bridge = bridgeWithDefaults();
    reachCompleted(bridge);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.prepareNextDelivery(kParent, kChild, "w", at(40)); }), BridgeFault::invalidTransition);
    bridge.observeHostCompletion(kParent, kChild, receiptIDOf(bridge), "host", at(30));
    EXPECT_EQ(bridge.retryDecision(kParent, kChild, at(30)), SubagentCompletionRetryDecision::initialDelivery(1));

    const auto first = bridge.prepareNextDelivery(kParent, kChild, "w1", at(40));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->attemptNumber, 1);
    EXPECT_EQ(first->completionPayload, kPayload);
    EXPECT_EQ(first->attemptID, subagentAttemptID(first->receiptID, 1, "w1"));
    EXPECT_EQ(bridge.ledger().front().nextRetryAt, at(70));
    EXPECT_EQ(bridge.retryDecision(kParent, kChild, at(50)), SubagentCompletionRetryDecision::wait(at(70)));
    EXPECT_FALSE(bridge.prepareNextDelivery(kParent, kChild, "w1", at(50)));

    const auto second = bridge.prepareNextDelivery(kParent, kChild, "w2", at(70));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->attemptNumber, 2);
    EXPECT_NE(second->attemptID, first->attemptID);
    const auto third = bridge.prepareNextDelivery(kParent, kChild, "w2", at(100));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->attemptNumber, 3);
    EXPECT_FALSE(bridge.ledger().front().nextRetryAt);
    EXPECT_EQ(bridge.retryDecision(kParent, kChild, at(500)), SubagentCompletionRetryDecision::recoveryRequired());
    EXPECT_FALSE(bridge.prepareNextDelivery(kParent, kChild, "w2", at(101)));
    EXPECT_EQ(bridge.ledger().front().deliveryState, SubagentDelivery::recoveryRequired);
    EXPECT_EQ(bridge.ledger().front().receipt->deliveryState, SubagentDelivery::recoveryRequired);

    // Recovery keeps the count, so the next decision is recovery again.
    EXPECT_EQ(bridge.recover(kParent, kChild, at(102)), SubagentCompletionRecoveryDecision::resumedDeliveryPending);
    EXPECT_EQ(bridge.ledger().front().deliveryAttemptCount, 3);
    EXPECT_EQ(bridge.retryDecision(kParent, kChild, at(103)), SubagentCompletionRetryDecision::recoveryRequired());
}

TEST(SubagentCompletionBridgeTest, OneAttemptAndNoDelay) {
    SubagentCompletionBridge single(SubagentCompletionBridgeConfiguration::make(1, 30));
    reachPending(single);
    ASSERT_TRUE(single.prepareNextDelivery(kParent, kChild, "w", at(40)));
    EXPECT_FALSE(single.ledger().front().nextRetryAt);
    EXPECT_FALSE(single.prepareNextDelivery(kParent, kChild, "w", at(41)));
    EXPECT_EQ(single.ledger().front().deliveryState, SubagentDelivery::recoveryRequired);

    SubagentCompletionBridge immediate(SubagentCompletionBridgeConfiguration::make(2, 0));
    reachPending(immediate);
    ASSERT_TRUE(immediate.prepareNextDelivery(kParent, kChild, "w", at(40)));
    const auto again = immediate.prepareNextDelivery(kParent, kChild, "w", at(40));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->attemptNumber, 2);
}

TEST(SubagentCompletionBridgeTest, HostEvidenceMustMatchWhatTheEntryRecords) {
    auto bridge = bridgeWithDefaults();
    reachPrepared(bridge);
    const auto receiptID = receiptIDOf(bridge);
    const auto firstAttempt = attemptIDOf(bridge);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, receiptID, firstAttempt, "wake-1", "t", at(39)); }),
              BridgeFault::invalidTransition)
        << "before the attempt";
    ASSERT_TRUE(bridge.prepareNextDelivery(kParent, kChild, "wake-1", at(70)));
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, receiptID, firstAttempt, "wake-1", "t", at(71)); }),
              BridgeFault::staleHostEvidence)
        << "an earlier attempt";
    const auto attempt = attemptIDOf(bridge);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, receiptID, attempt, "wake-2", "t", at(71)); }),
              BridgeFault::staleHostEvidence);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, "subagent-receipt-x", attempt, "wake-1", "t", at(71)); }),
              BridgeFault::invalidAcknowledgement);
    bridge.confirmTransportDelivered(kParent, kChild, receiptID, attempt, "wake-1", "t", at(71));
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, receiptID, attempt, "wake-1", "t", at(71)); }),
              std::nullopt);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.confirmTransportDelivered(kParent, kChild, receiptID, attempt, "wake-1", "t", at(72)); }),
              BridgeFault::staleHostEvidence);

    EXPECT_EQ(bridgeErrorOf([&] { bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "t", "i", at(70)); }),
              BridgeFault::invalidTransition)
        << "before the transport";
    EXPECT_EQ(bridgeErrorOf([&] { bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "t", "i", kNotFinite); }),
              BridgeFault::invalidAcknowledgement);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "other", "i", at(80)); }),
              BridgeFault::staleHostEvidence);
    bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "t", "i", at(80));
    const auto projection = bridge.projection(kParent, kChild);
    EXPECT_FALSE(projection.hasRetainedCompletion);
    EXPECT_TRUE(projection.hasReceipt);
    EXPECT_FALSE(bridge.ledger().front().nextRetryAt);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "t", "i", at(80)); }),
              std::nullopt);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.acknowledge(kParent, kChild, receiptID, attempt, "wake-1", "t", "j", at(80)); }),
              BridgeFault::staleHostEvidence);

    auto early = bridgeWithDefaults();
    reachCompleted(early);
    EXPECT_EQ(bridgeErrorOf([&] { early.observeHostCompletion(kParent, kChild, receiptIDOf(early), "h", at(19)); }),
              BridgeFault::invalidAcknowledgement)
        << "before the completion";
    early.observeHostCompletion(kParent, kChild, receiptIDOf(early), "h", at(30));
    EXPECT_EQ(bridgeErrorOf([&] { early.observeHostCompletion(kParent, kChild, receiptIDOf(early), "h", at(31)); }),
              BridgeFault::staleHostEvidence);
}

TEST(SubagentCompletionBridgeTest, AClosedDeliveryAcceptsNoMoreEvidence) {
    auto bridge = bridgeWithDefaults();
    reachDelivered(bridge);
    EXPECT_EQ(bridge.close(kParent, kChild, at(55)), SubagentCompletionCloseDecision::recoveryRequired);
    EXPECT_EQ(bridge.close(kParent, kChild, at(56)), SubagentCompletionCloseDecision::alreadyClosed);
    EXPECT_EQ(bridgeErrorOf([&] {
                  bridge.acknowledge(kParent, kChild, receiptIDOf(bridge), attemptIDOf(bridge), "wake-1",
                                     "host-transport", "i", at(60));
              }),
              BridgeFault::invalidTransition);
    // Recovery reopens the delivery, keeps the host's report and drops the close.
    EXPECT_EQ(bridge.recover(kParent, kChild, at(57)), SubagentCompletionRecoveryDecision::resumedDeliveryPending);
    const auto& entry = bridge.ledger().front();
    EXPECT_EQ(entry.deliveryState, SubagentDelivery::deliveryPending);
    EXPECT_FALSE(entry.closedAt || entry.activeAttemptID || entry.transportHostEventID || entry.lastAttemptAt);
    EXPECT_EQ(entry.hostCompletionEventID, "host-completion");
    EXPECT_EQ(entry.receipt->deliveryState, SubagentDelivery::deliveryPending);
    EXPECT_EQ(entry.receipt->updatedAt, at(57));
}

TEST(SubagentCompletionBridgeTest, TimeAndLookupChecksComeInTheirOrder) {
    auto bridge = bridgeWithDefaults();
    EXPECT_EQ(bridgeErrorOf([&] { bridge.markTimedOut("p", "c", kNotFinite); }), BridgeFault::unknownChild);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.markFailed("p", "c", kNotFinite); }), BridgeFault::invalidTransition);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.projection("p", "c"); }), BridgeFault::unknownChild);
    EXPECT_EQ(bridgeErrorOf([&] { bridge.retryDecision("p", "c", kNaN); }), BridgeFault::invalidTransition);

    // A timed-out child reopens and can then complete.
    reachAwaiting(bridge);
    bridge.markTimedOut(kParent, kChild, at(15));
    EXPECT_TRUE(bridge.projection(kParent, kChild).requiresRecovery);
    EXPECT_EQ(bridge.recover(kParent, kChild, at(16)), SubagentCompletionRecoveryDecision::resumedAwaitingCompletion);
    EXPECT_FALSE(bridge.ingest(completionEvent()).wasDuplicate);
}

TEST(SubagentCompletionBridgeTest, APreparationWithoutTheTextMarksRecoveryAndSaysSo) {
    auto bridge = bridgeWithDefaults();
    reachPending(bridge);
    // A restored bridge holds no text; its recovery then resumes nothing.
    auto restored = SubagentCompletionBridge::restore(bridge.snapshot());
    EXPECT_EQ(restored.ledger().front().deliveryState, SubagentDelivery::recoveryRequired);
    EXPECT_EQ(restored.recover(kParent, kChild, at(31)), SubagentCompletionRecoveryDecision::noAction);
    EXPECT_FALSE(restored.prepareNextDelivery(kParent, kChild, "w", at(31)));
    EXPECT_EQ(restored.retryDecision(kParent, kChild, at(31)), SubagentCompletionRetryDecision::recoveryRequired());
}

TEST(SubagentCompletionBridgeTest, DebugOutputShowsNoCompletionText) {
    auto bridge = bridgeWithDefaults();
    reachPrepared(bridge);
    const auto mirror = bridge.customMirror();
    EXPECT_EQ(mirror.configuration, bridge.configuration());
    EXPECT_EQ(mirror.metadataSnapshot, bridge.snapshot());
    std::ostringstream printed;
    printed << bridge;
    EXPECT_NE(printed.str().find("metadataSnapshot"), std::string::npos);
    EXPECT_EQ(printed.str().find(kPayload), std::string::npos);
}

} // namespace
