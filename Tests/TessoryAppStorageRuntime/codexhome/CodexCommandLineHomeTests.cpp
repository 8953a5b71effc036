// The Codex home as the Codex command line makes it for a user with a private
// group and umask 002: "~/.codex" 0775, "auth.lock" 0664, "auth.json" and
// "auth.json.lock" 0600, "log" and "tmp" 0775. The login reader must read
// such a home and take its "auth.lock" shared and exclusive, and the command
// line must wait for our exclusive lock. Each scenario runs as a real account
// made for the test, whose primary group is its private group.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;
using tessory::testing::CheckOutcome;
using tessory::testing::runAs;
using tessory::testing::systemAccounts;

const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)};

void expect(bool holds, const std::string& what) {
    if (!holds) throw std::runtime_error(what);
}

std::uint32_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    expect(::lstat(path.c_str(), &status) == 0, "no " + path.filename().string());
    return status.st_mode & 07777;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

DesktopLocalLoginReader readerOf(const std::filesystem::path& home, const platform::Clock& clock) {
    return DesktopLocalLoginReader(std::make_shared<QuietSwitchHost>(), {home, home / ".codex", false}, clock);
}

// Reads the home as the switcher would, then takes "auth.lock" shared and
// exclusive. An API-key login is read and refused as unsupported (not as an
// unsafe home); a ChatGPT login written the command line's way (a 0600
// temporary renamed over "auth.json") is read.
void readHomeAndTakeItsLock(const std::filesystem::path& home) {
    const platform::ManualClock clock{kNow};
    try {
        readerOf(home, clock).localLoginCandidate();
        throw std::runtime_error("an API-key login was read as a ChatGPT login");
    } catch (const DesktopSwitchError& error) {
        expect(error.errorCase() == DesktopSwitchError::Case::unsupportedConfiguration,
               std::string("the home was refused: ") + error.what());
    }
    ChatGptLogin login;
    login.expiry = 1'754'500'000 + 3600;
    const auto temporary = home / ".codex" / "auth.json.tmp";
    writeFile(temporary, chatgptAuthJson(login).dump(2), 0600);
    std::filesystem::rename(temporary, home / ".codex" / "auth.json");
    const auto candidate = readerOf(home, clock).localLoginCandidate();
    expect(candidate && candidate->accountID == login.account, "the ChatGPT login was not read");

    const DesktopSecureDirectory codexHome(home / ".codex", false);
    DesktopCodexAuthFileLock shared(codexHome, DesktopCodexAuthFileLock::Access::read);
    shared.revalidate();
    shared.release();
    DesktopCodexAuthFileLock exclusive(codexHome, DesktopCodexAuthFileLock::Access::write);
    exclusive.revalidate();
}

class CodexCommandLineHomeTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        home = folder / "home";
        makeDirectory(home, 0755);
        const auto& account = systemAccounts().privateGroup;
        ASSERT_EQ(::chown(home.c_str(), account.uid, account.gid), 0);
    }
    void runAsTheUser(const std::function<void()>& scenario) {
        std::string why;
        EXPECT_EQ(runAs(systemAccounts().privateGroup, scenario, &why), CheckOutcome::accepted) << why;
    }

    TraversableFolder folder{"tessory-codex-cli"};
    std::filesystem::path home;
};

// Without the registry the command line cannot be installed; this home has
// exactly the modes and groups it makes.
TEST_F(CodexCommandLineHomeTests, AHomeWithTheCommandLinesModesIsRead) {
    runAsTheUser([&] {
        ::umask(002);
        const auto codex = home / ".codex";
        makeDirectory(codex, 0775);
        makeDirectory(codex / "log", 0775);
        makeDirectory(codex / "tmp", 0775);
        writeFile(codex / "auth.lock", "", 0664);
        writeFile(codex / "auth.json.lock", "", 0600);
        writeFile(codex / "auth.json", apiKeyAuthJson(), 0600);
        readHomeAndTakeItsLock(home);
    });
}

#ifdef TESSORY_CODEX_CLI

// `codex login --with-api-key`, reading the key from standard input, with the
// test's home and nothing else of this process's environment: no network is
// needed for it.
platform::ProcessRequest loginRequest(const std::filesystem::path& home, const std::string& key) {
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    request.arguments = {TESSORY_CODEX_CLI, "login", "--with-api-key"};
    request.environment = {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}};
    request.standardInput = platform::Bytes(key.begin(), key.end());
    request.standardInput->push_back('\n');
    request.timeout = std::chrono::minutes(2);
    return request;
}

void logIn(const std::filesystem::path& home, const std::string& key) {
    const auto result = platform::runProcess(loginRequest(home, key), {}, platform::SystemClock::shared());
    expect(result.succeeded(),
           "codex login failed: " + std::string(result.standardError.begin(), result.standardError.end()));
}

void pause20ms() {
    const timespec step{0, 20'000'000};
    ::nanosleep(&step, nullptr);
}

TEST_F(CodexCommandLineHomeTests, AHomeTheCommandLineMadeIsReadAndItsLockTaken) {
    runAsTheUser([&] {
        ::umask(002);
        logIn(home, "sk-test-first-0000");
        const auto codex = home / ".codex";
        expect(modeOf(codex) == 0775, "the command line made its home " + std::to_string(modeOf(codex)));
        expect(modeOf(codex / "auth.lock") == 0664, "the command line made auth.lock otherwise");
        expect(modeOf(codex / "auth.json") == 0600, "the command line made auth.json otherwise");
        readHomeAndTakeItsLock(home);
    });
}

TEST_F(CodexCommandLineHomeTests, TheCommandLineWaitsForOurExclusiveLock) {
    runAsTheUser([&] {
        ::umask(002);
        logIn(home, "sk-test-first-0000");
        const auto codex = home / ".codex";
        const std::string before = readText(codex / "auth.json");
        expect(before.find("sk-test-first-0000") != std::string::npos, "the first login was not written");
        struct stat lockStatus {};
        expect(::stat((codex / "auth.lock").c_str(), &lockStatus) == 0, "no auth.lock");

        const DesktopSecureDirectory codexHome(codex, false);
        DesktopCodexAuthFileLock ours(codexHome, DesktopCodexAuthFileLock::Access::write);

        std::atomic<bool> finished{false};
        platform::ProcessResult second;
        std::thread login([&] {
            second =
                platform::runProcess(loginRequest(home, "sk-test-second-0000"), {}, platform::SystemClock::shared());
            finished = true;
        });
        struct Join {
            std::thread& thread;
            ~Join() {
                if (thread.joinable()) thread.join();
            }
        } join{login};

        // Bounded: the command line reaches its lock within a minute or the
        // test fails.
        bool waiting = false;
        for (int step = 0; step < 3000 && !waiting && !finished; ++step) {
            waiting = someoneWaitsForLockOn(lockStatus.st_ino);
            if (!waiting) pause20ms();
        }
        expect(waiting,
               finished ? "the command line finished while we held auth.lock"
                        : "the command line never waited for auth.lock");
        expect(!finished, "the command line finished while we held auth.lock");
        expect(readText(codex / "auth.json") == before, "auth.json changed while we held auth.lock");

        ours.release();
        login.join();
        expect(second.succeeded(), "the waiting login failed once the lock was free");
        expect(readText(codex / "auth.json").find("sk-test-second-0000") != std::string::npos,
               "the waiting login did not write auth.json");
    });
}

#endif

} // namespace
} // namespace tessory::storage
