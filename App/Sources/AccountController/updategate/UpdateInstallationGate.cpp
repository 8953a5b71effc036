#include "AccountController/updategate/UpdateInstallationGate.hpp"

namespace tessory::app {

std::optional<std::string> updateInstallationBlockReason(const UpdateGateFacts& facts) {
    if (facts.reviewingUpdateAccountRecovery) return kAccountRecoveryWaitReason;
    if (facts.preparingRefresh || facts.refreshTaskRunning) return "正在刷新账号资料";
    if (facts.importFormPresented || facts.configurationSelectionPresented || facts.authTaskRunning)
        return "正在处理账号登录";
    if (facts.desktopUpdateRecoveryHeld || facts.deletionInProgress) return kAccountRecoveryWaitReason;
    if (facts.desktopTaskRunning) return "正在执行桌面账号操作";
    if (facts.discoveryTaskRunning) return "正在识别当前账号";
    if (facts.enabled && !facts.restored) return "正在恢复账号列表";
    if (!facts.phaseIdle || facts.appLaunchInProgress || facts.reviewingAccountRecovery) return "账号操作正在完成";
    if (facts.updateAccountRecoveryHeld) return kAccountRecoveryWaitReason;
    return std::nullopt;
}

bool updateInstallationLeaseRefused(const UpdateGateFacts& facts) {
    return facts.reviewingUpdateAccountRecovery || facts.preparingRefresh || facts.importFormPresented ||
        facts.configurationSelectionPresented || !facts.phaseIdle || facts.appLaunchInProgress ||
        facts.reviewingAccountRecovery || facts.authTaskRunning || facts.refreshTaskRunning ||
        facts.desktopTaskRunning || facts.discoveryTaskRunning || (facts.enabled && !facts.restored) ||
        facts.updateAccountRecoveryHeld;
}

bool desktopUpdateRecoveryHeld(bool explicitDesktopRecoveryNeedsProof, bool publishedDesktopRecoveryAvailable,
                               const DesktopRecoveryProbes& probes) {
    if (explicitDesktopRecoveryNeedsProof || publishedDesktopRecoveryAvailable) return true;
    if (probes.switcherHoldsRecovery && probes.switcherHoldsRecovery()) return true;
    return probes.replacementOperationStored && probes.replacementOperationStored();
}

bool updateAccountRecoveryHeld(bool deletionInProgress, const std::function<bool()>& desktopRecoveryHeld,
                               const std::function<std::size_t()>& deletionIntentCount) {
    if (deletionInProgress) return true;
    if (desktopRecoveryHeld && desktopRecoveryHeld()) return true;
    try {
        // Without a way to read the intents nothing proves there are none.
        return !deletionIntentCount || deletionIntentCount() > 0;
    } catch (...) {
        // An unreadable ledger may hide an unfinished deletion.
        return true;
    }
}

} // namespace tessory::app
