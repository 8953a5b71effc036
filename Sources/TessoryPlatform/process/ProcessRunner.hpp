#pragma once
// Runs one child program to completion: no shell, no inherited environment,
// bounded in time and in captured output, and never left running.
//
// Guarantees of run():
// - The executable is started by its absolute path with posix_spawn (never a
//   PATH search), with exactly the given arguments and exactly the given
//   environment; nothing of this process's environment is passed on.
// - The child gets no descriptor of ours but its standard input, output and
//   error: every descriptor here is close-on-exec, and the spawn also closes
//   everything above 2 (posix_spawn_file_actions_addclosefrom_np). Signal
//   dispositions and the signal mask are reset to the defaults.
// - The child leads its own process group. Every signal goes to the whole group,
//   so grandchildren (git under the Codex command line, node under npm) end too.
// - Standard output and error are read while the child runs, so it never blocks
//   on a full pipe; bytes past a stream's limit are discarded and the stream is
//   marked truncated.
// - On time-out or cancellation: SIGTERM to the group, then SIGKILL to the group
//   when the leader has not exited within the grace period. When the leader has
//   exited, whatever is left of its group gets SIGKILL.
// - The leader is always reaped before run() returns or throws (also when the
//   onStart callback throws); no zombie is left behind.
//
// Does not guarantee: that a descendant which left the group (setsid, setpgid)
// ends; the runner stops reading its output one grace period after the leader
// exited. Time is read from the injected Clock's uptime (CLOCK_MONOTONIC).
// The child inherits this process's user, umask and resource limits; argv[0]
// is the executable's path.
// Requires: SIGCHLD is not ignored (SIG_IGN would reap children behind our back).
// Thread-safe: run() may be called from several threads at once; each call owns
// its child. It blocks the calling thread; call it off the main thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::platform {

class Clock;

struct OutputCapture {
    // false: the stream goes to /dev/null.
    bool capture = true;
    // Bytes kept; the rest is read and discarded.
    std::size_t limit = 1024 * 1024;
};

struct ProcessRequest {
    // Requires: absolute. A caller that searches a PATH resolves the name itself.
    std::filesystem::path executable;
    // The arguments after argv[0]; argv[0] is the executable's path.
    std::vector<std::string> arguments;
    // The child's whole environment.
    std::map<std::string, std::string> environment;
    // none: the child starts in this process's working folder.
    std::optional<std::filesystem::path> workingDirectory;
    // none: standard input is /dev/null (never a closed descriptor 0, which the
    // child's next open would take). Otherwise these bytes, then end of input.
    std::optional<Bytes> standardInput;
    OutputCapture standardOutput;
    OutputCapture standardError;
    // none: no time limit (cancellation still works).
    std::optional<std::chrono::nanoseconds> timeout;
    // How long the group has between SIGTERM and SIGKILL.
    std::chrono::nanoseconds terminationGrace = std::chrono::seconds(2);
    // Ends the child (as for a time-out) as soon as a captured stream overflows.
    bool terminateWhenTruncated = false;
    // Called once, right after a successful start, with the child's pid (which is
    // also its process group id). An exception it throws ends the child and
    // propagates from run().
    std::function<void(pid_t)> onStart;
};

struct ProcessResult {
    // Exactly one of the two is set once the child ran; neither when run() was
    // cancelled before the start.
    std::optional<int> exitCode;
    std::optional<int> terminatingSignal;
    bool timedOut = false;
    bool cancelled = false;
    bool terminatedForOutput = false; // terminateWhenTruncated fired
    Bytes standardOutput;
    Bytes standardError;
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;

    // Exit status 0, and the runner neither ended the child nor dropped output.
    bool succeeded() const noexcept {
        return exitCode == 0 && !timedOut && !cancelled && !terminatedForOutput && !standardOutputTruncated &&
            !standardErrorTruncated;
    }
};

// The seam through which the application starts child programs; tests substitute
// a fixture.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Throws ProcessError when the request is invalid or the child cannot start.
    virtual ProcessResult run(const ProcessRequest& request, std::stop_token stop = {}) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
    // The clock's uptime measures time-outs and the grace period.
    explicit SystemProcessRunner(const Clock& clock);
    ProcessResult run(const ProcessRequest& request, std::stop_token stop = {}) override;

private:
    const Clock& clock_;
};

// The same as SystemProcessRunner(clock).run(request, stop).
ProcessResult runProcess(const ProcessRequest& request, std::stop_token stop, const Clock& clock);

} // namespace tessory::platform
