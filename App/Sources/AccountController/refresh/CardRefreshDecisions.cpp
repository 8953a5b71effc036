#include "AccountController/refresh/CardRefreshDecisions.hpp"

namespace tessory::app {

CardRefreshDecision decideCardRefresh(const CardRefreshRequestFacts& facts) {
    using Admission = CardRefreshAdmission;
    if (!facts.enabled || !facts.restored || !facts.loaded || !facts.accountSaved)
        return {Admission::refused, kCardRefreshUnavailableNotice};
    if (facts.updateInstallationLocked || facts.importFormPresented || facts.configurationSelectionPresented ||
        facts.deletionInProgress)
        return {Admission::refused, kCardRefreshUnavailableNotice};
    if (facts.unresolvedRebind) return {Admission::refused, kCardRefreshRebindNotice};
    if (facts.authTaskRunning || facts.desktopTaskRunning || facts.discoveryTaskRunning)
        return {Admission::refused, kCardRefreshBusyNotice};
    if (facts.alreadyRequested) return {Admission::alreadyRequested, std::nullopt};
    if (facts.refreshTaskRunning && facts.periodicPassRunning)
        return {Admission::cancelPeriodicPass, kCardRefreshAfterPeriodicNotice};
    if (facts.phase != ZudoRerazSurfaceState::Phase::idle || facts.appLaunchInProgress || facts.refreshTaskRunning ||
        facts.reviewingAccountRecovery)
        return {Admission::waitBehindWork, kCardRefreshQueuedNotice};
    return {Admission::startWhenIdle, std::nullopt};
}

bool cardRefreshDrainIdle(const CardRefreshDrainFacts& facts) {
    return facts.phase == ZudoRerazSurfaceState::Phase::idle && !facts.appLaunchInProgress &&
        !facts.reviewingAccountRecovery && !facts.preparingRefresh && !facts.anyTaskRunning &&
        !facts.importFormPresented && !facts.configurationSelectionPresented && !facts.updateInstallationLocked &&
        !facts.deletionInProgress && !facts.pendingSwitchClick;
}

bool cardRefreshDrainMayBeScheduled(const CardRefreshDrainFacts& facts, bool drainScheduled, bool queueEmpty) {
    if (drainScheduled || queueEmpty) return false;
    if (!facts.enabled || !facts.restored || !facts.loaded) return false;
    return cardRefreshDrainIdle(facts);
}

bool cardRefreshIntentMatches(const CardRefreshIntent& intent, const CardRefreshSeatNow& now) {
    return now.enabled && now.restored && now.loaded && now.namespace_ == intent.namespace_ &&
        now.epoch == intent.epoch && now.saved && now.bindingID == intent.bindingID;
}

bool keepsDisplayProfileBookkeeping(const std::optional<DisplayProfileReadFailure>& failure,
                                    bool failureAccountRecorded, const std::optional<std::string>& failureAccountBytes,
                                    const std::optional<std::string>& savedAccountBytes) {
    if (failure != DisplayProfileReadFailure::held) return false;
    if (!failureAccountRecorded) return true;
    return failureAccountBytes && savedAccountBytes && *failureAccountBytes == *savedAccountBytes;
}

} // namespace tessory::app
