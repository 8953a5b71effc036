// The seat registry's records, its load outcomes and its confirmed restoration.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using Code = AccountSeatRegistryStoreDiagnosticCode;
using Error = AccountSeatRegistryError;
using namespace std::chrono_literals;

// The store, the coordinator, the binding and the default snapshot all carry this one reference. A
// test that wants a root mismatch passes another reference, such as "other-root", explicitly.
const DomainID<StorageRootReferenceDomain> kRootRef("app-root");
const AccountSeatRegistryStoreBinding kBinding{kRootRef, DomainID<RecordDomain>("account-seat-registry")};

// The default creation time of 100 ms lies before the 1000 ms that snapshot() stamps on the
// registry, so a seat made here passes the timestamp check unless a test passes a later time.
// Seats in one snapshot need different state roots.
AccountSeatRecord seat(const std::string& id, const std::string& stateRoot, FoundationDate at = millis(100)) {
    return AccountSeatRecord::registered(DomainID<ExecutionSeatDomain>(id), DomainID<IntegrationDomain>("chatgpt"),
                                         DomainID<StorageRootReferenceDomain>(stateRoot),
                                         AccountSeatLabel::validating("Seat " + id), at);
}

// The registry constructor validates its input, so a call with bad values throws here. Tests of
// refusals therefore wrap the whole call in errorOf.
AccountSeatRegistrySnapshot snapshot(std::uint64_t revision, std::vector<AccountSeatRecord> seats = {},
                                     const DomainID<StorageRootReferenceDomain>& root = kRootRef) {
    return AccountSeatRegistrySnapshot(root, revision, std::move(seats), {}, std::nullopt, millis(1000));
}

TEST(AccountSeatRecordTests, LabelsAndValidation) {
    // Whitespace at both ends is trimmed, the newline included, while the space between the words
    // stays.
    EXPECT_EQ(AccountSeatLabel::validating("  Team seat\n").rawValue(), "Team seat");
    // The label is stored in composed form: e followed by a combining acute accent becomes the
    // single character U+00E9.
    EXPECT_EQ(AccountSeatLabel::validating("e\u0301").rawValue(), "\u00E9");
    std::string sixtyFourBytes;
    // Each U+00E9 takes two bytes in UTF-8, so 32 of them make exactly 64 bytes, which is still
    // accepted. The list below shows 65 ASCII bytes refused.
    for (int i = 0; i < 32; ++i) sixtyFourBytes += "\u00E9";
    EXPECT_NO_THROW(AccountSeatLabel::validating(sixtyFourBytes));
    // Three spaces trim to nothing and are refused like the empty label. A tab or a zero-width
    // space inside the text is refused rather than removed, unlike whitespace at the ends.
    for (const std::string& bad : std::vector<std::string>{"   ", "", std::string(65, 'a'), "Team\tseat", "a\u200Bb"}) {
        EXPECT_EQ(errorOf<Error>([&] { AccountSeatLabel::validating(bad); }), Error(Error::Case::invalidLabel)) << bad;
    }

    const struct {
        std::int64_t seats;
        std::uint64_t revision;
        // The 65 seats of the first row all share one state root, yet the expected error is
        // capacityExceeded, so the count is checked before duplicate roots. The second row has a
        // single valid seat, which leaves revision 0 as its one defect.
        Error expected;
    } capacity[] = {{65, 1, Error(Error::Case::capacityExceeded)}, {1, 0, Error(Error::Case::invalidRevision)}};
    for (const auto& c : capacity) {
        std::vector<AccountSeatRecord> seats;
        for (std::int64_t i = 0; i < c.seats; ++i) seats.push_back(seat("s" + std::to_string(i), "shared"));
        EXPECT_EQ(errorOf<Error>([&] { snapshot(c.revision, seats); }), c.expected);
    }
    // The seat identifiers differ and the state root is the same: two seats may not share a state
    // root even when everything else tells them apart.
    EXPECT_EQ(errorOf<Error>([&] {
                  snapshot(1, {seat("a", "r1"), seat("b", "r1")});
              }),
              Error(Error::Case::duplicateRootReference));
    // The seat is stamped 2000 ms and the registry 1000 ms. A registry may not be older than a
    // seat it holds.
    EXPECT_EQ(errorOf<Error>([&] { snapshot(1, {seat("a", "r1", millis(2000))}); }),
              Error(Error::Case::invalidTimestamp));
    // The description withholds the seat identifier and leaves out the label and the state root,
    // so text built from it does not reveal them.
    EXPECT_EQ(seat("a", "r1").description(),
              "AccountSeatRecord(seat: opaque, integration: chatgpt, state: registered)");
}

