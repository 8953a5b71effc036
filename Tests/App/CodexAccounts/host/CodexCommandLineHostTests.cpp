// The command-line host: chosen where no desktop installation exists; an
// empty instance list, a quit and a launch that stop and start nothing; a
// descriptor that changes with the Codex home's identity and with a desktop
// installation; and a switch refused while a Codex command-line session runs
// on the same home (real processes, the real command line among them), never
// while one runs elsewhere, and never for a mere login observation.

#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/host/CodexCommandLineSessions.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "CommandLineSessionFixture.hpp"
#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tessory::app {
namespace {

using storage::DesktopAccessHostInstance;
using storage::DesktopSwitchError;
using tessory::testing::Backing;
using tessory::testing::TemporaryDirectory;
using Code = DesktopSwitchError::Case;

std::optional<Code> switchCaseOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

std::optional<Code> switchCaseOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    return switchCaseOf([&] { std::rethrow_exception(error); });
}

// A private Codex home (outside /tmp) with an empty desktop search.
struct CommandLineWorld {
    TemporaryDirectory root{"tessory-cli-host", Backing::privateChain};
    std::filesystem::path home = root / "user/.codex";
    TemporaryDirectory data{"tessory-cli-host-data"};
    platform::ManualTaskRuntime runtime;

    CommandLineWorld() { std::filesystem::create_directories(home); }

    ChatGPTDesktopProcessOptions options() const {
        ChatGPTDesktopProcessOptions options;
        options.home = home;
        options.search.dataFolders = {data.path()};
        options.clock = &runtime.clock;
        options.exclusiveInstance = std::make_shared<DesktopExclusiveInstance>(root / "host.lock");
        options.commandLineSessions = testing::ownProcessesCensus();
        return options;
    }
};

using FakeSession = testing::CommandLineSessionFixture;

TEST(CodexCommandLineHostTests, IsChosenOnlyWhereNoInstallationIsFoundOrNamed) {
    testing::DesktopHostFixture desktop;
    CommandLineWorld world;
    struct Case {
        const char* what;
        DesktopApplicationResolver::SearchFolders search;
        DesktopHostKind expected;
    };
    const std::vector<Case> cases{
        {"nothing installed", {std::nullopt, {world.data.path()}}, DesktopHostKind::commandLine},
        {"no search folder at all", {std::nullopt, {}}, DesktopHostKind::commandLine},
        {"installed in a data folder", desktop.options(world.runtime.clock).search,
         DesktopHostKind::desktopApplication},
        {"named by the setting, even where it is missing", {world.root / "elsewhere", {}},
         DesktopHostKind::desktopApplication},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopHostKindFor(c.search), c.expected) << c.what;
        EXPECT_EQ(makeDesktopAccountHost(world.options(), c.expected)->kind(), c.expected) << c.what;
    }
}

TEST(CodexCommandLineHostTests, RunsNothingAndStopsNothing) {
    CommandLineWorld world;
    CodexCommandLineHost host(world.options());
    host.preflight();
    EXPECT_FALSE(host.isRunning());
    EXPECT_TRUE(host.currentAccessInstances().empty());
    const auto descriptor = host.currentAccessDescriptor();

    int checkpoints = 0;
    const auto quit = testing::driveVoid(world.runtime, host.quitCurrentAccessHost({}, [&] { ++checkpoints; }));
    EXPECT_FALSE(quit.error);
    EXPECT_EQ(checkpoints, 1);
    const auto quitOther = testing::driveVoid(
        world.runtime, host.quitCurrentAccessHost({DesktopAccessHostInstance{42, {}, "/opt/app"}}, [&] { ++checkpoints; }));
    EXPECT_EQ(switchCaseOf(quitOther.error), Code::conflict) << "an instance this host never had";
    EXPECT_EQ(checkpoints, 1) << "refused before anything";

    const auto launched = testing::drive(world.runtime, host.launchCurrentAccessHost(descriptor, [&] { ++checkpoints; }));
    ASSERT_FALSE(launched.error);
    ASSERT_TRUE(launched.value);
    EXPECT_EQ(*launched.value, std::nullopt) << "a launch answers no instance";
    const auto stale = testing::drive(world.runtime, host.launchCurrentAccessHost(descriptor + " ", [] {}));
    EXPECT_EQ(switchCaseOf(stale.error), Code::conflict);
    const auto stopped = testing::drive(world.runtime, host.launchCurrentAccessHost(descriptor, [] {
        throw DesktopSwitchError(Code::cancelled);
    }));
    EXPECT_EQ(switchCaseOf(stopped.error), Code::cancelled) << "the checkpoint's error passes through";

    const auto open = testing::driveVoid(world.runtime, host.openOrReconcile());
    EXPECT_EQ(switchCaseOf(open.error), Code::hostMissing) << "there is no application to open";
    EXPECT_FALSE(host.isOpeningApplication());
}

