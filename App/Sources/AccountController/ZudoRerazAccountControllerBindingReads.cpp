// Which saved bindings answered their last read, as the refresh reports it.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"

#include "AccountController/bindingreads/BindingReadObservation.hpp"

namespace tessory::app {

bool ZudoRerazAccountController::bindingReadSubjectIsCurrent(const BindingReadSubject& subject,
                                                             const SeatID& seatID) const {
    const std::string namespace_ = updateNamespace();
    const BindingReadCatalog catalog{
        .enabled = fields_.publication.enabled,
        .restored = fields_.saved.restored,
        .loaded = fields_.publication.state.loaded,
        .updateNamespace = namespace_,
        .accounts = fields_.saved.accounts,
        .accountEpochs = fields_.saved.accountEpochs,
        .erasedBindingIDs = fields_.ledger.erasedBindingIDs,
    };
    return app::bindingReadSubjectIsCurrent(catalog, subject, seatID);
}

void ZudoRerazAccountController::clearBindingReadObservation(const SeatID& seatID) {
    app::clearBindingReadObservation(BindingReadRecord{fields_.bindingHealth, fields_.publication.state,
                                                       fields_.scheduledReads.workspaceReadRetryDeadlines},
                                     seatID);
}

void ZudoRerazAccountController::invalidateBindingRead(const BindingReadSubject& subject, const SeatID& seatID,
                                                       const platform::Uuid& generation) {
    app::invalidateBindingRead(BindingReadRecord{fields_.bindingHealth, fields_.publication.state,
                                                 fields_.scheduledReads.workspaceReadRetryDeadlines},
                               subject, seatID, generation, fields_.operations.refreshGeneration);
}

void ZudoRerazAccountController::observeBindingRead(const ZudoRerazAccount& account, bool identityVerified,
                                                    const std::string& namespace_, std::uint64_t epoch,
                                                    const std::stop_token& task) {
    const BindingReadSubject subject = bindingReadSubject(account, namespace_, epoch);
    if (task.stop_requested() || fields_.ledger.deletionInProgress) return;
    const SeatID seatID = account.seatID();
    if (!bindingReadSubjectIsCurrent(subject, seatID)) return;
    recordBindingRead(BindingReadRecord{fields_.bindingHealth, fields_.publication.state,
                                        fields_.scheduledReads.workspaceReadRetryDeadlines},
                      subject, seatID, identityVerified);
}

void ZudoRerazAccountController::observeConnectionReadFailure(const std::exception_ptr& error,
                                                              const ZudoRerazAccount& account,
                                                              const std::string& namespace_, std::uint64_t epoch,
                                                              bool requiredRead, const std::stop_token& task) {
    const BindingReadSubject subject = bindingReadSubject(account, namespace_, epoch);
    if (task.stop_requested() || fields_.ledger.deletionInProgress) return;
    const SeatID seatID = account.seatID();
    if (!bindingReadSubjectIsCurrent(subject, seatID)) return;
    recordConnectionReadFailure(BindingReadRecord{fields_.bindingHealth, fields_.publication.state,
                                                  fields_.scheduledReads.workspaceReadRetryDeadlines},
                                error, subject, seatID, requiredRead, dependencies_.now());
}

} // namespace tessory::app
