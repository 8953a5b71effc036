#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessory::app {
namespace {

using storage::DesktopAccessHostInstance;
using storage::DesktopHostQuitFailure;
using storage::DesktopSwitchError;
using testing::DesktopHostFixture;
using testing::driveVoid;
using SwitchCode = DesktopSwitchError::Case;
using QuitCode = DesktopHostQuitFailure::Case;
using Discovery = DesktopApplicationDiscoveryError;

std::optional<SwitchCode> switchCaseOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DesktopSwitchError& thrown) {
        return thrown.errorCase();
    } catch (...) {}
    return std::nullopt;
}

std::optional<QuitCode> quitCaseOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DesktopHostQuitFailure& thrown) {
        return thrown.errorCase();
    } catch (...) {}
    return std::nullopt;
}

template <typename Operation>
std::exception_ptr errorOf(Operation&& operation) {
    try {
        operation();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class ChatGPTDesktopProcessTests : public ::testing::Test {
protected:
    ChatGPTDesktopProcessTests() : host(fixture.options(runtime.clock)) { host.setRuntime(&runtime.runtime); }

    // An access-switch qualification prepared against the installation.
    void qualify() {
        host.beginAccessSwitchQualification();
        const auto prepared = driveVoid(runtime, host.prepareAccessQualification());
        ASSERT_FALSE(prepared.error) << "preparation failed";
    }

    DesktopAccessHostInstance launchFixture() {
        const auto launched = driveVoid(runtime, host.launch());
        EXPECT_FALSE(launched.error) << "launch failed";
        EXPECT_TRUE(testing::waitForReport(fixture, "ready"));
        const auto instances = host.currentAccessInstances();
        EXPECT_EQ(instances.size(), 1u);
        return instances.empty() ? DesktopAccessHostInstance{} : instances.front();
    }

    std::size_t workerCount() { return host.bundledCLIWorkers().size(); }

    bool waitForWorkers(std::size_t count) {
        for (int i = 0; i < 2000; ++i) {
            if (workerCount() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    ChatGPTDesktopProcess host;
};

TEST_F(ChatGPTDesktopProcessTests, TheDescriptorBytesAreGoldenAndFollowEveryInput) {
    DesktopBundleQualification::Snapshot snapshot;
    snapshot.version = "1.2025.350";
    snapshot.build = "4021";
    snapshot.executableHash = std::string(64, 'e');
    snapshot.cliHash = std::string(64, 'c');
    snapshot.asarHash = std::string(64, 'a');
    auto options = fixture.options(runtime.clock);
    options.home = "/home/ann/.codex";
    const ChatGPTDesktopProcess golden(options);
    const std::string bundle = "/opt/Chat\xc3\xa9/var.erizoz.avodu";
    const auto text = golden.descriptor(snapshot, bundle);
    EXPECT_EQ(
        text,
        R"({"asar":")" + std::string(64, 'a') +
            R"(","authentication":"official-cli-file","build":"4021","bundle":"\/opt\/Chat)"
            "\xc3\xa9"
            R"(\/var.erizoz.avodu","cli":")" +
            std::string(64, 'c') + R"(","desktopIdentityVerification":"human-pending","executable":")" +
            std::string(64, 'e') +
            R"(","home":"\/home\/ann\/.codex","identifier":"var.erizoz.avodu","policy":"shared-cli-file-v1","team":"T3SSORYFIX","version":"1.2025.350"})");
    EXPECT_EQ(golden.descriptor(snapshot, bundle), text);

    const std::vector<std::function<void(DesktopBundleQualification::Snapshot&)>> changes{
        [](auto& s) { s.version = "1.2025.351"; }, [](auto& s) { s.build = "4022"; },
        [](auto& s) { s.executableHash[0] = 'f'; }, [](auto& s) { s.cliHash[0] = 'f'; },
        [](auto& s) { s.asarHash[0] = 'f'; }};
    for (const auto& change : changes) {
        auto changed = snapshot;
        change(changed);
        EXPECT_NE(golden.descriptor(changed, bundle), text);
    }
    EXPECT_NE(golden.descriptor(snapshot, "/opt/Other/var.erizoz.avodu"), text);
    options.home = "/home/bob/.codex";
    EXPECT_NE(ChatGPTDesktopProcess(options).descriptor(snapshot, bundle), text);
}

TEST_F(ChatGPTDesktopProcessTests, AQualifiedInstallationGivesAStableDescriptor) {
    qualify();
    const auto first = host.currentAccessDescriptor();
    EXPECT_EQ(host.revalidateCurrentAccessDescriptor(), first);
    const auto again = testing::drive(runtime, host.revalidateCurrentAccessDescriptorAsync());
    ASSERT_FALSE(again.error);
    EXPECT_EQ(*again.value, first);
    EXPECT_NE(first.find(fixture.pins().accepted.begin()->cliHash), std::string::npos);
    EXPECT_TRUE(host.currentAccessInstances().empty());

    // A file of the installation touched under the qualification: conflict.
    std::ofstream(fixture.bundle() / "resources/app.asar", std::ios::app) << "x";
    EXPECT_EQ(switchCaseOf(errorOf([&] { host.revalidateCurrentAccessDescriptor(); })), SwitchCode::conflict);
}

TEST_F(ChatGPTDesktopProcessTests, WithoutAnInstallationTheHostSaysSoAndStaysQuiet) {
    auto options = fixture.options(runtime.clock);
    options.search.dataFolders = {fixture.home() / "nowhere"};
    ChatGPTDesktopProcess missing(options);
    missing.setRuntime(&runtime.runtime);
    EXPECT_FALSE(missing.isRunning());
    missing.beginAccessSwitchQualification();
    const auto prepared = driveVoid(runtime, missing.prepareAccessQualification());
    EXPECT_EQ(switchCaseOf(prepared.error), SwitchCode::hostMissing);
    try {
        missing.preflight();
        FAIL() << "preflight passed without an installation";
    } catch (const Discovery& error) {
        EXPECT_EQ(error.errorCase(), Discovery::Case::qualificationPending);
    }
    EXPECT_FALSE(missing.appURL());
}

TEST_F(ChatGPTDesktopProcessTests, AnUnpinnedInstallationIsUntrusted) {
    auto options = fixture.options(runtime.clock);
    options.pins.accepted.clear();
    ChatGPTDesktopProcess untrusted(options);
    untrusted.beginAccessSwitchQualification();
    const auto prepared = driveVoid(runtime, untrusted.prepareAccessQualification());
    try {
        if (prepared.error) std::rethrow_exception(prepared.error);
        FAIL() << "an unpinned installation qualified";
    } catch (const Discovery& error) {
        EXPECT_EQ(error.errorCase(), Discovery::Case::untrustedInstallation);
    }
}

TEST_F(ChatGPTDesktopProcessTests, PreflightRefusesEnvironmentsHomesManagedFilesAndAnotherInstance) {
    qualify();
    EXPECT_NO_THROW(host.preflight());
    struct Case {
        const char* name;
        DesktopEnvironment environment;
        std::optional<SwitchCode> expected;
    };
    const std::string cli = fixture.cli().native();
    const std::vector<Case> cases{
        {"empty key passes", {{"OPENAI_API_KEY", ""}}, std::nullopt},
        {"key refused", {{"OPENAI_API_KEY", "sk-test"}}, SwitchCode::unsupportedConfiguration},
        {"profile refused", {{"AWS_PROFILE", "p"}}, SwitchCode::unsupportedConfiguration},
        {"daemon 1 refused", {{"CODEX_APP_SERVER_USE_LOCAL_DAEMON", "1"}}, SwitchCode::unsupportedConfiguration},
        {"daemon true passes", {{"CODEX_APP_SERVER_USE_LOCAL_DAEMON", "true"}}, std::nullopt},
        {"own command line passes", {{"CODEX_CLI_PATH", cli}}, std::nullopt},
        {"trailing slash refused", {{"CODEX_CLI_PATH", cli + "/"}}, SwitchCode::unsupportedConfiguration},
        {"other program refused", {{"CODEX_CLI_PATH", "/bin/sh"}}, SwitchCode::unsupportedConfiguration},
        {"same home passes", {{"CODEX_HOME", fixture.home().native()}}, std::nullopt},
        {"other home refused", {{"CODEX_HOME", "/elsewhere/.codex"}}, SwitchCode::unsupportedConfiguration},
        {"own resources pass",
         {{"CODEX_ELECTRON_RESOURCES_PATH", (fixture.bundle() / "resources").native()}},
         std::nullopt},
        {"other resources refused", {{"CODEX_ELECTRON_RESOURCES_PATH", "/tmp"}}, SwitchCode::unsupportedConfiguration},
    };
    for (const auto& testCase : cases) {
        auto options = fixture.options(runtime.clock);
        options.environment = [environment = testCase.environment] { return environment; };
        options.exclusiveInstance = std::make_shared<DesktopExclusiveInstance>(fixture.home() / "case.lock");
        ChatGPTDesktopProcess other(options);
        other.beginAccessSwitchQualification();
        const auto prepared = driveVoid(runtime, other.prepareAccessQualification());
        EXPECT_EQ(switchCaseOf(prepared.error), testCase.expected) << testCase.name;
        if (!testCase.expected) {
            EXPECT_FALSE(prepared.error) << testCase.name;
        }
    }

    // Managed configuration: any node at all refuses, a dangling link too.
    auto options = fixture.options(runtime.clock);
    options.exclusiveInstance = std::make_shared<DesktopExclusiveInstance>(fixture.home() / "managed.lock");
    std::filesystem::create_directories(options.managedConfigurationFolder);
    std::filesystem::create_symlink("/nonexistent", options.managedConfigurationFolder / "requirements.toml");
    ChatGPTDesktopProcess managed(options);
    managed.beginAccessSwitchQualification();
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, managed.prepareAccessQualification()).error),
              SwitchCode::unsupportedConfiguration);

    // Another instance holds the per-user lock (a second copy, even in this process).
    auto competing = fixture.options(runtime.clock);
    competing.exclusiveInstance =
        std::make_shared<DesktopExclusiveInstance>(fixture.home().parent_path().parent_path() / "host.lock");
    ChatGPTDesktopProcess second(competing);
    EXPECT_EQ(switchCaseOf(errorOf([&] { second.preflightCLIObservation(); })), SwitchCode::busy);
}

