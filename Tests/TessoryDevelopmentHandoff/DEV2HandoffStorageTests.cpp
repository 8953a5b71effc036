// The handoff's private storage in the Codex home: its folders, its two
// locks, the bounds of "pending.json", the refusal of any state another
// handoff or the switcher left, and the judgement of a proof.

#include "DEV2HandoffTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessorySharingWire/errors/SharingError.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::dev2::testing {
namespace {

using storage::DesktopSwitchError;
using storage::testing::makeDirectory;
using storage::testing::setMode;
using storage::testing::writeFile;
using Code = DesktopSwitchError::Case;

// Folds the result of a call into one word, so that the tables below can compare it as text: the
// name of a switch error's or sharing error's case, or "ok" when nothing was thrown. An exception
// of another type is not caught here and ends the test as an unexpected one.
std::string outcome(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopSwitchError& error) {
        return std::string(storage::toString(error.errorCase()));
    } catch (const sharing::SharingError& error) {
        return std::string(sharing::toString(error.errorCase()));
    }
    return "ok";
}

// lstat reads a link itself rather than what it points to. The mask 07777 keeps the setuid, setgid
// and sticky bits, so a folder of mode 02700 would not pass for 0700. A path that can't be read
// gives 0, which equals none of the modes expected below.
std::uint32_t storageModeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(DEV2HandoffStorageTests, FoldersAreMadePrivateOnceAndNeverRepaired) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const auto leaf = storage.prepareDirectory(world.scope, sharedSource());
    // A shared source gets a leaf of its own under "shared", named by the grant in lower case.
    EXPECT_EQ(leaf, world.sandbox.codex / ".tessory-dev2-handoff" / world.scope.identifier / "shared" /
                  "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d");
    // Walks up from the leaf and stops before the Codex home, so four folders are checked: the
    // grant's, "shared", the scope's and the tree's.
    for (auto level = leaf; level != world.sandbox.codex; level = level.parent_path()) {
        EXPECT_EQ(storageModeOf(level), 0700u) << level;
    }
    // Preparing again over folders that exist must give the same path and no error, because every
    // later handoff of the scope does so.
    EXPECT_EQ(storage.prepareDirectory(world.scope, sharedSource()), leaf);
    EXPECT_EQ(storage.leafURL(world.scope, world.source), storage.ownedRemovalLeafURL(world.scope));
    // The binding's ID takes no part in the path of an owned leaf: two bindings of one scope share
    // one leaf, and so one record.
    EXPECT_EQ(storage.leafURL(world.scope, ownedSource("99999999-2222-4333-8444-555555555555")),
              storage.leafURL(world.scope, world.source));

    EXPECT_TRUE(storage.metadataPresence(leaf));
    // This leaf was never made, and asking about it is answered with false, not with an error.
    EXPECT_FALSE(storage.metadataPresence(storage.leafURL(world.scope, sharedSource("1a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"))));
    // A folder between the tree and the leaf is opened to others. Both the call that prepares and
    // the one that only looks must refuse it, and the mode must still be 0755 afterwards: a silent
    // return to 0700 would hide that others had access.
    setMode(leaf.parent_path(), 0755);
    EXPECT_EQ(outcome([&] { (void)storage.prepareDirectory(world.scope, sharedSource()); }), "unsafePath");
    EXPECT_EQ(storageModeOf(leaf.parent_path()), 0755u);
    EXPECT_EQ(outcome([&] { (void)storage.metadataPresence(leaf); }), "unsafePath");
}

TEST(DEV2HandoffStorageTests, TheOwnerJudgedIsTheEffectiveUserAsEverywhereElse) {
    // A process whose real user is another one (here "nobody"), its effective
    // user the one that owns the folders, still finds them its own.
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const auto leaf = storage.prepareDirectory(world.scope, world.source);
    // Another scope's leaf that holds only its lock, and the switcher's lock:
    // both the effective user's own, so neither stops a handoff.
    const auto tree = world.sandbox.codex / ".tessory-dev2-handoff";
    // The scope differs from the world's in its last part alone, which is enough for another
    // identifier and so another folder.
    const auto otherScope = DEV2HostScope(kOrigin, kActor, "1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b").identifier;
    makeDirectory(tree / otherScope);
    makeDirectory(tree / otherScope / "owned");
    writeFile(tree / otherScope / "owned" / "lock", "");
    makeDirectory(world.sandbox.codex / ".tessory-switch");
    writeFile(world.sandbox.codex / ".tessory-switch" / "lock", "");
    // The change of user is made in a child process, so the test process keeps its own real user
    // for the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The real user of this thread only; the effective and saved ones stay.
        if (::syscall(SYS_setresuid, 65534, -1, -1) != 0 || ::getuid() == ::geteuid()) ::_exit(2);
        // Opened after the change of user, so the checks made on opening are also made with the
        // two users apart. A check by getuid() would see 65534 here and take the folders for
        // another user's.
        const storage::DesktopSecureDirectory root(world.sandbox.codex, false);
        const bool own = outcome([&] { (void)storage.prepareDirectory(world.scope, world.source); }) == "ok" &&
            outcome([&] { storage.requireNoForeignPending(root, leaf); }) == "ok";
        ::_exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this has to hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused as another user's; 2: the real user could not be changed";
}

