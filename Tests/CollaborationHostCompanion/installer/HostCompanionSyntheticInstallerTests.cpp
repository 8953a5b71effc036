// The synthetic installer's building blocks: the relative-path rules, the
// placing below the root, the link checks, the marker's bound, the lock
// (exclusive, and replaced only when its holder has ended), the walk along
// a recovery path, the owner-only recovery folder and the checks of
// recorded files and markers.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;
using Installer = HostCompanionSyntheticInstaller;
using Code = HostCompanionSyntheticInstallError::Case;

// Turns the way a body ends into a text that a table can hold: empty for a normal return, the
// installer's own code with any detail after its colon, or "filesystem" for a standard library
// file error. Other exceptions pass through and fail the test.
std::string installerOutcome(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const HostCompanionSyntheticInstallError& error) {
        return error.code();
    } catch (const fs::filesystem_error&) {
        return "filesystem";
    }
}

// Gives the installer a temporary directory that belongs to the test, so the synthetic targets
// made through this file manager stay inside it.
struct TargetInFolder : HostCompanionFileManager {
    tessory::testing::TemporaryDirectory folder{"synthetic-installer"};
    fs::path temporaryDirectory() const override { return folder.path(); }
};

// The order of the members matters. They are initialised as declared, and both the target and the
// installer are built from the file manager, which must therefore come first.
struct InstallerFixture {
    TargetInFolder files;
    HostCompanionSyntheticTarget target = HostCompanionSyntheticTarget::create(files);
    Installer installer{files};
    fs::path at(const std::string& path) const { return target.rootURL / path; }
    // Creates missing parent folders first. The stream is a temporary that closes at the end of
    // its statement, so the text is in the file when this returns.
    void write(const std::string& path, const std::string& text) const {
        fs::create_directories(at(path).parent_path());
        std::ofstream(at(path)) << text;
    }
};

// A body for withLock in tests that care about the lock and not about the receipt.
HostCompanionOperationReceipt emptyReceipt() { return {}; }

TEST(HostCompanionSyntheticInstallerTests, RelativePathsAreRefusedOrKeptAsWritten) {
    // Two pairs show where the lines are drawn. "a%20b" is refused as a percent escape, while
    // "a%zzb" is kept because zz is not hexadecimal. "a..b" is refused although its dots are not a
    // path component of their own.
    const struct {
        std::string path;
        std::string outcome;
    } paths[] = {
        {"dir/file.md", ""},          {"dir/a%zzb.md", ""},        {"", "path_traversal:"},
        {"/abs", "path_traversal:/abs"}, {"~x", "path_traversal:~x"}, {"a\\b", "path_traversal:a\\b"},
        {"a//b", "path_traversal:a//b"}, {"a/./b", "path_traversal:a/./b"}, {"a/", "path_traversal:a/"},
        {"a..b", "path_traversal:a..b"}, {"a%20b", "path_traversal:a%20b"},
    };
    for (const auto& test : paths) {
        // For an accepted path the inner check proves that it comes back unchanged. For a refused
        // one the call throws before that comparison, and the outer check sees the code.
        EXPECT_EQ(installerOutcome([&] { EXPECT_EQ(Installer::canonicalRelativePath(test.path), test.path); }), test.outcome)
            << test.path;
    }
    // The installer's names are matched without regard to case and only at the top of the target:
    // the marker's name inside a folder is an ordinary path.
    EXPECT_TRUE(Installer::isInstallerControlPath("TESSORY-HOST-COMPANION-RECOVERY/x.json"));
    EXPECT_TRUE(Installer::isInstallerControlPath("tessory-host-companion.lock"));
    EXPECT_FALSE(Installer::isInstallerControlPath("dir/tessory-host-companion-marker.json"));
    EXPECT_FALSE(Installer::isInstallerControlPath(""));
}