TEST_F(ChatGPTDesktopProcessTests, LaunchStartsTheInstallationWithTheCodexHomeAndRefusesASecondCopy) {
    qualify();
    const auto instance = launchFixture();
    EXPECT_EQ(instance.canonicalBundle, fixture.bundle());
    const auto report = fixture.report();
    EXPECT_NE(report.find("home=" + fixture.home().native()), std::string::npos);
    EXPECT_NE(report.find(R"(auth {"tokens":"fixture"})"), std::string::npos);
    EXPECT_TRUE(host.isRunning());
    // The same instance on every reading: the launch date does not drift.
    EXPECT_EQ(host.currentAccessInstances(), std::vector<DesktopAccessHostInstance>{instance});
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, host.launch()).error), SwitchCode::busy);
}

TEST_F(ChatGPTDesktopProcessTests, LaunchOfAnApplicationThatDiesAtStartFails) {
    qualify();
    fixture.control("die-at-start");
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, host.launch()).error), SwitchCode::launchFailed);
    EXPECT_TRUE(testing::waitForReport(fixture, "died"));
    EXPECT_FALSE(host.isRunning());
    const auto descriptor = host.currentAccessDescriptor();
    const auto launched = testing::drive(runtime, host.performCurrentAccessLaunch(descriptor, [] {}));
    EXPECT_EQ(switchCaseOf(launched.error), SwitchCode::launchFailed);
}

