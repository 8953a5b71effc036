/*
 * Runs small real programs through runProcess and checks the captured streams, the exit status,
 * the limits, the time-outs, cancellation and the refused requests. Most tests build a
 * ProcessRequest, directly or with shell(), run it to its end and look only at the ProcessResult.
 * Time-out tests pass a clock of their own, so that hours go by without waiting. Tests about
 * descendants have the script report a pid, through its output or a file, and then check that this
 * process ends.
 */
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <thread>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;
using tessory::testing::errorOf;
using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The "sh" after the script becomes $0, so the first entry of `extra` is "$1" in the script. Paths
// passed that way need no quoting into the script text. PATH is set because the child gets only
// the environment given here.
ProcessRequest shell(std::string script, std::vector<std::string> extra = {}) {
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", std::move(script), "sh"};
    request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    return request;
}

// Runs `shell("exit 0")` changed by `change`: the ProcessError it throws, if
// any, after checking that it threw before anything started.
std::optional<ProcessError> errorBeforeStart(const std::function<void(ProcessRequest&)>& change, const char* what) {
    // The request is valid before `change`, so an error can only come from what `change` did.
    auto request = shell("exit 0");
    change(request);
    bool started = false;
    request.onStart = [&](pid_t) { started = true; };
    auto error = errorOf<ProcessError>([&] { runProcess(request, {}, SystemClock::shared()); });
    EXPECT_FALSE(started) << what;
    return error;
}

// Uptime stands still until the child has signalled readiness (a file it
// creates), then jumps an hour ahead and stays there: the time-out fires at a
// known moment without the test waiting on real time.
class ClockThatJumpsWhenReady final : public Clock {
public:
    explicit ClockThatJumpsWhenReady(std::filesystem::path marker) : marker_(std::move(marker)) {}
    WallTime wallNow() const override { return WallTime{}; }
    std::chrono::nanoseconds uptime() const override {
        // The first reading is the runner's start, taken after the spawn: a fast
        // child may already have made the marker, which must not move the start.
        if (!started_.exchange(true)) return 0h;
        // The marker stays in place for the whole run, so uptime never goes back. With a time-out
        // of 1s, the first reading that finds the file is already past it.
        return std::filesystem::exists(marker_) ? 1h : 0h;
    }
    // Both clocks move together, so the tests do not depend on which of the two the runner reads.
    std::chrono::nanoseconds continuous() const override { return uptime(); }

private:
    std::filesystem::path marker_;
    // Atomic, so that exactly one reading counts as the first even if several threads read the
    // clock; mutable because readings are const.
    mutable std::atomic<bool> started_{false};
};

// Every reading is an hour later than the one before.
class ClockThatRaces final : public Clock {
public:
    WallTime wallNow() const override { return WallTime{}; }
    // fetch_add returns the old value, so the readings are 0h, 1h, 2h and so on: any time-out
    // shorter than an hour has passed by the second one.
    std::chrono::nanoseconds uptime() const override { return readings_.fetch_add(1) * 1h; }
    std::chrono::nanoseconds continuous() const override { return uptime(); }

private:
    mutable std::atomic<int> readings_{0};
};

