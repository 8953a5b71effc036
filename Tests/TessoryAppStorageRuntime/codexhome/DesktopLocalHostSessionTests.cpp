/*
 * Follows a local host session from start to finish, including starts after a killed process, and
 * then the coordinator that owns such a session and installs it in a switcher. A start takes its
 * locks, then leaves a fence in the legacy folder and an arm in the local folder; willMutate
 * records in the arm that effects are possible, and finish removes both files if the outcome
 * allows it. Releasing a session without finishing keeps the files, which is how the tests imitate
 * an interrupted process. Later starts must adopt, clear or refuse what they find there.
 */
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostCoordinator.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace tessory::storage {
namespace {

using DesktopLocalHostSessionCode = DesktopSwitchError::Case;
using Session = DesktopLocalHostSession;
using Source = DesktopRecoveryPresenceDiagnostic::Source;
using namespace storage::testing;

// Returns hidden names too, but not `.` and `..`. The set makes comparisons independent of
// directory order, and a missing folder throws.
std::set<std::string> entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A failed stat is recorded as a test failure and the result is then 0, because the structure
// starts out zeroed.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// The dev2Local switcher as the coordinator sees it.
class FixtureSwitcher final : public DesktopLocalHostSwitcher {
public:
    explicit FixtureSwitcher(std::filesystem::path home) : home_(std::move(home)) {}

    bool hasRecovery() override { return recovery; }
    // The session is validated before it is stored, so a refused session is never installed. The
    // last argument tells the session whether an earlier one is still alive here.
    void installLocalSession(const std::shared_ptr<DesktopLocalHostSession>& session) override {
        session->validateInstallation(DesktopAccountJournalNamespace::dev2Local, home_, !installed_.expired());
        installed_ = session;
    }
    std::shared_ptr<DesktopLocalHostSession> localHostSession() const override { return installed_.lock(); }
    void clearLocalHostSession() override { installed_.reset(); }

    // Set by a test to say that the switcher has something to recover.
    bool recovery = false;

private:
    std::filesystem::path home_;
    // Weak, so the switcher does not keep a session and its locks alive. Once the owner lets go,
    // localHostSession() returns null without an explicit clear.
    std::weak_ptr<DesktopLocalHostSession> installed_;
};

class DesktopLocalHostSessionTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    // One random identifier per test, so that starts in the same test can refer to the same
    // operation, or to a different one on purpose.
    const platform::Uuid operation = platform::Uuid::random();

    std::filesystem::path legacy() const { return sandbox.codex / Session::kLegacyDirectoryName; }
    std::filesystem::path local() const { return sandbox.codex / Session::kLocalDirectoryName; }
    std::filesystem::path handoff() const { return sandbox.codex / Session::kHandoffDirectoryName; }

    std::shared_ptr<Session> start(std::optional<platform::Uuid> id, bool recovering = false) {
        return Session::start(sandbox.codex, id, recovering, {}, {});
    }

    // What a process killed at a given moment leaves: the fence and an arm
    // with the given flags (and the fence removed when asked).
    void leaveInterruptedOperation(bool effectsPossible, bool terminal, bool fenceRemoved) {
        // A real start creates the fence, so the identities recorded in the arm match the files on
        // disk. The arm is copied while the session is active, and the session is released before
        // the arm is rewritten with the requested flags.
        auto session = start(operation);
        LocalHostArm arm = *session->arm();
        session->release();
        session.reset();
        arm.effectsPossible = effectsPossible;
        arm.terminal = terminal;
        const DesktopSecureDirectory localDirectory(local(), false);
        localDirectory.write(encodeLocalHostRecord(arm), Session::kArmName);
        // Done last: the arm keeps describing a fence that is no longer there.
        if (fenceRemoved) std::filesystem::remove(legacy() / Session::kFenceName);
    }
};

TEST_F(DesktopLocalHostSessionTests, StartRaisesFenceAndArmUnderThreeLocks) {
    // Both records must be in place before the session is handed out, with neither flag set, so
    // that a crash right after the start is recognised as one without effects.
    auto session = start(operation);
    EXPECT_EQ(entries(legacy()), (std::set<std::string>{"lock", Session::kFenceName}));
    EXPECT_EQ(entries(local()), (std::set<std::string>{"lock", Session::kArmName}));
    ASSERT_TRUE(session->arm());
    EXPECT_FALSE(session->arm()->effectsPossible);
    EXPECT_FALSE(session->arm()->terminal);
    EXPECT_EQ(session->arm()->fence.operationID, operation);
    session->validate();

    // Another identifier does not help while the first session holds its locks; the answer is
    // busy, not recoveryRequired.
    EXPECT_EQ(switchErrorOf([&] { start(platform::Uuid::random()); }), DesktopLocalHostSessionCode::busy);
    session->release();
    EXPECT_FALSE(session->isActive());
}

TEST_F(DesktopLocalHostSessionTests, AnotherProcessHoldingTheHostLeaseMakesStartBusy) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ForkedLockHolder other(sandbox.codex / Session::kHostLeaseName, true);
    ASSERT_TRUE(other.locked());
    EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::busy);
}

