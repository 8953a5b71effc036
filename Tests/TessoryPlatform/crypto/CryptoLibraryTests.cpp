#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TESSORY_CRYPTO_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSORY_CRYPTO_TEST_LEAK_CHECK 1
#endif
#endif

namespace {
// Set in a child just before it exits with its threads still ending: OpenSSL's
// per-thread state of such a thread is freed by the thread's own end, which the
// exit races, so the leak check's scan at exit would report it. The child's
// exit is what is checked here, not leaks.
std::atomic<bool> cryptoTestChildExiting{false};
} // namespace

#ifdef TESSORY_CRYPTO_TEST_LEAK_CHECK
extern "C" int __lsan_is_turned_off() { return cryptoTestChildExiting.load() ? 1 : 0; }
#endif

namespace tessory::platform {
namespace {

// A child whose threads used OpenSSL and are still ending while it exits. With
// OpenSSL's own exit-time clean-up this crashes most children (a segmentation
// fault, a bus error or an abort), depending on where the exit meets the threads.
[[noreturn]] void exitWhileThreadsEnd(int spin) {
    static std::atomic<bool> release{false};
    for (int index = 0; index < 4; ++index) {
        std::thread([] {
            // OpenSSL's own work: an HMAC, and a digest above the size the
            // platform digests itself.
            std::array<std::uint8_t, 16> bytes{};
            fillSecureRandom(bytes);
            (void)hmacSha256(ByteView(bytes.data(), bytes.size()), ByteView(bytes.data(), bytes.size()));
            const Bytes large(kSmallInputLimit + 1, bytes[0]);
            (void)sha256(ByteView(large.data(), large.size()));
            while (!release.load()) std::this_thread::yield();
        }).detach();
    }
    ::usleep(1000);
    release.store(true);
    std::atomic<int> steps{0};
    while (steps.fetch_add(1, std::memory_order_relaxed) < spin) {}
    cryptoTestChildExiting.store(true);
    std::exit(0);
}

TEST(CryptoLibraryTests, ThreadsStillEndingWhenTheProcessExitsDoNotCrashIt) {
    ASSERT_TRUE(prepareCryptoLibrary());
    int crashed = 0;
    for (int spin = 0; spin < 40'000; spin += 800) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) exitWhileThreadsEnd(spin);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++crashed;
    }
    EXPECT_EQ(crashed, 0);
}

} // namespace
} // namespace tessory::platform