TEST_F(ChatGPTDesktopProcessTests, NormalQuitEndsAnApplicationThatQuitsAndFailsOnOneThatRefuses) {
    qualify();
    launchFixture();
    EXPECT_FALSE(driveVoid(runtime, host.quitNormally()).error);
    EXPECT_FALSE(host.isRunning());
    EXPECT_FALSE(host.drainingWorkers());

    fixture.control("refuse-term");
    launchFixture();
    const auto refused = driveVoid(runtime, host.quitNormally(), 100.0);
    EXPECT_EQ(switchCaseOf(refused.error), SwitchCode::quitFailed);
    EXPECT_TRUE(host.isRunning());
    EXPECT_FALSE(host.drainingWorkers());
}

TEST_F(ChatGPTDesktopProcessTests, NormalQuitWaitsForTheWorkersThatOutliveTheApplication) {
    qualify();
    fixture.control("workers", "2");
    launchFixture();
    ASSERT_TRUE(waitForWorkers(2));
    // The workers outlive the window; the quit waits for them, and a launch
    // is refused while they run.
    auto quitting = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fixture.control("workers-stop");
    });
    const auto quit = driveVoid(runtime, host.quitNormally());
    quitting.join();
    EXPECT_FALSE(quit.error);
    EXPECT_EQ(workerCount(), 0u);

    fixture.clearControl("workers-stop");
    launchFixture();
    ASSERT_TRUE(waitForWorkers(2));
    const auto timedOut = driveVoid(runtime, host.quitNormally(), 100.0);
    EXPECT_EQ(switchCaseOf(timedOut.error), SwitchCode::quitFailed);
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, host.launch()).error), SwitchCode::busy) << "workers still run";
    fixture.control("workers-stop");
    ASSERT_TRUE(waitForWorkers(0));
}

