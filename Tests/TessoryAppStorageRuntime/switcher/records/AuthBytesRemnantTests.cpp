// Writing a login's "auth.json" bytes (plain, and as the current access with
// its own refresh time) and its replacement digest leaves no copy of the
// refresh token behind once the caller has wiped the bytes and the grant: not
// in the trees the file is built from, not in the text it is written into,
// not in the digest's buffer. The freed-memory wipe the application turns on
// at start is left off here, so only the wiping the writer does counts. A
// forked probe that never saw the token builds the bytes, learns the token
// only afterwards (into its stack) and searches its memory.

#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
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
    std::string token;
    const auto probe = tessory::testing::probeForRemnants(
        writeWithToken,
        [] {
            std::string made = "rt_";
            const auto random = platform::secureRandomBytes(kTokenLength);
            for (std::size_t index = 0; made.size() < kTokenLength; ++index) made += "0123456789abcdef"[random[index] % 16];
            return made;
        },
        token, kTokenLength);
    ASSERT_TRUE(probe.reported) << "the probe ended without a report";
    ASSERT_TRUE(probe.sent) << "the probe stopped reading";
    EXPECT_EQ(probe.report, 200) << "copies of the refresh token left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::storage