TEST(HostCompanionSyntheticInstallerTests, LinksAndPathsStayBelowTheRoot) {
    InstallerFixture fixture;
    EXPECT_EQ(Installer::safeURL("dir/a.md", fixture.target), fixture.at("dir/a.md"));
    // The reverse of the line above: the relative path comes back from the full one.
    EXPECT_EQ(Installer::relativePath(fixture.at("dir/a.md"), fixture.target.rootURL), "dir/a.md");
    // A path outside the root has no relative form; the error carries only its last component and
    // not the folders before it.
    EXPECT_EQ(installerOutcome([&] { Installer::relativePath("/elsewhere/x.md", fixture.target.rootURL); }),
              "root_escape:x.md");
    // Three links for one check: one to a file inside the root, one to a file outside it and one
    // to nothing. Only the link that leads outside is refused.
    fixture.write("inside.md", "x");
    fs::create_symlink("inside.md", fixture.at("good.md"));
    fs::create_symlink("/etc/hostname", fixture.at("bad.md"));
    fs::create_symlink("missing.md", fixture.at("dangling.md"));
    EXPECT_EQ(installerOutcome([&] { Installer::validateExistingFileSafety(fixture.at("good.md"), "good.md", fixture.target); }), "");
    EXPECT_EQ(installerOutcome([&] { Installer::validateExistingFileSafety(fixture.at("bad.md"), "bad.md", fixture.target); }),
              "symlink_escape:bad.md");
    EXPECT_EQ(installerOutcome([&] { Installer::validateExistingFileSafety(fixture.at("dangling.md"), "d", fixture.target); }), "");

    // Nothing along this path exists yet, and that is accepted, so a recovery may create folders.
    EXPECT_EQ(installerOutcome([&] { fixture.installer.checkedRecoveryPath("new/dir/file.md", fixture.target); }), "");
    // A folder stands where the file should go. It is refused with the link error's code although
    // no link is involved.
    fs::create_directories(fixture.at("adir/file.md"));
    EXPECT_EQ(installerOutcome([&] { fixture.installer.checkedRecoveryPath("adir/file.md", fixture.target); }),
              "symlink_escape:adir/file.md");
    // Stricter than the check of existing files above: this link stays inside the root, yet a
    // recovery path may not pass through it.
    fs::create_directory(fixture.at("real"));
    fs::create_directory_symlink("real", fixture.at("linked"));
    EXPECT_EQ(installerOutcome([&] { fixture.installer.checkedRecoveryPath("linked/file.md", fixture.target); }),
              "symlink_escape:linked/file.md");
}

