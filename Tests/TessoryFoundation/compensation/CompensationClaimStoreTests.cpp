// The claim journal on disk: compare-and-swap saves under the writer lease,
// repeated saves, load diagnostics, and confirmed restoration from the backup.

#include "TessoryFoundation/compensation/CompensationTestSupport.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/compensation/CompensationClaimStore.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using StoreError = CompensationClaimStoreError::Case;
using ClaimStoreCode = CompensationClaimStoreDiagnosticCode;

// The record id "claims" matches the file names in the fixture, so a save through this binding
// lands in records/claims.json and the copy it replaces goes to records/claims.backup.json.
const CompensationClaimStoreBinding kBinding{kCompensationRoot, DomainID<RecordDomain>("claims")};

// Yields the case of a thrown CompensationClaimStoreError, or an empty optional when the operation
// succeeds, so a test can compare a success with std::nullopt.
const auto storeError = [](auto&& operation) { return errorCaseOf<CompensationClaimStoreError>(operation); };

// Member order matters here: the paths need the directory, the store and coordinator need the
// root, and the authorization needs the coordinator. The writer lease is taken at at(0) for 60
// seconds, and the saves are judged at at(10), inside that lease.
class CompensationClaimStoreTests : public ::testing::Test {
protected:
    tessory::testing::TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    std::filesystem::path primary = root / "records" / "claims.json";
    std::filesystem::path backup = root / "records" / "claims.backup.json";
    LocalFilePersistenceStore store{root, kCompensationRoot};
    FileLockStoreCoordinator coordinator{root, kCompensationRoot};
    StoreWriteAuthorization authorization = acquireWriter(coordinator, kCompensationRoot, at(0), 60s).authorization;
    CompensationClaimJournal journal{kCompensationRoot};
    ClaimIdentity a = ClaimIdentity::named("a");

