// The readers' access to the desktop application host, against the stand-in
// application: a launched copy is the one current instance, its installation
// resolves with its bundled command line, and the probe finds the worker the
// application started, holding a session log and the state database of the
// Codex home open.

#include "App/CodexAccounts/host/DesktopHostFixture.hpp"
#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "CodexAccounts/readers/CodexDesktopWorkerProbe.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    }
    return {};
}

TEST(ChatGPTDesktopHostAccessTests, TheLaunchedApplicationIsTheInstanceAndItsWorkerIsFound) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    auto host = std::make_shared<ChatGPTDesktopProcess>(fixture.options(runtime.clock));
    host->setRuntime(&runtime.runtime);
    ChatGPTDesktopProcessHostAccess access(host);
    EXPECT_TRUE(access.runningApplications().empty());
    EXPECT_FALSE(currentChatGPTInstance(access.runningApplications(), true));

    fs::create_directories(fixture.home() / "sessions" / "2026" / "12" / "17");
    fixture.control("workers", "1");
    fixture.control("worker-files");
    // The host launches only an installation it has qualified.
    host->beginAccessSwitchQualification();
    ASSERT_FALSE(testing::driveVoid(runtime, host->prepareAccessQualification()).error);
    const auto launched = testing::driveVoid(runtime, host->launch());
    ASSERT_FALSE(launched.error) << describe(launched.error) << fixture.report();
    ASSERT_TRUE(testing::waitForReport(fixture, "ready"));
    ASSERT_TRUE(testing::waitForReport(fixture, "worker ")) << fixture.report();

    const auto instance = currentChatGPTInstance(access.runningApplications(), true);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->bundleURL, fixture.bundle());
    EXPECT_EQ(instance->executableURL, fixture.executable());
    EXPECT_EQ(currentChatGPTInstance(access.runningApplications(), true), instance) << "the same on every reading";

    const auto resolved = testing::drive(runtime, access.resolve(instance->bundleURL));
    ASSERT_TRUE(resolved.value);
    EXPECT_EQ(resolved.value->bundleURL, fixture.bundle());
    EXPECT_EQ(resolved.value->executableURL, instance->executableURL);
    EXPECT_EQ(resolved.value->bundledCLIURL, fixture.cli());
    EXPECT_EQ(access.generation(fixture.bundle(), {}), resolved.value->generation);

    const CodexDesktopWorkerProbe probe;
    const auto worker = probe.defaultHomeWorker(instance->processID, fixture.cli(), fixture.home());
    ASSERT_TRUE(worker) << fixture.report();
    EXPECT_NE(fixture.report().find("worker " + std::to_string(worker->pid) + "\n"), std::string::npos);
    EXPECT_EQ(probe.worker(worker->pid, instance->processID), worker);
    // Another Codex home, or the application's executable as the command line: no worker.
    EXPECT_FALSE(probe.defaultHomeWorker(instance->processID, fixture.cli(), fixture.home().parent_path()));
    EXPECT_FALSE(probe.defaultHomeWorker(instance->processID, fixture.executable(), fixture.home()));

    // A file added to the installation changes its generation.
    tessory::testing::writeFixtureFile(fixture.bundle() / "resources" / "added", "x");
    EXPECT_NE(access.generation(fixture.bundle(), {}), resolved.value->generation);
}

TEST(ChatGPTDesktopHostAccessTests, AnInstallationThatDoesNotQualifyDoesNotResolve) {
    testing::DesktopHostFixture fixture;
    platform::ManualTaskRuntime runtime;
    auto options = fixture.options(runtime.clock);
    options.pins.accepted.clear();
    ChatGPTDesktopProcessHostAccess access(std::make_shared<ChatGPTDesktopProcess>(options));
    EXPECT_TRUE(testing::drive(runtime, access.resolve(fixture.bundle())).error);
}

} // namespace
} // namespace tessory::app
