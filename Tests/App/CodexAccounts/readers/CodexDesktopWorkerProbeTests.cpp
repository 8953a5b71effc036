#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"
#include "App/CodexAccounts/readers/SpawnedProcesses.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using testing::readers::SpawnedProcesses;

// A temporary installation with its bundled command line (a copy of sleep, so
// that /proc/<pid>/exe names it) and a Codex home with its sessions folder.
struct Installation {
    testing::TemporaryDirectory directory{"tessory-worker-probe"};
    fs::path base = fs::canonical(directory.path());
    fs::path cli = base / "ChatGPT" / "resources" / "codex";
    fs::path otherExecutable = base / "other" / "codex";
    fs::path home = base / "home" / ".codex";
    fs::path session = home / "sessions" / "2026" / "12" / "17" / "rollout-1.jsonl";
    fs::path state = home / "state_5.sqlite";

    Installation() {
        for (const auto& executable : {cli, otherExecutable}) {
            fs::create_directories(executable.parent_path());
            fs::copy_file(fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", executable);
            fs::permissions(executable, fs::perms::owner_all);
        }
        fs::create_directories(session.parent_path());
        fs::create_directories(home / "sub");
        fs::create_directories(home / "other");
    }
};

TEST(CodexDesktopWorkerProbeTests, FindsTheWorkerOfASpawnedProcessTree) {
    Installation install;
    SpawnedProcesses processes;
    const CodexDesktopWorkerProbe probe;
    const pid_t host = ::getpid();

    // A child running another executable with both files open is ignored.
    processes.spawn(install.otherExecutable, {install.session, install.state});
    // A child of the command line with only a session log, one with a log of
    // another extension and a log outside "sessions": none is a candidate.
    processes.spawn(install.cli, {install.session});
    processes.spawn(install.cli, {install.home / "sessions" / "x.json", install.state});
    processes.spawn(install.cli, {install.home / "other" / "x.jsonl", install.state});
    EXPECT_FALSE(probe.defaultHomeWorker(host, install.cli, install.home));

    const pid_t worker = processes.spawn(install.cli, {install.state, install.session});
    const auto found = probe.defaultHomeWorker(host, install.cli, install.home);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, worker);
    EXPECT_EQ(probe.worker(worker, host), found);
    EXPECT_GT(found->launchedSeconds, 1'600'000'000u);
    EXPECT_LT(found->launchedMicros, 1'000'000u);

    // The identity of a process: another parent, a negative parent or a pid
    // that is gone give none; the same pid with another start time differs.
    EXPECT_FALSE(probe.worker(worker, worker));
    EXPECT_FALSE(probe.worker(worker, -1));
    auto reused = *found;
    reused.launchedMicros += 1;
    EXPECT_NE(reused, *found);
    // A host with no children, and a negative host.
    EXPECT_FALSE(probe.defaultHomeWorker(worker, install.cli, install.home));
    EXPECT_FALSE(probe.defaultHomeWorker(-1, install.cli, install.home));
    // The command line given by another path of the same file does not match.
    EXPECT_FALSE(probe.defaultHomeWorker(host, install.base / "ChatGPT" / "resources" / "." / "codex", install.home));

    // A second worker makes it ambiguous.
    const pid_t second = processes.spawn(install.cli, {install.session, install.state});
    EXPECT_FALSE(probe.defaultHomeWorker(host, install.cli, install.home));
    processes.stop(second);
    EXPECT_TRUE(probe.defaultHomeWorker(host, install.cli, install.home));

    // A state database of the command line in a subfolder of the home spoils the search.
    processes.spawn(install.cli, {install.home / "sub" / "state_5.sqlite"});
    EXPECT_FALSE(probe.defaultHomeWorker(host, install.cli, install.home));
}

TEST(CodexDesktopWorkerProbeTests, StateDatabaseNames) {
    Installation install;
    const CodexDesktopWorkerProbe probe;
    struct Case {
        const char* name;
        bool counts;
    };
    // Names that are not state databases are ignored; only state_<digits>.sqlite counts.
    const Case cases[] = {{"state_12.sqlite", true},
                          {"state_.sqlite", false},
                          {"state_1a.sqlite", false},
                          {"tstate_1.sqlite", false},
                          {"state_1.sqlite-wal", false}};
    for (const auto& testCase : cases) {
        SpawnedProcesses processes;
        processes.spawn(install.cli, {install.session, install.home / testCase.name});
        EXPECT_EQ(probe.defaultHomeWorker(::getpid(), install.cli, install.home).has_value(), testCase.counts)
            << testCase.name;
    }
}

// A process table of our own for the bounds no real tree here can show: many
// children, another user, a re-parented child.
struct FakeTable {
    testing::TemporaryDirectory directory{"tessory-proc"};
    fs::path root = directory.path();
    fs::path cli = "/opt/ChatGPT/resources/codex";
    fs::path home = "/home/ada/.codex";
    pid_t host = 100;

