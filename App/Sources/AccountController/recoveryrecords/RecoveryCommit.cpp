#include "AccountController/recoveryrecords/RecoveryCommit.hpp"

#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace tessory::app {
namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;
using storage::DesktopSwitchError;

[[noreturn]] void cancelledRecoveryCommit() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
[[noreturn]] void secureStorage() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }
[[noreturn]] void expiredGrant() { throw DesktopSwitchError(DesktopSwitchError::Case::expiredGrant); }

bool isHostAdmitted(Mode mode) {
    switch (mode) {
    case Mode::currentAccessUpdate:
    case Mode::receivedRecovery:
    case Mode::hostSync:
    case Mode::accessHandoff:
    case Mode::refresh:
    case Mode::targetedOAuthRebind: return true;
    default: return false;
    }
}

bool refusesAdmission(Mode mode) {
    return mode == Mode::externalCurrentAccessSync || mode == Mode::cachedCLIImport || mode == Mode::localOwnedRefresh;
}

template <class T>
bool sameBytes(const T& left, const T& right) noexcept {
    return ZudoRerazProtectedValue::same(left, right);
}

std::vector<ZudoRerazPendingImport> sortedImports(const std::map<platform::Uuid, ZudoRerazPendingImport>& imports) {
    std::vector<ZudoRerazPendingImport> sorted;
    for (const auto& [id, record] : imports) sorted.push_back(record);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.id.uuidString() < b.id.uuidString(); });
    return sorted;
}

bool sameAccounts(const std::map<SeatID, ZudoRerazAccount>& a, const std::map<SeatID, ZudoRerazAccount>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && sameBytes(x.second, y.second);
           });
}

bool sameImports(const std::vector<ZudoRerazPendingImport>& a, const std::vector<ZudoRerazPendingImport>& b) {
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return sameRecord(x, y); });
}

std::uint64_t savedEpochOf(const SavedAccountFields& saved, const SeatID& seat) {
    const auto found = saved.accountEpochs.find(seat);
    return found == saved.accountEpochs.end() ? 0 : found->second;
}

} // namespace

struct RecoveryCommit::CommitCapture {
    platform::Uuid operation;
    ZudoRerazPendingImport record;
    std::string updateNamespace;
    SeatID seat;
    std::uint64_t epoch = 0;
    std::map<SeatID, ZudoRerazAccount> accounts;
    std::set<platform::Uuid> nondurableImports;
    std::vector<ZudoRerazPendingImport> imports;
    AuthorizationAdmission admission;
};

bool isUndispatchedLocalRefresh(const ZudoRerazPendingImport& record) noexcept {
    if (!record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    return recovery.mode == Mode::localOwnedRefresh && recovery.stage == Stage::prepared &&
        record.phase == Phase::prepared && !recovery.dispatchArmedAt && !recovery.responseReceivedAt &&
        !record.received && !recovery.accessVerified && !recovery.latestRefreshKnown && !recovery.networkOutcome &&
        recovery.returnedFields.empty() && sameBytes(recovery.expected, recovery.proposed);
}

void RecoveryCommit::validateRecovery430(const ZudoRerazPendingImport& record, const AuthorizationAdmission& admission,
                                         bool pointerMayBeWritten) const {
    const auto& ledger = fields_.ledger;
    const auto& recovery = record.recovery430;
    if ((services_.runtimeScopeIsCurrent && !services_.runtimeScopeIsCurrent()) || services_.isCancelled() ||
        !fields_.publication.enabled || fields_.updateGate.updateInstallationLocked ||
        ledger.importCancellationRequested || ledger.revoked430Operations.contains(record.id) || record.cancelled ||
        record.poolRemovalRequested.value_or(false) || !recovery || !recovery->validates(record) ||
        recovery->stage == Stage::revoked || recovery->owner != services_.replacementOwner ||
        recovery->namespace_ != services_.updateNamespace)
        cancelledRecoveryCommit();

    if (recovery->mode != Mode::localOwnedRefresh &&
        services_.recoveryReferences({recovery->expected, recovery->proposed}, record.id) !=
            recovery->referencedRecords)
        cancelledRecoveryCommit();

    const auto seat = recovery->expected.seatID();
    // The one seat, not every saved account: this runs at each checkpoint.
    const auto stored = services_.store.loadSeat(seat);
    const auto* saved = stored ? &*stored : nullptr;
    const auto isExpectedOrWritten = [&](const ZudoRerazAccount& account) {
        return sameBytes(account, recovery->expected) ||
            (pointerMayBeWritten && sameBytes(account, recovery->proposed));
    };
    if (!recovery->expectedAbsent) {
        if (!saved || !isExpectedOrWritten(*saved)) cancelledRecoveryCommit();
        const auto memory = fields_.saved.accounts.find(seat);
        if (memory == fields_.saved.accounts.end() || !isExpectedOrWritten(memory->second)) cancelledRecoveryCommit();
    } else if (saved && !(pointerMayBeWritten && sameBytes(*saved, recovery->proposed))) {
        throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate);
    }

    if (refusesAdmission(recovery->mode)) {
        if (admission) secureStorage();
        services_.validateLocalSource(record, admission, pointerMayBeWritten);
    } else if (recovery->isLocalRebind()) {
        services_.validateLocalSource(record, admission, pointerMayBeWritten);
    } else if (admission) {
        if (!recovery->source) throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
        const auto fresh = services_.freshAdmission();
        if (!(fresh == *admission) || !(admission->source == *recovery->source))
            throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    }
}

