#include "AccountController/rebindrecovery/LocalRebindRecovery.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/LedgerAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

constexpr std::size_t kMaximumLedgerRecords = 128;

[[noreturn]] void refuseCancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
[[noreturn]] void refuseStorageLocalRebindRecovery() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }
[[noreturn]] void refuseConflict() { throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict); }

bool isRebindModeLocalRebindRecovery(Mode mode) {
    return mode == Mode::targetedOAuthRebind || mode == Mode::localOAuthRebind || mode == Mode::localOAuthOwnedRebind;
}

// The same seat, or the same refresh token bytes.
bool touches(const ZudoRerazAccount& account, const std::vector<ZudoRerazAccount>& accounts) {
    const auto seat = account.seatID();
    return std::any_of(accounts.begin(), accounts.end(), [&](const ZudoRerazAccount& other) {
        return other.seatID() == seat || other.refreshToken == account.refreshToken;
    });
}

std::optional<std::string> digestWithoutSettlement(const ZudoRerazPendingImport& record) {
    try {
        auto copy = record;
        copy.authorizationUpdate->settledBy.reset();
        return copy.digest();
    } catch (...) {
        return std::nullopt;
    }
}

// A record on the expected account that no longer moves it.
bool isQuiet(const ZudoRerazPendingImport& record,
             const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports) {
    if (record.replacement) return false;
    if (const auto& update = record.authorizationUpdate) {
        const bool settled = update->stage == UpdateStage::aborted ||
            (update->stage == UpdateStage::committed && !record.cancelled) ||
            updateSettlementIsProven(record, {}, pendingImports);
        if (!settled) return false;
    }
    if (const auto& recovery = record.recovery430) {
        const auto stage = recovery->stage;
        if (stage == Stage::commitIntent || stage == Stage::commitUnknown || stage == Stage::exported ||
            stage == Stage::launchUnknown)
            return false;
    }
    return true;
}

} // namespace

bool updateSettlementIsProven(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& visited,
                              const std::map<platform::Uuid, ZudoRerazPendingImport>& records) noexcept {
    try {
        if (visited.size() >= kMaximumSettlementDepth || visited.contains(record.id)) return false;
        const auto& update = record.authorizationUpdate;
        if (!update || !update->settledBy) return false;
        const auto settler = records.find(*update->settledBy);
        if (settler == records.end() || !settler->second.authorizationUpdate) return false;
        const auto& next = *settler->second.authorizationUpdate;
        if (next.continuationOf != record.id) return false;
        if (next.owner != update->owner || next.channel != update->channel || next.namespace_ != update->namespace_)
            return false;
        if (next.priorReceiptDigest != digestWithoutSettlement(record)) return false;
        if (!ledger::sameAccount(next.old, update->old) || !ledger::sameAccount(next.next, update->next)) return false;
        if (next.stage == UpdateStage::committed && !settler->second.cancelled) return true;
        auto deeper = visited;
        deeper.insert(record.id);
        return updateSettlementIsProven(settler->second, deeper, records);
    } catch (...) {
        return false;
    }
}

ZudoRerazPendingImport LocalRebindRecovery::makeLocalRebindRecovery(const ZudoRerazAccount& expected,
                                                                    const ZudoRerazAccount& proposed,
                                                                    const ZudoRerazLocalRebindSource& source) const {
    if (services_.pendingImports.size() >= kMaximumLedgerRecords) refuseStorageLocalRebindRecovery();
    if (!proposed.queueBindingID || proposed.seatID() != expected.seatID()) refuseStorageLocalRebindRecovery();
    validateLocalRebindSource(source, expected, std::nullopt);
    const bool owned = services_.freshOwnedOAuthIsEligible(proposed, expected);
    auto references = services_.recoveryReferences430({expected, proposed}, std::nullopt);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = source.operationID;
    record.candidate = expected;
    record.received = proposed;
    record.phase = ZudoRerazPendingImport::Phase::prepared;

    ZudoRerazRecovery430 recovery;
    recovery.mode = owned ? Mode::localOAuthOwnedRebind : Mode::localOAuthRebind;
    recovery.owner = services_.owner;
    recovery.channel = services_.owner;
    recovery.namespace_ = services_.namespace_;
    recovery.operation = {source.operationID, *proposed.queueBindingID, proposed.accountID, proposed.userID};
    recovery.localSource = source;
    if (owned) {
        recovery.ownedOAuthOrigin = ZudoRerazOwnedOAuthOrigin{std::string(ZudoRerazOwnedOAuthOrigin::kContract),
                                                              source.operationID, proposed.localCredentialDigest()};
    }
    recovery.expected = expected;
    recovery.proposed = proposed;
    recovery.referencedRecords = std::move(references);
    recovery.stage = Stage::prepared;
    recovery.preparedAt = services_.now;
    record.recovery430 = std::move(recovery);
    return record;
}

