// Saving a signed-in account: a new seat is saved under a fresh binding and
// becomes the selected, non-delegated account; a seat that is already saved
// is never overwritten; every refusal leaves memory, keychain and defaults
// as they were.

#include "AccountController/authorization/AuthorizedAccountSave.hpp"

#include "App/AccountController/authorization/PlainAccountStore.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace ledger;
using ErrorCase = app::ZudoRerazError::Case;

const app::SeatID kOtherSeat(64, 'b');
const platform::Uuid kOtherBinding = uuid(0x777);

struct SaveSetup {
    SaveSetup() {
        seat = account.seatID();
        // The seat was handed to the desktop application before.
        desktop.desktopDelegatedSeats = {seat, kOtherSeat};
        desktop.desktopBindingIDs = {{seat, kOldBinding}, {kOtherSeat, kOtherBinding}};
        saved.needsReauthorization = {seat};
        saved.pendingSaves = {seat};
        state.accountErrors = {{seat, "failed"}};
        state.verifiedSeatIDs = {seat};
        state.phase = app::ZudoRerazSurfaceState::Phase::authorizing;
        state.notice = "signing in";
        discovery = app::SharedDesktopDiscovery{uuid(0x55), {}};
    }

    app::AuthorizedAccountSaveServices services() {
        return {
            .store = store,
            .importStore = importStore,
            .preferences = defaults,
            .revokeLocalOwnedFamilies = [this](const ZudoRerazAccount&) { ++revocations; },
            .sharedDesktopDiscoveryIsCurrent =
                [this](const app::SharedDesktopDiscovery&) {
                    ++discoveryChecks;
                    return discoveryCurrent;
                },
            .identityFacts =
                [](const ZudoRerazAccount& saved) {
                    boundary::CodexAccountFacts facts;
                    facts.id = saved.seatID();
                    return facts;
                },
            .acceptSharedDisplayMatch = [this](const app::SeatID& accepted) { acceptedMatches.push_back(accepted); },
            .clearDesktopConfirmation = [this] { ++confirmationClears; },
        };
    }

    ZudoRerazAccount save(bool withDiscovery) {
        return app::saveAuthorizedAccount(services(), {saved, ledgerFields, desktop, state}, account,
                                          withDiscovery ? discovery : std::nullopt);
    }

    PlainAccountStore store;
    app::ZudoRerazMemoryImportStore importStore;
    TemporaryDirectory folder;
    platform::UserDefaults defaults{folder.path(), "save"};
    app::SavedAccountFields saved;
    app::ImportLedgerFields ledgerFields;
    app::DesktopFields desktop;
    app::ZudoRerazSurfaceState state;

    ZudoRerazAccount account = expectedAccount();
    app::SeatID seat;
    std::optional<app::SharedDesktopDiscovery> discovery;
    bool discoveryCurrent = true;
    int revocations = 0;
    int discoveryChecks = 0;
    int confirmationClears = 0;
    std::vector<app::SeatID> acceptedMatches;
};

class AuthorizedAccountSave : public ::testing::Test, public SaveSetup {};

TEST_F(AuthorizedAccountSave, SavesANewSeatSelectedAndNoLongerDelegated) {
    for (const bool withDiscovery : {false, true}) {
        SCOPED_TRACE(withDiscovery ? "with a discovery" : "without a discovery");
        SaveSetup t;
        const auto copy = t.save(withDiscovery);

        ASSERT_TRUE(copy.queueBindingID);
        EXPECT_NE(copy.queueBindingID, kOldBinding);
        EXPECT_EQ(copy.desktopOwnershipBindingID, copy.queueBindingID);
        ASSERT_EQ(t.store.items.size(), 1u);
        EXPECT_TRUE(app::ZudoRerazProtectedValue::same(t.store.items.at(t.seat), copy));
        EXPECT_TRUE(app::ZudoRerazProtectedValue::same(t.saved.accounts.at(t.seat), copy));
        EXPECT_EQ(t.saved.facts.at(t.seat).id, t.seat);

        EXPECT_EQ(t.desktop.desktopDelegatedSeats, std::set<app::SeatID>{kOtherSeat});
        EXPECT_EQ(t.desktop.desktopBindingIDs, (std::map<app::SeatID, platform::Uuid>{{kOtherSeat, kOtherBinding}}));
        EXPECT_EQ(t.defaults.stringArray("codexDesktopDelegatedSeats"), std::vector<std::string>{kOtherSeat});
        const auto bindings = t.defaults.dictionary("codexDesktopBindingIDs");
        ASSERT_TRUE(bindings);
        ASSERT_EQ(bindings->size(), 1u);
        EXPECT_EQ(*bindings->at(kOtherSeat).asString(), kOtherBinding.uuidString());
        EXPECT_EQ(t.defaults.string("codexDisplaySeatID"), t.seat);

        EXPECT_EQ(t.state.selectedSeatID, t.seat);
        EXPECT_FALSE(t.state.accountErrors.contains(t.seat));
        EXPECT_FALSE(t.state.verifiedSeatIDs.contains(t.seat));
        EXPECT_FALSE(t.saved.needsReauthorization.contains(t.seat));
        EXPECT_FALSE(t.saved.pendingSaves.contains(t.seat));
        EXPECT_TRUE(t.saved.restored);
        EXPECT_TRUE(t.state.loaded);
        EXPECT_EQ(t.state.phase, app::ZudoRerazSurfaceState::Phase::idle);
        EXPECT_EQ(t.state.notice, std::nullopt);
        EXPECT_EQ(t.confirmationClears, 1);
        EXPECT_EQ(t.revocations, 1);
        EXPECT_EQ(t.acceptedMatches, withDiscovery ? std::vector<app::SeatID>{t.seat} : std::vector<app::SeatID>{});
        // The discovery is checked once under the store's lock, though the
        // store runs its validation twice.
        EXPECT_EQ(t.discoveryChecks, withDiscovery ? 1 : 0);
    }
}

