#include "CollaborationRuntime/ingress/CVTControllerCallbackIngress.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace tessory::collaboration;
using IngressAction = CVTControllerCallbackAction;

const std::string kParsableReport = "【短回传】\n任务：Fix the login\n状态：完成\n结论：done\n下一步：merge";

CVTMinimalCompletionSignal ingressSignal(std::string child = "worker-1", std::string attempt = "attempt-1",
                                         std::optional<std::string> location = "result/1") {
    return {"controller", std::move(child), std::move(attempt), 1, "digest", CVTMinimalCompletionStatus::completed,
            std::move(location), false};
}

template <class Call>
std::optional<CVTParentIngestionErrorCase> ingressErrorOf(Call&& call) {
    try {
        call();
    } catch (const CVTParentIngestionError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(CVTControllerCallbackIngressTest, ACallbackIsHandledOnce) {
    CVTControllerCallbackIngress ingress("controller");
    const auto key = ingressSignal().stableDeliveryKey();
    EXPECT_EQ(ingress.observe(ingressSignal()),
              (std::vector{IngressAction::sendACK("worker-1", key), IngressAction::readResult("worker-1", "result/1")}));
    EXPECT_EQ(ingress.parentLedger().receipts().front().state, CVTParentDeliveryState::delivered);
    EXPECT_EQ(ingress.observe(ingressSignal()), (std::vector{IngressAction::noOpDuplicate(key)}));
    EXPECT_EQ(ingress.controllerEvents().orderedEvents().size(), 1u);

    const auto unlocated = ingress.observe(ingressSignal("worker-2", "attempt-1", std::nullopt));
    ASSERT_EQ(unlocated.size(), 2u);
    EXPECT_EQ(unlocated[1], IngressAction::readResult("worker-2", std::nullopt));
}

TEST(CVTControllerCallbackIngressTest, AnotherParentsSignalLeavesNoTrace) {
    CVTControllerCallbackIngress ingress("controller");
    auto foreign = ingressSignal();
    foreign.parentTaskID = "someone-else";
    EXPECT_EQ(ingressErrorOf([&] { ingress.observe(foreign); }), CVTParentIngestionErrorCase::wrongParent);
    EXPECT_TRUE(ingress.controllerEvents().orderedEvents().empty());
    EXPECT_TRUE(ingress.parentLedger().receipts().empty());
}

// Before the mend the second worker's completion shared the first one's key,
// was answered noOpDuplicate and its result was never read.
TEST(CVTControllerCallbackIngressTest, ACompletionWhoseKeyJoinsLikeAnothersIsRefusedNotSwallowed) {
    CVTControllerCallbackIngress ingress("controller");
    ingress.observe(ingressSignal("a:b", "c"));
    EXPECT_EQ(ingressErrorOf([&] { ingress.observe(ingressSignal("a", "b:c")); }),
              CVTParentIngestionErrorCase::conflictingCompletion);
    EXPECT_EQ(ingress.controllerEvents().orderedEvents().size(), 1u);
}

TEST(CVTControllerCallbackIngressTest, AResultIsIngestedOnceItParses) {
    CVTControllerCallbackIngress ingress("controller");
    const auto key = ingressSignal().stableDeliveryKey();
    EXPECT_EQ(ingressErrorOf([&] { ingress.ingestResult(key, kParsableReport); }),
              CVTParentIngestionErrorCase::invalidTransition)
        << "never observed";
    ingress.observe(ingressSignal());
    EXPECT_EQ(ingressErrorOf([&] { ingress.ingestResult(key, "no report here"); }),
              CVTParentIngestionErrorCase::invalidTransition);
    EXPECT_EQ(ingress.parentLedger().receipts().front().state, CVTParentDeliveryState::delivered);
    EXPECT_EQ(ingress.ingestResult(key, kParsableReport), IngressAction::parseAndUpdateStatusBoard(key));
    EXPECT_EQ(ingress.parentLedger().receipts().front().state, CVTParentDeliveryState::ingested);
    EXPECT_TRUE(ingress.parentLedger().parentTaskReady({"worker-1"}));
    EXPECT_EQ(ingress.ingestResult(key, ""), IngressAction::noOpDuplicate(key));
}

} // namespace
