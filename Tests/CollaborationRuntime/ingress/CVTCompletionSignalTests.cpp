#include "CollaborationRuntime/ingress/CVTCompletionSignal.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace tessory::collaboration;
using SignalFault = CVTParentIngestionErrorCase;
using ParentState = CVTParentDeliveryState;

CVTMinimalCompletionSignal signalOf(std::string child, std::string attempt, std::int64_t sequence = 1,
                                    std::string digest = "d") {
    return {"p", std::move(child), std::move(attempt), sequence, std::move(digest), CVTMinimalCompletionStatus::completed,
            "result/location", false};
}

template <class Call>
std::optional<SignalFault> ingestionErrorOf(Call&& call) {
    try {
        call();
    } catch (const CVTParentIngestionError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(CVTCompletionSignalTest, TheDeliveryKeyJoinsItsFiveParts) {
    EXPECT_EQ(signalOf("c", "a1", 3).stableDeliveryKey(), "p:c:a1:3:d");
    EXPECT_EQ(signalOf("c", "a1", -1).stableDeliveryKey(), "p:c:a1:-1:d");
    auto other = signalOf("c", "a1", 3);
    other.status = CVTMinimalCompletionStatus::blocked;
    other.resultLocation.reset();
    other.needsParentDecision = true;
    EXPECT_EQ(other.stableDeliveryKey(), "p:c:a1:3:d");
}

TEST(CVTCompletionSignalTest, EachChildAttemptGetsOneReceipt) {
    CVTParentIngestionLedger ledger("p");
    const auto first = ledger.observe(signalOf("c", "a1"));
    EXPECT_EQ(first.state, ParentState::observed);
    EXPECT_EQ(first.resultLocation, "result/location");
    auto repeat = signalOf("c", "a1");
    repeat.status = CVTMinimalCompletionStatus::failed;
    repeat.resultLocation = "elsewhere";
    repeat.needsParentDecision = true;
    EXPECT_EQ(ledger.observe(repeat), first) << "a duplicate keeps the first location";
    EXPECT_EQ(ingestionErrorOf([&] { ledger.observe(signalOf("c", "a1", 2)); }), SignalFault::conflictingCompletion);
    EXPECT_EQ(ingestionErrorOf([&] { ledger.observe(signalOf("c", "a1", 1, "other")); }), SignalFault::conflictingCompletion);
    ledger.observe(signalOf("c", "a2"));
    auto foreign = signalOf("c", "a1");
    foreign.parentTaskID = "q";
    EXPECT_EQ(ingestionErrorOf([&] { ledger.observe(foreign); }), SignalFault::wrongParent);
    ASSERT_EQ(ledger.receipts().size(), 2u);
    EXPECT_EQ(ledger.receipts().back().attemptID, "a2");
}

// Before the mend the second child got a receipt under the first one's key,
// which the controller then answered as a duplicate and never read.
TEST(CVTCompletionSignalTest, AKeyAnotherChildAttemptHoldsIsRefused) {
    CVTParentIngestionLedger ledger("p");
    const auto first = ledger.observe(signalOf("a:b", "c"));
    const auto second = signalOf("a", "b:c");
    ASSERT_EQ(second.stableDeliveryKey(), first.key);
    EXPECT_EQ(ingestionErrorOf([&] { ledger.observe(second); }), SignalFault::conflictingCompletion);
    EXPECT_EQ(ledger.receipts().size(), 1u);
    EXPECT_EQ(ledger.observe(signalOf("a:b", "c")), first) << "the holder's repeat is still a duplicate";
}

TEST(CVTCompletionSignalTest, ReceiptsMoveOneStepAtATime) {
    CVTParentIngestionLedger ledger("p");
    const auto key = ledger.observe(signalOf("c", "a1")).key;
    EXPECT_EQ(ingestionErrorOf([&] { ledger.markIngested(key); }), SignalFault::invalidTransition);
    EXPECT_EQ(ingestionErrorOf([&] { ledger.acknowledgeAfterParentRead(key); }), SignalFault::invalidTransition);
    EXPECT_EQ(ledger.markDelivered(key).state, ParentState::delivered);
    EXPECT_EQ(ledger.markDelivered(key).state, ParentState::delivered);
    EXPECT_EQ(ledger.acknowledgeAfterParentRead(key).state, ParentState::acknowledged);
    EXPECT_EQ(ingestionErrorOf([&] { ledger.markDelivered(key); }), SignalFault::invalidTransition);
    EXPECT_EQ(ledger.markIngested(key).state, ParentState::ingested);
    EXPECT_EQ(ledger.markIngested(key).state, ParentState::ingested);
    EXPECT_EQ(ingestionErrorOf([&] { ledger.markDelivered("p:none"); }), SignalFault::invalidTransition);
    EXPECT_EQ(ledger.observe(signalOf("c", "a1")).state, ParentState::ingested);
    EXPECT_EQ(ledger.receipts().size(), 1u);
}

TEST(CVTCompletionSignalTest, TheParentIsReadyWhenEveryRequiredChildIsIngested) {
    CVTParentIngestionLedger ledger("p");
    EXPECT_TRUE(ledger.parentTaskReady({}));
    const auto first = ledger.observe(signalOf("c", "a1")).key;
    ledger.markDelivered(first);
    ledger.acknowledgeAfterParentRead(first);
    EXPECT_FALSE(ledger.parentTaskReady({"c"}));
    const auto second = ledger.observe(signalOf("c", "a2")).key;
    ledger.markDelivered(second);
    ledger.acknowledgeAfterParentRead(second);
    ledger.markIngested(second);
    EXPECT_TRUE(ledger.parentTaskReady({"c"}));
    EXPECT_FALSE(ledger.parentTaskReady({"c", "d"}));
}

TEST(CVTCompletionSignalTest, CanonicallyEquivalentIdentifiersAreOneChild) {
    CVTParentIngestionLedger ledger("caf\xC3\xA9");
    auto composed = signalOf("n\xC3\xA9", "a");
    composed.parentTaskID = "caf\xC3\xA9";
    auto decomposed = signalOf("ne\xCC\x81", "a");
    decomposed.parentTaskID = "cafe\xCC\x81";
    EXPECT_EQ(ledger.observe(decomposed), ledger.observe(composed));
    EXPECT_TRUE(ledger.parentTaskReady({}));
}

TEST(CVTCompletionSignalTest, JsonForms) {
    using tessory::platform::JsonReadError;
    using tessory::platform::JsonValueReader;
    auto signal = signalOf("c", "a1");
    auto json = nlohmann::json::parse(toJson(signal).dump());
    EXPECT_EQ(readCVTMinimalCompletionSignal(JsonValueReader(json)), signal);
    signal.resultLocation.reset();
    json = nlohmann::json::parse(toJson(signal).dump());
    EXPECT_FALSE(json.contains("resultLocation"));
    EXPECT_EQ(readCVTMinimalCompletionSignal(JsonValueReader(json)), signal);
    auto hyphen = json;
    hyphen["status"] = "needs-confirmation";
    EXPECT_THROW(readCVTMinimalCompletionSignal(JsonValueReader(hyphen)), JsonReadError);
    auto missing = json;
    missing.erase("needsParentDecision");
    EXPECT_THROW(readCVTMinimalCompletionSignal(JsonValueReader(missing)), JsonReadError);
    json["needsParentDecision"] = true;
    json["status"] = "needs_confirmation";
    EXPECT_EQ(readCVTMinimalCompletionSignal(JsonValueReader(json)).status, CVTMinimalCompletionStatus::needsConfirmation);

    CVTParentIngestionLedger ledger("p");
    const auto receipt = ledger.observe(signalOf("c", "a1"));
    const auto receiptJson = nlohmann::json::parse(toJson(receipt).dump());
    EXPECT_EQ(receiptJson["state"], "observed");
    EXPECT_EQ(readCVTParentDeliveryReceipt(JsonValueReader(receiptJson)), receipt);
}

} // namespace
