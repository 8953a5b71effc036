#pragma once
// A long-lived program started and left running: an application this one
// opens, not a command it waits for.
//
// Guarantees of start():
// - The program starts by its absolute path with posix_spawn, exactly the
//   given arguments and exactly the given environment, in a new session (it
//   leads its own session and process group, with no controlling terminal),
//   so that signals meant for this application's group never reach it and it
//   outlives this application.
// - Standard input, output and error are /dev/null; no other descriptor of
//   ours is inherited; signal dispositions and the mask are the defaults.
// - Its exit is reaped by a thread of its own that blocks in waitid on this
//   one pid: no zombie is left, and hasExited()/waitForExit() report it. The
//   pid is not reused while the handle says the program runs.
//
// Does not guarantee: anything about the program's own children, which leave
// with it or stay as the program decides. Dropping the handle does not stop
// the program; the reaping thread still reaps it.
// Requires: SIGCHLD is not ignored, and nothing else in this process waits for
// any child (waitpid(-1)).
// Thread-safe: every member may be called from any thread.

#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {

class DetachedProcess {
public:
    struct Exit {
        // Exactly one is set.
        std::optional<int> exitCode;
        std::optional<int> terminatingSignal;
    };

    // Uses the request's executable, arguments, environment and working folder
    // only. Throws ProcessError when the request is invalid or the program
    // cannot start.
    static std::shared_ptr<DetachedProcess> start(const ProcessRequest& request);

    // The same, said as what to start.
    struct Program {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::optional<std::filesystem::path> workingDirectory;
    };
    static std::shared_ptr<DetachedProcess> start(const Program& program);

    ~DetachedProcess();
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    pid_t pid() const noexcept;
    bool hasExited() const;
    // Absent while it runs.
    std::optional<Exit> exit() const;
    // True once it exited, false when the time ran out first.
    bool waitForExit(std::chrono::nanoseconds timeout) const;

    struct State;

private:
    explicit DetachedProcess(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace tessory::platform
