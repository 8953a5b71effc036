/*
 * Checks the process-table readers against real processes and against a small tree of files laid
 * out like /proc. Most tests start a child, read it back by pid while its state is known, and
 * compare the result with what the test itself set up or asked the kernel. Children are held in
 * place by a long sleep, an unreaped exit or a pipe, so the readings are made before the child is
 * released. Readers that take a bound must fail when it is exceeded, not return a shortened list.
 */
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Runs the executable ("sleep 100") and calls inspect while it runs; then ends it.
void whileRunning(const std::filesystem::path& executable, const std::function<void(pid_t)>& inspect) {
    // The stop is requested from inside onStart, after inspect has returned, so the child is still
    // running for the whole inspection. A failed ASSERT inside inspect returns from that lambda
    // alone, so the stop is requested even then and the test does not wait out the 100 seconds.
    std::stop_source stop;
    ProcessRequest request;
    request.executable = executable;
    request.arguments = {"100"};
    request.onStart = [&](pid_t pid) {
        inspect(pid);
        stop.request_stop();
    };
    const auto result = runProcess(request, stop.get_token(), SystemClock::shared());
    // Tells a child ended by the stop from one that ended by itself, in which case the inspection
    // could have looked at a process already gone.
    EXPECT_TRUE(result.cancelled);
}

TEST(ProcessTableTests, FindsAChildByItsResolvedExecutableNotByItsName) {
    whileRunning("/bin/sleep", [](pid_t pid) {
        const auto executable = readProcessExecutable(pid);
        ASSERT_TRUE(executable);
        // The reader reports the resolved file, so the expected path has to be resolved too: where
        // /bin is a link, the answer is /usr/bin/sleep.
        EXPECT_EQ(executable->path, std::filesystem::canonical("/bin/sleep"));
        EXPECT_FALSE(executable->deleted);
        // Asked by a path through a symbolic link (/bin -> usr/bin on merged systems).
        EXPECT_TRUE(contains(processesWithExecutable("/bin/sleep"), pid));
        EXPECT_TRUE(contains(processesWithExecutable("/usr/bin/../bin/sleep"), pid));
        EXPECT_FALSE(contains(processesWithExecutable("/bin/cat"), pid));
        EXPECT_TRUE(isProcessAlive(pid));
        EXPECT_TRUE(contains(listProcessIds(), pid));
    });
}

TEST(ProcessTableTests, ReadsStateOwnerAndStartTime) {
    // Taken before the child exists, so it is the lower bound for its start. A start rounded down
    // to its tick can come out up to 10 ms earlier than this, which the 20 ms of slack below
    // absorbs.
    const auto before = SystemClock::shared().continuous();
    whileRunning("/bin/sleep", [&](pid_t pid) {
        const auto status = readProcessStatus(pid);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->pid, pid);
        EXPECT_FALSE(status->isZombie());
        EXPECT_EQ(status->effectiveUserId, ::geteuid());
        EXPECT_EQ(status->realUserId, ::getuid());
        // Start times have clock-tick resolution (10 ms at 100 Hz).
        EXPECT_GE(status->startedSinceBoot, before - std::chrono::milliseconds(20));
        EXPECT_LE(status->startedSinceBoot, SystemClock::shared().continuous());
    });
}

TEST(ProcessTableTests, ReportsADeletedExecutableWithoutTheKernelSuffix) {
    // The path is made canonical before use because it is compared with what the kernel reports. A
    // temporary directory reached through a symbolic link would otherwise make the comparisons
    // fail.
    TemporaryDirectory directory;
    // A name that itself ends in the kernel's marker must not be taken for it.
    const auto copy = std::filesystem::canonical(directory.path()) / "sleeper (deleted)";
    std::filesystem::copy_file("/bin/sleep", copy);
    whileRunning(copy, [&](pid_t pid) {
        auto executable = readProcessExecutable(pid);
        ASSERT_TRUE(executable);
        EXPECT_EQ(executable->path, copy);
        EXPECT_FALSE(executable->deleted);
        EXPECT_TRUE(contains(processesWithExecutable(copy), pid));

        // So far the link read "sleeper (deleted)" for a file that exists, so the ending alone
        // proves nothing. After the removal the kernel adds its own marker, giving "sleeper
        // (deleted) (deleted)"; exactly one is to be cut off, which leaves the same path as
        // before.
        std::filesystem::remove(copy);
        executable = readProcessExecutable(pid);
        ASSERT_TRUE(executable);
        EXPECT_EQ(executable->path, copy);
        EXPECT_TRUE(executable->deleted);
        EXPECT_FALSE(contains(processesWithExecutable(copy), pid)) << "a deleted executable never matches";
        EXPECT_TRUE(isProcessAlive(pid));
    });
}

