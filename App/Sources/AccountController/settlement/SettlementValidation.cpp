// The proofs of one ordinary settlement: the pool validation run at every
// checkpoint and the history gate it consults. Both only read.

#include "AccountController/settlement/OrdinarySettlement.hpp"

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;
using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

constexpr std::string_view kDefaultNamespace = "primary";
constexpr std::size_t kMaximumConfigurationGenerationBytes = 4096;

[[noreturn]] void conflictSettlementValidation() { throw storage::DesktopSwitchError(Code::conflict); }

// A record the history gate refuses.
struct HistoryRefused {};

bool lowercaseDigestOrAbsent(const std::optional<std::string>& text) {
    return !text || storage::isLowercaseDigest(*text);
}

bool finiteDate(const std::optional<platform::SwiftDate>& date) {
    return date && std::isfinite(date->secondsSinceReferenceDate);
}

bool sameBytesSettlementValidation(const ZudoRerazAccount& left, const ZudoRerazAccount& right) {
    return ZudoRerazProtectedValue::same(left, right);
}

template <class Values>
bool erasedAny(const Values& values, const std::set<platform::Uuid>& erased) {
    return std::any_of(values.begin(), values.end(), [&](const auto& value) { return erased.contains(value); });
}

} // namespace

// ---- pool validation ----

bool OrdinarySettlement::settlementPreferencesHold() {
    const auto& preferences = services_.preferences;
    const auto& context = context_;
    if (context.pendingPreferencesCleared) {
        if (present(kPendingSeatKey) || present(kPendingBindingKey) || present(kRetiringSeatsKey)) return false;
    } else {
        if (!matchesString(kPendingSeatKey, context.seatID)) return false;
        if (!matchesString(kPendingBindingKey, context.pendingBindingText)) return false;
        if (context.retiringSeats) {
            if (preferences.stringArray(kRetiringSeatsKey) != context.retiringSeats) return false;
        } else if (present(kRetiringSeatsKey)) {
            return false;
        }
    }
    if (!context.nonceCleared && context.pool)
        return matchesString(kOrdinaryFinalizationNonceKey, context.pool->nonce.uuidString());
    return !present(kOrdinaryFinalizationNonceKey);
}

void OrdinarySettlement::validatePool() {
    if (services_.isCancelled && services_.isCancelled()) throw platform::CancellationError();
    const auto& context = context_;
    const auto& saved = fields_.saved;
    const auto& ledger = fields_.ledger;
    if (!fields_.publication.enabled || !saved.restored || fields_.updateGate.updateInstallationLocked ||
        ledger.deletionInProgress)
        conflictSettlementValidation();
    if (!services_.importStore.deletionIntents().empty()) conflictSettlementValidation();
    if (!allowsModernHistoryCleanup()) conflictSettlementValidation();
    if (!settlementPreferencesHold()) conflictSettlementValidation();
    if (!context.seatID) {
        if (context.pendingBindingText) conflictSettlementValidation();
        return;
    }
    const auto& seatID = *context.seatID;
    if (!context.capturedAccount || !context.pool) conflictSettlementValidation();
    const auto& pool = *context.pool;
    const auto& captured = *context.capturedAccount;

    const auto seatUnchangedInMemory = [&] {
        const auto current = saved.accounts.find(seatID);
        if (current == saved.accounts.end()) return false;
        const auto epoch = saved.accountEpochs.find(seatID);
        const std::uint64_t currentEpoch = epoch == saved.accountEpochs.end() ? 0 : epoch->second;
        if (context.capturedEpoch != currentEpoch) return false;
        if (current->second.accountID != pool.accountID || current->second.userID != pool.userID) return false;
        if (ZudoRerazProtectedValue::digest(current->second) != pool.protectedValueDigest) return false;
        return sameBytesSettlementValidation(current->second, captured);
    };
    if (!seatUnchangedInMemory()) conflictSettlementValidation();

    // The keychain holds exactly this account under the seat.
    const auto loaded = services_.store.load().accounts;
    const ZudoRerazAccount* stored = nullptr;
    for (const auto& account : loaded) {
        if (account.seatID() != seatID) continue;
        if (stored) conflictSettlementValidation();
        stored = &account;
    }
    if (!stored || ZudoRerazProtectedValue::digest(*stored) != pool.protectedValueDigest ||
        stored->queueBindingID != pool.bindingID)
        conflictSettlementValidation();

    const auto& erased = ledger.erasedBindingIDs;
    if (context.pendingBindingText) {
        const auto binding = platform::Uuid::parse(*context.pendingBindingText);
        if (!binding || erased.contains(*binding) || pool.bindingID != binding || captured.queueBindingID != binding)
            conflictSettlementValidation();
    } else {
        if (captured.desktopOwnershipBindingID || captured.requiresGrantVerification == true) conflictSettlementValidation();
        if (pool.bindingID && erased.contains(*pool.bindingID)) conflictSettlementValidation();
    }

    if (!context.inventory) return;
    if (!allowsModernHistoryCleanup()) conflictSettlementValidation();
    if (!seatUnchangedInMemory()) conflictSettlementValidation();
    if (pool.bindingID && erased.contains(*pool.bindingID)) conflictSettlementValidation();
}

