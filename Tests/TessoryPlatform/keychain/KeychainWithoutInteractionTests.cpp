// A keychain that never asks: a locked store answers interactionNotAllowed
// instead of prompting, and the wrapped keychain keeps its own setting.

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/keychain/KeychainWithoutInteraction.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

// Puts the non-prompting wrapper around a memory keychain and queries both over the same store, so
// a differing status comes from the wrapper alone. The item is added through the wrapper while the
// store is still unlocked, which gives the later reads something to find. Locking and unlocking
// happen on the inner keychain.
TEST(KeychainWithoutInteractionTests, ALockedStoreIsRefusedWithoutAPromptAndTheSettingIsKept) {
    auto inner = std::make_shared<KeychainMemoryBackend>();
    KeychainWithoutInteraction quiet(inner);
    const KeychainQuery query{.service = "s", .account = "a", .generic = std::nullopt};
    ASSERT_EQ(quiet.add({.service = "s",
                         .account = "a",
                         .data = KeychainSecretBytes(std::string_view("x")),
                         .accessibility = std::nullopt,
                         .generic = std::nullopt}),
              KeychainStatus::success);
    inner->setLocked(true);
    // The memory store plays a user who refuses: authFailed means a prompt was shown.
    EXPECT_EQ(inner->copyMatching(query, KeychainMatchLimit::one, true).status, KeychainStatus::authFailed);
    // Same query and same locked store as the line above: only the path through the wrapper turns
    // authFailed into interactionNotAllowed.
    EXPECT_EQ(quiet.copyMatching(query, KeychainMatchLimit::one, true).status, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(quiet.update(query,
                           {.data = KeychainSecretBytes(std::string_view("y")),
                            .accessibility = std::nullopt,
                            .generic = std::nullopt}),
              KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(quiet.deleteMatching(query), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(inner->userInteractionAllowed().value(), true);
    EXPECT_EQ(quiet.userInteractionAllowed().value(), false);
    // The wrapper refuses to be switched back to asking, with an error status rather than a silent
    // success.
    EXPECT_EQ(quiet.setUserInteractionAllowed(true), KeychainStatus::invalidParameter);

    inner->setLocked(false);
    ASSERT_EQ(inner->setUserInteractionAllowed(false), KeychainStatus::success);
    // The value is still "x", so the refused update and delete above changed nothing.
    EXPECT_EQ(quiet.copyMatching(query, KeychainMatchLimit::one, true).items.at(0).data->view(), "x");
    EXPECT_EQ(inner->userInteractionAllowed().value(), false);
}

} // namespace
} // namespace tessory::platform
