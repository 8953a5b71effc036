// Operations that write the consent record and then a business record: the
// plan's checks and key, and the reducer's order of steps, repeats and times.

#include "TessoryFoundation/consent/ConsentTestSupport.hpp"

#include "TessoryFoundation/consent/ConsentBusinessCompensationReducer.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using ConsentBusinessCompensationError = ConsentMigrationError;
using ConsentBusinessCompensationState = CrossRecordOperationState;
using Strategy = CrossRecordCompensationStrategy;

const DomainID<CrossRecordOperationDomain> kConsentBusinessCompensationOperation("op-1");

// The defaults form a valid plan, so each test changes just the argument it is about. Passing
// "consent" as the business record makes both writes target the same record.
ConsentBusinessCompensationPlan makePlan(std::uint64_t consentRevision = 3, std::uint64_t businessRevision = 7,
                                         Strategy strategy = Strategy::restoreBusinessBackup,
                                         const std::string& businessRecord = "business") {
    return ConsentBusinessCompensationPlan(kConsentBusinessCompensationOperation, kConsentRoot, DomainID<RecordDomain>("consent"), consentRevision,
                                           DomainID<RecordDomain>(businessRecord), businessRevision, strategy);
}

CrossRecordOperationEvent event(ConsentBusinessCompensationState state, double at,
                                const DomainID<CrossRecordOperationDomain>& operation = kConsentBusinessCompensationOperation) {
    return CrossRecordOperationEvent(operation, state, millis(at));
}

TEST(ConsentBusinessCompensationPlanTests, ChecksKeyAndCoding) {
    const auto plan = makePlan();
    // The key joins the operation, root, both records with their revisions, and the strategy. A
    // change in any of these parts gives another key, which is what lets decoding notice an edit.
    EXPECT_EQ(plan.idempotencyKey().rawValue(),
              "consent-business-compensation:op-1:root-1:consent:3:business:7:restore_business_backup");
    const auto invalid = ConsentBusinessCompensationError(ConsentBusinessCompensationError::Case::invalidRevisionTransition);
    // Zero is refused as a revision on either side, and a plan whose two records are the same is
    // refused with the same error.
    EXPECT_EQ(errorOf<ConsentBusinessCompensationError>([] { makePlan(0); }), invalid);
    EXPECT_EQ(errorOf<ConsentBusinessCompensationError>([] { makePlan(3, 0); }), invalid);
    EXPECT_EQ(errorOf<ConsentBusinessCompensationError>([] { makePlan(3, 7, Strategy::retryBusinessWrite, "consent"); }), invalid);
    // The four IDs alone fill 4 x 128 = 512 characters, so the prefix, separators, revisions and
    // strategy push the key past the limit. Any exception type passes here.
    EXPECT_ANY_THROW(ConsentBusinessCompensationPlan(
        DomainID<CrossRecordOperationDomain>(std::string(128, 'o')),
        DomainID<StorageRootReferenceDomain>(std::string(128, 'r')), DomainID<RecordDomain>(std::string(128, 'c')), 1,
        DomainID<RecordDomain>(std::string(128, 'b')), 1, Strategy::retryBusinessWrite))
        << "a key over 512 bytes";

    const auto json = encodeJson(plan);
    EXPECT_EQ(decodeJson<ConsentBusinessCompensationPlan>(JsonValueReader(json)), plan);
    // Each altered copy changes one field and leaves the rest valid. An edited key does not match
    // the fields, and an edited strategy does not match the key, so both end in the same conflict.
    auto editedKey = json;
    editedKey["idempotencyKey"] = "consent-business-compensation:other";
    auto editedStrategy = json;
    editedStrategy["strategy"] = "retry_business_write";
    for (const auto& altered : {editedKey, editedStrategy}) {
        EXPECT_EQ(errorOf<ConsentBusinessCompensationError>([&] { decodeJson<ConsentBusinessCompensationPlan>(JsonValueReader(altered)); }),
                  ConsentBusinessCompensationError(ConsentBusinessCompensationError::Case::conflictingReceipt));
    }

    const auto committed = event(ConsentBusinessCompensationState::consentCommitted, 10);
    EXPECT_EQ(committed.idempotencyKey().rawValue(), "cross-record:op-1:consent_committed");
    auto eventJson = encodeJson(committed);
    EXPECT_EQ(decodeJson<CrossRecordOperationEvent>(JsonValueReader(eventJson)), committed);
    // The event's key names its state, so changing the state alone leaves the key of
    // consent_committed beside a completed event.
    eventJson["state"] = "completed";
    EXPECT_EQ(errorOf<ConsentBusinessCompensationError>([&] { decodeJson<CrossRecordOperationEvent>(JsonValueReader(eventJson)); }),
              ConsentBusinessCompensationError(ConsentBusinessCompensationError::Case::conflictingReceipt));
}

