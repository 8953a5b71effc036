#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/store/TessoryOwnKeychainInteraction.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::app {
namespace {

using platform::KeychainOperation;
using platform::KeychainStatus;
using testing::errorOf;
using testing::TestLogin;

const auto kNamespace = platform::Uuid::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

ZudoRerazAccount accountNumber(int index) {
    TestLogin login;
    login.accountID = "acct-" + std::to_string(index);
    return login.account();
}

std::optional<ZudoRerazError::Case> storeError(const std::function<void()>& operation) {
    const auto error = errorOf<ZudoRerazError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

class ZudoRerazAccountStoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            keychain = std::make_shared<platform::KeychainFileBackend>(directory.path() / "keychain");
        } else {
            keychain = memory = std::make_shared<platform::KeychainMemoryBackend>();
        }
        store = std::make_unique<ZudoRerazAccountStore>(keychain, kNamespace, std::nullopt);
    }

    testing::TemporaryDirectory directory;
    std::shared_ptr<platform::Keychain> keychain;
    std::shared_ptr<platform::KeychainMemoryBackend> memory;
    std::unique_ptr<ZudoRerazAccountStore> store;
};

TEST_P(ZudoRerazAccountStoreTest, SaveLoadReplaceRemove) {
    EXPECT_TRUE(store->load().accounts.empty());
    const auto first = accountNumber(1);
    store->save(first);
    auto renamed = first;
    renamed.name = "Renamed";
    store->save(renamed);
    auto loaded = store->load();
    ASSERT_EQ(loaded.accounts.size(), 1u);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(loaded.accounts[0], renamed));

    const auto copy = keychain->copyMatching({store->service(), first.seatID(), std::nullopt},
                                             platform::KeychainMatchLimit::one, false);
    EXPECT_EQ(copy.items.at(0).accessibility, platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly);

    // saveNew never overwrites; validate ran once before the refused add.
    int validations = 0;
    EXPECT_EQ(storeError([&] { store->saveNew(first, [&] { ++validations; }); }), ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(validations, 1);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(store->load().accounts.at(0), renamed));

    // A replacement over the value written unsorted by save() is accepted.
    auto rotated = renamed;
    rotated.accessToken = TestLogin{.expiry = 1'800'000'000}.accessToken();
    validations = 0;
    store->saveReplacing(rotated, renamed, [&] { ++validations; });
    EXPECT_EQ(validations, 2);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(store->load().accounts.at(0), rotated));

    // Replacing over a stale expectation, or across seats, writes nothing.
    validations = 0;
    EXPECT_EQ(storeError([&] { store->saveReplacing(renamed, renamed, [&] { ++validations; }); }),
              ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(storeError([&] { store->saveReplacing(accountNumber(2), rotated, [&] { ++validations; }); }),
              ZudoRerazError::Case::identityMismatch);
    EXPECT_EQ(validations, 0);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(store->load().accounts.at(0), rotated));

    store->remove(first.seatID());
    store->remove(first.seatID());
    EXPECT_TRUE(store->load().accounts.empty());
    EXPECT_EQ(storeError([&] { store->saveReplacing(rotated, rotated, [] {}); }), ZudoRerazError::Case::secureStorage);
    EXPECT_TRUE(store->load().accounts.empty());
}

TEST_P(ZudoRerazAccountStoreTest, ValidationFailuresPassThrough) {
    struct Refused : std::runtime_error {
        Refused() : std::runtime_error("refused") {}
    };
    const auto account = accountNumber(1);
    EXPECT_TRUE(errorOf<Refused>([&] { store->saveNew(account, [] { throw Refused(); }); }));
    EXPECT_TRUE(store->load().accounts.empty());
    int calls = 0;
    EXPECT_TRUE(errorOf<Refused>([&] {
        store->saveNew(account, [&] {
            if (++calls == 2) throw Refused();
        });
    }));
    EXPECT_EQ(store->load().accounts.size(), 1u); // the added item stays
}

