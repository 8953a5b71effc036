#include "CollaborationRuntime/ingress/CVTWorkerCallback.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace tessory::collaboration;
using CallbackFaultCase = CVTWorkerCallbackErrorCase;
using HandshakeStatus = CVTWorkerCallbackCapabilityStatus;
using RoutingKind = CVTWorkerCallbackRoutingAction::Kind;

template <class Call>
std::optional<CallbackFaultCase> callbackErrorOf(Call&& call) {
    try {
        call();
    } catch (const CVTWorkerCallbackError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

struct PreparedHandshake {
    CVTWorkerCallbackHandshake handshake{"w1", "c1"};
    CVTMinimalCompletionSignal signal;

    PreparedHandshake() {
        handshake.recordToolPreflight(true);
        signal = handshake.prepareTestSignal("c1", "n1", "attempt-1", "digest-1");
    }
};

TEST(CVTWorkerCallbackTest, TheControllerThreadIsCheckedAtCreationAndKeptAsGiven) {
    EXPECT_EQ(callbackErrorOf([] { CVTWorkerCallbackHandshake("w", " \n\t "); }), CallbackFaultCase::emptyController);
    CVTWorkerCallbackHandshake spaced("w", " c1 ");
    EXPECT_EQ(spaced.readiness().callbackControllerThreadID, " c1 ");
    EXPECT_EQ(spaced.readiness().requiredThreadTools, (std::set<std::string>{"send_message_to_thread"}));
    EXPECT_EQ(spaced.readiness().callbackCapabilityStatus, HandshakeStatus::untested);
    spaced.recordToolPreflight(true);
    EXPECT_EQ(callbackErrorOf([&] { spaced.prepareTestSignal("c1", "n", "a", "d"); }), CallbackFaultCase::wrongController);
    EXPECT_EQ(callbackErrorOf([&] { spaced.prepareTestSignal("", "n", "a", "d"); }), CallbackFaultCase::emptyController);
    EXPECT_EQ(callbackErrorOf([&] { spaced.prepareTestSignal(" c1 ", "n", "a", "d"); }), std::nullopt);
}

TEST(CVTWorkerCallbackTest, PreparingNeedsTheToolAndValues) {
    CVTWorkerCallbackHandshake handshake("w1", "c1");
    EXPECT_EQ(callbackErrorOf([&] { handshake.prepareTestSignal("c1", "n", "a", "d"); }), CallbackFaultCase::invalidTransition);
    handshake.recordToolPreflight(false);
    EXPECT_EQ(handshake.readiness().callbackCapabilityStatus, HandshakeStatus::toolUnavailable);
    EXPECT_EQ(callbackErrorOf([&] { handshake.prepareTestSignal("c1", "n", "a", "d"); }), CallbackFaultCase::invalidTransition);
    handshake.recordToolPreflight(true);
    EXPECT_EQ(callbackErrorOf([&] { handshake.prepareTestSignal("c1", "", "a", "d"); }), CallbackFaultCase::invalidNonce);
    const auto signal = handshake.prepareTestSignal("c1", "n1", "a1", "d1");
    EXPECT_EQ(signal, (CVTMinimalCompletionSignal{"c1", "w1", "a1", 1, "d1", CVTMinimalCompletionStatus::completed,
                                                  "callback-test:n1", false}));
    EXPECT_EQ(handshake.readiness().callbackTestNonce, "n1");
    EXPECT_EQ(handshake.readiness().resultDigest, "d1");
    EXPECT_EQ(handshake.readiness().callbackCapabilityStatus, HandshakeStatus::sendPending);
}

TEST(CVTWorkerCallbackTest, OnlyThePreparedSignalMovesTheHandshake) {
    PreparedHandshake prepared;
    auto& handshake = prepared.handshake;
    auto otherAttempt = prepared.signal;
    otherAttempt.attemptID = "attempt-2";
    EXPECT_EQ(callbackErrorOf([&] { handshake.recordSend("c1", otherAttempt); }), CallbackFaultCase::conflictingAttempt);
    auto otherLocation = prepared.signal;
    otherLocation.resultLocation = "elsewhere";
    EXPECT_EQ(callbackErrorOf([&] { handshake.recordSend("c1", otherLocation); }), CallbackFaultCase::conflictingAttempt);
    auto otherParent = prepared.signal;
    otherParent.parentTaskID = "c2";
    EXPECT_EQ(callbackErrorOf([&] { handshake.recordSend("c1", otherParent); }), CallbackFaultCase::wrongController);
    EXPECT_EQ(callbackErrorOf([&] { handshake.recordControllerObserved("c1", prepared.signal); }),
              CallbackFaultCase::invalidTransition);
    EXPECT_EQ(callbackErrorOf([&] { handshake.retryAfterACKLoss("c1"); }), CallbackFaultCase::invalidTransition);

    handshake.recordSend("c1", prepared.signal);
    handshake.recordSend("c1", prepared.signal);
    EXPECT_TRUE(handshake.readiness().callbackSendTested);
    EXPECT_EQ(handshake.retryAfterACKLoss("c1"), prepared.signal);
    handshake.recordControllerObserved("c1", prepared.signal);
    EXPECT_EQ(handshake.retryAfterACKLoss("c1"), prepared.signal);
    handshake.recordACKObservedByWorker("c1", prepared.signal, tessory::platform::SwiftDate{5});
    handshake.recordACKObservedByWorker("c1", prepared.signal, tessory::platform::SwiftDate{6});
    EXPECT_EQ(handshake.readiness().callbackTestedAt, tessory::platform::SwiftDate{5});
    EXPECT_TRUE(handshake.readiness().dispatchable());
    EXPECT_EQ(callbackErrorOf([&] { handshake.retryAfterACKLoss("c1"); }), CallbackFaultCase::invalidTransition);

    // A preflight again makes it unproven, though both tests stay recorded.
    handshake.recordToolPreflight(true);
    EXPECT_FALSE(handshake.readiness().dispatchable());
    EXPECT_TRUE(handshake.readiness().callbackSendTested && handshake.readiness().callbackACKTested);
}

TEST(CVTWorkerCallbackTest, MigrationAndFallbackUndoTheProof) {
    PreparedHandshake prepared;
    auto& handshake = prepared.handshake;
    handshake.recordSend("c1", prepared.signal);
    handshake.recordControllerObserved("c1", prepared.signal);
    handshake.recordACKObservedByWorker("c1", prepared.signal, tessory::platform::SwiftDate{5});
    const auto before = handshake.readiness();
    handshake.controllerMigrated("c1");
    EXPECT_EQ(handshake.readiness(), before);
    handshake.controllerMigrated("c2");
    EXPECT_EQ(handshake.readiness().callbackCapabilityStatus, HandshakeStatus::repairRequired);
    EXPECT_FALSE(handshake.readiness().callbackSendTested || handshake.readiness().callbackACKTested);
    EXPECT_EQ(handshake.readiness().callbackControllerThreadID, "c1");
    EXPECT_FALSE(handshake.readiness().dispatchable());
    EXPECT_EQ(callbackErrorOf([&] { handshake.retryAfterACKLoss("c2"); }), CallbackFaultCase::wrongController);
    handshake.recordFinalFallback();
    EXPECT_EQ(handshake.readiness().callbackCapabilityStatus, HandshakeStatus::degradedFinalFallback);
    EXPECT_EQ(handshake.readiness().callbackTestNonce, "n1");
}

TEST(CVTWorkerCallbackTest, DispatchableNeedsEveryPieceOfTheProof) {
    auto readiness = CVTWorkerCallbackReadiness::make("c", HandshakeStatus::ready);
    readiness.callbackSendTested = readiness.callbackACKTested = true;
    readiness.callbackTestNonce = "";
    readiness.resultDigest = "";
    EXPECT_FALSE(readiness.dispatchable()) << "no test time";
    readiness.callbackTestedAt = tessory::platform::SwiftDate{1};
    EXPECT_TRUE(readiness.dispatchable()) << "empty texts count as present";
    readiness.callbackCapabilityStatus = HandshakeStatus::acked;
    EXPECT_FALSE(readiness.dispatchable());
}

TEST(CVTWorkerCallbackTest, TheRouter) {
    auto ready = CVTWorkerCallbackReadiness::make("c", HandshakeStatus::ready);
    ready.callbackSendTested = ready.callbackACKTested = true;
    ready.callbackTestNonce = ready.resultDigest = "x";
    ready.callbackTestedAt = tessory::platform::SwiftDate{1};
    const auto unproven = CVTWorkerCallbackReadiness::make("c", HandshakeStatus::sent);
    EXPECT_EQ(CVTWorkerCallbackRouter::route(std::nullopt, ready), CVTWorkerCallbackRoutingAction::createWorkerForMissingRole());
    EXPECT_EQ(CVTWorkerCallbackRouter::route("w", std::nullopt), CVTWorkerCallbackRoutingAction::callbackProvisioningRepair("w"));
    EXPECT_EQ(CVTWorkerCallbackRouter::route("w", unproven), CVTWorkerCallbackRoutingAction::callbackProvisioningRepair("w"));
    EXPECT_EQ(CVTWorkerCallbackRouter::route("w", ready), CVTWorkerCallbackRoutingAction::dispatchExistingWorker("w"));
    EXPECT_EQ(CVTWorkerCallbackRouter::route("", ready).kind(), RoutingKind::dispatchExistingWorker);
}

TEST(CVTWorkerCallbackTest, TheReadinessJson) {
    using tessory::platform::JsonReadError;
    using tessory::platform::JsonValueReader;
    auto readiness = CVTWorkerCallbackReadiness::make("c", HandshakeStatus::controllerObserved);
    auto json = nlohmann::json::parse(toJson(readiness).dump());
    EXPECT_EQ(json["callbackCapabilityStatus"], "controller_observed");
    EXPECT_FALSE(json.contains("callbackTestNonce") || json.contains("resultDigest") || json.contains("callbackTestedAt"));
    EXPECT_EQ(readCVTWorkerCallbackReadiness(JsonValueReader(json)), readiness);
    readiness.callbackTestNonce = "n";
    readiness.resultDigest = "d";
    readiness.callbackTestedAt = tessory::platform::SwiftDate{12.5};
    readiness.requiredThreadTools.insert("another_tool");
    json = nlohmann::json::parse(toJson(readiness).dump());
    EXPECT_EQ(readCVTWorkerCallbackReadiness(JsonValueReader(json)), readiness);
    json["callbackCapabilityStatus"] = "controllerObserved";
    EXPECT_THROW(readCVTWorkerCallbackReadiness(JsonValueReader(json)), JsonReadError);
    json["callbackCapabilityStatus"] = "ready";
    json.erase("callbackACKTested");
    EXPECT_THROW(readCVTWorkerCallbackReadiness(JsonValueReader(json)), JsonReadError);
}

} // namespace
