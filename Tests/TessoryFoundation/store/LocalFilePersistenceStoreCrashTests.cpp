// Interrupted saves: at every step where a save can stop (the store's own
// fault points, an injected failure at each platform fault point, and a child
// process killed there), the next load must give the old or the new revision,
// whole and valid, and a later save must still work. Nothing is silently lost.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using LocalFilePersistenceStoreCrashCase = DurableStoreError::Case;

const DomainID<RecordDomain> kRecord("note-1");

NotePayload payloadOf(std::uint64_t revision) { return {"revision " + std::to_string(revision), 1, std::nullopt}; }

void saveRevision(LocalFilePersistenceStore& store, std::uint64_t revision) {
    store.save(makeEnvelope("note-1", revision, payloadOf(revision)),
               revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
}

class LocalFilePersistenceStoreCrashTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory / "root";
    std::filesystem::path records = root / "records";

    // The record loads whole at one of the two revisions; returns which.
    std::uint64_t loadedRevision() {
        LocalFilePersistenceStore store(root);
        const auto outcome = store.load<NotePayload>(kRecord);
        const auto* envelope = outcome.loaded();
        if (envelope == nullptr) {
            ADD_FAILURE() << "the record did not load after an interrupted save";
            return 0;
        }
        EXPECT_EQ(envelope->payload(), payloadOf(envelope->revision()));
        return envelope->revision();
    }

    // Whatever was interrupted, the next save against the loaded revision works.
    void expectRecoverable() {
        const auto revision = loadedRevision();
        EXPECT_TRUE(revision == 1 || revision == 2) << revision;
        LocalFilePersistenceStore store(root);
        ASSERT_NO_THROW(saveRevision(store, revision + 1));
        EXPECT_EQ(loadedRevision(), revision + 1);
        // The backup, when present, is the previous revision whole.
        const auto backup = readFixtureFile(records / "note-1.backup.json");
        EXPECT_EQ(FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(backup)).revision(), revision);
    }

    std::vector<std::string> temporaryFiles() {
        std::vector<std::string> names;
        for (const auto& name : entryNames(records)) {
            if (name.starts_with(".tmp-")) names.push_back(name);
        }
        return names;
    }
};

TEST_F(LocalFilePersistenceStoreCrashTests, EachStoreFaultPointLeavesItsDocumentedState) {
    const struct {
        DurableStoreFaultPoint point;
        DurableStoreError error;
        bool backupWritten;
    } cases[] = {
        {DurableStoreFaultPoint::beforeBackupCommit, DurableStoreError(LocalFilePersistenceStoreCrashCase::simulatedFailure), false},
        {DurableStoreFaultPoint::beforePrimaryCommit, DurableStoreError(LocalFilePersistenceStoreCrashCase::simulatedFailure), true},
        {DurableStoreFaultPoint::noSpaceBeforeTemporaryWrite, DurableStoreError::ioFailure(28), false},
        {DurableStoreFaultPoint::permissionDeniedBeforeTemporaryWrite, DurableStoreError::ioFailure(13), false},
        {DurableStoreFaultPoint::interruptedAfterTemporarySync, DurableStoreError(LocalFilePersistenceStoreCrashCase::simulatedFailure), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::toRaw(c.point)));
        std::filesystem::remove_all(root);
        {
            LocalFilePersistenceStore plain(root);
            saveRevision(plain, 1);
        }
        const auto first = readFixtureFile(records / "note-1.json");

        LocalFilePersistenceStore faulty(root, std::nullopt, c.point);
        try {
            saveRevision(faulty, 2);
            ADD_FAILURE() << "the save should have stopped";
        } catch (const DurableStoreError& error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(readFixtureFile(records / "note-1.json"), first);
        EXPECT_EQ(entryExists(records / "note-1.backup.json"), c.backupWritten);
        if (c.backupWritten) {
            EXPECT_EQ(readFixtureFile(records / "note-1.backup.json"), first);
        }
        EXPECT_TRUE(temporaryFiles().empty());
        expectRecoverable();
    }
}

TEST_F(LocalFilePersistenceStoreCrashTests, FaultPointsOnANewRecord) {
    LocalFilePersistenceStore backupOnly(root, std::nullopt, DurableStoreFaultPoint::beforeBackupCommit);
    EXPECT_NO_THROW(saveRevision(backupOnly, 1)) << "a new record writes no backup";

    std::filesystem::remove_all(root);
    LocalFilePersistenceStore primaryStop(root, std::nullopt, DurableStoreFaultPoint::beforePrimaryCommit);
    EXPECT_EQ(std::optional<DurableStoreError>([&]() -> std::optional<DurableStoreError> {
                  try {
                      saveRevision(primaryStop, 1);
                  } catch (const DurableStoreError& error) {
                      return error;
                  }
                  return std::nullopt;
              }()),
              DurableStoreError(LocalFilePersistenceStoreCrashCase::simulatedFailure));
    EXPECT_TRUE(entryNames(records).empty());
}