void LocalRebindRecovery::validateLocalRebindSource(const ZudoRerazLocalRebindSource& source,
                                                    const ZudoRerazAccount& expected,
                                                    const std::optional<ZudoRerazPendingImport>& recovery) const {
    if (source.owner != services_.owner || source.channel != services_.owner) refuseCancelled();
    if (source.namespace_.empty() || source.namespace_ != services_.namespace_) refuseCancelled();
    const auto& gate = services_.gate;
    if (!operationAdmitted(GatedOperation::localRebindRecovery, gate)) refuseCancelled();
    if (services_.desktop.hasRecovery()) refuseCancelled();
    if (!services_.importStore.deletionIntents().empty()) refuseCancelled();
    services_.desktop.ensureExclusiveHostMutation();

    std::vector<ZudoRerazPendingImport> records;
    if (recovery && !services_.nondurableImports.empty()) {
        // The store lags memory: accept it only where the rebind's own record
        // explains the difference, then judge by memory.
        (void)rebindRecoveryReferences(*recovery);
        for (const auto& [id, record] : services_.pendingImports) records.push_back(record);
    } else {
        records = services_.protectedPendingRecords();
    }

    const auto seat = expected.seatID();
    for (const auto& record : records) {
        if (record.id == source.operationID) continue;
        const auto groups = primaryGroups(record);
        const bool onAccount = std::any_of(groups.begin(), groups.end(), [&](const ZudoRerazAccount& account) {
            return account.seatID() == seat || account.refreshToken == expected.refreshToken;
        });
        if (onAccount && !isQuiet(record, services_.pendingImports)) refuseStorageLocalRebindRecovery();
    }
}

void LocalRebindRecovery::validateRebindSource(
    const ZudoRerazPendingImport& record, const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) const {
    const auto& recovery = record.recovery430;
    if (!recovery || !isRebindModeLocalRebindRecovery(recovery->mode) || !recovery->validates(record) || !recovery->hasValidSource())
        refuseStorageLocalRebindRecovery();
    if (recovery->mode == Mode::targetedOAuthRebind) {
        if (!admission || !recovery->source) refuseConflict();
        const auto fresh = services_.desktop.authorizationUpdateAdmission(services_.owner);
        if (!(fresh == *admission) || !(admission->source == *recovery->source)) refuseConflict();
        return;
    }
    if (admission) refuseStorageLocalRebindRecovery();
    if (!recovery->localSource || recovery->localSource->operationID != record.id) refuseStorageLocalRebindRecovery();
    validateLocalRebindSource(*recovery->localSource, recovery->expected, record);
}

ledger::TextMap LocalRebindRecovery::rebindRecoveryReferences(const ZudoRerazPendingImport& record) const {
    const auto& recovery = record.recovery430;
    if (!recovery) refuseStorageLocalRebindRecovery();
    const std::vector<ZudoRerazAccount> subjects{recovery->expected, recovery->proposed};
    if (services_.nondurableImports.empty()) return services_.recoveryReferences430(subjects, record.id);

    const auto stored = services_.importStore.load();
    if (services_.nondurableImports != std::set<platform::Uuid>{record.id}) refuseStorageLocalRebindRecovery();
    if (!isRebindModeLocalRebindRecovery(recovery->mode) || recovery->stage != Stage::committed || !recovery->queueRebind ||
        !recovery->queueRebind->confirmed)
        refuseStorageLocalRebindRecovery();
    const auto& memory = services_.pendingImports;
    const auto remembered = memory.find(record.id);
    if (remembered == memory.end() || !sameRecord(remembered->second, record)) refuseStorageLocalRebindRecovery();
    std::set<platform::Uuid> storedIDs;
    for (const auto& each : stored) storedIDs.insert(each.id);
    if (stored.size() != memory.size() || storedIDs.size() != stored.size()) refuseStorageLocalRebindRecovery();

    const auto own = std::find_if(stored.begin(), stored.end(),
                                  [&](const ZudoRerazPendingImport& each) { return each.id == record.id; });
    if (own == stored.end() || !own->recovery430) refuseStorageLocalRebindRecovery();
    const auto& storedRecovery = *own->recovery430;
    if (!storedRecovery.validates(*own) || storedRecovery.mode != recovery->mode || !storedRecovery.queueRebind ||
        !storedRecovery.queueRebind->confirmed || !services_.validRecoveryTransition430(storedRecovery, *recovery))
        refuseStorageLocalRebindRecovery();
    // The store may lag only in the phase, the stage and the commit date.
    auto lagging = record;
    lagging.phase = own->phase;
    lagging.recovery430->stage = storedRecovery.stage;
    lagging.recovery430->committedAt = storedRecovery.committedAt;
    if (!sameRecord(lagging, *own)) refuseStorageLocalRebindRecovery();

    ledger::TextMap references;
    for (const auto& other : stored) {
        if (other.id == record.id) continue;
        const auto twin = memory.find(other.id);
        if (twin == memory.end() || !sameRecord(twin->second, other)) refuseStorageLocalRebindRecovery();
        const bool settled = other.authorizationUpdate && updateSettlementIsProven(other, {}, memory);
        const auto groups =
            settled ? std::vector<ZudoRerazAccount>{other.authorizationUpdate->old} : other.leasedGroups();
        if (std::any_of(groups.begin(), groups.end(),
                        [&](const ZudoRerazAccount& account) { return touches(account, subjects); }))
            references.emplace(other.id.uuidString(), ownedDependencyDigest(other));
    }
    return references;
}

} // namespace tessory::app
