/*
 * Drives the ledger with user turns and checks both the returned outcome and what is stored. A
 * turn is first compared with the stored records by turn ID and intent digest; a match returns the
 * old record and adds nothing. Otherwise its kind decides whether it is recorded as a creation,
 * amendment or cancellation, or answered without a record. Order matters because amendment numbers
 * and duplicates depend on earlier calls. The last tests cover outcome equality and the JSON form
 * of a record.
 */
#include "CollaborationRuntime/routing/CVTConversationRoutingLedger.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::collaboration::cvtConversationRoutingLedgerTests {
namespace {

using Kind = CVTUserTurnKind;
using Outcome = CVTUserTurnRoutingOutcome;
using std::nullopt;
using std::optional;
using std::string;

TEST(CVTConversationRoutingLedgerTest, TheWorkedExampleRecordsCreationsAmendmentsAndCancellations) {
    CVTConversationRoutingLedger ledger;
    const auto created = ledger.ingest("U1", "d1", Kind::newIndependentTask, "T", "A1", "W");
    ASSERT_EQ(created.kind, Outcome::Kind::created);
    EXPECT_EQ(created.record->amendmentSequence, 0);
    EXPECT_EQ(created.record->attemptID, optional<string>("A1"));

    const auto first = ledger.ingest("U2", "d2", Kind::extendsExistingTask, "T", "A2", nullopt);
    EXPECT_EQ(first.kind, Outcome::Kind::amendment);
    EXPECT_EQ(first.record->amendmentSequence, 1);
    EXPECT_EQ(ledger.ingest("U3", "d3", Kind::extendsExistingTask, "T", nullopt, nullopt).record->amendmentSequence, 2);

    // Digest d2 was stored with U2, so this is a duplicate even though the turn ID, kind and task
    // are new. The count stays at the three records of U1 to U3.
    EXPECT_EQ(ledger.ingest("U4", "d2", Kind::newIndependentTask, "T2", nullopt, nullopt), Outcome::duplicate(*first.record));
    EXPECT_EQ(ledger.records().size(), 3u);

    // A cancellation moves the task to cancelledTaskID, leaves taskID empty and drops attempt A5,
    // while worker W is kept. It does not advance the amendment number: U6 gets 3, following the 2
    // of U3.
    const auto cancellation = ledger.ingest("U5", "d5", Kind::overridesOrCancelsTask, "T", "A5", "W");
    EXPECT_EQ(cancellation,
              Outcome::cancellation({"U5", "d5", Kind::overridesOrCancelsTask, nullopt, nullopt, "W", 0, "T"}));
    EXPECT_EQ(ledger.ingest("U6", "d6", Kind::extendsExistingTask, "T", nullopt, nullopt).record->amendmentSequence, 3);

    EXPECT_EQ(ledger.ingest("U7", "d7", Kind::conversationalOnly, nullopt, nullopt, nullopt),
              Outcome::conversationalResponse());
    // The same turn again is not a duplicate, because a conversational turn leaves no record to
    // match.
    EXPECT_EQ(ledger.ingest("U7", "d7", Kind::conversationalOnly, nullopt, nullopt, nullopt),
              Outcome::conversationalResponse());
    EXPECT_EQ(ledger.ingest("U8", "d8", Kind::needsClarification, nullopt, nullopt, nullopt),
              Outcome::clarificationRequired());
    // The five are U1, U2, U3, U5 and U6.
    EXPECT_EQ(ledger.records().size(), 5u);
}

TEST(CVTConversationRoutingLedgerTest, ADuplicateNamesTheOldestRecordThatMatchesEitherWay) {
    CVTConversationRoutingLedger ledger;
    // Copies the record out of the temporary outcome, so it remains usable as an expected value
    // after later calls.
    const auto byID = *ledger.ingest("U1", "d1", Kind::newIndependentTask, "T1", nullopt, nullopt).record;
    const auto byDigest = *ledger.ingest("U2", "d2", Kind::newIndependentTask, "T2", nullopt, nullopt).record;
    // Age decides, not the way of matching. U1 with d2 matches the first record by ID and the
    // second by digest; U2 with d1 matches them the other way round. Both return the first. The
    // conversational and clarification rows show that duplicates are looked for before the kind is
    // considered.
    const struct {
        const char* turn;
        const char* digest;
        Kind kind;
        CVTUserTurnRoutingRecord expected;
    } cases[]{
        {"U1", "new", Kind::newIndependentTask, byID},
        {"U1", "d2", Kind::newIndependentTask, byID},
        {"U2", "d1", Kind::newIndependentTask, byID},
        {"U9", "d2", Kind::conversationalOnly, byDigest},
        {"U9", "d2", Kind::needsClarification, byDigest},
        {"U9", "d1", Kind::extendsExistingTask, byID},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ledger.ingest(testCase.turn, testCase.digest, testCase.kind, nullopt, nullopt, nullopt),
                  Outcome::duplicate(testCase.expected))
            << testCase.turn << " " << testCase.digest;
    }
    EXPECT_EQ(ledger.ingest("caf\xC3\xA9", "x", Kind::newIndependentTask, nullopt, nullopt, nullopt).kind,
              Outcome::Kind::created);
    // The digests x and y differ, so the match rests on the turn ID alone, whose two spellings are
    // canonically equivalent.
    EXPECT_EQ(ledger.ingest("cafe\xCC\x81", "y", Kind::newIndependentTask, nullopt, nullopt, nullopt).kind,
              Outcome::Kind::duplicate);
    EXPECT_EQ(ledger.records().size(), 3u);
}

