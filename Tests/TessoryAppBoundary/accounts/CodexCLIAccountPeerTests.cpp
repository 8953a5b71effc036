// The account reader against the real Codex command line: `codex app-server`
// from npm, offline, with a private Codex home. The test is the driver: it
// starts the server, writes each request the reader asks for, and feeds the
// server's output to the reader as it arrives, in whatever pieces the pipe
// gives.

#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

#include <gtest/gtest.h>

#ifdef TESSORY_CODEX_CLI

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace tessory::boundary {
namespace {

using Event = CodexCLIAccountProtocol::Event;
using Mode = CodexCLIAccountMetadata::Mode;

// The deadline is worked out once, before the first read, so these 90 seconds cover the whole
// exchange and not each answer.
constexpr auto kExchangeLimit = std::chrono::seconds(90);

// Every network connection the server might try goes to a closed local port.
std::map<std::string, std::string> offlineEnvironment(const std::filesystem::path& home) {
    // Programs differ in whether they look up the upper-case or the lower-case proxy names, so
    // both spellings are set to the same address.
    const std::string nowhere = "http://127.0.0.1:9";
    // AppServer passes this map to posix_spawn as the complete environment, so no variable of the
    // test process, such as a real login or proxy, reaches the server.
    return {{"HOME", home.string()},
            {"CODEX_HOME", (home / ".codex").string()},
            {"PATH", "/usr/bin:/bin"},
            {"NO_COLOR", "1"},
            {"HTTPS_PROXY", nowhere},
            {"HTTP_PROXY", nowhere},
            {"ALL_PROXY", nowhere},
            {"https_proxy", nowhere},
            {"http_proxy", nowhere},
            {"all_proxy", nowhere}};
}

// A private home for the command line, below a private folder chain (not /tmp).
class PeerHome {
public:
    // The folders must exist before their permissions can be set. owner_all replaces the mode,
    // leaving both folders open to the owner alone.
    PeerHome() : folder_("codex-app-server", testing::Backing::privateChain) {
        std::filesystem::create_directories(home() / ".codex");
        std::filesystem::permissions(home(), std::filesystem::perms::owner_all);
        std::filesystem::permissions(home() / ".codex", std::filesystem::perms::owner_all);
    }
    // The folder belongs to this object, so a test must keep its PeerHome alive until the exchange
    // has ended.
    std::filesystem::path home() const { return folder_.path() / "home"; }

private:
    testing::TemporaryDirectory folder_;
};

// Runs the login to its end, so that a server started afterwards on the same home finds the stored
// key. The ASSERT leaves only this function: after a failed login the calling test still goes on
// to readAccount.
void logInWithApiKey(const std::filesystem::path& home) {
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    request.arguments = {TESSORY_CODEX_CLI, "login", "--with-api-key"};
    request.environment = offlineEnvironment(home);
    const std::string key = "sk-test-peer-0000\n";
    request.standardInput = platform::Bytes(key.begin(), key.end());
    request.timeout = std::chrono::minutes(2);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    ASSERT_TRUE(result.succeeded()) << std::string(result.standardError.begin(), result.standardError.end());
}

// `codex app-server` with pipes for its standard input and output, in its own
// process group; ended and reaped on destruction.
class AppServer {
public:
    // Starts the server and keeps one end of each pipe. Both pipes are close-on-exec, so the child
    // holds only the copies placed on descriptors 0 and 1. If it inherited the write end of its
    // own input, closing toServer_ would not show it an end of input.
    explicit AppServer(const std::filesystem::path& home) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Duplicating onto another descriptor clears close-on-exec on the copy, which is why these
        // two survive the exec.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // Standard error is discarded, so log output can neither mix with the JSON lines nor block
        // the server on a full pipe.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own process id its group id, which the destructor relies on
        // when it signals the negated pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> arguments{TESSORY_NODE, TESSORY_CODEX_CLI, "app-server"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The strings are all stored before the first pointer is taken. A later push_back could
        // reallocate the vector and leave the pointers in envp dangling.
        std::vector<std::string> variables;
        for (const auto& [name, value] : offlineEnvironment(home)) variables.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // posix_spawn returns the error number itself, so success is tested on this value and not
        // through errno.
        const int spawned = ::posix_spawn(&pid_, TESSORY_NODE, &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(input[0]);
        ::close(output[1]);
        // With the child's ends closed on this side, fromServer_ reports end of output once no
        // process holds the write end any more.
        toServer_ = input[1];
        fromServer_ = output[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start the Codex command line");
        }
    }

    // The signal goes to the process group, so helpers the server started in that group end too.
    // SIGKILL cannot be ignored, so the wait that follows does not depend on the server's
    // cooperation.
    ~AppServer() {
        ::close(toServer_);
        ::close(fromServer_);
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    // The newline ends the message, as the protocol is one JSON object per line. A partial write
    // counts as a failure and is not continued.
    void send(const std::string& json) {
        const std::string message = json + "\n";
        ASSERT_EQ(::write(toServer_, message.data(), message.size()), static_cast<ssize_t>(message.size()));
    }

    // The next piece of output; empty at its end. Fails the test at the deadline.
    std::string read(std::chrono::steady_clock::time_point deadline) {
        // The time left is worked out anew on each turn, so interruptions do not extend the
        // deadline.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ADD_FAILURE() << "the Codex command line did not answer in time";
                return {};
            }
            pollfd ready{fromServer_, POLLIN, 0};
            // A timeout (0) and an interrupted wait (-1) both go back to the deadline check, which
            // is where a late answer is reported.
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(fromServer_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            // A read error other than an interruption looks like end of output to the caller. A
            // piece holds at most 4096 bytes and may stop in the middle of a line.
            return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
        }
    }

private:
    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
};

// The request each event asks for, as this driver words it.
std::string accountRead(std::int64_t id) {
    // The id comes from the reader, which matches the response by it; a number chosen here would
    // not be recognised.
    return R"({"id":)" + std::to_string(id) + R"(,"method":"account/read","params":{"refreshToken":false}})";
}
std::string rateLimitRead(std::int64_t id) {
    return R"({"id":)" + std::to_string(id) + R"(,"method":"account/rateLimits/read"})";
}

// The account stays empty when the output ends or the deadline passes before the reader has
// completed one.
struct Exchange {
    std::vector<Event::Kind> kinds;
    std::optional<CodexCLIAccountMetadata> account;
};

// Loops between server and reader until the account event arrives: output goes into receive, and
// the events that come back decide the next request.
Exchange readAccount(const std::filesystem::path& home) {
    AppServer server(home);
    CodexCLIAccountProtocol reader(platform::Uuid::random(), true);
    Exchange exchange;
    // The driver sends the opening request itself, because the reader first expects a response
    // with id 0 and asks for nothing before it.
    server.send(R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"tessory-tests","version":"1"}}})");
    const auto deadline = std::chrono::steady_clock::now() + kExchangeLimit;
    while (!exchange.account) {
        const auto chunk = server.read(deadline);
        if (chunk.empty()) break;
        const auto now = platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now());
        for (auto& event : reader.receive(platform::asBytes(chunk), now)) {
            exchange.kinds.push_back(event.kind);
            switch (event.kind) {
            case Event::Kind::initialized:
                // The server is told that initialisation is complete before the first account
                // request, which the fall-through then sends.
                server.send(R"({"method":"initialized"})");
                [[fallthrough]];
            // Only here must the driver ask for an id: beginAccountRead also moves the reader on
            // to waiting for that response. The readUsage and confirmAccount events already carry
            // theirs.
            case Event::Kind::resampleAccount: server.send(accountRead(reader.beginAccountRead())); break;
            case Event::Kind::readUsage: server.send(rateLimitRead(event.id)); break;
            case Event::Kind::confirmAccount: server.send(accountRead(event.id)); break;
            case Event::Kind::account: exchange.account = std::move(event.account); break;
            }
        }
    }
    return exchange;
}

