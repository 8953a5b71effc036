// Load decisions, the migration registry, recovery from the backup, the
// migration commit, and the write authorization every authorized form checks.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::foundation {
namespace {

using namespace testing;
using Decision = PersistenceLoadDecision;
using MigrationError = PersistenceMigrationError;
using namespace std::chrono_literals;

// Drives hand-written and encoded records through the codec, the migration registry and the file
// store, and checks the exact error or bytes that come out. Record texts are built with a correct
// payload digest, so a refusal comes from the one field a case varies. The registry turns an old
// text into an envelope plus a receipt, and the store then accepts that pair only while the file
// on disk still matches the receipt. The store tests share a fixture with a fresh temporary root,
// and they read the primary and backup files directly to see what a refused or interrupted call
// left behind.
const DomainID<RecordDomain> kRecordRecoveryAndMigrationRecord("note-1");
const DomainID<StorageRootReferenceDomain> kRecordRecoveryAndMigrationRootRef("root-ref");

// The digest is taken over the canonical form of the payload, while the payload goes into the
// record as written. The default payload spells its slash as \/, so a reader that hashed the raw
// payload text instead of its canonical form could reject a good record.
std::string recordText(std::int64_t format, std::int64_t major, std::uint64_t revision = 7,
                       const std::string& recordID = "note-1", const std::string& payload = R"({"legacy":"a\/b"})") {
    const auto digest = platform::sha256Hex(platform::canonicalJson(platform::parseStrictJson(payload)));
    return "{\"createdAt\":1000,\"integrity\":{\"algorithm\":\"sha256\",\"digest\":\"" + digest +
        "\"},\"payload\":" + payload + ",\"persistenceFormatVersion\":" + std::to_string(format) +
        ",\"provenance\":{\"producer\":\"runtime\"},\"recordID\":\"" + recordID +
        "\",\"revision\":" + std::to_string(revision) + ",\"schemaVersion\":{\"major\":" + std::to_string(major) +
        ",\"minor\":0},\"updatedAt\":2000}";
}

TEST(PersistenceLoadDecisionTests, AssessTable) {
    // The rows also fix precedence. Format 2 with major 0 is a future record, not a migration, and
    // format -1 with major 5 needs recovery although its major is newer. The minor number must be
    // present, but its value is not judged here: 9 and -1 both count as supported.
    const struct {
        std::string text;
        Decision expected;
    } cases[] = {
        {R"({"persistenceFormatVersion":1,"schemaVersion":{"major":1,"minor":0}})", Decision::supported()},
        {R"({"persistenceFormatVersion":1,"schemaVersion":{"major":1,"minor":9}})", Decision::supported()},
        {R"({"persistenceFormatVersion":1,"schemaVersion":{"major":1,"minor":-1}})", Decision::supported()},
        {R"({"persistenceFormatVersion":0,"schemaVersion":{"major":1,"minor":0}})", Decision::requiresMigration(0, 1)},
        {R"({"persistenceFormatVersion":1,"schemaVersion":{"major":0,"minor":0}})", Decision::requiresMigration(1, 0)},
        {R"({"persistenceFormatVersion":2,"schemaVersion":{"major":0,"minor":0}})", Decision::futureUnsupported(2, 0)},
        {R"({"persistenceFormatVersion":-1,"schemaVersion":{"major":5,"minor":0}})", Decision::recoveryRequired()},
        {R"([1])", Decision::recoveryRequired()},
        {R"(not json)", Decision::recoveryRequired()},
        {R"({"schemaVersion":{"major":1,"minor":0}})", Decision::recoveryRequired()},
        {R"({"persistenceFormatVersion":1.5,"schemaVersion":{"major":1,"minor":0}})", Decision::recoveryRequired()},
        {R"({"persistenceFormatVersion":"1","schemaVersion":{"major":1,"minor":0}})", Decision::recoveryRequired()},
        {R"({"persistenceFormatVersion":1,"schemaVersion":{"major":1}})", Decision::recoveryRequired()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoundationPersistenceCodec::assess(platform::asBytes(c.text)), c.expected) << c.text;
}

TEST(PersistenceLoadDecisionTests, JsonFormAndDecodeErrors) {
    EXPECT_EQ(Decision::requiresMigration(0, 1).toJson().dump(),
              R"({"requiresMigration":{"fromFormat":0,"fromSchemaMajor":1}})");
    // Unknown keys are not counted, so "supported" beside "other" is still one decision. The loop
    // below covers the wrong counts: two known keys, no key, and only an unknown key, which counts
    // as zero.
    EXPECT_EQ(Decision::fromJson(platform::parseStrictJson(R"({"supported":{},"other":1})")), Decision::supported());
    for (const auto* wrongCount : {R"({"supported":{},"recoveryRequired":{}})", "{}", R"({"other":{}})"}) {
        EXPECT_EQ(errorOf<platform::JsonReadError>(
                      [&] { Decision::fromJson(platform::parseStrictJson(wrongCount)); }),
                  platform::JsonReadError(platform::JsonReadErrorCategory::typeMismatch, "",
                                          "Invalid number of keys found, expected one."))
            << wrongCount;
    }

    using Error = FoundationValidationError;
    const auto decodeError = [](const std::string& text) {
        return errorOf<Error>([&] { FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(text)); });
    };
    // An older format and a newer one end in the same error, and it carries -1 rather than the
    // format that was found.
    EXPECT_EQ(decodeError(recordText(0, 1)), Error::unsupportedPersistenceVersion(-1));
    EXPECT_EQ(decodeError(recordText(3, 1)), Error::unsupportedPersistenceVersion(-1));
    EXPECT_EQ(decodeError("garbage"), Error::corruptPayload());
    EXPECT_EQ(decodeError(recordText(1, 1)), Error::corruptPayload()) << "a payload of another shape";
    // The payload here is the same one that was just refused for its shape, so getting the
    // identifier error shows that the record ID is checked first.
    EXPECT_EQ(decodeError(recordText(1, 1, 7, "-bad")), Error::invalidIdentifier("-bad"));
    // Nine is the length of "minor":0 with its quotes, so the edit relies on the encoder writing
    // no space after the colon. The assess table calls a negative minor supported; it is decode
    // that turns it away.
    auto negativeMinor = platform::toString(FoundationPersistenceCodec::encode(makeEnvelope("note-1", 1)));
    negativeMinor.replace(negativeMinor.find("\"minor\":0"), 9, "\"minor\":-1");
    EXPECT_EQ(decodeError(negativeMinor), Error::corruptPayload());
}

// The step is keyed by source format 0 and schema major 1. It receives the payload bytes, not the
// whole record, which is why "legacy" is looked up at the top level. A payload without that key
// makes at() throw, and the refusal test below depends on this.
PersistenceMigrationRegistry<NotePayload> legacyRegistry() {
    PersistenceMigrationRegistry<NotePayload> registry;
    registry.registerStep({0, 1}, [](platform::ByteView old) {
        const auto tree = platform::parseStrictJson(platform::toString(old));
        return NotePayload{tree.at("legacy").get<std::string>(), 0, std::nullopt};
    });
    return registry;
}

TEST(PersistenceMigrationRegistryTests, MigratesAndBindsTheReceiptToTheSource) {
    const auto source = recordText(0, 1);
    const auto result = legacyRegistry().migrate(platform::asBytes(source), kRecordRecoveryAndMigrationRecord, millis(5000));
    // The source is at revision 7, so the result is 8. The creation time is carried over from the
    // source, while the update time becomes the migration time 5000 instead of the old 2000.
    EXPECT_EQ(result.envelope.revision(), 8u);
    EXPECT_EQ(result.envelope.createdAt(), millis(1000));
    EXPECT_EQ(result.envelope.updatedAt(), millis(5000));
    EXPECT_EQ(result.envelope.payload().text, "a/b");
    // The provenance ID is put together from the source's format 0, schema major 1 and revision 7.
    EXPECT_EQ(result.envelope.provenance().sourceRecordID(), "migration-f0-s1-r7");
    EXPECT_NO_THROW(FoundationIntegrity::validate(result.envelope));
    // The receipt's digest covers the whole source text byte for byte, unlike the integrity digest
    // inside the record, which covers the payload alone. This is what ties the receipt to one
    // exact file.
    EXPECT_EQ(result.receipt,
              (PersistenceMigrationReceipt{kRecordRecoveryAndMigrationRecord, 0, 1, 7, 8, millis(5000), platform::sha256Hex(source)}));
}

TEST(PersistenceMigrationRegistryTests, RefusalsInOrder) {
    const auto registry = legacyRegistry();
    const auto migrateError = [&](const std::string& text, const std::string& recordID = "note-1",
                                  FoundationDate at = millis(5000)) {
        return errorOf<MigrationError>(
            [&] { registry.migrate(platform::asBytes(text), DomainID<RecordDomain>(recordID), at); });
    };
    EXPECT_EQ(migrateError(recordText(1, 1)), MigrationError(MigrationError::Case::notRequired));
    // Format 1 with major 0 does need a migration, but only the step {0, 1} is registered, so the
    // error names the pair that has no step.
    EXPECT_EQ(migrateError(recordText(1, 0)), MigrationError::unregisteredStep({1, 0}));
    EXPECT_EQ(migrateError(recordText(2, 1)), MigrationError(MigrationError::Case::futureUnsupported));
    EXPECT_EQ(migrateError("{"), MigrationError(MigrationError::Case::corruptSource));
    EXPECT_EQ(migrateError(recordText(0, 1), "note-2"), MigrationError(MigrationError::Case::recordMismatch));
    // Ten is the length of "digest":" and 64 the number of hex digits in a SHA-256. The upper-case
    // digest stands for the same value, yet it is refused, so the comparison is on the exact
    // lower-case text.
    auto upperDigest = recordText(0, 1);
    const auto at = upperDigest.find("\"digest\":\"") + 10;
    for (std::size_t i = at; i < at + 64; ++i) upperDigest[i] = static_cast<char>(std::toupper(upperDigest[i]));
    EXPECT_EQ(migrateError(upperDigest), MigrationError(MigrationError::Case::corruptSource));
    // The target revision is the source revision plus one, which would wrap to 0 at the largest
    // 64-bit value.
    EXPECT_EQ(migrateError(recordText(0, 1, std::numeric_limits<std::uint64_t>::max())),
              MigrationError(MigrationError::Case::invalidRevisionTransition));
    // The digest of this payload is correct, so it is the bare string in place of an object that
    // is refused, before the step's own failure could be reported. The next case is an object
    // without "legacy": there the step runs and throws, and that surfaces as transformFailed.
    EXPECT_EQ(migrateError(recordText(0, 1, 1, "note-1", R"("scalar")")),
              MigrationError(MigrationError::Case::corruptSource));
    EXPECT_EQ(migrateError(recordText(0, 1, 1, "note-1", R"({"other":1})")),
              MigrationError(MigrationError::Case::transformFailed));
    // 999 lies before the record's creation time of 1000. The refusal is a validation error rather
    // than a migration error, so the helper above cannot be used for it.
    EXPECT_EQ(errorOf<FoundationValidationError>(
                  [&] { registry.migrate(platform::asBytes(recordText(0, 1)), kRecordRecoveryAndMigrationRecord, millis(999)); }),
              FoundationValidationError::invalidTimestampOrder());
    // Revision 0 is accepted as a source and moves to 1.
    EXPECT_EQ(
        legacyRegistry().migrate(platform::asBytes(recordText(0, 1, 0)), kRecordRecoveryAndMigrationRecord, millis(5000)).receipt.targetRevision,
        1u);

    // Registering the same key again replaces the earlier step; it is neither an error nor a
    // second step run after the first.
    auto replaced = legacyRegistry();
    replaced.registerStep({0, 1}, [](platform::ByteView) { return NotePayload{"replaced", 0, std::nullopt}; });
    EXPECT_EQ(replaced.migrate(platform::asBytes(recordText(0, 1)), kRecordRecoveryAndMigrationRecord, millis(5000)).envelope.payload().text,
              "replaced");
}

class StoreRepairTests : public ::testing::Test {
protected:
    // Members are initialized in this order and each path is built from the one before, so
    // directory must stay first. It is also destroyed last, after the store that works inside it.
    TemporaryDirectory directory;
    std::filesystem::path root = directory / "root";
    std::filesystem::path primary = root / "records" / "note-1.json";
    std::filesystem::path backup = root / "records" / "note-1.backup.json";
    LocalFilePersistenceStore store{root, kRecordRecoveryAndMigrationRootRef};

