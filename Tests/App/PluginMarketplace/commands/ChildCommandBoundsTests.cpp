// Both command runners against fake programs in a temporary prefix: the
// environment a child gets, the output bound, exit statuses, a child that
// hangs, one that floods its output and one that leaves a grandchild running.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/commands/CodexCLICommandRunner.hpp"
#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"

#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::SteppingClock;
using testing::TemporaryDirectory;
using testing::writeScript;

// Runs small shell scripts through runCodexCLICommand and runMarketplaceCommand and checks what a
// child receives, how much it may print and which error a failure becomes. A test writes its
// script through the fixture, starts it with one of the helpers and judges the output or the
// exception. cli and marketplace run on real time, while the UntilDeadline helpers use a stepping
// clock that lets a time limit pass quickly. Where a script leaves a process behind, the test
// reads its pid from a file and checks that it has ended.
std::map<std::string, std::string> parseEnvironment(const std::string& text) {
    std::map<std::string, std::string> variables;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // Lines without an equals sign are dropped, which keeps the folder printed by pwd out of
        // the map. The cut is at the first sign, so A=b=c gives the name A and the value b=c.
        if (equals != std::string::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return variables;
}

std::string asText(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ChildCommandBoundsTest : public ::testing::Test {
protected:
    TemporaryDirectory folder{"plugin-commands"};
    platform::SystemClock systemClock;
    // Each runner takes its clock at construction, and members are built in declaration order, so
    // a clock has to stand above the runner that uses it.
    platform::SystemProcessRunner runner{systemClock};
    // For the deadline cases: ten seconds of uptime per reading, so the 5 s limit
    // and the grace period after it pass in a few readings, however long the
    // machine takes.
    SteppingClock steppingClock{10s};
    platform::SystemProcessRunner deadlineRunner{steppingClock};
    CodexCLIChildSettings settings{folder / "home", std::nullopt, std::nullopt};

    std::filesystem::path script(const std::string& name, const std::string& body) {
        const auto path = folder / "prefix/bin" / name;
        writeScript(path, body);
        return path;
    }

    // A timeout of nullopt selects the untimed mode, which differs in its results: the output is
    // not returned, and a non-zero status reads as installFailed.
    std::string cli(const std::filesystem::path& executable, std::optional<std::chrono::milliseconds> timeout = 5000ms,
                    bool brew = false) {
        return runCodexCLICommand(runner, settings, {executable, {}, std::nullopt, timeout, brew});
    }
    std::string cliUntilDeadline(const std::filesystem::path& executable) {
        return runCodexCLICommand(deadlineRunner, settings, {executable, {}, std::nullopt, 5000ms, false});
    }

    platform::Bytes marketplace(const std::filesystem::path& executable, std::function<void()> onStart = {}) {
        return runMarketplaceCommand(runner, {executable, {}, folder / "home", folder / "codex-home", onStart});
    }
    platform::Bytes marketplaceUntilDeadline(const std::filesystem::path& executable) {
        return runMarketplaceCommand(deadlineRunner, {executable, {}, folder / "home", folder / "codex-home", {}});
    }
};

TEST_F(ChildCommandBoundsTest, TheCommandLineChildGetsOnlyTheVariablesItsModeAsksFor) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> bin;
        bool brew;
        bool npmCache;
        bool temporary;
        std::map<std::string, std::string> extra;
        std::string path;
    };
    const std::string system = "/usr/bin:/bin:/usr/sbin:/sbin";
    // Each row gives the settings and then what they add. With brew and a temporary folder, the
    // base variables gain TMPDIR and HOMEBREW_TEMP, both /t; with brew and an npm cache nothing is
    // added, as brew takes precedence over the cache.
    const Case cases[] = {
        {"plain", std::nullopt, false, false, false, {}, system},
        {"bin first", std::filesystem::path("/p/bin"), false, false, false, {}, "/p/bin:" + system},
        {"npm cache", std::nullopt, false, true, false, {{"npm_config_cache", "/cache"}}, system},
        {"brew withholds the npm cache", std::nullopt, true, true, false, {}, system},
        {"temporary folder", std::nullopt, false, false, true, {{"TMPDIR", "/t"}}, system},
        {"brew temporary folder", std::nullopt, true, false, true, {{"TMPDIR", "/t"}, {"HOMEBREW_TEMP", "/t"}}, system},
    };
    for (const Case& item : cases) {
        CodexCLIChildSettings caseSettings{"/h", std::nullopt, std::nullopt};
        if (item.npmCache) caseSettings.npmCache = std::filesystem::path("/cache");
        if (item.temporary) caseSettings.temporaryDirectory = std::filesystem::path("/t");
        std::map<std::string, std::string> expected{
            {"HOME", "/h"},
            {"PATH", item.path},
            {"MISE_SKIP_RESHIM", "1"},
            {"HOMEBREW_NO_ANALYTICS", "1"},
            {"HOMEBREW_NO_AUTO_UPDATE", "1"},
            {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
            {"HOMEBREW_NO_ENV_HINTS", "1"},
            {"HOMEBREW_NO_SUDO", "1"},
            {"HOMEBREW_NO_UPGRADE_QUIT_CASKS", "1"},
        };
        expected.insert(item.extra.begin(), item.extra.end());
        EXPECT_EQ(codexCLIChildEnvironment(caseSettings, item.bin, item.brew), expected) << item.name;
    }
}

TEST_F(ChildCommandBoundsTest, ChildrenSeeExactlyTheirEnvironmentAndTheRootAsWorkingFolder) {
    const auto dump = script("dump", "env; pwd\n");
    ::setenv("TESSORY_LEAK_PROBE", "leaked", 1);
    // The probe variable is set in the test process before both runs; a child that inherited this
    // environment would print it and break the comparisons below.
    const std::string cliOutput = cli(dump);
    const auto marketplaceOutput = asText(marketplace(dump));
    ::unsetenv("TESSORY_LEAK_PROBE");

    auto cliVariables = parseEnvironment(cliOutput);
    cliVariables.erase("PWD"); // the shell's own
    cliVariables.erase("SHLVL");
    cliVariables.erase("_");
    EXPECT_EQ(cliVariables, codexCLIChildEnvironment(settings, std::nullopt, false));
    EXPECT_TRUE(cliOutput.ends_with("\n/\n"));

    auto marketplaceVariables = parseEnvironment(marketplaceOutput);
    marketplaceVariables.erase("PWD");
    marketplaceVariables.erase("SHLVL");
    marketplaceVariables.erase("_");
    auto expected = marketplaceCommandEnvironment(folder / "home");
    // CODEX_HOME comes from the command's own field, so it is added here to what
    // marketplaceCommandEnvironment builds from the home alone.
    expected["CODEX_HOME"] = (folder / "codex-home").native();
    EXPECT_EQ(marketplaceVariables, expected);
}

TEST_F(ChildCommandBoundsTest, OutputUpToTheBoundPassesAndOneByteMoreFails) {
    // 1048576 is 1024 times 1024, the largest output accepted. tr turns the zero bytes into the
    // letter a, which leaves size as the reason the second script is refused.
    const auto exact = script("exact", "head -c 1048576 /dev/zero | tr '\\0' a\n");
    const auto over = script("over", "head -c 1048577 /dev/zero | tr '\\0' a\n");
    const auto silent = script("silent", "exit 0\n");
    EXPECT_EQ(cli(exact).size(), 1'048'576u);
    EXPECT_EQ(marketplace(exact).size(), 1'048'576u);
    EXPECT_EQ(cli(silent), "");
    EXPECT_TRUE(marketplace(silent).empty());
    try {
        cli(over);
        ADD_FAILURE() << "accepted 1 MiB + 1";
    } catch (const CodexCLIUpdateError& error) {
        EXPECT_EQ(error.errorCase(), CodexCLIFailure::unavailable);
    }
    EXPECT_THROW(marketplace(over), MarketplaceCommandError);
}

TEST_F(ChildCommandBoundsTest, AFloodingChildIsEndedAtTheBound) {
    const auto flood = script("flood", "exec cat /dev/zero\n");
    EXPECT_THROW(cli(flood), CodexCLIUpdateError);
    EXPECT_THROW(marketplace(flood), MarketplaceCommandError);
}

TEST_F(ChildCommandBoundsTest, ExitStatusAndEncodingDecideTheOutcome) {
    const auto failing = script("failing", "echo '{\"marketplaces\":[]}'; exit 1\n");
    // Octal 377 and 376 are the bytes FF and FE, which occur in no UTF-8 text. cli returns a
    // string and refuses them, while marketplace hands the two raw bytes on.
    const auto binary = script("binary", "printf '\\377\\376'\n");
    const auto stderrOnly = script("stderr-only", "echo noise >&2\n");
    EXPECT_THROW(cli(failing), CodexCLIUpdateError);
    EXPECT_THROW(marketplace(failing), MarketplaceCommandError);
    try {
        cli(failing, std::nullopt);
        ADD_FAILURE() << "untimed mode accepted status 1";
    } catch (const CodexCLIUpdateError& error) {
        EXPECT_EQ(error.errorCase(), CodexCLIFailure::installFailed);
    }
    EXPECT_EQ(cli(script("ok", "echo ignored\n"), std::nullopt), "");
    EXPECT_THROW(cli(binary), CodexCLIUpdateError);
    EXPECT_EQ(marketplace(binary).size(), 2u); // the marketplace decodes JSON itself
    EXPECT_TRUE(marketplace(stderrOnly).empty());
    EXPECT_EQ(cli(stderrOnly), "");
}

TEST_F(ChildCommandBoundsTest, AHangingChildAndItsGrandchildAreEndedAtTheDeadline) {
    const auto pidFile = folder / "grandchild.pid";
    // $! is the pid of the background sleep, and wait keeps the shell alive beside it. Ending the
    // shell alone would leave the sleep running, which the pid check would show.
    const auto hang = script("hang", "sleep 1000 & echo $! > '" + pidFile.native() + "'; wait\n");
    EXPECT_THROW(cliUntilDeadline(hang), CodexCLIUpdateError);
    EXPECT_TRUE(testing::processEnded(testing::readPidFile(pidFile)));
    // The second run has to write its own pid; a file left over could let the check pass on the
    // first run's process.
    std::filesystem::remove(pidFile);
    EXPECT_THROW(marketplaceUntilDeadline(hang), MarketplaceCommandError);
    EXPECT_TRUE(testing::processEnded(testing::readPidFile(pidFile)));
}

TEST_F(ChildCommandBoundsTest, AChildThatClosesItsOutputButKeepsRunningFails) {
    // Redirecting the shell's output closes its end of the pipe, so the reader sees the end of
    // output while the process lives on. That end must not count as success.
    const auto closes = script("closes", "exec >/dev/null; exec sleep 1000\n");
    EXPECT_THROW(cliUntilDeadline(closes), CodexCLIUpdateError);
    EXPECT_THROW(marketplaceUntilDeadline(closes), MarketplaceCommandError);
}

TEST_F(ChildCommandBoundsTest, AGrandchildLeftBehindByAFinishedChildIsEnded) {
    const auto pidFile = folder / "left.pid";
    // The shell exits at once with status 0, but the sleep inherits its output and keeps the pipe
    // open. A runner waiting for the end of output would be held for 1000 seconds instead of
    // returning the line.
    const auto leaves = script("leaves", "sleep 1000 & echo $! > '" + pidFile.native() + "'; echo '{}'\n");
    EXPECT_EQ(asText(marketplace(leaves)), "{}\n");
    EXPECT_TRUE(testing::processEnded(testing::readPidFile(pidFile)));
    std::filesystem::remove(pidFile);
    EXPECT_EQ(cli(leaves), "{}\n");
    EXPECT_TRUE(testing::processEnded(testing::readPidFile(pidFile)));
}

TEST_F(ChildCommandBoundsTest, AMissingProgramFailsAtLaunchWithoutStarting) {
    bool started = false;
    try {
        marketplace(folder / "absent", [&] { started = true; });
        ADD_FAILURE() << "no launch error";
    } catch (const platform::ProcessError& error) {
        EXPECT_EQ(error.errorCase(), platform::ProcessError::Case::launchFailed);
    }
    EXPECT_FALSE(started);
    EXPECT_THROW(cli(folder / "absent"), platform::ProcessError);

    // The counterpart shows that the callback does fire for a program that starts, so the false
    // above means something.
    marketplace(script("starts", "exit 0\n"), [&] { started = true; });
    EXPECT_TRUE(started);
}

TEST_F(ChildCommandBoundsTest, AStopRequestEndsTheMarketplaceChild) {
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the run, and the script would exit with status 0, so the error
    // comes from the stop.
    EXPECT_THROW(runMarketplaceCommand(runner, {script("never", "exit 0\n"), {}, folder.path(), folder.path(), {}}, stop.get_token()),
                 MarketplaceCommandError);
}

} // namespace
} // namespace tessory::app
