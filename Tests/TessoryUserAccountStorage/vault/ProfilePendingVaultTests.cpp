/*
 * Checks how a pending profile change is turned into bytes, validated on the way back and kept by
 * AtomicProfilePendingVault. The format tests build records and receipts from fixed ids, wrap them
 * in a Document and compare the encoded text, or change single stored members and look at which
 * error the decoder throws. The vault tests drive load and replace, where a replace has to name
 * the revision that the previous load or replace returned. They run over memory storage, over
 * keychain files and over a keychain that counts unlock prompts. The crash test kills a whole
 * sequence of replaces at its fault points and reads the result through a newly opened vault.
 */
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/ProfilePendingRecords.hpp"

#include "TessoryUserAccountStorage/UserAccountStorageTestSupport.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::useraccounts {
namespace {

using platform::Uuid;
using tessory::testing::errorOf;


// The parse result is dereferenced without a check, so the text must be a well-formed UUID
// literal. Letters may be lower case, as in the "aaaaaaaa" action id further down.
Uuid pendingUuid(std::string_view text) { return *Uuid::parse(text); }

const Uuid kPendingDevice = pendingUuid("11111111-1111-4111-8111-111111111111");
// The parentheses matter: they give 43 copies of 'A', while braces would build a two-character
// string from the list. The encoded record is expected to contain this text unchanged.
const std::string kPendingVerifier(43, 'A');

// Fixes every id, so that the encoded bytes can be compared with a literal. The ids differ from
// one another because decoding refuses a record whose flow id or action id equals the commit id.
// The defaults give the smallest record: avatar kept, no new email, no flow and no actions.
ProfilePendingRecord fixedPendingRecord(ProfileAvatarEdit avatar = ProfileAvatarKeep{},
                                 std::optional<std::string> email = std::nullopt) {
    return {.actorUserID = pendingUuid("22222222-2222-4222-8222-222222222222"),
            .deviceID = kPendingDevice,
            .originalSessionID = pendingUuid("33333333-3333-4333-8333-333333333333"),
            .ownerNonce = pendingUuid("44444444-4444-4444-8444-444444444444"),
            .flowID = pendingUuid("55555555-5555-4555-8555-555555555555"),
            .startOperationID = pendingUuid("66666666-6666-4666-8666-666666666666"),
            .commitOperationID = pendingUuid("77777777-7777-4777-8777-777777777777"),
            .expectedRevision = 3,
            .values = ProfileEditValues("A/da", std::move(email), std::move(avatar)),
            .verifier = FlowVerifier::fromProtectedValue(kPendingVerifier),
            .stage = ProfilePendingStage::start,
            .flow = std::nullopt,
            .actionIDs = {},
            .refusedActions = {}};
}

// Only the actor, flow and operation ids are random. The device stays kPendingDevice, which a
// vault opened for that device requires, and the session id and owner nonce stay fixed too, so a
// test that uses another device must set deviceID itself.
ProfilePendingRecord randomPendingRecord(ProfilePendingStage stage = ProfilePendingStage::start) {
    auto record = fixedPendingRecord();
    record.actorUserID = Uuid::random();
    record.flowID = Uuid::random();
    record.startOperationID = Uuid::random();
    record.commitOperationID = Uuid::random();
    record.stage = stage;
    return record;
}

// The function-local static gives one scope for the whole run, so the reference stays valid and
// identifier() can be used both to build a document and to write the expected text.
const DEV2StagingScope& pendingStagingScope() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

// Copies one char per byte with no conversion, so comparing the strings compares the bytes.
std::string pendingText(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Fills in the members that surround a record or a receipt. The origin and environment repeat
// those of pendingStagingScope and must change with it, or the expected text and the scope would
// disagree. The schema is not set here, yet it appears in the encoded text.
pendingrecords::Document pendingDocumentWith(std::optional<pendingrecords::StoredRecord> record,
                               std::optional<pendingrecords::StoredReceipt> receipt = std::nullopt) {
    pendingrecords::Document document;
    document.scope = pendingStagingScope().identifier();
    document.origin = "https://staging.tessory.test";
    document.environment = "dev2";
    document.audience = "tessory-user-dev2-v1";
    document.deviceID = kPendingDevice;
    document.revision = pendingUuid("88888888-8888-4888-8888-888888888888");
    document.record = std::move(record);
    document.receipt = std::move(receipt);
    return document;
}

// The whole text is compared, so a changed key order, spacing, letter case or number format fails
// here. That matters because the vault refuses stored bytes that differ from its own form, even
// when they hold the same values.
TEST(ProfilePendingRecordFormatTests, ARecordHasOneByteFormWithSortedKeysUpperCaseUuidsAndPlainSlashes) {
    auto record = fixedPendingRecord();
    // A staged record with a flow, actions and refusals fills the nested members that
    // fixedPendingRecord leaves empty. The flow repeats the record's own flow id and revision 3.
    record.stage = ProfilePendingStage::staged;
    // The half second is exactly representable in binary, so 800'000'000.5 has the short decimal
    // text 800000000.5 and the comparison does not depend on rounding.
    record.flow = ProfileChangeFlow{record.flowID, ProfileFlowState::currentPending, 3, platform::SwiftDate{800'000'000.5},
                                    ProfileDeliveryState::queued, std::nullopt};
    // Given with newSend first and with a lower-case id, but expected with cancel first and the id
    // in upper case.
    record.actionIDs = {{ProfilePendingAction::newSend, pendingUuid("99999999-9999-4999-8999-999999999999")},
                        {ProfilePendingAction::cancel, pendingUuid("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa")}};
    // Also given out of order: the expected array is ["cancel","newSend"], so the text does not
    // depend on the order in which refusals were listed.
    record.refusedActions = {ProfilePendingAction::newSend, ProfilePendingAction::cancel};
    const auto bytes = pendingText(pendingrecords::encode(pendingDocumentWith(pendingrecords::storedForm(record))));
    // Absent optionals leave no key at all: there is no newEmail, height, width, pixels or receipt
    // here, and no null in their place. The slashes in "A/da" and in the origin are written
    // without a backslash.
    EXPECT_EQ(bytes,
              "{\"audience\":\"tessory-user-dev2-v1\",\"deviceID\":\"11111111-1111-4111-8111-111111111111\","
              "\"environment\":\"dev2\",\"origin\":\"https://staging.tessory.test\",\"record\":{"
              "\"actions\":{\"cancel\":\"AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA\","
              "\"newSend\":\"99999999-9999-4999-8999-999999999999\"},"
              "\"actorUserID\":\"22222222-2222-4222-8222-222222222222\",\"avatarAction\":\"keep\","
              "\"commitOperationID\":\"77777777-7777-4777-8777-777777777777\","
              "\"deviceID\":\"11111111-1111-4111-8111-111111111111\",\"expectedRevision\":3,"
              "\"flow\":{\"currentDelivery\":\"queued\",\"expectedRevision\":3,\"expiresAt\":800000000.5,"
              "\"flowID\":\"55555555-5555-4555-8555-555555555555\",\"state\":\"current_pending\"},"
              "\"flowID\":\"55555555-5555-4555-8555-555555555555\",\"name\":\"A/da\","
              "\"originalSessionID\":\"33333333-3333-4333-8333-333333333333\","
              "\"ownerNonce\":\"44444444-4444-4444-8444-444444444444\",\"refusedActions\":[\"cancel\",\"newSend\"],"
              "\"stage\":\"staged\",\"startOperationID\":\"66666666-6666-4666-8666-666666666666\","
              "\"verifier\":\"" + kPendingVerifier + "\"},"
              "\"revision\":\"88888888-8888-4888-8888-888888888888\",\"schema\":\"QV_PROFILE_PENDING_V1\","
              "\"scope\":\"" + pendingStagingScope().identifier() + "\"}");

    // The four bytes are chosen for their base64 text. fb ff 00 splits into the six-bit values 62,
    // 63, 60 and 0, which is "+/8A", and the single byte 80 left over becomes "gA==". Both special
    // characters and the padding are therefore covered, and the slash must stay unescaped.
    const auto replaced = pendingrecords::storedForm(
        fixedPendingRecord(ProfileAvatarPixels(1, 1, platform::Bytes{0xfb, 0xff, 0x00, 0x80}), "new@example.com"));
    const auto withPixels = pendingText(pendingrecords::encode(pendingDocumentWith(replaced)));
    // Each fragment spans two neighbouring keys, so it checks the sort order and the absence of a
    // key between them as well as the values.
    EXPECT_NE(withPixels.find(R"("avatarAction":"replace","commitOperationID")"), std::string::npos);
    EXPECT_NE(withPixels.find(R"("height":1,"name":"A/da","newEmail":"new@example.com")"), std::string::npos);
    // An empty set of refusals is still written, as [], unlike the absent optionals.
    EXPECT_NE(withPixels.find(R"("pixels":"+/8AgA==","refusedActions":[])"), std::string::npos);
    // The closing brace in the fragment shows that width is the last key of the record.
    EXPECT_NE(withPixels.find(R"(,"width":1})"), std::string::npos);
    // The opposite case: with the avatar kept, no width is written anywhere in the document.
    EXPECT_EQ(pendingText(pendingrecords::encode(pendingDocumentWith(pendingrecords::storedForm(fixedPendingRecord())))).find("width"),
              std::string::npos);
}

// The receipt is built in the order actor, session, flow, commit, but written with sorted keys, so
// the commit id comes second. The outcome is stored as a text of its own: reauthenticationRequired
// becomes "applied_reauthentication_required".
TEST(ProfilePendingRecordFormatTests, AReceiptHasOneByteForm) {
    const ProfilePendingReceipt receipt{pendingUuid("22222222-2222-4222-8222-222222222222"),
                                        pendingUuid("33333333-3333-4333-8333-333333333333"),
                                        pendingUuid("55555555-5555-4555-8555-555555555555"),
                                        pendingUuid("77777777-7777-4777-8777-777777777777"),
                                        ProfileRecoveryOutcome::reauthenticationRequired};
    // The fragment runs from the receipt key to the revision key that follows it, which proves
    // that the receipt has no further members.
    const auto bytes = pendingText(pendingrecords::encode(pendingDocumentWith(std::nullopt, pendingrecords::storedForm(receipt))));
    EXPECT_NE(bytes.find("\"receipt\":{\"actorUserID\":\"22222222-2222-4222-8222-222222222222\","
                         "\"commitOperationID\":\"77777777-7777-4777-8777-777777777777\","
                         "\"flowID\":\"55555555-5555-4555-8555-555555555555\","
                         "\"originalSessionID\":\"33333333-3333-4333-8333-333333333333\","
                         "\"outcome\":\"applied_reauthentication_required\"},\"revision\""),
              std::string::npos)
        << bytes;
}

// Each case changes one aspect of a record that decodes cleanly and names the kind of error
// expected. The kinds are told apart by exception type, so a refusal for the wrong reason fails as
// well.
TEST(ProfilePendingRecordFormatTests, EveryStoredMemberIsCheckedWhenReadBack) {
    using Stored = pendingrecords::StoredRecord;
    // Shared starting point, which has to decode without error: the first case, "as written",
    // checks just that. Without it the refusals below would prove nothing.
    const auto base = pendingrecords::storedForm(fixedPendingRecord());
    // The third group starts with 1, which marks a version 1 UUID, where the fixed ids have
    // version 4. It is well formed, so it parses here and is refused only by the decoder.
    const auto timeBased = pendingUuid("55555555-5555-1555-8555-555555555555");
    struct Case {
        const char* name;
        // A std::function rather than a plain pointer, because some cases capture base or
        // timeBased by reference. Both are declared before the cases and outlive them.
        std::function<void(Stored&)> change;
        const char* expected; // "ok", "storage", "uuid", "pixels"
    };
    // The accepted revisions run from 1 to 2^53-1 inclusive, so both ends are tested together with
    // their outer neighbours: 1 and 9'007'199'254'740'991 pass, 0 and 9'007'199'254'740'992 do
    // not. Names are compared exactly, which is why "Keep" and "Staged" are refused although
    // "keep" and "staged" are valid.
    const std::vector<Case> cases = {
        {"as written", [](Stored&) {}, "ok"},
        {"revision 1", [](Stored& s) { s.expectedRevision = 1; }, "ok"},
        {"revision 2^53-1", [](Stored& s) { s.expectedRevision = 9'007'199'254'740'991; }, "ok"},
        {"revision 0", [](Stored& s) { s.expectedRevision = 0; }, "storage"},
        {"revision 2^53", [](Stored& s) { s.expectedRevision = 9'007'199'254'740'992; }, "storage"},
        {"other device", [](Stored& s) { s.deviceID = Uuid::random(); }, "storage"},
        {"unknown action", [](Stored& s) { s.actions["commit"] = Uuid::random(); }, "storage"},
        {"action under the commit id", [&](Stored& s) { s.actions["cancel"] = base.commitOperationID; }, "storage"},
        {"two actions, one id",
         [](Stored& s) {
             // A known action with a fresh id is fine by itself, so the refusal comes from the two
             // actions sharing one id.
             const auto id = Uuid::random();
             s.actions["cancel"] = id;
             s.actions["newSend"] = id;
         },
         "storage"},
        {"refused without an id", [](Stored& s) { s.refusedActions = {"newSend"}; }, "storage"},
        {"refused twice",
         [](Stored& s) {
             // The action gets an id first, because a refusal without one is already an error, as
             // the case above shows. Only the repeated entry is left to object to.
             s.actions["newSend"] = Uuid::random();
             s.refusedActions = {"newSend", "newSend"};
         },
         "storage"},
        {"keep with a width", [](Stored& s) { s.width = 1; }, "storage"},
        {"replace without pixels",
         [](Stored& s) {
             // Width and height are set so that the pixels are the only part of the replacement
             // still absent.
             s.avatarAction = "replace";
             s.width = 1;
             s.height = 1;
         },
         "storage"},
        {"replace of a wrong size",
         [](Stored& s) {
             // Four bytes were enough for the 1 by 1 image in the byte-form test, so they cannot
             // fill 2 by 1. All three members are present, and the error therefore comes from the
             // pixel check and has its own type.
             s.avatarAction = "replace";
             s.width = 2;
             s.height = 1;
             s.pixels = platform::Bytes(4);
         },
         "pixels"},
        {"Keep", [](Stored& s) { s.avatarAction = "Keep"; }, "storage"},
        {"a name the values would change", [](Stored& s) { s.newEmail = "a@EXAMPLE.com"; }, "storage"},
        {"flow of another revision",
         [](Stored& s) {
             // The record expects revision 3 and the flow says 4. The flow id matches, so only the
             // revision can be the cause.
             s.flow = ProfileChangeFlow{s.flowID, ProfileFlowState::ready, 4, platform::SwiftDate{1}, {}, {}};
         },
         "storage"},
        {"flow expiring at 1970",
         [](Stored& s) {
             // SwiftDate counts seconds from its own reference date, so the negated offset lands
             // on Unix time 0. Revision and flow id match the record, which leaves the date as the
             // reason.
             s.flow = ProfileChangeFlow{s.flowID, ProfileFlowState::ready, 3,
                                        platform::SwiftDate{-platform::SwiftDate::kReferenceDateUnixSeconds}, {}, {}};
         },
         "storage"},
        {"flow id equals the commit id", [&](Stored& s) { s.flowID = base.commitOperationID; }, "storage"},
        {"time-based flow id", [&](Stored& s) { s.flowID = timeBased; }, "uuid"},
        {"nil owner nonce", [](Stored& s) { s.ownerNonce = Uuid(); }, "uuid"},
        {"unknown stage", [](Stored& s) { s.stage = "Staged"; }, "storage"},
    };
    for (const auto& c : cases) {
        // Works on a copy, so one case cannot affect the next.
        auto stored = base;
        c.change(stored);
        std::string outcome = "ok";
        // The three handlers cover the expected error types. Another exception type is not caught
        // here and ends the test as a failure.
        try {
            (void)pendingrecords::decodeRecord(stored, kPendingDevice);
        } catch (const ProfileServiceError& error) {
            // "other" matches no expected value, so a ProfileServiceError with a different case
            // shows up as a mismatch under the name of the case.
            outcome = error.errorCase() == ProfileServiceErrorCase::storageUnavailable ? "storage" : "other";
        } catch (const sharing::SharingError&) {
            outcome = "uuid";
        } catch (const ProfileAvatarNormalizationError&) {
            outcome = "pixels";
        }
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
    // A receipt makes the round trip first, then the same stored form is refused once its outcome
    // is in capitals, so outcome texts are matched by exact case.
    auto receipt = pendingrecords::storedForm(ProfilePendingReceipt{Uuid::random(), Uuid::random(), Uuid::random(),
                                                             Uuid::random(), ProfileRecoveryOutcome::cancelled});
    EXPECT_EQ(pendingrecords::decodeReceipt(receipt).outcome, ProfileRecoveryOutcome::cancelled);
    receipt.outcome = "CANCELLED";
    EXPECT_ERROR_CASE(ProfileServiceError, (void)pendingrecords::decodeReceipt(receipt),
                      ProfileServiceErrorCase::storageUnavailable);
}

class ProfilePendingVaultTests : public ::testing::Test {
protected:
    // Shared with the vault so that a test can look at the stored bytes, plant its own or make
    // writes fail. It must stay declared before the vault, since members are initialised in
    // declaration order and the vault's initialiser reads it.
    std::shared_ptr<MemoryProtectedBlobStorage> memory = std::make_shared<MemoryProtectedBlobStorage>();
    AtomicProfilePendingVault vault{pendingStagingScope(), kPendingDevice, memory};

    // Returns invalidBinding when errorOf reports no error. No caller expects that case, so an
    // operation that wrongly succeeds fails the comparison instead of passing unnoticed.
    ProfileServiceErrorCase refusal(const std::function<void()>& operation) {
        const auto error = errorOf<ProfileServiceError>(operation);
        return error ? error->errorCase() : ProfileServiceErrorCase::invalidBinding;
    }
};

// Follows one item from absent to record, to receipt, to emptied, with a refused replace between
// the steps. Each accepted replace returns the new revision that the next one has to pass.
TEST_F(ProfilePendingVaultTests, ReplacesOnlyFromTheRevisionJustRead) {
    EXPECT_FALSE(vault.load().revision);
    // Nothing is stored, so the only revision that fits is std::nullopt. A made-up one is a
    // conflict and must not create the item.
    EXPECT_EQ(refusal([&] { (void)vault.replace(nullptr, nullptr, Uuid::random()); }),
              ProfileServiceErrorCase::conflict);
    EXPECT_FALSE(memory->data);

    const auto record = randomPendingRecord();
    const auto first = vault.replace(&record, nullptr, std::nullopt);
    ASSERT_TRUE(first.revision);
    ASSERT_TRUE(first.record);
    EXPECT_EQ(first.record->flowID, record.flowID);
    EXPECT_EQ(vault.load().revision, first.revision);

    auto staged = record;
    staged.stage = ProfilePendingStage::staged;
    // Passing first.revision is right here and wrong three lines later: this replace gives the
    // item a new revision, which makes the old one stale.
    const auto second = vault.replace(&staged, nullptr, first.revision);
    EXPECT_NE(second.revision, first.revision);
    EXPECT_EQ(second.record->stage, ProfilePendingStage::staged);
    EXPECT_EQ(refusal([&] { (void)vault.replace(&record, nullptr, first.revision); }),
              ProfileServiceErrorCase::conflict);

    // Built from the ids of the stored record, so the refusal below is about passing a record and
    // a receipt together, not about ids that do not match.
    const ProfilePendingReceipt receipt{record.actorUserID, record.originalSessionID, record.flowID,
                                        record.commitOperationID, ProfileRecoveryOutcome::applied};
    const auto before = memory->data;
    // The revision is current, yet the pair is refused as invalid input and the stored bytes stay
    // the same. An item holds a record or a receipt, or neither.
    EXPECT_EQ(refusal([&] { (void)vault.replace(&record, &receipt, second.revision); }),
              ProfileServiceErrorCase::invalidInput);
    EXPECT_EQ(memory->data, before);

    // One replace drops the record and stores the receipt, so there is no moment at which both or
    // neither are stored.
    const auto ended = vault.replace(nullptr, &receipt, second.revision);
    EXPECT_FALSE(ended.record);
    ASSERT_TRUE(ended.receipt);
    // Clearing does not delete the item. It stays with a new revision and no content, so later
    // writers still have a revision to compare, and std::nullopt keeps meaning that nothing was
    // ever stored.
    const auto cleared = vault.replace(nullptr, nullptr, ended.revision);
    EXPECT_TRUE(cleared.revision);
    EXPECT_FALSE(cleared.record);
    EXPECT_FALSE(cleared.receipt);
    EXPECT_TRUE(memory->data);

    // The write path applies the checks of the read path: another device counts as
    // storageUnavailable, and the version 1 nonce below raises a SharingError. Both calls pass the
    // current revision, which rules out a conflict.
    auto foreign = randomPendingRecord();
    foreign.deviceID = Uuid::random();
    EXPECT_EQ(refusal([&] { (void)vault.replace(&foreign, nullptr, cleared.revision); }),
              ProfileServiceErrorCase::storageUnavailable);
    auto timeBased = randomPendingRecord();
    timeBased.ownerNonce = pendingUuid("44444444-4444-1444-8444-444444444444");
    EXPECT_TRUE(errorOf<sharing::SharingError>([&] { (void)vault.replace(&timeBased, nullptr, cleared.revision); }));
    // The unchanged revision shows that neither refused record was written.
    EXPECT_EQ(vault.load().revision, cleared.revision);

    // Comes last because the flag stays set. The record and the revision are both valid, so the
    // error can only come from the failing write.
    memory->failWrites = true;
    EXPECT_EQ(refusal([&] { (void)vault.replace(&record, nullptr, cleared.revision); }),
              ProfileServiceErrorCase::storageUnavailable);
}

// Takes the bytes of a real write and alters them in small ways, many of which leave the JSON
// valid and its values the same. An item is accepted only in the exact form the vault writes.
TEST_F(ProfilePendingVaultTests, AnyStoredFormButTheOneWrittenIsUnreadableAndLeftAsItIs) {
    const auto record = randomPendingRecord();
    (void)vault.replace(&record, nullptr, std::nullopt);
    const auto good = pendingText(*memory->data);
    // Changes the first occurrence only. The text must occur in the good bytes, since a failed
    // find would make std::string::replace throw. For "deviceID" the first hit is the document's
    // own member, because the record, which has one too, sorts later.
    const auto replaceFirst = [&](std::string from, std::string to) {
        auto changed = good;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"a space", " " + good},
        {"members reordered", [&] {
             // Moves the audience member from the front to just before the closing brace. The JSON
             // stays valid with the same members, so only their order is wrong.
             auto changed = replaceFirst("{\"audience\":\"tessory-user-dev2-v1\",", "{");
             changed.insert(changed.size() - 1, ",\"audience\":\"tessory-user-dev2-v1\"");
             return changed;
         }()},
        {"an extra member", replaceFirst("{\"audience\"", "{\"extra\":1,\"audience\"")},
        {"a null receipt", replaceFirst("\"record\":", "\"receipt\":null,\"record\":")},
        {"lower-case revision", [&] {
             auto changed = good;
             // The searched text is 12 characters long, so this points at the first character of
             // the id. The 36 characters from there are the whole UUID text, and tolower leaves
             // its digits and hyphens alone.
             const auto at = changed.find("\"revision\":\"") + 12;
             for (std::size_t i = at; i < at + 36; ++i) changed[i] = static_cast<char>(std::tolower(changed[i]));
             return changed;
         }()},
        {"escaped slash", replaceFirst("https://", "https:\\/\\/")},
        {"other schema", replaceFirst("QV_PROFILE_PENDING_V1", "QV_PROFILE_PENDING_V2")},
        {"other environment", replaceFirst("\"environment\":\"dev2\"", "\"environment\":\"production\"")},
        {"other device", replaceFirst("\"deviceID\":\"11111111", "\"deviceID\":\"21111111")},
        {"not JSON", good.substr(0, good.size() - 1)},
        {"too long", std::string(196'609, ' ')},
    };
    for (const auto& [name, bytes] : damaged) {
        memory->data = platform::toBytes(bytes);
        EXPECT_EQ(refusal([&] { (void)vault.load(); }), ProfileServiceErrorCase::storageUnavailable) << name;
        // The expected revision says that nothing is stored, but the answer is storageUnavailable
        // and not a conflict or a success. An unreadable item must not be taken for an absent one,
        // or this replace would overwrite it.
        EXPECT_EQ(refusal([&] { (void)vault.replace(nullptr, nullptr, std::nullopt); }),
                  ProfileServiceErrorCase::storageUnavailable)
            << name;
        // Neither the refused read nor the refused replace touched the item.
        EXPECT_EQ(memory->data, platform::toBytes(bytes)) << name;
    }
    // The same vault reads the undamaged bytes again, so the refusals came from the stored bytes
    // and left nothing behind in the vault.
    memory->data = platform::toBytes(good);
    EXPECT_TRUE(vault.load().record);
}

// Pins the service and account under which the production item is stored, and checks that an item
// with another accessibility is refused although its content was written by the vault.
TEST(ProfilePendingProductionVaultTests, KeepsTheDevicesItemBesideTheSessionAndRefusesAnAccessibleOne) {
    testing::StorageRoot storage;
    const auto scope = storage.scope();
    auto keychain = std::make_shared<platform::KeychainFileBackend>(storage.root() / "tessory-keychain");
    const auto device = Uuid::random();
    auto vault = AtomicProfilePendingVault::production(scope, device, keychain);
    // The random record carries kPendingDevice, which this vault would refuse as foreign, so the
    // device is replaced before the first write.
    const auto record = [&] {
        auto r = randomPendingRecord();
        r.deviceID = device;
        return r;
    }();
    const auto stored = vault->replace(&record, nullptr, std::nullopt);
    // Spelled out by hand, not taken from the vault, so that a changed name fails here. Items
    // already stored under the old name would no longer be found. The device id is in lower case,
    // unlike the ids inside the document.
    const auto query = platform::KeychainQuery{
        .service = scope.keychainService(),
        .account = "QV_USER_PROFILE_V1.production.device." + device.lowercaseString() + ".pending",
        .generic = std::nullopt};
    const auto found = keychain->copyMatching(query, platform::KeychainMatchLimit::one, true);
    ASSERT_EQ(found.status, platform::KeychainStatus::success);
    // A second vault over the same keychain sees the revision, so it comes from the stored item
    // and not from the memory of the first vault.
    EXPECT_EQ(AtomicProfilePendingVault::production(scope, device, keychain)->load().revision, stored.revision);

    // Only the accessibility is given a value, which leaves it as the reason for the refusal
    // below. The update has to succeed first, or the load would be tested against an unchanged
    // item.
    ASSERT_EQ(keychain->update(query, {.data = std::nullopt,
                                       .accessibility = platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                       .generic = std::nullopt}),
              platform::KeychainStatus::success);
    EXPECT_ERROR_CASE(ProfileServiceError, (void)vault->load(), ProfileServiceErrorCase::storageUnavailable);
}

// A locked keyring that would ask: every item call made while user
// interaction is on counts as an unlock prompt shown to the user.
class PromptingKeychain final : public platform::Keychain {
public:
    platform::KeychainMemoryBackend store;
    // Takes effect at the next item call, when noteCall passes it on to the store.
    bool locked = false;
    int prompts = 0;

    // The item calls run noteCall before they forward, so the store already has the current lock
    // state when it answers.
    platform::KeychainStatus add(const platform::KeychainNewItem& item) override {
        noteCall();
        return store.add(item);
    }
    platform::KeychainStatus update(const platform::KeychainQuery& query,
                                    const platform::KeychainChanges& changes) override {
        noteCall();
        return store.update(query, changes);
    }
    platform::KeychainCopyResult copyMatching(const platform::KeychainQuery& query, platform::KeychainMatchLimit limit,
                                              bool returnData) override {
        noteCall();
        return store.copyMatching(query, limit, returnData);
    }
    platform::KeychainStatus deleteMatching(const platform::KeychainQuery& query) override {
        noteCall();
        return store.deleteMatching(query);
    }
    platform::Expected<bool, platform::KeychainStatus> userInteractionAllowed() const override {
        return store.userInteractionAllowed();
    }
    // Forwarded without being counted. The setting lives in the store, where noteCall reads it, so
    // a vault that turns interaction off around its calls adds no prompts.
    platform::KeychainStatus setUserInteractionAllowed(bool allowed) override {
        return store.setUserInteractionAllowed(allowed);
    }

private:
    // Counts a prompt only if the keyring is locked and interaction is allowed at that very
    // moment. With locked true and interaction off, the call goes on to the locked store and
    // prompts stays at 0.
    void noteCall() {
        store.setLocked(locked);
        if (locked && store.userInteractionAllowed().value()) ++prompts;
    }
};

// Checks two things together: the failing calls happen with user interaction off, and the setting
// is on again afterwards even though they failed.
TEST(ProfilePendingProductionVaultTests, ALockedKeyringIsUnavailableWithoutAnUnlockPrompt) {
    testing::StorageRoot storage;
    const auto scope = storage.scope();
    auto keychain = std::make_shared<PromptingKeychain>();
    const auto device = Uuid::random();
    // Both kinds of vault share one keychain. Their items have different accounts, so the second
    // one also starts with nothing stored.
    const std::vector<std::shared_ptr<AtomicProfilePendingVault>> vaults{
        AtomicProfilePendingVault::production(scope, device, keychain),
        AtomicProfilePendingVault::dev2(pendingStagingScope(), kPendingDevice, keychain,
                                        std::string("tessory.mac.dev2"))};
    for (const auto& vault : vaults) {
        keychain->locked = false;
        // Written while unlocked, so that the locked calls meet an existing item and there is a
        // valid revision to pass.
        const auto stored = vault->replace(nullptr, nullptr, std::nullopt);
        keychain->locked = true;
        EXPECT_ERROR_CASE(ProfileServiceError, (void)vault->load(), ProfileServiceErrorCase::storageUnavailable);
        EXPECT_ERROR_CASE(ProfileServiceError, (void)vault->replace(nullptr, nullptr, stored.revision),
                          ProfileServiceErrorCase::storageUnavailable);
        // The counter is never reset, so the second round covers the calls of both vaults.
        EXPECT_EQ(keychain->prompts, 0);
        EXPECT_EQ(keychain->userInteractionAllowed().value(), true);
        keychain->locked = false;
        // Once unlocked, the item still has its first revision: the replace refused under the lock
        // wrote nothing.
        EXPECT_EQ(vault->load().revision, stored.revision);
    }
}

TEST(ProfilePendingProductionVaultTests, TheDevelopmentItemBelongsToTheDevelopmentBuildOnly) {
    testing::StorageRoot storage;
    auto keychain = std::make_shared<platform::KeychainFileBackend>(storage.root() / "tessory-keychain");
    // A different bundle name and no name at all are both refused when the vault is made, before a
    // load or replace can reach the keychain.
    for (const std::optional<std::string>& bundle :
         {std::optional<std::string>("tessory.mac.stable"), std::optional<std::string>()}) {
        EXPECT_ERROR_CASE(ProfileServiceError,
                          (void)AtomicProfilePendingVault::dev2(pendingStagingScope(), kPendingDevice, keychain, bundle),
                          ProfileServiceErrorCase::invalidBinding);
    }
    auto vault =
        AtomicProfilePendingVault::dev2(pendingStagingScope(), kPendingDevice, keychain, std::string("tessory.mac.dev2"));
    const auto record = randomPendingRecord();
    (void)vault->replace(&record, nullptr, std::nullopt);
    // The service starts with the bundle name, and the account holds the scope identifier as well
    // as the device, so items of different staging scopes do not share an account.
    const auto found = keychain->copyMatching(
        {.service = "tessory.mac.dev2.user-session.v1",
         .account = "QV_USER_PROFILE_V1.dev2.staging." + pendingStagingScope().identifier() + ".device." +
                    kPendingDevice.lowercaseString() + ".pending",
         .generic = std::nullopt},
        platform::KeychainMatchLimit::one, true);
    EXPECT_EQ(found.status, platform::KeychainStatus::success);
}

// A kill at every durable step of a change's writes: the next start reads the
// step before or the step after, never an unreadable item, and goes on from it.
class ProfilePendingVaultCrashTests : public ::testing::Test {
protected:
    void SetUp() override { TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED(); }

    // Builds a new backend and a new vault over the same folder, as a restarted process would, so
    // nothing can be carried over in memory. Needs storage to be set, which the prepare step does.
    std::shared_ptr<AtomicProfilePendingVault> open() {
        const auto scope = storage->scope();
        return AtomicProfilePendingVault::production(
            scope, kPendingDevice, std::make_shared<platform::KeychainFileBackend>(storage->root() / "tessory-keychain"));
    }

    // A pointer, because prepare replaces the whole root to give a run an empty store.
    std::unique_ptr<testing::StorageRoot> storage;
};

TEST_F(ProfilePendingVaultCrashTests, EveryStepIsEitherStoredWholeOrNotAtAll) {
    // Created once, outside the steps, so that verify can compare the flow id with the one the
    // killed scenario wrote.
    const auto record = randomPendingRecord();
    const auto points = tessory::testing::crashAtEveryFaultPoint(
        {.prepare =
             [&] {
                 storage = std::make_unique<testing::StorageRoot>(tessory::testing::Backing::memoryForKilledProcesses);
             },
         .scenario =
             [&] {
                 // Walks one change through five replaces: start, staged, commit, receipt,
                 // cleared. Each passes the revision of the one before, so a replace that did not
                 // take effect would make the next a conflict.
                 auto vault = open();
                 auto step = record;
                 auto snapshot = vault->replace(&step, nullptr, std::nullopt);
                 step.stage = ProfilePendingStage::staged;
                 snapshot = vault->replace(&step, nullptr, snapshot.revision);
                 step.stage = ProfilePendingStage::commit;
                 snapshot = vault->replace(&step, nullptr, snapshot.revision);
                 const ProfilePendingReceipt receipt{step.actorUserID, step.originalSessionID, step.flowID,
                                                     step.commitOperationID, ProfileRecoveryOutcome::applied};
                 snapshot = vault->replace(nullptr, &receipt, snapshot.revision);
                 (void)vault->replace(nullptr, nullptr, snapshot.revision);
             },
         .verify =
             [&](const tessory::testing::CrashOutcome& outcome) {
                 // Names the fault point and its ordinal, so a failed check tells which kill
                 // caused it.
                 const auto at = outcome.crashPoint + "#" + std::to_string(outcome.crashOrdinal);
                 auto vault = open();
                 ProfilePendingSnapshot snapshot;
                 ASSERT_NO_THROW(snapshot = vault->load()) << at;
                 // No record is a valid result too: the kill may come before the first write or
                 // after the receipt has taken the record's place.
                 if (snapshot.record) {
                     EXPECT_EQ(snapshot.record->flowID, record.flowID) << at;
                 }
                 EXPECT_FALSE(snapshot.record && snapshot.receipt) << at;
                 // Reading is not enough: the revision just loaded must also be accepted by the
                 // next replace. After a kill before the first write that revision is
                 // std::nullopt.
                 EXPECT_NO_THROW((void)vault->replace(nullptr, nullptr, snapshot.revision)) << at;
             },
         .options = {}});
    // Guards against a sweep that finds few or no fault points and would pass without having
    // checked much. Ten is an average of two for each of the five replaces.
    EXPECT_GE(points, 10u);
}

} // namespace
} // namespace tessory::useraccounts