    // Writes the text past the store, so a test can plant old or damaged records that save would
    // not produce. The load is expected to fail on the absent record, and its error is dropped.
    void writePrimary(const std::string& text) {
        (void)errorOf<DurableStoreError>([&] { store.load<NotePayload>(kRecordRecoveryAndMigrationRecord); }); // creates the directories
        writeFixtureFile(primary, text);
    }

    // With the default time the lease runs from 10,000 ms for 30 s, so it ends at 40,000 ms. The
    // expiry check at the end of the file uses exactly that instant.
    StoreLeaseOutcome::Writer acquire(FileLockStoreCoordinator& coordinator, FoundationDate at = millis(10'000)) {
        return acquireWriter(coordinator, kRecordRecoveryAndMigrationRootRef, at, 30s, "lease-1", "owner");
    }
};

TEST_F(StoreRepairTests, CommitMigrationReplacesTheCheckedSource) {
    const auto source = recordText(0, 1);
    writePrimary(source);
    const auto result = legacyRegistry().migrate(platform::asBytes(source), kRecordRecoveryAndMigrationRecord, millis(5000));

    // Each copy spoils one receipt field of a good result. A wrong digest or format means the file
    // is not the one that was migrated; revision 6 against the stored 7 is reported as a revision
    // error instead.
    auto wrongDigest = result;
    wrongDigest.receipt.sourceDigest = std::string(64, '0');
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.commitMigration(wrongDigest); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
    auto wrongFormat = result;
    wrongFormat.receipt.sourceFormat = 1;
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.commitMigration(wrongFormat); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
    auto wrongRevision = result;
    wrongRevision.receipt.sourceRevision = 6;
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.commitMigration(wrongRevision); }),
              DurableStoreError(DurableStoreError::Case::invalidRevisionTransition));
    // The three refused commits must leave no trace: the source is unchanged byte for byte and no
    // backup has been made.
    EXPECT_EQ(readFixtureFile(primary), source);
    EXPECT_FALSE(entryExists(backup));

    store.commitMigration(result);
    // The backup keeps the old-format bytes exactly as they were, not a re-encoded record.
    EXPECT_EQ(readFixtureFile(backup), source);
    const auto loaded = store.load<NotePayload>(kRecordRecoveryAndMigrationRecord);
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(*loaded.loaded(), result.envelope);
    // The primary now holds revision 8, so the receipt's digest no longer matches it either. The
    // revision error still comes out, which tells a repeated commit apart from a changed source.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.commitMigration(result); }),
              DurableStoreError(DurableStoreError::Case::invalidRevisionTransition))
        << "a record that is already current";
}

