// Which pinned applications run: the process table read from a folder laid
// out as /proc (and from the real one), and the match of a pinned entry's
// program by path or, failing that, by the file itself.

#include "Dashboard/running/WorkspaceRunningApplications.hpp"

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

class RunningFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder may be reached through a symbolic link. Resolving it once gives
        // every path built below the same spelling, which a match by path depends on.
        root = fs::canonical(directory.path());
        fs::create_directories(root / "applications");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "proc");
        // Both lookups are pointed at the fixture's folders, so applications installed on the
        // machine cannot affect the result.
        environment.applicationFolders = {root / "applications"};
        environment.executableSearchPath = {root / "bin"};
    }

    fs::path program(const std::string& name) {
        const auto path = root / "bin" / name;
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before its permissions change.
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    WorkspacePinnedApp pin(const std::string& name, const std::string& exec) {
        // The name becomes the desktop file's stem, so two pins in one test need different names
        // or the second overwrites the first entry.
        const auto path = root / "applications" / (name + ".desktop");
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
        const auto application = validatedDesktopApplication(path, environment);
        WorkspacePinnedApp app;
        app.id = platform::Uuid::random();
        app.name = name;
        app.bundleIdentifier = application.desktopFileID;
        // The reference is made while the desktop entry is on disk. A test about a missing entry
        // has to remove it after this call, not before.
        app.bookmark = *makeWorkspaceApplicationReference(application);
        return app;
    }

    void process(int pid, const fs::path& executable) {
        fs::create_directories(root / "proc" / std::to_string(pid));
        // Only the exe link is created, the one part of a process's folder this fixture supplies.
        // Calling this twice with one pid throws, because the link already exists.
        fs::create_symlink(executable, root / "proc" / std::to_string(pid) / "exe");
    }

    std::set<std::string> running(const std::vector<WorkspacePinnedApp>& pinned) {
        std::vector<std::optional<WorkspaceExecutableFile>> executables;
        // One result is stored per pin, even when it is empty, so that both lists keep the same
        // length and an index means the same application in each.
        for (const auto& app : pinned) executables.push_back(workspacePinnedExecutable(app, environment));
        return runningPinnedAppIDs(pinned, executables,
                                   WorkspaceProcessTableApplications(root / "proc").runningExecutables());
    }

    testing::TemporaryDirectory directory{"tessory-running"};
    fs::path root;
    WorkspaceDesktopEnvironment environment;
};

TEST_F(RunningFixture, APinnedApplicationRunsWhenAProcessRunsItsProgram) {
    const auto editor = program("editor");
    const auto viewer = program("viewer");
    program("idle");
    const auto alias = root / "bin/editor-alias";
    // A hard link has another path but the same device and inode, so the process started as editor
    // can match this pin only through the file's identity. A copy of the program would have its
    // own inode and would not match.
    fs::create_hard_link(editor, alias);
    const auto byPath = pin("Editor", "editor %F");
    const auto idle = pin("Idle", "idle");
    const auto bySameFile = pin("Alias", alias.string());
    const auto gone = pin("Gone", "viewer");
    // The viewer process does run, yet this pin must not be reported, because its desktop entry is
    // gone by the time its program is looked up.
    fs::remove(root / "applications/Gone.desktop");

    process(10, editor);
    process(11, viewer);
    fs::create_directories(root / "proc/self-named"); // not a process
    fs::create_directories(root / "proc/12");         // no executable: a kernel thread or a zombie

    const auto ids = running({byPath, idle, bySameFile, gone});
    // Expected are the direct match by path and the hard link. Idle has a valid program but no
    // process, and the two odd folders in the table must be passed over without an error.
    EXPECT_EQ(ids, (std::set<std::string>{byPath.id.uuidString(), bySameFile.id.uuidString()}));
}

TEST_F(RunningFixture, ProcessesPastTheBoundAreNotRead) {
    const auto editor = program("editor");
    for (int pid = 1; pid <= 3; ++pid) process(pid, editor);
    // With a bound of 2, three processes may yield no more than two results. Which ones are read
    // is left open, since a folder is listed in no fixed order.
    EXPECT_LE(WorkspaceProcessTableApplications(root / "proc", 2).runningExecutables().size(), 2u);
    // All three processes run the same program and still give three results: the table reports one
    // per process and does not merge duplicates.
    EXPECT_EQ(WorkspaceProcessTableApplications(root / "proc").runningExecutables().size(), 3u);
}

TEST(WorkspaceProcessTableApplicationsTests, TheRealTableShowsThisTestRunning) {
    const auto self = fs::read_symlink("/proc/self/exe");
    struct stat status {};
    // stat follows the link, so this is the identity of the test binary and not of the link.
    // Without it the comparison below would be meaningless, so the test stops here on failure.
    ASSERT_EQ(::stat("/proc/self/exe", &status), 0);
    const std::pair<std::uint64_t, std::uint64_t> identity{status.st_dev, status.st_ino};
    // Other copies of this test binary run beside it and may end between the
    // table's reads; this process cannot, so its entry is whole.
    bool found = false;
    // Path and identity must match in the same entry; a path from one process and an inode from
    // another would not count.
    for (const auto& file : WorkspaceProcessTableApplications().runningExecutables())
        found = found || (file.path == self && file.identity == identity);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tessory::app
