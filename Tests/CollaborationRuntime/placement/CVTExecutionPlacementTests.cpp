/*
 * Checks the values that place a task on an execution seat and the ledger that tracks who holds a
 * seat. A requirement without a seat becomes a deferred placement, and an attempt gives rise to
 * the next through retry. The ledger keeps two independent records: the lease active on a seat,
 * and the result keys already accepted. The final test sends the values through JSON and checks
 * which fields may be absent.
 */
#include "CollaborationRuntime/placement/CVTExecutionPlacement.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace tessory::collaboration::cvtExecutionPlacementTests {
namespace {

using tessory::testing::errorOf;
using std::nullopt;

// Only the risk flag varies. The budget class starts as nullopt so that the JSON test can cover
// both its absence and its presence.
CVTExecutionRequirement requirementOf(bool highRisk) {
    return {"task", "worker", "/src", {"read-health"}, false, nullopt, highRisk};
}

TEST(CVTExecutionPlacementTest, ATaskWithoutASeatWaitsWithItsWorkerAndAsksFirstOnlyWhenRisky) {
    for (const bool highRisk : {true, false}) {
        const auto requirement = requirementOf(highRisk);
        const auto placement = CVTExecutionPlacementPolicy::unavailableSeatPreservesConversationWorker(requirement);
        // The one-argument constructor must give the same deferred placement as the policy, so the
        // two ways of making one cannot drift apart unnoticed.
        EXPECT_EQ(placement, CVTExecutionPlacement(requirement));
        EXPECT_EQ(placement.requirement, requirement);
        EXPECT_FALSE(placement.executionSeatID);
        EXPECT_TRUE(placement.deferred);
        EXPECT_EQ(placement.needsUserConfirmation, highRisk);
    }
}

// A retry keeps the task and worker, takes new run, seat and lease values and adds one to the
// attempt number, here 1 to 2. It returns a new value and leaves the first attempt as it was.
TEST(CVTExecutionPlacementTest, ARetryIsTheNextAttemptOfTheSameTaskAndWorker) {
    const CVTExecutionAttempt first("task", "run-1", 1, "worker", "seat-1", "lease-1");
    const auto second = first.retry("run-2", "seat-2", "lease-2");
    EXPECT_EQ(second, CVTExecutionAttempt("task", "run-2", 2, "worker", "seat-2", "lease-2"));
    EXPECT_EQ(first.attemptID, 1);
    // The old lease is not inherited: passing nullopt gives an attempt without a lease, although
    // the first one held lease-1.
    EXPECT_EQ(first.retry("run-3", nullopt, nullopt).seatLeaseID, nullopt);

    // One more than this number would overflow, so retry has to throw and not wrap round to a
    // negative attempt.
    const CVTExecutionAttempt last("task", "run", std::numeric_limits<std::int64_t>::max(), "worker", nullopt, nullopt);
    const auto refused = errorOf<CVTExecutionAttemptError>([&] { (void)last.retry("run-2", nullopt, nullopt); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), CVTExecutionAttemptErrorCase::attemptNumberExhausted);
}

TEST(CVTSeatLeaseLedgerTest, ASeatHoldsOneLeaseUntilItsHolderReleasesIt) {
    CVTSeatLeaseLedger ledger;
    // Gives the lease on a seat, or nullopt if the seat has no entry, so held and free seats can
    // be compared in the same way.
    const auto holder = [&](const char* seat) -> std::optional<std::string> {
        const auto found = ledger.activeLeaseBySeat().find(seat);
        return found == ledger.activeLeaseBySeat().end() ? nullopt : std::optional(found->second);
    };
    ledger.acquire("S", "L1");
    // Acquiring again with the same lease is allowed and changes nothing, so a holder may repeat
    // its request.
    ledger.acquire("S", "L1");
    EXPECT_EQ(holder("S"), "L1");
    EXPECT_EQ(errorOf<CVTSeatLeaseError>([&] { ledger.acquire("S", "L2"); })->errorCase(),
              CVTSeatLeaseErrorCase::leaseConflict);
    // Lease names are case-sensitive, so "l1" is a stranger to the seat held by "L1".
    EXPECT_EQ(errorOf<CVTSeatLeaseError>([&] { ledger.acquire("S", "l1"); })->errorCase(),
              CVTSeatLeaseErrorCase::leaseConflict);
    EXPECT_EQ(holder("S"), "L1");
    // Seat names are case-sensitive too: "s" is a separate seat and can be taken while "S" is
    // held.
    ledger.acquire("s", "L2");
    // A release by a lease that does not hold the seat is ignored without an error, so a late
    // release cannot free a seat that now belongs to another.
    ledger.release("S", "L2");
    EXPECT_EQ(holder("S"), "L1");
    ledger.release("S", "L1");
    EXPECT_EQ(holder("S"), nullopt);
    ledger.acquire("S", "L2");
    EXPECT_EQ(holder("S"), "L2");
    // Releasing a free seat adds no entry. The two that remain are "S" and "s", both held by L2,
    // so one lease may hold several seats.
    ledger.release("free", "L1");
    EXPECT_EQ(ledger.activeLeaseBySeat().size(), 2u);
    ledger.acquire("caf\xC3\xA9", "L");
    EXPECT_NO_THROW(ledger.acquire("cafe\xCC\x81", "L"));
}

TEST(CVTSeatLeaseLedgerTest, EachResultKeyIsAcceptedOnceWhateverTheLeases) {
    CVTSeatLeaseLedger ledger;
    // No lease was ever acquired in this ledger, yet the key is accepted: ingest does not ask
    // whether the lease is active.
    const CVTExecutionReceiptKey key("task", "run", 1, "lease-gone", "digest");
    EXPECT_TRUE(ledger.ingest(key));
    EXPECT_FALSE(ledger.ingest(key));
    // A key is a duplicate only if all its parts agree. Another digest for the same run is a new
    // result, and so is a task that differs in letter case.
    EXPECT_TRUE(ledger.ingest(CVTExecutionReceiptKey("task", "run", 1, "lease-gone", "other")));
    EXPECT_TRUE(ledger.ingest(CVTExecutionReceiptKey("Task", "run", 1, "lease-gone", "digest")));
    // This key differs from the accepted one only in how é is encoded, and the two forms count as
    // the same task.
    CVTExecutionReceiptKey decomposed;
    decomposed.taskID = "cafe\xCC\x81";
    EXPECT_TRUE(ledger.ingest(CVTExecutionReceiptKey("caf\xC3\xA9", "", 0, "", "")));
    EXPECT_FALSE(ledger.ingest(decomposed));
    // Six keys were offered and two were repeats, which leaves four.
    EXPECT_EQ(ledger.ingestedReceipts().size(), 4u);
}

TEST(CVTExecutionPlacementTest, TheValuesReadBackFromTheirJson) {
    auto placement = CVTExecutionPlacement(requirementOf(true));
    const auto object = toJson(placement);
    EXPECT_FALSE(object.contains("executionSeatID"));
    EXPECT_FALSE(object.at("requirement").contains("budgetClass"));
    EXPECT_EQ(decodeExecutionPlacement(platform::canonicalJson(object)), placement);
    placement.executionSeatID = "seat";
    placement.requirement.budgetClass = "small";
    EXPECT_EQ(decodeExecutionPlacement(platform::canonicalJson(toJson(placement))), placement);

    auto requirementObject = toJson(requirementOf(false));
    requirementObject["budgetClass"] = nullptr;
    // The JSON library reads this braced list as an array, since its elements are not pairs. The
    // duplicate then disappears in the decoded set, and the null budget class above does not
    // prevent decoding.
    requirementObject["requiredCapabilities"] = {"a", "a"};
    EXPECT_EQ(decodeExecutionRequirement(requirementObject.dump()).requiredCapabilities, std::set<std::string>{"a"});
    requirementObject.erase("cwd");
    EXPECT_THROW(decodeExecutionRequirement(requirementObject.dump()), CollaborationRecordError);

    const CVTExecutionAttempt attempt("task", "run", 3, "worker", nullopt, "lease");
    EXPECT_EQ(decodeExecutionAttempt(platform::canonicalJson(toJson(attempt))), attempt);
    auto fractional = toJson(attempt);
    // A fractional attempt number is refused and not cut down to 3, which would turn it into
    // another attempt's number.
    fractional["attemptID"] = 3.5;
    EXPECT_THROW(decodeExecutionAttempt(fractional.dump()), CollaborationRecordError);

    const CVTExecutionReceiptKey key("task", "run", 3, "lease", "digest");
    EXPECT_EQ(decodeExecutionReceiptKey(platform::canonicalJson(toJson(key))), key);
    auto withoutDigest = toJson(key);
    withoutDigest.erase("resultDigest");
    EXPECT_THROW(decodeExecutionReceiptKey(withoutDigest.dump()), CollaborationRecordError);

    // The text is a JSON string with its own quotes. This enumeration is stored in camel case, so
    // the snake case form is refused.
    EXPECT_EQ(decodeOrchestrationFailureAxis("\"callbackToolMissing\""), CVTOrchestrationFailureAxis::callbackToolMissing);
    EXPECT_THROW(decodeOrchestrationFailureAxis("\"callback_tool_missing\""), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::cvtExecutionPlacementTests
