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
    ZudoRerazTransportSettings settings;
    settings.backendOrigin = "http://127.0.0.1:" + std::to_string(backend);
    settings.authorizationOrigin = "http://127.0.0.1:" + std::to_string(authorization);
    {
        ZudoRerazTransport transport(
            settings, ZudoRerazTransportDependencies{std::make_shared<platform::HttpCurlClient>(), &clock,
                                                     std::make_shared<tessory::testing::RecordingSleeper>(clock),
                                                     [](double low, double) { return low; },
                                                     storage::ProductDiagnostics::create(64, 65'536, clock)});
        tessory::testing::TestLogin login;
        auto account = login.account();
        platform::cleanse(account.accessToken);
        account.accessToken.assign(received, length);
        platform::cleanseMemory(received, length);
        try {
            transport.usage(account, {});
        } catch (...) {
        }
        try {
            transport.currentDisplayIdentity(account, {});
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
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        int result = 0;
        try {
            result = readWithToken(toProbe[0], backend.port(), authorization.port());
        } catch (...) {
            result = 103;
        }
        std::uint32_t length = 0;
        char token[kMaximumToken];
        if (result == 0 && readExactly(toProbe[0], &length, sizeof length) && length <= kMaximumToken &&
            readExactly(toProbe[0], token, length)) {
            // Without the first bytes of a block, which the allocator keeps
            // its list links in: a copy with the rest intact still counts.
            const int copies = copiesInMemory(token + 16, length - 16);
            result = copies < 0 ? 104 : std::min(copies, 99);
            if (result == 0) result = 200; // none left: told apart from a probe that failed early
        }
        const auto report = static_cast<unsigned char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);

    // Made only now, so the probe's copy of this process has none: the
    // subject is random, and so is the token's text.
    tessory::testing::TestLogin login;
    const auto random = platform::secureRandomBytes(48);
    login.subject = "auth0|";
    for (const auto byte : random) login.subject += "0123456789abcdef"[byte % 16];
    const std::string token = login.accessToken() + login.subject;
    const auto length = static_cast<std::uint32_t>(token.size());
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    bool sent = true;
    // Both at once: the probe reads the second only after its reads.
    for (int copy = 0; copy < 2; ++copy) {
        sent = sent && ::write(toProbe[1], &length, sizeof length) == static_cast<ssize_t>(sizeof length) &&
            ::write(toProbe[1], token.data(), token.size()) == static_cast<ssize_t>(token.size());
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    unsigned char report = 0;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    EXPECT_EQ(backend.authorization(), "Authorization: Bearer " + token) << "the quota read carried the token";
    EXPECT_EQ(authorization.authorization(), "Authorization: Bearer " + token) << "the identity read carried the token";
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(sent) << "the probe stopped reading";
    ASSERT_TRUE(reported) << "the probe ended without a report";
    EXPECT_EQ(report, 200) << "copies of the token left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::app
