// Two processes contend for one storage root's writer lease; exactly one of
// them may write. The child reports by its exit code.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Proves the writer lease across real processes: forked children build their own coordinator and
// store over the directory the parent uses. runChild forks, lets contendAndWrite do the work in
// the child and hands the exit code back for comparison with ChildResult. The first test holds the
// lease while one child tries, releases it and sends a second child for the same record; the
// second test lets a holder end without releasing. Every coordinator, store and request names this
// one root reference.
const DomainID<StorageRootReferenceDomain> kWriterLeaseTwoProcessRoot("app-root");

// Exit codes, so they must fit in 0 to 255. Starting at 10 keeps them apart from an ordinary exit
// status such as 0 or 1.
enum ChildResult : int { wroteRecord = 10, refusedWithConflict = 11, unexpectedFailure = 12 };

// Requests differ only in lease and owner ID. The time is the same constant in each, so none looks
// later than another; the saves pass slightly larger values.
StoreLeaseRequest writerRequest(const std::string& leaseID, const std::string& owner) {
    return StoreLeaseRequest(DomainID<StoreLeaseDomain>(leaseID), DomainID<StoreOwnerDomain>(owner), kWriterLeaseTwoProcessRoot,
                             StoreAccessMode::writer, millis(1'000'000), 60s);
}

// Runs in the child: acquire the lease and, if granted, save revision 1.
int contendAndWrite(const std::filesystem::path& root, const std::string& recordID) {
    // No exception may leave this function: it would unwind past the _exit in runChild, and the
    // child would carry on as a second copy of the test runner.
    try {
        FileLockStoreCoordinator coordinator(root, kWriterLeaseTwoProcessRoot);
        LocalFilePersistenceStore store(root, kWriterLeaseTwoProcessRoot);
        const auto outcome = coordinator.acquire(writerRequest("child-lease", "child"));
        // std::get throws if the outcome holds another alternative; the catch-all below reports
        // that as unexpectedFailure.
        const auto& writer = std::get<StoreLeaseOutcome::Writer>(outcome.value);
        store.saveAuthorized(makeEnvelope(recordID, 1), std::nullopt, writer.authorization, coordinator,
                             millis(1'000'001));
        return wroteRecord;
    } catch (const StoreCoordinationError& error) {
        // Any other coordination error counts as a failure, so the test cannot pass on a refusal
        // for the wrong reason.
        return error.errorCase() == StoreCoordinationError::Case::writerConflict ? refusedWithConflict
                                                                                 : unexpectedFailure;
    } catch (...) {
        return unexpectedFailure;
    }
}

int runChild(const std::filesystem::path& root, const std::string& recordID) {
    const pid_t child = ::fork();
    // _exit runs no destructors or exit handlers, so the child leaves alone what it copied from
    // the parent, such as the temporary directory object and buffered output.
    if (child == 0) ::_exit(contendAndWrite(root, recordID));
    int status = 0;
    // The order matters: waitpid with -1 would wait for any child, so a failed fork is ruled out
    // first, and status is read only once waitpid has filled it. The -1 result cannot equal an
    // exit status.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(WriterLeaseTwoProcessTests, ExactlyOneProcessWrites) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory directory;
    const auto root = directory.path();
    FileLockStoreCoordinator coordinator(root, kWriterLeaseTwoProcessRoot);
    LocalFilePersistenceStore store(root, kWriterLeaseTwoProcessRoot);

    // Acquired before the fork, so the child is sure to meet a held lease and the outcome does not
    // hang on timing.
    const auto outcome = coordinator.acquire(writerRequest("parent-lease", "parent"));
    const auto& writer = std::get<StoreLeaseOutcome::Writer>(outcome.value);

    // While the parent holds the lease the child is refused and writes nothing.
    EXPECT_EQ(runChild(root, "child-record"), refusedWithConflict);
    EXPECT_THROW(store.load<NotePayload>(DomainID<RecordDomain>("child-record")), DurableStoreError);
    // The holder can still save after the refused attempt, so contention did not cost it the
    // lease.
    store.saveAuthorized(makeEnvelope("parent-record", 1), std::nullopt, writer.authorization, coordinator,
                         millis(1'000'002));

    // Once released, the other process becomes the one writer.
    coordinator.release(writer.lease.leaseID(), writer.lease.ownerID(), kWriterLeaseTwoProcessRoot);
    EXPECT_EQ(runChild(root, "child-record"), wroteRecord);
    EXPECT_NE(store.load<NotePayload>(DomainID<RecordDomain>("child-record")).loaded(), nullptr);
}

TEST(WriterLeaseTwoProcessTests, AHolderThatDiesFreesTheRootAtOnce) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory directory;
    const auto root = directory.path();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        FileLockStoreCoordinator coordinator(root, kWriterLeaseTwoProcessRoot);
        (void)coordinator.acquire(writerRequest("crashing-lease", "crashing"));
        ::_exit(0); // ends without releasing: the system drops the lock
    }
    int status = 0;
    // The holder must have ended before the next acquire; until then its lock may still be in
    // place.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    FileLockStoreCoordinator coordinator(root, kWriterLeaseTwoProcessRoot);
    // This request gives the same time as the ended holder's, so the grant does not rest on a
    // later request time.
    EXPECT_NO_THROW(coordinator.acquire(writerRequest("next-lease", "next")));
}

} // namespace
} // namespace tessory::foundation