// ---- history gate ----

bool OrdinarySettlement::controllerQuiet() const {
    const auto& ledger = fields_.ledger;
    return ledger.activeImportIDs.empty() && ledger.nondurableImports.empty() && !ledger.authorizationUpdateIntent &&
        !ledger.importFormPresented && !ledger.configurationSelectionPresented && !ledger.importCancellationRequested;
}

bool OrdinarySettlement::contextMatches(const std::string& namespace_, bool namespaceWasAbsent) {
    const auto& preferences = services_.preferences;
    const auto object = preferences.object(kReconnectNamespaceKey);
    const auto text = preferences.string(kReconnectNamespaceKey);
    if (namespaceWasAbsent) {
        if (object || text) return false;
    } else if (!object || text != namespace_) {
        return false;
    }
    if (services_.isCancelled && services_.isCancelled()) return false;
    if (!fields_.publication.enabled || !fields_.saved.restored || fields_.updateGate.updateInstallationLocked ||
        fields_.ledger.deletionInProgress || !controllerQuiet())
        return false;
    if (context_.nothingToFinalize)
        return !present(kPendingSeatKey) && !present(kPendingBindingKey) && !present(kRetiringSeatsKey) &&
            !present(kOrdinaryFinalizationNonceKey);
    return context_.poolAccountPresent && settlementPreferencesHold();
}

