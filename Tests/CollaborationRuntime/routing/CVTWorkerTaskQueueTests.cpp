#include "CollaborationRuntime/routing/CVTControllerEventLedger.hpp"
#include "CollaborationRuntime/routing/CVTWorkerTaskQueue.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration::cvtWorkerTaskQueueTests {
namespace {

using tessory::testing::errorOf;
using QueueCase = CVTWorkerQueueErrorCase;

std::optional<QueueCase> refusalOf(CVTWorkerTaskQueue& queue, std::string_view taskID) {
    const auto before = queue.pendingTaskIDs();
    const auto error = errorOf<CVTWorkerQueueError>([&] { queue.enqueue(taskID); });
    if (error) {
        EXPECT_EQ(queue.pendingTaskIDs(), before);
    }
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(CVTWorkerTaskQueueTest, AQueueWithoutRoomRefusesNewTasksButNamesItsOwnAsDuplicate) {
    for (const std::int64_t capacity : {0, -3}) {
        CVTWorkerTaskQueue queue(capacity, std::string("A"));
        EXPECT_EQ(queue.capacity(), 0);
        EXPECT_EQ(refusalOf(queue, "B"), QueueCase::backpressure);
        EXPECT_EQ(refusalOf(queue, "A"), QueueCase::duplicateTask);
    }
}

TEST(CVTWorkerTaskQueueTest, WaitingTasksStartOneByOneAndFreeTheirPlace) {
    CVTWorkerTaskQueue queue(2);
    EXPECT_EQ(refusalOf(queue, "A"), std::nullopt);
    EXPECT_EQ(refusalOf(queue, "B"), std::nullopt);
    EXPECT_EQ(refusalOf(queue, "C"), QueueCase::backpressure);
    EXPECT_EQ(refusalOf(queue, "A"), QueueCase::duplicateTask);
    EXPECT_EQ(refusalOf(queue, "b"), QueueCase::backpressure);
    EXPECT_FALSE(queue.activeTaskID());

    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::optional<std::string>("A"));
    EXPECT_EQ(queue.pendingTaskIDs(), std::vector<std::string>{"B"});
    EXPECT_EQ(refusalOf(queue, "A"), QueueCase::duplicateTask);
    EXPECT_EQ(refusalOf(queue, "C"), std::nullopt);
    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::optional<std::string>("B"));
    EXPECT_EQ(refusalOf(queue, "A"), std::nullopt);
    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::optional<std::string>("C"));
    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::optional<std::string>("A"));
    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::nullopt);
    EXPECT_FALSE(queue.activeTaskID());
    EXPECT_EQ(queue.completeActiveAndSelectNext(), std::nullopt);
}

TEST(CVTWorkerTaskQueueTest, CanonicallyEquivalentTaskIdentifiersAreOneTask) {
    CVTWorkerTaskQueue queue(4, std::string("caf\xC3\xA9"));
    EXPECT_EQ(refusalOf(queue, "cafe\xCC\x81"), QueueCase::duplicateTask);
}

TEST(CVTControllerEventLedgerTest, EachKeyIsAcceptedOnceAndTheTwoKindsStayApart) {
    CVTControllerEventLedger ledger;
    EXPECT_TRUE(ledger.ingest(CVTControllerEvent::userTurn("X", "d1")));
    EXPECT_FALSE(ledger.ingest(CVTControllerEvent::userTurn("X", "d2")));
    EXPECT_TRUE(ledger.ingest(CVTControllerEvent::workerCompletion("X")));
    EXPECT_FALSE(ledger.ingest(CVTControllerEvent::workerCompletion("X")));
    EXPECT_TRUE(ledger.ingest(CVTControllerEvent::userTurn("x", "d1")));
    // Built field by field, not yet in NFC.
    EXPECT_TRUE(ledger.ingest({CVTControllerEvent::WorkerCompletion{"caf\xC3\xA9"}}));
    EXPECT_FALSE(ledger.ingest({CVTControllerEvent::WorkerCompletion{"cafe\xCC\x81"}}));
    const std::vector<CVTControllerEvent> expected{CVTControllerEvent::userTurn("X", "d1"),
                                                   CVTControllerEvent::workerCompletion("X"),
                                                   CVTControllerEvent::userTurn("x", "d1"),
                                                   CVTControllerEvent::workerCompletion("caf\xC3\xA9")};
    EXPECT_EQ(ledger.orderedEvents(), expected);
}

} // namespace
} // namespace tessory::collaboration::cvtWorkerTaskQueueTests