void RecoveryCommit::recordAccess430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* diagnosticMutation,
                                     const std::optional<platform::SwiftDate>& verifiedAt) const {
    if (!record.recovery430) expiredGrant();
    auto& recovery = *record.recovery430;
    const auto claims = ZudoRerazTokenClaims::claims(recovery.proposed.accessToken);
    if (!claims || !claims->is_object() || claims->empty()) expiredGrant();
    const auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) expiredGrant();
    const double expiry = exp->get<double>();
    if (!std::isfinite(expiry) || !(expiry > services_.now().unixSeconds())) expiredGrant();

    const auto current = services_.now();
    const auto verified = verifiedAt.value_or(current);
    if (!std::isfinite(verified.secondsSinceReferenceDate) ||
        verified.secondsSinceReferenceDate > current.secondsSinceReferenceDate ||
        !(current.secondsSinceReferenceDate < verified.secondsSinceReferenceDate + kAccessProofWindowSeconds))
        expiredGrant();

    const auto accessExpiresAt = platform::SwiftDate::fromUnixSeconds(expiry);
    const platform::SwiftDate validUntil{std::min(verified.secondsSinceReferenceDate + kAccessProofWindowSeconds,
                                                  accessExpiresAt.secondsSinceReferenceDate)};
    recovery.accessVerified = ZudoRerazRecovery430::AccessProof{record.id,
                                                                ZudoRerazProtectedValue::digest(recovery.proposed),
                                                                recovery.sourceProofDigest(),
                                                                verified,
                                                                validUntil,
                                                                accessExpiresAt};
    recovery.stage = Stage::verified;
    record.freshIdentity = true;
    record.phase = Phase::verified;
    services_.persistRecovery(record, diagnosticMutation);
}

void RecoveryCommit::validateAccessTime430(const ZudoRerazPendingImport& record, bool handoff) const {
    if (!record.recovery430 || !record.recovery430->accessVerified) expiredGrant();
    const auto& proof = *record.recovery430->accessVerified;
    if (services_.now().secondsSinceReferenceDate < proof.verifiedAt.secondsSinceReferenceDate) expiredGrant();
    if (!(services_.now().secondsSinceReferenceDate < proof.validUntil.secondsSinceReferenceDate)) expiredGrant();
    if (handoff &&
        !(proof.accessExpiresAt.secondsSinceReferenceDate - services_.now().secondsSinceReferenceDate >=
          kHandoffMinimumAccessSeconds))
        expiredGrant();
}

void RecoveryCommit::checkAtWrite(const CommitCapture& capture) const {
    const auto& ledger = fields_.ledger;
    const auto memory = ledger.pendingImports.find(capture.operation);
    if (services_.isCancelled() || !fields_.publication.enabled || ledger.importCancellationRequested ||
        fields_.updateGate.updateInstallationLocked || ledger.revoked430Operations.contains(capture.operation) ||
        (memory != ledger.pendingImports.end() && memory->second.cancelled))
        cancelledRecoveryCommit();
    const auto mode = capture.record.recovery430->mode;
    if (isHostAdmitted(mode)) {
        if (!capture.admission || !(services_.freshAdmission() == *capture.admission)) cancelledRecoveryCommit();
    } else {
        if ((mode == Mode::cachedCLIImport || mode == Mode::externalCurrentAccessSync) &&
            !services_.localContextIsCurrent(capture.record))
            cancelledRecoveryCommit();
        if (services_.updateNamespace != capture.updateNamespace ||
            savedEpochOf(fields_.saved, capture.seat) != capture.epoch ||
            ledger.nondurableImports != capture.nondurableImports ||
            !sameAccounts(fields_.saved.accounts, capture.accounts) ||
            !sameImports(sortedImports(ledger.pendingImports), capture.imports))
            cancelledRecoveryCommit();
    }
    validateAccessTime430(capture.record, false);
}