TEST_F(ChatGPTDesktopProcessTests, CurrentAccessQuitForcesTheAdmittedInstanceOnly) {
    qualify();
    fixture.control("refuse-term");
    auto instance = launchFixture();
    // The same pid with another launch date is another program: conflict,
    // nothing is signalled.
    auto reused = instance;
    reused.launchedAt += std::chrono::seconds(1);
    auto quit = driveVoid(runtime, host.quitCurrentAccessHost({reused}, [] {}));
    EXPECT_EQ(switchCaseOf(quit.error), SwitchCode::conflict);
    EXPECT_TRUE(host.isRunning());

    // A checkpoint's error ends the quit unchanged.
    quit = driveVoid(runtime, host.quitCurrentAccessHost({instance}, [] { throw std::runtime_error("stop"); }));
    EXPECT_TRUE(quit.error);
    EXPECT_TRUE(host.isRunning());

    // A quit dialog cannot hold a forced quit.
    quit = driveVoid(runtime, host.quitCurrentAccessHost({instance}, [] {}));
    EXPECT_FALSE(quit.error);
    EXPECT_FALSE(host.isRunning());
    // Nothing running: the quit succeeds at once.
    EXPECT_FALSE(driveVoid(runtime, host.quitCurrentAccessHost({instance}, [] {})).error);
}

TEST_F(ChatGPTDesktopProcessTests, CurrentAccessQuitGivesTheWorkersThirtySeconds) {
    qualify();
    fixture.control("workers", "1");
    auto instance = launchFixture();
    ASSERT_TRUE(waitForWorkers(1));
    const auto quit = driveVoid(runtime, host.quitCurrentAccessHost({instance}, [] {}), 100.0);
    EXPECT_EQ(quitCaseOf(quit.error), QuitCode::workersTimedOut);
    EXPECT_FALSE(host.isRunning());
    EXPECT_FALSE(host.drainingWorkers());
    fixture.control("workers-stop");
    ASSERT_TRUE(waitForWorkers(0));

    // The qualification ended while the quit waited: cancelled.
    fixture.clearControl("workers-stop");
    instance = launchFixture();
    ASSERT_TRUE(waitForWorkers(1));
    int calls = 0;
    const auto cancelled = driveVoid(runtime,
                                     host.quitCurrentAccessHost({instance},
                                                                [&] {
                                                                    if (++calls == 8)
                                                                        host.endAccessSwitchQualification();
                                                                }),
                                     10.0);
    EXPECT_EQ(switchCaseOf(cancelled.error), SwitchCode::cancelled);
    fixture.control("workers-stop");
    ASSERT_TRUE(waitForWorkers(0));
}