// Waits for an event (the process's end), not for a time: a pidfd becomes
// readable when the process exits. The bound only keeps a broken run finite.
bool endsSoon(pid_t pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process is gone already, which counts as ended. Any other error means
    // nothing could be watched.
    if (pidfd < 0) return errno == ESRCH;
    pollfd descriptor{pidfd, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, 10'000);
    ::close(pidfd);
    // A poll that timed out or was interrupted does not return 1; the process table then decides.
    return ready == 1 || !isProcessAlive(pid);
}

// stol stops at the newline that echo adds and throws when there is no number, so a script that
// failed to report ends the test.
pid_t readPid(const std::string& contents) { return static_cast<pid_t>(std::stol(contents)); }

TEST(ProcessRunnerTests, CapturesBothStreamsAndTheExitStatus) {
    const auto result = runProcess(shell("printf out; printf err >&2; exit 7"), {}, SystemClock::shared());
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_FALSE(result.terminatingSignal);
    EXPECT_EQ(text(result.standardOutput), "out");
    EXPECT_EQ(text(result.standardError), "err");
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunnerTests, ReportsTheTerminatingSignal) {
    // $$ is the shell itself, so the runner's direct child dies of the signal, and the result
    // carries a signal in place of an exit code.
    const auto result = runProcess(shell("kill -USR1 $$"), {}, SystemClock::shared());
    EXPECT_FALSE(result.exitCode);
    EXPECT_EQ(result.terminatingSignal, SIGUSR1);
    EXPECT_FALSE(result.timedOut);
}

TEST(ProcessRunnerTests, PassesArgumentsVerbatimWithoutAShell) {
    ProcessRequest request;
    request.executable = "/usr/bin/printf";
    // printf repeats its format for each argument left, so each one comes back followed by a bar;
    // the empty one adds only the last bar. A shell in between would have expanded $HOME, * and
    // `id`.
    request.arguments = {"%s|", "a b", "$HOME", "*", ";", "`id`", ""};
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_EQ(text(result.standardOutput), "a b|$HOME|*|;|`id`||");
    EXPECT_TRUE(result.succeeded());
}

TEST(ProcessRunnerTests, TheChildSeesExactlyTheGivenEnvironment) {
    ::setenv("TESSORY_PARENT_ONLY", "leak", 1);
    ProcessRequest request;
    request.executable = "/usr/bin/env";
    // With no environment given, env prints nothing: neither the variable set above nor the test's
    // own PATH is inherited.
    EXPECT_EQ(text(runProcess(request, {}, SystemClock::shared()).standardOutput), "");
    request.environment = {{"CODEX_HOME", "/tmp/a b"}, {"GIT_TERMINAL_PROMPT", "0"}};
    EXPECT_EQ(text(runProcess(request, {}, SystemClock::shared()).standardOutput),
              "CODEX_HOME=/tmp/a b\nGIT_TERMINAL_PROMPT=0\n");
    ::unsetenv("TESSORY_PARENT_ONLY");
}

TEST(ProcessRunnerTests, StartsInTheGivenWorkingFolder) {
    TemporaryDirectory directory;
    ProcessRequest request;
    request.executable = "/bin/pwd";
    request.workingDirectory = directory.path();
    const auto result = runProcess(request, {}, SystemClock::shared());
    // pwd prints the path with symbolic links resolved, and the temporary folder may lie behind
    // one.
    EXPECT_EQ(text(result.standardOutput), std::filesystem::canonical(directory.path()).string() + "\n");
}

TEST(ProcessRunnerTests, FeedsStandardInputLargerThanAPipeWhileReadingTheOutput) {
    // cat writes back while it is fed: a runner that wrote all input before
    // reading would block both sides once the pipes fill.
    ProcessRequest request;
    request.executable = "/bin/cat";
    // Several megabytes are far more than a pipe holds, and the odd 17 bytes keep the end off a
    // round block size.
    request.standardInput = secureRandomBytes(3 * 1024 * 1024 + 17);
    // Must stay above the input size, or the echoed bytes would be cut and the comparison would
    // fail.
    request.standardOutput.limit = 4 * 1024 * 1024;
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_TRUE(result.succeeded());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(result.standardOutput == *request.standardInput);
}

TEST(ProcessRunnerTests, WithoutInputTheChildReadsEndOfFile) {
    ProcessRequest request;
    request.executable = "/bin/cat";
    // cat ends only at end of file. Given an open standard input that nobody writes to, this call
    // would not return.
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.standardOutput.empty());
}

TEST(ProcessRunnerTests, AChildThatStopsReadingItsInputDoesNotRaiseSigpipeHere) {
    ProcessRequest request;
    request.executable = "/usr/bin/head";
    request.arguments = {"-c", "3"};
    // Far more than a pipe can take, so the runner is still writing when head has its three bytes
    // and exits, and a later write meets a closed pipe.
    request.standardInput = Bytes(8 * 1024 * 1024, 'x');
    const auto result = runProcess(request, {}, SystemClock::shared());
    // Input the child did not want is no failure; its exit status decides.
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(text(result.standardOutput), "xxx");
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the SIGPIPE of the failed write must be consumed";
}