// What a refused save must leave untouched.
void expectNothingSaved(const SaveSetup& t, std::size_t keychainItems) {
    EXPECT_EQ(t.store.items.size(), keychainItems);
    EXPECT_TRUE(t.saved.accounts.size() <= 1);
    EXPECT_EQ(t.desktop.desktopDelegatedSeats, (std::set<app::SeatID>{t.seat, kOtherSeat}));
    EXPECT_FALSE(t.defaults.object("codexDesktopBindingIDs"));
    EXPECT_FALSE(t.defaults.object("codexDisplaySeatID"));
    EXPECT_EQ(t.state.selectedSeatID, std::nullopt);
    EXPECT_EQ(t.state.phase, app::ZudoRerazSurfaceState::Phase::authorizing);
    EXPECT_EQ(t.confirmationClears, 0);
}

TEST_F(AuthorizedAccountSave, NeverOverwritesASavedSeat) {
    // The saved account keeps its login and binding; its queue and ledger
    // records stay attached to it.
    auto existing = account;
    existing.refreshToken = "rt_saved_before";
    saved.accounts.emplace(seat, existing);
    store.items.emplace(seat, existing);

    for (const bool withDiscovery : {false, true}) {
        const auto error = errorOf<app::ZudoRerazJSONImportError>([&] { save(withDiscovery); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), app::ZudoRerazJSONImportError::Case::duplicate);
    }
    EXPECT_EQ(store.items.at(seat).refreshToken, "rt_saved_before");
    EXPECT_EQ(saved.accounts.at(seat).refreshToken, "rt_saved_before");
    EXPECT_EQ(revocations, 0);
    expectNothingSaved(*this, 1);
}

TEST_F(AuthorizedAccountSave, AKeychainItemNotInMemoryRefusesWithSecureStorage) {
    auto existing = account;
    existing.refreshToken = "rt_saved_before";
    store.items.emplace(seat, existing);
    for (const bool withDiscovery : {false, true}) {
        const auto error = errorOf<app::ZudoRerazError>([&] { save(withDiscovery); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ErrorCase::secureStorage);
    }
    EXPECT_EQ(store.items.at(seat).refreshToken, "rt_saved_before");
    EXPECT_TRUE(saved.accounts.empty());
    expectNothingSaved(*this, 1);
}

struct Cancellation {
    const char* name;
    std::function<void(SaveSetup&)> arrange;
    bool withDiscovery;
};

std::ostream& operator<<(std::ostream& stream, const Cancellation& c) { return stream << c.name; }

class AuthorizedAccountSaveCancellation : public AuthorizedAccountSave,
                                          public ::testing::WithParamInterface<Cancellation> {};

TEST_P(AuthorizedAccountSaveCancellation, RefusesAndWritesNothing) {
    GetParam().arrange(*this);
    const auto error = errorOf<app::ZudoRerazError>([&] { save(GetParam().withDiscovery); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ErrorCase::cancelled);
    EXPECT_EQ(store.writes, 0);
    EXPECT_TRUE(saved.accounts.empty());
    expectNothingSaved(*this, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizedAccountSaveCancellation,
    ::testing::Values(
        Cancellation{"a deletion running", [](auto& t) { t.ledgerFields.deletionInProgress = true; }, false},
        Cancellation{"a deletion recorded", [](auto& t) { t.importStore.beginDeletion(deletionIntent(1)); }, false},
        Cancellation{"an erased binding", [](auto& t) { t.ledgerFields.erasedBindingIDs = {kOldBinding}; }, false},
        Cancellation{"a discovery no longer current", [](auto& t) { t.discoveryCurrent = false; }, true}));

TEST_F(AuthorizedAccountSave, TheRevocationHasHappenedWhenALaterStepRefuses) {
    ledgerFields.deletionInProgress = true;
    EXPECT_THROW(save(false), app::ZudoRerazError);
    EXPECT_EQ(revocations, 1);
}

} // namespace
} // namespace tessory::testing