// A save of revision 2 links the old primary as the backup, then writes the
// primary; the link's steps are the store's, the write's are the store's and
// the durable write's. The 15th point comes after the primary's rename, the
// 16th is the one folder flush, which makes both renames durable.
constexpr std::size_t kPrimaryRenamedOrdinal = 15;

bool isFolderFlush(const std::string& point) {
    return point == "atomicWrite.syncDirectory";
}

TEST_F(LocalFilePersistenceStoreCrashTests, InjectedFailureAtEveryPlatformFaultPoint) {
    const auto prepare = [&] {
        std::filesystem::remove_all(root);
        LocalFilePersistenceStore store(root);
        saveRevision(store, 1);
    };
    prepare();
    tessory::testing::FaultPointRecorder recorder;
    {
        platform::ScopedFaultHandler scope(recorder);
        LocalFilePersistenceStore store(root);
        saveRevision(store, 2);
    }
    const auto points = recorder.points();
    // Each file goes through the platform's durable write, whose own steps
    // sit between the store's.
    const std::vector<std::string> write{std::string(DurableStoreFaultPointNames::beforeTemporaryWrite),
                                         "atomicWrite.write",
                                         "posixEntries.write",
                                         "atomicWrite.flush",
                                         std::string(DurableStoreFaultPointNames::afterTemporarySync),
                                         "atomicWrite.rename",
                                         std::string(DurableStoreFaultPointNames::afterRename),
                                         "atomicWrite.syncDirectory"};
    // The backup is the old file by a second name: flushed, linked, renamed,
    // with no folder flush of its own.
    std::vector<std::string> expected{std::string(DurableStoreFaultPointNames::beforeBackupCommit),
                                      std::string(DurableStoreFaultPointNames::beforeTemporaryWrite),
                                      std::string(DurableStoreFaultPointNames::backupFlush),
                                      std::string(DurableStoreFaultPointNames::backupLink),
                                      std::string(DurableStoreFaultPointNames::afterTemporarySync),
                                      std::string(DurableStoreFaultPointNames::backupRename),
                                      std::string(DurableStoreFaultPointNames::afterRename)};
    expected.push_back(std::string(DurableStoreFaultPointNames::beforePrimaryCommit));
    expected.insert(expected.end(), write.begin(), write.end());
    ASSERT_EQ(points, expected);
    ASSERT_EQ(kPrimaryRenamedOrdinal, points.size() - 1);

    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        SCOPED_TRACE("interrupted at " + points[ordinal - 1] + " #" + std::to_string(ordinal));
        prepare();
        tessory::testing::FailAtFaultPoint failing(tessory::testing::CrashPoint::at(ordinal));
        // The store ignores a failed folder flush: the save goes on and counts.
        const bool folderFlush = isFolderFlush(points[ordinal - 1]);
        {
            platform::ScopedFaultHandler scope(failing);
            LocalFilePersistenceStore store(root);
            if (folderFlush) {
                EXPECT_NO_THROW(saveRevision(store, 2));
            } else {
                EXPECT_THROW(saveRevision(store, 2), platform::InjectedFault);
            }
        }
        EXPECT_TRUE(temporaryFiles().empty()) << "the failed write removes its temporary file";
        // Only the primary's rename makes revision 2 visible.
        EXPECT_EQ(loadedRevision(), folderFlush || ordinal >= kPrimaryRenamedOrdinal ? 2u : 1u);
        expectRecoverable();
    }
}

TEST_F(LocalFilePersistenceStoreCrashTests, ProcessKilledAtEveryPlatformFaultPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::size_t crashes = 0;
    const auto points = tessory::testing::crashAtEveryFaultPoint({
        .prepare =
            [&] {
                std::filesystem::remove_all(root);
                LocalFilePersistenceStore store(root);
                saveRevision(store, 1);
            },
        .scenario =
            [&] {
                LocalFilePersistenceStore store(root);
                saveRevision(store, 2);
            },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                SCOPED_TRACE("killed at " + outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal));
                ++crashes;
                // A killed write may leave its temporary file; it is never read.
                EXPECT_LE(temporaryFiles().size(), 1u);
                EXPECT_EQ(loadedRevision(), outcome.crashOrdinal >= kPrimaryRenamedOrdinal ? 2u : 1u);
                expectRecoverable();
            },
        .options = {},
    });
    EXPECT_EQ(points, 16u);
    EXPECT_EQ(crashes, 16u);
}

} // namespace
} // namespace tessory::foundation