TEST(DEV2HandoffStorageTests, AMissingOrLinkedCodexHomeIsToldApart) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    // Without the Codex home the two calls differ: preparing is refused and does not make the
    // home, while a removal gets null, since there is nothing to remove from.
    std::filesystem::remove_all(world.sandbox.codex);
    EXPECT_EQ(outcome([&] { (void)storage.prepareDirectory(world.scope, world.source); }), "unsafePath");
    EXPECT_EQ(storage.removalRootIfPresent(), nullptr);
    makeDirectory(world.sandbox.home / "real-codex");
    // The link leads to a real folder, so following it would succeed. Here the removal is refused
    // too: a linked home must not pass for a missing one.
    std::filesystem::create_directory_symlink(world.sandbox.home / "real-codex", world.sandbox.codex);
    EXPECT_EQ(outcome([&] { (void)storage.prepareDirectory(world.scope, world.source); }), "unsafePath");
    EXPECT_EQ(outcome([&] { (void)storage.removalRootIfPresent(); }), "unsafePath");
}

TEST(DEV2HandoffStorageTests, TheHostLeaseIsTheLocalHostSessionsAndNeverWaits) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const storage::DesktopSecureDirectory root(world.sandbox.codex, false);
    {
        // The lease is taken through the local host session and asked for through the handoff's
        // storage. "busy" shows that both lock the same file, and that the second caller gets an
        // answer instead of waiting.
        const auto lease = storage::DesktopLocalHostSession::lockHost(root);
        EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "busy");
    }
    // The block's end released the session's lease. The lease taken here is dropped at once as
    // well, inside the action.
    EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "ok");
    const auto lease = world.sandbox.codex / ".tessory-dev2-host-lease";
    setMode(lease, 0644);
    EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "unsafePath");
    setMode(lease, 0600);
    // The mode is back at 0600, so the second name is all that is left to refuse: the file could
    // be reached and locked from outside the Codex home.
    std::filesystem::create_hard_link(lease, world.sandbox.home / "second-link");
    EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "unsafePath");
}

// A lease file of a mode that shares nothing yet is not exactly 0600 is
// unsafe whoever holds it; reading it as busy would send the user waiting
// for a Tessory that is not there.
TEST(DEV2HandoffStorageTests, ADamagedLeaseIsUnsafeEvenWhileAnotherHolderHasIt) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const storage::DesktopSecureDirectory root(world.sandbox.codex, false);
    const auto lease = world.sandbox.codex / ".tessory-dev2-host-lease";
    // This first lock leaves the lease file in place, which the open below relies on, as it does
    // not pass O_CREAT.
    EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "ok");
    // 0400 and 0200 each lack one of the owner's bits; 01600 and 02600 have both, plus the sticky
    // or the setgid bit. None gives the group or others any access, so a check for shared bits
    // alone would miss all four.
    for (const std::uint32_t mode : {0400u, 0200u, 01600u, 02600u}) {
        SCOPED_TRACE(mode);
        setMode(lease, 0600);
        // Another open file description: flock refuses it as it would another process.
        const int holder = ::open(lease.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        // Changed only after the open: a file of mode 0400 could not be opened for writing by an
        // ordinary user. The lock belongs to the open description and outlives the change.
        setMode(lease, mode);
        EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "unsafePath");
        // The same holder still has the lock and only the mode is back, so the answer turns from
        // "unsafePath" to "busy".
        setMode(lease, 0600);
        EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "busy");
        ::close(holder);
    }
    EXPECT_EQ(outcome([&] { (void)storage.lockHost(root); }), "ok");
}