TEST(ConsentBusinessCompensationReducerTests, AdmitsOnlyTheLegalOrder) {
    const auto graph = ConsentBusinessCompensationError(ConsentBusinessCompensationError::Case::invalidConsentGraph);
    // Each case applies the events in before and then offers next; an empty expected means that
    // next must be accepted. The same state at another time is a conflicting receipt, not an order
    // error, because the event key holds operation and state but no time. Times may repeat but not
    // go back: after 5, another 5 is accepted and 4 is refused.
    const struct {
        const char* name;
        std::vector<CrossRecordOperationEvent> before;
        CrossRecordOperationEvent next;
        std::optional<ConsentBusinessCompensationError> expected;
    } cases[] = {
        {"business first", {}, event(ConsentBusinessCompensationState::businessCommitted, 1), graph},
        {"planned again", {}, event(ConsentBusinessCompensationState::planned, 1), graph},
        {"planned later", {event(ConsentBusinessCompensationState::consentCommitted, 1)}, event(ConsentBusinessCompensationState::planned, 2), graph},
        {"other operation repeating a state",
         {event(ConsentBusinessCompensationState::consentCommitted, 1)},
         event(ConsentBusinessCompensationState::consentCommitted, 1, DomainID<CrossRecordOperationDomain>("op-2")),
         graph},
        {"same state at another time",
         {event(ConsentBusinessCompensationState::consentCommitted, 1)},
         event(ConsentBusinessCompensationState::consentCommitted, 2),
         ConsentBusinessCompensationError(ConsentBusinessCompensationError::Case::conflictingReceipt)},
        {"earlier than the last", {event(ConsentBusinessCompensationState::consentCommitted, 5)}, event(ConsentBusinessCompensationState::businessCommitted, 4), graph},
        {"same time as the last",
         {event(ConsentBusinessCompensationState::consentCommitted, 5)},
         event(ConsentBusinessCompensationState::businessCommitted, 5),
         std::nullopt},
        {"compensation path",
         {event(ConsentBusinessCompensationState::consentCommitted, 1), event(ConsentBusinessCompensationState::compensationRequired, 2), event(ConsentBusinessCompensationState::compensated, 3)},
         event(ConsentBusinessCompensationState::completed, 4),
         std::nullopt},
        {"after completion",
         {event(ConsentBusinessCompensationState::consentCommitted, 1), event(ConsentBusinessCompensationState::businessCommitted, 2), event(ConsentBusinessCompensationState::completed, 3)},
         event(ConsentBusinessCompensationState::compensationRequired, 4),
         graph},
        {"compensated without a failure", {event(ConsentBusinessCompensationState::consentCommitted, 1)}, event(ConsentBusinessCompensationState::compensated, 2), graph},
    };
    for (const auto& c : cases) {
        // A new reducer for each case keeps one history from leaking into the next.
        ConsentBusinessCompensationReducer reducer(makePlan());
        for (const auto& applied : c.before)
            ASSERT_EQ(reducer.apply(applied), CrossRecordReducerResult::applied) << c.name;
        // This copy is compared after a refusal, to show that a rejected event leaves the state
        // and the history as they were.
        const auto before = reducer;
        const auto error = errorOf<ConsentBusinessCompensationError>([&] { reducer.apply(c.next); });
        // errorOf gives an empty optional when nothing is thrown, so this one comparison covers
        // both accepted and refused cases.
        EXPECT_EQ(error, c.expected) << c.name;
        if (error) {
            EXPECT_EQ(reducer, before) << c.name;
        } else {
            EXPECT_EQ(reducer.state(), c.next.state()) << c.name;
        }
    }

    ConsentBusinessCompensationReducer reducer(makePlan());
    // Planned is where a reducer starts without any event, which is why the table refuses planned
    // as an event, both first and later.
    EXPECT_EQ(reducer.state(), ConsentBusinessCompensationState::planned);
    for (const auto& step :
         {event(ConsentBusinessCompensationState::consentCommitted, 1), event(ConsentBusinessCompensationState::businessCommitted, 2), event(ConsentBusinessCompensationState::completed, 3)}) {
        reducer.apply(step);
    }
    // Completion admits no further step, and time 1 lies before the last event at time 3. The
    // repeat is still answered as a duplicate, so repeats have to be recognised before order and
    // time are checked.
    EXPECT_EQ(reducer.apply(event(ConsentBusinessCompensationState::consentCommitted, 1)), CrossRecordReducerResult::duplicate)
        << "an exact repeat after completion";
    // The duplicate was reported but not added to the history.
    EXPECT_EQ(reducer.events().size(), 3u);
}

} // namespace
} // namespace tessory::foundation
