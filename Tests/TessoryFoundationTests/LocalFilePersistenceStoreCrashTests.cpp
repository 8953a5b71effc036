// Interrupted saves: at every step where a save can stop (the store's own
// fault points, an injected failure at each platform fault point, and a child
// process killed there), the next load must give the old or the new revision,
// whole and valid, and a later save must still work. Nothing is silently lost.

#include "FoundationTestSupport.hpp"

#include "TessoryFoundation/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/FaultInjection.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::foundation {
namespace {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using testing::entryExists;
using testing::entryNames;
using testing::makeEnvelope;
using testing::NotePayload;
using Case = DurableStoreError::Case;

const DomainID<RecordDomain> kRecord("note-1");

// The text is derived from the revision, so a loaded envelope can be checked against its own
// number: revision 2 must carry "revision 2". Content from one save under the number of another
// would not match.
NotePayload payloadOf(std::uint64_t revision) { return {"revision " + std::to_string(revision), 1, std::nullopt}; }

// Saves against the revision that should be stored already: 1 expects no record, 2 expects 1. The
// revision must be at least 1, since 0 - 1 would wrap around in the unsigned type. The explicit
// optional gives both branches of the conditional a common type.
void saveRevision(LocalFilePersistenceStore& store, std::uint64_t revision) {
    store.save(makeEnvelope("note-1", revision, payloadOf(revision)),
               revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
}

// A type of its own lets the tests tell the injected stop from an error raised by the store.
struct InjectedFailure : std::runtime_error {
    InjectedFailure() : std::runtime_error("injected") {}
};

// Records the fault points reached, and acts at the n-th (1-based).
class CountingFaultHandler final : public platform::FaultHandler {
public:
    enum class Action { record, throwFailure, exitProcess };
    // A target of 0 never matches, because the count is at least 1 when it is compared; a pure
    // recording run uses that.
    CountingFaultHandler(Action action, std::size_t target) : action_(action), target_(target) {}

    void reached(std::string_view name) override {
        // The name is stored before the comparison, which makes the target 1-based. Points reached
        // later, while an exception unwinds for instance, raise the count past the target, so the
        // action happens once.
        names.emplace_back(name);
        if (names.size() != target_) return;
        if (action_ == Action::throwFailure) throw InjectedFailure();
        // _exit ends the process without unwinding or running destructors, so no cleanup code can
        // remove a temporary file, just as in a kill.
        if (action_ == Action::exitProcess) ::_exit(86);
    }

    std::vector<std::string> names;

private:
    Action action_;
    std::size_t target_;
};

// Installs a handler for one scope and puts the previous one back, also when the save throws. The
// handler is not owned and has to outlive this object, so the tests declare it first.
class ScopedFaultHandler {
public:
    explicit ScopedFaultHandler(platform::FaultHandler* handler) : previous_(platform::installFaultHandler(handler)) {}
    ~ScopedFaultHandler() { platform::installFaultHandler(previous_); }

private:
    platform::FaultHandler* previous_;
};

class LocalFilePersistenceStoreCrashTests : public ::testing::Test {
protected:
    // Must stay ahead of root and records, which are built from it in declaration order.
    TemporaryDirectory directory;
    std::filesystem::path root = directory / "root";
    std::filesystem::path records = root / "records";

    // The record loads whole at one of the two revisions; returns which.
    std::uint64_t loadedRevision() {
        // A new store for every load, so the result comes from the files and not from anything an
        // earlier store object remembers.
        LocalFilePersistenceStore store(root);
        const auto outcome = store.load<NotePayload>(kRecord);
        const auto* envelope = outcome.loaded();
        if (envelope == nullptr) {
            ADD_FAILURE() << "the record did not load after an interrupted save";
            // No test saves revision 0, so the callers' comparisons fail too instead of taking
            // this for a result.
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
        // True just for the stop before the primary commit: the backup is committed first, so by
        // then it already holds revision 1.
        bool backupWritten;
    } cases[] = {
        {DurableStoreFaultPoint::beforeBackupCommit, DurableStoreError(Case::simulatedFailure), false},
        {DurableStoreFaultPoint::beforePrimaryCommit, DurableStoreError(Case::simulatedFailure), true},
        {DurableStoreFaultPoint::noSpaceBeforeTemporaryWrite, DurableStoreError::ioFailure(28), false},
        {DurableStoreFaultPoint::permissionDeniedBeforeTemporaryWrite, DurableStoreError::ioFailure(13), false},
        {DurableStoreFaultPoint::interruptedAfterTemporarySync, DurableStoreError(Case::simulatedFailure), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toRaw(c.point)));
        // Starts each case without files, or a backup left by the previous case would spoil the
        // backupWritten check.
        std::filesystem::remove_all(root);
        {
            LocalFilePersistenceStore plain(root);
            saveRevision(plain, 1);
        }
        const auto first = readFixtureFile(records / "note-1.json");

        LocalFilePersistenceStore faulty(root, std::nullopt, c.point);
        // Caught by hand because the error's value is compared, not just its type.
        try {
            saveRevision(faulty, 2);
            ADD_FAILURE() << "the save should have stopped";
        } catch (const DurableStoreError& error) {
            EXPECT_EQ(error, c.error);
        }
        // Compared byte for byte, which is stricter than loading the same revision again.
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
    // The lambda turns the outcome into a value: a save that wrongly succeeds yields nullopt and
    // fails the comparison.
    EXPECT_EQ(std::optional<DurableStoreError>([&]() -> std::optional<DurableStoreError> {
                  try {
                      saveRevision(primaryStop, 1);
                  } catch (const DurableStoreError& error) {
                      return error;
                  }
                  return std::nullopt;
              }()),
              DurableStoreError(Case::simulatedFailure));
    // Neither a primary nor a temporary file may remain. The directory itself must exist, since
    // listing a missing one throws.
    EXPECT_TRUE(entryNames(records).empty());
}

// A recording run first fixes the sequence of eight points: four for the backup, then the same
// kind of four for the primary. Names repeat, so each stop is chosen by position. Each round then
// restores revision 1 and fails at one position.
TEST_F(LocalFilePersistenceStoreCrashTests, InjectedFailureAtEveryPlatformFaultPoint) {
    const auto prepare = [&] {
        std::filesystem::remove_all(root);
        LocalFilePersistenceStore store(root);
        saveRevision(store, 1);
    };
    prepare();
    CountingFaultHandler recorder(CountingFaultHandler::Action::record, 0);
    {
        ScopedFaultHandler scope(&recorder);
        LocalFilePersistenceStore store(root);
        saveRevision(store, 2);
    }
    // An ASSERT, because the 8 used below as the primary's rename is only right for exactly this
    // sequence.
    ASSERT_EQ(recorder.names,
              (std::vector<std::string>{std::string(DurableStoreFaultPointNames::beforeBackupCommit),
                                        std::string(DurableStoreFaultPointNames::beforeTemporaryWrite),
                                        std::string(DurableStoreFaultPointNames::afterTemporarySync),
                                        std::string(DurableStoreFaultPointNames::afterRename),
                                        std::string(DurableStoreFaultPointNames::beforePrimaryCommit),
                                        std::string(DurableStoreFaultPointNames::beforeTemporaryWrite),
                                        std::string(DurableStoreFaultPointNames::afterTemporarySync),
                                        std::string(DurableStoreFaultPointNames::afterRename)}));

    for (std::size_t target = 1; target <= recorder.names.size(); ++target) {
        SCOPED_TRACE("interrupted at " + recorder.names[target - 1] + " #" + std::to_string(target));
        prepare();
        CountingFaultHandler failing(CountingFaultHandler::Action::throwFailure, target);
        {
            ScopedFaultHandler scope(&failing);
            LocalFilePersistenceStore store(root);
            // The save throws even at position 8, where the new revision is already in place: a
            // failed save does not prove that the old revision is still current.
            EXPECT_THROW(saveRevision(store, 2), InjectedFailure);
        }
        EXPECT_TRUE(temporaryFiles().empty()) << "the failed write removes its temporary file";
        // Only the last rename makes revision 2 visible.
        EXPECT_EQ(loadedRevision(), target >= 8 ? 2u : 1u);
        expectRecoverable();
    }
}

// The same stops as above, but in a child process, so no exception handling can tidy up. The
// parent then loads what is left on disk.
TEST_F(LocalFilePersistenceStoreCrashTests, ProcessKilledAtEveryPlatformFaultPoint) {
    // Has to match the sequence asserted in the previous test. If fewer points were reached, the
    // child would exit with 0 and the status check would fail.
    constexpr std::size_t kPoints = 8;
    for (std::size_t target = 1; target <= kPoints; ++target) {
        SCOPED_TRACE("killed at fault point #" + std::to_string(target));
        std::filesystem::remove_all(root);
        {
            LocalFilePersistenceStore store(root);
            saveRevision(store, 1);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves by _exit on each path, so it cannot return into the test framework and
        // run the remaining tests a second time. That is also why its handler needs no scope to
        // restore it.
        if (child == 0) {
            CountingFaultHandler dying(CountingFaultHandler::Action::exitProcess, target);
            platform::installFaultHandler(&dying);
            try {
                LocalFilePersistenceStore store(root);
                saveRevision(store, 2);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        // Waiting first ensures that the child has stopped writing before the files are inspected.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // 86 comes only from the handler; 0 would mean that the save ran to its end, 2 that it
        // threw.
        ASSERT_EQ(WEXITSTATUS(status), 86) << "the child must die at the fault point";

        // A killed write may leave its temporary file; it is never read.
        EXPECT_LE(temporaryFiles().size(), 1u);
        EXPECT_EQ(loadedRevision(), target >= 8 ? 2u : 1u);
        // The next save must also work with a leftover temporary file still in the directory.
        expectRecoverable();
    }
}

} // namespace
} // namespace tessory::foundation
