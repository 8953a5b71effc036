#include "AccountController/recoveryrecords/LedgerRecordWrites.hpp"

#include "AccountController/recoveryrecords/RecoveryTransitions.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace tessory::app {
namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

[[noreturn]] void refuse(ZudoRerazError::Case errorCase) { throw ZudoRerazError(errorCase); }

std::set<std::string> deletedSeats(ZudoRerazImportStoring& store) {
    std::set<std::string> seats;
    for (const auto& intent : store.deletionIntents()) seats.insert(intent.seatID());
    return seats;
}

// The seats of a pending deletion may not be brought back by any write.
void refuseDeletedSeats(const LedgerWriteScope& scope, const ZudoRerazPendingImport& record) {
    const auto seats = deletedSeats(scope.importStore);
    if (seats.empty()) return;
    for (const auto& account : scope.primaryGroups(record)) {
        if (seats.contains(account.seatID())) refuse(ZudoRerazError::Case::cancelled);
    }
    if (record.recovery430 && record.recovery430->retainedHostGroup &&
        seats.contains(record.recovery430->retainedHostGroup->seatID()))
        refuse(ZudoRerazError::Case::cancelled);
}

bool erasedBinding(const ImportLedgerFields& ledger, const std::optional<platform::Uuid>& binding) {
    return binding && ledger.erasedBindingIDs.contains(*binding);
}

bool foreignIdentity(const LedgerWriteScope& scope, const std::string& owner, const std::string& channel,
                     const std::string& namespace_) {
    return owner != scope.replacementOwner || channel != scope.replacementOwner || namespace_ != scope.updateNamespace;
}

bool rejectedWith403(const ZudoRerazPendingImport& record) {
    return record.rejection && record.rejection->statusCode == 403;
}

bool carriesRejection(Mode mode) { return mode == Mode::cachedCLIImport || mode == Mode::externalCurrentAccessSync; }

// Cancellation and a requested pool removal only ever become true.
void takeOverCancellation(ZudoRerazPendingImport& record, const ZudoRerazPendingImport& known) {
    if (known.cancelled) record.cancelled = true;
    if (known.poolRemovalRequested.value_or(false)) record.poolRemovalRequested = true;
}

std::optional<ZudoRerazPendingImport> firstWithID(std::vector<ZudoRerazPendingImport> records,
                                                  const platform::Uuid& id) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const auto& loaded) { return loaded.id == id; });
    if (found == records.end()) return std::nullopt;
    return std::move(*found);
}

} // namespace

void persistImport(const LedgerWriteScope& scope, const ZudoRerazPendingImport& record,
                   const std::function<void()>& onPublicationAttempt) {
    auto& ledger = scope.ledger;
    refuseDeletedSeats(scope, record);
    if (ledger.deletionInProgress || ledger.erasedImportIDs.contains(record.id) ||
        erasedBinding(ledger, record.candidate.queueBindingID) ||
        (record.received && erasedBinding(ledger, record.received->queueBindingID)) || !record.supportedVersion())
        refuse(ZudoRerazError::Case::secureStorage);
    if (const auto& recovery = record.recovery430;
        recovery && foreignIdentity(scope, recovery->owner, recovery->channel, recovery->namespace_))
        refuse(ZudoRerazError::Case::secureStorage);
    if (record.replacement && !record.replacement->validates(record, scope.replacementOwner))
        refuse(ZudoRerazError::Case::secureStorage);
    if (const auto& update = record.authorizationUpdate;
        update && foreignIdentity(scope, update->owner, update->channel, update->namespace_))
        refuse(ZudoRerazError::Case::secureStorage);

    ledger.pendingImports.insert_or_assign(record.id, record);
    scope.cachedFailureMaintenanceNeeded = true;
    if (onPublicationAttempt) onPublicationAttempt();
    try {
        scope.importStore.save(record);
    } catch (...) {
        ledger.nondurableImports.insert(record.id);
        refuse(ZudoRerazError::Case::secureStorage);
    }
    ledger.nondurableImports.erase(record.id);
}

void persistAndReadBack(const LedgerWriteScope& scope, const ZudoRerazPendingImport& record,
                        RefreshDiagnosticMutation* diagnosticMutation) {
    std::optional<platform::Uuid> lastToken;
    try {
        persistImport(scope, record, [&] {
            lastToken = diagnosticMutation ? std::optional(diagnosticMutation->begin()) : std::nullopt;
        });
        const auto stored = firstWithID(scope.importStore.load(), record.id);
        if (!stored || !sameRecord(*stored, record)) refuse(ZudoRerazError::Case::secureStorage);
    } catch (...) {
        scope.ledger.nondurableImports.insert(record.id);
        throw;
    }
    if (diagnosticMutation) diagnosticMutation->confirm(lastToken);
}

void persistRecovery430(const LedgerWriteScope& scope, ZudoRerazPendingImport& record,
                        RefreshDiagnosticMutation* diagnosticMutation) {
    const auto& ledger = scope.ledger;
    refuseDeletedSeats(scope, record);
    const auto* retained =
        record.recovery430 && record.recovery430->retainedHostGroup ? &*record.recovery430->retainedHostGroup : nullptr;
    if (ledger.erasedImportIDs.contains(record.id) || erasedBinding(ledger, record.candidate.queueBindingID) ||
        (retained && erasedBinding(ledger, retained->queueBindingID)) || record.version != 4 || !record.recovery430)
        refuse(ZudoRerazError::Case::secureStorage);

    auto next = *record.recovery430;
    const auto stored = firstWithID(scope.importStore.load(), record.id);
    const auto memoryEntry = ledger.pendingImports.find(record.id);
    const auto* memory = memoryEntry == ledger.pendingImports.end() ? nullptr : &memoryEntry->second;

    if (stored) {
        if (carriesRejection(next.mode) && rejectedWith403(*stored)) record.rejection = stored->rejection;
        takeOverCancellation(record, *stored);
        if (!stored->recovery430 || !matchesStoredOrigin(*stored->recovery430, next) ||
            !retainedHostGroupRuleHolds(*stored->recovery430, next))
            refuse(ZudoRerazError::Case::cancelled);
        takeOverRecordedRevocations(next, *stored->recovery430);
    }
    if (memory) {
        if (carriesRejection(next.mode) && rejectedWith403(*memory)) record.rejection = memory->rejection;
        takeOverCancellation(record, *memory);
    }
    if (ledger.revoked430Operations.contains(record.id)) record.cancelled = true;
    if (memory && memory->recovery430) {
        if (!matchesMemoryIdentity(*memory->recovery430, next)) refuse(ZudoRerazError::Case::secureStorage);
        takeOverRecordedRevocations(next, *memory->recovery430);
    }
    if (record.cancelled || record.poolRemovalRequested.value_or(false)) next.stage = Stage::revoked;
    if (stored && !validRecoveryTransition430(*stored->recovery430, next)) refuse(ZudoRerazError::Case::cancelled);
    if (memory && memory->recovery430 && !validRecoveryTransition430(*memory->recovery430, next))
        refuse(ZudoRerazError::Case::cancelled);

    record.recovery430 = std::move(next);
    persistAndReadBack(scope, record, diagnosticMutation);
}

} // namespace tessory::app
