#include "AccountController/settlement/OrdinarySettlement.hpp"

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;
using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Value = platform::UserDefaultsValue;

[[noreturn]] void conflictOrdinarySettlement() { throw storage::DesktopSwitchError(Code::conflict); }
[[noreturn]] void storageFailure() { throw storage::DesktopSwitchError(Code::storage); }

std::optional<platform::Uuid> parsedUuid(const std::optional<std::string>& text) {
    return text ? platform::Uuid::parse(*text) : std::nullopt;
}

void writeBack(platform::UserDefaults& preferences, std::string_view key, std::optional<Value> value) {
    if (value) preferences.set(key, std::move(*value));
}

} // namespace

std::vector<storage::DesktopReplacementOperation>
inertRecoveryOperations(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports) {
    std::vector<storage::DesktopReplacementOperation> operations;
    for (const auto& [id, record] : pendingImports) {
        if (record.version != 4 || !record.recovery430) continue;
        const auto& recovery = *record.recovery430;
        const bool committedUpdate =
            (recovery.mode == Mode::currentAccessUpdate || recovery.mode == Mode::targetedOAuthRebind ||
             recovery.mode == Mode::localOAuthRebind) &&
            recovery.stage == Stage::committed;
        const bool verifiedHandoff = recovery.mode == Mode::accessHandoff && recovery.stage == Stage::verified;
        if (committedUpdate || verifiedHandoff) operations.push_back(recovery.operation);
    }
    std::stable_sort(operations.begin(), operations.end(),
                     [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
    return operations;
}

std::vector<SeatID> withdrawnRetiringSeats(const std::vector<SeatID>& retiringSeats,
                                           const std::map<SeatID, ZudoRerazAccount>& accounts,
                                           const std::map<SeatID, platform::Uuid>& bindingIDs) {
    std::vector<SeatID> withdrawn;
    for (const auto& seat : retiringSeats) {
        const auto account = accounts.find(seat);
        if (account == accounts.end() || account->second.desktopOwnershipBindingID ||
            account->second.requiresGrantVerification == true || bindingIDs.contains(seat))
            continue;
        withdrawn.push_back(seat);
    }
    return withdrawn;
}

OrdinarySettlement::OrdinarySettlement(const OrdinarySettlementServices& services, OrdinarySettlementFields fields)
    : services_(services), fields_(fields) {}

bool OrdinarySettlement::present(std::string_view key) const { return services_.preferences.object(key).has_value(); }

bool OrdinarySettlement::matchesString(std::string_view key, const std::optional<std::string>& expected) const {
    if (!expected) return !present(key);
    return services_.preferences.string(key) == expected;
}

void OrdinarySettlement::prepare(OrdinaryOutcome outcome,
                                 const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& given) {
    auto& preferences = services_.preferences;
    auto& context = context_;
    context.outcome = outcome;

    // 1. The switcher's witness, when the caller has none.
    context.snapshot = given;
    if (!context.snapshot) {
        services_.desktop.ensureExclusiveHostMutation();
        context.snapshot = services_.desktop.ordinaryFinalizationWitness();
    }
    const auto& snapshot = context.snapshot;

    // 2. The pending-switch preferences, each readable as its type.
    context.previousPendingSeat = preferences.string(kPendingSeatKey);
    context.previousPendingBindingID = preferences.string(kPendingBindingKey);
    context.previousRetiringSeats = preferences.stringArray(kRetiringSeatsKey);
    if (present(kPendingSeatKey) && !context.previousPendingSeat) conflictOrdinarySettlement();
    if (present(kPendingBindingKey) && !context.previousPendingBindingID) conflictOrdinarySettlement();
    if (present(kRetiringSeatsKey) && !context.previousRetiringSeats) conflictOrdinarySettlement();

    // 3. A stored nonce is a UUID text.
    const auto storedNonce = preferences.string(kOrdinaryFinalizationNonceKey);
    if (present(kOrdinaryFinalizationNonceKey) && (!storedNonce || !platform::Uuid::parse(*storedNonce))) conflictOrdinarySettlement();

    // 4. The witness is this installation's.
    if (snapshot && snapshot->witness.owner != services_.replacementOwner) conflictOrdinarySettlement();

    // 5. Resolve the switch's seat, binding and retiring seats.
    if (snapshot) {
        context.pool = snapshot->witness.pool;
        if (context.pool) {
            context.seatID = context.pool->seatID;
            if (context.pool->pendingBindingID)
                context.pendingBindingText = context.pool->pendingBindingID->uuidString();
            context.retiringSeats = context.pool->retiringSeats;
        }
    } else {
        context.seatID = context.previousPendingSeat;
        context.pendingBindingText = context.previousPendingBindingID;
        context.retiringSeats = context.previousRetiringSeats;
    }

    // 6. The seat's saved account and epoch as the settlement begins.
    if (context.seatID) {
        const auto& saved = fields_.saved;
        if (const auto found = saved.accounts.find(*context.seatID); found != saved.accounts.end())
            context.capturedAccount = found->second;
        const auto epoch = saved.accountEpochs.find(*context.seatID);
        context.capturedEpoch = epoch == saved.accountEpochs.end() ? 0 : epoch->second;
    }

    // 7, 8. With a witness, the preferences left behind must describe it.
    const bool noPendingPreferences =
        !present(kPendingSeatKey) && !present(kPendingBindingKey) && !present(kRetiringSeatsKey);
    if (snapshot && !noPendingPreferences) {
        if (context.previousPendingSeat != context.seatID ||
            context.previousPendingBindingID != context.pendingBindingText ||
            context.previousRetiringSeats != context.retiringSeats)
            conflictOrdinarySettlement();
    }

    // 9. Without a witness, the pool witness is built from the preferences.
    if (!snapshot) {
        if (context.seatID) {
            if (!context.capturedAccount) conflictOrdinarySettlement();
            platform::Uuid nonce = platform::Uuid::random();
            if (storedNonce) {
                const auto parsed = platform::Uuid::parse(*storedNonce);
                if (!parsed || parsed->uuidString() != *storedNonce) conflictOrdinarySettlement();
                nonce = *parsed;
            }
            const auto& account = *context.capturedAccount;
            context.pool = storage::DesktopOrdinaryPoolWitness{
                .seatID = *context.seatID,
                .accountID = account.accountID,
                .userID = account.userID,
                .bindingID = account.queueBindingID,
                .pendingBindingID = parsedUuid(context.pendingBindingText),
                .nonce = nonce,
                .protectedValueDigest = ZudoRerazProtectedValue::digest(account),
                .retiringSeats = context.retiringSeats,
            };
        } else if (!noPendingPreferences || present(kOrdinaryFinalizationNonceKey)) {
            conflictOrdinarySettlement();
        }
    }

    // 10. The nonce is durable before the switcher writes its marker.
    if (context.pool && !present(kOrdinaryFinalizationNonceKey) && (!snapshot || snapshot->nativeJournalPresent)) {
        const auto text = context.pool->nonce.uuidString();
        preferences.set(kOrdinaryFinalizationNonceKey, Value::string(text));
        if (!services_.synchronizePreferences() || preferences.string(kOrdinaryFinalizationNonceKey) != text)
            storageFailure();
    }

    // 11 to 15.
    const bool noncePresent = present(kOrdinaryFinalizationNonceKey);
    context.nothingToFinalize = !context.pool && !context.seatID && !context.pendingBindingText &&
        !context.retiringSeats && !noncePresent && noPendingPreferences;
    context.poolAccountPresent = context.pool && context.seatID && context.capturedAccount;
    context.inertOperations = inertRecoveryOperations(fields_.ledger.pendingImports);
    context.inventory = std::nullopt;
    context.noModernHistory = false;
    context.pendingPreferencesCleared = snapshot && noPendingPreferences;
    context.nonceCleared = !noncePresent && snapshot && !snapshot->nativeJournalPresent;
}

void OrdinarySettlement::dispatch() {
    auto& desktop = services_.desktop;
    desktop.ensureExclusiveHostMutation();
    const auto& snapshot = context_.snapshot;
    if (snapshot && !snapshot->nativeJournalPresent) {
        desktop.finishOrdinaryFinalization(snapshot->witness,
                                           {
                                               .validatePool = [this] { validatePool(); },
                                               .finalizePending = [this] { finalizePending(); },
                                               .finishMetadata = [this] { finishMetadata(); },
                                               .nonexecutingAccessHandoffs = {},
                                               .inertRecoveryOperations = context_.inertOperations,
                                               .stop = {},
                                           });
        return;
    }
    desktop.acknowledgeOrdinaryOutcome(context_.outcome,
                                       {
                                           .validate = [this](auto) { validatePool(); },
                                           .commitOwnership = [this] { commitOwnership(); },
                                           .finalizePending = [this] { finalizePending(); },
                                           .poolWitness = context_.pool,
                                           .finishMetadata = [this] { finishMetadata(); },
                                           .nonexecutingAccessHandoffs = {},
                                           .inertRecoveryOperations = context_.inertOperations,
                                           .stop = {},
                                       });
}

void OrdinarySettlement::runValidationIfPinned() {
    if (context_.inventory) validatePool();
}

void OrdinarySettlement::commitOwnership() {
    runValidationIfPinned();
    if (context_.outcome == OrdinaryOutcome::completed && context_.seatID) {
        auto& preferences = services_.preferences;
        auto& desktop = fields_.desktop;
        const auto& seatID = *context_.seatID;
        const auto pendingBinding = parsedUuid(context_.pendingBindingText);
        const auto withdrawn = withdrawnRetiringSeats(context_.retiringSeats.value_or(std::vector<SeatID>{}),
                                                      fields_.saved.accounts, desktop.desktopBindingIDs);

        auto delegated = desktop.desktopDelegatedSeats;
        auto bindings = desktop.desktopBindingIDs;
        for (const auto& seat : withdrawn) {
            delegated.erase(seat);
            bindings.erase(seat);
        }
        delegated.insert(seatID);
        if (pendingBinding)
            bindings[seatID] = *pendingBinding;
        else
            bindings.erase(seatID);

        Value::Dictionary table;
        for (const auto& [seat, binding] : bindings) table.emplace(seat, Value::string(binding.uuidString()));
        preferences.set(kDelegatedSeatsKey,
                        Value::stringArray(std::vector<std::string>(delegated.begin(), delegated.end())));
        preferences.set(kBindingIDsKey, Value::dictionary(table));

        const bool flushed = services_.synchronizePreferences();
        const auto seatsBack = preferences.stringArray(kDelegatedSeatsKey).value_or(std::vector<std::string>{});
        const auto tableBack = preferences.dictionary(kBindingIDsKey).value_or(Value::Dictionary{});
        if (!flushed || std::set<std::string>(seatsBack.begin(), seatsBack.end()) != delegated || tableBack != table)
            storageFailure();

        desktop.desktopDelegatedSeats = std::move(delegated);
        desktop.desktopBindingIDs = std::move(bindings);
        fields_.publication.state.desktopPendingSeatID = seatID;
    }
    runValidationIfPinned();
}

void OrdinarySettlement::finalizePending() {
    runValidationIfPinned();
    auto& preferences = services_.preferences;
    preferences.removeObject(kPendingSeatKey);
    preferences.removeObject(kPendingBindingKey);
    preferences.removeObject(kRetiringSeatsKey);
    const bool flushed = services_.synchronizePreferences();
    const bool gone = !present(kPendingSeatKey) && !present(kPendingBindingKey) && !present(kRetiringSeatsKey);
    if (flushed && gone) {
        context_.pendingPreferencesCleared = true;
        runValidationIfPinned();
        return;
    }
    // The removal did not reach the disk: the values stay as they were, so
    // the next settlement compares them with the same witness.
    if (gone) {
        if (context_.previousPendingSeat)
            writeBack(preferences, kPendingSeatKey, Value::string(*context_.previousPendingSeat));
        if (context_.previousPendingBindingID)
            writeBack(preferences, kPendingBindingKey, Value::string(*context_.previousPendingBindingID));
        if (context_.previousRetiringSeats)
            writeBack(preferences, kRetiringSeatsKey, Value::stringArray(*context_.previousRetiringSeats));
    }
    storageFailure();
}

void OrdinarySettlement::finishMetadata() {
    runValidationIfPinned();
    if (context_.nonceCleared) return;
    auto& preferences = services_.preferences;
    const auto kept = preferences.string(kOrdinaryFinalizationNonceKey);
    const auto expected = context_.pool ? std::optional<std::string>(context_.pool->nonce.uuidString()) : std::nullopt;
    if (!matchesString(kOrdinaryFinalizationNonceKey, expected)) conflictOrdinarySettlement();
    preferences.removeObject(kOrdinaryFinalizationNonceKey);
    const bool flushed = services_.synchronizePreferences();
    const bool gone = !present(kOrdinaryFinalizationNonceKey);
    if (flushed && gone) {
        context_.nonceCleared = true;
        runValidationIfPinned();
        return;
    }
    if (gone && kept) writeBack(preferences, kOrdinaryFinalizationNonceKey, Value::string(*kept));
    storageFailure();
}

void completeOrdinaryDesktopHandoff(const OrdinarySettlementServices& services, OrdinarySettlementFields fields,
                                    OrdinaryOutcome outcome,
                                    const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot) {
    OrdinarySettlement settlement(services, fields);
    settlement.prepare(outcome, snapshot);
    settlement.dispatch();
}

} // namespace tessory::app
