// The facade's rebind recovery: the record of a local rebind, the source
// checks of every rebind, the references a rebind record pins, the proof of
// an authorization update's settlement, and the rebind's queue finish. The
// steps live in rebindrecovery/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"

#include "AccountController/rebindrecovery/LocalRebindRecovery.hpp"
#include "AccountController/rebindrecovery/RebindQueueFinish.hpp"
#include "AccountController/recoveryrecords/RecoveryTransitions.hpp"

namespace tessory::app {

RebindRecoveryServices ZudoRerazAccountController::rebindRecoveryServices() {
    const auto& ledger = fields_.ledger;
    return {
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .now = platform::SwiftDate::fromSystemTime(
            std::chrono::time_point_cast<platform::SystemTime::duration>(dependencies_.now())),
        .gate = gate_.facts(),
        .pendingImports = ledger.pendingImports,
        .nondurableImports = ledger.nondurableImports,
        .desktop = *dependencies_.desktop,
        .importStore = *dependencies_.importStore,
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .recoveryReferences430 =
            [this](const std::vector<ZudoRerazAccount>& accounts, const std::optional<platform::Uuid>& excluding) {
                return recoveryReferences430(accounts, excluding);
            },
        .freshOwnedOAuthIsEligible =
            [this](const ZudoRerazAccount& fresh, const ZudoRerazAccount& previous) {
                return freshOwnedOAuthIsEligible(fresh, previous);
            },
        .validRecoveryTransition430 =
            [](const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next) {
                return app::validRecoveryTransition430(previous, next);
            },
    };
}

ZudoRerazPendingImport ZudoRerazAccountController::makeLocalRebindRecovery(const ZudoRerazAccount& expected,
                                                                           const ZudoRerazAccount& proposed,
                                                                           const ZudoRerazLocalRebindSource& source) {
    const auto services = rebindRecoveryServices();
    return LocalRebindRecovery(services).makeLocalRebindRecovery(expected, proposed, source);
}

void ZudoRerazAccountController::validateLocalRebindSource(const ZudoRerazLocalRebindSource& source,
                                                           const ZudoRerazAccount& expected,
                                                           const std::optional<ZudoRerazPendingImport>& recovery) {
    const auto services = rebindRecoveryServices();
    LocalRebindRecovery(services).validateLocalRebindSource(source, expected, recovery);
}

void ZudoRerazAccountController::validateRebindSource(
    const ZudoRerazPendingImport& record, const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) {
    const auto services = rebindRecoveryServices();
    LocalRebindRecovery(services).validateRebindSource(record, admission);
}

std::map<std::string, std::string>
ZudoRerazAccountController::rebindRecoveryReferences(const ZudoRerazPendingImport& record) {
    const auto services = rebindRecoveryServices();
    return LocalRebindRecovery(services).rebindRecoveryReferences(record);
}

bool ZudoRerazAccountController::updateSettlementIsProven(
    const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& visited,
    const std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>& records) const {
    return app::updateSettlementIsProven(record, visited, records ? *records : fields_.ledger.pendingImports);
}

void ZudoRerazAccountController::finishRebindQueue(ZudoRerazPendingImport& record,
                                                   const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                                                   bool readOnly) {
    const foundation::AccountQueueSettingsRepository queue(dependencies_.queueStorage);
    const RebindQueueFinishServices services{
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .importStore = *dependencies_.importStore,
        .store = *dependencies_.store,
        .queue = queue,
        .rebindRecoveryReferences =
            [this](const ZudoRerazPendingImport& subject) { return rebindRecoveryReferences(subject); },
        .validateRebindSource =
            [this](const ZudoRerazPendingImport& subject,
                   const std::optional<ChatGPTAuthorizationUpdateAdmission>& taken) {
                validateRebindSource(subject, taken);
            },
        .persistRecovery430 = [this](ZudoRerazPendingImport& subject) { persistRecovery430(subject, nullptr); },
        // The rebind runs under the sign-in work, which cancelling the add stops.
        .cancellationRequested = [this] { return fields_.ledger.importCancellationRequested; },
    };
    app::finishRebindQueue(services, record, admission, readOnly);
}

} // namespace tessory::app
