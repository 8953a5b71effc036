// After a quota read and an identity read made with an account's access
// token, and once the caller has wiped its own copy, no copy of the token is
// left in the heap or anonymous memory: not the "Bearer" header built for
// each read, not the request's header copies, not the lines handed to
// libcurl. The freed-memory wipe the application turns on at start is left
// off here, so only the wiping the reads themselves do counts. A forked probe
// that never saw the token reads from two local servers of the parent's,
// learns the token only afterwards (into its stack) and searches its memory.

#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/OneRequestServer.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace tessory::app {
namespace {

using tessory::testing::copiesInMemory;
using tessory::testing::OneRequestServer;
using tessory::testing::readExactly;

constexpr std::size_t kMaximumToken = 2048;

const std::string kJsonAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                "Connection: close\r\n\r\n{}";

// The probe's reads: 0 when both were made (their answers refuse the reading).
int readWithToken(int fromParent, std::uint16_t backend, std::uint16_t authorization) {
    std::uint32_t length = 0;
    if (!readExactly(fromParent, &length, sizeof length) || length > kMaximumToken) return 101;
    char received[kMaximumToken];
    if (!readExactly(fromParent, received, length)) return 101;
    platform::ManualClock clock;
    {
        const auto transport = tessory::testing::loopbackTransport(clock, backend, authorization);
        tessory::testing::TestLogin login;
        auto account = login.account();
        platform::cleanse(account.accessToken);
        account.accessToken.assign(received, length);
        platform::cleanseMemory(received, length);
        try {
            transport->usage(account, {});
        } catch (...) {
        }
        try {
            transport->currentDisplayIdentity(account, {});
        } catch (...) {
        }
        platform::cleanse(account.accessToken);
    }
    return 0;
}

TEST(AccountReadsTokenRemnantTests, NoCopyOfTheAccessTokenOutlivesTheReads) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a scan of the heap reads memory the sanitizer guards (its red zones and quarantine)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    OneRequestServer backend(kJsonAnswer);
    OneRequestServer authorization(kJsonAnswer);
    ASSERT_NE(backend.port(), 0) << "the local servers listen";
    ASSERT_NE(authorization.port(), 0) << "the local servers listen";
    std::string token;
    const auto probe = tessory::testing::probeForRemnants(
        [&](int fromParent) { return readWithToken(fromParent, backend.port(), authorization.port()); },
        [] {
            // The subject is random, and so is the token's text.
            tessory::testing::TestLogin login;
            const auto random = platform::secureRandomBytes(48);
            login.subject = "auth0|";
            for (const auto byte : random) login.subject += "0123456789abcdef"[byte % 16];
            return login.accessToken() + login.subject;
        },
        token);
    EXPECT_EQ(backend.authorization(), "Authorization: Bearer " + token) << "the quota read carried the token";
    EXPECT_EQ(authorization.authorization(), "Authorization: Bearer " + token) << "the identity read carried the token";
    ASSERT_TRUE(probe.sent) << "the probe stopped reading";
    ASSERT_TRUE(probe.reported) << "the probe ended without a report";
    EXPECT_EQ(probe.report, 200) << "copies of the token left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::app
