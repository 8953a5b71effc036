// The facade's handoff completion: closing a launched held-source
// replacement, settling an ordinary switch outcome, and the delegation test.
// The steps live in handoff/; here they are handed the fields and services.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/handoff/ReplacementHandoffCompletion.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/handoff/DesktopDelegation.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

ReplacementCompletionServices ZudoRerazAccountController::replacementCompletionServices() {
    return ReplacementCompletionServices{
        .desktop = *dependencies_.desktop,
        .importStore = *dependencies_.importStore,
        .preferences = *dependencies_.preferences,
        .synchronizePreferences = dependencies_.synchronizePreferences,
        .updateNamespace = [this] { return updateNamespace(); },
        .replacementHandoffProof = [this](const auto& operation) { return replacementHandoffProof(operation); },
        .qualifiedReceipt = [this](const auto& operation,
                                   const auto& handoff) { return qualifiedReceipt(operation, handoff); },
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
    };
}

ReplacementCompletionFields ZudoRerazAccountController::replacementCompletionFields() {
    return ReplacementCompletionFields{fields_.ledger, fields_.desktop, fields_.updateGate, fields_.publication.state};
}

void ZudoRerazAccountController::completeReplacementHandoff(
    const storage::DesktopReplacementOperation& operation, bool terminalReview,
    const std::optional<storage::DesktopReplacementSnapshot>& expectedLaunchedSnapshot) {
    app::completeReplacementHandoff(replacementCompletionServices(), replacementCompletionFields(),
                                    {operation, terminalReview, expectedLaunchedSnapshot});
}

bool ZudoRerazAccountController::settleOrdinaryDesktopOutcomeIfNeeded(bool refreshPresence) {
    if (!gate_.admits(GatedOperation::ordinarySettlement)) return false;
    return settleOrdinaryDesktopOutcome(
        *dependencies_.desktop, *dependencies_.preferences, refreshPresence, fields_.publication.state,
        [this](auto outcome, const auto& snapshot) { completeDesktopHandoff(outcome, snapshot); });
}

bool ZudoRerazAccountController::isDesktopDelegated(const ZudoRerazAccount& account) const {
    const auto& preferences = *dependencies_.preferences;
    const std::string owner = replacementOwner();
    const std::string namespace_ = updateNamespace();
    const auto pendingSeat = preferences.string(kPendingSeatKey);
    const auto pendingBinding = preferences.string(kPendingBindingKey);
    return app::isDesktopDelegated(account,
                                   DesktopDelegationFacts{
                                       .pendingImports = fields_.ledger.pendingImports,
                                       .owner = owner,
                                       .updateNamespace = namespace_,
                                       .pendingSeat = pendingSeat,
                                       .pendingBindingID = pendingBinding,
                                       .delegatedSeats = fields_.desktop.desktopDelegatedSeats,
                                       .bindingIDs = fields_.desktop.desktopBindingIDs,
                                   });
}

} // namespace tessory::app