TEST(AccountSeatRecordTests, StrictDecoding) {
    // Folds each outcome into one string, so a test can tell a refusal by the seat types (their
    // own description) from one by the general JSON reader ("reader"). Any other exception escapes
    // and fails the test.
    const auto decodeDescription = [](const std::string& text) -> std::string {
        try {
            const auto tree = platform::parseStrictJson(text);
            (void)decodeJson<AccountSeatRegistrySnapshot>(JsonValueReader(tree));
            return "decoded";
        } catch (const AccountSeatDecodingError& error) {
            return error.description();
        } catch (const platform::JsonReadError&) {
            return "reader";
        }
    };
    // Both seats are valid alone, have different state roots and are dated 1, before the
    // registry's 5. The order in which they are listed is then the only thing that varies between
    // the first two checks.
    const std::string seatB =
        R"({"createdAt":1,"integrationID":"i","label":"B","registrationState":"registered","seatID":"b","stateRootReferenceID":"rb","updatedAt":1})";
    const std::string seatA =
        R"({"createdAt":1,"integrationID":"i","label":"A","registrationState":"registered","seatID":"a","stateRootReferenceID":"ra","updatedAt":1})";
    // The extra text goes in just before the closing brace, so it must start with its own comma.
    // The schema is pasted in as raw JSON, so "2" becomes the number 2.
    const auto registry = [](const std::string& seats, const std::string& extra = "", const std::string& schema = "1") {
        return R"({"rootReferenceID":"root","revision":1,"schemaVersion":)" + schema + R"(,"seats":[)" + seats +
            R"(],"taskBindings":[],"updatedAt":5)" + extra + "}";
    };
    EXPECT_EQ(decodeDescription(registry(seatA + "," + seatB)), "decoded");
    // The same two seats decode in the other order. Decoding refuses an unsorted list instead of
    // sorting it.
    EXPECT_EQ(decodeDescription(registry(seatB + "," + seatA)), "invalid_account_seat_registry") << "unsorted seats";
    EXPECT_EQ(decodeDescription(registry(seatA, "", "2")), "unsupported_account_seat_registry_schema");
    // This text has both an unknown key and schema 2. The unknown key is the one reported, so keys
    // are checked before the schema version.
    EXPECT_EQ(decodeDescription(registry(seatA, R"(,"extra":1)", "2")), "unknown_account_seat_registry_field");
    // Missing keys are reported by the general reader and not as a seat registry error.
    EXPECT_EQ(decodeDescription(R"({"rootReferenceID":"root"})"), "reader");
    auto retiredWithoutDate = seatA;
    // The search finds the state's value, because the key registrationState does not contain
    // "registered". The 10 is the length of the replaced word, so the quotes around it survive.
    retiredWithoutDate.replace(retiredWithoutDate.find("registered"), 10, "retired");
    EXPECT_EQ(decodeDescription(registry(retiredWithoutDate)), "invalid_account_seat_registry");
    // Decodes one record without a registry around it. The same bad seat gives
    // invalid_account_seat_registry when nested above and invalid_account_seat_record here, so the
    // outermost decoded type names the error.
    const auto record = [](const std::string& text) -> std::string {
        try {
            (void)decodeJson<AccountSeatRecord>(JsonValueReader(platform::parseStrictJson(text)));
            return "decoded";
        } catch (const AccountSeatDecodingError& error) {
            return error.description();
        }
    };
    EXPECT_EQ(record(retiredWithoutDate), "invalid_account_seat_record");
    // Cutting the last character drops the closing brace, so the extra key lands inside the
    // record's own object.
    EXPECT_EQ(record(seatA.substr(0, seatA.size() - 1) + R"(,"x":1})"), "unknown_account_seat_record_field");

    // Every refusal is a data-corrupted error at the path of the value
    // refused (an unknown key included: the object's path, not the key's).
    const struct {
        std::string text;
        // The last row is read by a reader that starts at "record", so the expected path is
        // "record" and not "record.x". The registry rows are refused at the root, whose path is
        // empty.
        std::string path;
    } refusals[] = {
        {registry(seatA, R"(,"extra":1)"), ""},
        {registry(seatA, "", "2"), ""},
        {registry(seatB + "," + seatA), ""},
        {R"({"record":)" + seatA.substr(0, seatA.size() - 1) + R"(,"x":1}})", "record"},
    };
    for (const auto& refusal : refusals) {
        const auto tree = platform::parseStrictJson(refusal.text);
        const auto error = errorOf<AccountSeatDecodingError>([&] {
            // The wrapper key picks the type to decode. The registry texts have no "record" key
            // and go to the other branch.
            if (tree.contains("record")) {
                (void)decodeJson<AccountSeatRecord>(JsonValueReader(tree["record"], "record"));
            } else {
                (void)decodeJson<AccountSeatRegistrySnapshot>(JsonValueReader(tree));
            }
        });
        // This must stop the test on failure, because the next lines dereference the optional.
        ASSERT_TRUE(error) << refusal.text;
        EXPECT_EQ(error->errorCase(), platform::JsonReadErrorCategory::dataCorrupted) << refusal.text;
        EXPECT_EQ(error->path(), refusal.path) << refusal.text;
    }
}