TEST(CodexCLIAccountPeerTests, SignedOutHome) {
    const PeerHome home;
    const auto exchange = readAccount(home.home());
    // Usage is requested in readAccount, yet no readUsage or confirmAccount event appears: without
    // a ChatGPT account one read is enough.
    EXPECT_EQ(exchange.kinds, (std::vector{Event::Kind::initialized, Event::Kind::account}));
    ASSERT_TRUE(exchange.account.has_value());
    EXPECT_EQ(exchange.account->mode, Mode::signedOut);
    EXPECT_EQ(exchange.account->email, std::nullopt);
    EXPECT_EQ(exchange.account->usage, std::nullopt);
    EXPECT_EQ(exchange.account->identitySource, CodexCLIAccountMetadata::IdentitySource::officialQuery);
}

TEST(CodexCLIAccountPeerTests, ApiKeyHome) {
    const PeerHome home;
    logInWithApiKey(home.home());
    const auto exchange = readAccount(home.home());
    EXPECT_EQ(exchange.kinds, (std::vector{Event::Kind::initialized, Event::Kind::account}));
    ASSERT_TRUE(exchange.account.has_value());
    // A key login is an account of another type, so it completes after one read and carries
    // neither email nor plan.
    EXPECT_EQ(exchange.account->mode, Mode::otherAuthentication);
    EXPECT_EQ(exchange.account->email, std::nullopt);
    EXPECT_EQ(exchange.account->plan, std::nullopt);
}

} // namespace
} // namespace tessory::boundary

#else

// Without the command line the suite still contains one test, so the gap shows up as a skip and
// does not pass unnoticed.
TEST(CodexCLIAccountPeerTests, CommandLineInstalled) {
    GTEST_SKIP() << "the Codex command line from npm is not installed (node, npm or the registry missing)";
}

#endif