    // The times are fixed, so two calls with the same journal and revision describe the same
    // record. Tests vary just the revision, the expected revision and, for one refusal, the
    // binding.
    CompensationClaimStoreSaveResult save(std::uint64_t revision, std::optional<std::uint64_t> expected,
                                          const CompensationClaimStoreBinding& binding = kBinding) {
        return store.saveCompensationClaimJournal(journal, binding, revision, expected, at(1), at(2), authorization,
                                                  coordinator, at(10));
    }
    // Passing the journal's own current revision as the expected one keeps this helper from
    // failing on a stale revision, so a test can focus on the store.
    void acquire(const std::string& operation, const ClaimIdentity& who) {
        journal.acquire(pendingEntry(makePlan(operation)), who.owner, who.claim, who.attempt, who.lease, atSeconds(1),
                        60, journal.revision());
    }
    // Writes a snapshot the journal's own checks accept but the store's refuse.
    void writeRaw(const CompensationClaimSnapshot& snapshot, std::uint64_t revision) {
        // The digest is computed from the very snapshot being stored, so a later refusal comes
        // from the content rules and not from a digest mismatch.
        PersistenceEnvelope<CompensationClaimSnapshot> envelope(kBinding.recordID, revision, at(1), at(2),
                                                                RecordProvenance(FoundationComponent::foundation, "x"),
                                                                FoundationIntegrity::payloadDigest(snapshot), snapshot);
        // Revision 1 expects no record on disk, and a later one expects its predecessor: writing 3
        // expects 2. Raw writes must therefore go up one step at a time.
        store.save(envelope, revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
    }
    // The default window runs from at(10) to at(300'010), a length of 300'000, which is the
    // longest that the confirmation accepts.
    CompensationClaimRecoveryConfirmation confirmation(double from = 10, double until = 300'010) {
        return CompensationClaimRecoveryConfirmation(kBinding, at(from), at(until), true);
    }
};

TEST_F(CompensationClaimStoreTests, RepeatedSavesAreDuplicatesAndOtherContentIsConflictingEvidence) {
    acquire("op-1", a);
    EXPECT_EQ(save(1, std::nullopt),
              (CompensationClaimStoreSaveResult{CompensationClaimStoreSaveResult::Kind::applied, 1}));
    const auto bytes = readFixtureFile(primary);
    // Repeating revision 1 with equal content counts as a duplicate, even though the caller still
    // expects no record. A retry after a lost answer therefore succeeds without a second write.
    EXPECT_EQ(save(1, std::nullopt),
              (CompensationClaimStoreSaveResult{CompensationClaimStoreSaveResult::Kind::duplicate, 1}));
    EXPECT_EQ(readFixtureFile(primary), bytes);
    // A real second write would have moved the first copy to the backup, so its absence shows that
    // the duplicate left the disk alone.
    EXPECT_FALSE(testing::entryExists(backup));

    // Renewing changes the journal's content. Revision 1 now stands for two different contents,
    // which the next save must refuse instead of calling it a duplicate.
    journal.renew(DomainID<CrossRecordOperationDomain>("op-1"), a.owner, a.attempt, a.lease, 1, atSeconds(2), 60);
    EXPECT_EQ(storeError([&] { save(1, std::nullopt); }), StoreError::conflictingEvidence);
    EXPECT_EQ(save(2, 1).kind, CompensationClaimStoreSaveResult::Kind::applied);
    // The applied save put the replaced primary into the backup, which carries the source id of
    // revision 1.
    EXPECT_NE(readFixtureFile(backup).find("compensation-claim-journal-r1"), std::string::npos);
    // The primary is at revision 2 by now, so a writer that still expects 1 has missed a save and
    // must not overwrite it.
    EXPECT_THROW(save(3, 1), DurableStoreError) << "a stale expected revision";

    const auto loaded = store.loadCompensationClaimJournal(kBinding);
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(loaded.loaded()->revision, 2u);
    EXPECT_EQ(loaded.loaded()->journal, journal);
}

TEST_F(CompensationClaimStoreTests, SaveRefusalsComeBeforeAnyFileIsRead) {
    // Journal and store belong to the root of kBinding, so a binding that names root-b is refused
    // although its record id is right.
    EXPECT_EQ(storeError([&] {
                  save(1, std::nullopt, {DomainID<StorageRootReferenceDomain>("root-b"), kBinding.recordID});
              }),
              StoreError::wrongRoot);
    // Revision 0 raises FoundationValidationError, a different type from the one storeError looks
    // for, so the case is caught by hand.
    try {
        save(0, std::nullopt);
        ADD_FAILURE();
    } catch (const FoundationValidationError& error) {
        EXPECT_EQ(error.errorCase(), FoundationValidationError::Case::invalidRevision);
    }
    // The journal itself takes this identity in acquire. The refusal comes from the stricter
    // lineage check made when the journal is saved.
    ClaimIdentity emptyLease{{"o"}, {"c"}, {"t"}, {""}};
    acquire("op-1", emptyLease);
    EXPECT_EQ(storeError([&] { save(1, std::nullopt); }), StoreError::invalidLineage);
    // None of the three refusals above may leave a file behind.
    EXPECT_FALSE(testing::entryExists(primary));
}

TEST_F(CompensationClaimStoreTests, LoadDiagnostics) {
    const auto diagnostic = [&] {
        const auto outcome = store.loadCompensationClaimJournal(kBinding);
        // The diagnostic is copied out because the pointer refers into the local outcome, which
        // ends with this call.
        return outcome.diagnostic() ? std::optional(*outcome.diagnostic()) : std::nullopt;
    };
    // The second field is backupAvailable and the third is willExecute. With nothing on disk, the
    // load reports unavailable instead of throwing.
    EXPECT_EQ(diagnostic(), (CompensationClaimStoreDiagnostic{ClaimStoreCode::unavailable, false, false}));

    acquire("op-1", a);
    // This valid revision 1 becomes the backup when the raw revision 2 replaces it, which is why
    // the next diagnostic has backupAvailable set.
    save(1, std::nullopt);
    ClaimIdentity emptyLease{{"o"}, {"c"}, {"t"}, {""}};
    CompensationClaimJournal broken(kCompensationRoot);
    broken.acquire(pendingEntry(makePlan("op-2")), emptyLease.owner, emptyLease.claim, emptyLease.attempt,
                   emptyLease.lease, atSeconds(1), 60, 1);
    writeRaw(broken.snapshot(), 2);
    EXPECT_EQ(diagnostic(), (CompensationClaimStoreDiagnostic{ClaimStoreCode::recoveryRequired, true, false}));

    // The envelope names the right record, but the snapshot inside belongs to another root, so the
    // load asks for recovery.
    writeRaw(CompensationClaimSnapshot(DomainID<StorageRootReferenceDomain>("root-b"), 1, {}), 3);
    EXPECT_EQ(diagnostic()->code, ClaimStoreCode::recoveryRequired);

    auto text = readFixtureFile(primary);
    // The searched text is 28 characters long, so just the version digit changes. The payload is
    // still the root-b snapshot, yet the result is futureUnsupported, so the format version is
    // judged before the content.
    text.replace(text.find("\"persistenceFormatVersion\":1"), 28, "\"persistenceFormatVersion\":2");
    tessory::testing::writeFixtureFile(primary, text);
    EXPECT_EQ(diagnostic(), (CompensationClaimStoreDiagnostic{ClaimStoreCode::futureUnsupported, true, false}));
    EXPECT_EQ(diagnostic()->description(),
              "CompensationClaimStoreDiagnostic(code: future_unsupported, details: redacted)");
    // For an outcome that did not load, the projection carries the diagnostic code as its status.
    EXPECT_EQ(CompensationClaimStoreProjection(store.loadCompensationClaimJournal(kBinding)).status,
              ClaimStoreCode::futureUnsupported);
}

TEST_F(CompensationClaimStoreTests, DiagnosticsNeverAskToExecute) {
    const auto decode = [](const char* text) {
        const auto tree = parseRecordJson(platform::asBytes(std::string(text)));
        return decodeJson<CompensationClaimStoreDiagnostic>(JsonValueReader(tree));
    };
    // Stored text that claims willExecute is rejected while decoding, so a diagnostic read from
    // disk cannot ask for a recovery to run.
    EXPECT_EQ(storeError([&] { decode(R"({"backupAvailable":true,"code":"unavailable","willExecute":true})"); }),
              StoreError::executableRecoveryRejected);
    EXPECT_EQ(decode(R"({"backupAvailable":true,"code":"recovery_required","willExecute":false})"),
              (CompensationClaimStoreDiagnostic{ClaimStoreCode::recoveryRequired, true, false}));
    // Descriptions hide the root and record names, so they can appear in logs without revealing
    // them.
    EXPECT_EQ(kBinding.description(), "CompensationClaimStoreBinding(root: opaque, record: opaque)");
    EXPECT_EQ(confirmation().description(), "CompensationClaimRecoveryConfirmation(root: opaque, record: opaque)");
}

TEST_F(CompensationClaimStoreTests, ProjectionCapsItsCounts) {
    acquire("op-x", a);
    const auto base = journal.claims().front();
    std::vector<CompensationClaim> claims;
    // Each copy gets its own operation id, op-0 to op-999, so that the replay below sees 1000
    // separate claims.
    for (int index = 0; index < 1000; ++index) {
        auto copy = base;
        copy.operationID = DomainID<CrossRecordOperationDomain>("op-" + std::to_string(index));
        claims.push_back(std::move(copy));
    }
    // The outcome is built in memory, because the projection needs a loaded journal and no file.
    const CompensationClaimStoreLoadOutcome outcome{CompensationClaimStoreLoadOutcome::Loaded{
        CompensationClaimJournal::replaying(CompensationClaimSnapshot(kCompensationRoot, 2, claims)), 1}};
    const CompensationClaimStoreProjection projection(outcome);
    // There are 1000 claims, one more than the cap, so both the total and the active count stop at
    // 999.
    EXPECT_EQ(projection.claimCount, 999);
    EXPECT_EQ(projection.activeCount, 999);
    EXPECT_EQ(projection.completedCount, 0);
    // A loaded outcome has no status, and the JSON leaves the key out instead of writing null.
    EXPECT_FALSE(projection.status);
    EXPECT_FALSE(encodeJson(projection).contains("status"));
}

TEST_F(CompensationClaimStoreTests, RecoveryConfirmationWindow) {
    const auto refused = [&](double from, double until, bool flag) {
        return storeError([&] { CompensationClaimRecoveryConfirmation(kBinding, at(from), at(until), flag); });
    };
    // A window of exactly 300'000 passes. One of 300'500, one with equal ends, and one without the
    // confirming flag are all refused with the same case.
    EXPECT_EQ(refused(0, 300'000, true), std::nullopt);
    EXPECT_EQ(refused(0, 300'500, true), StoreError::confirmationRequired);
    EXPECT_EQ(refused(5, 5, true), StoreError::confirmationRequired);
    EXPECT_EQ(refused(0, 10, false), StoreError::confirmationRequired);
    // The key is made from the root and the record and contains no times.
    EXPECT_EQ(confirmation().confirmationKey.rawValue(), "claim-store-recovery:root-a:claims");
}

TEST_F(CompensationClaimStoreTests, RecoveryRestoresOnlyAValidBackupWithinTheWindow) {
    acquire("op-1", a);
    save(1, std::nullopt);
    // This copy of revision 1 is what recovery must bring back later, after revision 2 has moved
    // it to the backup.
    const auto good = journal;
    EXPECT_THROW(
        store.recoverCompensationClaimJournalFromBackup(kBinding, confirmation(), authorization, coordinator, at(10)),
        DurableStoreError)
        << "no backup yet";
    journal.renew(DomainID<CrossRecordOperationDomain>("op-1"), a.owner, a.attempt, a.lease, 1, atSeconds(2), 60);
    save(2, 1);
    tessory::testing::writeFixtureFile(primary, "damaged");
    EXPECT_EQ(store.loadCompensationClaimJournal(kBinding).diagnostic()->code, ClaimStoreCode::recoveryRequired);

    // The current time equals the end of the window, which is already too late: the end is
    // exclusive.
    EXPECT_EQ(storeError([&] {
                  store.recoverCompensationClaimJournalFromBackup(kBinding, confirmation(), authorization, coordinator,
                                                                  at(300'010));
              }),
              StoreError::confirmationRequired);
    // This confirmation is in time, since 20 lies between 10 and 1000, but it was given for
    // another record and so does not cover kBinding.
    const CompensationClaimStoreBinding other{kCompensationRoot, DomainID<RecordDomain>("other")};
    EXPECT_EQ(storeError([&] {
                  store.recoverCompensationClaimJournalFromBackup(
                      kBinding, CompensationClaimRecoveryConfirmation(other, at(10), at(1000), true), authorization,
                      coordinator, at(20));
              }),
              StoreError::confirmationRequired);
    // at(10) is the start of the window and is accepted, so the start is inclusive.
    const auto restored =
        store.recoverCompensationClaimJournalFromBackup(kBinding, confirmation(), authorization, coordinator, at(10));
    // Recovery returns the state before the renewal. Whatever was saved in revision 2 is lost with
    // the damaged primary.
    EXPECT_EQ(restored, good);
    EXPECT_EQ(store.loadCompensationClaimJournal(kBinding).loaded()->journal, good);
}

TEST_F(CompensationClaimStoreTests, ABackupThatBreaksTheRulesIsNotRestored) {
    ClaimIdentity emptyLease{{"o"}, {"c"}, {"t"}, {""}};
    CompensationClaimJournal broken(kCompensationRoot);
    broken.acquire(pendingEntry(makePlan("op-2")), emptyLease.owner, emptyLease.claim, emptyLease.attempt,
                   emptyLease.lease, atSeconds(1), 60, 1);
    // The order sets up the case: the broken snapshot is written first, and the valid empty one
    // then pushes it into the backup.
    writeRaw(broken.snapshot(), 1);
    writeRaw(CompensationClaimSnapshot(kCompensationRoot, 1, {}), 2);
    const auto before = readFixtureFile(primary);
    try {
        store.recoverCompensationClaimJournalFromBackup(kBinding, confirmation(), authorization, coordinator, at(10));
        ADD_FAILURE();
    } catch (const DurableStoreError& error) {
        EXPECT_EQ(error.errorCase(), DurableStoreError::Case::backupInvalid);
    }
    // The backup is checked before the primary is replaced, so a refused recovery leaves the
    // existing record byte for byte as it was.
    EXPECT_EQ(readFixtureFile(primary), before);
}

} // namespace
} // namespace tessory::foundation