class AccountSeatRegistryStoreTests : public ::testing::Test {
protected:
    // Declared first because root, the paths, the store and the coordinator are initialised from
    // it in order. It is also destroyed last, after the members that use the directory.
    TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    std::filesystem::path primary = root / "records" / "account-seat-registry.json";
    std::filesystem::path backup = root / "records" / "account-seat-registry.backup.json";
    LocalFilePersistenceStore store{root, kRootRef};
    FileLockStoreCoordinator coordinator{root, kRootRef};

    // The envelope revision is passed separately from the payload's, so a test can make the two
    // disagree. The digest is computed from the payload itself, so such a record is refused for
    // its revision and not for a damaged digest.
    void save(const AccountSeatRegistrySnapshot& payload, std::uint64_t revision) {
        PersistenceEnvelope<AccountSeatRegistrySnapshot> envelope(
            kBinding.recordID, revision, millis(500), millis(1000),
            RecordProvenance(FoundationComponent::foundation, "account-seat-registry-r" + std::to_string(revision)),
            FoundationIntegrity::payloadDigest(payload), payload);
        // The second argument names the revision being replaced: none for revision 1, and 1 for
        // revision 2. Saves must therefore run in sequence from 1. The record that was primary
        // before a save is the one the restoration tests later find in the backup.
        store.save(envelope, revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
    }

    // The lease runs 60 s from the given time, so by default from 10 000 to 70 000 ms. The
    // coordinator member holds it after this returns.
    StoreWriteAuthorization authorize(FoundationDate at = millis(10'000)) {
        return acquireWriter(coordinator, kRootRef, at, 60s).authorization;
    }

    // Valid from 10 000 up to 310 000 ms, for the record named by the binding. Passing another
    // binding produces a confirmation for the wrong record.
    AccountSeatRegistryRecoveryConfirmation confirmation(const AccountSeatRegistryStoreBinding& binding = kBinding) {
        return AccountSeatRegistryRecoveryConfirmation(binding, millis(10'000), millis(10'000 + 300'000), true);
    }

    AccountSeatRegistryStoreDiagnostic diagnosticOf(const AccountSeatRegistryLoadOutcome& outcome) {
        return outcome.diagnostic() ? *outcome.diagnostic()
                                    : AccountSeatRegistryStoreDiagnostic{Code::unavailable, true, true};
    }
};

TEST_F(AccountSeatRegistryStoreTests, LoadOutcomes) {
    EXPECT_EQ(diagnosticOf(store.loadAccountSeatRegistry(kBinding)),
              (AccountSeatRegistryStoreDiagnostic{Code::unavailable, false, false}));

    save(snapshot(1, {seat("a", "r1")}), 1);
    const auto loaded = store.loadAccountSeatRegistry(kBinding);
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(loaded.loaded()->revision, 1u);
    // Loading again gives an equal outcome, so reading does not disturb the stored record.
    EXPECT_EQ(store.loadAccountSeatRegistry(kBinding), loaded);

    // The save itself accepts the disagreement, and loading is what refuses it. The first save is
    // by now the backup, hence the true flag below.
    save(snapshot(6, {seat("a", "r1")}), 2);
    EXPECT_EQ(diagnosticOf(store.loadAccountSeatRegistry(kBinding)),
              (AccountSeatRegistryStoreDiagnostic{Code::recoveryRequired, true, false}))
        << "payload revision 6 inside envelope revision 2";

    // Payload and envelope revisions agree this time, which leaves the foreign root reference as
    // the reason for refusal.
    save(snapshot(3, {}, DomainID<StorageRootReferenceDomain>("other-root")), 3);
    EXPECT_EQ(diagnosticOf(store.loadAccountSeatRegistry(kBinding)).code, Code::recoveryRequired);

    auto text = readFixtureFile(primary);
    // The 28 characters are the 26 of the quoted key plus the colon and one digit. The match
    // relies on the file being written without spaces.
    text.replace(text.find("\"persistenceFormatVersion\":1"), 28, "\"persistenceFormatVersion\":0");
    writeFixtureFile(primary, text);
    // The payload still names other-root, yet the answer is a migration, so the format version is
    // judged before the content.
    const auto migration = diagnosticOf(store.loadAccountSeatRegistry(kBinding));
    EXPECT_EQ(migration, (AccountSeatRegistryStoreDiagnostic{Code::migrationRequired, true, false}));
    EXPECT_EQ(migration.toJson().dump(), R"({"backupAvailable":true,"code":"migration_required","willExecute":false})");

    // Only the primary is deleted. The outcome then reports no available backup, although the
    // check just above reported one.
    std::filesystem::remove(primary);
    EXPECT_EQ(diagnosticOf(store.loadAccountSeatRegistry(kBinding)),
              (AccountSeatRegistryStoreDiagnostic{Code::unavailable, false, false}));
}

TEST_F(AccountSeatRegistryStoreTests, RestorationNeedsACurrentConfirmationAndLease) {
    save(snapshot(1, {seat("a", "r1")}), 1);
    save(snapshot(2, {seat("a", "r1"), seat("b", "r2")}), 2);
    // The backup now holds revision 1 and the primary is gone, so a successful restoration must
    // bring back revision 1 and not 2.
    std::filesystem::remove(primary);
    const auto authorization = authorize();

    // The root is the same and only the record differs, so a confirmation for one record does not
    // serve another under that root.
    const AccountSeatRegistryStoreBinding otherRecord{kRootRef, DomainID<RecordDomain>("other-record")};
    EXPECT_EQ(errorOf<Error>([&] {
                  store.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(otherRecord), authorization,
                                                             coordinator, millis(10'001));
              }),
              Error(Error::Case::recoveryConfirmationRequired));
    // 310 000 is the first instant outside the confirmation's range. The 60 s lease ended long
    // before, yet the missing confirmation is what is reported, so that check comes before the
    // lease.
    EXPECT_EQ(errorOf<Error>([&] {
                  store.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(), authorization, coordinator,
                                                             millis(310'000));
              }),
              Error(Error::Case::recoveryConfirmationRequired))
        << "at validUntil the confirmation has lapsed";
    // A store built without a root reference cannot match the authorization's root, even though it
    // points at the same directory.
    LocalFilePersistenceStore withoutReference(root);
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  withoutReference.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(), authorization,
                                                                        coordinator, millis(10'000));
              }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));

    // The refused attempts above did not use up the authorization, which works here. The time
    // equals the start of the confirmation, so the range includes its first instant.
    const auto registry = store.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(), authorization,
                                                                     coordinator, millis(10'000));
    EXPECT_EQ(registry.snapshot().revision(), 1u);
    // Restoration reproduces the backup byte for byte, without writing a new envelope or revision.
    EXPECT_EQ(readFixtureFile(primary), readFixtureFile(backup));
    ASSERT_NE(store.loadAccountSeatRegistry(kBinding).loaded(), nullptr);
}

TEST_F(AccountSeatRegistryStoreTests, BadBackupsAreRefusedBeforeAnythingIsWritten) {
    const auto authorization = authorize();
    // The foreign registry is saved first so that the next save pushes it into the backup and
    // leaves a valid primary.
    save(snapshot(1, {}, DomainID<StorageRootReferenceDomain>("other-root")), 1);
    save(snapshot(2), 2);
    const auto primaryBefore = readFixtureFile(primary);
    // The primary is intact here, so the refusal comes from the backup's content, which names
    // another root than the binding.
    EXPECT_EQ(errorOf<DurableStoreError>([&] {
                  store.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(), authorization, coordinator,
                                                             millis(10'001));
              }),
              DurableStoreError(DurableStoreError::Case::backupInvalid));
    EXPECT_EQ(readFixtureFile(primary), primaryBefore);

    // A backup whose payload revision differs from its envelope revision could
    // never load; it is refused before it replaces the primary.
    std::filesystem::remove_all(root / "records");
    // Clearing the records directory above lets the revisions start again at 1. The lease is
    // unaffected, since its lock file lives in a separate directory under the root.
    save(snapshot(5, {seat("a", "r1")}), 1);
    save(snapshot(2), 2);
    const auto current = readFixtureFile(primary);
    // The root matches this time, so the refusal is a registry error about the snapshot and not
    // the store's backupInvalid as above.
    EXPECT_EQ(errorOf<Error>([&] {
                  store.recoverAccountSeatRegistryFromBackup(kBinding, confirmation(), authorization, coordinator,
                                                             millis(10'001));
              }),
              Error(Error::Case::corruptSnapshot));
    EXPECT_EQ(readFixtureFile(primary), current);
}

} // namespace
} // namespace tessory::foundation
