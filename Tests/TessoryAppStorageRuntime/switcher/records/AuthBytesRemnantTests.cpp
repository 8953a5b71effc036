// Writing a login's "auth.json" bytes (plain, and as the current access with
// its own refresh time) and its replacement digest leaves no copy of the
// refresh token behind once the caller has wiped the bytes and the grant: not
// in the trees the file is built from, not in the text it is written into,
// not in the digest's buffer. The freed-memory wipe the application turns on
// at start is left off here, so only the wiping the writer does counts. A
// forked probe that never saw the token builds the bytes, learns the token
// only afterwards (into its stack) and searches its memory.

#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopLoginGrant.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using tessory::testing::copiesInMemory;
using tessory::testing::readExactly;

constexpr std::size_t kTokenLength = 95;
const platform::WallTime kWrittenAt{std::chrono::seconds(1'754'500'000)};

// 0 when the three were written; the token arrives into the probe's stack.
int writeWithToken(int fromParent) {
    char received[kTokenLength];
    if (!readExactly(fromParent, received, sizeof received)) return 101;
    // Tokens with an integer expiry an hour on, as the authorization service writes them.
    const std::string claims =
        R"({"https://api.openai.com/auth":{"chatgpt_account_id":"acct-0001","chatgpt_user_id":"user-AAAA"},"exp":1754503600})";
    const std::string token = "eyJhbGciOiJSUzI1NiJ9." + platform::base64UrlEncode(platform::asBytes(claims)) + ".c2ln";
    DesktopLoginGrant grant{"acct-0001", "user-AAAA", token, {}, token, {}, {}};
    grant.refreshToken.assign(received, sizeof received);
    platform::cleanseMemory(received, sizeof received);
    int result = 0;
    {
        auto plain = grant.authData(kWrittenAt, true);
        DesktopCurrentAccessTarget target(grant, kWrittenAt - std::chrono::seconds(5));
        auto current = target.authData(kWrittenAt);
        const auto digest = grant.replacementDigest();
        if (plain.empty() || current.empty() || digest.size() != 64) result = 102;
        platform::cleanse(plain);
        platform::cleanse(current);
        platform::cleanse(target.grant.refreshToken);
    }
    platform::cleanse(grant.refreshToken);
    return result;
}

TEST(AuthBytesRemnantTests, NoCopyOfTheRefreshTokenOutlivesTheWrittenFile) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a scan of the heap reads memory the sanitizer guards (its red zones and quarantine)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        int result = 0;
        try {
            result = writeWithToken(toProbe[0]);
        } catch (...) {
            result = 103;
        }
        char token[kTokenLength];
        if (result == 0 && readExactly(toProbe[0], token, sizeof token)) {
            // Without the first bytes of a block, which the allocator keeps
            // its list links in: a copy with the rest intact still counts.
            const int copies = copiesInMemory(token + 16, sizeof token - 16);
            result = copies < 0 ? 104 : std::min(copies, 99);
            if (result == 0) result = 200; // none left: told apart from a probe that failed early
        }
        const auto report = static_cast<unsigned char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);

    // Made only now, so the probe's copy of this process has none.
    std::string token = "rt_";
    const auto random = platform::secureRandomBytes(kTokenLength);
    for (std::size_t index = 0; token.size() < kTokenLength; ++index) token += "0123456789abcdef"[random[index] % 16];
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // Both at once: the probe reads the second only after its work.
    const bool sent = ::write(toProbe[1], token.data(), kTokenLength) == static_cast<ssize_t>(kTokenLength) &&
        ::write(toProbe[1], token.data(), kTokenLength) == static_cast<ssize_t>(kTokenLength);
    ::sigaction(SIGPIPE, &previous, nullptr);
    unsigned char report = 0;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(reported) << "the probe ended without a report";
    ASSERT_TRUE(sent) << "the probe stopped reading";
    EXPECT_EQ(report, 200) << "copies of the refresh token left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::storage
