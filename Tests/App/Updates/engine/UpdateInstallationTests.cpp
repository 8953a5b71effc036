// The staged installation: archives that could leave their folder or carry
// something other than plain files refuse whole and leave nothing behind;
// the relaunch replaces the process with the build that was switched in.

#include "Updates/engine/UpdateEngineError.hpp"
#include "Updates/engine/UpdateInstallation.hpp"

#include "support/UpdatesTestSupport.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace tessory::updates {
namespace {

namespace fs = std::filesystem;
using Code = UpdateEngineError::Case;
using Entry = testing::TestArchiveEntry;
using Type = testing::TestArchiveEntry::Type;

// Gives each test an installation of build 100 two folders below the sandbox. That depth keeps the
// parent of the root inside the sandbox, so a file that escapes upwards can still be found there
// and is removed with it.
class UpdateInstallationTest : public ::testing::Test {
protected:
    tessory::testing::TemporaryDirectory sandbox{"updates-installation"};
    // Initialised after sandbox and before installation, which both depend on this order of
    // declaration.
    fs::path root = sandbox.path() / "lib/tessory";
    UpdateInstallation installation{root};

    void SetUp() override { testing::installBuild(root, "100"); }
};

TEST_F(UpdateInstallationTest, archivesThatCouldEscapeOrHoldOtherThanFilesAreRefusedWhole) {
    auto with = [](std::vector<Entry> extra) {
        // The extra entries come after a complete valid build, so the refusal has to discard good
        // files that precede the bad one.
        auto entries = testing::buildEntries("200");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return testing::makeTarGz(entries);
    };
    auto without = [](std::string_view path) {
        auto entries = testing::buildEntries("200");
        // Removes the entry whose path matches exactly; the rest stays a normal build, so the
        // missing file is the only flaw.
        std::erase_if(entries, [&](const Entry& entry) { return entry.path == path; });
        return testing::makeTarGz(entries);
    };
    const std::pair<const char*, platform::Bytes> refused[] = {
        {"a parent reference", with({{"../escaped", Type::file, "x", 0644}})},
        {"a parent reference inside", with({{"share/../../escaped", Type::file, "x", 0644}})},
        {"an absolute name", with({{"/tmp/escaped-by-update-test", Type::file, "x", 0644}})},
        {"a symbolic link", with({{"share/link", Type::symbolicLink, "/etc/passwd", 0777}})},
        {"a hard link", with({{"share/hard", Type::hardLink, "BUILD", 0644}})},
        {"a named pipe", with({{"share/pipe", Type::fifo, "", 0644}})},
        {"a file named twice", with({{"BUILD", Type::file, "666\n", 0644}})},
        {"no executable", without("bin/tessory")},
        {"no build file", without("BUILD")},
        {"not an archive", platform::Bytes{'n', 'o', 't', ' ', 't', 'a', 'r'}},
        {"an empty archive", platform::Bytes{}},
    };
    for (const auto& [name, archive] : refused) {
        SCOPED_TRACE(name);
        const auto refusal = tessory::testing::errorOf<UpdateEngineError>([&] { (void)installation.stage(archive, "200"); });
        ASSERT_TRUE(refusal);
        // Compares with == so that a failure can print the name of the case through toString.
        EXPECT_TRUE(refusal->errorCase() == Code::archiveMalformed) << toString(refusal->errorCase());
        EXPECT_EQ(testing::installedBuildState(root), "100");
        EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
        // From a staging folder directly below the root, "../escaped" would land here, and so
        // would "share/../../escaped", which goes down one level and up two.
        EXPECT_FALSE(fs::exists(root / "escaped"));
        EXPECT_FALSE(fs::exists(sandbox.path() / "lib/escaped"));
    }
    // The absolute name lies outside the sandbox, so it needs a check of its own.
    EXPECT_FALSE(fs::exists("/tmp/escaped-by-update-test"));
}

TEST_F(UpdateInstallationTest, anArchiveOfAnotherBuildIsRefused) {
    // The archive is well formed, so the refusal is a build mismatch and not archiveMalformed.
    EXPECT_ERROR_CASE(UpdateEngineError, (void)installation.stage(testing::buildArchive("201"), "200"),
                      Code::archiveBuildMismatch);
    EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
}

TEST_F(UpdateInstallationTest, aRunningCopyFindsItsInstallationOnlyInsideOne) {
    // The root is found by going up from the executable: root/current/bin/tessory gives root.
    const auto found = UpdateInstallation::containing(root / "current/bin/tessory");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->root(), root);
    EXPECT_EQ(found->installedBuild(), "100");
    // Here the folder is right but the program name is not; in the next line the name is right but
    // there is no current folder above bin.
    EXPECT_FALSE(UpdateInstallation::containing(root / "current/bin/other"));
    EXPECT_FALSE(UpdateInstallation::containing(sandbox.path() / "build/bin/tessory"));
    // Without its BUILD file, even the path that was accepted above no longer counts as an
    // installation.
    fs::remove(root / "current/BUILD");
    EXPECT_FALSE(UpdateInstallation::containing(root / "current/bin/tessory"));
    EXPECT_EQ(UpdateInstallation::defaultRoot("/home/someone"), fs::path("/home/someone/.local/lib/tessory"));
}

