#include "AccountController/restore/SavedAccountRestoration.hpp"

#include "AccountController/restore/RestoreDecisions.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

namespace tessory::app {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticOutcome;

} // namespace

SavedAccountRestoration::SavedAccountRestoration(std::shared_ptr<ZudoRerazAccountStoring> store,
                                                 std::shared_ptr<storage::ProductDiagnostics> diagnostics)
    : store_(std::move(store)), diagnostics_(std::move(diagnostics)) {}

RestorationOutcome SavedAccountRestoration::restoreIfNeeded(platform::WallTime now, SavedAccountFields& saved,
                                                            ScheduledReadFields& reads, ZudoRerazSurfaceState& state,
                                                            const RestorationSteps& steps) {
    if (saved.restored) return RestorationOutcome::alreadyRestored;
    if (now < reads.nextStorageAttempt) return RestorationOutcome::tooSoon;

    auto scope = diagnostics_->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::restoreAccounts,
                                     storage::DiagnosticSource::savedBinding);
    reads.nextStorageAttempt = now + kStorageRetryInterval;

    std::vector<ZudoRerazAccount> loaded;
    std::size_t unreadable = 0;
    std::map<SeatID, ZudoRerazAccount> bySeat;
    try {
        steps.finishPendingAccountDeletions();
        try {
            steps.settleCurrentAccessAcknowledgement();
        } catch (...) {
            // A hand-off that cannot be acknowledged now is settled later.
        }
        if (!steps.loadPendingImports()) {
            scope.finish(DiagnosticOutcome::unavailable, DiagnosticFailure::storage);
            return RestorationOutcome::ledgerUnavailable;
        }
        steps.finishLegacyRemovedReceipts();
        auto load = store_->load();
        loaded = std::move(load.accounts);
        unreadable = load.unreadableItems.size();
        steps.reconcileAuthorizationUpdates(loaded);
        // An identifier that cannot be digested is damaged storage, never a shared seat.
        bySeat = accountsBySeat(loaded);
    } catch (...) {
        scope.finish(DiagnosticOutcome::failed, DiagnosticFailure::storage);
        state.storageRestorationPending = true;
        state.notice = reads.storageWaitingNotice;
        steps.publish();
        return RestorationOutcome::storageUnavailable;
    }

    saved.accounts = std::move(bySeat);
    saved.restored = true;
    state.loaded = true;
    state.storageRestorationPending = false;
    if (state.notice == reads.storageWaitingNotice) state.notice.reset();
    // The damaged items keep their seats in the keychain: adding such an
    // account again is refused until the item is deleted there.
    state.unreadableAccountsNotice.reset();
    if (unreadable > 0) state.unreadableAccountsNotice = std::string(kUnreadableAccountsNotice);

    steps.restoreDisplayCache();
    for (const auto& account : loaded) saved.facts.insert_or_assign(account.seatID(), steps.restoredFacts(account));

    if (auto selection = restoredSelection(state.selectedSeatID, saved.accounts, loaded.size()))
        steps.setDisplaySeat(*selection);
    steps.publish();
    scope.finish(unreadable > 0 ? DiagnosticOutcome::partial : DiagnosticOutcome::succeeded,
                 unreadable > 0 ? DiagnosticFailure::storage : DiagnosticFailure::none,
                 static_cast<std::int64_t>(loaded.size()));
    return RestorationOutcome::restored;
}

} // namespace tessory::app