TEST_F(ChatGPTDesktopProcessTests, CurrentAccessLaunchReturnsTheNewInstanceOrRefuses) {
    qualify();
    const auto descriptor = host.currentAccessDescriptor();
    auto launched = testing::drive(runtime, host.launchCurrentAccessHost(descriptor + " ", [] {}));
    EXPECT_EQ(switchCaseOf(launched.error), SwitchCode::conflict);
    EXPECT_FALSE(host.isRunning());

    int checkpoints = 0;
    launched = testing::drive(runtime, host.launchCurrentAccessHost(descriptor, [&] {
        if (++checkpoints == 3) throw DesktopSwitchError(SwitchCode::cancelled);
    }));
    EXPECT_EQ(switchCaseOf(launched.error), SwitchCode::cancelled);
    EXPECT_FALSE(host.isRunning()) << "stopped before the open request";

    launched = testing::drive(runtime, host.launchCurrentAccessHost(descriptor, [] {}));
    ASSERT_FALSE(launched.error);
    ASSERT_TRUE(launched.value && *launched.value) << "the application starts an instance";
    EXPECT_EQ(host.currentAccessInstances(), std::vector<DesktopAccessHostInstance>{**launched.value});
    EXPECT_TRUE(testing::waitForReport(fixture, "home=" + fixture.home().native()));
    launched = testing::drive(runtime, host.launchCurrentAccessHost(descriptor, [] {}));
    EXPECT_EQ(switchCaseOf(launched.error), SwitchCode::conflict) << "a copy runs";
}

TEST_F(ChatGPTDesktopProcessTests, AnApplicationThatDeletesItsExecutableIsStillARunningCopy) {
    qualify();
    fixture.control("delete-self");
    EXPECT_FALSE(driveVoid(runtime, host.launch()).error);
    ASSERT_TRUE(testing::waitForReport(fixture, "ready"));
    const auto copies = host.running();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front().bundleURL, fixture.bundle());
    // The installation changed under the qualification.
    EXPECT_EQ(switchCaseOf(errorOf([&] { host.preflight(); })), SwitchCode::conflict);
}

// Each check reads the process table of its own moment, whatever an earlier
// check saw: a process that was already there and became the application by
// exec (its pid and start time are the older process's), and a copy that
// ended since, are both seen by the next check.
TEST_F(ChatGPTDesktopProcessTests, EachCheckSeesTheCopiesOfItsOwnMoment) {
    qualify();
    const auto go = fixture.home().parent_path() / "go";
    platform::DetachedProcess::Program program;
    program.executable = "/bin/sh";
    program.arguments = {"-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; exec \"$2\"", "sh", go.native(),
                         fixture.executable().native()};
    program.environment = {{"PATH", "/usr/bin:/bin"}, {"TESSORY_FIXTURE_CONTROL", fixture.controlFolder().native()}};
    const auto shell = platform::DetachedProcess::start(program);
    const auto started = platform::readProcessStatus(shell->pid());
    ASSERT_TRUE(started);
    EXPECT_TRUE(host.currentAccessInstances().empty()) << "the shell is not the application";
    EXPECT_TRUE(host.currentAccessInstances().empty());

    std::ofstream(go).put('\n');
    ASSERT_TRUE(testing::waitForReport(fixture, "ready " + std::to_string(shell->pid())));
    const auto instances = host.currentAccessInstances();
    ASSERT_EQ(instances.size(), 1u) << "the process that became the application";
    EXPECT_EQ(instances.front().pid, shell->pid());
    EXPECT_EQ(instances.front().launchedAt, platform::processStartTime(*started, *platform::readBootTime()));
    EXPECT_EQ(instances.front().canonicalBundle, fixture.bundle());

    ::kill(shell->pid(), SIGKILL);
    ASSERT_TRUE(shell->waitForExit(std::chrono::seconds(10)));
    EXPECT_TRUE(host.currentAccessInstances().empty()) << "the copy ended";
    const auto launched = launchFixture();
    EXPECT_NE(launched.pid, shell->pid());
    EXPECT_EQ(host.currentAccessInstances(), std::vector<DesktopAccessHostInstance>{launched})
        << "a copy started since the last check";
}

