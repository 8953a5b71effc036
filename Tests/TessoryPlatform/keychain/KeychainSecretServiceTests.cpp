// The Secret Service backend against a real gnome-keyring on a private bus:
// locking, persistence across a daemon restart, and the backend selection.

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

using testing::PrivateBus;
using testing::PrivateSecretServiceSession;

class KeychainSecretServiceTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        session_ = PrivateSecretServiceSession::shared(reason);
        if (session_ == nullptr) GTEST_SKIP() << reason;
        keychain_ = connect();
        ASSERT_TRUE(keychain_);
        ASSERT_TRUE(session_->removeAllKeychainItems());
    }

    std::unique_ptr<KeychainSecretService> connect() {
        KeychainSecretService::Options options;
        options.busAddress = session_->busAddress();
        options.lockFile = session_->folder() / "keychain.lock";
        auto connected = KeychainSecretService::connect(options);
        EXPECT_TRUE(connected) << connected.error();
        return connected ? std::move(*connected) : nullptr;
    }

    KeychainEnvironment environmentWithBus(std::optional<std::string> address) {
        KeychainEnvironment environment;
        environment.folders.home = home_.path().string();
        environment.sessionBusAddress = std::move(address);
        return environment;
    }

    static KeychainNewItem item(std::string account, std::string_view data) {
        return {"tessory.locking", std::move(account), KeychainSecretBytes(data), std::nullopt, std::nullopt};
    }

    PrivateSecretServiceSession* session_ = nullptr;
    std::unique_ptr<KeychainSecretService> keychain_;
    tessory::testing::TemporaryDirectory home_;
};

TEST_F(KeychainSecretServiceTests, ALockedKeyringAnswersWithoutAskingWhileInteractionIsOff) {
    ASSERT_EQ(keychain_->add(item("present", "secret")), KeychainStatus::success);
    ASSERT_TRUE(session_->lockDefaultCollection());
    ASSERT_EQ(keychain_->setUserInteractionAllowed(false), KeychainStatus::success);

    const KeychainQuery present{"tessory.locking", "present", {}};
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("changed"));
    EXPECT_EQ(keychain_->copyMatching(present, KeychainMatchLimit::one, true).status,
              KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain_->update(present, changes), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain_->deleteMatching(present), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain_->add(item("new", "x")), KeychainStatus::interactionNotAllowed);

    // With interaction allowed the keyring asks for its password; this session
    // has no prompter, so the unlock is refused and nothing changes.
    ASSERT_EQ(keychain_->setUserInteractionAllowed(true), KeychainStatus::success);
    const auto status = keychain_->copyMatching(present, KeychainMatchLimit::one, true).status;
    EXPECT_TRUE(status == KeychainStatus::authFailed || status == KeychainStatus::notAvailable) << status;

    // A new daemon unlocks the keyring with the test password again: the item
    // survived, unchanged, in the keyring file.
    keychain_.reset();
    std::string reason;
    ASSERT_TRUE(session_->restartKeyringDaemon(reason)) << reason;
    keychain_ = connect();
    ASSERT_TRUE(keychain_);
    auto result = keychain_->copyMatching(present, KeychainMatchLimit::one, true);
    ASSERT_EQ(result.status, KeychainStatus::success);
    EXPECT_EQ(result.items.front().data->view(), "secret");
    EXPECT_EQ(keychain_->copyMatching({"tessory.locking", "new", {}}, KeychainMatchLimit::one, false).status,
              KeychainStatus::itemNotFound);
}

TEST_F(KeychainSecretServiceTests, SelectionUsesTheSecretServiceOfTheNamedBus) {
    const auto selection = selectUserKeychain(environmentWithBus(session_->busAddress()));
    EXPECT_EQ(selection.kind, KeychainBackendKind::secretService);
    EXPECT_FALSE(selection.needsUserNotice());
    EXPECT_TRUE(selection.fallbackReason.empty());
    ASSERT_TRUE(selection.keychain);
    EXPECT_EQ(selection.keychain->add(item("selected", "x")), KeychainStatus::success);
    EXPECT_EQ(keychain_->copyMatching({"tessory.locking", "selected", {}}, KeychainMatchLimit::one, false).status,
              KeychainStatus::success)
        << "both reach the same keyring";
}

TEST_F(KeychainSecretServiceTests, SelectionFallsBackToOwnerOnlyFilesAndSaysWhy) {
    std::string reason;
    auto bareBus = PrivateBus::start(reason);
    ASSERT_TRUE(bareBus) << reason;
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "no session bus"},
        {bareBus->address(), "no Secret Service on the session bus"},
        {"unix:path=" + (home_.path() / "no-such-socket").string(), "the session bus cannot be reached"},
    };
    for (const auto& [address, expectedReason] : cases) {
        const auto selection = selectUserKeychain(environmentWithBus(address));
        EXPECT_EQ(selection.kind, KeychainBackendKind::ownerOnlyFiles) << expectedReason;
        EXPECT_TRUE(selection.needsUserNotice());
        EXPECT_EQ(selection.fallbackReason, expectedReason);
        auto* files = dynamic_cast<KeychainFileBackend*>(selection.keychain.get());
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->folder(), home_.path() / ".local/share/tessory-keychain");
    }
}

} // namespace
} // namespace tessory::platform
