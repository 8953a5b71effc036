// A child task's completion into the foundation ledger: the canonical text
// and what derives from it, the child name rule, the completion check on
// every part, exactly-once appending that leaves the ledger whole on a
// refusal, and the task card's mapping.

#include "CollaborationCore/completion/FoundationCollaborationBridge.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {
namespace {

namespace f = foundation;
using Case = FoundationCollaborationBridgeErrorCase;

// A SHA-256 digest in hex has 64 characters. Repeating one digit gives digests that differ for
// sure and are easy to tell apart in a failure message.
f::IntegrityMetadata digestOf(char c) { return f::IntegrityMetadata(f::IntegrityMetadata::Algorithm::sha256, std::string(64, c)); }

// The defaults make a valid descriptor, and a test changes the one field it is about. Each
// identifier has its own text, so two that were swapped would show up in the canonical text.
struct Parts {
    std::string project = "p", parent = "t1", child = "t2", name = "c", worker = "w", run = "r", attempt = "a",
                lease = "l";
    char payload = 'a';
    std::int64_t version = 1;

    // The arguments go by position. The descriptor checks itself while it is built, so a bad name
    // or version throws from here.
    CanonicalCompletionDescriptor make() const {
        return {f::DomainID<f::ProjectDomain>(project), f::DomainID<f::TaskDomain>(parent),
                f::DomainID<f::TaskDomain>(child),      name,
                f::DomainID<f::ConversationWorkerDomain>(worker), f::DomainID<f::RunDomain>(run),
                f::DomainID<f::AttemptDomain>(attempt), f::DomainID<f::LeaseDomain>(lease),
                digestOf(payload),                      version};
    }
};

const auto kOccurred = f::dateFromMillisecondsSince1970(1'800'000'000'000);
// One second after the occurrence. The order matters, as a completion observed before it occurred
// is refused.
const auto kObserved = f::dateFromMillisecondsSince1970(1'800'000'001'000);

// Returns the case of the bridge error that `make` throws. Errors of other types pass through and
// fail the test.
Case caseOf(const auto& make) {
    try {
        make();
    } catch (const FoundationCollaborationBridgeError& error) {
        return error.errorCase();
    }
    // The value returned after this is a mere filler. The failure is already recorded, so a test
    // that expects that very case can't pass by accident.
    ADD_FAILURE() << "no bridge error";
    return Case::invalidTaskCard;
}

TEST(FoundationCollaborationBridgeTests, TheCanonicalTextIsLengthPrefixedPairs) {
    // Each key and each value is preceded by its length: "6:parent2:t1" is a key of 6 bytes and a
    // value of 2. The domain is 35 bytes and ends in "v1", so the 7 after it is already the length
    // of "project". With the lengths in place, no choice of names can make two different
    // descriptors give the same text.
    EXPECT_EQ(Parts{}.make().canonicalData("stream", false),
              "10:derivation6:stream6:schema1:16:domain35:tessory.collaboration.completion.v17:project1:p6:parent2:"
              "t15:child2:t29:childName1:c6:worker1:w3:run1:r7:attempt1:a5:lease1:l");
    // The flag adds the payload digest as a last pair. Event values need it, while the stream text
    // leaves it out, so that two results of one attempt meet in the same stream.
    EXPECT_EQ(Parts{}.make().canonicalData("event", true),
              "10:derivation5:event6:schema1:16:domain35:tessory.collaboration.completion.v17:project1:p6:parent2:"
              "t15:child2:t29:childName1:c6:worker1:w3:run1:r7:attempt1:a5:lease1:l7:payload64:" + std::string(64, 'a'));
}

TEST(FoundationCollaborationBridgeTests, DerivedValuesFollowThePayloadAndTheAttemptButTheStreamOnlyTheAttempt) {
    const auto base = Parts{}.make();
    // Accepts the prefix followed by exactly 64 lower-case hex digits, the length of a SHA-256
    // value. The prefix is tested first, so the later substr can't start past the end.
    const auto hex = [](std::string_view text, std::string_view prefix) {
        return text.starts_with(prefix) && text.size() == prefix.size() + 64 &&
               text.substr(prefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    EXPECT_TRUE(hex(base.eventID().rawValue(), "collab-event-"));
    EXPECT_TRUE(hex(base.executionStreamID().rawValue(), "collab-stream-"));
    EXPECT_TRUE(hex(base.eventIdempotencyKey().rawValue(), "collab-event-key-v1:"));
    EXPECT_TRUE(hex(base.receiptID().rawValue(), "collab-receipt-"));

    // Another result of the same attempt stays in the same stream but is a different event with a
    // different key and receipt. This is what lets the ledger notice the conflict in the append
    // test below.
    Parts otherPayload;
    otherPayload.payload = 'b';
    const auto payload = otherPayload.make();
    EXPECT_EQ(payload.executionStreamID(), base.executionStreamID());
    EXPECT_NE(payload.eventID(), base.eventID());
    EXPECT_NE(payload.eventIdempotencyKey(), base.eventIdempotencyKey());
    EXPECT_NE(payload.receiptID(), base.receiptID());
    EXPECT_NE(payload.descriptorDigest(), base.descriptorDigest());

    // Pointers to members let one loop change one field at a time. A new attempt, run, lease or
    // parent moves the work to another stream, and so to another event.
    for (auto change : {&Parts::attempt, &Parts::run, &Parts::lease, &Parts::parent}) {
        Parts other;
        other.*change = "other";
        EXPECT_NE(other.make().executionStreamID(), base.executionStreamID());
        EXPECT_NE(other.make().eventID(), base.eventID());
    }
}

TEST(FoundationCollaborationBridgeTests, TheChildNameAndVersionAreChecked) {
    // 96 characters is the longest name, made of letters, digits, hyphen, dot and underscore.
    for (const std::string name : {std::string(96, 'n'), std::string("a-b.c_9")}) {
        Parts parts;
        parts.name = name;
        EXPECT_NO_THROW(parts.make()) << name;
    }
    // The last name ends in an "é" written as its two UTF-8 bytes, so letters outside ASCII are
    // refused too.
    for (const std::string name : {std::string(97, 'n'), std::string(), std::string("a b"), std::string("a/b"),
                                   std::string("caf\xC3\xA9")}) {
        Parts parts;
        parts.name = name;
        EXPECT_EQ(caseOf([&] { parts.make(); }), Case::invalidChildName) << name;
    }
    // The name is bad as well, which shows that the version is checked first: otherwise the case
    // would be invalidChildName.
    for (const std::int64_t version : {0, 2}) {
        Parts parts;
        parts.version = version;
        parts.name = "bad name";
        EXPECT_EQ(caseOf([&] { parts.make(); }), Case::unsupportedDescriptorVersion);
    }
}

TEST(FoundationCollaborationBridgeTests, ACompletionIsAppendedOnceAndAnotherForTheSameAttemptIsRefused) {
    const auto completion = FoundationCollaborationBridge::completion(Parts{}.make(), kOccurred, kObserved);
    f::FoundationLedger ledger;
    completion.append(ledger);
    // Appending the same completion again is accepted and changes nothing, so a caller may repeat
    // it after an unclear outcome.
    completion.append(ledger);
    EXPECT_EQ(ledger.events().size(), 1U);
    EXPECT_EQ(ledger.receipts().size(), 1U);

    // Same attempt, other payload: the stream is the same but the event is not, and the ledger
    // refuses a second result. The copy taken before proves that the refusal left no half of the
    // pair behind.
    Parts otherPayload;
    otherPayload.payload = 'b';
    const auto second = FoundationCollaborationBridge::completion(otherPayload.make(), kOccurred, kObserved);
    const auto before = ledger;
    EXPECT_THROW(second.append(ledger), f::FoundationValidationError);
    EXPECT_EQ(ledger, before);

    // A retry under a new attempt has its own stream, so it is accepted next to the first.
    Parts otherAttempt;
    otherAttempt.attempt = "a2";
    FoundationCollaborationBridge::completion(otherAttempt.make(), kOccurred, kObserved).append(ledger);
    EXPECT_EQ(ledger.events().size(), 2U);
    EXPECT_EQ(ledger.receipts().size(), 2U);

    // The two times are swapped. The error comes from the foundation records and is not a bridge
    // error.
    EXPECT_THROW(FoundationCollaborationBridge::completion(Parts{}.make(), kObserved, kOccurred),
                 f::FoundationValidationError);
}

TEST(FoundationCollaborationBridgeTests, ARefusedReceiptTakesItsEventOutAgain) {
    // A receipt whose event is in the ledger but which an earlier receipt
    // already holds under another result: the pair is refused whole.
    const auto completion = FoundationCollaborationBridge::completion(Parts{}.make(), kOccurred, kObserved);
    // A completion for a sibling child goes in first, so the refusal is tested on a ledger that
    // already holds a pair.
    Parts sibling;
    sibling.child = "t3";
    const auto other = FoundationCollaborationBridge::completion(sibling.make(), kOccurred, kObserved);
    f::FoundationLedger ledger;
    other.append(ledger);
    // Equal to the completion's own receipt but for its occurrence time, which lies 100 million
    // seconds before the event's. The receipt is valid on its own and is refused only together
    // with the event.
    const f::FoundationReceipt late(completion.receipt().receiptID(), completion.receipt().taskID(),
                                    completion.receipt().conversationWorkerID(), completion.receipt().runID(),
                                    completion.receipt().attemptID(), completion.receipt().leaseID(),
                                    completion.event().eventID(), completion.receipt().resultDigest(),
                                    f::dateFromMillisecondsSince1970(1'700'000'000'000), kObserved,
                                    completion.receipt().canonicalBinding());
    const auto before = ledger;
    EXPECT_THROW(ledger.appendTogether(completion.event(), late), f::FoundationValidationError);
    EXPECT_EQ(ledger, before);
    // The true pair still goes in afterwards, so the refused attempt does not block a later one.
    // Two events are the sibling's and this one.
    completion.append(ledger);
    EXPECT_EQ(ledger.events().size(), 2U);
}

TEST(FoundationCollaborationBridgeTests, PartsThatDisagreeMakeNoCompletionNorDecodeIntoOne) {
    const auto good = FoundationCollaborationBridge::completion(Parts{}.make(), kOccurred, kObserved);
    EXPECT_EQ(decodeCompletion(toJson(good).dump()), good);
    const auto& receipt = good.receipt();
    // Copies the good receipt and replaces the canonical binding alone, so a refusal can be due to
    // nothing else.
    const auto withBinding = [&](std::optional<f::FoundationCanonicalReceiptBinding> binding) {
        return f::FoundationReceipt(receipt.receiptID(), receipt.taskID(), receipt.conversationWorkerID(),
                                    receipt.runID(), receipt.attemptID(), receipt.leaseID(), receipt.eventID(),
                                    receipt.resultDigest(), receipt.occurredAt(), receipt.observedAt(), binding);
    };
    EXPECT_EQ(caseOf([&] {
                  FoundationCollaborationCompletion(good.descriptor(), good.identity(), good.ownership(), good.event(),
                                                    withBinding(std::nullopt));
              }),
              Case::completionInvariantViolation);
    // The binding is present, but its digest of repeated "c" is not the descriptor's. Having some
    // binding is not enough; it has to match.
    EXPECT_EQ(caseOf([&] {
                  FoundationCollaborationCompletion(good.descriptor(), good.identity(), good.ownership(), good.event(),
                                                    withBinding(f::FoundationCanonicalReceiptBinding(1, digestOf('c'))));
              }),
              Case::completionInvariantViolation);
    const auto& event = good.event();
    // Second in its stream and with a parent. The event can be built by itself, but the completion
    // refuses it because it differs from the event that its descriptor leads to.
    const f::FoundationEvent second(event.eventID(), event.projectID(), event.taskID(), 2, event.streamID(),
                                    event.eventID(), event.occurredAt(), event.observedAt(), event.idempotencyKey(),
                                    event.contentDigest(), event.owner());
    EXPECT_EQ(caseOf([&] {
                  FoundationCollaborationCompletion(good.descriptor(), good.identity(), good.ownership(), second,
                                                    good.receipt());
              }),
              Case::completionInvariantViolation);
    // The same change made in the JSON text. Both fields change together, as in the event built
    // above, so the completion's own check is the one that fails.
    auto document = toJson(good);
    document["event"]["sequence"] = 2;
    document["event"]["directParentEventID"] = event.eventID().rawValue();
    try {
        decodeCompletion(document.dump());
        ADD_FAILURE() << "decoded";
    } catch (const CollaborationCompletionDecodingError& error) {
        EXPECT_STREQ(error.what(), "Invalid collaboration completion invariant");
        // The decoding error has a fixed message and carries the error that caused it along.
        EXPECT_TRUE(error.underlying());
    }
}

TEST(FoundationCollaborationBridgeTests, DescriptorsAndBindingsDecodeOrSayWhyNot) {
    const auto descriptor = Parts{}.make();
    EXPECT_EQ(decodeCompletionDescriptor(toJson(descriptor).dump()), descriptor);
    // Each entry spoils one field of a fresh copy. Whether a value is wrong, missing or malformed,
    // the decoder reports the same message, so a caller can't tell the causes apart by the text.
    const struct {
        const char* name;
        void (*change)(nlohmann::json&);
    } cases[] = {
        {"version 2", [](nlohmann::json& d) { d["version"] = 2; }},
        {"a bad name", [](nlohmann::json& d) { d["childName"] = "a b"; }},
        {"no lease", [](nlohmann::json& d) { d.erase("leaseID"); }},
        {"a bad identifier", [](nlohmann::json& d) { d["runID"] = "-x"; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto document = toJson(descriptor);
        each.change(document);
        try {
            decodeCompletionDescriptor(document.dump());
            ADD_FAILURE() << "decoded";
        } catch (const CollaborationCompletionDecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid canonical completion descriptor");
        }
    }
    // Text that is valid JSON but not an object fails while being read, with a different error
    // type, so callers have to expect both.
    EXPECT_THROW(decodeCompletionDescriptor("[]"), platform::JsonReadError);
    auto ownership = toJson(descriptor.ownership());
    EXPECT_EQ(decodeOwnershipBinding(ownership.dump()), descriptor.ownership());
    // The ownership binding applies the child name rule too, and an empty name does not decode.
    ownership["childName"] = "";
    EXPECT_THROW(decodeOwnershipBinding(ownership.dump()), CollaborationCompletionDecodingError);
}

TEST(FoundationCollaborationBridgeTests, ACardWithIssuesIsRefusedBeforeItsIdentifiers) {
    const CollaborationTaskCard card{"task-1", "batch-1", "controller-1", "t", false, {"b"}, {"s"}, ""};
    const auto identity = FoundationCollaborationBridge::taskIdentity(card, "project-1", "worker-1");
    EXPECT_EQ(identity.taskID.rawValue(), "task-1");
    // The card and both identifiers are bad. The card's own error has to come out, which shows
    // that the card is checked before an identifier is built.
    auto invalid = card;
    invalid.stopLines.clear();
    EXPECT_EQ(caseOf([&] { FoundationCollaborationBridge::taskIdentity(invalid, "-bad", "-bad"); }),
              Case::invalidTaskCard);
    // With a valid card the bad project identifier is reached, and it is reported as a foundation
    // error instead of a bridge error.
    EXPECT_THROW(FoundationCollaborationBridge::taskIdentity(card, "-bad", "worker-1"), f::FoundationValidationError);
    // The requirement takes its task and worker from the identity, so the two can't name different
    // ones.
    const auto requirement = FoundationCollaborationBridge::executionRequirement(identity, {}, {});
    EXPECT_EQ(requirement.taskID, identity.taskID);
    EXPECT_EQ(requirement.conversationWorkerID, identity.workerID);
}

} // namespace
} // namespace tessory::collaboration
