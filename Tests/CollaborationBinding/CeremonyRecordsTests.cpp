// The ceremony's journal rules, its fail-closed decoders, the projection's
// flags and the journal's stored bytes.

#include "BindingTestSupport.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

namespace tessory::binding::testing {
namespace {

using CeremonyState = ChatGPTAccountBindingCeremonyState;
using ProjectionState = ChatGPTAccountBindingCeremonyProjectionState;
using CeremonyError = ChatGPTAccountBindingCeremonyError;
using CeremonyDescriptor = ChatGPTAccountBindingCeremonyDescriptor;
using Journal = ChatGPTAccountBindingCeremonyJournal;
using Projection = ChatGPTAccountBindingCeremonyProjection;
using Operation = ChatGPTAccountBindingOperation;

// Sixty-four equal hex digits have the length of a SHA-256 digest. A different digit for each use
// shows in the expected text which binding ended up in which field.
IntegrityMetadata ceremonyDigest(char digit) {
    return IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, std::string(64, digit));
}

// The ceremony's window runs from `at(20'000)` to `at(200'000)`. In JSON these appear as
// 3000020000 and 3000200000, so `at` counts milliseconds from a base of 3000000000. The tests
// below probe one millisecond on either side of these bounds.
CeremonyDescriptor descriptorOf(Operation operation = Operation::manualOfficialAuthorization) {
    return {1,
            operation,
            seatID("seat-a"),
            rootID("root-a"),
            ChatGPTAccountOperationConfirmationArtifactID::validating("account-confirmation-" + std::string(48, 'c')),
            ceremonyDigest('d'),
            ceremonyDigest('e'),
            at(20'000),
            at(200'000),
            true};
}

// The defaults form a valid prepared journal: revision 1, `updatedAt` equal to the descriptor's
// `preparedAt`, and no bindings or end. Each case can then change just the field it is about, and
// a refusal can be traced to that change.
struct JournalFields {
    std::int64_t schemaVersion = 1;
    CeremonyDescriptor descriptor = descriptorOf();
    CeremonyState state = CeremonyState::prepared;
    std::uint64_t revision = 1;
    FoundationDate updatedAt = at(20'000);
    std::optional<IntegrityMetadata> host;
    std::optional<IntegrityMetadata> destination;
    std::optional<FoundationDate> endedAt;

    // The journal checks its rules in its constructor and throws `CeremonyError`, so an invalid
    // combination has to stay in this plain struct until `make` is called under `errorOf`.
    Journal make() const { return Journal(schemaVersion, descriptor, state, revision, updatedAt, host, destination, endedAt); }
};

// Gives the shape shared by ceremonies that end straight after the prepared save: revision 2, with
// `updatedAt` and `endedAt` at the same instant. States that need a host or destination binding,
// or no end, adjust the result.
JournalFields ended(CeremonyState state, FoundationDate when = at(30'000)) {
    JournalFields fields;
    fields.state = state;
    fields.revision = 2;
    fields.updatedAt = when;
    fields.endedAt = when;
    return fields;
}

// Each row is one set of fields and the error it must raise, with nullopt for a journal that is
// accepted. Valid rows sit beside near misses, so the table shows both sides of a rule, such as an
// update at the window's end and one a millisecond later.
TEST(CeremonyRecordsTests, TheJournalsRulesFitFieldsToTheirState) {
    // Takes the fields by value and returns the changed copy, so a base such as `verified` can be
    // reused by several rows without one row affecting the next.
    const auto with = [](JournalFields fields, std::function<void(JournalFields&)> change) {
        change(fields);
        return fields;
    };
    const auto verified = with(ended(CeremonyState::verified), [](JournalFields& f) {
        // Verified comes after prepared (1) and awaiting (2), hence revision 3, and it carries
        // both the host and the destination digest.
        f.revision = 3;
        f.host = ceremonyDigest('1');
        f.destination = ceremonyDigest('2');
    });
    const struct {
        const char* name;
        JournalFields fields;
        std::optional<CeremonyError::Case> expected;
    } cases[] = {
        {"prepared", JournalFields{}, std::nullopt},
        {"schema 2", with({}, [](JournalFields& f) { f.schemaVersion = 2; }), CeremonyError::Case::futureUnsupported},
        {"schema 0", with({}, [](JournalFields& f) { f.schemaVersion = 0; }), CeremonyError::Case::corrupt},
        {"schema -1", with({}, [](JournalFields& f) { f.schemaVersion = -1; }), CeremonyError::Case::corrupt},
        {"before the window", with({}, [](JournalFields& f) { f.updatedAt = at(19'999); }), CeremonyError::Case::corrupt},
        {"at the window's end", ended(CeremonyState::expired, at(200'000)), std::nullopt},
        {"after it", ended(CeremonyState::expired, at(200'001)), CeremonyError::Case::corrupt},
        {"prepared later", with({}, [](JournalFields& f) { f.updatedAt = at(20'001); }), CeremonyError::Case::invalidTransition},
        {"prepared at revision 2", with({}, [](JournalFields& f) { f.revision = 2; }), CeremonyError::Case::invalidTransition},
        {"awaiting", with(ended(CeremonyState::awaitingDestinationAccountRead), [](JournalFields& f) {
             // Awaiting isn't an end, so the `endedAt` set by `ended` has to go, while the host's
             // digest must be there: the host has completed and only the destination read is still
             // due.
             f.endedAt.reset();
             f.host = ceremonyDigest('1');
         }),
         std::nullopt},
        {"verified", verified, std::nullopt},
        {"verified without end", with(verified, [](JournalFields& f) { f.endedAt.reset(); }), CeremonyError::Case::invalidTransition},
        {"verified ending a millisecond off", with(verified, [](JournalFields& f) { f.endedAt = at(30'001); }),
         CeremonyError::Case::invalidTransition},
        {"cancelled with a host binding", with(ended(CeremonyState::cancelled), [](JournalFields& f) { f.host = ceremonyDigest('1'); }),
         std::nullopt},
        {"failed with a host binding", with(ended(CeremonyState::failed), [](JournalFields& f) { f.host = ceremonyDigest('1'); }),
         std::nullopt},
        {"deferred with a host binding", with(ended(CeremonyState::deferred), [](JournalFields& f) { f.host = ceremonyDigest('1'); }),
         CeremonyError::Case::invalidTransition},
        {"expired with a host binding", with(ended(CeremonyState::expired), [](JournalFields& f) { f.host = ceremonyDigest('1'); }),
         CeremonyError::Case::invalidTransition},
        {"unsupported delegation of a manual ceremony", ended(CeremonyState::desktopDelegationUnsupported),
         CeremonyError::Case::invalidTransition},
        {"unsupported delegation of an adoption",
         with(ended(CeremonyState::desktopDelegationUnsupported),
              [](JournalFields& f) { f.descriptor = descriptorOf(Operation::adoptCurrentChatGPTLogin); }),
         std::nullopt},
        {"deferred at revision 3", with(ended(CeremonyState::deferred), [](JournalFields& f) { f.revision = 3; }),
         CeremonyError::Case::invalidTransition},
        {"failed at revision 3", with(ended(CeremonyState::failed), [](JournalFields& f) { f.revision = 3; }),
         CeremonyError::Case::invalidTransition},
    };
    for (const auto& c : cases) {
        const auto error = errorOf<CeremonyError>([&] { c.fields.make(); });
        // The error is turned into an optional case so that "no error" and "this error" are
        // compared in one expectation, and a wrong case is printed with the row's name.
        EXPECT_EQ(error ? std::optional(error->errorCase()) : std::nullopt, c.expected) << c.name;
    }
}

// Stored journals are compared by exact text, so a changed key, order or number format shows up
// here. The second half damages a valid tree one way at a time and checks which refusal the
// decoder reports, which also fixes the order of its checks.
TEST(CeremonyRecordsTests, JournalsAreStoredInTheirExactBytesAndReadBackFailClosed) {
    const auto journal = JournalFields{}.make();
    const auto tree = foundation::encodeJson(journal);
    // Keys stand in alphabetical order, as the canonical text writes them, and not in the order of
    // the descriptor's fields.
    const std::string descriptorText =
        R"({"attemptBinding":{"algorithm":"sha256","digest":")" + std::string(64, 'e') +
        R"("},"confirmationArtifactID":"account-confirmation-)" + std::string(48, 'c') +
        R"(","confirmationBinding":{"algorithm":"sha256","digest":")" + std::string(64, 'd') +
        R"("},"destinationAccountReadRequired":true,"operation":"manual_official_authorization",)"
        R"("preparedAt":3000020000,"rootReferenceID":"root-a","schemaVersion":1,"seatID":"seat-a",)"
        R"("validUntil":3000200000})";
    // The three unset optional fields are left out of the text rather than written as null. The
    // three flags that are false are written even so, and the decoder requires `willExecute` to be
    // present.
    EXPECT_EQ(foundation::canonicalText(tree),
              R"({"automaticQuotaRotationEnabled":false,"credentialMaterialPersisted":false,"descriptor":)" +
                  descriptorText +
                  R"(,"revision":1,"schemaVersion":1,"state":"prepared","updatedAt":3000020000,"willExecute":false})");
    const auto decode = [](const nlohmann::json& value) {
        return foundation::decodeJson<Journal>(foundation::JsonValueReader(value));
    };
    EXPECT_EQ(decode(tree), journal);
    auto nulls = tree;
    // An explicit null must read the same as an absent key, so that both forms give equal journals
    // with equal hashes.
    for (const char* key : {"hostObservationBinding", "destinationObservationBinding", "endedAt"}) nulls[key] = nullptr;
    EXPECT_EQ(decode(nulls), journal);
    EXPECT_EQ(std::hash<Journal>{}(decode(nulls)), std::hash<Journal>{}(journal));
    // Unequal values may share a hash in principle; this only checks that the hash takes in the
    // fields that differ here.
    EXPECT_NE(std::hash<Journal>{}(ended(CeremonyState::deferred).make()), std::hash<Journal>{}(journal));

    // The message tells which stage refused. Unknown keys come first: a tree with a note and
    // `willExecute` true reports the unknown field. The execution flags come next: with
    // `willExecute` true and the unreadable state "done", the flag is reported. What fails after
    // that gets the general message.
    const std::string unknown = "Unknown account-binding ceremony field rejected";
    const std::string executable = "Executable account ceremony journal rejected";
    const std::string closed = "Account-binding ceremony journal failed closed";
    // `path` is the coding path the error must carry. It is empty for an unknown key,
    // `willExecute` for either forbidden flag, even when credential material alone is set, and
    // `state` for a bad descriptor or a broken journal rule. Schema 2 also gets the general
    // message here, although the constructor itself has a separate case for it.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        platform::JsonReadErrorCategory category;
        std::string description;
        std::string path;
    } cases[] = {
        {"a note", [](nlohmann::json& t) { t["note"] = "x"; }, platform::JsonReadErrorCategory::dataCorrupted, unknown, ""},
        {"a note and execution", [](nlohmann::json& t) { t["note"] = "x"; t["willExecute"] = true; },
         platform::JsonReadErrorCategory::dataCorrupted, unknown, ""},
        {"a note in the descriptor", [](nlohmann::json& t) { t["descriptor"]["note"] = "x"; },
         platform::JsonReadErrorCategory::dataCorrupted, closed, "state"},
        {"execution and no state", [](nlohmann::json& t) { t["willExecute"] = true; t["state"] = "done"; },
         platform::JsonReadErrorCategory::dataCorrupted, executable, "willExecute"},
        {"credential material only", [](nlohmann::json& t) { t["credentialMaterialPersisted"] = true; },
         platform::JsonReadErrorCategory::dataCorrupted, executable, "willExecute"},
        {"no willExecute", [](nlohmann::json& t) { t.erase("willExecute"); }, platform::JsonReadErrorCategory::missingKey, "",
         "willExecute"},
        {"schema 2", [](nlohmann::json& t) { t["schemaVersion"] = 2; }, platform::JsonReadErrorCategory::dataCorrupted, closed,
         "state"},
        {"revision 2", [](nlohmann::json& t) { t["revision"] = 2; }, platform::JsonReadErrorCategory::dataCorrupted, closed,
         "state"},
        {"descriptor with an empty window", [](nlohmann::json& t) { t["descriptor"]["validUntil"] = 3'000'020'000.0; },
         platform::JsonReadErrorCategory::dataCorrupted, closed, "state"},
    };
    for (const auto& c : cases) {
        // Each row starts from an untouched copy, so changes don't add up from one row to the
        // next.
        auto changed = tree;
        c.change(changed);
        const auto error = errorOf<platform::JsonReadError>([&] { decode(changed); });
        // The error is dereferenced below, so a change that decodes without complaint has to stop
        // the test here.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), c.category) << c.name;
        EXPECT_EQ(error->description(), c.description) << c.name;
        EXPECT_EQ(error->path(), c.path) << c.name;
    }

    const auto descriptorTree = foundation::encodeJson(descriptorOf());
    // Decodes a descriptor on its own, outside a journal, where its own messages can be seen.
    // Inside a journal the same failures are covered by the journal's general one.
    const auto descriptorError = [&](std::function<void(nlohmann::json&)> change) {
        auto changed = descriptorTree;
        change(changed);
        return errorOf<platform::JsonReadError>(
            [&] { foundation::decodeJson<CeremonyDescriptor>(foundation::JsonValueReader(changed)); });
    };
    // Moving `preparedAt` up to 3000200000 makes it equal to `validUntil`. A window of zero length
    // is refused, so the start must lie strictly before the end.
    EXPECT_EQ(descriptorError([](nlohmann::json& t) { t["preparedAt"] = 3'000'200'000.0; })->description(),
              "Account-binding ceremony descriptor failed closed");
    EXPECT_EQ(descriptorError([](nlohmann::json& t) { t["preparedAt"] = 3'000'200'000.0; })->path(), "schemaVersion");
    // Decoded directly, an extra key is named as unknown; the row "a note in the descriptor" above
    // shows the same fault reported by the journal as a general failure.
    EXPECT_EQ(descriptorError([](nlohmann::json& t) { t["extra"] = 1; })->description(), unknown);
    // The control case: an unchanged tree decodes, so the refusals above come from the changes and
    // not from the fixture.
    EXPECT_FALSE(descriptorError([](nlohmann::json&) {}));
}

// A projection is built from a state and an operation, and its flags must follow from the state.
// Callers can then trust that no mix of flags contradicts the state it is reported with.
TEST(CeremonyRecordsTests, ProjectionFlagsFollowFromTheStateAlone) {
    for (const auto state : {ProjectionState::unavailable, ProjectionState::recoveryRequired,
                             ProjectionState::awaitingDestinationAccountRead, ProjectionState::verified,
                             ProjectionState::deferred, ProjectionState::cancelled, ProjectionState::failed,
                             ProjectionState::desktopDelegationUnsupported, ProjectionState::expired}) {
        const Projection projection(state, Operation::manualOfficialAuthorization);
        const bool verified = state == ProjectionState::verified;
        // The host has completed in two states: while the destination read is awaited and after it
        // is verified. The two flags below need the verified destination read as well.
        EXPECT_EQ(projection.hostCompletionObserved, verified || state == ProjectionState::awaitingDestinationAccountRead);
        EXPECT_EQ(projection.destinationAccountReadVerified, verified);
        EXPECT_EQ(projection.persistentBindingReady, verified);
        EXPECT_EQ(projection.recoveryRequired, state == ProjectionState::recoveryRequired);
        // These flags are the same in every state, including the unavailable and failed ones, so
        // they can't be used to tell states apart.
        EXPECT_TRUE(projection.explicitConfirmationConsumed && projection.liveAdapterDeferred);
        // Joined with "or", so a single one of the three turning true in any state fails the test.
        EXPECT_FALSE(projection.credentialMaterialPersisted || projection.automaticQuotaRotationEnabled ||
                     projection.willExecute);
    }
    // The encoder writes the eleven keys in field order.
    EXPECT_EQ(Projection(ProjectionState::recoveryRequired, Operation::adoptCurrentChatGPTLogin).toJson().dump(),
              R"({"state":"recovery_required","operation":"adopt_current_chatgpt_login",)"
              R"("explicitConfirmationConsumed":true,"hostCompletionObserved":false,)"
              R"("destinationAccountReadVerified":false,"persistentBindingReady":false,"recoveryRequired":true,)"
              R"("credentialMaterialPersisted":false,"automaticQuotaRotationEnabled":false,"willExecute":false,)"
              R"("liveAdapterDeferred":true})");
    // The unavailable client gives the same deferred answer to a start and to a resume, which lets
    // a ceremony run to a deferred end without a host.
    ChatGPTUnavailableAccountBindingCeremonyHostClient client;
    const ChatGPTAccountBindingCeremonyHostRequest request{Operation::manualOfficialAuthorization, ceremonyDigest('e'), {},
                                                           "account/login/start", "chatgptDeviceCode", at(0), at(1)};
    for (const auto action : {ChatGPTAccountBindingCeremonyHostAction::start, ChatGPTAccountBindingCeremonyHostAction::resume}) {
        EXPECT_EQ(client.observe(request, action), ChatGPTAccountBindingCeremonyHostResult::deferred());
    }
    // A projection can report that recovery is required, but a journal can't store it: what is
    // stored in that case is the prepared state, and the report is derived from it. Reading the
    // text as a journal state must therefore fail.
    EXPECT_FALSE(platform::fromRaw<CeremonyState>("recovery_required"));
    EXPECT_EQ(platform::toRaw(CeremonyState::desktopDelegationUnsupported), "desktop_delegation_unsupported");
}

} // namespace
} // namespace tessory::binding::testing