TEST_F(DesktopLocalHostSessionTests, StartWithNothingToDoLeavesNothing) {
    // Without an identifier there is nothing to begin, and with the recovering flag there is
    // nothing to recover. Both refusals leave the lock files but no fence or arm, so neither
    // blocks a later start.
    EXPECT_EQ(switchErrorOf([&] { start(std::nullopt); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(switchErrorOf([&] { start(operation, true); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(entries(legacy()), std::set<std::string>{"lock"});
    EXPECT_EQ(entries(local()), std::set<std::string>{"lock"});
}

TEST_F(DesktopLocalHostSessionTests, ForeignStateRefusesTheStart) {
    makeDirectory(legacy());
    // A file that the session does not know in the legacy folder may belong to another switch, so
    // the start refuses and does not delete it. It is removed by hand so that the next refusal has
    // its own cause.
    writeFile(legacy() / "journal.json", "{}");
    EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::recoveryRequired);
    std::filesystem::remove(legacy() / "journal.json");

    makeDirectory(local());
    // The local folder is held to the same rule, even for a hidden file that looks like a
    // temporary one.
    writeFile(local() / ".tessory-0F3A2B4C-1111-4222-8333-444455556666", "");
    EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::recoveryRequired);
    std::filesystem::remove(local() / ".tessory-0F3A2B4C-1111-4222-8333-444455556666");

    makeDirectory(handoff());
    writeFile(handoff() / "stray", "");
    EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::recoveryRequired);
    std::filesystem::remove(handoff() / "stray");

    auto session = start(operation);
    // The handoff tree was empty at the start, which is allowed. Validation looks at it again, so
    // a file that appears later is noticed during the session.
    writeFile(handoff() / "stray", "");
    EXPECT_EQ(switchErrorOf([&] { session->validate(); }), DesktopLocalHostSessionCode::recoveryRequired);
}

// A start killed between writing its fence under a temporary name and moving
// it into place leaves that name; the next start sweeps it under its locks and
// raises its fence. Lookalikes that are not that writer's stay and refuse.
TEST_F(DesktopLocalHostSessionTests, AStartKilledBeforeItsFenceMovedLeavesATemporaryTheNextStartSweeps) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // The start runs in a child process that dies just before the rename, so no cleanup code gets
    // to run. This differs from an injected exception, after which the temporary file is removed.
    const auto outcome = tessory::testing::runCrashScenario(
        [&] { start(operation); }, tessory::testing::CrashPoint::named("atomicWrite.rename"));
    ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
    const std::string temporaryPrefix = "." + std::string(Session::kFenceName) + ".tmp-";
    std::vector<std::string> leftovers;
    // Besides the lock there must be exactly one leftover, with the fence's name inside its own
    // temporary name.
    for (const auto& name : entries(legacy())) {
        if (name != "lock") leftovers.push_back(name);
    }
    ASSERT_EQ(leftovers.size(), 1u);
    ASSERT_TRUE(leftovers.front().starts_with(temporaryPrefix)) << leftovers.front();
    EXPECT_FALSE(std::filesystem::exists(legacy() / Session::kFenceName));

    struct Lookalike {
        std::string name;
        bool symbolicLink;
    };
    // The swept form is the prefix, then 16 lower-case hexadecimal digits, as a regular file. The
    // entries each miss it in one way: upper-case digits, only 15 digits, the prefix of another
    // file, and a symbolic link with an otherwise perfect name.
    for (const Lookalike& lookalike : {Lookalike{temporaryPrefix + "0123456789ABCDEF", false},
                                       Lookalike{temporaryPrefix + "0123456789abcde", false},
                                       Lookalike{".coordination-arm.json.tmp-0123456789abcdef", false},
                                       Lookalike{temporaryPrefix + "0123456789abcdef", true}}) {
        SCOPED_TRACE(lookalike.name);
        const auto path = legacy() / lookalike.name;
        if (lookalike.symbolicLink) {
            std::filesystem::create_symlink(legacy() / "lock", path);
        } else {
            writeFile(path, "not this writer's");
        }
        EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::recoveryRequired);
        // The link has to be tested by itself, because exists() follows it to its target. The
        // lookalike must survive the refused start.
        EXPECT_TRUE(std::filesystem::is_symlink(path) || std::filesystem::exists(path));
        std::filesystem::remove(path);
    }

    // Only the genuine leftover could still be there, and it does not stop the start. Afterwards
    // the folder holds just the lock and the new fence.
    auto session = start(operation);
    EXPECT_EQ(entries(legacy()), (std::set<std::string>{"lock", Session::kFenceName}));
    EXPECT_EQ(session->arm()->fence.operationID, operation);
    session->validate();
}

TEST_F(DesktopLocalHostSessionTests, EffectsAreRecordedOnceAndDecideTheEnd) {
    {
        auto session = start(operation);
        // Must come before the first change, since from here on the arm tells a later process that
        // effects may exist.
        session->willMutate();
        // Each arm write renames a new file into place: the same inode means no write.
        const auto armInode = inodeOf(local() / Session::kArmName);
        session->willMutate();
        EXPECT_EQ(inodeOf(local() / Session::kArmName), armInode);
        EXPECT_TRUE(session->arm()->effectsPossible);
        // A failed operation with possible effects cannot be closed: the fence and the arm stay as
        // evidence for recovery.
        EXPECT_EQ(switchErrorOf([&] { session->finish(false, false); }), DesktopLocalHostSessionCode::recoveryRequired);
        EXPECT_TRUE(std::filesystem::exists(legacy() / Session::kFenceName));
        EXPECT_TRUE(std::filesystem::exists(local() / Session::kArmName));
        EXPECT_EQ(switchErrorOf([&] { session->finish(true, true); }), DesktopLocalHostSessionCode::recoveryRequired);
    }
    // The block above has ended and with it the session. Its two records are removed by hand,
    // because a new start would otherwise refuse them.
    std::filesystem::remove(legacy() / Session::kFenceName);
    std::filesystem::remove(local() / Session::kArmName);

    auto clean = start(operation);
    clean->finish(false, false); // a failed operation without effects ends cleanly
    EXPECT_EQ(entries(legacy()), std::set<std::string>{"lock"});
    EXPECT_EQ(entries(local()), std::set<std::string>{"lock"});
}

TEST_F(DesktopLocalHostSessionTests, AnythingChangedUnderTheSessionIsAConflict) {
    // Each change replaces or rewrites something that the session recorded at its start, while the
    // session still holds its locks.
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"arm key order",
         [&] {
             // The values stay the same and only the layout changes, as dump(1) adds line breaks
             // and indentation. The arm is therefore compared by its bytes and not by its meaning.
             auto arm = nlohmann::json::parse(tessory::testing::readFixtureFile(local() / Session::kArmName));
             writeFile(local() / Session::kArmName, arm.dump(1));
         }},
        {"host lease replaced",
         [&] {
             // The session still holds a lock on the deleted file, but the name now leads to
             // another one that a different process could lock. Holding the old lock no longer
             // keeps others out.
             std::filesystem::remove(sandbox.codex / Session::kHostLeaseName);
             writeFile(sandbox.codex / Session::kHostLeaseName, "");
         }},
        {"legacy lock replaced",
         [&] {
             std::filesystem::remove(legacy() / "lock");
             writeFile(legacy() / "lock", "");
         }},
        {"fence rewritten", [&] { writeFile(legacy() / Session::kFenceName, "{}"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::error_code ignored;
        // Clears the records left by the previous round, whose session ended with the loop body.
        // The overload with an error code does not throw.
        std::filesystem::remove_all(legacy(), ignored);
        std::filesystem::remove_all(local(), ignored);
        auto session = start(operation);
        change();
        EXPECT_EQ(switchErrorOf([&] { session->validate(); }), DesktopLocalHostSessionCode::conflict);
    }
}

TEST_F(DesktopLocalHostSessionTests, BorrowedLockAndBusinessOperation) {
    auto session = start(operation);
    const DesktopSecureDirectory legacyDirectory(legacy(), false);
    const DesktopSecureDirectory localDirectory(local(), false);
    // Only the lock of the local folder can be lent; asking with the legacy folder is a conflict.
    EXPECT_EQ(switchErrorOf([&] { session->borrowedLock(legacyDirectory); }), DesktopLocalHostSessionCode::conflict);
    const auto token = session->borrowedLock(localDirectory);
    EXPECT_TRUE(token.isBorrowed());
    // The token owns no descriptor and only points back to the session, so the lock stays with the
    // session.
    EXPECT_EQ(token.descriptor(), -1);
    EXPECT_EQ(token.session(), session);

    // Passes only for the operation written in the fence. Any other identifier is refused even
    // though the session itself is in order.
    session->validateBusinessOperation(operation);
    EXPECT_EQ(switchErrorOf([&] { session->validateBusinessOperation(platform::Uuid::random()); }),
              DesktopLocalHostSessionCode::recoveryRequired);
}

TEST_F(DesktopLocalHostSessionTests, InterruptedOperationsAreAdoptedOnlyByTheRightStart) {
    // Killed before any effect, with the fence still there. A plain start refuses even with the
    // right identifier, and a recovering start refuses a wrong one.
    leaveInterruptedOperation(false, false, false);
    EXPECT_EQ(switchErrorOf([&] { start(operation); }), DesktopLocalHostSessionCode::recoveryRequired); // not recovering
    EXPECT_EQ(switchErrorOf([&] { start(platform::Uuid::random(), true); }), DesktopLocalHostSessionCode::recoveryRequired);
    {
        // Without an identifier a recovering start takes the operation from the records. When the
        // block ends the locks are freed but the records stay, so the next line can adopt them a
        // second time.
        auto adopted = start(std::nullopt, true);
        EXPECT_EQ(adopted->arm()->fence.operationID, operation);
    }
    auto adopted = start(operation, true);
    adopted->validateBusinessOperation(operation);
    adopted->release();

    std::filesystem::remove_all(legacy());
    std::filesystem::remove_all(local());
    // The arm is terminal, so the work is over and only the clearing is left. A plain start with
    // the same identifier is accepted, but the session cannot be used for further business
    // operations.
    leaveInterruptedOperation(true, true, false);
    auto terminal = start(operation);
    EXPECT_EQ(switchErrorOf([&] { terminal->validateBusinessOperation(operation); }), DesktopLocalHostSessionCode::recoveryRequired);
    terminal->release();

    std::filesystem::remove_all(legacy());
    std::filesystem::remove_all(local());
    // The fence is already gone and only the terminal arm remains, as after a kill in the middle
    // of the clearing. The session can be opened without an identifier, but it refuses to
    // validate, mutate or finish in the ways tried below.
    leaveInterruptedOperation(true, true, true);
    auto orphan = start(std::nullopt);
    EXPECT_TRUE(orphan->missingMarkerTerminal());
    EXPECT_EQ(switchErrorOf([&] { orphan->validate(); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(switchErrorOf([&] { orphan->willMutate(); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(switchErrorOf([&] { orphan->finish(false, true); }), DesktopLocalHostSessionCode::recoveryRequired);
}

// ---- The coordinator ----

class DesktopLocalHostCoordinatorTests : public DesktopLocalHostSessionTests {
protected:
    // Declared before the coordinator, which receives it in its constructor: members are built in
    // this order and destroyed in reverse.
    FixtureSwitcher switcher{sandbox.codex};
    DesktopLocalHostCoordinator coordinator{sandbox.codex, switcher, {}, {}};
};

TEST_F(DesktopLocalHostCoordinatorTests, OneSessionAtATimeInstalledInTheSwitcher) {
    // Finishing without a session is harmless, whereas validating without one, as at the end of
    // this test, is an error.
    coordinator.finish(true); // nothing active: nothing happens
    coordinator.begin(operation, false);
    EXPECT_TRUE(coordinator.isActive());
    ASSERT_TRUE(switcher.localHostSession());
    EXPECT_EQ(switchErrorOf([&] { coordinator.begin(platform::Uuid::random(), false); }), DesktopLocalHostSessionCode::busy);
    coordinator.validate();
    coordinator.willMutate();
    // Effects were possible but the operation succeeded, so both records are removed and the
    // switcher loses its session.
    coordinator.finish(true);
    EXPECT_FALSE(coordinator.isActive());
    EXPECT_FALSE(switcher.localHostSession());
    EXPECT_EQ(entries(legacy()), std::set<std::string>{"lock"});
    EXPECT_EQ(switchErrorOf([&] { coordinator.validate(); }), DesktopLocalHostSessionCode::recoveryRequired);
}

TEST_F(DesktopLocalHostCoordinatorTests, FailedOperationWithEffectsIsLeftForRecovery) {
    coordinator.begin(operation, false);
    coordinator.willMutate();
    // The error reports unfinished work, but the coordinator still lets go of the session. Without
    // that, the next begin would be busy instead of asking for recovery.
    EXPECT_EQ(switchErrorOf([&] { coordinator.finish(false); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_FALSE(coordinator.isActive());
    EXPECT_TRUE(std::filesystem::exists(legacy() / Session::kFenceName));
    EXPECT_TRUE(std::filesystem::exists(local() / Session::kArmName));

    // Effects may have happened and the switcher has nothing to recover: left alone.
    EXPECT_EQ(switchErrorOf([&] { coordinator.begin(operation, true); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_TRUE(std::filesystem::exists(legacy() / Session::kFenceName));
    // The only difference from the refused call above. That call succeeds now, so the refusal also
    // gave its locks back.
    switcher.recovery = true;
    coordinator.begin(operation, true);
    EXPECT_TRUE(coordinator.isActive());
}

TEST_F(DesktopLocalHostCoordinatorTests, LeftoversOfAKilledProcessAreClearedThenReported) {
    leaveInterruptedOperation(true, true, false);
    EXPECT_EQ(switchErrorOf([&] { coordinator.begin(platform::Uuid::random(), false); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_TRUE(std::filesystem::exists(legacy() / Session::kFenceName)); // another identifier changes nothing
    // Without an identifier the terminal leftovers are cleared, and the call still throws. The
    // caller learns that something was found and has to begin again, which then works.
    EXPECT_EQ(switchErrorOf([&] { coordinator.begin(std::nullopt, false); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(entries(legacy()), std::set<std::string>{"lock"});
    EXPECT_EQ(entries(local()), std::set<std::string>{"lock"});
    coordinator.begin(platform::Uuid::random(), false);
    EXPECT_TRUE(coordinator.isActive());
    coordinator.finish(true);

    // The same holds when only the arm is left: it is removed, the call reports recoveryRequired,
    // and no session stays active.
    leaveInterruptedOperation(true, true, true);
    EXPECT_EQ(switchErrorOf([&] { coordinator.begin(std::nullopt, false); }), DesktopLocalHostSessionCode::recoveryRequired);
    EXPECT_EQ(entries(local()), std::set<std::string>{"lock"});
    EXPECT_FALSE(coordinator.isActive());
}

TEST_F(DesktopLocalHostCoordinatorTests, PendingStateIsObserved) {
    EXPECT_FALSE(coordinator.hasPending());
    EXPECT_EQ(coordinator.recoveryPresenceDiagnostic(), (DesktopRecoveryPresenceDiagnostic{Source::none, true}));

    makeDirectory(local());
    // The content `{}` is not a valid arm, but its presence is enough to count as pending.
    writeFile(local() / Session::kArmName, "{}");
    EXPECT_TRUE(coordinator.hasPending());
    EXPECT_EQ(coordinator.recoveryPresenceDiagnostic(), (DesktopRecoveryPresenceDiagnostic{Source::localArm, true}));
    // Removed so that the next check can only name its own source. The folder may stay, since an
    // empty one is not pending.
    std::filesystem::remove(local() / Session::kArmName);

    makeDirectory(legacy());
    // Foreign files in the legacy and handoff folders are reported as blockers, with the second
    // field false; for the arm, and when nothing is pending, it is true.
    writeFile(legacy() / "journal.json", "{}");
    EXPECT_TRUE(coordinator.hasPending());
    EXPECT_EQ(coordinator.recoveryPresenceDiagnostic(),
              (DesktopRecoveryPresenceDiagnostic{Source::legacyBlocker, false}));
    std::filesystem::remove(legacy() / "journal.json");

    makeDirectory(handoff());
    writeFile(handoff() / "stray", "");
    EXPECT_TRUE(coordinator.hasPending());
    EXPECT_EQ(coordinator.recoveryPresenceDiagnostic(),
              (DesktopRecoveryPresenceDiagnostic{Source::handoffBlocker, false}));
}

} // namespace
} // namespace tessory::storage
