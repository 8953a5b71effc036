// The durable compensation outbox: sealed records, the event chain and its
// status rules, replay of stored snapshots, and the record on disk.

#include "TessoryFoundation/compensation/CompensationTestSupport.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/compensation/CompensationOutboxPersistence.hpp"
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using OutboxError = CompensationOutboxError::Case;
using Strategy = CrossRecordCompensationStrategy;
using Status = CompensationOutboxStatus;
using Payload = CompensationOutboxEventPayload;
using OutboxResult = CompensationOutboxMutationResult;

// Yields the case of a thrown CompensationOutboxError, or an empty optional on success, which the
// tables below compare with std::nullopt.
const auto outboxError = [](auto&& operation) { return errorCaseOf<CompensationOutboxError>(operation); };

// Goes through canonical text and the record parser instead of straight from the JSON tree, so
// that equality also covers the written form.
template <class T>
T roundTrip(const T& value) {
    const auto text = canonicalText(encodeJson(value));
    const auto tree = parseRecordJson(platform::asBytes(text));
    return decodeJson<T>(JsonValueReader(tree));
}

// Takes text directly, so a test can alter stored JSON and see what decoding makes of it.
template <class T>
T decodeText(const std::string& text) {
    const auto tree = parseRecordJson(platform::asBytes(text));
    return decodeJson<T>(JsonValueReader(tree));
}

TEST(CompensationOutboxRecordTests, RetryMetadataBounds) {
    const struct {
        std::int64_t attempt, maximum;
        // The accepted cases keep the maximum between 1 and 5 and the attempt between 0 and the
        // maximum. So 5 of 5 passes, while 6 of 5 and 0 of 6 do not.
        bool valid;
    } cases[] = {{0, 0, false}, {0, 6, false}, {0, 1, true}, {0, 5, true}, {5, 5, true}, {6, 5, false}, {-1, 3, false}};
    for (const auto& c : cases) {
        const auto error = outboxError([&] { CompensationRetryMetadata(c.attempt, c.maximum); });
        EXPECT_EQ(error.has_value(), !c.valid) << c.attempt << "/" << c.maximum;
        if (error) {
            EXPECT_EQ(*error, OutboxError::invalidRetry);
        }
    }
    // Decoding takes stored metadata unchanged; replay judges it.
    const auto decoded = decodeText<CompensationRetryMetadata>(R"({"attempt":0,"maximumAttempts":9})");
    // The constructor refuses a maximum of 6, yet 9 survives decoding. Code that reads stored
    // metadata must not assume it is within bounds before replay.
    EXPECT_EQ(decoded.maximumAttempts(), 9);
}

