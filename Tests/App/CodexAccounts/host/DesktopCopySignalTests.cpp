// A quit signal reaches exactly the copy the census saw: the process is held
// by a pidfd and confirmed again (executable, start time) before the signal,
// so a pid taken over by another process is never signalled.

#include "CodexAccounts/host/DesktopCopySignal.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

extern char** environ;

namespace tessory::app {
namespace {

using DesktopCopySignalOutcome = DesktopCopySignalOutcome;
using namespace std::chrono_literals;

// A child running /bin/sleep, as the census sees it; killed and reaped at the end.
struct SleepingChild {
    SleepingChild() {
        const std::filesystem::path program = std::filesystem::canonical("/bin/sleep");
        char* arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        // posix_spawn returns once the child runs the new program.
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) pid = -1;
        for (const auto& found : DesktopProcessCensus::runningCopies({program.native()})) {
            if (found.pid == pid) copy = found;
        }
    }
    ~SleepingChild() {
        if (!reaped && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    int endingSignal() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    pid_t pid = -1;
    DesktopRunningCopy copy;
    bool reaped = false;
};

TEST(DesktopCopySignalTests, OnlyTheConfirmedCopyIsSignalled) {
    SleepingChild child;
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(child.copy.pid, child.pid) << "the census does not see the child as a copy";

    struct Case {
        const char* name;
        DesktopRunningCopy seen;
    };
    auto laterStart = child.copy;
    laterStart.launchedAt += 1s;
    auto otherExecutable = child.copy;
    otherExecutable.executable = "/usr/bin/other";
    for (const auto& [name, seen] : {Case{"another start time", laterStart}, Case{"another executable", otherExecutable}}) {
        EXPECT_EQ(signalRunningCopy(seen, SIGTERM), DesktopCopySignalOutcome::changed) << name;
        EXPECT_TRUE(child.alive()) << name << ": a process that is not the copy was signalled";
    }

    EXPECT_EQ(signalRunningCopy(child.copy, SIGTERM), DesktopCopySignalOutcome::delivered);
    EXPECT_EQ(child.endingSignal(), SIGTERM);
    // Reaped: the pid names no process (or, at worst, a newcomer with another start time).
    EXPECT_NE(signalRunningCopy(child.copy, SIGTERM), DesktopCopySignalOutcome::delivered);
}

TEST(DesktopCopySignalTests, AnEndedCopyIsGone) {
    SleepingChild child;
    ASSERT_EQ(child.copy.pid, child.pid);
    ::kill(child.pid, SIGKILL);
    // Not reaped yet: a zombie is no copy to signal.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(signalRunningCopy(child.copy, SIGTERM), DesktopCopySignalOutcome::gone);
    EXPECT_EQ(child.endingSignal(), SIGKILL);
    EXPECT_EQ(signalRunningCopy(child.copy, SIGTERM), DesktopCopySignalOutcome::gone);
}

} // namespace
} // namespace tessory::app