TEST_F(UpdateInstallationTest, theRelaunchRunsTheBuildThatWasSwitchedIn) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // Staging and switching finish before the fork, so the child has only the relaunch left to do.
    installation.switchTo(installation.stage(testing::buildArchive("200"), "200"));
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        // A successful relaunch replaces the child, and nothing below it runs. If it throws, the
        // exception must stay in here and the child must leave through _exit; otherwise a second
        // copy of the test process would carry on with the remaining tests.
        try {
            installation.relaunch({"tessory"});
        } catch (...) {
        }
        ::_exit(97);
    }
    ::close(output[1]);
    std::string printed;
    char buffer[128];
    // The loop ends when read returns 0, which needs every write end of the pipe closed. That is
    // why the parent closes its own copy first; with it open, this read would wait forever.
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, count);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 comes from the relaunched program; 97 would mean that the relaunch returned or
    // threw.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(printed, "200 200\n");
}

TEST_F(UpdateInstallationTest, aRelaunchThatCannotStartThrows) {
    // With the program gone the relaunch cannot replace the process, so control comes back as an
    // exception that the test can check.
    fs::remove(root / "current/bin/tessory");
    EXPECT_ERROR_CASE(UpdateEngineError, installation.relaunch({"tessory"}), Code::relaunchFailed);
}

TEST_F(UpdateInstallationTest, theSweepRemovesOnlyStagedLeftovers) {
    fs::create_directories(root / ".staged-abc123/bin");
    std::ofstream(root / ".staged-abc123/bin/tessory") << "half";
    fs::create_directories(root / ".staged-def456");
    // The link leads out of the installation. The sweep must remove the link itself and not follow
    // it into /etc.
    fs::create_symlink("/etc", root / ".staged-def456/link");
    std::ofstream(root / "notes.txt") << "the user's";
    // Counts staged folders, not the files inside them: .staged-abc123 and .staged-def456 make
    // two.
    EXPECT_EQ(installation.sweepLeftovers(), 2u);
    // notes.txt has no staged name, so it survives and is the only thing left beside the build.
    EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_EQ(testing::installedBuildState(root), "100");
}

// Killed anywhere while it stages, switches and cleans: the next start
// (its sweep) finds the old build or the new one, whole, and nothing else.
TEST(UpdateInstallationCrash, killedAtEveryStepTheNextStartRunsOldOrNew) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    tessory::testing::TemporaryDirectory sandbox{"updates-installation-crash",
                                                 tessory::testing::Backing::memoryForKilledProcesses};
    const fs::path root = sandbox.path() / "tessory";
    const auto archive = testing::buildArchive("200");
    // Collects the states found after crashes in both modes, for the check at the end.
    std::set<std::string> seen;
    for (const auto mode : {tessory::testing::CrashMode::killProcess, tessory::testing::CrashMode::exitWithoutFlushing}) {
        SCOPED_TRACE(mode);
        const auto points = tessory::testing::crashAtEveryFaultPoint({
            .prepare =
                [&] {
                    // An earlier run may already have switched to 200, so each one starts again
                    // from an empty root with build 100.
                    fs::remove_all(root);
                    testing::installBuild(root, "100");
                },
            .scenario =
                [&] {
                    UpdateInstallation installation(root);
                    installation.switchTo(installation.stage(archive, "200"));
                },
            .verify =
                [&](const tessory::testing::CrashOutcome& outcome) {
                    SCOPED_TRACE(outcome.crashPoint);
                    // A new object knows only what is on disk, as after a real restart. The sweep
                    // runs before the checks because a crash may leave a staged folder behind.
                    UpdateInstallation next(root);
                    next.sweepLeftovers();
                    const auto state = testing::installedBuildState(root);
                    EXPECT_TRUE(state == "100" || state == "200") << state;
                    EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
                    seen.insert(state);
                },
            .options = {.mode = mode},
        });
        // Guards against a run that passes because hardly any fault point was reached.
        EXPECT_GE(points, 5u);
    }
    // Both results must occur: with "100" alone, no crash would have been tried after the switch
    // took effect.
    EXPECT_EQ(seen, (std::set<std::string>{"100", "200"}));
}

} // namespace
} // namespace tessory::updates