TEST_F(StoreRepairTests, InterruptedMigrationCommitCanRunAgain) {
    const auto source = recordText(0, 1);
    writePrimary(source);
    const auto result = legacyRegistry().migrate(platform::asBytes(source), kRecordRecoveryAndMigrationRecord, millis(5000));
    // The fault stops the commit after the backup is written and before the primary is replaced.
    // At that point both files hold the source, so no data is lost, and the receipt still matches
    // the primary. That lets the same result be committed again over the existing backup.
    LocalFilePersistenceStore faulty(root, kRecordRecoveryAndMigrationRootRef, DurableStoreFaultPoint::beforePrimaryCommit);
    EXPECT_EQ(errorOf<DurableStoreError>([&] { faulty.commitMigration(result); }),
              DurableStoreError(DurableStoreError::Case::simulatedFailure));
    EXPECT_EQ(readFixtureFile(primary), source);
    EXPECT_EQ(readFixtureFile(backup), source);
    EXPECT_NO_THROW(store.commitMigration(result));
}

TEST_F(StoreRepairTests, RecoverFromBackup) {
    // An empty validator is allowed and means no extra check on the payload. With nothing saved
    // yet there is no backup to restore.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.recoverFromBackup<NotePayload>(kRecordRecoveryAndMigrationRecord, {}); }),
              DurableStoreError(DurableStoreError::Case::backupUnavailable));
    // The first save expects no stored revision and the second expects 1. The second one moves the
    // bytes of revision 1 into the backup, and those are what recovery brings back.
    store.save(makeEnvelope("note-1", 1, {"one", 1, std::nullopt}), std::nullopt);
    store.save(makeEnvelope("note-1", 2, {"two", 2, std::nullopt}), 1);
    const auto first = readFixtureFile(backup);

    writeFixtureFile(primary, "damaged");
    // Whatever the validator throws is turned into backupInvalid, and the damaged primary is left
    // as it was, because the check runs before anything is replaced.
    const auto refuse = [](const NotePayload&) { throw std::runtime_error("refused"); };
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.recoverFromBackup<NotePayload>(kRecordRecoveryAndMigrationRecord, refuse); }),
              DurableStoreError(DurableStoreError::Case::backupInvalid));
    EXPECT_EQ(readFixtureFile(primary), "damaged");

    const auto restored = store.recoverFromBackup<NotePayload>(kRecordRecoveryAndMigrationRecord, [](const NotePayload&) {});
    EXPECT_EQ(restored.revision(), 1u);
    // Recovery copies the backup's bytes to the primary and keeps the backup, so it could be run
    // again.
    EXPECT_EQ(readFixtureFile(primary), first);
    EXPECT_EQ(readFixtureFile(backup), first);
    EXPECT_NO_THROW(store.save(makeEnvelope("note-1", 2, {"again", 1, std::nullopt}), 1))
        << "the next save names the restored revision";

    // Missing primary, backup present: load reports notFound, recovery restores it.
    std::filesystem::remove(primary);
    // Load does not fall back to the backup by itself; the caller has to ask for recovery. The
    // save just above put revision 1 into the backup again, so 1 is what comes back.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.load<NotePayload>(kRecordRecoveryAndMigrationRecord); }),
              DurableStoreError(DurableStoreError::Case::notFound));
    EXPECT_EQ(store.recoverFromBackup<NotePayload>(kRecordRecoveryAndMigrationRecord, {}).revision(), 1u);

    // This record is well formed in itself. Only its ID disagrees with the file it sits in and
    // with the record that was asked for.
    writeFixtureFile(backup, platform::toString(FoundationPersistenceCodec::encode(makeEnvelope("note-2", 1))));
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.recoverFromBackup<NotePayload>(kRecordRecoveryAndMigrationRecord, {}); }),
              DurableStoreError(DurableStoreError::Case::backupInvalid))
        << "a backup naming another record";
}

