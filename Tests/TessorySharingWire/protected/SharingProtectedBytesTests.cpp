#include "TessorySharingWire/protected/SharingProtectedBytes.hpp"

#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::sharing {
namespace {

TEST(SharingProtectedBytesTests, LendsItsBytesAndPrintsNone) {
    const platform::Bytes secret = {1, 2, 3, 4};
    const SharingProtectedBytes bytes{platform::ByteView(secret)};
    EXPECT_EQ(bytes.count(), 4u);
    EXPECT_EQ(bytes.withData([](platform::ByteView view) { return platform::Bytes(view.begin(), view.end()); }),
              secret);
    EXPECT_THROW(bytes.withData([](platform::ByteView) -> int { throw std::out_of_range("lent"); }),
                 std::out_of_range);
    std::ostringstream printed;
    printed << bytes;
    EXPECT_EQ(printed.str(), "SharingProtectedBytes(redacted)");
    platform::Bytes consumed = secret;
    const auto taken = SharingProtectedBytes::consuming(consumed);
    EXPECT_TRUE(consumed.empty());
    EXPECT_EQ(taken.count(), 4u);
}

// Runs `probe` in a forked child that never wipes freed blocks on its own and
// answers its exit status: the count of copies found, or 100 and above for a
// fault of the probe.
int copiesLeftInAChild(const std::function<void(const char*, std::size_t)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The secret lives on the main stack, which the search leaves out.
        char secret[256];
        {
            auto random = platform::secureRandomBytes(sizeof secret);
            std::copy(random.begin(), random.end(), secret);
            platform::cleanse(random);
        }
        work(secret, sizeof secret);
        // Without the first 16 bytes, where the allocator keeps its list links.
        const int copies = tessory::testing::copiesInMemory(secret + 16, sizeof secret - 16);
        ::_exit(copies < 0 ? 100 : std::min(copies, 99));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

TEST(SharingSecretRemnantTests, NoCopyOfProtectedBytesOutlivesTheirRelease) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    // The probe finds what an ordinary buffer leaves behind, so a clean result
    // below means the wipe, not a blind search.
    EXPECT_GT(copiesLeftInAChild([](const char* secret, std::size_t size) {
                  auto* plain = new platform::Bytes(secret, secret + size);
                  delete plain;
              }),
              0);
    EXPECT_EQ(copiesLeftInAChild([](const char* secret, std::size_t size) {
                  const auto* view = reinterpret_cast<const std::uint8_t*>(secret);
                  auto* bytes = new SharingProtectedBytes(platform::ByteView(view, size));
                  auto* copy = new SharingProtectedBytes(*bytes);
                  delete bytes;
                  delete copy;
                  platform::Bytes handed(view, view + size);
                  (void)SharingProtectedBytes::consuming(handed);
              }),
              0);
}

} // namespace
} // namespace tessory::sharing