// The qualification is prepared only inside an open one; outside it the
// revalidation is the current descriptor; two running copies have no
// current-access instance to name (the identity check refuses them as an
// ambiguous installation before the instances are read).
TEST_F(ChatGPTDesktopProcessTests, TheCurrentAccessNeedsItsQualificationAndOneCopy) {
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, host.prepareAccessQualification()).error), SwitchCode::conflict);
    qualify();
    const auto inside = host.currentAccessDescriptor();
    host.endAccessSwitchQualification();
    EXPECT_EQ(host.currentAccessDescriptor(), inside);
    EXPECT_EQ(host.revalidateCurrentAccessDescriptor(), host.currentAccessDescriptor());

    qualify();
    platform::DetachedProcess::Program program;
    program.executable = fixture.executable();
    program.environment = {{"PATH", "/usr/bin:/bin"}, {"TESSORY_FIXTURE_CONTROL", fixture.controlFolder().native()}};
    const auto first = platform::DetachedProcess::start(program);
    const auto second = platform::DetachedProcess::start(program);
    ASSERT_TRUE(testing::waitForReport(fixture, "ready " + std::to_string(first->pid())));
    ASSERT_TRUE(testing::waitForReport(fixture, "ready " + std::to_string(second->pid())));
    // The preflight's identity check meets the two copies first.
    try {
        host.currentAccessInstances();
        ADD_FAILURE() << "two running copies named an instance";
    } catch (const Discovery& error) {
        EXPECT_EQ(error.errorCase(), Discovery::Case::ambiguousInstallation);
    }
    ::kill(first->pid(), SIGKILL);
    ::kill(second->pid(), SIGKILL);
    EXPECT_TRUE(first->waitForExit(std::chrono::seconds(10)));
    EXPECT_TRUE(second->waitForExit(std::chrono::seconds(10)));
    EXPECT_TRUE(host.currentAccessInstances().empty());
}

// A preparation whose qualification is replaced while the installation is
// resolved on a worker ends as cancelled; one asked while the application
// is being opened is busy.
TEST_F(ChatGPTDesktopProcessTests, APreparationKeepsToItsOwnQualification) {
    host.beginAccessSwitchQualification();
    auto error = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](platform::Task<void> inner, std::shared_ptr<std::exception_ptr> out,
                      std::shared_ptr<bool> finished) -> platform::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
        *finished = true;
    };
    platform::spawnDetached(runtime.runtime, wrapper(host.prepareAccessQualification(), error, done));
    // The main executor only: the resolution waits on the worker pool.
    runtime.executor.runUntilIdle();
    ASSERT_FALSE(*done);
    host.beginReadQualification();
    runtime.runUntilIdle();
    ASSERT_TRUE(*done);
    EXPECT_EQ(switchCaseOf(*error), SwitchCode::cancelled);

    qualify();
    platform::spawnDetached(runtime.runtime, host.openOrReconcile());
    for (int step = 0; step < 2000 && !host.isOpeningApplication(); ++step) {
        runtime.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(host.isOpeningApplication());
    host.beginAccessSwitchQualification();
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, host.prepareAccessQualification()).error), SwitchCode::busy);
}