TEST(CodexCommandLineHostTests, TheDescriptorNamesTheHostAndTheHomesIdentity) {
    CommandLineWorld world;
    CodexCommandLineHost host(world.options());
    const auto descriptor = host.currentAccessDescriptor();
    EXPECT_EQ(host.currentAccessDescriptor(), descriptor) << "stable bytes";
    EXPECT_EQ(host.revalidateCurrentAccessDescriptor(), descriptor);
    const auto fields = platform::parseStrictJson(descriptor);
    EXPECT_EQ(fields.at("host"), "codex-command-line");
    EXPECT_EQ(fields.at("home"), world.home.native());
    EXPECT_EQ(fields.at("desktopInstallations"), "");
    EXPECT_NE(descriptor.find("\\/"), std::string::npos) << "slashes escaped, as every descriptor";

    // A home replaced by another folder at the same path is another home.
    std::filesystem::rename(world.home, world.root / "user/.codex-old");
    std::filesystem::create_directories(world.home);
    const auto replaced = host.currentAccessDescriptor();
    EXPECT_NE(replaced, descriptor);
    EXPECT_EQ(platform::parseStrictJson(replaced).at("home"), world.home.native());

    // An installation of the desktop application changes it, and refuses the
    // switch: only the desktop host may stop that application.
    testing::DesktopHostFixture::install(world.data / "var.erizoz.avodu");
    EXPECT_NE(host.currentAccessDescriptor(), replaced);
    EXPECT_EQ(switchCaseOf([&] { host.preflight(); }), Code::unsupportedConfiguration);

    std::filesystem::remove_all(world.home);
    EXPECT_EQ(switchCaseOf([&] { host.currentAccessDescriptor(); }), Code::unsafePath) << "no home";
}

TEST(CodexCommandLineHostTests, OneInstanceOfThisApplicationChangesTheLogin) {
    CommandLineWorld world;
    CodexCommandLineHost first(world.options());
    CodexCommandLineHost second(world.options());
    first.preflight();
    EXPECT_EQ(switchCaseOf([&] { second.preflight(); }), Code::busy);
    EXPECT_EQ(switchCaseOf([&] { second.ensureExclusiveInstance(); }), Code::busy);
}