TEST_P(ZudoRerazAccountStoreTest, OneDamagedItemDoesNotHideTheOthers) {
    store->save(accountNumber(1));
    store->save(accountNumber(2));
    keychain->add({store->service(), "not-a-seat", platform::KeychainSecretBytes(std::string_view("{}")), std::nullopt,
                   std::nullopt});
    const auto other = accountNumber(3);
    keychain->add({store->service(), accountNumber(4).seatID(), platform::KeychainSecretBytes(other.encoded()),
                   std::nullopt, std::nullopt});
    const auto loaded = store->load();
    EXPECT_EQ(loaded.accounts.size(), 2u);
    EXPECT_EQ(loaded.unreadableItems.size(), 2u);
}

// One seat read alone answers what load() holds for it: the sound account, or
// none for a missing seat and for items load() sets apart.
TEST_P(ZudoRerazAccountStoreTest, ASeatReadAloneAgreesWithTheWholeLoad) {
    store->save(accountNumber(1));
    keychain->add({store->service(), "not-a-seat", platform::KeychainSecretBytes(std::string_view("{}")), std::nullopt,
                   std::nullopt});
    keychain->add({store->service(), accountNumber(4).seatID(), platform::KeychainSecretBytes(accountNumber(3).encoded()),
                   std::nullopt, std::nullopt});
    const auto loaded = store->load();
    for (const auto& seat : {accountNumber(1).seatID(), std::string("not-a-seat"), accountNumber(4).seatID(),
                             accountNumber(3).seatID(), std::string("absent")}) {
        const auto alone = store->loadSeat(seat);
        const auto whole = std::find_if(loaded.accounts.begin(), loaded.accounts.end(),
                                        [&](const auto& account) { return account.seatID() == seat; });
        ASSERT_EQ(alone.has_value(), whole != loaded.accounts.end()) << seat;
        if (alone) {
            EXPECT_TRUE(ZudoRerazProtectedValue::same(*alone, *whole)) << seat;
        }
        // The stores' default reads the seat out of load().
        EXPECT_EQ(static_cast<ZudoRerazAccountStoring&>(*store).ZudoRerazAccountStoring::loadSeat(seat).has_value(),
                  alone.has_value())
            << seat;
    }
    EXPECT_TRUE(store->loadSeat(accountNumber(1).seatID()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, ZudoRerazAccountStoreTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Files" : "Memory"; });

TEST(ZudoRerazAccountStoreNamingTests, ServiceNames) {
    const auto reconnect = platform::Uuid::parse("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(ZudoRerazAccountStore::serviceName(std::nullopt, std::nullopt), "tessory.mac.auth.stable.oauth");
    EXPECT_EQ(ZudoRerazAccountStore::serviceName(std::nullopt, reconnect),
              "tessory.mac.auth.stable.oauth.reconnect.11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(ZudoRerazAccountStore::serviceName(kNamespace, reconnect),
              "tessory.mac.auth.stable.oauth.fixture.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
}

TEST(ZudoRerazAccountStoreGuardTests, InteractionIsOffInsideAndRestoredAfter) {
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    ZudoRerazAccountStore store(keychain, kNamespace, std::nullopt);
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain, [&] {
        EXPECT_FALSE(keychain->userInteractionAllowed().value());
        store.save(accountNumber(1)); // nested guard on the same thread
        EXPECT_FALSE(keychain->userInteractionAllowed().value());
    });
    EXPECT_TRUE(keychain->userInteractionAllowed().value());

    // A locked keychain fails as secure storage, and the setting is restored.
    keychain->setLocked(true);
    EXPECT_EQ(storeError([&] { store.load(); }), ZudoRerazError::Case::secureStorage);
    EXPECT_TRUE(keychain->userInteractionAllowed().value());
    keychain->setLocked(false);
    keychain->failOperation(KeychainOperation::readInteraction, KeychainStatus::notAvailable);
    const auto deletes = keychain->callCount(KeychainOperation::deleteMatching);
    EXPECT_EQ(storeError([&] { store.remove(accountNumber(1).seatID()); }), ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(keychain->callCount(KeychainOperation::deleteMatching), deletes);
}

} // namespace
} // namespace tessory::app