TEST(ProcessRunnerTests, KeepsOutputUpToTheLimitAndNeverBlocksTheChild) {
    struct Case {
        std::size_t produced;
        std::size_t limit;
        bool truncated;
    };
    // 1025 bytes against 1024 is the smallest cut, and nothing produced against a limit of 0 is no
    // cut. With ten megabytes the runner must go on reading what it drops, or head would block on
    // a full pipe and never exit.
    for (const auto& [produced, limit, truncated] :
         {Case{1024, 1024, false}, Case{1025, 1024, true}, Case{0, 0, false}, Case{10 * 1024 * 1024, 1024, true}}) {
        ProcessRequest request;
        request.executable = "/usr/bin/head";
        request.arguments = {"-c", std::to_string(produced), "/dev/zero"};
        request.standardOutput.limit = limit;
        const auto result = runProcess(request, {}, SystemClock::shared());
        SCOPED_TRACE(std::to_string(produced) + " bytes, limit " + std::to_string(limit));
        EXPECT_EQ(result.exitCode, 0) << "the child finished writing";
        EXPECT_EQ(result.standardOutput.size(), std::min(produced, limit));
        EXPECT_EQ(result.standardOutputTruncated, truncated);
        // Cut output alone makes a run unsuccessful, even with exit code 0.
        EXPECT_EQ(result.succeeded(), !truncated);
    }
}

TEST(ProcessRunnerTests, CapsStandardErrorSeparately) {
    auto request = shell("head -c 100 /dev/zero >&2; printf ok");
    // Only standard error gets the small limit: 10 of its 100 bytes are kept, while standard
    // output arrives whole.
    request.standardError.limit = 10;
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_EQ(result.standardError.size(), 10u);
    EXPECT_TRUE(result.standardErrorTruncated);
    EXPECT_FALSE(result.standardOutputTruncated);
    EXPECT_EQ(text(result.standardOutput), "ok");
}

TEST(ProcessRunnerTests, DiscardedStreamsGoToTheNullDevice) {
    // /dev/stdout and /dev/stderr lead to the child's own descriptors, and a pipe is no character
    // device. The answer comes back as the exit code, since neither stream is captured.
    auto request = shell("printf out; printf err >&2; test -c /dev/stdout && test -c /dev/stderr");
    request.standardOutput.capture = false;
    request.standardError.capture = false;
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.empty());
    EXPECT_TRUE(result.standardError.empty());
}

TEST(ProcessRunnerTests, CanEndAChildWhoseOutputOverflows) {
    ProcessRequest request;
    request.executable = "/bin/cat";
    // This never ends by itself, so the call returns only if the runner ends the child once 4096
    // bytes are exceeded.
    request.arguments = {"/dev/zero"};
    request.standardOutput.limit = 4096;
    request.terminateWhenTruncated = true;
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_TRUE(result.terminatedForOutput);
    EXPECT_EQ(result.terminatingSignal, SIGTERM);
    EXPECT_EQ(result.standardOutput.size(), 4096u);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunnerTests, ATimeOutTerminatesTheChild) {
    ClockThatRaces clock;
    ProcessRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"100"};
    request.timeout = 5s;
    const auto result = SystemProcessRunner(clock).run(request);
    EXPECT_TRUE(result.timedOut);
    ASSERT_TRUE(result.terminatingSignal);
    // Each reading adds an hour, so the grace can run out right after the time-out, and SIGKILL
    // may arrive before SIGTERM has taken effect. Either signal is a correct end.
    EXPECT_TRUE(*result.terminatingSignal == SIGTERM || *result.terminatingSignal == SIGKILL);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunnerTests, ATimeOutSendsSigtermFirstAndLetsTheChildFinish) {
    TemporaryDirectory directory;
    const auto ready = directory / "ready";
    // The trap is set before the marker appears, so the time-out cannot come too early for it. The
    // sleep runs in the background because a shell runs a trap only after its foreground command
    // has ended, while a signal interrupts wait at once.
    auto request = shell(R"(trap 'printf terminated; exit 0' TERM; : > "$1"; sleep 100 & wait)", {ready.string()});
    request.timeout = 1s;
    // The clock jumps once and then stands still, so no time passes after SIGTERM and the child is
    // free to finish its trap.
    request.terminationGrace = 10min; // never reached on this clock
    ClockThatJumpsWhenReady clock(ready);
    const auto result = runProcess(request, {}, clock);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(text(result.standardOutput), "terminated");
    EXPECT_FALSE(result.succeeded()) << "a timed-out run is no success, whatever its status";
}

