#include "AccountController/rebind/RebindDecisions.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

[[noreturn]] void cancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }

bool isRebindModeRebindDecisions(Mode mode) {
    return mode == Mode::targetedOAuthRebind || mode == Mode::localOAuthRebind || mode == Mode::localOAuthOwnedRebind;
}

} // namespace

bool isUnresolvedRebind(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& nondurableImports) {
    if (!record.recovery430 || !isRebindModeRebindDecisions(record.recovery430->mode)) return false;
    if (record.poolRemovalRequested == true) return false;
    const auto stage = record.recovery430->stage;
    return stage == Stage::commitIntent || stage == Stage::commitUnknown ||
        (stage == Stage::committed && nondurableImports.contains(record.id));
}

std::optional<ZudoRerazAccount> storedAccount(const std::vector<ZudoRerazAccount>& accounts, const SeatID& seatID) {
    for (const auto& account : accounts)
        if (account.seatID() == seatID) return account;
    return std::nullopt;
}

ZudoRerazQueueRebind430 rebindQueueChange(const RebindContext& context,
                                          const foundation::AccountQueueSettingsSnapshot& reread,
                                          const ZudoRerazAccount& proposed) {
    return ZudoRerazQueueRebind430{
        .epoch = context.original.epoch,
        .original = context.queue.settings,
        .originalBytes = context.queue.storedData,
        .expected = reread.settings,
        .expectedBytes = reread.storedData,
        .proposed = foundation::AccountQueueLocalSettingsEditor::migratingVerifiedBinding(
            context.original.seatID, context.original.saved.queueBindingID,
            proposed.queueBindingID.value_or(platform::Uuid{}), reread.settings),
        .confirmed = false,
    };
}

void validateOriginal(const RebindOriginal& original, const RebindOriginalFacts& facts) {
    if (facts.taskCancelled || !facts.enabled || facts.updateInstallationLocked || facts.importCancellationRequested)
        cancelled();
    if (facts.rebindSeatID != original.seatID || facts.authGeneration != original.generation ||
        facts.namespace_ != original.namespace_ || facts.epoch != original.epoch)
        cancelled();
    if (!facts.inMemory || !ZudoRerazProtectedValue::same(*facts.inMemory, original.saved)) cancelled();
    const auto stored = storedAccount(facts.loadAccounts(), original.seatID);
    if (!stored || !ZudoRerazProtectedValue::same(*stored, original.saved)) cancelled();
    if (!facts.deletionIntentsEmpty()) cancelled();
    facts.validateSource();
}

std::optional<std::string> rebindDisplayName(const std::optional<std::string>& serviceName,
                                             const ZudoRerazAccount& signedIn, const ZudoRerazAccount& saved) {
    if (serviceName) return serviceName;
    for (const auto* account : {&signedIn, &saved}) {
        if (ZudoRerazTokenClaims::matchesWorkspaceIdentity(account->idToken, account->accessToken, account->accountID,
                                                           account->userID))
            return ZudoRerazTokenClaims::standardProfileNameFromToken(account->idToken);
    }
    return std::nullopt;
}

std::string rebindFailureNotice(const std::exception_ptr& error, bool taskCancelled) {
    if (taskCancelled) return std::string(kRebindCancelledText);
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZudoRerazError& failure) {
        return std::string(kRebindIncompletePrefix) + std::string(failure.message());
    } catch (...) {}
    return std::string(kRebindIncompletePrefix) + std::string(kRebindSourceChanged);
}

RebindReconciliation reconcileRebind(const ZudoRerazPendingImport& record,
                                     const std::optional<ZudoRerazAccount>& stored, bool deletionIntentsEmpty,
                                     bool recordIsNondurable) {
    const auto& recovery = *record.recovery430;
    if (record.cancelled || !deletionIntentsEmpty) cancelled();
    if (recordIsNondurable && (!stored || !ZudoRerazProtectedValue::same(*stored, recovery.proposed))) cancelled();
    if (recovery.stage != Stage::committed && stored && ZudoRerazProtectedValue::same(*stored, recovery.expected))
        return RebindReconciliation::notApplied;
    return RebindReconciliation::applied;
}

void markRebindNotApplied(ZudoRerazPendingImport& record) {
    record.cancelled = true;
    record.recovery430->stage = Stage::revoked;
}

void markRebindApplied(ZudoRerazPendingImport& record, platform::WallTime now) {
    record.phase = ZudoRerazPendingImport::Phase::committed;
    record.recovery430->stage = Stage::committed;
    record.recovery430->committedAt = platform::SwiftDate::fromSystemTime(now);
}

} // namespace tessory::app