// A session whose home cannot be told counts as one on this home. (Tested on
// the environment alone: a real such process would count for every home, so
// for every test running beside this one.)
TEST(CodexCommandLineHostTests, ASessionWhoseHomeCannotBeToldCountsAsOnThisHome) {
    CommandLineWorld world;
    const auto user = world.home.parent_path().native();
    std::filesystem::create_directories(world.root / "other");
    using Home = CodexCommandLineSessions::SessionHome;
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        Home expected;
    };
    const std::vector<Case> cases{
        {"CODEX_HOME names it", {"HOME=/nowhere", "CODEX_HOME=" + world.home.native()}, Home::ours},
        {"HOME leads to it", {"PATH=/bin", "HOME=" + user}, Home::ours},
        {"CODEX_HOME wins over HOME", {"HOME=" + user, "CODEX_HOME=" + (world.root / "other").native()}, Home::other},
        {"an empty CODEX_HOME is unset", {"HOME=" + user, "CODEX_HOME="}, Home::ours},
        {"the first of two entries", {"HOME=" + user, "HOME=/nowhere"}, Home::ours},
        {"a home not there", {"HOME=/nowhere", "CODEX_HOME=" + (world.root / "missing").native()}, Home::other},
        {"no environment: inside its exec", {}, Home::unknown},
        {"no HOME and no CODEX_HOME", {"PATH=/bin"}, Home::unknown},
        {"a relative CODEX_HOME", {"HOME=" + user, "CODEX_HOME=../user/.codex"}, Home::unknown},
        {"a relative HOME", {"HOME=user"}, Home::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(CodexCommandLineSessions::sessionHome(c.environment, world.home), c.expected) << c.what;
    EXPECT_EQ(CodexCommandLineSessions::sessionHome({"HOME=" + user}, world.root / "gone"), Home::unknown)
        << "our own home missing: nothing to compare with";
}

TEST(CodexCommandLineHostTests, ASessionOnThisHomeRefusesTheSwitchButNotAnObservation) {
    CommandLineWorld world;
    CodexCommandLineHost host(world.options());
    const auto bin = world.root / "bin";
    const auto user = world.home.parent_path();
    std::filesystem::create_directories(world.root / "other");
    struct Case {
        const char* what;
        std::string name;
        std::map<std::string, std::string> environment;
        bool counts;
    };
    const auto with = [&](std::map<std::string, std::string> variables) {
        variables.emplace("HOME", (world.root / "elsewhere").native());
        return variables;
    };
    const std::vector<Case> cases{
        {"named home", "codex", with({{"CODEX_HOME", world.home.native()}}), true},
        {"home through HOME", "codex", {{"HOME", user.native()}}, true},
        {"the same home by another spelling", "codex", with({{"CODEX_HOME", user.native() + "/./.codex/"}}), true},
        {"a release binary", "codex-x86_64-unknown-linux-musl", with({{"CODEX_HOME", world.home.native()}}), true},
        {"another home", "codex", with({{"CODEX_HOME", (world.root / "other").native()}}), false},
        {"a home that is not there", "codex", with({{"CODEX_HOME", (world.root / "missing").native()}}), false},
        {"another program on this home", "codexify", with({{"CODEX_HOME", world.home.native()}}), false},
        {"a helper of the command line", "codex-code-mode-host", with({{"CODEX_HOME", world.home.native()}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession session(bin, c.name, c.environment);
        const auto sessions = testing::ownProcessesCensus()(world.home);
        const bool listed = std::any_of(sessions.begin(), sessions.end(),
                                        [&](const CodexCommandLineSession& s) { return s.pid == session.pid(); });
        EXPECT_EQ(listed, c.counts);
        EXPECT_EQ(switchCaseOf([&] { host.preflight(); }), c.counts ? std::optional(Code::commandLineRunning) : std::nullopt);
        EXPECT_EQ(switchCaseOf([&] { host.revalidateCurrentAccessDescriptor(); }),
                  c.counts ? std::optional(Code::commandLineRunning) : std::nullopt);
        const auto qualification = testing::driveVoid(world.runtime, host.prepareAccessQualification());
        EXPECT_EQ(switchCaseOf(qualification.error), c.counts ? std::optional(Code::commandLineRunning) : std::nullopt);
        // Reading the login, and the guards that only compare the descriptor,
        // disturb no session.
        EXPECT_EQ(switchCaseOf([&] { host.preflightCLIObservation(); }), std::nullopt);
        EXPECT_EQ(switchCaseOf([&] { host.currentAccessDescriptor(); }), std::nullopt);
        session.stop();
        EXPECT_EQ(switchCaseOf([&] { host.preflight(); }), std::nullopt) << "it ended";
    }
}

// A helper a session starts from its own executable with a cleared
// environment runs on its session's home: counted with a session on this
// home, not with one on another.
TEST(CodexCommandLineHostTests, AHelperOfASessionRunsOnItsSessionsHome) {
    CommandLineWorld world;
    std::filesystem::create_directories(world.root / "other");
    struct Counts {
        std::size_t thisHome = 0;
        std::size_t unusedHome = 0;
    };
    const auto counts = [&](const std::filesystem::path& home, const std::string& folder) {
        // A shell under the command line's name that starts itself again
        // with nothing in its environment, and waits. The helper waits in the
        // opening of a pipe nobody writes: a loop of `sleep` would fork a
        // third process of that name every second, caught now and then.
        const auto bin = world.root / folder;
        std::filesystem::create_directories(bin);
        const auto never = bin / "never-written";
        EXPECT_EQ(::mkfifo(never.c_str(), 0600), 0);
        FakeSession session(bin, "codex", {{"HOME", (world.root / "elsewhere").native()}, {"CODEX_HOME", home.native()}},
                            "/bin/sh", {"-c", "env -i ./codex -c 'read line < " + never.native() + "' & wait"});
        // Until the helper runs its shell with its cleared environment.
        for (int attempt = 0; attempt < 2500; ++attempt) {
            std::size_t running = 0;
            for (const auto& process : platform::listProcessExecutables()) {
                const auto shown = platform::readProcessEnvironment(process.pid);
                if (process.executable.path == bin / "codex" && process.pid != session.pid() && shown && shown->empty())
                    ++running;
            }
            if (running == 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Only this test's own processes are counted: a process of another
        // test caught while it starts or ends has a home nobody can tell,
        // and is rightly listed for every home.
        const auto mine = [&](const std::filesystem::path& codexHome) {
            std::size_t listed = 0;
            for (const auto& found : testing::ownProcessesCensus()(codexHome))
                if (found.executable == bin / "codex") ++listed;
            return listed;
        };
        return Counts{mine(world.home), mine(world.root / "nobody-uses-this")};
    };
    std::filesystem::create_directories(world.root / "nobody-uses-this");
    const auto ours = counts(world.home, "bin-ours");
    EXPECT_EQ(ours.thisHome, 2u) << "the session and its helper";
    EXPECT_EQ(ours.unusedHome, 0u) << "the helper counts for its session's home only";
    EXPECT_EQ(counts(world.root / "other", "bin-other").thisHome, 0u) << "neither counts for another home";
}

#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)

// The real command line's long-running server on this home counts as a
// session for as long as it runs.
TEST(CodexCommandLineHostTests, TheRealCommandLinesServerIsASession) {
    CommandLineWorld world;
    CodexCommandLineHost host(world.options());
    // Started with posix_spawn (a fork would not be safe beside the threads of
    // other tests), its standard input a pipe we hold open.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    const std::string home = "CODEX_HOME=" + world.home.native();
    const std::string user = "HOME=" + world.home.parent_path().native();
    char* const arguments[] = {const_cast<char*>(TESSORY_NODE), const_cast<char*>(TESSORY_CODEX_CLI),
                               const_cast<char*>("app-server"), nullptr};
    char* const environment[] = {const_cast<char*>(home.c_str()), const_cast<char*>(user.c_str()),
                                 const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    pid_t server = 0;
    const int spawned = ::posix_spawn(&server, TESSORY_NODE, &actions, nullptr, arguments, environment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_EQ(spawned, 0);
    bool seen = false;
    for (int attempt = 0; attempt < 1000 && !seen; ++attempt) {
        seen = switchCaseOf([&] { host.preflight(); }) == Code::commandLineRunning;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen) << "the command line's server was not found";
    // Its standard input closed, the server ends, and with it the refusal.
    ::close(input[1]);
    int status = 0;
    ::waitpid(server, &status, 0);
    bool cleared = false;
    for (int attempt = 0; attempt < 1000 && !cleared; ++attempt) {
        cleared = !switchCaseOf([&] { host.preflight(); });
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(cleared);
}

#endif

} // namespace
} // namespace tessory::app