TEST(ProcessRunnerTests, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
    TemporaryDirectory directory;
    const auto ready = directory / "ready";
    // An ignored signal stays ignored across exec, so sleep itself ignores SIGTERM. Here too the
    // trap comes before the marker.
    auto request = shell(R"(trap '' TERM; : > "$1"; exec sleep 100)", {ready.string()});
    request.timeout = 1s;
    // Zero, because the clock stands still after its jump: a longer grace would never run out, and
    // SIGKILL would never be sent.
    request.terminationGrace = 0s;
    ClockThatJumpsWhenReady clock(ready);
    const auto result = runProcess(request, {}, clock);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.terminatingSignal, SIGKILL);
}

TEST(ProcessRunnerTests, ATimeOutEndsTheWholeGroupAndLeavesNothingRunning) {
    TemporaryDirectory directory;
    // Both the clock's marker and the file that holds the pid. The script writes it under another
    // name and renames it, so the file never exists without the complete pid in it.
    const auto ready = directory / "grandchild";
    // The grandchild ignores SIGTERM before it reports: only the group's SIGKILL ends it.
    auto request = shell(R"(sh -c 'trap "" TERM; echo $$ > "$1.tmp"; mv "$1.tmp" "$1"; exec sleep 100' sh "$1" & wait)",
                         {ready.string()});
    request.timeout = 1s;
    request.terminationGrace = 0s;
    ClockThatJumpsWhenReady clock(ready);
    const auto result = runProcess(request, {}, clock);
    EXPECT_TRUE(result.timedOut);
    const pid_t grandchild = readPid(readFixtureFile(ready));
    // The grandchild is not a child of this process, so waitpid cannot be used on it; its end is
    // watched through a pidfd.
    EXPECT_TRUE(endsSoon(grandchild));
    EXPECT_FALSE(isProcessAlive(grandchild));
}

TEST(ProcessRunnerTests, StraysOfAChildThatExitedAreKilled) {
    // The shell exits at once, but its sleep stays in the group and holds the output pipe. Were it
    // left alive, the pipe would see no end of file for 100 seconds.
    const auto result = runProcess(shell("sleep 100 & echo $!"), {}, SystemClock::shared());
    EXPECT_EQ(result.exitCode, 0);
    const pid_t grandchild = readPid(text(result.standardOutput));
    EXPECT_TRUE(endsSoon(grandchild));
}

TEST(ProcessRunnerTests, ADescendantThatLeftTheGroupDoesNotHoldTheRunner) {
    TemporaryDirectory directory;
    // The leader exits only once the descendant has its own session and still
    // holds the output pipe.
    auto request =
        shell(R"(mkfifo "$1"; setsid sh -c 'echo $$ > "$1"; exec sleep 100' sh "$1" & read pid < "$1"; echo $pid)",
              {(directory / "fifo").string()});
    request.terminationGrace = 50ms;
    // The escaped sleep keeps the write end of the pipe open, so waiting for end of file would
    // take 100 seconds. The run has to return without it.
    const auto result = runProcess(request, {}, SystemClock::shared());
    EXPECT_EQ(result.exitCode, 0);
    // setsid gave it a group of its own, out of reach of signals to the child's group, so the test
    // kills it itself.
    const pid_t escaped = readPid(text(result.standardOutput));
    ::kill(escaped, SIGKILL);
    EXPECT_TRUE(endsSoon(escaped));
}

