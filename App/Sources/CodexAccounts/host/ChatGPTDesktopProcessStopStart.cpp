// Quits and launches of the desktop application.
#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"

#include "CodexAccounts/host/DesktopCopySignal.hpp"

#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <thread>

namespace tessory::app {

namespace {

using storage::DesktopHostQuitFailure;
using storage::DesktopSwitchError;
using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticSource;
using Code = DesktopSwitchError::Case;

// Both helpers throw and are marked noreturn, so a call works as a one-line guard: the code after
// it may rely on the tested condition, and a lambda that calls one never returns to its caller.
[[noreturn]] void failChatGPTDesktopProcessStopStart(Code code) { throw DesktopSwitchError(code); }
[[noreturn]] void failQuit(DesktopHostQuitFailure::Case code) { throw DesktopHostQuitFailure(code); }

// The budgets are seconds of uptime and the pause is the gap between two polls. A normal quit
// spends one 12 s budget on copies and workers together, while a forced quit gives the workers a
// fresh 30 s.
constexpr auto kPollPause = std::chrono::milliseconds(100);
constexpr double kQuitBudget = 12.0;
constexpr double kWorkerBudget = 30.0;
constexpr double kLaunchBudget = 15.0;

// A limit is exhausted when the elapsed time reaches it or is not a number.
bool exhausted(double elapsed, double limit) { return !(elapsed < limit) || !std::isfinite(elapsed); }

// Ends a scope once, with the outcome the error gives.
void finishWithError(storage::DiagnosticScope& scope, const std::exception_ptr& error) {
    // Cancellation gets its own outcome, so a caller that gave up is not recorded as a failed quit
    // or launch.
    const auto failure = ZudoRerazTransport::diagnosticFailure(error);
    scope.finish(failure == DiagnosticFailure::cancelled ? DiagnosticOutcome::cancelled : DiagnosticOutcome::failed,
                 failure);
}

// Asks exactly the copy the census saw to end (through a pidfd, after its
// executable and start time were confirmed again).
DesktopCopySignalOutcome sendSignal(const ChatGPTDesktopProcess::RunningApplication& application, int signal) {
    return signalRunningCopy({application.pid, application.launchedAt, application.executableURL, false}, signal);
}

// Clears the quit's worker baseline on every way out.
struct DrainingGuard {
    // Refers to the host's own member, so the guard must not outlive the host. It lives in the
    // coroutine frame and therefore also clears the baseline when a suspended quit is destroyed.
    std::optional<std::set<CLIWorker>>& field;
    ~DrainingGuard() { field.reset(); }
};

} // namespace

// Normal quit: SIGTERM to every copy, then the copies and the workers of the
// baseline must be gone within 12 s of uptime together.
platform::Task<void> ChatGPTDesktopProcess::performNormalQuit() {
    // An engaged baseline doubles as the mark that a quit is in progress, even when the set in it
    // is empty. The launches test the same field, so they are refused while a quit waits.
    if (drainingWorkers_) failChatGPTDesktopProcessStopStart(Code::busy);
    preflight();
    // Taken before the first signal, so the set holds the workers that were there when the quit
    // began. The drain treats a worker outside it as a conflict.
    drainingWorkers_ = bundledCLIWorkers();
    // Must come after the busy test: a second quit that is turned away there would otherwise clear
    // the baseline of the first one on its way out.
    DrainingGuard guard{drainingWorkers_};
    // Read once and handed on to the drain. If the copies take 9 s to end, the workers have 3 s
    // left of the 12.
    const double start = uptimeSeconds();
    // Signals the copies of this one listing. A copy that starts later gets no signal, but the
    // wait below still sees it and fails with quitFailed if it stays.
    for (const auto& copy : running()) {
        // A copy that ended (its pid perhaps another process's now) needs no
        // signal; the wait below sees whether any copy is left.
        if (sendSignal(copy, SIGTERM) == DesktopCopySignalOutcome::refused) failChatGPTDesktopProcessStopStart(Code::quitFailed);
    }
    while (!running().empty()) {
        co_await platform::checkCancellation();
        // Read again because a copy can end after the loop condition was evaluated. The same
        // answer then serves the worker check and the exit, so the two cannot disagree.
        const bool empty = running().empty();
        checkStoppedWorkers(empty);
        if (empty) break;
        // Tested after the exit above, so copies found gone at 12.05 s still count as ended, and
        // only a copy still present fails the quit.
        if (exhausted(uptimeSeconds() - start, kQuitBudget)) failChatGPTDesktopProcessStopStart(Code::quitFailed);
        co_await platform::sleepFor(kPollPause, platform::MonotonicClock::uptime);
    }
    // Repeats the preflight in every round, so a state it refuses ends the quit at once instead of
    // after the rest of the budget.
    co_await drainWorkers(
        start, kQuitBudget,
        [this]() -> platform::Task<void> {
            co_await platform::checkCancellation();
            preflight();
        },
        [] { failChatGPTDesktopProcessStopStart(Code::quitFailed); });
}

// Forced quit of exactly the admitted instance: SIGKILL, 12 s for it to go,
// then 30 s for the workers of the baseline.
platform::Task<void>
ChatGPTDesktopProcess::performCurrentAccessQuit(std::vector<storage::DesktopAccessHostInstance> expected,
                                                Checkpoint checkpoint) {
    if (drainingWorkers_) failChatGPTDesktopProcessStopStart(Code::busy);
    checkpoint();
    // With no instance there is nothing to quit, and the call succeeds without a baseline or a
    // worker drain. Otherwise the whole list must equal the admitted one, which also means
    // `expected` is not empty from here on and front() is valid.
    auto instances = currentAccessInstances();
    if (instances.empty()) co_return;
    if (instances != expected) failChatGPTDesktopProcessStopStart(Code::conflict);
    drainingWorkers_ = bundledCLIWorkers();
    DrainingGuard guard{drainingWorkers_};
    const double start = uptimeSeconds();
    // A copy of the scope at the start, because the member can change while this coroutine is
    // suspended. The quit goes on only while the same scope is active and still requires a quit;
    // one begun without a scope is cancelled at the first quitCheckpoint.
    const auto capturedScope = qualificationScope_;
    auto quitCheckpoint = [&] {
        checkpoint();
        if (!capturedScope) failChatGPTDesktopProcessStopStart(Code::cancelled);
        if (!(qualificationScope_ && qualificationRequiresQuit_ && qualificationScope_ == capturedScope)) {
            failChatGPTDesktopProcessStopStart(Code::cancelled);
        }
    };
    {
        // Runs before the signal, so a descriptor that cannot be taken or parsed leaves the
        // application running. Only the parser's refusal matters; the parsed value is not used.
        const auto text = currentAccessDescriptor();
        // A descriptor that is not exactly one JSON document ends the quit.
        [[maybe_unused]] const auto parsed = platform::parseStrictJson(text);
    }
    bool gone = false;
    // A second lookup, by pid, supplies the executable path that the signal needs. If the pid is
    // no longer a running copy, the quit goes on only when the instance list is empty as well.
    const auto target = runningWithPid(expected.front().pid);
    if (!target) {
        checkpoint();
        if (!currentAccessInstances().empty()) failQuit(DesktopHostQuitFailure::Case::targetUnavailable);
        gone = true;
    }
    if (!gone) {
        // The same pid with another start time is another process. If pid 4242 was admitted with a
        // start at 10:00:00 and now shows 10:00:07, the quit ends here and nothing is signalled.
        if (target->launchedAt != expected.front().launchedAt) failQuit(DesktopHostQuitFailure::Case::instanceChanged);
        quitCheckpoint();
        // The last listing before the kill, taken after the checkpoint because that runs the
        // caller's code. An instance that ended by itself skips the signal but not the worker
        // drain.
        instances = currentAccessInstances();
        if (instances.empty()) {
            gone = true;
        } else if (instances != expected) {
            failChatGPTDesktopProcessStopStart(Code::conflict);
        }
    }
    if (!gone) {
        quitCheckpoint();
        const auto sent = sendSignal(*target, SIGKILL);
        if (sent == DesktopCopySignalOutcome::changed) failQuit(DesktopHostQuitFailure::Case::instanceChanged);
        // A refused signal is an error only while an instance is still listed. If the list is
        // empty the goal is reached anyway, and the quit moves on to the workers.
        if (sent == DesktopCopySignalOutcome::refused) {
            checkpoint();
            if (!currentAccessInstances().empty()) failQuit(DesktopHostQuitFailure::Case::requestRejected);
        } else if (!currentAccessInstances().empty()) {
            checkpoint();
            instances = currentAccessInstances();
            while (!instances.empty()) {
                // Counts from `start`, which was read before the descriptor check and the signal,
                // so their time is part of the 12 s.
                if (exhausted(uptimeSeconds() - start, kQuitBudget)) {
                    failQuit(DesktopHostQuitFailure::Case::exitTimedOut);
                }
                // Another copy in place of the admitted one ends the quit. With pid 100 admitted
                // and pid 205 now listed, the new copy is neither waited for nor killed.
                if (instances != expected) failQuit(DesktopHostQuitFailure::Case::instanceChanged);
                co_await platform::sleepFor(kPollPause, platform::MonotonicClock::uptime);
                checkpoint();
                instances = currentAccessInstances();
                if (instances.empty()) break;
                // The list is read again after the checkpoint, so the next round judges the state
                // the caller's code left behind and not the one before it.
                checkpoint();
                instances = currentAccessInstances();
            }
        }
    }
    // The clock is read anew here: an instance that took 11 s to go still leaves its workers the
    // full 30 s. The lambda refers to locals of this coroutine, whose frame stays alive while it
    // awaits the drain.
    co_await drainWorkers(
        uptimeSeconds(), kWorkerBudget,
        [&]() -> platform::Task<void> {
            quitCheckpoint();
            co_return;
        },
        [] { failQuit(DesktopHostQuitFailure::Case::workersTimedOut); });
}

// The last stage of both quits, in its own diagnostics scope: the workers of
// the baseline must end within `budget` seconds of uptime since `start`, and
// no worker outside the baseline may appear.
platform::Task<void> ChatGPTDesktopProcess::drainWorkers(double start, double budget,
                                                         std::function<platform::Task<void>()> beforeRound,
                                                         std::function<void()> timedOut) {
    auto scope =
        diagnostics()->scope(DiagnosticModule::accounts, DiagnosticOperation::workerDrain, DiagnosticSource::none);
    // The error is carried out of the handler, so the scope is finished exactly once, with its
    // outcome, before the caller receives the original exception.
    std::exception_ptr error;
    try {
        while (true) {
            // Runs before the workers are read, and so at least once even when none are left: a
            // cancelled or invalid quit cannot succeed merely because there was nothing to drain.
            co_await beforeRound();
            const auto workers = bundledCLIWorkers();
            const double elapsed = uptimeSeconds() - start;
            // Without a baseline there is nothing to compare with, and the loop below would
            // dereference an empty optional.
            if (!drainingWorkers_) failChatGPTDesktopProcessStopStart(Code::conflict);
            for (const auto& worker : workers) {
                // With a baseline of A and B, a reading of only B means keep waiting, while B and
                // C is a conflict at once, because C started after the quit began.
                if (!drainingWorkers_->contains(worker)) failChatGPTDesktopProcessStopStart(Code::conflict);
            }
            if (workers.empty()) break;
            // `timedOut` has to throw, as both callers' lambdas do; if it returned, the loop would
            // go on polling past its budget. An empty worker list was accepted just above, even at
            // or after the limit.
            if (exhausted(elapsed, budget)) timedOut();
            co_await platform::sleepFor(kPollPause, platform::MonotonicClock::uptime);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        finishWithError(scope, error);
        std::rethrow_exception(error);
    }
    scope.finish(DiagnosticOutcome::succeeded);
}

// The order matters: inherited values are removed first and CODEX_HOME is written last, so a value
// from this session, such as /tmp/other, is replaced by the host's own home.
DesktopEnvironment ChatGPTDesktopProcess::launchEnvironment() const {
    auto variables = environment();
    for (const auto& name : ChatGPTDesktopEnvironmentPolicy::refusedVariables()) variables.erase(name);
    // The launched application must use exactly this home and its own command line.
    for (const char* name : {"CODEX_CLI_PATH", "CODEX_APP_RUNTIME_CLI_PATH", "CODEX_APP_SERVER_USE_LOCAL_DAEMON",
                             "CODEX_ELECTRON_RESOURCES_PATH"}) {
        variables.erase(name);
    }
    variables["CODEX_HOME"] = options_.home.native();
    return variables;
}

// Null means that the program could not be started, which the launches turn into launchFailed.
// Other errors, such as one thrown while the installation's record is read, pass through to the
// caller.
std::shared_ptr<platform::DetachedProcess> ChatGPTDesktopProcess::spawnApplication(const std::filesystem::path& bundle,
                                                                                   bool withCodexHome) const {
    const auto application = DesktopApplicationResolver::application(bundle);
    platform::DetachedProcess::Program program;
    program.executable = application.executableURL;
    program.environment = launchEnvironment();
    // Removed after launchEnvironment has set it, so the child gets no CODEX_HOME at all, not even
    // one this session inherited.
    if (!withCodexHome) program.environment.erase("CODEX_HOME");
    program.workingDirectory = application.bundleURL;
    try {
        return platform::DetachedProcess::start(program);
    } catch (const platform::ProcessError&) {
        return nullptr;
    }
}

// The completion of a launch: the instance once the spawned program runs as a
// copy of the installation; `failed` once it ended or runs something else.
std::optional<storage::DesktopAccessHostInstance>
ChatGPTDesktopProcess::launchedInstance(const platform::DetachedProcess& process, const std::filesystem::path& bundle,
                                        bool& failed) const {
    // Sets `failed` but never clears it, so the caller passes in false for every reading. An empty
    // result with `failed` still false means "not yet": poll again.
    if (process.hasExited()) {
        failed = true;
        return std::nullopt;
    }
    const auto copy = runningWithPid(process.pid());
    // Right after the spawn the pid may not be listed as a copy of the application yet, so this is
    // not a failure.
    if (!copy) return std::nullopt;
    if (copy->bundleURL != bundle) {
        failed = true;
        return std::nullopt;
    }
    return storage::DesktopAccessHostInstance{copy->pid, copy->launchedAt, copy->bundleURL};
}

platform::Task<void> ChatGPTDesktopProcess::performLaunch() {
    if (drainingWorkers_) failChatGPTDesktopProcessStopStart(Code::busy);
    preflight();
    if (!appURL_) failChatGPTDesktopProcessStopStart(Code::hostMissing);
    if (!running().empty()) failChatGPTDesktopProcessStopStart(Code::busy);
    if (!bundledCLIWorkers().empty()) failChatGPTDesktopProcessStopStart(Code::busy);
    // Copied because the adopted installation can change while the launch is suspended; the
    // readings below must be compared with the folder that was started.
    const auto bundle = *appURL_;
    auto process = spawnApplication(bundle);
    if (!process) failChatGPTDesktopProcessStopStart(Code::launchFailed);
    // Kept before the first wait, so the handle outlives this coroutine however the confirmation
    // ends.
    launched_.push_back(process);
    const double start = uptimeSeconds();
    // Confirmed by two readings a poll apart that agree: a program that dies
    // at its start is not a launched application.
    std::optional<storage::DesktopAccessHostInstance> seen;
    while (true) {
        bool failed = false;
        const auto instance = launchedInstance(*process, bundle, failed);
        if (failed) failChatGPTDesktopProcessStopStart(Code::launchFailed);
        // For example, nothing at 0 ms, an instance at 100 ms and the same one at 200 ms finish
        // the launch at 200 ms. A reading that differs from the last replaces it, and the
        // comparison starts again.
        if (instance && seen == instance) {
            if (running().empty()) failChatGPTDesktopProcessStopStart(Code::launchFailed);
            co_return;
        }
        seen = instance;
        if (exhausted(uptimeSeconds() - start, kLaunchBudget)) failChatGPTDesktopProcessStopStart(Code::launchFailed);
        co_await platform::sleepFor(kPollPause, platform::MonotonicClock::uptime);
    }
}

platform::Task<storage::DesktopAccessHostInstance>
ChatGPTDesktopProcess::performCurrentAccessLaunch(std::string expectedDescriptor, Checkpoint checkpoint) {
    if (drainingWorkers_) failChatGPTDesktopProcessStopStart(Code::busy);
    checkpoint();
    // The synchronous checks come first, so a stale request fails before the costlier revalidation
    // is awaited.
    if (currentAccessDescriptor() != expectedDescriptor) failChatGPTDesktopProcessStopStart(Code::conflict);
    if (!currentAccessInstances().empty()) failChatGPTDesktopProcessStopStart(Code::conflict);
    if (!appURL_) failChatGPTDesktopProcessStopStart(Code::conflict);
    const auto bundle = *appURL_;
    // Read before the revalidation, so the time that takes is part of the 15 s launch budget.
    const double start = uptimeSeconds();
    checkpoint();
    if (co_await revalidateCurrentAccessDescriptorAsync() != expectedDescriptor) failChatGPTDesktopProcessStopStart(Code::conflict);
    checkpoint();
    // The await above may have let other tasks run, so descriptor, instances and workers are all
    // checked again. Nothing suspends between here and the spawn, so no other task of this
    // executor can slip in; keep it that way.
    if (currentAccessDescriptor() != expectedDescriptor) failChatGPTDesktopProcessStopStart(Code::conflict);
    if (!currentAccessInstances().empty()) failChatGPTDesktopProcessStopStart(Code::busy);
    if (!bundledCLIWorkers().empty()) failChatGPTDesktopProcessStopStart(Code::busy);
    auto process = spawnApplication(bundle);
    if (!process) failChatGPTDesktopProcessStopStart(Code::launchFailed);
    launched_.push_back(process);
    bool afterPause = false;
    std::optional<storage::DesktopAccessHostInstance> seen;
    while (true) {
        if (afterPause) checkpoint();
        bool failed = false;
        auto instance = launchedInstance(*process, bundle, failed);
        // Finished only when two readings a poll apart agree.
        if (instance && seen != instance) {
            // Clearing the instance makes a first or changed reading look like "not yet", so the
            // branch below polls on. A in round one is only recorded, A again in round two passes,
            // and B in round two would need a third round.
            seen = instance;
            instance.reset();
        }
        checkpoint();
        if (!failed && !instance) {
            if (exhausted(uptimeSeconds() - start, kLaunchBudget)) failChatGPTDesktopProcessStopStart(Code::launchFailed);
            co_await platform::sleepFor(kPollPause, platform::MonotonicClock::uptime);
            afterPause = true;
            continue;
        }
        // Only a failed reading gets here without an instance, because the branch above has sent
        // the undecided ones back to polling.
        if (!instance) failChatGPTDesktopProcessStopStart(Code::launchFailed);
        const auto instances = currentAccessInstances();
        // The started copy must be the only one listed, and the descriptor must still be the
        // expected one. A second copy opened by hand during the wait therefore makes the launch
        // fail, although this one runs.
        if (instances.size() != 1 || instances.front() != *instance) failChatGPTDesktopProcessStopStart(Code::launchFailed);
        if (currentAccessDescriptor() != expectedDescriptor) failChatGPTDesktopProcessStopStart(Code::launchFailed);
        co_return *instance;
    }
}

DesktopApplicationOpenCoordinator& ChatGPTDesktopProcess::appOpener() {
    if (appOpener_) return *appOpener_;
    DesktopApplicationOpenCoordinator::Functions functions;
    // The functions below hold a plain pointer to the host, so each of them locks this flag before
    // using it. Once the host is gone the lock fails and the pointer is not touched.
    std::weak_ptr<bool> alive = alive_;
    auto self = this;
    functions.resolve = [self, alive]() -> platform::Task<DesktopApplicationResolver::Identity> {
        const auto lock = alive.lock();
        if (!lock || !*lock) throw platform::CancellationError();
        self->options_.exclusiveInstance->ensureExclusive();
        // Inputs and pins are copied out before the await, and the host is not used after it, so
        // it may go away while the workers resolve.
        const auto inputs = self->applicationInputs();
        const auto pins = self->options_.pins;
        co_return co_await resolveOnWorkers(inputs, pins);
    };
    functions.validate = [self, alive](const DesktopApplicationResolver::Identity& identity) {
        const auto lock = alive.lock();
        if (!lock || !*lock) throw platform::CancellationError();
        self->options_.exclusiveInstance->ensureExclusive();
        // Takes the folder's generation from disk again. If the installation was replaced after it
        // was resolved, the two differ and the opening ends with a conflict.
        if (DesktopBundleQualification::generation(identity.application.bundleURL) != identity.generation) {
            failChatGPTDesktopProcessStopStart(Code::conflict);
        }
    };
    functions.instances = [self, alive] {
        const auto lock = alive.lock();
        if (!lock || !*lock) throw platform::CancellationError();
        std::vector<storage::DesktopAccessHostInstance> instances;
        for (const auto& copy : self->running()) instances.push_back({copy.pid, copy.launchedAt, copy.bundleURL});
        return instances;
    };
    // A process that runs the installation's executable has finished its
    // start; there is no window system call to bring it forward from here, so
    // activation is the copy still being there.
    auto matches = [self, alive](const storage::DesktopAccessHostInstance& instance) {
        const auto lock = alive.lock();
        if (!lock || !*lock) return false;
        const auto copy = self->runningWithPid(instance.pid);
        return copy && copy->launchedAt == instance.launchedAt && copy->bundleURL == instance.canonicalBundle;
    };
    functions.isReady = matches;
    functions.activate = matches;
    // Calls the completion exactly once: here when nothing was started, otherwise from the thread
    // below. The completion must therefore cope with being run outside the main thread.
    functions.requestOpen = [self, alive](const std::filesystem::path& bundle,
                                          DesktopApplicationOpenCoordinator::Completion completion) {
        const auto lock = alive.lock();
        std::shared_ptr<platform::DetachedProcess> process;
        std::string executable;
        try {
            if (lock && *lock) {
                executable = DesktopApplicationResolver::application(bundle).executableURL.native();
                process = self->spawnApplication(bundle, false);
            }
        } catch (...) {}
        if (!process) {
            completion(std::nullopt);
            return;
        }
        self->launched_.push_back(process);
        // The completion: once the program runs the installation's executable,
        // or nothing once it ended or did not get there in time.
        std::thread([process, bundle, executable, completion = std::move(completion)] {
            const auto boot = platform::readBootTime();
            // 15 * 50 rounds of 20 ms make about 15 s of sleeping, and the readings add to that.
            // Without a boot time no start time can be worked out, so the loop is skipped and the
            // completion gets nothing.
            for (int round = 0; round < 15 * 50 && boot; ++round) {
                if (process->hasExited()) break;
                const auto running = platform::readProcessExecutable(process->pid());
                const auto status = platform::readProcessStatus(process->pid());
                // The pid alone is not enough, since the child may not have replaced its own image
                // yet; it counts only once its executable is, byte for byte, the installation's.
                if (running && status && running->path.native() == executable) {
                    // Reported once it still runs a poll later.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (process->hasExited()) break;
                    completion(storage::DesktopAccessHostInstance{process->pid(),
                                                                  platform::processStartTime(*status, *boot), bundle});
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            completion(std::nullopt);
        }).detach();
    };
    // Captured by itself, so the function does not need the host; the clock is required to outlive
    // the host anyway.
    const auto* clock = options_.clock;
    functions.clock = [clock] { return std::chrono::duration<double>(clock->uptime()).count(); };
    appOpener_ = std::make_unique<DesktopApplicationOpenCoordinator>(std::move(functions));
    return *appOpener_;
}

namespace {

// Runs a procedure inside one diagnostics scope and passes its result or exception on unchanged.
// The drain of a quit has its own scope inside this one, so a worker timeout is recorded in both.
// The void case is separate because there is no optional<void> to hold a result.
template <typename T>
platform::Task<T> withinOperation(std::shared_ptr<storage::ProductDiagnostics> recorder, DiagnosticOperation operation,
                                  platform::Task<T> body) {
    auto scope = recorder->scope(DiagnosticModule::accounts, operation, DiagnosticSource::none);
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(body);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            finishWithError(scope, error);
            std::rethrow_exception(error);
        }
        scope.finish(DiagnosticOutcome::succeeded);
    } else {
        std::optional<T> value;
        try {
            value = co_await std::move(body);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            finishWithError(scope, error);
            std::rethrow_exception(error);
        }
        // The scope is finished while the value is still held here, so the operation is recorded
        // before the caller resumes with the result.
        scope.finish(DiagnosticOutcome::succeeded);
        co_return std::move(*value);
    }
}

} // namespace

platform::Task<void> ChatGPTDesktopProcess::quitNormally() {
    return withinOperation(diagnostics(), DiagnosticOperation::quitHost, performNormalQuit());
}

platform::Task<void> ChatGPTDesktopProcess::launch() {
    return withinOperation(diagnostics(), DiagnosticOperation::launchHost, performLaunch());
}

platform::Task<void>
ChatGPTDesktopProcess::quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance> expected,
                                             Checkpoint checkpoint) {
    return withinOperation(diagnostics(), DiagnosticOperation::quitHost,
                           performCurrentAccessQuit(std::move(expected), std::move(checkpoint)));
}

platform::Task<std::optional<storage::DesktopAccessHostInstance>>
ChatGPTDesktopProcess::launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) {
    // The application always starts an instance of its own.
    co_return co_await withinOperation(diagnostics(), DiagnosticOperation::launchHost,
                                       performCurrentAccessLaunch(std::move(descriptor), std::move(checkpoint)));
}

} // namespace tessory::app
