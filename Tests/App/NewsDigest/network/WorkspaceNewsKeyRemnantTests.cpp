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
    std::string key;
    const auto probe = tessory::testing::probeForRemnants(
        [&](int fromParent) { return requestWithKey(fromParent, server.port()); }, randomKey, key, kKeyLength);
    EXPECT_EQ(server.authorization(), "Authorization: Bearer " + key) << "the request carried the key";
    ASSERT_TRUE(probe.sent) << "the probe stopped reading";
    ASSERT_TRUE(probe.reported) << "the probe ended without a report";
    EXPECT_EQ(probe.report, 200) << "copies of the key left behind (101-104: the probe failed before counting)";
}

} // namespace
} // namespace tessory::app
