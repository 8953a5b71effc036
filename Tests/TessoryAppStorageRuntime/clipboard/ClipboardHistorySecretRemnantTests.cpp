// A search or a list of the clipboard history decrypts the rows it reads and
// keeps none of their texts once it returns, even while the store stays open:
// a forked probe that never saw the text opens the history the parent wrote
// after the fork, searches or lists it, learns the text only afterwards (into
// its stack) and searches its heap and anonymous memory for it.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryTestSupport.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;
using tessory::testing::copiesInMemory;
using tessory::testing::readExactly;

constexpr int kClipboardAllocatorCannotWipe = 200;
// Chinese, so that nothing could keep it folded or packed instead of as it is.
constexpr std::string_view kClipboardRemnantPrefix = "clip-remnant-00:剪贴板里的一段文字";
constexpr std::size_t kClipboardRemnantLength = 96;

enum class ClipboardRemnantRead { search, list };

// One word, as the list of expected skips names a parameter.
void PrintTo(ClipboardRemnantRead read, std::ostream* stream) {
    *stream << (read == ClipboardRemnantRead::search ? "search" : "list");
}

class ClipboardHistorySecretRemnantTests : public ::testing::TestWithParam<ClipboardRemnantRead> {};

TEST_P(ClipboardHistorySecretRemnantTests, NoDecryptedTextOutlivesTheCallThatReadIt) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ClipboardFixture fixture;
    int toProbe[2], fromProbe[2];
    ASSERT_EQ(::pipe2(toProbe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromProbe, O_CLOEXEC), 0);

    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        // As the application starts: from here freed blocks are wiped.
        int result = platform::hardenProcess().freedMemoryWiped ? 0 : kClipboardAllocatorCannotWipe;
        char go = 0;
        if (result == 0 && readExactly(toProbe[0], &go, 1)) {
            auto store = fixture.makeStore();
            try {
                store->open(false, yes, yes);
                if (GetParam() == ClipboardRemnantRead::search) {
                    // Nothing matches, so no preview holds the text either.
                    const auto page = store->search("zzzz", std::nullopt, false, std::nullopt, 80, false, yes);
                    if (page.totalMatches != 0 || page.totalContentBytes != kClipboardRemnantLength) result = 101;
                } else {
                    auto items = store->allItems(yes, yes);
                    if (items.size() != 1 || items.front().text.size() != kClipboardRemnantLength) result = 101;
                    for (auto& item : items) platform::cleanse(item.text);
                }
            } catch (...) {
                result = 102;
            }
            // The store stays open while the memory is searched.
            char needle[kClipboardRemnantLength];
            if (result == 0 && readExactly(toProbe[0], needle, kClipboardRemnantLength)) {
                // Without its first 16 bytes, where the allocator keeps a
                // cached block's list links.
                const int copies = copiesInMemory(needle + 16, kClipboardRemnantLength - 16);
                result = copies < 0 ? 103 : std::min(copies, 99);
            }
        }
        const auto report = static_cast<char>(result);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);

    // The text is made and stored only now, so the probe's copy of this
    // process has none.
    std::string text(kClipboardRemnantPrefix);
    const auto random = platform::secureRandomBytes(kClipboardRemnantLength);
    for (std::size_t index = 0; text.size() < kClipboardRemnantLength; ++index) {
        text += "0123456789abcdef"[random[index] % 16];
    }
    {
        auto store = fixture.openNew();
        store->append(text, platform::SystemTime(std::chrono::seconds(1'700'000'000)), yes, yes);
        store->close();
    }
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const bool sent = ::write(toProbe[1], "g", 1) == 1 &&
        ::write(toProbe[1], text.data(), kClipboardRemnantLength) == static_cast<ssize_t>(kClipboardRemnantLength);
    ::sigaction(SIGPIPE, &previous, nullptr);

    char report = -1;
    const bool reported = readExactly(fromProbe[0], &report, 1);
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(reported) << "the probe ended without a report";
    if (static_cast<unsigned char>(report) == kClipboardAllocatorCannotWipe) {
        GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
    }
    ASSERT_TRUE(sent) << "the probe stopped reading";
    EXPECT_EQ(report, 0) << "copies of the text left behind (or probe failure 101-103)";
}

INSTANTIATE_TEST_SUITE_P(Reads, ClipboardHistorySecretRemnantTests,
                         ::testing::Values(ClipboardRemnantRead::search, ClipboardRemnantRead::list),
                         [](const auto& info) { return info.param == ClipboardRemnantRead::search ? "Search" : "List"; });

} // namespace
} // namespace tessory::storage