TEST(ProcessRunnerTests, CancellationTerminatesTheGroupLedByTheChild) {
    std::stop_source stop;
    ProcessRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"100"};
    pid_t started = 0;
    // The stop is requested inside the callback, so it arrives when the child certainly exists and
    // long before its 100 seconds are over.
    request.onStart = [&](pid_t pid) {
        started = pid;
        EXPECT_EQ(::getpgid(pid), pid) << "the child leads its own group";
        // If the child shared this group, a signal to the group would hit the test program too.
        EXPECT_NE(::getpgid(pid), ::getpgrp());
        stop.request_stop();
    };
    const auto result = runProcess(request, stop.get_token(), SystemClock::shared());
    EXPECT_NE(started, 0);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.terminatingSignal, SIGTERM);
    // waitpid would return 0 for a child still running and the pid for a zombie; -1 means there is
    // no such child left to wait for.
    EXPECT_EQ(::waitpid(started, nullptr, WNOHANG), -1) << "already reaped";
}

TEST(ProcessRunnerTests, ACancelledCallStartsNothing) {
    TemporaryDirectory directory;
    std::stop_source stop;
    // Requested before the call. The result is an ordinary one marked as cancelled, with neither
    // an exit code nor a signal, and nothing is thrown.
    stop.request_stop();
    bool started = false;
    auto request = shell(R"(: > "$1")", {(directory / "ran").string()});
    request.onStart = [&](pid_t) { started = true; };
    const auto result = runProcess(request, stop.get_token(), SystemClock::shared());
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.exitCode);
    EXPECT_FALSE(result.terminatingSignal);
    EXPECT_FALSE(started);
    // The file shows that the script did not run, independently of whether the callback was
    // called.
    EXPECT_FALSE(std::filesystem::exists(directory / "ran"));
}

TEST(ProcessRunnerTests, AnExceptionFromOnStartKillsAndReapsTheChild) {
    ProcessRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"100"};
    pid_t started = 0;
    request.onStart = [&](pid_t pid) {
        started = pid;
        throw std::runtime_error("observer failed");
    };
    // The observer's exception reaches the caller with its own type, but only after the child has
    // been dealt with, as the checks below show.
    EXPECT_THROW(runProcess(request, {}, SystemClock::shared()), std::runtime_error);
    ASSERT_NE(started, 0);
    EXPECT_EQ(::waitpid(started, nullptr, WNOHANG), -1);
    // ECHILD tells "no such child" from other failures of waitpid. It is read directly after the
    // call, before anything else can change errno.
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(isProcessAlive(started));
}

TEST(ProcessRunnerTests, LeaksNoDescriptorAndResetsSignalsInTheChild) {
    // A descriptor opened without O_CLOEXEC, an ignored SIGPIPE and a blocked
    // SIGUSR1: none of it may reach the child.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // dup2 leaves close-on-exec off on the new descriptor, and the fixed number lets the script
    // look for it by name.
    const int high = ::dup2(leaky, 57);
    ASSERT_EQ(high, 57);
    // The old handler is kept here and the old mask below. Both are put back after the run,
    // because they belong to the whole test program and later tests would inherit them.
    const auto previousPipe = ::signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &block, &previousMask);

    const auto result = runProcess(
        // grep reads its own status: a shell reading the shell's could catch it
        // with every signal blocked while it waits for grep.
        shell("test -e /proc/$$/fd/57 && echo leaked; exec grep -E '^Sig(Ign|Blk):' /proc/self/status"), {},
        SystemClock::shared());

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::signal(SIGPIPE, previousPipe);
    ::close(high);
    ::close(leaky);
    const auto output = text(result.standardOutput);
    EXPECT_EQ(output.find("leaked"), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's posix_spawn interceptor hands the child the mask it
    // holds while spawning; only the plain build shows what posix_spawn does.
    EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << output;
#endif
    // The shell ignores nothing it did not choose to: SIGPIPE (bit 13) is not ignored.
    const auto ignored = std::stoull(output.substr(output.find("SigIgn:\t") + 8, 16), nullptr, 16);
    // In this mask signal n is bit n - 1 counted from zero: SIGPIPE is 13, so the value tested is
    // 1 << 12, or 0x1000.
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << output;
}

