// The main of every test executable: before any test runs, the home folder and
// the XDG folders point into a private temporary folder, and CODEX_HOME is
// cleared, so no test can reach the real ones. Where the session names no
// runtime folder, the program gets one of its own.
//
// ctest runs a whole test suite in one process. Each test still starts in a
// home folder of its own, as it did in a process of its own: what one test
// left in the home (saved accounts, preferences, a keychain) is no other's.
// A test that ends the process with exit() would quietly drop the suite's
// later tests: the main turns such an exit into a failure of the run.

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::filesystem::path makeSandbox(const char* prefix = "tessory-home") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// A "threadsafe" death test runs its statement in a new run of this program,
// which ends with the statement (an exit or a crash): it keeps the home folder
// its parent made, which the parent removes, instead of making one it could
// not remove.
bool isDeathTestChild(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]).starts_with("--gtest_internal_run_death_test")) return true;
    }
    return false;
}

void pointHomeAt(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
}

// The program's home (for what runs outside a test) and the running test's.
std::filesystem::path sandbox;
std::filesystem::path testHome;
// The program's runtime folder (mode 0700), made where the session names
// none: Qt would otherwise make /tmp/runtime-<user>, shared by every run and
// left behind. Beside the homes, which start empty.
std::filesystem::path runtimeFolder;
pid_t mainProcess = 0;
bool testsFinished = false;

void removeSandbox() {
    std::error_code ignored;
    if (!testHome.empty()) std::filesystem::remove_all(testHome, ignored);
    std::filesystem::remove_all(sandbox, ignored);
    if (!runtimeFolder.empty()) std::filesystem::remove_all(runtimeFolder, ignored);
    tessory::testing::removePrivateFolderChain();
}

class HomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        testHome = makeSandbox();
        pointHomeAt(testHome);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        pointHomeAt(sandbox);
        std::error_code ignored;
        std::filesystem::remove_all(testHome, ignored);
        testHome.clear();
    }
};

// Registered with atexit: an exit() of this process (not of a forked child)
// before the last test ended.
void refuseEarlyExit() {
    if (testsFinished || ::getpid() != mainProcess) return;
    std::fputs("test main: a test ended the process with exit() before the run's last test; "
               "the tests after it did not run\n",
               stderr);
    std::fflush(stdout);
    removeSandbox();
    ::_exit(3);
}

} // namespace

int main(int argc, char** argv) {
    tessory::platform::prepareCryptoLibrary();
    const bool deathTestChild = isDeathTestChild(argc, argv);
    if (!deathTestChild) {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime == nullptr || *runtime == '\0') {
            runtimeFolder = makeSandbox("tessory-runtime");
            ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        }
        sandbox = makeSandbox();
        pointHomeAt(sandbox);
        ::unsetenv("CODEX_HOME");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        mainProcess = ::getpid();
        std::atexit(refuseEarlyExit);
    }

    ::testing::InitGoogleMock(&argc, argv);
    // A death test's new run keeps the home of the test it belongs to.
    if (!deathTestChild) ::testing::UnitTest::GetInstance()->listeners().Append(new HomePerTest);
    const int result = RUN_ALL_TESTS();
    testsFinished = true;
    if (!deathTestChild) removeSandbox();
    return result;
}