TEST(ProcessTableTests, AZombieIsNotAliveAndAReapedProcessIsGone) {
    pid_t pid = 0;
    // posix_spawn takes pointers to non-const char, so the arguments live in local arrays, not in
    // string literals.
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    char* envp[] = {nullptr};
    ASSERT_EQ(::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, envp), 0);
    // WEXITED waits until the child has exited, and WNOWAIT leaves it unreaped. Its pid and its
    // table entry therefore stay until the waitpid below, which gives the readings a zombie that
    // cannot vanish in between.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0); // now a zombie

    EXPECT_FALSE(isProcessAlive(pid));
    const auto status = readProcessStatus(pid);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isZombie());
    // A zombie still has a status but no longer a program image, so this reading fails with ENOENT
    // while the one above succeeds.
    const auto executable = readProcessExecutable(pid);
    ASSERT_FALSE(executable);
    EXPECT_EQ(executable.error(), ENOENT);

    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(isProcessAlive(pid));
    EXPECT_FALSE(readProcessStatus(pid));
    // Neither number names a single process: to kill(), 0 means the caller's process group and -1
    // everything the caller may signal. They must count as not alive.
    EXPECT_FALSE(isProcessAlive(0));
    EXPECT_FALSE(isProcessAlive(-1));
}

TEST(ProcessTableTests, ListsThisProcessInOrder) {
    const auto pids = listProcessIds();
    EXPECT_TRUE(contains(pids, ::getpid()));
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    const auto running = listProcessExecutables();
    const auto self = std::find_if(running.begin(), running.end(), [](const auto& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, running.end());
    // Compared with the link text itself, which is the same source the listing describes.
    EXPECT_EQ(self->executable.path, std::filesystem::read_symlink("/proc/self/exe"));
}

TEST(ProcessTableTests, ReadsTheParentAndAStartTimeThatIsTheSameOnEveryReading) {
    const auto boot = readBootTime();
    ASSERT_TRUE(boot);
    whileRunning("/bin/sleep", [&](pid_t pid) {
        const auto first = readProcessStatus(pid);
        const auto second = readProcessStatus(pid);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->parentPid, ::getpid());
        // Ticks are the raw value from the table, so they must match exactly. The wall-clock start
        // is derived from them and the boot time, and the check below reads the boot time afresh
        // to show that the result does not drift between readings.
        EXPECT_EQ(first->startTicks, second->startTicks);
        const auto started = processStartTime(*first, *boot);
        EXPECT_EQ(started, processStartTime(*second, *readBootTime()));
        // Boot time is whole seconds, so the start is within a second or two of now.
        const auto now = SystemClock::shared().wallNow();
        EXPECT_LE(started, now + std::chrono::seconds(2));
        EXPECT_GE(started, now - std::chrono::seconds(5));
    });
}

