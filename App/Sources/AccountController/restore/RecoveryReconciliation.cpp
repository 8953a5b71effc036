#include "AccountController/restore/RecoveryReconciliation.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

void refuseRecoveryReconciliation() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

// The first saved account of the proposed seat equals the proposed account.
bool firstOfSeatMatches(const std::vector<ZudoRerazAccount>& saved, const ZudoRerazAccount& proposed) {
    const auto seat = proposed.seatID();
    const auto account = std::find_if(saved.begin(), saved.end(),
                                      [&](const ZudoRerazAccount& candidate) { return candidate.seatID() == seat; });
    return account != saved.end() && ZudoRerazProtectedValue::same(*account, proposed);
}

bool referencesUnchanged(const ZudoRerazPendingImport& record, const RecoveryReconciliationHooks& hooks) {
    const auto& recovery = *record.recovery430;
    return hooks.recoveryReferences({recovery.expected, recovery.proposed}, record.id) == recovery.referencedRecords;
}

OptionalAdmission freshAdmission(const RecoveryReconciliationHooks& hooks) {
    try {
        return hooks.admission();
    } catch (...) {
        return std::nullopt;
    }
}

// Both absent, or both present and equal.
bool admissionSourceMatches(const OptionalAdmission& admission, const ZudoRerazRecovery430& recovery) {
    if (!admission || !recovery.source) return !admission && !recovery.source;
    return admission->source == *recovery.source;
}

template <class Check>
bool holds(Check&& check) {
    try {
        check();
        return true;
    } catch (...) {
        return false;
    }
}

// The record to commit, or nothing when the recovery cannot be confirmed.
std::optional<ZudoRerazPendingImport> confirmedRecord(const ZudoRerazPendingImport& record,
                                                      const std::set<platform::Uuid>& revoked,
                                                      const std::vector<ZudoRerazAccount>& saved,
                                                      const RecoveryReconciliationHooks& hooks) {
    const auto& recovery = *record.recovery430;
    const bool revokedHere = revoked.contains(record.id);
    switch (recovery.mode) {
    case Mode::cachedCLIImport:
    case Mode::externalCurrentAccessSync:
        if (revokedHere || !recovery.accessVerified || !referencesUnchanged(record, hooks)) return std::nullopt;
        if (!firstOfSeatMatches(saved, recovery.proposed)) return std::nullopt;
        return record;
    case Mode::targetedOAuthRebind:
    case Mode::localOAuthRebind:
    case Mode::localOAuthOwnedRebind: {
        if (saved.empty()) return std::nullopt;
        if (std::none_of(saved.begin(), saved.end(), [&](const ZudoRerazAccount& account) {
                return ZudoRerazProtectedValue::same(account, recovery.proposed);
            })) {
            return std::nullopt;
        }
        OptionalAdmission admission;
        if (recovery.mode == Mode::targetedOAuthRebind) {
            admission = freshAdmission(hooks);
            if (!admissionSourceMatches(admission, recovery)) return std::nullopt;
        }
        if (!holds([&] { hooks.validateRebindSource(record, admission); })) return std::nullopt;
        auto copy = record;
        hooks.finishRebindQueue(copy, admission, true);
        const auto& queue = copy.recovery430->queueRebind;
        if (!queue || !queue->confirmed) return std::nullopt;
        return copy;
    }
    case Mode::localOwnedRefresh:
        if (!recovery.latestRefreshKnown.value_or(false) || !recovery.accessVerified || revokedHere || saved.empty())
            return std::nullopt;
        if (!firstOfSeatMatches(saved, recovery.proposed)) return std::nullopt;
        if (!holds([&] { hooks.validateLocalOwnedRefresh(record, true, false, saved); })) return std::nullopt;
        return record;
    case Mode::currentAccessUpdate:
    case Mode::receivedRecovery:
    case Mode::hostSync:
    case Mode::accessHandoff:
    case Mode::refresh:
        if (revokedHere || !referencesUnchanged(record, hooks)) return std::nullopt;
        if (!admissionSourceMatches(freshAdmission(hooks), recovery)) return std::nullopt;
        if (recovery.mode == Mode::refresh && !recovery.latestRefreshKnown.value_or(false)) return std::nullopt;
        if (!firstOfSeatMatches(saved, recovery.proposed)) return std::nullopt;
        return record;
    }
    return std::nullopt;
}

} // namespace

void reconcileRecoveries(const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                         const std::set<platform::Uuid>& revoked430Operations,
                         const std::vector<ZudoRerazAccount>& saved, const LedgerOwnership& ownership,
                         const RecoveryReconciliationHooks& hooks) {
    for (const auto& [id, record] : records) {
        if (const auto& update = record.authorizationUpdate) {
            if (!update->validates(record) || update->owner != ownership.owner ||
                update->namespace_ != ownership.namespace_) {
                refuseRecoveryReconciliation();
            }
            continue;
        }
        const auto& recovery = record.recovery430;
        if (!recovery) continue;
        if (!recovery->validates(record) || recovery->owner != ownership.owner ||
            recovery->namespace_ != ownership.namespace_) {
            refuseRecoveryReconciliation();
        }
        if (!recoveryCommitOpen(record)) continue;

        auto confirmed = confirmedRecord(record, revoked430Operations, saved, hooks);
        if (!confirmed) continue;
        confirmed->phase = ZudoRerazPendingImport::Phase::committed;
        confirmed->recovery430->stage = Stage::committed;
        confirmed->recovery430->committedAt = platform::SwiftDate::fromSystemTime(
            std::chrono::time_point_cast<platform::SystemTime::duration>(hooks.now()));
        hooks.persistRecovery430(*confirmed);
    }
}

} // namespace tessory::app