// The stop and start operations the switcher calls each finish one
// diagnostics scope of their own: a launch that fails is one failed
// "launchHost" scope of class unknown, and the switcher gets launchFailed
// itself; a quit whose task is stopped during a pause is one cancelled
// "quitHost" scope and ends with the cancellation error.
TEST_F(ChatGPTDesktopProcessTests, TheStopAndStartOperationsFinishTheirScopes) {
    tessory::testing::TemporaryDirectory logFolder;
    auto options = fixture.options(runtime.clock);
    auto recorder = storage::ProductDiagnostics::create(1024, 1 << 20, runtime.clock);
    storage::DiagnosticEnvironment environment;
    environment.appVersion.components = {1, 0, 0};
    environment.appBuild.components = {1};
    environment.operatingSystem.components = {6, 1, 0};
    recorder->start(logFolder.path() / "diagnostics", environment);
    options.diagnostics = recorder;
    ChatGPTDesktopProcess recorded(options);
    recorded.setRuntime(&runtime.runtime);
    recorded.beginAccessSwitchQualification();
    ASSERT_FALSE(driveVoid(runtime, recorded.prepareAccessQualification()).error);

    fixture.control("die-at-start");
    EXPECT_EQ(switchCaseOf(driveVoid(runtime, recorded.launch()).error), SwitchCode::launchFailed);
    ASSERT_TRUE(testing::waitForReport(fixture, "died"));
    fixture.clearControl("die-at-start");

    // A copy that ignores the request to quit.
    fixture.control("refuse-term");
    ASSERT_FALSE(driveVoid(runtime, recorded.launch()).error);
    ASSERT_TRUE(testing::waitForReport(fixture, "ready"));
    // The quit waits for a copy that ignores the request; its task is stopped
    // a second into the wait.
    std::stop_source stop;
    auto outcome = std::make_shared<std::exception_ptr>();
    auto finished = std::make_shared<bool>(false);
    auto wrapper = [](platform::Task<void> inner, std::shared_ptr<std::exception_ptr> error,
                      std::shared_ptr<bool> done) -> platform::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    };
    platform::spawnDetached(runtime.runtime, wrapper(recorded.quitNormally(), outcome, finished), stop);
    for (int step = 0; step < 4000 && !*finished; ++step) {
        runtime.runUntilIdle();
        if (step == 200) stop.request_stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        runtime.scheduler.advance(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(*finished);
    bool cancelled = false;
    try {
        if (*outcome) std::rethrow_exception(*outcome);
    } catch (const platform::CancellationError&) {
        cancelled = true;
    } catch (...) {}
    EXPECT_TRUE(cancelled);
    for (const auto& copy : recorded.currentAccessInstances()) ::kill(copy.pid, SIGKILL);

    recorder->flush();
    // The log's segments hold the recorded events.
    std::vector<nlohmann::json> ends;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logFolder.path())) {
        if (!entry.is_regular_file() || !entry.path().filename().string().starts_with("segment-")) continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        const auto segment = nlohmann::json::parse(stream, nullptr, false);
        if (!segment.is_object() || !segment.contains("events")) continue;
        for (const auto& event : segment.at("events")) {
            if (!event.is_object() || event.value("module", "") != "accounts") continue;
            const auto operation = event.value("operation", "");
            if (operation == "launchHost" || operation == "quitHost") ends.push_back(event);
        }
    }
    // The log may have rolled into a second segment, and a folder lists its
    // files in no order: the events' own sequence numbers give it.
    std::ranges::sort(ends, {}, [](const nlohmann::json& event) { return event.value("sequence", std::uint64_t{0}); });
    const auto finishedAs = [&](const std::string& operation) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& event : ends) {
            if (event.value("operation", "") == operation && event.value("phase", "") == "finished") {
                found.emplace_back(event.value("outcome", ""), event.value("failure", ""));
            }
        }
        return found;
    };
    EXPECT_EQ(finishedAs("launchHost"), (std::vector<std::pair<std::string, std::string>>{
                                            {"failed", "unknown"}, {"succeeded", "none"}}));
    EXPECT_EQ(finishedAs("quitHost"),
              (std::vector<std::pair<std::string, std::string>>{{"cancelled", "cancelled"}}));
}

