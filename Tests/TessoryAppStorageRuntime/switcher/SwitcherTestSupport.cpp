/*
 * Carries out the scripted quits and launches of the fake desktop hosts and runs void tasks to
 * their end. A fake quit or launch logs and counts itself, yields once, runs its hook and only
 * then applies an outcome, so the hook still sees the state from before the effect. The
 * current-access calls put a conflict check and the caller's checkpoint around those same two
 * steps and share their running flag and call log. Errors leave a task through runTask, which
 * switchErrorOfTask narrows to a switch error case.
 */
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::storage::testing {

namespace {

// Uses up the script from the front: with the script {fail} and the fallback succeed, the first
// call fails and the second succeeds.
FakeDesktopHost::Outcome next(std::vector<FakeDesktopHost::Outcome>& script, FakeDesktopHost::Outcome fallback) {
    if (script.empty()) return fallback;
    const auto outcome = script.front();
    script.erase(script.begin());
    return outcome;
}

} // namespace

void FakeDesktopHost::preflight() {
    calls.push_back("preflight");
    if (preflightFailure) throw DesktopSwitchError(*preflightFailure);
}

void FakeDesktopHost::preflightCLIObservation() {
    calls.push_back("cliPreflight");
    // With both failures set the caller gets this one. With only preflightFailure set the check
    // still refuses, though "preflight" is not logged.
    if (cliPreflightFailure) throw DesktopSwitchError(*cliPreflightFailure);
    if (preflightFailure) throw DesktopSwitchError(*preflightFailure);
}

platform::Task<void> FakeDesktopHost::quitNormally() {
    calls.push_back("quit");
    ++quits;
    co_await platform::yieldToMain();
    if (duringQuit) duringQuit();
    // The outcome is picked after the hook has run, so a hook can still change the result of the
    // very call it interrupts.
    const Outcome outcome = next(quitScript, quitOutcome);
    if (outcome == Outcome::fail) throw DesktopSwitchError(quitFailure);
    if (outcome == Outcome::succeed) running = false;
}

platform::Task<void> FakeDesktopHost::launch() {
    calls.push_back("launch");
    ++launches;
    co_await platform::yieldToMain();
    if (duringLaunch) duringLaunch();
    const Outcome outcome = next(launchScript, launchOutcome);
    if (outcome == Outcome::fail) throw DesktopSwitchError(launchFailure);
    if (outcome == Outcome::succeed) running = true;
}

std::string FakeDesktopHost::currentAccessDescriptor() {
    calls.push_back("descriptor");
    return descriptor;
}

std::vector<DesktopAccessHostInstance> FakeDesktopHost::currentAccessInstances() {
    calls.push_back("instances");
    return running ? instances : std::vector<DesktopAccessHostInstance>{};
}

platform::Task<void> FakeDesktopHost::quitCurrentAccessHost(std::vector<DesktopAccessHostInstance> expected,
                                                            Checkpoint checkpoint) {
    calls.push_back("quitCurrentAccess");
    // The comparison itself logs "instances", and a stopped host counts as having none. On a
    // mismatch neither the checkpoint nor the quit runs.
    if (expected != currentAccessInstances()) throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    calls.push_back("checkpoint");
    checkpoint();
    co_await quitNormally();
}

platform::Task<std::optional<DesktopAccessHostInstance>>
FakeDesktopHost::launchCurrentAccessHost(std::string expectedDescriptor, Checkpoint checkpoint) {
    calls.push_back("launchCurrentAccess");
    calls.push_back("checkpoint");
    checkpoint();
    // Checked after the checkpoint, so a descriptor it changed or a host it started is a conflict
    // and no launch is counted.
    if (expectedDescriptor != descriptor || running) throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    co_await launch();
    // This is where returnWithoutEffect shows: launch() came back normally, yet nothing runs.
    if (!running) throw DesktopSwitchError(DesktopSwitchError::Case::launchFailed);
    // launch() has already raised the counter, so the first launch gives 1001 and the second 1002,
    // and a relaunched host differs from the one before.
    DesktopAccessHostInstance instance{static_cast<std::int32_t>(1000 + launches), platform::WallTime{},
                                       "/opt/fake-host"};
    instances = {instance};
    co_return instance;
}

platform::Task<void> PlainDesktopHost::quitNormally() {
    running = false;
    co_return;
}

platform::Task<void> PlainDesktopHost::launch() {
    running = true;
    co_return;
}

void runTask(platform::ManualTaskRuntime& runtime, platform::Task<void> task) {
    std::exception_ptr error;
    bool finished = false;
    auto wrapper = [](platform::Task<void> inner, std::exception_ptr& failure, bool& done) -> platform::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        // Set after a caught error too, so "finished" covers both endings; it stays false when the
        // task still waits once the runtime is idle.
        done = true;
    };
    platform::spawnDetached(runtime.runtime, wrapper(std::move(task), error, finished));
    runtime.runUntilIdle();
    if (!finished) throw std::logic_error("task did not finish");
    if (error) std::rethrow_exception(error);
}

DesktopSwitchError::Case switchErrorOfTask(platform::ManualTaskRuntime& runtime, platform::Task<void> task) {
    try {
        runTask(runtime, std::move(task));
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
        // ADD_FAILURE has already failed the test; the value is there only because the function
        // must return one.
        return DesktopSwitchError::Case::hostMissing;
    }
    ADD_FAILURE() << "no error";
    return DesktopSwitchError::Case::hostMissing;
}

} // namespace tessory::storage::testing