    FakeTable() { testing::writeFixtureFile(root / "stat", "cpu  1 2 3\nbtime 1700000000\n"); }

    void process(pid_t pid, pid_t parent, uid_t uid, const fs::path& exe, const std::vector<std::string>& files) {
        const auto folder = root / std::to_string(pid);
        fs::create_directories(folder / "fd");
        testing::writeFixtureFile(folder / "stat",
                                  std::to_string(pid) + " (co de) S " + std::to_string(parent) +
                                      " 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12345 0 0\n");
        const auto id = std::to_string(uid);
        testing::writeFixtureFile(folder / "status",
                                  "Name:\tcodex\nUid:\t" + id + "\t" + id + "\t" + id + "\t" + id + "\n");
        fs::create_symlink(exe, folder / "exe");
        int descriptor = 0;
        for (const auto& file : files) fs::create_symlink(file, folder / "fd" / std::to_string(descriptor++));
    }
    void children(const std::vector<pid_t>& pids) {
        fs::create_directories(root / std::to_string(host) / "task" / std::to_string(host));
        std::string list;
        for (const auto pid : pids) list += std::to_string(pid) + " ";
        testing::writeFixtureFile(root / std::to_string(host) / "task" / std::to_string(host) / "children", list);
    }
    std::vector<std::string> workerFiles() const {
        return {"/dev/null", "socket:[123]", home.string() + "/sessions/a/b/c.jsonl",
                home.string() + "/state_3.sqlite"};
    }
};

TEST(CodexDesktopWorkerProbeTests, BoundsOfTheProcessTable) {
    const auto me = ::getuid();
    {
        FakeTable table;
        table.process(200, table.host, me, table.cli, table.workerFiles());
        table.children({200});
        const CodexDesktopWorkerProbe probe(table.root);
        const auto found = probe.defaultHomeWorker(table.host, table.cli, table.home);
        ASSERT_TRUE(found);
        // Start time: boot time plus 12345 ticks.
        const auto hertz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
        EXPECT_EQ(*found,
                  (CodexDesktopWorker{200, 1'700'000'000 + 12345 / hertz, (12345 % hertz) * 1'000'000 / hertz}));
    }
    {
        // 127 children are read; 128 are not trusted to be the whole list.
        for (const auto count : {127, 128}) {
            FakeTable table;
            std::vector<pid_t> pids;
            for (pid_t pid = 1000; pid < 1000 + count; ++pid) pids.push_back(pid);
            table.process(1000, table.host, me, table.cli, table.workerFiles());
            table.children(pids);
            EXPECT_EQ(
                CodexDesktopWorkerProbe(table.root).defaultHomeWorker(table.host, table.cli, table.home).has_value(),
                count == 127);
        }
    }
    {
        FakeTable table;
        table.process(200, table.host, me + 1, table.cli, table.workerFiles());
        table.children({200});
        EXPECT_FALSE(CodexDesktopWorkerProbe(table.root).defaultHomeWorker(table.host, table.cli, table.home))
            << "another user";
    }
    {
        FakeTable table;
        table.process(200, 1, me, table.cli, table.workerFiles());
        table.children({200});
        EXPECT_FALSE(CodexDesktopWorkerProbe(table.root).defaultHomeWorker(table.host, table.cli, table.home))
            << "re-parented";
    }
    {
        // 2047 descriptors are read; 2048 are not.
        for (const std::size_t count : {2047u, 2048u}) {
            FakeTable table;
            auto files = table.workerFiles();
            while (files.size() < count) files.push_back("/dev/null");
            table.process(200, table.host, me, table.cli, files);
            table.children({200});
            EXPECT_EQ(
                CodexDesktopWorkerProbe(table.root).defaultHomeWorker(table.host, table.cli, table.home).has_value(),
                count == 2047);
        }
    }
    {
        // A deleted executable carries the kernel's suffix and matches nothing.
        FakeTable table;
        table.process(200, table.host, me, table.cli.string() + " (deleted)", table.workerFiles());
        table.children({200});
        EXPECT_FALSE(CodexDesktopWorkerProbe(table.root).defaultHomeWorker(table.host, table.cli, table.home));
    }
}

} // namespace
} // namespace tessory::app