TEST_F(StoreRepairTests, AuthorizedFormsCheckTheLeaseBeforeTouchingFiles) {
    // Both coordinators carry the same root reference, but this one stands on the parent
    // directory. The lease comes from the one on the store's own root, so the second refusal below
    // has to come from the location, not from the reference.
    FileLockStoreCoordinator coordinator(directory.path(), kRecordRecoveryAndMigrationRootRef);
    std::filesystem::create_directory(root);
    FileLockStoreCoordinator coordinatorHere(root, kRecordRecoveryAndMigrationRootRef);
    auto writer = acquire(coordinatorHere);

    // A store built without a root reference has nothing to match against the lease, so an
    // authorized save is refused even though the directory is the right one.
    LocalFilePersistenceStore withoutReference(root);
    using CoordinationCase = StoreCoordinationError::Case;
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  withoutReference.saveAuthorized(makeEnvelope("note-1", 1), std::nullopt, writer.authorization,
                                                  coordinatorHere, millis(10'001));
              }),
              StoreCoordinationError(CoordinationCase::wrongRoot));
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  store.saveAuthorized(makeEnvelope("note-1", 1), std::nullopt, writer.authorization, coordinator,
                                       millis(10'001));
              }),
              StoreCoordinationError(CoordinationCase::wrongRoot))
        << "a coordinator standing on another root";
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  // 40,000 ms is the lease's exact end, and it already counts as expired: the end
                  // is not part of the lease.
                  store.saveAuthorized(makeEnvelope("note-1", 1), std::nullopt, writer.authorization, coordinatorHere,
                                       millis(40'000));
              }),
              StoreCoordinationError(CoordinationCase::expired));
    // This holds only because no load or plain save ran earlier in the test, since a load creates
    // the directories.
    EXPECT_FALSE(entryExists(root / "records")) << "nothing touched, not even the records directory";
}

} // namespace
} // namespace tessory::foundation
