// After a callback, and once the listener is gone, no copy of the
// authorization code or of the state is left in the heap, in anonymous memory
// or on the ended listener thread's stack (glibc keeps stacks for reuse). A
// forked probe that never saw either runs the listener, learns the two only
// afterwards (into its stack) and searches its memory.

#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::copiesInMemory;
using tessory::testing::readExactly;

// As long as the issuer's: short enough for glibc's per-thread cache.
constexpr std::size_t kCodeLength = 86;
constexpr std::size_t kStateLength = 43;
constexpr int kAllocatorCannotWipe = 200;

std::string randomText(std::size_t length) {
    const auto random = platform::secureRandomBytes(length);
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[random[index] % 64];
    }
    return text;
}

// The probe's work: a listener for `state` that takes one callback. Its
// result, 0 when the code came back whole.
int listenOnce(const char* state, std::array<std::uint16_t, 2> ports, int toParent) {
    platform::ManualClock clock;
    ZudoRerazLoopback loopback(std::string(state, kStateLength), {ports, &clock, 600s, 5s});
    const std::uint16_t port = loopback.start();
    if (::write(toParent, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) return 104;
    const std::string code = loopback.waitForCode();
    return code.size() == kCodeLength ? 0 : 105;
}

TEST(SignInSecretRemnantTests, NoCopyOfTheCodeOrTheStateOutlivesTheListener) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    const auto ports = tessory::testing::freePorts();
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        int result = platform::hardenProcess().freedMemoryWiped ? 0 : kAllocatorCannotWipe;
        char state[kStateLength];
        if (result == 0 && readExactly(toProbe[0], state, sizeof state)) {
            try {
                result = listenOnce(state, ports, fromProbe[1]);
            } catch (...) {
                result = 106;
            }
            ::explicit_bzero(state, sizeof state);
            char code[kCodeLength];
            if (result == 0 && readExactly(toProbe[0], code, sizeof code) &&
                readExactly(toProbe[0], state, sizeof state)) {
                // Without the first 16 bytes: a block in glibc's per-thread
                // cache has its list links there, the rest intact.
                const int codes = copiesInMemory(code + 16, sizeof code - 16);
                const int states = copiesInMemory(state + 16, sizeof state - 16);
                result = codes < 0 || states < 0 ? 103 : std::min(codes, 9) * 10 + std::min(states, 9);
            }
        }
        const auto report = static_cast<char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);

    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const std::string state = randomText(kStateLength);
    const std::string code = randomText(kCodeLength);
    bool sent = ::write(toProbe[1], state.data(), state.size()) == static_cast<ssize_t>(state.size());
    std::uint16_t port = 0;
    if (sent && readExactly(fromProbe[0], &port, sizeof port)) {
        tessory::testing::RawClient browser(port);
        sent = browser.send(tessory::testing::callbackRequest(port, "code=" + code + "&state=" + state));
        EXPECT_NE(browser.readAll().find("200 OK"), std::string::npos);
        sent = sent && ::write(toProbe[1], code.data(), code.size()) == static_cast<ssize_t>(code.size()) &&
            ::write(toProbe[1], state.data(), state.size()) == static_cast<ssize_t>(state.size());
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    char report = -1;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(reported) << "the probe ended without a report";
    ASSERT_NE(static_cast<unsigned char>(report), kAllocatorCannotWipe) << "freed blocks are not wiped here";
    ASSERT_TRUE(sent) << "the probe stopped reading";
    EXPECT_EQ(report, 0) << "copies left behind: tens digit the code's, units the state's (or probe failure 103-106)";
}

} // namespace
} // namespace tessory::app
