// After a login read, and once every object it made is gone, no copy of the
// refresh token is left anywhere in the heap of the process: not in growing
// read buffers, string copies, parse trees or a serialisation. A forked probe
// process that never saw the token reads the login, learns the token only
// afterwards (into its stack) and searches its heap and anonymous memory.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/CrashHarness.hpp"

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

constexpr std::size_t kTokenLength = 64;
constexpr int kAllocatorCannotWipe = 200;

// Reads exactly `size` bytes; false on an early end.
bool readExactly(int descriptor, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    for (std::size_t filled = 0; filled < size;) {
        const auto got = ::read(descriptor, bytes + filled, size - filled);
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Copies of `needle` in the writable heap and anonymous mappings of this
// process (its main stack, where the needle itself sits, excluded).
int copiesInMemory(const char* needle, std::size_t length) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return -1;
    struct Region {
        char* start;
        char* end;
    };
    Region regions[512];
    int regionCount = 0;
    char line[512];
    while (regionCount < 512 && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0;
        char permissions[8] = {};
        int pathOffset = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &pathOffset) < 3) continue;
        const char* path = line + pathOffset;
        const bool anonymous = *path == '\n' || *path == '\0';
        const bool heap = std::strncmp(path, "[heap]", 6) == 0;
        if (permissions[0] != 'r' || permissions[1] != 'w' || !(anonymous || heap)) continue;
        regions[regionCount++] = {reinterpret_cast<char*>(start), reinterpret_cast<char*>(end)};
    }
    std::fclose(maps);
    int copies = 0;
    for (int index = 0; index < regionCount; ++index) {
        const char* cursor = regions[index].start;
        const char* end = regions[index].end;
        while (const void* found = ::memmem(cursor, static_cast<std::size_t>(end - cursor), needle, length)) {
            ++copies;
            cursor = static_cast<const char*>(found) + 1;
        }
    }
    return copies;
}

TEST(SecretRemnantTests, NoCopyOfTheRefreshTokenOutlivesALoginRead) {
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
                }
            }
            char needle[kTokenLength];
            if (result == 0 && readExactly(toProbe[0], needle, sizeof needle)) {
                const int copies = copiesInMemory(needle, sizeof needle);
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
    const auto random = platform::secureRandomBytes(kTokenLength);
    for (std::size_t index = 0; token.size() < kTokenLength; ++index) token += "0123456789abcdef"[random[index] % 16];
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
        ::write(toProbe[1], token.data(), kTokenLength) == static_cast<ssize_t>(kTokenLength);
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

} // namespace
} // namespace tessory::storage
