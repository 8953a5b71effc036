// After a login read and an encode and decode of its grant, and once every
// object they made is gone, no copy of the refresh token is left anywhere in
// the heap of the process: not in growing
// read buffers, string copies, parse trees or a serialisation. A forked probe
// process that never saw the token reads the login, learns the token only
// afterwards (into its stack) and searches its heap and anonymous memory.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;
using tessory::testing::copiesInMemory;
using tessory::testing::readExactly;

constexpr std::size_t kLongestToken = 128;
constexpr int kAllocatorCannotWipe = 200;

// Refresh tokens as long as the issuer's (95 bytes) live in blocks the C
// library's per-thread cache keeps: they must be wiped there too.
class SecretRemnantTests : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SecretRemnantTests, NoCopyOfTheRefreshTokenOutlivesALoginRead) {
    const std::size_t tokenLength = GetParam();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's allocator keeps freed blocks unwiped (AddressSanitizer in its
    // quarantine), and ThreadSanitizer's shadow mappings make the scan of every
    // writable mapping take minutes.
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    CodexHomeSandbox sandbox;
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        // As the application starts: this is where freed blocks begin to be wiped.
        int result = platform::hardenProcess().freedMemoryWiped ? 0 : kAllocatorCannotWipe;
        char go = 0;
        if (result == 0 && readExactly(toProbe[0], &go, 1)) {
            {
                platform::ManualClock clock{platform::WallTime{std::chrono::seconds(1'754'500'000)}};
                DesktopLocalLoginReader reader(std::make_shared<QuietSwitchHost>(), sandbox.location(), clock);
                const auto candidate = reader.localLoginCandidate();
                if (!candidate) {
                    result = 101;
                } else {
                    const auto access = reader.accessForAllowedCandidate(*candidate);
                    if (access.grant.accountID.empty()) result = 102;
                    // Records embed the grant: one encode and decode of it, as a
                    // journal write and read make, leaves nothing behind either.
                    const auto decoded = DesktopLoginGrant::decodeJson(access.grant.encodeJson());
                    if (decoded.refreshToken.size() != tokenLength) result = 102;
                }
            }
            char needle[kLongestToken];
            if (result == 0 && readExactly(toProbe[0], needle, tokenLength)) {
                // Without its first 16 bytes: a block in glibc's per-thread
                // cache has its list links there, the rest of the token intact.
                const int copies = copiesInMemory(needle + 16, tokenLength - 16);
                result = copies < 0 ? 103 : std::min(copies, 99);
            }
        }
        const auto report = static_cast<char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);

    // The token is made only now, so the probe's copy of this process has none.
    std::string token = "rt_";
    const auto random = platform::secureRandomBytes(tokenLength);
    for (std::size_t index = 0; token.size() < tokenLength; ++index) token += "0123456789abcdef"[random[index] % 16];
    ChatGptLogin login;
    login.expiry = 1'754'500'000 + 3600;
    login.refreshToken = token;
    writeFile(sandbox.codex / "auth.json", chatgptAuthJson(login).dump(2) + "\n");
    // A probe whose allocator cannot wipe reports so at once and ends, so the
    // pipe may have no reader left: that must be EPIPE here, not a SIGPIPE.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const bool sent = ::write(toProbe[1], "g", 1) == 1 &&
        ::write(toProbe[1], token.data(), tokenLength) == static_cast<ssize_t>(tokenLength);
    ::sigaction(SIGPIPE, &previous, nullptr);

    char report = -1;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(reported) << "the probe ended without a report";
    if (static_cast<unsigned char>(report) == kAllocatorCannotWipe) {
        GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
    }
    ASSERT_TRUE(sent) << "the probe stopped reading";
    EXPECT_EQ(report, 0) << "copies of the refresh token left behind (or probe failure 101-103)";
}

INSTANTIATE_TEST_SUITE_P(TokenLengths, SecretRemnantTests, ::testing::Values(std::size_t{64}, std::size_t{95}),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

} // namespace
} // namespace tessory::storage