TEST(CompensationOutboxRecordTests, OperatorConfirmationWindowAndKey) {
    const auto restore = makePlan("op-1", Strategy::restoreBusinessBackup);
    const auto confirm = [&](double from, double until, bool flag, const ConsentBusinessCompensationPlan& plan) {
        return outboxError([&] { CompensationOperatorConfirmation(plan, at(from), at(until), flag); });
    };
    // The window may last 300'000 at most: one unit more is refused, and so is a window whose ends
    // are equal.
    EXPECT_EQ(confirm(0, 300'000, true, restore), std::nullopt);
    EXPECT_EQ(confirm(0, 300'001, true, restore), OutboxError::confirmationRequired);
    EXPECT_EQ(confirm(10, 10, true, restore), OutboxError::confirmationRequired);
    EXPECT_EQ(confirm(0, 100, false, restore), OutboxError::confirmationRequired);
    // Flag and window are fine here. The plan is the reason for the refusal, because its default
    // strategy is not one that an operator confirms.
    EXPECT_EQ(confirm(0, 100, true, makePlan()), OutboxError::confirmationRequired);

    const CompensationOperatorConfirmation first(restore, at(0), at(100), true);
    const CompensationOperatorConfirmation later(restore, at(5'000), at(9'000), true);
    // The windows differ but the keys agree, so confirming the same plan again later yields the
    // same key.
    EXPECT_EQ(first.confirmationKey(), later.confirmationKey());
    // The key joins operation, root and business record, and holds no time.
    EXPECT_EQ(first.confirmationKey().rawValue(), "compensation-confirmation:op-1:root-a:business");
    EXPECT_EQ(first.description(), "CompensationOperatorConfirmation(root: opaque)");
}

TEST(CompensationOutboxRecordTests, EventsAreSealedByPayloadOperationAndSequence) {
    const Payload payload{Payload::Failed{CompensationRetryMetadata(1, 3)}};
    // Builds events with no parent, so that the comparisons below vary just the id, sequence,
    // time, payload or operation.
    const auto event = [&](const std::string& id, std::uint64_t sequence, double time, const Payload& body,
                           const std::string& operation = "op-1") {
        return CompensationOutboxEvent(eventID(id), DomainID<CrossRecordOperationDomain>(operation), kCompensationRoot,
                                       sequence, std::nullopt, at(time), body);
    };
    // Sequences start at 1, and the event's own constructor enforces this before any outbox sees
    // it.
    EXPECT_EQ(outboxError([&] { event("e", 0, 1, payload); }), OutboxError::invalidSequence);
    const auto base = event("e1", 2, 1, payload);
    // Event id and time are left out of the key and the digest: e1 at 1 and e2 at 99 agree. The
    // outbox relies on this to notice the same step arriving under another id or time.
    EXPECT_EQ(base.idempotencyKey(), event("e2", 2, 99, payload).idempotencyKey());
    EXPECT_EQ(base.contentDigest(), event("e2", 2, 99, payload).contentDigest());
    // Changing the sequence, the operation or the payload each gives another key, so different
    // steps of a chain cannot pass for one another.
    EXPECT_NE(base.idempotencyKey(), event("e1", 3, 1, payload).idempotencyKey());
    EXPECT_NE(base.idempotencyKey(), event("e1", 2, 1, payload, "op-2").idempotencyKey());
    EXPECT_NE(base.idempotencyKey(), event("e1", 2, 1, Payload{Payload::Compensated{}}).idempotencyKey());
    EXPECT_EQ(roundTrip(base), base);

    // Stored events whose payload or key was edited are refused.
    auto text = canonicalText(encodeJson(base));
    auto editedPayload = text;
    // The stored seals were made for attempt 1. Decoding checks them against the edited payload
    // and finds that they no longer fit.
    editedPayload.replace(editedPayload.find("\"attempt\":1"), 11, "\"attempt\":2");
    EXPECT_EQ(outboxError([&] { decodeText<CompensationOutboxEvent>(editedPayload); }), OutboxError::integrityMismatch);
    // This is a well-formed key, but it belongs to sequence 3. Placed in the event with sequence
    // 2, it must fail because it does not match, not because of its form.
    const auto otherKey = event("e1", 3, 1, payload).idempotencyKey().rawValue();
    auto editedKey = text;
    editedKey.replace(editedKey.find(base.idempotencyKey().rawValue()), base.idempotencyKey().rawValue().size(),
                      otherKey);
    EXPECT_EQ(outboxError([&] { decodeText<CompensationOutboxEvent>(editedKey); }), OutboxError::integrityMismatch);
    auto zero = text;
    // The edit also makes the stored key wrong, since the key depends on the sequence. The result
    // is still invalidSequence, so the range is checked before the seals.
    zero.replace(zero.find("\"sequence\":2"), 12, "\"sequence\":0");
    EXPECT_EQ(outboxError([&] { decodeText<CompensationOutboxEvent>(zero); }), OutboxError::invalidSequence);
}

TEST(CompensationOutboxRecordTests, PayloadAndStatusJsonForms) {
    const Payload started{Payload::Started{CompensationRetryMetadata(1, 3), std::nullopt}};
    // The metadata is stored under "_0", and a missing confirmation key is left out of the text.
    EXPECT_EQ(canonicalText(encodeJson(started)), R"({"started":{"_0":{"attempt":1,"maximumAttempts":3}}})");
    // An explicit null is read the same way as an absent key, so both forms give an equal payload.
    EXPECT_EQ(decodeText<Payload>(R"({"started":{"_0":{"attempt":1,"maximumAttempts":3},"confirmationKey":null}})"),
              started);
    EXPECT_EQ(canonicalText(encodeJson(Payload{Payload::Compensated{}})), R"({"compensated":{}})");
    // An extra key that names no payload kind is ignored, as long as exactly one known kind is
    // present.
    EXPECT_EQ(decodeText<Payload>(R"({"failed":{"_0":{"attempt":1,"maximumAttempts":3}},"note":1})"),
              (Payload{Payload::Failed{CompensationRetryMetadata(1, 3)}}));
    // Two kinds at once and no kind at all are the same error, because a payload must be exactly
    // one of them.
    for (const auto* bad : {R"({"failed":{"_0":{"attempt":1,"maximumAttempts":3}},"completed":{}})", "{}"}) {
        try {
            decodeText<Payload>(bad);
            ADD_FAILURE() << bad;
        } catch (const platform::JsonReadError& error) {
            EXPECT_EQ(error.errorCase(), platform::JsonReadErrorCategory::typeMismatch);
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.") << bad;
        }
    }
    // Stored statuses use snake case. The C++ spelling and unknown words give an empty optional
    // instead of some default status.
    EXPECT_EQ(platform::fromRaw<Status>("in_flight"), Status::inFlight);
    EXPECT_EQ(platform::fromRaw<Status>("inFlight"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Status>("running"), std::nullopt);
}

TEST(CompensationOutboxRecordTests, PlanKeyIsDerivedAndChecked) {
    const auto plan = makePlan("op-1", Strategy::restoreBusinessBackup);
    // The strategy is part of the plan's key, which is what lets decoding notice the edit made
    // below.
    EXPECT_TRUE(plan.idempotencyKey().rawValue().ends_with(":restore_business_backup"));
    EXPECT_EQ(roundTrip(plan), plan);
    auto text = canonicalText(encodeJson(plan));
    const std::string stored = "\"strategy\":\"restore_business_backup\"";
    // The stored key still ends in the old strategy. Without this check, an edit could turn a
    // confirmed restore into a plain retry under the same key.
    text.replace(text.find(stored), stored.size(), "\"strategy\":\"retry_business_write\"");
    EXPECT_THROW(decodeText<ConsentBusinessCompensationPlan>(text), ConsentMigrationError);
    // A plan needs two different records. Using one id for both is refused even though the other
    // arguments are valid.
    EXPECT_THROW(ConsentBusinessCompensationPlan(kOp1, kCompensationRoot, DomainID<RecordDomain>("same"), 1,
                                                 DomainID<RecordDomain>("same"), 1, Strategy::retryBusinessWrite),
                 ConsentMigrationError);
}

class DurableCompensationOutboxTests : public ::testing::Test {
protected:
    DurableCompensationOutbox outbox{kCompensationRoot};
    // Counts up on each next() call, including calls whose event the outbox then refuses. Ids
    // therefore stay unique within a test but may have gaps in the stored chain.
    int nextEvent = 1;

    DomainID<EventDomain> next() { return eventID("ev-" + std::to_string(nextEvent++)); }
};

TEST_F(DurableCompensationOutboxTests, AppendRecognisesDuplicatesAndRefusesConflicts) {
    const auto plan = makePlan();
    ASSERT_EQ(outbox.enqueue(plan, eventID("ev-a"), atSeconds(1), 3), OutboxResult::applied);
    // The whole outbox is copied so that the later checks can show that neither a duplicate nor a
    // refusal changed any of it.
    const auto before = outbox;
    EXPECT_EQ(outbox.enqueue(plan, eventID("ev-a"), atSeconds(1), 3), OutboxResult::duplicate);
    EXPECT_EQ(outbox, before);
    // The id differs but the key is the same, since the key ignores ids. The same step under
    // another id is a conflict and not a duplicate.
    EXPECT_EQ(outboxError([&] { outbox.enqueue(plan, eventID("ev-b"), atSeconds(1), 3); }),
              OutboxError::conflictingDuplicate);
    // Here the time differs. To count as a duplicate, an event must repeat the stored one in full,
    // not just its key.
    EXPECT_EQ(outboxError([&] { outbox.enqueue(plan, eventID("ev-a"), atSeconds(2), 3); }),
              OutboxError::conflictingDuplicate);
    // A maximum of 4 changes the payload and with it the key, so this is not seen as a repeat. It
    // is judged as a new event with sequence 1 on a chain that already has one, and fails there.
    EXPECT_EQ(outboxError([&] { outbox.enqueue(plan, eventID("ev-a"), atSeconds(1), 4); }), OutboxError::invalidSequence);
    EXPECT_EQ(outboxError([&] { outbox.enqueue(plan, next(), atSeconds(1), 0); }), OutboxError::invalidRetry);

    // Another root is refused first, even with a stored key.
    const auto& stored = outbox.entries().front().events.front();
    const CompensationOutboxEvent foreign(stored.eventID(), stored.operationID(),
                                          DomainID<StorageRootReferenceDomain>("root-b"), 1, std::nullopt,
                                          stored.occurredAt(), stored.payload());
    EXPECT_EQ(outboxError([&] { outbox.append(foreign); }), OutboxError::wrongRoot);
    EXPECT_EQ(outbox, before);
}

TEST_F(DurableCompensationOutboxTests, ChainRulesForSequenceParentAndTime) {
    ASSERT_EQ(outbox.enqueue(makePlan(), eventID("ev-1"), atSeconds(10), 3), OutboxResult::applied);
    // The event is valid in itself, so each call below fails or passes on its sequence, parent or
    // time alone.
    const auto started = [&](std::uint64_t sequence, std::optional<DomainID<EventDomain>> parent, double seconds) {
        return CompensationOutboxEvent(eventID("ev-2"), kOp1, kCompensationRoot, sequence, std::move(parent),
                                       atSeconds(seconds),
                                       Payload{Payload::Started{CompensationRetryMetadata(1, 3), std::nullopt}});
    };
    // After ev-1 the chain expects sequence 2 with parent ev-1. The four refusals skip a number,
    // name a wrong parent, omit the parent, and go back from second 10 to 9.
    EXPECT_EQ(outboxError([&] { outbox.append(started(3, eventID("ev-1"), 10)); }), OutboxError::invalidSequence);
    EXPECT_EQ(outboxError([&] { outbox.append(started(2, eventID("ev-x"), 10)); }), OutboxError::invalidSequence);
    EXPECT_EQ(outboxError([&] { outbox.append(started(2, std::nullopt, 10)); }), OutboxError::invalidSequence);
    EXPECT_EQ(outboxError([&] { outbox.append(started(2, eventID("ev-1"), 9)); }), OutboxError::invalidSequence);
    EXPECT_EQ(outbox.append(started(2, eventID("ev-1"), 10)), OutboxResult::applied) << "equal times are accepted";

    const DomainID<CrossRecordOperationDomain> unknown("op-9");
    // Sequence 1 and no parent are right for a new chain, but a chain has to open with an enqueue,
    // so the payload is what gets refused.
    const CompensationOutboxEvent stray(eventID("ev-9"), unknown, kCompensationRoot, 1, std::nullopt, atSeconds(1),
                                        Payload{Payload::Compensated{}});
    EXPECT_EQ(outboxError([&] { outbox.append(stray); }), OutboxError::invalidTransition);
    // The named methods look the operation up first and report unknownOperation, while append on a
    // raw event reports invalidTransition.
    EXPECT_EQ(outboxError([&] { outbox.markCompensated(unknown, next(), atSeconds(1)); }), OutboxError::unknownOperation);
}

TEST_F(DurableCompensationOutboxTests, RetriesStayWithinTheirBound) {
    // The bound is 2 attempts, so the test can fail once, retry, fail again and then hit the
    // limit.
    ASSERT_EQ(outbox.enqueue(makePlan(), next(), atSeconds(1), 2), OutboxResult::applied);
    EXPECT_EQ(outbox.start(kOp1, next(), atSeconds(2), std::nullopt), OutboxResult::applied);
    EXPECT_EQ(outbox.fail(kOp1, next(), atSeconds(3), CompensationFailureCode::businessWriteFailed, atSeconds(60)),
              OutboxResult::applied);
    // The reference is read before the next change to the outbox. The later checks call entry()
    // again instead of relying on it.
    const auto& failed = *outbox.entry(kOp1);
    EXPECT_EQ(failed.status, Status::failed);
    // Starting raised the attempt from 0 to 1. The failure keeps that number and adds its code and
    // the earliest retry time.
    EXPECT_EQ(failed.retry,
              CompensationRetryMetadata(1, 2, atSeconds(60), CompensationFailureCode::businessWriteFailed));
    // The outbox records nextEligibleAt but does not enforce it.
    EXPECT_EQ(outbox.scheduleRetry(kOp1, next(), atSeconds(4)), OutboxResult::applied);
    EXPECT_EQ(outbox.entry(kOp1)->status, Status::pending);
    EXPECT_EQ(outbox.start(kOp1, next(), atSeconds(5), std::nullopt), OutboxResult::applied);
    EXPECT_EQ(outbox.fail(kOp1, next(), atSeconds(6), CompensationFailureCode::runtimeUnavailable, std::nullopt),
              OutboxResult::applied);
    const auto exhausted = outbox;
    // After 2 of 2 attempts the two ways forward fail differently: scheduling reports
    // retryExhausted, while starting directly reports invalidRetry, as a third attempt would
    // exceed the maximum.
    EXPECT_EQ(outboxError([&] { outbox.scheduleRetry(kOp1, next(), atSeconds(7)); }), OutboxError::retryExhausted);
    EXPECT_EQ(outboxError([&] { outbox.start(kOp1, next(), atSeconds(7), std::nullopt); }), OutboxError::invalidRetry);
    EXPECT_EQ(outbox, exhausted);
    EXPECT_EQ(outbox.entry(kOp1)->retry.attempt(), 2);
}

TEST_F(DurableCompensationOutboxTests, RestoreNeedsACurrentConfirmation) {
    const auto plan = makePlan("op-1", Strategy::restoreBusinessBackup);
    ASSERT_EQ(outbox.enqueue(plan, next(), atSeconds(1), 3), OutboxResult::applied);
    const CompensationOperatorConfirmation confirmation(plan, atSeconds(100), atSeconds(200), true);
    // Both foreign confirmations have a window that covers second 150, so each is refused just for
    // its operation or its root.
    const CompensationOperatorConfirmation otherOperation(makePlan("op-2", Strategy::restoreBusinessBackup),
                                                          atSeconds(100), atSeconds(200), true);
    const CompensationOperatorConfirmation otherRoot(
        makePlan("op-1", Strategy::restoreBusinessBackup, DomainID<StorageRootReferenceDomain>("root-b")),
        atSeconds(100), atSeconds(200), true);
    // The last two rows use the right confirmation at the wrong time. Second 99 is before the
    // window, and second 200 is its end, which no longer counts.
    const struct {
        std::optional<CompensationOperatorConfirmation> confirmation;
        double seconds;
    } refused[] = {
        {std::nullopt, 150}, {otherOperation, 150}, {otherRoot, 150}, {confirmation, 200}, {confirmation, 99}};
    for (const auto& c : refused) {
        EXPECT_EQ(outboxError([&] { outbox.start(kOp1, next(), atSeconds(c.seconds), c.confirmation); }),
                  OutboxError::confirmationRequired)
            << c.seconds;
    }
    // A hand-made start without the key is refused by the status rule too.
    const auto& entry = *outbox.entry(kOp1);
    // Sequence 2 and the parent are correct, because the refused starts above added nothing to the
    // chain. The missing key is the sole fault, so append itself guards the rule and not just
    // start.
    const CompensationOutboxEvent bare(eventID("ev-bare"), kOp1, kCompensationRoot, 2, entry.events.back().eventID(),
                                       atSeconds(150),
                                       Payload{Payload::Started{CompensationRetryMetadata(1, 3), std::nullopt}});
    EXPECT_EQ(outboxError([&] { outbox.append(bare); }), OutboxError::confirmationRequired);

    // Second 100 is the start of the window and is accepted.
    ASSERT_EQ(outbox.start(kOp1, next(), atSeconds(100), confirmation), OutboxResult::applied);
    const auto* startedPayload = outbox.entry(kOp1)->events.back().payload().as<Payload::Started>();
    ASSERT_NE(startedPayload, nullptr);
    // The started event keeps the confirmation's key, so the stored chain shows which confirmation
    // allowed the restore.
    EXPECT_EQ(startedPayload->confirmationKey, confirmation.confirmationKey());
}

TEST_F(DurableCompensationOutboxTests, CompletionWritesTheReceiptAndIsFinal) {
    const auto plan = makePlan();
    outbox.enqueue(plan, next(), atSeconds(1), 3);
    outbox.start(kOp1, next(), atSeconds(2), std::nullopt);
    // An operation in flight has to be marked compensated before it can complete. Skipping that
    // step is refused and leaves the entry ready for the proper order.
    EXPECT_EQ(outboxError([&] { outbox.complete(kOp1, next(), atSeconds(3)); }), OutboxError::invalidTransition);
    outbox.markCompensated(kOp1, next(), atSeconds(3));
    ASSERT_EQ(outbox.complete(kOp1, next(), atSeconds(4)), OutboxResult::applied);
    const auto& entry = *outbox.entry(kOp1);
    EXPECT_EQ(entry.status, Status::completed);
    ASSERT_TRUE(entry.completionReceipt);
    // The receipt follows from the plan and the completion time alone, so an equal one can be
    // built here for comparison. Its id is the operation id.
    EXPECT_EQ(*entry.completionReceipt, CompensationCompletionReceipt(plan, atSeconds(4)));
    EXPECT_EQ(entry.completionReceipt->receiptID().rawValue(), "op-1");
    EXPECT_EQ(entry.completionReceipt->businessRevision(), 7u);
    // Second 5 comes after the completion at second 4, so time order is not the cause. Each of the
    // three calls fails because a completed entry accepts no further step.
    for (int index = 0; index < 3; ++index) {
        const auto error = outboxError([&] {
            if (index == 0) outbox.fail(kOp1, next(), atSeconds(5), CompensationFailureCode::backupUnavailable, {});
            if (index == 1) outbox.markCompensated(kOp1, next(), atSeconds(5));
            if (index == 2) outbox.complete(kOp1, next(), atSeconds(5));
        });
        EXPECT_EQ(error, OutboxError::invalidTransition) << index;
    }
}

TEST_F(DurableCompensationOutboxTests, SnapshotsAreProvenByReplay) {
    // op-b goes in before op-a on purpose, so that insertion order and sorted order differ.
    outbox.enqueue(makePlan("op-b"), next(), atSeconds(1), 3);
    outbox.enqueue(makePlan("op-a"), next(), atSeconds(1), 3);
    outbox.start(DomainID<CrossRecordOperationDomain>("op-b"), next(), atSeconds(2), std::nullopt);
    const auto snapshot = DurableCompensationOutboxSnapshot::validating(outbox);
    // The snapshot sorts its entries by operation id, while the outbox keeps them in the order of
    // arrival.
    EXPECT_EQ(snapshot.entries.front().plan.operationID().rawValue(), "op-a");
    EXPECT_EQ(outbox.entries().front().plan.operationID().rawValue(), "op-b");
    // Two replays are compared with each other, not with the original outbox, whose entry order
    // differs from the snapshot's.
    EXPECT_EQ(DurableCompensationOutbox::replaying(roundTrip(snapshot)).entries(),
              DurableCompensationOutbox::replaying(snapshot).entries());

    auto reordered = snapshot;
    // Swapping the entries restores the order of arrival. Replay accepts entries in any order and
    // keeps the one it is given, so the result equals the original outbox.
    std::swap(reordered.entries[0], reordered.entries[1]);
    EXPECT_EQ(DurableCompensationOutbox::replaying(reordered), outbox);

    auto edited = snapshot;
    // Entry 1 is op-b, whose events lead to in flight. Replay works the status out again from the
    // events and refuses a stored one that disagrees.
    edited.entries[1].status = Status::failed;
    EXPECT_EQ(outboxError([&] { DurableCompensationOutbox::replaying(edited); }), OutboxError::integrityMismatch);
    auto doubled = snapshot;
    // The repeated entry is valid by itself, but an operation may appear just once in a snapshot.
    doubled.entries.push_back(doubled.entries[0]);
    EXPECT_EQ(outboxError([&] { DurableCompensationOutbox::replaying(doubled); }), OutboxError::integrityMismatch);
    auto old = snapshot;
    // A schema that is too old and one that is too new get separate cases, because the first can
    // be migrated and the second needs newer code.
    old.schemaVersion = 0;
    EXPECT_EQ(outboxError([&] { DurableCompensationOutbox::replaying(old); }), OutboxError::migrationRequired);
    old.schemaVersion = 2;
    EXPECT_EQ(outboxError([&] { DurableCompensationOutbox::replaying(old); }), OutboxError::futureUnsupported);
}

TEST(CompensationOutboxProjectionTests, CountsByStatus) {
    DurableCompensationOutbox outbox(kCompensationRoot);
    int serial = 0;
    // One counter serves all operations, so that no event id is used twice in the outbox.
    const auto id = [&] { return eventID("ev-" + std::to_string(++serial)); };
    const auto op = [](const char* name) { return DomainID<CrossRecordOperationDomain>(name); };
    for (const auto* name : {"p", "f", "i", "c", "d"}) outbox.enqueue(makePlan(name), id(), atSeconds(1), 3);
    // This plan would need a confirmation to start. It is left pending, so none is given.
    outbox.enqueue(makePlan("r", Strategy::restoreBusinessBackup), id(), atSeconds(1), 3);
    // p and r are not started and stay pending. The other four then go on to failed, in flight,
    // compensated and completed.
    for (const auto* name : {"f", "i", "c", "d"}) outbox.start(op(name), id(), atSeconds(2), std::nullopt);
    outbox.fail(op("f"), id(), atSeconds(3), CompensationFailureCode::integrityRejected, std::nullopt);
    outbox.markCompensated(op("c"), id(), atSeconds(3));
    outbox.markCompensated(op("d"), id(), atSeconds(3));
    outbox.complete(op("d"), id(), atSeconds(4));
    const CompensationOutboxProjection projection(outbox);
    // The first count is 2, for the pending p and r. The four other statuses hold one operation
    // each, six in total.
    EXPECT_EQ(projection, CompensationOutboxProjection(kCompensationRoot, 2, 1, 1, 1, 1));
    EXPECT_EQ(roundTrip(projection), projection);
}

// The order of the members matters: store and coordinator need the root, and the authorization
// needs the coordinator. Its lease starts at at(0) and lasts 60 seconds, which covers the saves at
// at(10).
class CompensationOutboxPersistenceTests : public ::testing::Test {
protected:
    tessory::testing::TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    std::filesystem::path primary = root / "records" / "outbox.json";
    LocalFilePersistenceStore store{root, kCompensationRoot};
    FileLockStoreCoordinator coordinator{root, kCompensationRoot};
    DomainID<RecordDomain> record{"outbox"};
    DurableCompensationOutbox outbox{kCompensationRoot};
    StoreWriteAuthorization authorization = acquireWriter(coordinator, kCompensationRoot, at(0), 60s).authorization;

    // Times, record and authorization are fixed, so a test chooses just the revision and the one
    // it expects on disk.
    void save(std::uint64_t revision, std::optional<std::uint64_t> expected) {
        store.saveCompensationOutbox(outbox, record, revision, expected, at(1), at(2), authorization, coordinator,
                                     at(10));
    }
};

TEST_F(CompensationOutboxPersistenceTests, SavesWithCompareAndSwapAndLoadsByReplay) {
    // With no record on disk, this load throws. The load outcomes are kept for records that exist
    // but may not be usable.
    EXPECT_THROW(store.loadCompensationOutbox(record), DurableStoreError);
    outbox.enqueue(makePlan(), eventID("ev-1"), atSeconds(1), 3);
    save(1, std::nullopt);
    outbox.start(kOp1, eventID("ev-2"), atSeconds(2), std::nullopt);
    save(2, 1);
    // The disk is at revision 2, so a writer that expects 1 is refused and the record checked
    // below is still the second one.
    EXPECT_THROW(save(3, 1), DurableStoreError);

    const auto loaded = store.loadCompensationOutbox(record);
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(loaded.loaded()->revision, 2u);
    // Loading rebuilds the outbox from its stored events, and the result equals the one in memory,
    // including the start event.
    EXPECT_EQ(loaded.loaded()->outbox, outbox);
    // The second save moved revision 1 to the backup, and its source record id carries that
    // number.
    const auto text = tessory::testing::readFixtureFile(root / "records" / "outbox.backup.json");
    EXPECT_NE(text.find("\"sourceRecordID\":\"compensation-outbox-r1\""), std::string::npos);

    // Revision 0 is refused before the lease is judged, and so is another root.
    EXPECT_THROW(
        store.saveCompensationOutbox(outbox, record, 0, 2, at(1), at(2), authorization, coordinator, at(999'999'999)),
        FoundationValidationError);
    // The revisions are right this time. The first timestamp, at(3), is later than the second,
    // at(2), and that is what gets refused.
    EXPECT_THROW(store.saveCompensationOutbox(outbox, record, 3, 2, at(3), at(2), authorization, coordinator, at(10)),
                 FoundationValidationError);
    // Revisions, times and lease are all good, so the outbox's own root is the reason for the
    // refusal. It is a StoreCoordinationError and has to be caught by hand.
    DurableCompensationOutbox foreign(DomainID<StorageRootReferenceDomain>("root-b"));
    try {
        store.saveCompensationOutbox(foreign, record, 3, 2, at(1), at(2), authorization, coordinator, at(10));
        ADD_FAILURE();
    } catch (const StoreCoordinationError& error) {
        EXPECT_EQ(error.errorCase(), StoreCoordinationError::Case::wrongRoot);
    }
}

TEST_F(CompensationOutboxPersistenceTests, LoadReportsRecordsThatCannotBeUsed) {
    using Code = PersistenceDiagnostic::Code;
    outbox.enqueue(makePlan(), eventID("ev-1"), atSeconds(1), 3);
    save(1, std::nullopt);

    // A snapshot whose stored status was edited, with its envelope digest redone.
    const auto rewrite = [&](const std::function<void(DurableCompensationOutboxSnapshot&)>& edit,
                             std::uint64_t revision) {
        // Each call starts again from the unchanged outbox, so an edit made in one rewrite does
        // not carry over into the next.
        auto snapshot = DurableCompensationOutboxSnapshot::validating(outbox);
        edit(snapshot);
        PersistenceEnvelope<DurableCompensationOutboxSnapshot> envelope(
            record, revision, at(1), at(2), RecordProvenance(FoundationComponent::foundation, "x"),
            FoundationIntegrity::payloadDigest(snapshot), snapshot);
        // Saving the envelope directly skips saveCompensationOutbox, which takes an outbox and so
        // offers no way to store an edited snapshot.
        LocalFilePersistenceStore(root).save(envelope, revision - 1);
    };
    // The envelope digest matches the edited content, so just the replay can notice that the
    // events lead to pending and not to failed.
    rewrite([](auto& snapshot) { snapshot.entries[0].status = Status::failed; }, 2);
    const auto corrupt = store.loadCompensationOutbox(record);
    const auto* recovery = corrupt.as<DurableCompensationOutboxLoadOutcome::RecoveryRequired>();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->diagnostic.code, Code::corruptPrimary);
    // The valid revision 1 was moved to the backup by the rewrite, so the outcome can report that
    // a backup exists.
    EXPECT_TRUE(recovery->backupAvailable);

    // Nothing but the schema version is changed. The load reports a newer schema as its own
    // outcome instead of treating the record as corrupt.
    rewrite([](auto& snapshot) { snapshot.schemaVersion = 2; }, 3);
    EXPECT_NE(store.loadCompensationOutbox(record).as<DurableCompensationOutboxLoadOutcome::FutureUnsupported>(),
              nullptr);
    rewrite([](auto& snapshot) { snapshot.schemaVersion = 0; }, 4);
    // The outcome is kept in a variable because as() returns a pointer into it, which is used
    // again for the diagnostic below.
    const auto older = store.loadCompensationOutbox(record);
    ASSERT_NE(older.as<DurableCompensationOutboxLoadOutcome::MigrationRequired>(), nullptr);
    EXPECT_EQ(older.as<DurableCompensationOutboxLoadOutcome::MigrationRequired>()->diagnostic.code,
              Code::migrationRequired);
}

} // namespace
} // namespace tessory::foundation