TEST(ProcessTableTests, KeepsTheExactLinkBytesOfADeletedExecutable) {
    // The name below is written as two adjacent literals because a hex escape takes every hex
    // digit after it: in one literal the two letters "ee" would become part of the escape.
    TemporaryDirectory directory;
    // Not UTF-8: the bytes are passed on, never decoded.
    const auto copy = std::filesystem::canonical(directory.path()) / std::string("sl\xff" "eep");
    std::filesystem::copy_file("/bin/sleep", copy);
    whileRunning(copy, [&](pid_t pid) {
        // Removing the name does not free the file while the child runs from it, so its link and
        // its mappings can still be read.
        std::filesystem::remove(copy);
        const auto executable = readProcessExecutable(pid);
        ASSERT_TRUE(executable);
        EXPECT_TRUE(executable->deleted);
        // Two views of one link: linkBytes keeps the kernel's marker as it was read, while path
        // has it removed.
        EXPECT_EQ(executable->linkBytes, copy.native() + " (deleted)");
        EXPECT_EQ(executable->path.native(), copy.native());

        // Under load the first reading may come before the loader's own
        // mappings; the executable's code shows within a bounded wait.
        auto mappings = readProcessMappings(pid);
        // Captures mappings by reference, so after each new reading it searches the new list. An
        // iterator from an earlier list must not be kept across that assignment.
        const auto findText = [&] {
            return std::find_if(mappings->begin(), mappings->end(), [&](const ProcessMapping& mapping) {
                return mapping.executable && mapping.path == copy.native();
            });
        };
        // At most 100 pauses of 10 ms, about a second. The order of the conditions matters:
        // mappings is tested before findText dereferences it, so a failed reading ends the loop
        // and is reported by the ASSERT after it.
        for (int round = 0; round < 100 && mappings && findText() == mappings->end(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            mappings = readProcessMappings(pid);
        }
        ASSERT_TRUE(mappings) << mappings.error();
        const auto text = findText();
        ASSERT_NE(text, mappings->end()) << "the executable's code is still mapped";
        // The mapping's path was matched without the marker, so the deletion shows only in this
        // flag.
        EXPECT_TRUE(text->deletedMark);
        EXPECT_NE(text->inode, 0u);
    });
}

TEST(ProcessTableTests, ReadsMappingsInAddressOrderWithTheirBackingFiles) {
    const auto mappings = readProcessMappings(::getpid());
    ASSERT_TRUE(mappings) << mappings.error();
    ASSERT_FALSE(mappings->empty());
    EXPECT_TRUE(std::is_sorted(mappings->begin(), mappings->end(),
                               [](const auto& a, const auto& b) { return a.start < b.start; }));
    const auto self = std::filesystem::read_symlink("/proc/self/exe").native();
    struct stat status {};
    // Gives the inode and device to compare with, so a mapping must agree with the file itself and
    // not just with its path.
    ASSERT_EQ(::stat(self.c_str(), &status), 0);
    const bool mapsSelf = std::any_of(mappings->begin(), mappings->end(), [&](const ProcessMapping& mapping) {
        return mapping.executable && mapping.path == self && mapping.inode == status.st_ino &&
            mapping.device == status.st_dev && !mapping.deletedMark;
    });
    EXPECT_TRUE(mapsSelf);
    // Anonymous memory has no backing file: it must be listed too, with inode 0 and an empty path.
    EXPECT_TRUE(std::any_of(mappings->begin(), mappings->end(),
                            [](const ProcessMapping& mapping) { return mapping.inode == 0 && mapping.path.empty(); }));
}

TEST(ProcessTableTests, ReadsDescriptorLinksAsTheirBytes) {
    TemporaryDirectory directory;
    const auto file = std::filesystem::canonical(directory.path()) / "open file";
    UniqueFd open(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(open);
    auto links = readProcessDescriptorLinks(::getpid());
    ASSERT_TRUE(links) << links.error();
    EXPECT_TRUE(std::is_sorted(links->begin(), links->end(),
                               [](const auto& a, const auto& b) { return a.descriptor < b.descriptor; }));
    // Matches the descriptor number and the target together; the space in the file name must come
    // through unchanged.
    EXPECT_NE(std::find(links->begin(), links->end(), ProcessDescriptorLink{open.get(), file.native()}), links->end());

    // The descriptor stays open, so its link remains and gains the marker. Here the marker is kept
    // in the target, as the raw bytes, with no separate flag.
    std::filesystem::remove(file);
    links = readProcessDescriptorLinks(::getpid());
    ASSERT_TRUE(links);
    EXPECT_NE(std::find(links->begin(), links->end(), ProcessDescriptorLink{open.get(), file.native() + " (deleted)"}),
              links->end());
}

TEST(ProcessTableTests, ReadsTheArgumentsAndTheEnvironmentAProcessStartedWith) {
    // A shell waiting on a pipe we hold, its last argument empty.
    int input[2];
    // The shell's read ends when the last write end is closed. O_CLOEXEC keeps the child from
    // carrying its own copy of input[1] through exec; it keeps just descriptor 0, made by the
    // dup2. Closing input[1] here is then enough to end it, and the waitpid after it returns.
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    char program[] = "/bin/sh";
    char script[] = "-c";
    char wait[] = "read line";
    char name[] = "sh";
    char empty[] = "";
    // After -c and its script, "sh" becomes $0 and the empty string $1. In the kernel's
    // NUL-terminated form the block ends in two NULs, so a reader that drops trailing empties
    // would return four arguments, not five.
    char* argv[] = {program, script, wait, name, empty, nullptr};
    char variable[] = "TESSORY_PROBE=1";
    char* envp[] = {variable, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program, &actions, nullptr, argv, envp), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // Until its exec is over: the environment shown.
    auto environment = readProcessEnvironment(pid);
    // Up to 5000 tries, 1 ms apart. An empty list means the new image is not in place yet; a
    // failed reading ends the loop at once and is caught by the ASSERT. The arguments are read
    // only after this, so they are the shell's own.
    for (int attempt = 0; attempt < 5000 && environment && environment->empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        environment = readProcessEnvironment(pid);
    }
    ASSERT_TRUE(environment);
    EXPECT_EQ(*environment, std::vector<std::string>{"TESSORY_PROBE=1"});
    EXPECT_EQ(environmentValue(*environment, "TESSORY_PROBE"), "1");
    const auto arguments = readProcessArguments(pid);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, (std::vector<std::string>{"/bin/sh", "-c", "read line", "sh", ""})) << "an empty argument is kept";
    ::close(input[1]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(readProcessArguments(pid).error(), ENOENT);
    EXPECT_EQ(readProcessEnvironment(pid).error(), ENOENT);
    // This process's own arguments do not fit a bound of 1, and the answer is an error, not a cut
    // list.
    EXPECT_EQ(readProcessArguments(::getpid(), 1).error(), EFBIG);
}

TEST(ProcessTableTests, EveryReadingStopsAtItsBound) {
    // This reader reports an exceeded bound by throwing; the two below return EFBIG as an error
    // value.
    EXPECT_THROW(listProcessIds(1), ProcessError);
    const auto mappings = readProcessMappings(::getpid(), 1);
    ASSERT_FALSE(mappings);
    EXPECT_EQ(mappings.error(), EFBIG);
    const auto links = readProcessDescriptorLinks(::getpid(), 1);
    ASSERT_FALSE(links);
    EXPECT_EQ(links.error(), EFBIG);
    // A process that is gone.
    EXPECT_EQ(readProcessMappings(0x3fffffff).error(), ENOENT);
    // The number lies above the highest pid Linux hands out (4194304), so no running process can
    // have it.
    EXPECT_EQ(readProcessDescriptorLinks(0x3fffffff).error(), ENOENT);
}

} // namespace
} // namespace tessory::platform

