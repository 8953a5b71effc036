// The key store on the Secret Service, against a real gnome-keyring on a
// private bus (never the user's): one item under the digest's service and
// account, replaced in place, read back as stored and removed.

#include "NewsDigest/keychain/WorkspaceNewsKeychain.hpp"

#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(WorkspaceNewsKeychainSecretServiceTests, TheKeyLivesInOneItemOfTheRealKeyring) {
    std::string reason;
    auto* session = platform::testing::PrivateSecretServiceSession::shared(reason);
    ASSERT_NE(session, nullptr) << reason;
    ASSERT_TRUE(session->removeAllKeychainItems());
    platform::KeychainSecretService::Options options;
    options.busAddress = session->busAddress();
    options.lockFile = session->folder() / "news-keychain.lock";
    auto connected = platform::KeychainSecretService::connect(options);
    ASSERT_TRUE(connected) << connected.error();
    auto& keychain = **connected;

    WorkspaceNewsKeychain store(keychain);
    EXPECT_FALSE(store.load());
    store.save(" sk-proj-FIRSTkeyOnTheRealKeyring0\n");
    store.save("sk-proj-SECONDkeyOnTheRealKeyring1");
    const auto all = keychain.copyMatching({.service = "tessory.mac.stable.daily-news.openai.v1",
                                            .account = std::nullopt, .generic = std::nullopt},
                                           platform::KeychainMatchLimit::all, false);
    ASSERT_EQ(all.status, platform::KeychainStatus::success);
    ASSERT_EQ(all.items.size(), 1u);
    EXPECT_EQ(all.items[0].account, "user-project");
    EXPECT_EQ(store.load()->view(), "sk-proj-SECONDkeyOnTheRealKeyring1");
    EXPECT_EQ(store.presence(), platform::KeychainStatus::success);
    EXPECT_EQ(store.remove(), platform::KeychainStatus::success);
    EXPECT_EQ(store.presence(), platform::KeychainStatus::itemNotFound);
    EXPECT_TRUE(session->removeAllKeychainItems());
}

} // namespace
} // namespace tessory::app