void RecoveryCommit::commitRecovery430(ZudoRerazPendingImport& record, const AuthorizationAdmission& admission,
                                       RefreshDiagnosticMutation* diagnosticMutation) const {
    if ((!record.recovery430 || isHostAdmitted(record.recovery430->mode)) && !admission) secureStorage();
    validateRecovery430(record, admission, false);
    validateAccessTime430(record, false);
    if (!record.recovery430) secureStorage();
    auto& recovery = *record.recovery430;

    if (!recovery.isLocalOwnedFamily()) {
        if (recovery.mode == Mode::externalCurrentAccessSync) {
            recovery.externalSyncWriteArmed = true;
        } else {
            services_.revokeLocalOwnedFamilies({recovery.expected, recovery.proposed});
            validateRecovery430(record, admission, false);
        }
    }
    record.recovery430->stage = Stage::commitIntent;
    services_.persistRecovery(record, diagnosticMutation);
    validateRecovery430(record, admission, false);
    validateAccessTime430(record, false);

    const auto seat = record.recovery430->expected.seatID();
    const CommitCapture capture{record.id,
                                record,
                                services_.updateNamespace,
                                seat,
                                savedEpochOf(fields_.saved, seat),
                                fields_.saved.accounts,
                                fields_.ledger.nondurableImports,
                                sortedImports(fields_.ledger.pendingImports),
                                admission};
    const auto token = diagnosticMutation ? std::optional(diagnosticMutation->begin()) : std::nullopt;

    const auto proposed = record.recovery430->proposed;
    std::exception_ptr writeError;
    try {
        const auto check = [this, &capture] { checkAtWrite(capture); };
        if (record.recovery430->expectedAbsent) {
            services_.store.saveNew(proposed, check);
        } else {
            services_.store.saveReplacing(proposed, record.recovery430->expected, check);
        }
    } catch (...) {
        writeError = std::current_exception();
    }
    const auto proposedSeat = proposed.seatID();
    const auto stored = services_.store.loadSeat(proposedSeat);
    const auto* saved = stored ? &*stored : nullptr;

    if (!writeError && saved && sameBytes(*saved, proposed)) {
        validateRecovery430(record, admission, true);
        validateAccessTime430(record, false);
        if (record.recovery430->isRebind()) services_.finishRebindQueue(record, admission);
        record.phase = Phase::committed;
        record.recovery430->stage = Stage::committed;
        record.recovery430->committedAt = services_.now();
        services_.persistRecovery(record, diagnosticMutation);
        if (diagnosticMutation) diagnosticMutation->confirm(token);
        fields_.saved.accounts.insert_or_assign(proposedSeat, proposed);
        fields_.saved.pendingSaves.erase(proposedSeat);
        fields_.saved.pendingProfileSaves.erase(proposedSeat);
        fields_.saved.pendingProfileExpected.erase(proposedSeat);
        return;
    }
    record.recovery430->stage = Stage::commitUnknown;
    services_.persistRecovery(record, diagnosticMutation);
    secureStorage();
}

void RecoveryCommit::preserveFailure430(ZudoRerazPendingImport& record,
                                        RefreshDiagnosticMutation* diagnosticMutation) const {
    if (record.recovery430) {
        if (isUndispatchedLocalRefresh(record)) {
            record.recovery430->stage = Stage::revoked;
        } else if (record.recovery430->stage == Stage::commitIntent) {
            record.recovery430->stage = Stage::commitUnknown;
        }
    }
    const auto& ledger = fields_.ledger;
    if (services_.isCancelled() || ledger.importCancellationRequested || !fields_.publication.enabled ||
        ledger.revoked430Operations.contains(record.id))
        record.cancelled = true;
    try {
        services_.persistRecovery(record, diagnosticMutation);
    } catch (...) {
        // Kept for the import recovery: the caller's copy holds the changes.
    }
}

} // namespace tessory::app