TEST(DEV2HandoffStorageTests, PendingIsReadWithinItsBoundsAndNeverThroughALink) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const auto leafURL = storage.prepareDirectory(world.scope, world.source);
    const auto leaf = storage.privateDirectory(leafURL);
    const auto pending = leafURL / "pending.json";
    // No record at all is an empty result, not an error.
    EXPECT_FALSE(storage.readPending(*leaf));
    // An empty file is refused, 16384 bytes is the largest size read and one byte more is refused.
    // The content is a run of "x", so reading checks the size and leaves the decoding to others.
    const std::vector<std::pair<std::size_t, std::string>> sizes{{0, "unsafePath"}, {16384, "ok"}, {16385, "unsafePath"}};
    for (const auto& [size, expected] : sizes) {
        writeFile(pending, std::string(size, 'x'));
        EXPECT_EQ(outcome([&] { (void)storage.readPending(*leaf); }), expected) << size;
    }
    setMode(pending, 0640);
    EXPECT_EQ(outcome([&] { (void)storage.readPending(*leaf); }), "unsafePath");
    std::filesystem::remove(pending);
    writeFile(world.sandbox.home / "elsewhere.json", "{}");
    // The file behind the link is small and within the bounds, so the link itself is the reason
    // for the refusal.
    std::filesystem::create_symlink(world.sandbox.home / "elsewhere.json", pending);
    EXPECT_EQ(outcome([&] { (void)storage.readPending(*leaf); }), "unsafePath");

    { const auto lock = storage.lockDirectory(*leaf); }
    // The lock file was made by the call above and released with its block. Only its mode differs
    // now, and that must be enough to stop the next lock.
    setMode(leafURL / "lock", 0640);
    EXPECT_NE(outcome([&] { (void)storage.lockDirectory(*leaf); }), "ok");
}

TEST(DEV2HandoffStorageTests, AnyStateAnotherHandoffOrTheSwitcherLeftRefusesTheHandoff) {
    // One state of the folders: "arrange" gets the tree's path and adds to what a prepared world
    // holds, and "expected" is the word that outcome() gives.
    struct Case {
        const char* what;
        std::function<void(const DEV2World&, const std::filesystem::path& tree)> arrange;
        std::string expected;
    };
    const auto otherScope = DEV2HostScope(kOrigin, kActor, "1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b").identifier;
    const std::vector<Case> cases{
        {"nothing else", [](const DEV2World&, const auto&) {}, "ok"},
        {"a lock alone in another scope's leaf",
         [&](const DEV2World&, const auto& tree) {
             makeDirectory(tree / otherScope);
             makeDirectory(tree / otherScope / "owned");
             writeFile(tree / otherScope / "owned" / "lock", "");
         },
         "ok"},
        {"a record in another scope's leaf",
         [&](const DEV2World&, const auto& tree) {
             makeDirectory(tree / otherScope);
             makeDirectory(tree / otherScope / "owned");
             // An empty JSON object is enough: the presence of a record in another leaf refuses
             // the handoff, whatever it says.
             writeFile(tree / otherScope / "owned" / "pending.json", "{}");
         },
         "recoveryRequired"},
        {"a lock readable by the group there",
         [&](const DEV2World&, const auto& tree) {
             makeDirectory(tree / otherScope);
             makeDirectory(tree / otherScope / "owned");
             // The lock alone was accepted two cases above with the default mode; readable by the
             // group, it counts as something left behind.
             writeFile(tree / otherScope / "owned" / "lock", "", 0640);
         },
         "recoveryRequired"},
        {"a stray file in the own leaf",
         [](const DEV2World& world, const auto&) { writeFile(world.ownedLeaf() / "notes.txt", ""); }, "recoveryRequired"},
        {"a record in the own leaf",
         [](const DEV2World& world, const auto&) { writeFile(world.ownedLeaf() / "pending.json", "{}"); }, "ok"},
        {"a journal beside the switcher's lock",
         [](const DEV2World& world, const auto&) {
             makeDirectory(world.sandbox.codex / ".tessory-switch");
             writeFile(world.sandbox.codex / ".tessory-switch" / "lock", "");
             writeFile(world.sandbox.codex / ".tessory-switch" / "journal.json", "{}");
         },
         "recoveryRequired"},
        {"the switcher's lock alone",
         [](const DEV2World& world, const auto&) {
             makeDirectory(world.sandbox.codex / ".tessory-switch");
             writeFile(world.sandbox.codex / ".tessory-switch" / "lock", "");
         },
         "ok"},
        {"a scope named in upper case",
         [&](const DEV2World&, const auto& tree) {
             // Only letters change, so the folder carries the same identifier in a spelling the
             // handoff does not write. It is told apart from a leftover record by its own error.
             std::string upper = otherScope;
             for (auto& c : upper) c = static_cast<char>(std::toupper(c));
             makeDirectory(tree / upper);
         },
         "invalidData"},
        {"a shared leaf named in upper case",
         [](const DEV2World& world, const auto& tree) {
             makeDirectory(tree / world.scope.identifier / "shared");
             makeDirectory(tree / world.scope.identifier / "shared" / "9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D");
         },
         "invalidData"},
        {"another folder in a scope",
         [](const DEV2World& world, const auto& tree) { makeDirectory(tree / world.scope.identifier / "lent"); },
         "recoveryRequired"},
        {"512 entries in all",
         [](const DEV2World& world, const auto& tree) {
             // The tree, the scope and the own leaf list 1 + 1 + 0 entries.
             makeDirectory(tree / world.scope.identifier / "shared");
             // With "shared" itself and its 509 folders the sum is 1 + 1 + 0 + 1 + 509 = 512, the
             // last number accepted.
             for (int index = 0; index < 509; ++index) {
                 // The name has 8 hex digits and 28 fixed characters, 36 in all, plus the closing
                 // zero. The digits are lower case, as the check of names demands; index 508 gives
                 // "000001fc".
                 char name[37];
                 std::snprintf(name, sizeof name, "%08x-0000-4000-8000-000000000000", index);
                 makeDirectory(tree / world.scope.identifier / "shared" / name);
             }
         },
         "ok"},
        {"513 entries in all",
         [](const DEV2World& world, const auto& tree) {
             makeDirectory(tree / world.scope.identifier / "shared");
             // One folder more makes 513, and the scan gives up with "busy" rather than pass a
             // tree it has not seen whole.
             for (int index = 0; index < 510; ++index) {
                 char name[37];
                 std::snprintf(name, sizeof name, "%08x-0000-4000-8000-000000000000", index);
                 makeDirectory(tree / world.scope.identifier / "shared" / name);
             }
         },
         "busy"},
    };
    for (const auto& c : cases) {
        DEV2World world;
        const auto& storage = world.handoff->storage();
        // Prepared before the case is arranged, because several cases write into the own leaf or
        // the scope's folder and need them to exist.
        const auto leaf = storage.prepareDirectory(world.scope, world.source);
        c.arrange(world, world.sandbox.codex / ".tessory-dev2-handoff");
        const storage::DesktopSecureDirectory root(world.sandbox.codex, false);
        EXPECT_EQ(outcome([&] { storage.requireNoForeignPending(root, leaf); }), c.expected) << c.what;
    }
}

