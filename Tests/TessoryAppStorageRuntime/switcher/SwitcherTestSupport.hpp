#pragma once
// Fixtures of the switcher, finalization and handoff tests: a scriptable
// in-memory desktop host (running state, preflight refusals, what a quit and a
// launch do, a hook that runs while either is suspended, the descriptor and
// instances of a current-access host, and a log of every call and checkpoint),
// and a way to run a switcher task to its end on a manual runtime.
//
// The host's quit and launch suspend once (a yield to the main executor), so
// the code under test meets a real suspension even at zero latency.

#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::storage::testing {

class FakeDesktopHost final : public DesktopCurrentAccessHost {
public:
    // What a quit or a launch does.
    enum class Outcome {
        succeed, // the host stops (quit) or runs (launch)
        fail, // throws `failure`; the running state stays
        returnWithoutEffect, // returns, yet the host keeps (quit) or lacks (launch) its state
    };

    bool running = false;
    std::optional<DesktopSwitchError::Case> preflightFailure;
    std::optional<DesktopSwitchError::Case> cliPreflightFailure; // preflightCLIObservation's own answer
    Outcome quitOutcome = Outcome::succeed;
    Outcome launchOutcome = Outcome::succeed;
    // Outcomes of the next calls, taken first to last before the two above.
    std::vector<Outcome> quitScript;
    std::vector<Outcome> launchScript;
    DesktopSwitchError::Case quitFailure = DesktopSwitchError::Case::quitFailed;
    DesktopSwitchError::Case launchFailure = DesktopSwitchError::Case::launchFailed;
    // Run while a quit or a launch is suspended (before its effect): another
    // process rewriting files, a second operation, a revocation.
    std::function<void()> duringQuit;
    std::function<void()> duringLaunch;

    std::string descriptor = "host-descriptor-1";
    std::vector<DesktopAccessHostInstance> instances;

    // Every call in order: "preflight", "cliPreflight", "quit", "launch",
    // "descriptor", "instances", "quitCurrentAccess", "launchCurrentAccess",
    // "checkpoint".
    std::vector<std::string> calls;
    int quits = 0;
    int launches = 0;

    void preflight() override;
    void preflightCLIObservation() override;
    bool isRunning() const override { return running; }
    platform::Task<void> quitNormally() override;
    platform::Task<void> launch() override;

    std::string currentAccessDescriptor() override;
    std::vector<DesktopAccessHostInstance> currentAccessInstances() override;
    platform::Task<void> quitCurrentAccessHost(std::vector<DesktopAccessHostInstance> expected,
                                               Checkpoint checkpoint) override;
    platform::Task<std::optional<DesktopAccessHostInstance>> launchCurrentAccessHost(std::string descriptor,
                                                                                     Checkpoint checkpoint) override;
};

// A host that offers only the ordinary switch requirements.
class PlainDesktopHost final : public DesktopSwitchHost {
public:
    std::optional<DesktopSwitchError::Case> preflightFailure;
    bool running = false;

    void preflight() override {
        if (preflightFailure) throw DesktopSwitchError(*preflightFailure);
    }
    bool isRunning() const override { return running; }
    platform::Task<void> quitNormally() override;
    platform::Task<void> launch() override;
};

// Starts the task on the runtime, runs it to its end (time never moves) and
// returns its value or rethrows its error. Fails when it does not finish.
template <typename T>
T runTask(platform::ManualTaskRuntime& runtime, platform::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    auto wrapper = [](platform::Task<T> inner, std::optional<T>& out,
                      std::exception_ptr& failure) -> platform::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    const auto handle = platform::spawnDetached(runtime.runtime, wrapper(std::move(task), value, error));
    runtime.runUntilIdle();
    if (!handle.isFinished()) throw std::logic_error("task did not finish");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

void runTask(platform::ManualTaskRuntime& runtime, platform::Task<void> task);

// The switch error a task ends with (fails the test when it ends otherwise).
DesktopSwitchError::Case switchErrorOfTask(platform::ManualTaskRuntime& runtime, platform::Task<void> task);

} // namespace tessory::storage::testing
