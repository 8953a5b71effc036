// The ordinary settlement from preparation to the switcher's last step: what
// each outcome leaves in the preferences and the controller's fields, which
// inconsistencies refuse before anything changes, and what a failing flush
// puts back.

#include "App/AccountController/settlement/SettlementTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::testing::settlement {
namespace {

using app::kBindingIDsKey;
using app::kDelegatedSeatsKey;
using app::kOrdinaryFinalizationNonceKey;
using app::kPendingBindingKey;
using app::kPendingSeatKey;
using app::kRetiringSeatsKey;

const std::vector<std::string_view> kSettlementKeys{kPendingSeatKey, kPendingBindingKey, kRetiringSeatsKey,
                                                    kOrdinaryFinalizationNonceKey};

bool anyPresent(platform::UserDefaults& defaults) {
    return std::any_of(kSettlementKeys.begin(), kSettlementKeys.end(),
                       [&](auto key) { return defaults.object(key).has_value(); });
}

TEST(OrdinaryOutcomeSettlement, CompletedSwitchMovesOwnershipAndClearsThePendingSwitch) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1));
    ASSERT_EQ(w.settle(Outcome::completed), std::nullopt);

    ASSERT_EQ(w.acknowledged, Outcome::completed);
    ASSERT_TRUE(w.poolWitness);
    EXPECT_EQ(w.poolWitness->seatID, w.seat);
    EXPECT_EQ(w.poolWitness->pendingBindingID, binding(1));
    EXPECT_EQ(w.poolWitness->protectedValueDigest, app::ZudoRerazProtectedValue::digest(w.account));
    // The nonce was durable before the switcher was asked.
    EXPECT_EQ(w.nonceAtAcknowledgement, w.poolWitness->nonce.uuidString());

    EXPECT_EQ(w.desktop.desktopDelegatedSeats, std::set<std::string>{w.seat});
    EXPECT_EQ(w.desktop.desktopBindingIDs, (std::map<std::string, platform::Uuid>{{w.seat, binding(1)}}));
    EXPECT_EQ(w.publication.state.desktopPendingSeatID, w.seat);

    auto& stored = *w.preferences.reopen();
    EXPECT_FALSE(anyPresent(stored));
    EXPECT_EQ(stored.stringArray(kDelegatedSeatsKey), std::vector<std::string>{w.seat});
    EXPECT_EQ(stored.dictionary(kBindingIDsKey), (Value::Dictionary{{w.seat, Value::string(binding(1).uuidString())}}));
}

TEST(OrdinaryOutcomeSettlement, RestoredSwitchKeepsOwnershipAndStillClears) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1));
    w.desktop.desktopDelegatedSeats = {"other-seat"};
    ASSERT_EQ(w.settle(Outcome::restored), std::nullopt);
    EXPECT_EQ(w.acknowledged, Outcome::restored);
    EXPECT_EQ(w.desktop.desktopDelegatedSeats, std::set<std::string>{"other-seat"});
    EXPECT_TRUE(w.desktop.desktopBindingIDs.empty());
    EXPECT_EQ(w.publication.state.desktopPendingSeatID, std::nullopt);
    EXPECT_FALSE(anyPresent(w.defaults()));
    EXPECT_FALSE(w.defaults().object(kDelegatedSeatsKey));
}

TEST(OrdinaryOutcomeSettlement, NothingToFinalizeStillAcknowledgesWithoutAPool) {
    SettlementWorld w;
    ASSERT_EQ(w.settle(Outcome::completed), std::nullopt);
    EXPECT_EQ(w.acknowledged, Outcome::completed);
    EXPECT_EQ(w.poolWitness, std::nullopt);
    EXPECT_TRUE(w.desktop.desktopDelegatedSeats.empty());
    EXPECT_FALSE(anyPresent(w.defaults()));
}

TEST(OrdinaryOutcomeSettlement, CompletedWithoutPendingBindingDelegatesTheSeatWithoutBinding) {
    SettlementWorld w;
    w.saved.accounts[w.seat].queueBindingID = std::nullopt;
    w.account.queueBindingID = std::nullopt;
    w.store.put(w.account);
    w.desktop.desktopBindingIDs[w.seat] = binding(5);
    w.setPendingSwitch(std::nullopt);
    ASSERT_EQ(w.settle(Outcome::completed), std::nullopt);
    EXPECT_EQ(w.desktop.desktopDelegatedSeats, std::set<std::string>{w.seat});
    EXPECT_TRUE(w.desktop.desktopBindingIDs.empty());
}

TEST(OrdinaryOutcomeSettlement, AWitnessWhoseJournalIsGoneIsFinishedWithoutWritingANonce) {
    SettlementWorld w;
    ASSERT_EQ(w.settle(Outcome::completed, w.witness(false, binding(1))), std::nullopt);
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(w.acknowledged, std::nullopt);
    EXPECT_FALSE(anyPresent(w.defaults()));
    // Finishing never commits ownership: that happened before the journal went.
    EXPECT_TRUE(w.desktop.desktopDelegatedSeats.empty());
}