bool OrdinarySettlement::committedLocalRebindHistory(const ZudoRerazPendingImport& record,
                                                     const std::string& namespace_) const {
    if (!record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    const auto& owner = services_.replacementOwner;
    const auto& erased = fields_.ledger.erasedBindingIDs;
    return (recovery.mode == Mode::localOAuthRebind || recovery.mode == Mode::localOAuthOwnedRebind) &&
        recovery.validates(record) && recovery.hasValidSource() && recovery.owner == owner &&
        recovery.channel == owner && recovery.namespace_ == namespace_ && recovery.stage == Stage::committed &&
        record.phase == Phase::committed && finiteDate(recovery.committedAt) && recovery.queueRebind &&
        recovery.queueRebind->confirmed && recovery.revokedBindings.empty() && recovery.removedBindings.empty() &&
        !erased.contains(recovery.operation.targetBindingID) &&
        !(recovery.expected.queueBindingID && erased.contains(*recovery.expected.queueBindingID));
}

bool OrdinarySettlement::hasInertSourceShape(const storage::DesktopAccountUpdateSource& source) const {
    if (source.rootInode == 0) return false;
    if (source.configurationGeneration.empty() ||
        source.configurationGeneration.size() > kMaximumConfigurationGenerationBytes)
        return false;
    if (!lowercaseDigestOrAbsent(source.authDigest) || !lowercaseDigestOrAbsent(source.originalGrantDigest))
        return false;
    if (source.priorReplacement || source.replacementTargetDigest || source.journalStage) return false;
    if (!source.journalDigest && !source.journalOwner)
        return source.backupDigest == platform::sha256Hex(std::string_view("{}"));
    return lowercaseDigestOrAbsent(source.journalDigest) && source.journalOwner == services_.replacementOwner &&
        source.backupDigest && lowercaseDigestOrAbsent(source.backupDigest);
}

std::optional<storage::DesktopReplacementOperation>
OrdinarySettlement::inertRecordOperation(const ZudoRerazPendingImport& record, const std::string& namespace_) const {
    const auto& ledger = fields_.ledger;
    const auto& owner = services_.replacementOwner;
    if (!record.supportedVersion() || record.cancelled) throw HistoryRefused{};
    if (record.poolRemovalRequested == true || record.removedPoolBindingID) throw HistoryRefused{};
    if (record.malformed || record.identityRejected || record.duplicateSession) throw HistoryRefused{};
    if (ledger.erasedImportIDs.contains(record.id) || ledger.revoked430Operations.contains(record.id))
        throw HistoryRefused{};
    if (record.correlationPending == true || (record.correlationUpdateIDs && !record.correlationUpdateIDs->empty()) ||
        record.continuationClaimed == true)
        throw HistoryRefused{};

    if (record.version == 1) {
        if (record.replacement || record.authorizationUpdate || record.recovery430 || record.phase == Phase::received ||
            record.phase == Phase::verified)
            throw HistoryRefused{};
        return std::nullopt;
    }
    if (record.version != 4 || !record.recovery430) throw HistoryRefused{};
    const auto& recovery = *record.recovery430;
    switch (recovery.mode) {
    case Mode::cachedCLIImport:
    case Mode::externalCurrentAccessSync:
        if (!services_.committedCachedCLIHistory(record, namespace_)) throw HistoryRefused{};
        return recovery.operation;
    case Mode::localOAuthRebind:
        if (!committedLocalRebindHistory(record, namespace_)) throw HistoryRefused{};
        return recovery.operation;
    default: break;
    }

    const auto& erased = ledger.erasedBindingIDs;
    if (!recovery.source || recovery.owner != owner || recovery.channel != owner || recovery.source->owner != owner ||
        recovery.source->channel != owner || recovery.namespace_ != namespace_)
        throw HistoryRefused{};
    if (recovery.hostTargetAuthDigest || recovery.retainedHostGroup || !hasInertSourceShape(*recovery.source) ||
        !recovery.revokedBindings.empty() || !recovery.removedBindings.empty())
        throw HistoryRefused{};
    const auto& proposedBinding = recovery.proposed.queueBindingID;
    if (!proposedBinding || *proposedBinding != recovery.operation.targetBindingID ||
        erased.contains(*proposedBinding) || recovery.proposed.desktopOwnershipBindingID)
        throw HistoryRefused{};
    if (recovery.expected.queueBindingID && erased.contains(*recovery.expected.queueBindingID)) throw HistoryRefused{};

    switch (recovery.mode) {
    case Mode::targetedOAuthRebind:
    case Mode::currentAccessUpdate:
        if (recovery.stage != Stage::committed || record.phase != Phase::committed ||
            !finiteDate(recovery.committedAt) || recovery.hostDescriptor || recovery.stoppedSourceCaptured)
            throw HistoryRefused{};
        return recovery.operation;
    case Mode::accessHandoff:
        if (recovery.stage != Stage::verified || record.phase != Phase::verified || !record.freshIdentity ||
            recovery.expectedAbsent || !sameBytesSettlementValidation(recovery.expected, recovery.proposed) || !recovery.hostDescriptor ||
            recovery.hostDescriptor->empty() || recovery.stoppedSourceCaptured == true)
            throw HistoryRefused{};
        return recovery.operation;
    default: throw HistoryRefused{};
    }
}

bool OrdinarySettlement::allowsModernHistoryCleanup() {
    auto& context = context_;
    const auto& preferences = services_.preferences;
    const auto& saved = fields_.saved;

    // 1, 2. Nothing of the current format: nothing to pin.
    const auto records = services_.protectedPendingRecords();
    const bool modern =
        std::any_of(records.begin(), records.end(), [](const auto& record) { return record.version == 4; });
    if (!modern && !context.inventory) {
        context.noModernHistory = true;
        return true;
    }

    // 3. A quiet controller.
    if (!(context.nothingToFinalize || context.poolAccountPresent) || context.noModernHistory || !controllerQuiet())
        return false;

    // 4. The namespace in use.
    std::string namespace_{kDefaultNamespace};
    bool namespaceWasAbsent = false;
    if (!preferences.object(kReconnectNamespaceKey)) {
        namespaceWasAbsent = true;
    } else {
        const auto text = preferences.string(kReconnectNamespaceKey);
        if (!text) return false;
        namespace_ = *text;
    }
    if (namespace_.empty()) return false;

    // 5 to 9. Nothing moved while the stores were read.
    const auto catalogAccounts = services_.store.load().accounts;
    if (!services_.importStore.deletionIntents().empty()) return false;
    const auto generation = services_.recordsGeneration(records);
    if (services_.recordsGeneration(services_.protectedPendingRecords()) != generation) return false;
    if (!contextMatches(namespace_, namespaceWasAbsent)) return false;

    // 11. One stored account per seat and per binding.
    std::set<SeatID> seats;
    std::set<platform::Uuid> bindings;
    for (const auto& account : catalogAccounts) {
        if (!seats.insert(account.seatID()).second) return false;
        if (account.queueBindingID && !bindings.insert(*account.queueBindingID).second) return false;
    }

    // 12, 13. Every record is finished history, yielding the inert operations.
    std::vector<storage::DesktopReplacementOperation> operations;
    try {
        for (const auto& record : records)
            if (auto operation = inertRecordOperation(record, namespace_)) operations.push_back(std::move(*operation));
    } catch (const HistoryRefused&) {
        return false;
    }
    std::stable_sort(operations.begin(), operations.end(),
                     [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
    if (operations != context.inertOperations) return false;

    // 14, 15. The fingerprint.
    for (const auto& record : records) {
        seats.insert(record.candidate.seatID());
        if (record.received) seats.insert(record.received->seatID());
        if (record.recovery430) {
            seats.insert(record.recovery430->expected.seatID());
            seats.insert(record.recovery430->proposed.seatID());
        }
    }
    LegacyHistoryInventory inventory{
        .records = generation,
        .catalog = seatSortedAccountsDigest(catalogAccounts),
        .memory = {},
        .namespace_ = namespace_,
        .namespaceWasAbsent = namespaceWasAbsent,
        .epochs = {},
    };
    std::vector<ZudoRerazAccount> memory;
    for (const auto& [seat, account] : saved.accounts) memory.push_back(account);
    inventory.memory = seatSortedAccountsDigest(std::move(memory));
    for (const auto& seat : seats) {
        const auto epoch = saved.accountEpochs.find(seat);
        inventory.epochs[seat] = epoch == saved.accountEpochs.end() ? 0 : epoch->second;
    }

    // 16 to 18.
    if (inventory.catalog != inventory.memory) return false;
    if (!contextMatches(namespace_, namespaceWasAbsent)) return false;
    if (!context.inventory) {
        context.inventory = std::move(inventory);
        return true;
    }
    return *context.inventory == inventory;
}

} // namespace tessory::app
