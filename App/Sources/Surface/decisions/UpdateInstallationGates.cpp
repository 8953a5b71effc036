/*
 * Judges from gathered facts whether an update must wait and whether the recovery review may be
 * shown or started. waitReason names one cause, the first that matches, while refusesLease gives a
 * bare yes or no over nearly the same facts. Both share notesWork, so a change there moves both
 * answers.
 */
#include "Surface/decisions/UpdateInstallationGates.hpp"

namespace tessory::app {

namespace {

// refusesLease lists these same five facts itself, so a new one has to be added in both places.
bool pickerOpen(const UpdateInstallationFacts& facts) {
    return facts.userProfilePresented || facts.myTessoryPage || facts.permissionRequestInFlight ||
           facts.storagePickerInFlight || facts.externalConfigurationPickerInFlight;
}

bool notesWork(const UpdateInstallationFacts& facts) {
    return facts.notesQuickSaveInFlight || facts.notesBlocksDeparture || facts.notesDraftPresent;
}

} // namespace

std::optional<UpdateInstallationWait> UpdateInstallationGates::waitReason(const UpdateInstallationFacts& facts) {
    using Reason = UpdateInstallationWait::Reason;
    // The order of the tests picks the reason reported: with reception busy and a picker open, the
    // answer is fileOperation, and picker appears only once the reception ends.
    if (facts.fileReceptionStopped) return UpdateInstallationWait{Reason::fileSessionUnavailable, {}};
    if (facts.fileReceptionBusy || notesWork(facts)) return UpdateInstallationWait{Reason::fileOperation, {}};
    if (pickerOpen(facts)) return UpdateInstallationWait{Reason::picker, {}};
    if (facts.collaborationInteractionInFlight) return UpdateInstallationWait{Reason::collaboration, {}};
    if (facts.integrationInteractionInFlight) return UpdateInstallationWait{Reason::integration, {}};
    if (facts.clipboardBlockReason) {
        // A reason being present is enough to wait; its text only chooses between the two
        // clipboard answers.
        return UpdateInstallationWait{*facts.clipboardBlockReason == "clipboardSessionUnavailable"
                                          ? Reason::clipboardSessionUnavailable
                                          : Reason::clipboard,
                                      {}};
    }
    if (facts.accountBlockReason) {
        // Matched by exact text, so the constant must stay equal to the controller's wording.
        // Otherwise an interrupted operation is reported as a plain account wait carrying that
        // text.
        if (*facts.accountBlockReason == kAccountRecoveryReason) return UpdateInstallationWait{Reason::accountRecovery, {}};
        return UpdateInstallationWait{Reason::account, *facts.accountBlockReason};
    }
    return std::nullopt;
}

// Covers every fact waitReason tests except the clipboard's reason, so with only that one set
// waitReason asks for a wait while this answers false.
bool UpdateInstallationGates::refusesLease(const UpdateInstallationFacts& facts) noexcept {
    return notesWork(facts) || facts.userProfilePresented || facts.myTessoryPage || facts.permissionRequestInFlight ||
           facts.fileReceptionBusy || facts.fileReceptionStopped || facts.storagePickerInFlight ||
           facts.externalConfigurationPickerInFlight || facts.collaborationInteractionInFlight ||
           facts.integrationInteractionInFlight || facts.accountBlockReason.has_value();
}

bool UpdateInstallationGates::showsRecoveryReview(const UpdateRecoveryReviewFacts& facts) noexcept {
    if (facts.isolatedClipboard) return false;
    return facts.waitingObserved || facts.desktopRecoveryAvailable;
}

bool UpdateInstallationGates::mayStartRecoveryReview(const UpdateRecoveryReviewFacts& facts,
                                                     bool fromDiagnostics) noexcept {
    if (facts.isolatedClipboard) return false;
    // Coming from diagnostics waives the need for a sign that recovery is wanted, but not the
    // clipboard-only refusal above or the locks below.
    if (!fromDiagnostics && !facts.waitingObserved && !facts.desktopRecoveryAvailable) return false;
    if (facts.installationLocked || facts.externalConfigurationPickerInFlight || facts.quitConfirmationShown) {
        return false;
    }
    return !facts.accountControllerBusy;
}

} // namespace tessory::app