TEST(HostCompanionSyntheticInstallerTests, MarkersAreBoundedAndChecked) {
    // The bound is 65536 bytes and is applied before parsing: one byte more is reported as
    // oversized although spaces alone are no JSON either, while a text of exactly 65536 bytes
    // reaches the parser and fails there.
    EXPECT_EQ(installerOutcome([] { Installer::decodeMarker(std::string(65537, ' ')); }), "oversized_metadata");
    EXPECT_EQ(installerOutcome([] { Installer::decodeMarker(std::string(65536, '{')); }), "malformed_metadata");

    InstallerFixture fixture;
    const auto source = HostCompanionSyntheticSourceManifest::fixture("1.0.0", {"a.md", "dir/b.md"});
    // The values are matched by position, so their order has to follow the record's declaration.
    // Digest, files and fingerprint come from the same source and target, which makes this marker
    // valid and lets each case below spoil it.
    HostCompanionManagedOwnershipMarker marker{std::string(HostCompanionManagedOwnershipMarker::currentSchemaVersion),
                                               source.packageID, source.packageVersion, source.sourceDigest,
                                               std::string(HostCompanionManagedOwnershipMarker::installerVersionText),
                                               fixture.target.fingerprint, source.resources, std::nullopt, "key", false,
                                               "host-companion-synthetic-redaction.v1"};
    // The untouched marker has to pass first; otherwise the refusals below would prove nothing
    // about their changes.
    EXPECT_EQ(installerOutcome([&] { Installer::validateRecoveryMarker(marker, fixture.target); }), "");
    // Most changes give tampered_backup, and the two exceptions show the order of the checks. A
    // marker that is both stale and made for another target is reported for the target, so the
    // destination is compared before staleness. A traversal keeps the code of the path rules.
    // "A.md" beside "a.md" counts as a twin because names are compared without case.
    const struct {
        const char* name;
        std::function<void(HostCompanionManagedOwnershipMarker&)> change;
        std::string outcome;
    } cases[] = {
        {"other target, also stale", [](auto& m) { m.destinationFingerprint = "synthetic-0000"; m.isStale = true; },
         "marker_destination_mismatch"},
        {"stale", [](auto& m) { m.isStale = true; }, "tampered_backup"},
        {"no files", [](auto& m) { m.installedFiles.clear(); }, "tampered_backup"},
        {"other digest", [](auto& m) { m.sourceDigest = std::string(64, 'a'); }, "tampered_backup"},
        {"size 0", [](auto& m) { m.installedFiles[0].size = 0; }, "tampered_backup"},
        {"size 65537", [](auto& m) { m.installedFiles[0].size = 65537; }, "tampered_backup"},
        {"upper-case digest", [](auto& m) { m.installedFiles[0].sha256[0] = 'A'; }, "tampered_backup"},
        {"mode", [](auto& m) { m.installedFiles[0].mode = "0755"; }, "tampered_backup"},
        {"case twins", [](auto& m) { m.installedFiles[1].relativePath = "A.md"; }, "tampered_backup"},
        {"a control path", [](auto& m) { m.installedFiles[1].relativePath = "tessory-host-companion.lock"; },
         "tampered_backup"},
        {"a traversal", [](auto& m) { m.installedFiles[1].relativePath = "../x.md"; }, "path_traversal:../x.md"},
    };
    for (const auto& test : cases) {
        auto changed = marker;
        test.change(changed);
        EXPECT_EQ(installerOutcome([&] { Installer::validateRecoveryMarker(changed, fixture.target); }), test.outcome)
            << test.name;
    }
    // The other side of the size 65537 case: 65536 is the largest size accepted. Only the records
    // are passed in, so no file of that size has to exist.
    auto largest = source.resources;
    largest[0].size = 65536;
    EXPECT_EQ(installerOutcome([&] { Installer::validateRecoveryFiles(largest); }), "");
}