namespace tessory::platform {
namespace {

// Children of this process running "sleep 100", killed and reaped at the end.
struct SleepingChildren {
    std::vector<pid_t> pids;
    explicit SleepingChildren(int count) {
        for (int index = 0; index < count; ++index) {
            char program[] = "/bin/sleep";
            char seconds[] = "100";
            char* argv[] = {program, seconds, nullptr};
            pid_t pid = -1;
            EXPECT_EQ(::posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
            pids.push_back(pid);
        }
    }
    ~SleepingChildren() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(ProcessTableTests, ListsTheDirectChildrenWithinItsBound) {
    SleepingChildren children(3);
    auto listed = readChildProcessIds(::getpid(), 64);
    ASSERT_TRUE(listed) << listed.error();
    // Checks membership, not equality, so other children of the test process do no harm.
    for (const pid_t pid : children.pids) EXPECT_TRUE(contains(*listed, pid)) << pid;
    // A child has no children of its own; a grandchild is not a child.
    listed = readChildProcessIds(children.pids.front(), 64);
    ASSERT_TRUE(listed);
    // No children is a success with an empty list; a process that does not exist is an error, as
    // checked further down.
    EXPECT_TRUE(listed->empty());

    // The bound is 2 while at least three children exist, so the listing must fail.
    const auto bounded = readChildProcessIds(::getpid(), children.pids.size() - 1);
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error(), EFBIG);
    EXPECT_EQ(readChildProcessIds(0x3fffffff, 64).error(), ENOENT);
    EXPECT_EQ(readChildProcessIds(-1, 64).error(), EINVAL);
}

TEST(ProcessTableTests, ReadsAProcessTableBelowAnotherRoot) {
    TemporaryDirectory directory;
    const auto root = directory.path();
    // Two threads, each with its own children; the second lists one that does not parse.
    std::filesystem::create_directories(root / "7" / "task" / "7");
    std::filesystem::create_directories(root / "7" / "task" / "9");
    tessory::testing::writeFixtureFile(root / "stat", "cpu  1 2 3\nbtime 1700000000\n");
    tessory::testing::writeFixtureFile(root / "7" / "task" / "7" / "children", "12 10 ");
    tessory::testing::writeFixtureFile(root / "7" / "task" / "9" / "children", "11\n");
    // The name is "a) b", so the fields have to be counted from the last closing bracket. Cutting
    // at the first would shift them all: the parent would not be 1, nor the 22nd field, the start
    // in ticks, 250.
    tessory::testing::writeFixtureFile(root / "7" / "stat", "7 (a) b) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 250 0 0\n");
    // The first Uid number is the real user and the second the effective one; 5 and 6 differ so
    // that a mix-up shows.
    tessory::testing::writeFixtureFile(root / "7" / "status", "Name:\ta\nUid:\t5\t6\t6\t6\n");
    std::filesystem::create_directories(root / "7" / "fd");
    // Descriptor 4 is made before 3, yet the result is expected in descriptor order. The targets
    // need not exist, as only the text of the links is read.
    std::filesystem::create_symlink("/some/file", root / "7" / "fd" / "4");
    std::filesystem::create_symlink("pipe:[88]", root / "7" / "fd" / "3");
    std::filesystem::create_symlink("/opt/x/codex", root / "7" / "exe");

    const auto children = readChildProcessIds(7, 8, root);
    ASSERT_TRUE(children) << children.error();
    // Children keep the order of the files, 12 before 10, with the second thread's 11 after them.
    // Unlike listProcessIds, nothing is sorted.
    EXPECT_EQ(*children, (std::vector<pid_t>{12, 10, 11}));
    // The bound covers all threads together: the first thread's two children just fit, and the 11
    // of the second goes over.
    EXPECT_EQ(readChildProcessIds(7, 2, root).error(), EFBIG);

    const auto status = readProcessStatus(7, root);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->parentPid, 1);
    EXPECT_EQ(status->realUserId, 5u);
    EXPECT_EQ(status->effectiveUserId, 6u);
    EXPECT_EQ(status->startTicks, 250u);
    EXPECT_EQ(readBootTime(root).value(), std::chrono::seconds(1'700'000'000));
    EXPECT_EQ(readProcessExecutable(7, root).value().linkBytes, "/opt/x/codex");
    const auto links = readProcessDescriptorLinks(7, 8, root, UnreadableDescriptorTarget::skip);
    ASSERT_TRUE(links);
    EXPECT_EQ(*links, (std::vector<ProcessDescriptorLink>{{3, "pipe:[88]"}, {4, "/some/file"}}));

    // One bad entry fails the whole reading, although 12, 10 and 11 parse, so a caller never takes
    // a partial list for a complete one.
    tessory::testing::writeFixtureFile(root / "7" / "task" / "9" / "children", "11 x\n");
    EXPECT_EQ(readChildProcessIds(7, 8, root).error(), EPROTO);
}

} // namespace
} // namespace tessory::platform
