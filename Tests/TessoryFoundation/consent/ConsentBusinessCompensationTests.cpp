// Operations that write the consent record and then a business record: the
// plan's checks and key, and the reducer's order of steps, repeats and times.

#include "TessoryFoundation/consent/ConsentTestSupport.hpp"

#include "TessoryFoundation/consent/ConsentBusinessCompensationReducer.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using Error = ConsentMigrationError;
using State = CrossRecordOperationState;
using Strategy = CrossRecordCompensationStrategy;

const DomainID<CrossRecordOperationDomain> kOperation("op-1");

ConsentBusinessCompensationPlan makePlan(std::uint64_t consentRevision = 3, std::uint64_t businessRevision = 7,
                                         Strategy strategy = Strategy::restoreBusinessBackup,
                                         const std::string& businessRecord = "business") {
    return ConsentBusinessCompensationPlan(kOperation, kConsentRoot, DomainID<RecordDomain>("consent"), consentRevision,
                                           DomainID<RecordDomain>(businessRecord), businessRevision, strategy);
}

CrossRecordOperationEvent event(State state, double at,
                                const DomainID<CrossRecordOperationDomain>& operation = kOperation) {
    return CrossRecordOperationEvent(operation, state, millis(at));
}

TEST(ConsentBusinessCompensationPlanTests, ChecksKeyAndCoding) {
    const auto plan = makePlan();
    EXPECT_EQ(plan.idempotencyKey().rawValue(),
              "consent-business-compensation:op-1:root-1:consent:3:business:7:restore_business_backup");
    const auto invalid = Error(Error::Case::invalidRevisionTransition);
    EXPECT_EQ(errorOf<Error>([] { makePlan(0); }), invalid);
    EXPECT_EQ(errorOf<Error>([] { makePlan(3, 0); }), invalid);
    EXPECT_EQ(errorOf<Error>([] { makePlan(3, 7, Strategy::retryBusinessWrite, "consent"); }), invalid);
    EXPECT_ANY_THROW(ConsentBusinessCompensationPlan(
        DomainID<CrossRecordOperationDomain>(std::string(128, 'o')),
        DomainID<StorageRootReferenceDomain>(std::string(128, 'r')), DomainID<RecordDomain>(std::string(128, 'c')), 1,
        DomainID<RecordDomain>(std::string(128, 'b')), 1, Strategy::retryBusinessWrite))
        << "a key over 512 bytes";

    const auto json = encodeJson(plan);
    EXPECT_EQ(decodeJson<ConsentBusinessCompensationPlan>(JsonValueReader(json)), plan);
    auto editedKey = json;
    editedKey["idempotencyKey"] = "consent-business-compensation:other";
    auto editedStrategy = json;
    editedStrategy["strategy"] = "retry_business_write";
    for (const auto& altered : {editedKey, editedStrategy}) {
        EXPECT_EQ(errorOf<Error>([&] { decodeJson<ConsentBusinessCompensationPlan>(JsonValueReader(altered)); }),
                  Error(Error::Case::conflictingReceipt));
    }

    const auto committed = event(State::consentCommitted, 10);
    EXPECT_EQ(committed.idempotencyKey().rawValue(), "cross-record:op-1:consent_committed");
    auto eventJson = encodeJson(committed);
    EXPECT_EQ(decodeJson<CrossRecordOperationEvent>(JsonValueReader(eventJson)), committed);
    eventJson["state"] = "completed";
    EXPECT_EQ(errorOf<Error>([&] { decodeJson<CrossRecordOperationEvent>(JsonValueReader(eventJson)); }),
              Error(Error::Case::conflictingReceipt));
}

TEST(ConsentBusinessCompensationReducerTests, AdmitsOnlyTheLegalOrder) {
    const auto graph = Error(Error::Case::invalidConsentGraph);
    const struct {
        const char* name;
        std::vector<CrossRecordOperationEvent> before;
        CrossRecordOperationEvent next;
        std::optional<Error> expected;
    } cases[] = {
        {"business first", {}, event(State::businessCommitted, 1), graph},
        {"planned again", {}, event(State::planned, 1), graph},
        {"planned later", {event(State::consentCommitted, 1)}, event(State::planned, 2), graph},
        {"other operation repeating a state",
         {event(State::consentCommitted, 1)},
         event(State::consentCommitted, 1, DomainID<CrossRecordOperationDomain>("op-2")),
         graph},
        {"same state at another time",
         {event(State::consentCommitted, 1)},
         event(State::consentCommitted, 2),
         Error(Error::Case::conflictingReceipt)},
        {"earlier than the last", {event(State::consentCommitted, 5)}, event(State::businessCommitted, 4), graph},
        {"same time as the last",
         {event(State::consentCommitted, 5)},
         event(State::businessCommitted, 5),
         std::nullopt},
        {"compensation path",
         {event(State::consentCommitted, 1), event(State::compensationRequired, 2), event(State::compensated, 3)},
         event(State::completed, 4),
         std::nullopt},
        {"after completion",
         {event(State::consentCommitted, 1), event(State::businessCommitted, 2), event(State::completed, 3)},
         event(State::compensationRequired, 4),
         graph},
        {"compensated without a failure", {event(State::consentCommitted, 1)}, event(State::compensated, 2), graph},
    };
    for (const auto& c : cases) {
        ConsentBusinessCompensationReducer reducer(makePlan());
        for (const auto& applied : c.before)
            ASSERT_EQ(reducer.apply(applied), CrossRecordReducerResult::applied) << c.name;
        const auto before = reducer;
        const auto error = errorOf<Error>([&] { reducer.apply(c.next); });
        EXPECT_EQ(error, c.expected) << c.name;
        if (error) {
            EXPECT_EQ(reducer, before) << c.name;
        } else {
            EXPECT_EQ(reducer.state(), c.next.state()) << c.name;
        }
    }

    ConsentBusinessCompensationReducer reducer(makePlan());
    EXPECT_EQ(reducer.state(), State::planned);
    for (const auto& step :
         {event(State::consentCommitted, 1), event(State::businessCommitted, 2), event(State::completed, 3)}) {
        reducer.apply(step);
    }
    EXPECT_EQ(reducer.apply(event(State::consentCommitted, 1)), CrossRecordReducerResult::duplicate)
        << "an exact repeat after completion";
    EXPECT_EQ(reducer.events().size(), 3u);
}

} // namespace
} // namespace tessory::foundation