TEST(ProcessRunnerTests, ConcurrentRunsKeepTheirStreamsApart) {
    std::vector<Bytes> inputs;
    // Each input is random and so differs from the others: bytes that strayed from one run into
    // another would break the comparison.
    for (int index = 0; index < 4; ++index) inputs.push_back(secureRandomBytes(256 * 1024));
    // Sized before the threads start, so each thread writes only its own element and nothing is
    // moved meanwhile. That is why no lock is needed.
    std::vector<ProcessResult> results(inputs.size());
    {
        // The jthreads join when this block ends, so the results are read only after all runs have
        // finished.
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            // The index is captured by value, since the loop goes on changing its own while the
            // threads run.
            threads.emplace_back([&, index] {
                ProcessRequest request;
                request.executable = "/bin/cat";
                request.standardInput = inputs[index];
                results[index] = runProcess(request, {}, SystemClock::shared());
            });
        }
    }
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        EXPECT_TRUE(results[index].succeeded()) << index;
        EXPECT_TRUE(results[index].standardOutput == inputs[index]) << index;
    }
}

TEST(ProcessRunnerTests, RefusesInvalidRequestsBeforeStartingAnything) {
    struct Case {
        const char* what;
        std::function<void(ProcessRequest&)> change;
    };
    // Each entry spoils a valid request in one way. The strings holding a NUL are given with their
    // length, because a plain literal would end at the NUL and make a valid request.
    const Case cases[] = {
        {"relative executable", [](ProcessRequest& r) { r.executable = "sh"; }},
        {"NUL in an argument", [](ProcessRequest& r) { r.arguments.push_back(std::string("a\0b", 3)); }},
        {"'=' in a variable name", [](ProcessRequest& r) { r.environment["A=B"] = "x"; }},
        {"empty variable name", [](ProcessRequest& r) { r.environment[""] = "x"; }},
        {"NUL in a value", [](ProcessRequest& r) { r.environment["A"] = std::string("\0", 1); }},
    };
    for (const auto& [what, change] : cases) {
        const auto error = errorBeforeStart(change, what);
        if (!error) {
            // Recorded without ending the test, so the remaining cases still run; the continue
            // keeps the empty optional from being dereferenced.
            ADD_FAILURE() << what << " was accepted";
            continue;
        }
        EXPECT_EQ(error->errorCase(), ProcessError::Case::invalidRequest) << what;
    }
}

TEST(ProcessRunnerTests, ALaunchFailureThrowsWithoutCallingOnStart) {
    TemporaryDirectory directory;
    struct Case {
        const char* what;
        std::function<void(ProcessRequest&)> change;
        // The errno value the failed start is expected to carry.
        int errorNumber;
    };
    // These requests are well formed and fail only when the system tries to start them, hence
    // launchFailed and not invalidRequest. A missing program and a missing working folder both
    // give ENOENT; executing a folder gives EACCES.
    const Case cases[] = {
        {"missing executable", [&](ProcessRequest& r) { r.executable = directory / "missing"; }, ENOENT},
        {"missing working folder", [&](ProcessRequest& r) { r.workingDirectory = directory / "missing"; }, ENOENT},
        {"folder as executable", [&](ProcessRequest& r) { r.executable = directory.path(); }, EACCES},
    };
    for (const auto& [what, change, errorNumber] : cases) {
        const auto error = errorBeforeStart(change, what);
        if (!error) {
            ADD_FAILURE() << what << " was started";
            continue;
        }
        EXPECT_EQ(error->errorCase(), ProcessError::Case::launchFailed) << what;
        EXPECT_EQ(error->errorNumber(), errorNumber) << what;
        // The message must not reveal the path that failed. Callers can still tell the cause from
        // the error number.
        EXPECT_EQ(std::string(error->what()).find(directory.path().string()), std::string::npos) << what;
    }
}

} // namespace
} // namespace tessory::platform
