#pragma once
// One ordinary settlement's world for the settlement tests: the controller's
// field groups, the stores in memory, the user defaults with a flush the test
// can fail, and a fake switcher that runs the settlement's steps in the order
// the real one does (or stops where the test says).

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/settlement/OrdinarySettlement.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing::settlement {

using Outcome = app::OrdinaryOutcome;
using Checkpoint = storage::DesktopAccountSwitcher::OrdinarySettlementCheckpoint;
using Code = storage::DesktopSwitchError::Case;
using Value = platform::UserDefaultsValue;

inline platform::Uuid binding(int number) {
    platform::Uuid::Storage bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    bytes[15] = static_cast<std::uint8_t>(number);
    return platform::Uuid(bytes);
}

inline std::string generationOf(std::vector<app::ZudoRerazPendingImport> records) {
    std::sort(records.begin(), records.end(),
              [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
    return app::ZudoRerazProtectedValue::digest(records);
}

struct SettlementWorld {
    SettlementWorld() {
        publication.enabled = true;
        saved.restored = true;
        account = savedAccount(1);
        account.queueBindingID = binding(1);
        seat = account.seatID();
        saved.accounts.emplace(seat, account);
        saved.accountEpochs[seat] = 3;
        store.put(account);
        // The switcher runs every step in its order; `stopAfter` ends the run early.
        bridge.script.acknowledgeOrdinaryOutcome.calls([this](Outcome outcome, const auto& steps) {
            acknowledged = outcome;
            poolWitness = steps.poolWitness;
            nonceAtAcknowledgement = defaults().string(app::kOrdinaryFinalizationNonceKey);
            inertOperations = steps.inertRecoveryOperations;
            const std::vector<std::function<void()>> sequence{
                [&] { steps.validate(Checkpoint::beforeOwnershipCommit); },
                [&] { steps.commitOwnership(); },
                [&] { steps.validate(Checkpoint::afterOwnershipCommit); },
                [&] { beforeFinalizePending(); },
                [&] { steps.finalizePending(); },
                [&] { steps.validate(Checkpoint::afterPendingFinalization); },
                [&] { beforeFinishMetadata(); },
                [&] { steps.finishMetadata(); },
                [&] { steps.validate(Checkpoint::afterNativeCleanup); },
            };
            for (const auto& step : sequence) step();
        });
        bridge.script.finishOrdinaryFinalization.calls([this](const auto&, const auto& steps) {
            finished = true;
            steps.validatePool();
            steps.finalizePending();
            steps.finishMetadata();
        });
    }

    platform::UserDefaults& defaults() { return *preferences.defaults(); }

    void setPendingSwitch(const std::optional<platform::Uuid>& pendingBinding,
                          const std::optional<std::vector<std::string>>& retiring = std::nullopt) {
        defaults().set(app::kPendingSeatKey, Value::string(seat));
        if (pendingBinding) defaults().set(app::kPendingBindingKey, Value::string(pendingBinding->uuidString()));
        if (retiring) defaults().set(app::kRetiringSeatsKey, Value::stringArray(*retiring));
    }

    app::OrdinarySettlementServices services() {
        return {
            .desktop = bridge,
            .preferences = defaults(),
            .synchronizePreferences = preferences.commit(),
            .store = store,
            .importStore = imports,
            .replacementOwner = owner,
            .protectedPendingRecords = [this] { return records; },
            .recordsGeneration = [](const auto& list) { return generationOf(list); },
            .committedCachedCLIHistory = [this](const auto&, const auto&) { return cachedHistory; },
            .isCancelled = [this] { return cancelled; },
        };
    }

    app::OrdinarySettlementFields fields() { return {publication, saved, ledger, desktop, updateGate}; }

    // Runs the whole settlement; the error's case, if any.
    std::optional<Code> settle(Outcome outcome,
                               const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot = {}) {
        const auto given = services();
        try {
            app::completeOrdinaryDesktopHandoff(given, fields(), outcome, snapshot);
        } catch (const storage::DesktopSwitchError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    // A witness of this owner whose pool names the account's seat.
    storage::DesktopOrdinaryFinalizationSnapshot witness(bool journalPresent,
                                                         const std::optional<platform::Uuid>& pendingBinding) const {
        storage::DesktopOrdinaryFinalizationSnapshot snapshot;
        snapshot.witness.owner = owner;
        snapshot.witness.source.outcome = "completed";
        snapshot.witness.pool = storage::DesktopOrdinaryPoolWitness{
            .seatID = seat,
            .accountID = account.accountID,
            .userID = account.userID,
            .bindingID = account.queueBindingID,
            .pendingBindingID = pendingBinding,
            .nonce = binding(0x77),
            .protectedValueDigest = app::ZudoRerazProtectedValue::digest(account),
            .retiringSeats = std::nullopt,
        };
        snapshot.nativeJournalPresent = journalPresent;
        return snapshot;
    }

    std::string owner = "tessory.mac.stable";
    FakeDesktopBridge bridge;
    PreferencesFixture preferences;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    MemoryAccountStore store{faults};
    FaultyImportStore imports{faults};
    std::vector<app::ZudoRerazPendingImport> records;
    bool cachedHistory = false;
    bool cancelled = false;

    app::PublicationFields publication;
    app::SavedAccountFields saved;
    app::ImportLedgerFields ledger;
    app::DesktopFields desktop;
    app::UpdateGateFields updateGate;

    app::ZudoRerazAccount account;
    std::string seat;

    std::function<void()> beforeFinalizePending = [] {};
    std::function<void()> beforeFinishMetadata = [] {};
    std::optional<Outcome> acknowledged;
    bool finished = false;
    std::optional<storage::DesktopOrdinaryPoolWitness> poolWitness;
    std::optional<std::string> nonceAtAcknowledgement;
    std::vector<storage::DesktopReplacementOperation> inertOperations;
};

} // namespace tessory::testing::settlement