// A held reading answers the checks asked within it as of one moment, and
// only while it is held: the next check after it sees a copy started since.
TEST_F(ChatGPTDesktopProcessTests, AHeldReadingAnswersAsOfOneMomentUntilReleased) {
    qualify();
    auto held = host.holdReading();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(host.currentAccessInstances().empty());
    platform::DetachedProcess::Program program;
    program.executable = fixture.executable();
    program.environment = {{"PATH", "/usr/bin:/bin"}, {"TESSORY_FIXTURE_CONTROL", fixture.controlFolder().native()}};
    const auto copy = platform::DetachedProcess::start(program);
    ASSERT_TRUE(testing::waitForReport(fixture, "ready " + std::to_string(copy->pid())));
    EXPECT_TRUE(host.currentAccessInstances().empty()) << "within the reading taken before the start";
    EXPECT_FALSE(host.isRunning());
    held.reset();
    const auto instances = host.currentAccessInstances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances.front().pid, copy->pid());
    EXPECT_TRUE(host.isRunning());
    ::kill(copy->pid(), SIGKILL);
    EXPECT_TRUE(copy->waitForExit(std::chrono::seconds(10)));
}

// The main executable rewritten in place (same path, inode, size and
// modification time): the installation is no longer the qualified one.
TEST_F(ChatGPTDesktopProcessTests, AnExecutableRewrittenInPlaceIsAnotherInstallation) {
    qualify();
    const auto descriptor = host.currentAccessDescriptor();
    EXPECT_TRUE(host.currentAccessInstances().empty());
    EXPECT_EQ(host.currentAccessDescriptor(), descriptor);

    const auto& executable = fixture.executable();
    struct stat before {};
    ASSERT_EQ(::stat(executable.c_str(), &before), 0);
    {
        const int file = ::open(executable.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(file, 0);
        // The last byte (section headers, which running never reads) flipped.
        char byte = 0;
        EXPECT_EQ(::pread(file, &byte, 1, before.st_size - 1), 1);
        byte = static_cast<char>(~byte);
        EXPECT_EQ(::pwrite(file, &byte, 1, before.st_size - 1), 1);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(file, times), 0);
        ::close(file);
    }
    struct stat after {};
    ASSERT_EQ(::stat(executable.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    EXPECT_EQ(switchCaseOf(errorOf([&] { host.currentAccessInstances(); })), SwitchCode::conflict);
    EXPECT_EQ(switchCaseOf(errorOf([&] { host.currentAccessDescriptor(); })), SwitchCode::conflict);
    host.endAccessSwitchQualification();
    try {
        host.preflight();
        FAIL() << "preflight passed with a rewritten executable";
    } catch (const Discovery& error) {
        EXPECT_EQ(error.errorCase(), Discovery::Case::qualificationPending);
    }
}

// The installation's info file names another executable: the next reading
// counts the processes of the new one and no longer those of the old. The
// observing host never adopted the installation (an adopted one counts its
// executable even while its files cannot be read). The files are left to
// settle first, so that the host keeps what it read of them between checks.
TEST_F(ChatGPTDesktopProcessTests, RunningCopiesFollowTheExecutableTheInfoFileNames) {
    const ChatGPTDesktopProcess observer(fixture.options(runtime.clock));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(observer.running().empty());
    qualify();
    const auto old = launchFixture();
    ASSERT_EQ(observer.running().size(), 1u);

    const auto renamed = fixture.bundle() / "Renamed";
    std::filesystem::copy_file(fixture.executable(), renamed);
    std::ofstream(fixture.bundle() / "info.json", std::ios::trunc)
        << R"({"identifier":"var.erizoz.avodu","packageType":"APPL","executable":"Renamed","version":"1.0.0",)"
        << R"("build":"4021"})";
    EXPECT_TRUE(observer.running().empty()) << "the old executable is no longer the installation's";

    platform::DetachedProcess::Program program;
    program.executable = renamed;
    program.environment = {{"TESSORY_FIXTURE_CONTROL", fixture.controlFolder().native()}};
    const auto copy = platform::DetachedProcess::start(program);
    ASSERT_TRUE(testing::waitForReport(fixture, "ready " + std::to_string(copy->pid())));
    const auto copies = observer.running();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front().pid, copy->pid());
    EXPECT_NE(copies.front().pid, old.pid);
    EXPECT_EQ(copies.front().executableURL, renamed);
}

} // namespace
} // namespace tessory::app
