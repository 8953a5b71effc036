/*
 * Starts real programs through DetachedProcess and checks what they see, how their end is reported
 * and which requests are refused. A request goes to start(), which returns a process or throws;
 * exit() is read once waitForExit() has returned true. Process identity is checked against the
 * kernel by pid, not only through the object.
 */
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;

TEST(DetachedProcessTests, RunsInItsOwnSessionWithExactlyTheGivenEnvironmentAndIsReaped) {
    TemporaryDirectory directory;
    const auto output = directory.path() / "seen";
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", "echo \"$ONLY|$HOME\" > \"$OUT\"; exit 7"};
    // HOME is not given, so it must expand to nothing: the file reads "one|" even though the test
    // itself may have a HOME.
    request.environment = {{"ONLY", "one"}, {"OUT", output.native()}};
    const auto process = DetachedProcess::start(request);
    ASSERT_TRUE(process->waitForExit(std::chrono::seconds(20)));
    ASSERT_TRUE(process->exit());
    EXPECT_EQ(process->exit()->exitCode, 7);
    EXPECT_FALSE(process->exit()->terminatingSignal);
    std::ifstream in(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one|\n");
    // Reaped: no zombie is left behind.
    EXPECT_FALSE(readProcessStatus(process->pid()));
}

TEST(DetachedProcessTests, LeadsANewSessionAndReportsTheSignalThatEndedIt) {
    ProcessRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"100"};
    const auto process = DetachedProcess::start(request);
    EXPECT_FALSE(process->hasExited());
    // Only a session leader has a session id equal to its own pid.
    EXPECT_EQ(::getsid(process->pid()), process->pid());
    EXPECT_EQ(::getpgid(process->pid()), process->pid());
    EXPECT_NE(::getsid(process->pid()), ::getsid(0));
    ASSERT_EQ(::kill(process->pid(), SIGKILL), 0);
    ASSERT_TRUE(process->waitForExit(std::chrono::seconds(20)));
    EXPECT_EQ(process->exit()->terminatingSignal, SIGKILL);
    EXPECT_FALSE(isProcessAlive(process->pid()));
}

TEST(DetachedProcessTests, RefusesARelativeOrMissingProgram) {
    ProcessRequest request;
    // A shell would find this name on PATH; here only an absolute path will do.
    request.executable = "sleep";
    EXPECT_THROW(DetachedProcess::start(request), ProcessError);
    request.executable = "/nonexistent/program";
    EXPECT_THROW(DetachedProcess::start(request), ProcessError);
}

} // namespace
} // namespace tessory::platform
