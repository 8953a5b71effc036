// The confirmation records and the durable artefact: identifiers, the
// validation's invariants, the fail-closed decoders and the stored bytes.

#include "BindingTestSupport.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

namespace tessory::binding::testing {
namespace {

using ArtifactID = ChatGPTAccountOperationConfirmationArtifactID;
using State = ChatGPTAccountOperationConfirmationState;
using Fact = ChatGPTExplicitAccountOperationConfirmationFact;
using Descriptor = ChatGPTAccountOperationConfirmationDescriptor;

// One hex digit repeated 64 times has the length of a SHA-256 digest in hex, so digests built from
// 'a', 'b' and 'c' are well formed and easy to tell apart in a failure message.
IntegrityMetadata digestOf(char digit) { return IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, std::string(64, digit)); }

// A manual authorization that the decoder accepts. It carries no source observation, because a
// manual descriptor with one is refused, and it names root-a twice, since the descriptor's root
// has to match the root in its store binding. Digest 'a' is the admission binding and 'b' the
// workflow binding.
Descriptor sampleDescriptor() {
    return {1,
            ChatGPTAccountBindingOperation::manualOfficialAuthorization,
            seatID("seat-a"),
            rootID("root-a"),
            digestOf('a'),
            digestOf('b'),
            std::nullopt,
            {rootID("root-a"), DomainID<foundation::RecordDomain>("confirmation-record")},
            true};
}

// The confirmation is revision 2 because the proposal it answers was revision 1. The two flags are
// explicitlyConfirmed, which must be true, and willExecute, which must be false. The identifier is
// a parameter so that a test can also attach the fact to a foreign artefact.
Fact factFor(const ArtifactID& id) { return {1, id, 2, at(10'000), at(200'000), true, false}; }

// Consumed at 20 s, from a proposal of 0 s to 300 s confirmed at 10 s until 200 s.
Artifact sampleConsumed() {
    const auto descriptor = sampleDescriptor();
    // The identifier is derived from the descriptor and then used for both the artefact and its
    // confirmation. Validation refuses an artefact whose identifier does not follow from its
    // descriptor, and separately a confirmation that names another artefact.
    const auto id = Artifact::expectedID(descriptor);
    // Revision 3 counts proposal, confirmation and consumption. The two values of 20 s are
    // updatedAt and consumedAt, which agree because consuming was the last change. The final flags
    // are willExecute and liveAdapterDeferred, and the decoder refuses the opposite value of
    // either.
    return {1, id, descriptor, State::consumed, 3, at(0), at(300'000), at(20'000), factFor(id), at(20'000), std::nullopt,
            false, true};
}

// Takes the whole route from text through the strict parser to the decoder, as a stored record
// would. T appears only in the return type, so callers have to name it.
template <class T>
T decodeText(const std::string& text) {
    const auto tree = platform::parseStrictJson(text);
    return foundation::decodeJson<T>(foundation::JsonValueReader(tree));
}

// Gives a test a valid tree to edit one key at a time, so that a refusal can be traced to that
// edit.
template <class T>
nlohmann::json treeOf(const T& value) {
    return foundation::encodeJson(value);
}

// Starts from a tree rather than text, which leaves the decoder as the source of a read error. An
// empty result means that no read error was raised.
template <class T>
std::optional<platform::JsonReadError> readErrorOf(const nlohmann::json& tree) {
    return errorOf<platform::JsonReadError>([&] { foundation::decodeJson<T>(foundation::JsonValueReader(tree)); });
}

// What a decoding refused with: a confirmation error's case, or a read error's description.
struct Refusal {
    // At most one of thrown and description is set, and both stay empty when the decoding was
    // accepted. The path is filled in for read errors alone.
    std::optional<ConfirmationError::Case> thrown;
    std::optional<std::string> description;
    std::string path;
};
// The decoders report some faults as a confirmation error and others as a read error, and the
// tests pin down which one a caller sees. Exceptions of other types pass through and fail the
// test.
Refusal refusalOf(const std::function<void()>& attempt) {
    try {
        attempt();
    } catch (const ConfirmationError& error) {
        return {error.errorCase(), std::nullopt, {}};
    } catch (const platform::JsonReadError& error) {
        return {std::nullopt, error.description(), error.path()};
    }
    return {};
}

std::optional<ConfirmationError::Case> confirmationErrorOf(const std::function<void()>& attempt) {
    const auto error = errorOf<ConfirmationError>(attempt);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(ConfirmationRecordsTests, ArtifactIdentifiersAreTheExactLowerCaseForm) {
    // A valid identifier is the prefix followed by exactly 48 lower-case hex digits.
    const std::string digits(48, 'a');
    // Two refused texts have the same byte length as a valid one, 21 + 48 = 69, so a length check
    // would not catch them. In one an 's' replaces the prefix's last hyphen. In the other 46
    // digits are followed by an accented letter that takes two bytes in UTF-8.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"account-confirmation-" + digits, true},
        {"account-confirmation-" + std::string(47, 'a') + "F", false},
        {"account-confirmation-" + std::string(47, '0'), false},
        {"account-confirmation-" + std::string(49, '0'), false},
        {" account-confirmation-" + digits, false},
        {"account-confirmations" + digits, false},
        {"account-confirmation-" + std::string(46, 'a') + "\u00e9", false},
    };
    for (const auto& c : cases) {
        // The two entry points must agree on the same text: where fromRawValue returns an empty
        // optional, validating throws the corrupt case.
        EXPECT_EQ(ArtifactID::fromRawValue(c.text).has_value(), c.valid) << c.text;
        EXPECT_EQ(confirmationErrorOf([&] { ArtifactID::validating(c.text); }),
                  c.valid ? std::nullopt : std::optional(ConfirmationError::Case::corrupt))
            << c.text;
    }
    // Equal descriptors give equal identifiers, and a change to a flag, to the nested record or to
    // a digest gives a different one. Deriving an identifier does not validate the descriptor:
    // noRead gets one here although the decoder refuses such a descriptor.
    const auto base = Artifact::expectedID(sampleDescriptor());
    EXPECT_EQ(base, Artifact::expectedID(sampleDescriptor()));
    auto noRead = sampleDescriptor();
    noRead.destinationAccountReadRequired = false;
    auto otherRecord = sampleDescriptor();
    otherRecord.storeBinding.recordID = DomainID<foundation::RecordDomain>("other-record");
    auto otherDigest = sampleDescriptor();
    otherDigest.workflowBinding = digestOf('c');
    for (const auto& changed : {noRead, otherRecord, otherDigest}) EXPECT_NE(Artifact::expectedID(changed), base);
}

TEST(ConfirmationRecordsTests, StoreBindingsDescriptorsAndFactsFailClosed) {
    const auto binding = sampleDescriptor().storeBinding;
    // The description replaces both identifiers with a fixed word, so printing a store binding
    // does not reveal which root or record it points to.
    EXPECT_EQ(binding.description(), "ChatGPTAccountOperationConfirmationStoreBinding(root: opaque, record: opaque)");
    auto bindingTree = treeOf(binding);
    EXPECT_EQ(decodeText<ChatGPTAccountOperationConfirmationStoreBinding>(bindingTree.dump()), binding);
    bindingTree["extra"] = 1;
    EXPECT_EQ(readErrorOf<ChatGPTAccountOperationConfirmationStoreBinding>(bindingTree)->description(),
              "Unknown account-operation confirmation field rejected");
    // The extra key goes first. Otherwise the tree would hold two faults and the missing recordID
    // could not be shown to cause the second error.
    bindingTree.erase("extra");
    bindingTree.erase("recordID");
    EXPECT_EQ(readErrorOf<ChatGPTAccountOperationConfirmationStoreBinding>(bindingTree)->errorCase(),
              platform::JsonReadErrorCategory::missingKey);

    // Faults in the descriptor's content share this one message and are reported at schemaVersion,
    // whichever field was wrong. An unknown key at the descriptor's own level keeps its separate
    // message and an empty path, while an unknown key inside the store binding is folded into this
    // message.
    const std::string descriptorClosed = "Account-operation confirmation descriptor failed closed";
    const auto descriptorTree = treeOf(sampleDescriptor());
    auto adoption = descriptorTree;
    adoption["operation"] = "adopt_current_chatgpt_login";
    // The source binding and the operation have to fit together: a manual authorization must not
    // have one and an adoption must. An explicit null counts as absent, so the manual sample still
    // decodes with it. The schema version is accepted at exactly 1, with 0 and 2 both refused.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::optional<std::string> description; // nullopt: accepted
    } descriptorCases[] = {
        {"as written", [](nlohmann::json&) {}, std::nullopt},
        {"null source", [](nlohmann::json& t) { t["sourceObservationBinding"] = nullptr; }, std::nullopt},
        {"extra key", [](nlohmann::json& t) { t["note"] = "x"; }, "Unknown account-operation confirmation field rejected"},
        {"schema 2", [](nlohmann::json& t) { t["schemaVersion"] = 2; }, descriptorClosed},
        {"schema 0", [](nlohmann::json& t) { t["schemaVersion"] = 0; }, descriptorClosed},
        {"manual with a source", [](nlohmann::json& t) { t["sourceObservationBinding"] = treeOf(digestOf('c')); },
         descriptorClosed},
        {"adoption without one", [](nlohmann::json& t) { t["operation"] = "adopt_current_chatgpt_login"; },
         descriptorClosed},
        {"another root", [](nlohmann::json& t) { t["rootReferenceID"] = "root-b"; }, descriptorClosed},
        {"no destination read", [](nlohmann::json& t) { t["destinationAccountReadRequired"] = false; }, descriptorClosed},
        {"bad digest", [](nlohmann::json& t) { t["admissionBinding"]["digest"] = "zz"; }, descriptorClosed},
        {"extra key in the store binding", [](nlohmann::json& t) { t["storeBinding"]["x"] = 1; }, descriptorClosed},
    };
    for (const auto& c : descriptorCases) {
        // A fresh copy keeps one case's edit from leaking into the next.
        auto tree = descriptorTree;
        c.change(tree);
        const auto error = readErrorOf<Descriptor>(tree);
        if (!c.description) {
            EXPECT_FALSE(error) << c.name;
            continue;
        }
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), platform::JsonReadErrorCategory::dataCorrupted) << c.name;
        EXPECT_EQ(error->description(), *c.description) << c.name;
        EXPECT_EQ(error->path(), *c.description == descriptorClosed ? "schemaVersion" : "") << c.name;
    }

    const std::string factClosed = "Explicit account-operation confirmation failed closed";
    const auto factTree = treeOf(factFor(Artifact::expectedID(sampleDescriptor())));
    // The confirmation starts at 3,000,010,000 ms, so 3,000,310,000 is exactly 300 s later and
    // still accepted, one millisecond more is refused, and an end equal to the start is refused as
    // empty. A true willExecute is the exception among these faults: it escapes as a confirmation
    // error instead of the closed read error.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::optional<std::string> description;
        std::optional<ConfirmationError::Case> thrown;
    } factCases[] = {
        {"as written", [](nlohmann::json&) {}, std::nullopt, std::nullopt},
        {"exactly 300 s", [](nlohmann::json& t) { t["validUntil"] = 3'000'310'000.0; }, std::nullopt, std::nullopt},
        {"300.001 s", [](nlohmann::json& t) { t["validUntil"] = 3'000'310'001.0; }, factClosed, std::nullopt},
        {"empty window", [](nlohmann::json& t) { t["validUntil"] = 3'000'010'000.0; }, factClosed, std::nullopt},
        {"revision 3", [](nlohmann::json& t) { t["confirmationRevision"] = 3; }, factClosed, std::nullopt},
        {"not explicit", [](nlohmann::json& t) { t["explicitlyConfirmed"] = false; }, factClosed, std::nullopt},
        {"will execute", [](nlohmann::json& t) { t["willExecute"] = true; }, std::nullopt, ConfirmationError::Case::corrupt},
    };
    for (const auto& c : factCases) {
        auto tree = factTree;
        c.change(tree);
        const auto refusal = refusalOf([&] { foundation::decodeJson<Fact>(foundation::JsonValueReader(tree)); });
        EXPECT_EQ(refusal.thrown, c.thrown) << c.name;
        EXPECT_EQ(refusal.description, c.description) << c.name;
    }
    // An absent willExecute is not taken as false. It is reported as a missing key, not under the
    // general closed message.
    auto withoutFlag = factTree;
    withoutFlag.erase("willExecute");
    EXPECT_EQ(readErrorOf<Fact>(withoutFlag)->errorCase(), platform::JsonReadErrorCategory::missingKey);
}

TEST(ConfirmationRecordsTests, TheArtifactValidationEnforcesEachStatesInvariants) {
    const auto consumed = sampleConsumed();
    const auto id = consumed.artifactID;
    // Copies the consumed sample before changing it, so the variants below start from a valid
    // artefact and differ in the named fields alone.
    const auto with = [&](std::function<void(Artifact&)> change) {
        auto artifact = consumed;
        change(artifact);
        return artifact;
    };
    // A proposal has seen no later event: revision 1, updatedAt equal to proposedAt, and neither a
    // confirmation nor a consumption time.
    const auto proposal = with([](Artifact& a) {
        a.state = State::proposed;
        a.revision = 1;
        a.updatedAt = a.proposedAt;
        a.confirmation.reset();
        a.consumedAt.reset();
    });
    // In the confirmed state updatedAt must equal the confirmation's own instant, 10 s here. The
    // case one millisecond later is refused.
    const auto confirmed = with([](Artifact& a) {
        a.state = State::confirmed;
        a.revision = 2;
        a.updatedAt = at(10'000);
        a.consumedAt.reset();
    });
    // Revoking a proposal skips the confirmation, so the artefact ends at revision 2 instead of 3.
    // The revocation time is copied from updatedAt, which is still the sample's 20 s.
    const auto revokedProposal = with([](Artifact& a) {
        a.state = State::revoked;
        a.revision = 2;
        a.confirmation.reset();
        a.consumedAt.reset();
        a.revokedAt = a.updatedAt;
    });
    // Expiry keeps the confirmation and revision 3, as it follows a confirmation just as
    // consumption does. It is dated 200 s, the instant at which the confirmation ends.
    const auto expired = with([](Artifact& a) {
        a.state = State::expired;
        a.updatedAt = at(200'000);
        a.consumedAt.reset();
    });
    // A confirmation belonging to another artefact is a binding mismatch, and the other refusals
    // count as corruption. The confirmation's end is exclusive for consumption, so consuming at
    // 200 s is invalid. A revoked artefact that holds a confirmation cannot be at revision 2,
    // because the confirmation already took that number.
    const struct {
        const char* name;
        Artifact artifact;
        std::optional<ConfirmationError::Case> expected;
    } cases[] = {
        {"consumed", consumed, std::nullopt},
        {"proposal", proposal, std::nullopt},
        {"confirmed", confirmed, std::nullopt},
        {"revoked proposal", revokedProposal, std::nullopt},
        {"expired at the confirmation's end", expired, std::nullopt},
        {"window of exactly 300 s", with([](Artifact& a) { a.proposalValidUntil = at(300'000); }), std::nullopt},
        {"window of 300.001 s", with([](Artifact& a) { a.proposalValidUntil = at(300'001); }), ConfirmationError::Case::corrupt},
        {"empty window", with([](Artifact& a) { a.proposalValidUntil = a.proposedAt; }), ConfirmationError::Case::corrupt},
        {"revision 0", with([](Artifact& a) { a.revision = 0; }), ConfirmationError::Case::corrupt},
        {"another identifier", with([](Artifact& a) { a.artifactID = ArtifactID::validating("account-confirmation-" + std::string(48, '0')); }),
         ConfirmationError::Case::corrupt},
        {"confirmation of another artefact",
         with([](Artifact& a) { a.confirmation->artifactID = ArtifactID::validating("account-confirmation-" + std::string(48, '0')); }),
         ConfirmationError::Case::bindingMismatch},
        {"confirmed a millisecond off", with([&](Artifact& a) { a = confirmed; a.updatedAt = at(10'001); }),
         ConfirmationError::Case::corrupt},
        {"consumed at the confirmation's end",
         with([](Artifact& a) { a.updatedAt = at(200'000); a.consumedAt = at(200'000); }), ConfirmationError::Case::corrupt},
        {"revoked proposal at revision 3", with([&](Artifact& a) { a = revokedProposal; a.revision = 3; }),
         ConfirmationError::Case::corrupt},
        {"revoked confirmation at revision 2",
         with([&](Artifact& a) { a = revokedProposal; a.confirmation = factFor(id); }), ConfirmationError::Case::corrupt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(confirmationErrorOf([&] { Artifact::validate(c.artifact); }), c.expected) << c.name;
    }
}

TEST(ConfirmationRecordsTests, TheArtifactIsStoredInItsExactBytesAndReadBackFailClosed) {
    const auto consumed = sampleConsumed();
    const auto id = consumed.artifactID.rawValue();
    // Pins the stored form byte for byte: keys in sorted order, times as whole milliseconds, and
    // absent optionals left out instead of written as null, which is why revokedAt and
    // sourceObservationBinding do not appear. A change here alters what is stored.
    EXPECT_EQ(foundation::canonicalText(treeOf(consumed)),
              R"({"artifactID":")" + id +
                  R"(","confirmation":{"artifactID":")" + id +
                  R"(","confirmationRevision":2,"confirmedAt":3000010000,"explicitlyConfirmed":true,)"
                  R"("schemaVersion":1,"validUntil":3000200000,"willExecute":false},"consumedAt":3000020000,)"
                  R"("descriptor":{"admissionBinding":{"algorithm":"sha256","digest":")" + std::string(64, 'a') +
                  R"("},"destinationAccountReadRequired":true,"operation":"manual_official_authorization",)"
                  R"("rootReferenceID":"root-a","schemaVersion":1,"seatID":"seat-a","storeBinding":)"
                  R"({"recordID":"confirmation-record","rootReferenceID":"root-a"},"workflowBinding":)"
                  R"({"algorithm":"sha256","digest":")" + std::string(64, 'b') +
                  R"("}},"liveAdapterDeferred":true,"proposalValidUntil":3000300000,"proposedAt":3000000000,)"
                  R"("revision":3,"schemaVersion":1,"state":"consumed","updatedAt":3000020000,"willExecute":false})");
    // The identifier keeps the first 48 of the 64 hex digits of the descriptor's payload digest,
    // so a change in how the descriptor is encoded would change the identifiers too.
    EXPECT_EQ(id, "account-confirmation-" + foundation::FoundationIntegrity::payloadDigest(sampleDescriptor()).digest().substr(0, 48));
    EXPECT_EQ(decodeText<Artifact>(foundation::canonicalText(treeOf(consumed))), consumed);
    EXPECT_EQ(std::hash<Artifact>{}(decodeText<Artifact>(treeOf(consumed).dump())), std::hash<Artifact>{}(consumed));

    // Turns the consumed tree into a valid proposal. Erasing revokedAt has no effect, as it was
    // not written, and updatedAt is set back to the proposal time of 3,000,000,000 ms to meet the
    // rule for revision 1.
    auto proposalTree = treeOf(consumed);
    for (const char* key : {"confirmation", "consumedAt", "revokedAt"}) proposalTree.erase(key);
    proposalTree["state"] = "proposed";
    proposalTree["revision"] = 1;
    proposalTree["updatedAt"] = 3'000'000'000.0;
    auto nullConfirmation = proposalTree;
    nullConfirmation["confirmation"] = nullptr;
    EXPECT_EQ(decodeText<Artifact>(nullConfirmation.dump()).confirmation, std::nullopt);

    const std::string closed = "Durable account-operation confirmation failed closed";
    // The extra-key case also sets willExecute, and the unknown-field message wins, so that check
    // runs first. The artefact's own schema and flags fail as confirmation errors, while faults in
    // its nested records, its state or a missing field become the closed read error. A foreign
    // confirmation is therefore a closed read error here, although direct validation calls it a
    // binding mismatch.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::optional<std::string> description;
        std::optional<ConfirmationError::Case> thrown;
    } cases[] = {
        {"extra key", [](nlohmann::json& t) { t["note"] = 1; t["willExecute"] = true; },
         "Unknown account-operation confirmation field rejected", std::nullopt},
        {"schema 2", [](nlohmann::json& t) { t["schemaVersion"] = 2; }, std::nullopt, ConfirmationError::Case::corrupt},
        {"will execute", [](nlohmann::json& t) { t["willExecute"] = true; }, std::nullopt, ConfirmationError::Case::corrupt},
        {"live adapter", [](nlohmann::json& t) { t["liveAdapterDeferred"] = false; }, std::nullopt,
         ConfirmationError::Case::corrupt},
        {"confirmation of another artefact",
         [](nlohmann::json& t) { t["confirmation"]["artifactID"] = "account-confirmation-" + std::string(48, '0'); },
         closed, std::nullopt},
        {"unknown state", [](nlohmann::json& t) { t["state"] = "done"; }, closed, std::nullopt},
        {"broken descriptor", [](nlohmann::json& t) { t["descriptor"]["schemaVersion"] = 2; }, closed, std::nullopt},
        {"missing revision", [](nlohmann::json& t) { t.erase("revision"); }, closed, std::nullopt},
    };
    for (const auto& c : cases) {
        auto tree = treeOf(consumed);
        c.change(tree);
        const auto refusal = refusalOf([&] { foundation::decodeJson<Artifact>(foundation::JsonValueReader(tree)); });
        EXPECT_EQ(refusal.thrown, c.thrown) << c.name;
        EXPECT_EQ(refusal.description, c.description) << c.name;
        // An empty description compares unequal to the closed message, so confirmation errors
        // expect an empty path, as refusalOf leaves it.
        EXPECT_EQ(refusal.path, c.description == closed ? "schemaVersion" : "") << c.name;
    }
}

} // namespace
} // namespace tessory::binding::testing