TEST(HostCompanionSyntheticInstallerTests, TheRecoveryFolderIsOwnerOnlyOrRefused) {
    InstallerFixture fixture;
    // With false the folder is only looked up, and its absence surfaces as a file system error,
    // not as one of the installer's own codes.
    EXPECT_EQ(installerOutcome([&] { fixture.installer.recoveryDirectory(fixture.target, false); }), "filesystem");
    const auto folder = fixture.installer.recoveryDirectory(fixture.target, true);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // Asking for creation again is harmless: the existing folder is returned.
    EXPECT_EQ(fixture.installer.recoveryDirectory(fixture.target, true), folder);
    // Read and search rights for group and others are enough to refuse the folder; it is not
    // quietly repaired.
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(installerOutcome([&] { fixture.installer.recoveryDirectory(fixture.target, false); }), "tampered_backup");
    // Back to the accepted mode, so that in the next check only the owner can be the reason for a
    // refusal.
    fs::permissions(folder, fs::perms(0700));
    // Another owner: only root can hand a folder to someone else.
    if (::geteuid() == 0) {
        // A group of -1 leaves the group as it is; only the owner changes, to user 1.
        ASSERT_EQ(::chown(folder.c_str(), 1, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(installerOutcome([&] { fixture.installer.recoveryDirectory(fixture.target, false); }), "tampered_backup");
    }
}

TEST(HostCompanionSyntheticInstallerTests, TheLockIsExclusiveRemovedAfterTheBodyAndReplacedWhenItsHolderEnded) {
    InstallerFixture fixture;
    const auto lock = fixture.at(std::string(Installer::lockFileName));
    bool ran = false;
    // The lock is not re-entrant: a second attempt from within the body is refused even though it
    // comes from the same process and the same installer.
    fixture.installer.withLock(fixture.target, [&] {
        ran = true;
        EXPECT_EQ(Installer::lockHolder(fixture.target), ::getpid());
        EXPECT_EQ(installerOutcome([&] { fixture.installer.withLock(fixture.target, emptyReceipt); }),
                  "concurrent_transaction");
        return emptyReceipt();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(fs::exists(lock));
    // An error from the body reaches the caller unchanged, and the lock is removed on this way out
    // too.
    EXPECT_EQ(installerOutcome([&] {
                  fixture.installer.withLock(fixture.target, []() -> HostCompanionOperationReceipt {
                      throw HostCompanionSyntheticInstallError(Code::diskFull);
                  });
              }),
              "disk_full");
    EXPECT_FALSE(fs::exists(lock));
    // The body itself succeeds here. The failure comes from the clean-up after it, so a
    // transaction that cannot remove its lock is reported as failed.
    EXPECT_EQ(installerOutcome([&] {
                  fixture.installer.withLock(fixture.target, [&] {
                      fs::remove(lock);
                      fs::create_directory(lock); // cannot be unlinked as a file
                      return emptyReceipt();
                  });
              }),
              "lock_cleanup_failed");
    // Removes the empty directory so that the next part starts without anything under the lock's
    // name.
    fs::remove(lock);

    // A process that ends inside its transaction leaves its lock; the next
    // process finds it, sees its holder is gone, and takes the target.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the process without unwinding the stack, so withLock never gets to its
        // clean-up and the file stays, while the kernel drops any file lock the process held. Code
        // 9 proves that the body was reached; 1 would mean that withLock had returned.
        fixture.installer.withLock(fixture.target, []() -> HostCompanionOperationReceipt { ::_exit(9); });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    // The file still names the ended child, and waitpid has already reaped it, so what follows is
    // a real takeover and not a fresh lock.
    EXPECT_EQ(Installer::lockHolder(fixture.target), child);
    ran = false;
    fixture.installer.withLock(fixture.target, [&] {
        ran = true;
        return emptyReceipt();
    });
    EXPECT_TRUE(ran);
    // A lock that names no holder is never taken over.
    std::ofstream(lock) << "locked";
    // There is no second line to name a holder, so nothing can show that the holder has ended. The
    // attempt is refused and the file is left in place.
    EXPECT_EQ(installerOutcome([&] { fixture.installer.withLock(fixture.target, emptyReceipt); }), "concurrent_transaction");
    EXPECT_TRUE(fs::exists(lock));
}

// Where the file system has no unnamed files (here: a child whose kernel
// answers every O_TMPFILE open as unsupported) the lock is written in the
// installer's own recovery folder and linked from there: still exclusive,
// still taken over once its holder ended, and nothing staged is left behind.
int lockWithoutUnnamedFiles(const InstallerFixture& fixture) {
    // The bit that tells an unnamed file from an opened folder (O_TMPFILE
    // carries O_DIRECTORY as well).
    constexpr unsigned kTemporaryFile = O_TMPFILE & ~O_DIRECTORY;
    // The two numbers in each jump say how many instructions to skip when the test holds and when
    // it does not. They are relative, so adding or removing an instruction means counting all
    // jumps across it again.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 4, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporaryFile, 4, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporaryFile, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // A process without privileges may install a filter only after giving up the gain of new ones.
    // The filter cannot be taken off again, which is why this function has to run in a child.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        return 2;
    }
    // Tries an unnamed file first. Without this proof the rest could pass by the ordinary way and
    // say nothing about staging.
    if (::open(fixture.target.rootURL.c_str(), O_TMPFILE | O_WRONLY, 0600) >= 0 || errno != EOPNOTSUPP) return 3;
    const auto lock = fixture.at(std::string(Installer::lockFileName));
    // Results are kept in plain flags and return codes because a check that fails in a forked
    // child is not counted by the parent's test run; only the exit code gets across.
    bool held = false, refused = false;
    fixture.installer.withLock(fixture.target, [&] {
        held = Installer::lockHolder(fixture.target) == ::getpid();
        refused = installerOutcome([&] { fixture.installer.withLock(fixture.target, emptyReceipt); }) ==
                  "concurrent_transaction";
        return emptyReceipt();
    });
    if (!held || !refused || fs::exists(lock)) return 4;
    // The new process inherits the filter, so the lock it leaves behind was made by way of the
    // recovery folder as well.
    const pid_t holder = ::fork();
    if (holder == 0) {
        fixture.installer.withLock(fixture.target, []() -> HostCompanionOperationReceipt { ::_exit(9); });
        ::_exit(1);
    }
    int status = 0;
    // The fork's result is tested before the wait, as waitpid with -1 would wait for any child.
    if (holder < 0 || ::waitpid(holder, &status, 0) != holder || !WIFEXITED(status) || WEXITSTATUS(status) != 9) return 5;
    bool ran = false;
    fixture.installer.withLock(fixture.target, [&] {
        ran = true;
        return emptyReceipt();
    });
    if (!ran || fs::exists(lock)) return 6;
    // The staging must have created this folder: were it missing, the iterator would throw and the
    // child would end with 8.
    const auto folder = fixture.at(std::string(Installer::recoveryDirectoryName));
    for (const auto& item : fs::directory_iterator(folder)) {
        // Staged lock files carry this prefix; one that remains means that the clean-up after
        // linking did not happen.
        if (item.path().filename().string().starts_with("lock-")) return 7;
    }
    return 0;
}

TEST(HostCompanionSyntheticInstallerTests, WithoutUnnamedFilesTheLockIsStagedInTheRecoveryFolder) {
    InstallerFixture fixture;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it neither destroys its copy of the fixture
    // nor goes on into the parent's checks. Code 8 stands unless the function returns a code of
    // its own.
    if (child == 0) {
        int code = 8;
        try {
            code = lockWithoutUnnamedFiles(fixture);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no filter, 3 unnamed files still open, 4 lock not exclusive or left, "
                                         "5 no holder left, 6 left lock not taken over, 7 staged file left, 8 thrown";
}

// The holder's process identifier may belong to another living process by
// the time the lock is found (here: this test's own and its parent's); the
// free file lock is what proves the holder gone.
TEST(HostCompanionSyntheticInstallerTests, ALeftLockWhoseProcessIdentifierWasReusedIsTakenOver) {
    // The lock's third line names the boot in which it was written. With the current one in it,
    // the installer cannot dismiss the holder as belonging to an earlier boot, and the takeover
    // has to rest on the file lock.
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    ASSERT_FALSE(boot.empty());
    for (const pid_t living : {::getpid(), ::getppid()}) {
        InstallerFixture fixture;
        const auto lock = fixture.at(std::string(Installer::lockFileName));
        // Written through a stream that closes at once, so no process holds a file lock on it
        // although the process it names is alive.
        std::ofstream(lock) << "locked\n" << living << "\n" << boot << "\n"; // this boot's
        bool ran = false;
        EXPECT_EQ(installerOutcome([&] {
                      fixture.installer.withLock(fixture.target, [&] {
                          ran = true;
                          // Inside the body the file already names the new holder, not the process
                          // identifier that was found there.
                          EXPECT_EQ(Installer::lockHolder(fixture.target), ::getpid());
                          return emptyReceipt();
                      });
                  }),
                  "");
        EXPECT_TRUE(ran) << living;
        EXPECT_FALSE(fs::exists(lock));
    }
}

// The clean-up removes this transaction's own lock file only: one another
// transaction put under the name after this one's was gone stays.
TEST(HostCompanionSyntheticInstallerTests, TheCleanUpLeavesALockThatIsNotItsOwn) {
    InstallerFixture fixture;
    const auto lock = fixture.at(std::string(Installer::lockFileName));
    const auto other = fixture.at("other.lock");
    // Finding someone else's lock at the end is no error, unlike the directory in the earlier
    // test, which gave lock_cleanup_failed.
    EXPECT_EQ(installerOutcome([&] {
                  fixture.installer.withLock(fixture.target, [&] {
                      // Prepared under another name and then renamed over the lock. The name now
                      // leads to a different file, while the transaction still has its own, no
                      // longer reachable by that name.
                      std::ofstream(other) << "locked\n" << ::getppid() << "\n";
                      fs::rename(other, lock);
                      return emptyReceipt();
                  });
              }),
              "");
    ASSERT_TRUE(fs::exists(lock));
    // The holder's identifier shows that the remaining file is the one moved in and not a
    // rewritten one.
    EXPECT_EQ(Installer::lockHolder(fixture.target), ::getppid());
}

// Two processes race for one target's lock, round after round: on a fresh
// target and on a target whose lock a process of an earlier boot left. At no moment may both hold it, and
// each attempt either runs or is refused as a concurrent transaction.
TEST(HostCompanionSyntheticInstallerTests, TwoProcessesRacingForTheLockNeverBothHoldIt) {
    constexpr int kRounds = 1000;
    TargetInFolder files;
    const Installer installer{files};
    std::vector<HostCompanionSyntheticTarget> targets;
    targets.reserve(kRounds);
    // All targets are made before the fork, so both processes go through the same list in the same
    // order.
    for (int round = 0; round < kRounds; ++round) {
        targets.push_back(HostCompanionSyntheticTarget::create(files));
        // Odd rounds, 500 of the 1000, start with a left lock. It names process 1, which is always
        // running, so only the boot text tells that its holder belongs to another time.
        if (round % 2 == 1) {
            std::ofstream(targets.back().rootURL / std::string(Installer::lockFileName)) << "locked\n1\nan-earlier-boot\n";
        }
    }
    // Counters that both processes update. Those for ran, refused and failed divide up the
    // attempts, while the two for holders measure how many were inside a body at once.
    struct Shared {
        std::atomic<int> arrived[kRounds];
        std::atomic<int> holders;
        std::atomic<int> mostHolders;
        std::atomic<int> ran;
        std::atomic<int> refused;
        std::atomic<int> failed;
    };
    // Mapped as shared and before the fork, so that both processes see the same memory; ordinary
    // variables would be copied and each process would count for itself.
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared{};
    const auto race = [&] {
        for (int round = 0; round < kRounds; ++round) {
            // A meeting point for each round: neither process tries the lock until both have
            // arrived, so that the attempts fall close together.
            shared->arrived[round].fetch_add(1);
            while (shared->arrived[round].load() < 2) ::sched_yield();
            const auto outcome = installerOutcome([&] {
                installer.withLock(targets[static_cast<std::size_t>(round)], [&] {
                    // fetch_add returns the value before the addition. If one process is already
                    // inside, the second one gets 1 and computes 2, and that peak fails the check
                    // at the end.
                    const int now = shared->holders.fetch_add(1) + 1;
                    int most = shared->mostHolders.load();
                    // Raises the peak only if this count is higher. A failed exchange reloads the
                    // current peak into most, so a higher value stored meanwhile by the other
                    // process is not overwritten.
                    while (now > most && !shared->mostHolders.compare_exchange_weak(most, now)) {}
                    ::usleep(100);
                    // Counted out before the body returns, while the lock is still held; later,
                    // the next holder could be counted together with this one.
                    shared->holders.fetch_sub(1);
                    return emptyReceipt();
                });
            });
            (outcome.empty() ? shared->ran : outcome == "concurrent_transaction" ? shared->refused : shared->failed)
                .fetch_add(1);
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Parent and child run the same loop, and the child then leaves without touching the checks
    // below.
    if (child == 0) {
        race();
        ::_exit(0);
    }
    race();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child has to end before the counters are read, or its last rounds could be missing from
    // them.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Exactly 1: a 2 would mean that both were inside at once, a 0 that nobody ever got the lock.
    EXPECT_EQ(shared->mostHolders.load(), 1);
    EXPECT_EQ(shared->failed.load(), 0);
    // Two attempts in each of 1000 rounds make 2000. A round may count two runs when the second
    // process arrives after the first has released the lock, so only the sum is fixed.
    EXPECT_EQ(shared->ran.load() + shared->refused.load(), 2 * kRounds);
    // Every round ran at least once: a stale lock is taken over by one of the two.
    EXPECT_GE(shared->ran.load(), kRounds);
    ::munmap(memory, sizeof(Shared));
}

} // namespace
} // namespace tessory::hostcompanion
