// The memory keychain's test switches, which tests of the stores above rely on.

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::platform {
namespace {

// Service and data are fixed, so accounts alone tell the items apart.
KeychainNewItem item(std::string account) {
    return {"tessory.memory", std::move(account), KeychainSecretBytes(std::string_view("x")), std::nullopt,
            std::nullopt};
}

TEST(KeychainMemoryBackendTests, AnInjectedStatusReplacesTheOperationAndIsCounted) {
    KeychainMemoryBackend keychain;
    // The injected status stays in force until it is cleared with nullopt. While set, the
    // operation has no effect, so the item count stays zero.
    keychain.failOperation(KeychainOperation::add, KeychainStatus::ioFailure);
    EXPECT_EQ(keychain.add(item("a")), KeychainStatus::ioFailure);
    EXPECT_EQ(keychain.itemCount(), 0u);
    keychain.failOperation(KeychainOperation::add, std::nullopt);
    EXPECT_EQ(keychain.add(item("a")), KeychainStatus::success);
    // The refused add and the successful one both count.
    EXPECT_EQ(keychain.callCount(KeychainOperation::add), 2u);
    EXPECT_EQ(keychain.callCount(KeychainOperation::copyMatching), 0u);

    // Reading the interaction setting can be made to fail as well. The status then arrives as the
    // error of the result, which holds no value.
    keychain.failOperation(KeychainOperation::readInteraction, KeychainStatus::notAvailable);
    const auto setting = keychain.userInteractionAllowed();
    ASSERT_FALSE(setting.has_value());
    EXPECT_EQ(setting.error(), KeychainStatus::notAvailable);
}

TEST(KeychainMemoryBackendTests, ALockedKeychainRefusesQuietlyOrAsARefusingUser) {
    KeychainMemoryBackend keychain;
    ASSERT_EQ(keychain.add(item("a")), KeychainStatus::success);
    keychain.setLocked(true);
    const KeychainQuery query{"tessory.memory", "a", {}};
    // While interaction is allowed, a locked keychain answers as if the user had turned down the
    // prompt. Once it is disallowed, the answer is interactionNotAllowed.
    EXPECT_EQ(keychain.copyMatching(query, KeychainMatchLimit::one, true).status, KeychainStatus::authFailed);
    ASSERT_EQ(keychain.setUserInteractionAllowed(false), KeychainStatus::success);
    EXPECT_EQ(keychain.copyMatching(query, KeychainMatchLimit::one, true).status,
              KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.deleteMatching(query), KeychainStatus::interactionNotAllowed);
    keychain.setLocked(false);
    // Interaction is still disallowed here, so the lock alone caused the refusals. Success also
    // shows that the refused delete removed nothing.
    EXPECT_EQ(keychain.deleteMatching(query), KeychainStatus::success);
}

TEST(KeychainMemoryBackendTests, StatusesPrintTheirNameAndSecurityFrameworkNumber) {
    std::ostringstream stream;
    stream << KeychainStatus::itemNotFound << "; " << KeychainStatus::duplicateItem << "; "
           << KeychainStatus::interactionNotAllowed;
    EXPECT_EQ(stream.str(), "itemNotFound (-25300); duplicateItem (-25299); interactionNotAllowed (-25308)");
}

TEST(KeychainSecretBytesTests, CopiesCompareEqualAndNeverPrintTheirContents) {
    const KeychainSecretBytes secret(std::string_view("hunter2"));
    // The copy has its own bytes: truncating it to "hun" leaves `secret` at "hunter2".
    KeychainSecretBytes copy = secret;
    EXPECT_EQ(copy, secret);
    copy.truncate(3);
    EXPECT_EQ(copy.view(), "hun");
    EXPECT_FALSE(copy == secret);
    KeychainSecretBytes moved = std::move(copy);
    // Being empty after a move is a promise of this type, so no secret bytes linger in the source.
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.view(), "hun");
    moved.clear();
    EXPECT_TRUE(moved.empty());

    std::ostringstream stream;
    stream << secret;
    EXPECT_EQ(stream.str(), "KeychainSecretBytes(redacted)");
    // GoogleTest prints values in failure messages through PrintToString, so a secret in a failed
    // comparison must not show there either.
    EXPECT_EQ(::testing::PrintToString(secret).find("hunter2"), std::string::npos);
}

} // namespace
} // namespace tessory::platform