TEST(DEV2HandoffStorageTests, AProofIsFreshWithinItsBounds) {
    DEV2World world;
    const auto& storage = world.handoff->storage();
    const auto operation = platform::Uuid::random();
    const auto base = world.proof(operation);
    using namespace std::chrono_literals;
    // One change to a proof that is otherwise fresh, so a refusal can be traced to that field.
    struct Case {
        const char* what;
        std::function<void(storage::DesktopCurrentAccessProof&)> change;
        std::string expected;
    };
    // The cases stand in pairs on both sides of a limit. A start moved back on the uptime and the
    // wall clock alike tests age alone, while one moved on the wall clock only tests how far the
    // two may drift apart. The last case moves the uptime by 1 s, less than the 2 s of drift
    // allowed, so it is refused for starting later than the present uptime.
    const std::vector<Case> cases{
        {"fresh", [](auto&) {}, "ok"},
        {"started 60 s ago", [](auto& p) { p.intentStartedUptime -= 60; p.intentStartedAt -= 60s; }, "ok"},
        {"started 60.5 s ago", [](auto& p) { p.intentStartedUptime -= 60.5; p.intentStartedAt -= 60500ms; }, "expiredGrant"},
        {"a window of 120 s", [](auto& p) { p.validUntil = p.verifiedAt + 120s; }, "ok"},
        {"a window of 121 s", [](auto& p) { p.validUntil = p.verifiedAt + 121s; }, "expiredGrant"},
        {"600 s of access left", [&](auto& p) { p.accessExpiresAt = world.runtime.clock.wallNow() + 600s; }, "ok"},
        {"599 s of access left", [&](auto& p) { p.accessExpiresAt = world.runtime.clock.wallNow() + 599s; }, "expiredGrant"},
        {"a wall clock 2 s apart", [](auto& p) { p.intentStartedAt -= 2s; }, "ok"},
        {"a wall clock 3 s apart", [](auto& p) { p.intentStartedAt -= 3s; }, "expiredGrant"},
        {"an intent after a restart", [](auto& p) { p.intentStartedUptime += 1; }, "expiredGrant"},
    };
    for (const auto& c : cases) {
        // A copy for each case, so that no change carries over to the next.
        auto proof = base;
        c.change(proof);
        EXPECT_EQ(outcome([&] { storage.checkProof(proof); }), c.expected) << c.what;
    }
}

} // namespace
} // namespace tessory::dev2::testing