TEST(OrdinaryOutcomeSettlement, AWitnessWithItsJournalGetsItsOwnNonceWrittenFirst) {
    SettlementWorld w;
    const auto snapshot = w.witness(true, binding(1));
    ASSERT_EQ(w.settle(Outcome::completed, snapshot), std::nullopt);
    EXPECT_EQ(w.nonceAtAcknowledgement, snapshot.witness.pool->nonce.uuidString());
    EXPECT_EQ(w.poolWitness, snapshot.witness.pool);
    EXPECT_FALSE(anyPresent(w.defaults()));
}

TEST(OrdinaryOutcomeSettlement, AnUnknownWitnessIsAskedOfTheSwitcherUnderExclusiveMutation) {
    SettlementWorld w;
    const auto snapshot = w.witness(false, binding(1));
    w.bridge.script.ordinaryFinalizationWitness.returns(std::optional(snapshot));
    ASSERT_EQ(w.settle(Outcome::restored), std::nullopt);
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(w.bridge.callLog(),
              (std::vector<std::string>{"ensureExclusiveHostMutation", "ordinaryFinalizationWitness",
                                        "ensureExclusiveHostMutation", "finishOrdinaryFinalization"}));
}

struct Refusal {
    const char* name;
    std::function<std::optional<storage::DesktopOrdinaryFinalizationSnapshot>(SettlementWorld&)> arrange;
};

std::ostream& operator<<(std::ostream& stream, const Refusal& refusal) { return stream << refusal.name; }

class OrdinaryOutcomeSettlementRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(OrdinaryOutcomeSettlementRefusal, RefusesAsConflictBeforeAnyEffect) {
    SettlementWorld w;
    const auto snapshot = GetParam().arrange(w);
    const auto before = w.defaults().dictionaryRepresentation();
    EXPECT_EQ(w.settle(Outcome::completed, snapshot), Code::conflict);
    EXPECT_EQ(w.acknowledged, std::nullopt);
    EXPECT_FALSE(w.finished);
    EXPECT_EQ(w.defaults().dictionaryRepresentation(), before);
    EXPECT_TRUE(w.desktop.desktopDelegatedSeats.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inconsistencies, OrdinaryOutcomeSettlementRefusal,
    ::testing::Values(Refusal{"onlyRetiringSeats",
                              [](SettlementWorld& w) {
                                  w.defaults().set(kRetiringSeatsKey, Value::stringArray({"a"}));
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"pendingSeatWithoutSavedAccount",
                              [](SettlementWorld& w) {
                                  w.setPendingSwitch(binding(1));
                                  w.saved.accounts.clear();
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"lowerCaseNonce",
                              [](SettlementWorld& w) {
                                  w.setPendingSwitch(binding(1));
                                  w.defaults().set(kOrdinaryFinalizationNonceKey,
                                                   Value::string(binding(0xab).lowercaseString()));
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"nonceThatIsNoText",
                              [](SettlementWorld& w) {
                                  w.setPendingSwitch(binding(1));
                                  w.defaults().set(kOrdinaryFinalizationNonceKey, Value::integer(7));
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"staleNonceWithoutSeat",
                              [](SettlementWorld& w) {
                                  w.defaults().set(kOrdinaryFinalizationNonceKey,
                                                   Value::string(binding(9).uuidString()));
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"pendingSeatThatIsNoText",
                              [](SettlementWorld& w) {
                                  w.defaults().set(kPendingSeatKey, Value::boolean(true));
                                  return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>();
                              }},
                      Refusal{"witnessOfAnotherOwner",
                              [](SettlementWorld& w) {
                                  auto snapshot = w.witness(true, binding(1));
                                  snapshot.witness.owner = "tessory.mac";
                                  return std::optional(snapshot);
                              }},
                      Refusal{"witnessWhilePreferencesNameAnotherSeat",
                              [](SettlementWorld& w) {
                                  w.defaults().set(kPendingSeatKey, Value::string("another-seat"));
                                  return std::optional(w.witness(true, binding(1)));
                              }},
                      Refusal{"witnessWhilePreferencesNameAnotherBinding",
                              [](SettlementWorld& w) {
                                  w.setPendingSwitch(binding(2));
                                  return std::optional(w.witness(true, binding(1)));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failing flushes ----

TEST(OrdinaryOutcomeSettlement, AFailingFlushWhileClearingPutsThePendingSwitchBack) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1), std::vector<std::string>{"retiring-seat"});
    w.beforeFinalizePending = [&] { w.preferences.failFlushes(true); };
    EXPECT_EQ(w.settle(Outcome::completed), Code::storage);

    EXPECT_EQ(w.defaults().string(kPendingSeatKey), w.seat);
    EXPECT_EQ(w.defaults().string(kPendingBindingKey), binding(1).uuidString());
    EXPECT_EQ(w.defaults().stringArray(kRetiringSeatsKey), std::vector<std::string>{"retiring-seat"});
    // The ownership commit before it stands, and the nonce stays for the next attempt.
    EXPECT_EQ(w.desktop.desktopDelegatedSeats.count(w.seat), 1u);
    ASSERT_TRUE(w.poolWitness);
    EXPECT_EQ(w.defaults().string(kOrdinaryFinalizationNonceKey), w.poolWitness->nonce.uuidString());

    // What reached the disk is the same pending switch: the next settlement
    // compares it with the same pool witness.
    w.preferences.failFlushes(false);
    auto& reopened = *w.preferences.reopen();
    EXPECT_EQ(reopened.string(kPendingSeatKey), w.seat);
    EXPECT_EQ(reopened.string(kOrdinaryFinalizationNonceKey), w.poolWitness->nonce.uuidString());
}

TEST(OrdinaryOutcomeSettlement, AFailingFlushWhileClearingTheNoncePutsTheNonceBack) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1));
    w.beforeFinishMetadata = [&] { w.preferences.failFlushes(true); };
    EXPECT_EQ(w.settle(Outcome::completed), Code::storage);
    ASSERT_TRUE(w.poolWitness);
    EXPECT_EQ(w.defaults().string(kOrdinaryFinalizationNonceKey), w.poolWitness->nonce.uuidString());
    EXPECT_FALSE(w.defaults().object(kPendingSeatKey));
}

TEST(OrdinaryOutcomeSettlement, AFailingFlushOfTheOwnershipLeavesTheControllerAsItWas) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1));
    w.bridge.script.acknowledgeOrdinaryOutcome.calls([&](Outcome, const auto& steps) {
        steps.validate(Checkpoint::beforeOwnershipCommit);
        w.preferences.failFlushes(true);
        steps.commitOwnership();
    });
    EXPECT_EQ(w.settle(Outcome::completed), Code::storage);
    EXPECT_TRUE(w.desktop.desktopDelegatedSeats.empty());
    EXPECT_EQ(w.publication.state.desktopPendingSeatID, std::nullopt);
    // The written preferences are not undone; the pending switch still stands.
    EXPECT_EQ(w.defaults().stringArray(kDelegatedSeatsKey), std::vector<std::string>{w.seat});
    EXPECT_EQ(w.defaults().string(kPendingSeatKey), w.seat);
}

TEST(OrdinaryOutcomeSettlement, AFailingFlushOfTheNonceRefusesBeforeTheSwitcherIsAsked) {
    SettlementWorld w;
    w.setPendingSwitch(binding(1));
    w.preferences.failFlushes(true);
    EXPECT_EQ(w.settle(Outcome::completed), Code::storage);
    EXPECT_EQ(w.acknowledged, std::nullopt);
}

TEST(OrdinaryOutcomeSettlement, ANonceOfAnotherSwitchStopsAtTheFirstCheckpoint) {
    SettlementWorld w;
    w.defaults().set(kOrdinaryFinalizationNonceKey, Value::string(binding(9).uuidString()));
    EXPECT_EQ(w.settle(Outcome::completed, w.witness(true, binding(1))), Code::conflict);
    EXPECT_EQ(w.acknowledged, Outcome::completed);
    EXPECT_TRUE(w.desktop.desktopDelegatedSeats.empty());
    EXPECT_EQ(w.defaults().string(kOrdinaryFinalizationNonceKey), binding(9).uuidString());
}

TEST(OrdinaryOutcomeSettlement, RetiringSeatsAreWithdrawnOnlyWhenNothingElseHoldsThem) {
    SettlementWorld w;
    auto free = savedAccount(2);
    auto owned = savedAccount(3);
    owned.desktopOwnershipBindingID = binding(3);
    for (const auto& account : {free, owned}) {
        w.saved.accounts.emplace(account.seatID(), account);
        w.store.put(account);
    }
    w.desktop.desktopDelegatedSeats = {free.seatID(), owned.seatID(), "unsaved-seat"};
    const std::vector<std::string> retiring{free.seatID(), owned.seatID(), "unsaved-seat", w.seat};
    w.setPendingSwitch(binding(1), retiring);
    ASSERT_EQ(w.settle(Outcome::completed), std::nullopt);
    EXPECT_EQ(w.desktop.desktopDelegatedSeats, (std::set<std::string>{owned.seatID(), "unsaved-seat", w.seat}));
    EXPECT_EQ(w.desktop.desktopBindingIDs, (std::map<std::string, platform::Uuid>{{w.seat, binding(1)}}));
}

// ---- the pure selections ----

TEST(OrdinaryOutcomeSettlement, WithdrawnRetiringSeatsFollowTheRule) {
    auto plain = savedAccount(1);
    auto owned = savedAccount(2);
    owned.desktopOwnershipBindingID = binding(2);
    auto verifying = savedAccount(3);
    verifying.requiresGrantVerification = true;
    auto bound = savedAccount(4);
    const std::map<std::string, app::ZudoRerazAccount> accounts{
        {"plain", plain}, {"owned", owned}, {"verifying", verifying}, {"bound", bound}};
    const std::map<std::string, platform::Uuid> bindings{{"bound", binding(4)}};
    EXPECT_EQ(app::withdrawnRetiringSeats({"bound", "missing", "verifying", "plain", "owned"}, accounts, bindings),
              std::vector<std::string>{"plain"});
}

} // namespace
} // namespace tessory::testing::settlement
