// After a request made with the user's OpenAI key, no copy of the key is
// left in this process's heap or anonymous memory: not the "Bearer" header
// built for it, not the request's header copies, not the lines handed to
// libcurl, not the request libcurl builds from them. The freed-memory wipe
// the application turns on at start is left off here, so only the wiping
// the request itself does counts. A forked probe that never saw the key
// makes the request to a local server of the parent's, learns the key only
// afterwards (into its stack) and searches its memory.

#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/OneRequestServer.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tessory::app {
namespace {

using tessory::testing::copiesInMemory;
using tessory::testing::OneRequestServer;
using tessory::testing::readExactly;

// As long as a project key.
constexpr std::size_t kKeyLength = 164;

std::string randomKey() {
    const auto random = platform::secureRandomBytes(kKeyLength);
    std::string text = "sk-proj-";
    for (std::size_t index = text.size(); index < kKeyLength; ++index) {
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[random[index] % 64];
    }
    return text;
}

// The probe's request: 0 when it came back with the server's body.
int requestWithKey(int fromParent, std::uint16_t port) {
    auto key = platform::KeychainSecretBytes::zeroed(kKeyLength);
    if (!readExactly(fromParent, key.mutableBytes().data(), kKeyLength)) return 101;
    WorkspaceNewsNetwork network(std::make_shared<platform::HttpCurlClient>(), WorkspaceNewsEndpoints{});
    platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/responses";
    const auto body = network.request(std::move(request), &key, 1024, {});
    return body.size() == 2 ? 0 : 102;
}

TEST(WorkspaceNewsKeyRemnantTests, NoCopyOfTheKeyOutlivesAKeyedRequest) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a scan of the heap reads memory the sanitizer guards (its red zones and quarantine)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    OneRequestServer server;
    ASSERT_NE(server.port(), 0) << "the local server listens";
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        int result = 0;
        try {
            result = requestWithKey(toProbe[0], server.port());
        } catch (...) {
            result = 103;
        }
        char key[kKeyLength];
        if (result == 0 && readExactly(toProbe[0], key, sizeof key)) {
            // Without the first bytes of a block, which the allocator keeps
            // its list links in: a copy with the rest intact still counts.
            const int copies = copiesInMemory(key + 16, sizeof key - 16);
            result = copies < 0 ? 104 : std::min(copies, 99);
            if (result == 0) result = 200; // none left: told apart from a probe that failed early
        }
        const auto report = static_cast<unsigned char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);
    // Both at once: the probe reads the second only after its request.
    const std::string key = randomKey();
    const bool sent = ::write(toProbe[1], key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const bool sentAgain = ::write(toProbe[1], key.data(), key.size()) == static_cast<ssize_t>(key.size());
    unsigned char report = 0;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    EXPECT_EQ(server.authorization(), "Authorization: Bearer " + key) << "the request carried the key";
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(sent && sentAgain) << "the probe stopped reading";
    ASSERT_TRUE(reported) << "the probe ended without a report";
    EXPECT_EQ(report, 200) << "copies of the key left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::app