// Turns without a task share one numbering, as if the missing ID were a task of its own. U3 gets 1
// and U5 gets 2; the cancellation U2 and the creation U4, also without a task, do not advance it.
// An amendment to a task not seen before is accepted and starts at 1.
TEST(CVTConversationRoutingLedgerTest, AnAmendmentWithoutATaskCountsEveryRecordWithoutOne) {
    CVTConversationRoutingLedger ledger;
    EXPECT_EQ(ledger.ingest("U1", "d1", Kind::extendsExistingTask, "never-seen", nullopt, nullopt).record->amendmentSequence, 1);
    ledger.ingest("U2", "d2", Kind::overridesOrCancelsTask, nullopt, nullopt, nullopt);
    EXPECT_FALSE(ledger.records().back().cancelledTaskID);
    EXPECT_EQ(ledger.ingest("U3", "d3", Kind::extendsExistingTask, nullopt, nullopt, nullopt).record->amendmentSequence, 1);
    ledger.ingest("U4", "d4", Kind::newIndependentTask, nullopt, nullopt, nullopt);
    EXPECT_EQ(ledger.ingest("U5", "d5", Kind::extendsExistingTask, nullopt, nullopt, nullopt).record->amendmentSequence, 2);
    ledger.ingest("U6", "d6", Kind::overridesOrCancelsTask, "T", nullopt, nullopt);
    // The cancellation before it names T only in cancelledTaskID, so this is the first amendment
    // filed under T.
    EXPECT_EQ(ledger.ingest("U7", "d7", Kind::extendsExistingTask, "T", nullopt, nullopt).record->amendmentSequence, 1);
}

TEST(CVTConversationRoutingLedgerTest, OutcomesAreEqualOnlyWithEqualRecords) {
    const CVTUserTurnRoutingRecord record{"U", "d", Kind::newIndependentTask, "T", nullopt, nullopt, 0, nullopt};
    // Equality reaches into the record: a different worker is enough to separate two outcomes of
    // the same kind.
    auto other = record;
    other.workerID = "W";
    EXPECT_NE(Outcome::duplicate(record), Outcome::duplicate(other));
    EXPECT_NE(Outcome::conversationalResponse(), Outcome::clarificationRequired());
    EXPECT_NE(Outcome::created(record), Outcome::duplicate(record));
}

TEST(CVTConversationRoutingLedgerTest, ARecordReadsBackFromItsJson) {
    const CVTUserTurnRoutingRecord cancellation{"U", "d", Kind::overridesOrCancelsTask, nullopt, nullopt, "W", 0, "T"};
    const auto object = toJson(cancellation);
    EXPECT_FALSE(object.contains("taskID"));
    EXPECT_EQ(decodeUserTurnRoutingRecord(platform::canonicalJson(object)), cancellation);

    auto withNulls = object;
    // Null and absent read alike for an optional field, while the four keys in the loop below must
    // be present.
    withNulls["taskID"] = nullptr;
    EXPECT_EQ(decodeUserTurnRoutingRecord(withNulls.dump()), cancellation);
    for (const char* key : {"userTurnID", "intentDigest", "kind", "amendmentSequence"}) {
        // A fresh copy for each key keeps the removals from adding up, so each failure belongs to
        // one missing field.
        auto missing = object;
        missing.erase(key);
        EXPECT_THROW(decodeUserTurnRoutingRecord(missing.dump()), CollaborationRecordError) << key;
    }
    auto badKind = object;
    badKind["kind"] = "cancel";
    EXPECT_THROW(decodeUserTurnRoutingRecord(badKind.dump()), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::cvtConversationRoutingLedgerTests
