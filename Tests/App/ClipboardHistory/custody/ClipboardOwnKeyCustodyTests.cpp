// The history's master key in the keychain: made only when asked, never
// replaced, and the same bytes for two processes that race to make it.

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::clipboard {
namespace {

using platform::KeychainStatus;

// Checks how a custody object loads a 32-byte key through a keychain backend, storing a new one
// only if creation is allowed and none exists. storedBytes looks into the keychain without going
// through the custody, so tests can compare the key handed out with the one kept, and refused
// turns a throwing load into a bool. Most tests use a fresh in-memory backend; the last uses
// files, because forked processes need a store they can share.
const std::string kService = "tessory.test.clipboard.encryption.v1";

// Queries the keychain directly, so looking can never create a key the way load(true) does. Any
// status but success gives nullopt, a failure as well as a missing item.
std::optional<platform::Bytes> storedBytes(platform::Keychain& keychain) {
    const auto result = keychain.copyMatching({kService, std::string(ClipboardOwnKeyCustody::kAccount), std::nullopt},
                                              platform::KeychainMatchLimit::one, true);
    if (result.status != KeychainStatus::success) return std::nullopt;
    const auto bytes = result.items.at(0).data->bytes();
    return platform::Bytes(bytes.begin(), bytes.end());
}

// True means load threw a std::exception; anything else thrown escapes and fails the test.
bool refused(ClipboardOwnKeyCustody& custody, bool createIfMissing) {
    try {
        custody.load(createIfMissing);
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

TEST(ClipboardOwnKeyCustody, AKeyIsMadeOnlyWhenCreationIsAllowed) {
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    ClipboardOwnKeyCustody custody(keychain, kService);
    EXPECT_TRUE(refused(custody, false));
    // The refused load must leave nothing behind, or the next load would find an item instead of
    // making one.
    EXPECT_EQ(keychain->itemCount(), 0u);

    const auto made = custody.load(true);
    EXPECT_EQ(made.reference().rawValue(), "clipboard.history-master.v1");
    const auto stored = storedBytes(*keychain);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 32u);
    EXPECT_TRUE(std::equal(stored->begin(), stored->end(), made.key().begin(), made.key().end()));
    const auto item = keychain->copyMatching({kService, std::nullopt, std::nullopt}, platform::KeychainMatchLimit::one,
                                             false);
    EXPECT_EQ(item.items.at(0).accessibility, platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly);

    // Later loads, with or without creation, read the same key.
    for (const bool create : {false, true}) {
        // Creation is allowed in the second round, yet the existing key must come back: a
        // replacement would make whatever was encrypted under the old one unreadable.
        const auto again = custody.load(create);
        EXPECT_TRUE(std::equal(again.key().begin(), again.key().end(), made.key().begin(), made.key().end()));
    }
    EXPECT_EQ(keychain->itemCount(), 1u);
}

TEST(ClipboardOwnKeyCustody, AnItemOfAnotherLengthIsRefusedAndKept) {
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    const platform::Bytes shortKey(16, 7);
    ASSERT_EQ(keychain->add({kService, std::string(ClipboardOwnKeyCustody::kAccount),
                             platform::KeychainSecretBytes(shortKey), std::nullopt, std::nullopt}),
              KeychainStatus::success);
    ClipboardOwnKeyCustody custody(keychain, kService);
    // Even with creation allowed, the 16-byte item is neither accepted nor overwritten by a new
    // 32-byte key.
    for (const bool create : {false, true}) EXPECT_TRUE(refused(custody, create));
    EXPECT_EQ(storedBytes(*keychain), shortKey);
}

TEST(ClipboardOwnKeyCustody, KeychainFailuresAreRefusalsAndInteractionIsRestored) {
    using Operation = platform::KeychainOperation;
    const struct {
        Operation operation;
        KeychainStatus status;
    } cases[] = {
        {Operation::copyMatching, KeychainStatus::interactionNotAllowed},
        {Operation::copyMatching, KeychainStatus::ioFailure},
        {Operation::add, KeychainStatus::ioFailure},
        {Operation::writeInteraction, KeychainStatus::ioFailure},
    };
    for (const auto& [operation, status] : cases) {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        // Done before the fault is installed, so the setup is not subject to it. Starting from
        // true gives the check below a definite value that load has to put back.
        ASSERT_EQ(keychain->setUserInteractionAllowed(true), KeychainStatus::success);
        keychain->failOperation(operation, status);
        ClipboardOwnKeyCustody custody(keychain, kService);
        EXPECT_TRUE(refused(custody, true)) << platform::statusName(status);
        // The fault is lifted first, so the checks that follow see the keychain's real state and
        // not the injected failure.
        keychain->failOperation(operation, std::nullopt);
        EXPECT_EQ(keychain->userInteractionAllowed().value(), true);
        EXPECT_EQ(keychain->itemCount(), 0u);
    }
    // A null keychain is accepted by the constructor and refused at load, which is where the
    // exception is expected.
    ClipboardOwnKeyCustody none(nullptr, kService);
    EXPECT_TRUE(refused(none, true));
}

TEST(ClipboardOwnKeyCustody, TwoProcessesCreatingAtOnceEndWithTheWinnersBytes) {
    const testing::TemporaryDirectory folder("clipboard-custody");
    const auto items = folder.path() / "keychain";
    constexpr int kProcesses = 6;
    std::vector<std::pair<pid_t, int>> children;
    // A starting gate: no byte is ever written to it. Each child blocks reading it until the last
    // write end is closed, then sees end of file. A child therefore has to close its own inherited
    // start[1], or it would wait for itself forever.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    for (int index = 0; index < kProcesses; ++index) {
        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(result[0]);
            ::close(start[1]);
            char go = 0;
            [[maybe_unused]] const auto started = ::read(start[0], &go, 1);
            // Exit code 0 means all 32 bytes were written, 2 a short write, and 1 stands when the
            // custody throws. The catch-all and _exit keep the child from returning into the
            // parent's loop and running the rest of the tests.
            int code = 1;
            try {
                ClipboardOwnKeyCustody custody(std::make_shared<platform::KeychainFileBackend>(items), kService);
                const auto key = custody.load(true);
                code = ::write(result[1], key.key().data(), key.key().size()) == 32 ? 0 : 2;
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(result[1]);
        // The parent's write end is closed before the next fork, so no later child inherits it. If
        // this child dies without writing, the parent's read then returns 0 instead of blocking.
        children.emplace_back(pid, result[0]);
    }
    ::close(start[0]);
    ::close(start[1]); // every child starts at once
    std::vector<platform::Bytes> keys;
    for (const auto& [pid, fd] : children) {
        platform::Bytes key(32);
        // One read is enough: a pipe write this small is atomic, so the 32 bytes arrive together.
        EXPECT_EQ(::read(fd, key.data(), key.size()), 32);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a
        // child killed by a signal fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        keys.push_back(key);
    }
    // A new backend on the same folder sees what reached the files, not something a child held in
    // memory.
    platform::KeychainFileBackend reader(items);
    const auto stored = storedBytes(reader);
    ASSERT_TRUE(stored);
    // Comparing with the stored item, not just with each other, shows that the processes that lost
    // the race returned the winner's key and not one they had generated themselves.
    for (const auto& key : keys) EXPECT_EQ(key, *stored);
}

} // namespace
} // namespace tessory::clipboard
