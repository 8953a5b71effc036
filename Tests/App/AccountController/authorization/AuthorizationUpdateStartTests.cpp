// Starting an authorization update: the read-back of the protected records,
// the desktop admission and the keychain copy, each failure refusing, and the
// intent built from what was read back.

#include "AccountController/authorization/AuthorizationUpdateStart.hpp"

#include "App/AccountController/authorization/PlainAccountStore.hpp"
#include "App/AccountController/handoff/HandoffDesktopBridge.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace ledger;

struct StartSetup {
    StartSetup() {
        store.items.emplace(account.seatID(), account);
        bridge.admission.source = updateSource();
    }

    app::AuthorizationUpdateIntent prepare() {
        const app::AuthorizationUpdateReadback readback{
            .desktop = bridge,
            .store = store,
            .owner = kOwner,
            .namespace_ = kNamespace,
            .protectedPendingRecords = [this] { return records; },
            .recordsGeneration =
                [](const std::vector<ZudoRerazPendingImport>& read) {
                    return "generation-of-" + std::to_string(read.size());
                },
        };
        return app::prepareAuthorizationUpdate(readback, account.seatID(), inMemory);
    }

    std::vector<ZudoRerazPendingImport> recordsOf(std::size_t count) {
        std::vector<ZudoRerazPendingImport> list;
        for (std::size_t index = 0; index < count; ++index) list.push_back(firstGenerationImport(int(index)));
        return list;
    }

    HandoffDesktopBridge bridge;
    PlainAccountStore store;
    ZudoRerazAccount account = expectedAccount();
    ZudoRerazAccount inMemory = expectedAccount();
    std::vector<ZudoRerazPendingImport> records;
};

class AuthorizationUpdateStart : public ::testing::Test, public StartSetup {};

TEST_F(AuthorizationUpdateStart, BuildsTheIntentFromWhatWasReadBack) {
    records = recordsOf(127);
    const auto intent = prepare();
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(intent.old, account));
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(intent.expected, account));
    EXPECT_EQ(intent.admission, bridge.admission);
    EXPECT_EQ(intent.otherGeneration, "generation-of-127");
    EXPECT_EQ(intent.namespace_, kNamespace);
    EXPECT_FALSE(intent.continuation.has_value());
    EXPECT_TRUE(intent.continuationIDs.empty());
    EXPECT_EQ(bridge.log, std::vector<std::string>{"admission " + kOwner});
    EXPECT_NE(prepare().id, intent.id);
}

TEST_F(AuthorizationUpdateStart, RefusesBesideAFullRecordSetBeforeAskingTheDesktop) {
    records = recordsOf(128);
    const auto error = errorOf<app::ZudoRerazJSONImportError>([&] { prepare(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), app::ZudoRerazJSONImportError::Case::importStorageFull);
    EXPECT_TRUE(bridge.log.empty());
}

TEST_F(AuthorizationUpdateStart, RefusesAKeychainCopyThatDoesNotReadBackExactly) {
    struct Case {
        const char* name;
        std::function<void(StartSetup&)> arrange;
    };
    const Case cases[] = {
        {"another plan in the keychain", [](auto& t) { t.store.items.begin()->second.plan = "pro"; }},
        {"another binding in memory", [](auto& t) { t.inMemory.queueBindingID = kNewBinding; }},
        {"no keychain item of the seat", [](auto& t) { t.store.items.clear(); }},
        {"only another seat in the keychain",
         [](auto& t) {
             auto other = t.account;
             other.userID = "user-other";
             t.store.items = {{other.seatID(), other}};
         }},
        {"an unreadable keychain", [](auto& t) { t.store.unreadable = true; }},
    };
    for (const auto& c : cases) {
        StartSetup fresh;
        c.arrange(fresh);
        const auto error = errorOf<app::ZudoRerazError>([&] { fresh.prepare(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), app::ZudoRerazError::Case::secureStorage) << c.name;
    }
}

TEST_F(AuthorizationUpdateStart, PassesTheDesktopRefusalOn) {
    bridge.admissionError = HandoffDesktopBridge::Code::busy;
    EXPECT_THROW(prepare(), storage::DesktopSwitchError);
}

} // namespace
} // namespace tessory::testing
