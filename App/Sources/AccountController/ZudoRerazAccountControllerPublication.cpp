// Publication: the one step through which the controller shows its work. It
// prunes stale bookkeeping, recomputes the derived fields of the working state
// (publication/PublishedFields), hands a copy to onChange while the feature is
// enabled, and then offers the follow-ups their chance to start work.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/publication/ImportStatusText.hpp"
#include "AccountController/publication/PublishedFields.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

#include <chrono>
#include <functional>

namespace tessory::app {

void ZudoRerazAccountController::publish(bool maintainingState) {
    auto& state = fields_.publication.state;
    ChatGPTDesktopBridging& desktop = *dependencies_.desktop;
    state.recoveryPresenceDiagnostic = desktop.recoveryPresenceDiagnostic();
    updateAccountQueueResetOffer();
    scheduleCachedFailureMaintenance();
    updateGUIDisplayCatalog();

    // Held by the status context by reference, so a named function, not a lambda.
    const std::function<bool(const ZudoRerazPendingImport&)> canRecover = [this](const ZudoRerazPendingImport& record) {
        return canRecoverImport(record, false);
    };
    const ImportStatusContext statusContext{fields_.ledger.nondurableImports, fields_.ledger.activeImportIDs,
                                            fields_.saved.accounts, canRecover};
    const PublicationJudgements judgements{
        .bindingReadSubjectIsCurrent =
            [this](const BindingReadSubject& subject, const SeatID& seatID) {
                return bindingReadSubjectIsCurrent(subject, seatID);
            },
        .hasMatchingMembershipObservation =
            [this](const ZudoRerazAccount& account) { return matchingMembershipObservation(account).has_value(); },
        .updateSettlementIsProven =
            [this](const ZudoRerazPendingImport& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        .canRecoverImport = canRecover,
        .importStatusText =
            [&statusContext](const ZudoRerazPendingImport& record) { return importStatusText(record, statusContext); },
    };
    state.desktopHostIsRunning = desktop.isRunning();
    state.appOpenResultPending = desktop.isOpeningApplication();
    const auto now = std::chrono::time_point_cast<platform::SystemTime::duration>(dependencies_.now());
    const std::optional<ZudoRerazDesktopConfirmation> confirmation = recomputePublishedFields(
        PublishedFieldGroups::of(fields_), judgements, platform::SwiftDate::fromSystemTime(now));
    // An invalid confirmation is hidden from every publication but removed
    // from the defaults only by one that maintains the state.
    if (maintainingState && fields_.desktop.desktopConfirmation && !confirmation) clearDesktopConfirmation();

    fields_.cliObservation.cliDisplaySubjects = acceptedCLIDisplaySubjects();
    updateCLIDisplayMatch(false);
    state.desktopConfirmation = confirmation;

    if (fields_.publication.enabled && fields_.publication.onChange) {
        // A copy of the callback: the receiver may set another one while it runs.
        const auto onChange = fields_.publication.onChange;
        onChange(state);
    }

    schedulePendingCardRefresh();
    scheduleCachedCLIImportIfNeeded();
    scheduleVisibleWorkspaceRead();
}

void ZudoRerazAccountController::updateAccountQueueResetOffer() {
    if (const auto* queue = dynamic_cast<const ResettableQueueStorage*>(dependencies_.queueStorage.get()))
        fields_.publication.state.accountQueueResetOffered = queue->refusedForAnotherCopy();
}

} // namespace tessory::app
