#include "AccountController/updategate/CancelDecisions.hpp"

namespace tessory::app {

namespace {

using CancelDecisionsPhase = ZudoRerazSurfaceState::Phase;

bool holdsSavedAccounts(const ZudoRerazPendingImport& record) { return !record.leasedGroups().empty(); }

} // namespace

CancelBranch cancelBranch(const CancelFacts& facts) {
    if (facts.appLaunchInProgress) return CancelBranch::endLaunchWait;
    if (facts.rebinding) return CancelBranch::rebindSignIn;
    if (facts.phase == CancelDecisionsPhase::importing) return CancelBranch::addOrImport;
    if (facts.phase == CancelDecisionsPhase::switching && facts.desktopTaskPresent) return CancelBranch::desktopSwitch;
    if (facts.ownedPreparationPresent || facts.ownedReplacementPresent || facts.activeImportsPresent)
        return CancelBranch::addOrImport;
    return CancelBranch::plainSignIn;
}

std::string cancelNotice(CancelBranch branch) {
    switch (branch) {
    case CancelBranch::endLaunchWait: return kLaunchWaitEndingNotice;
    case CancelBranch::rebindSignIn: return kRebindStoppingNotice;
    case CancelBranch::desktopSwitch: return "正在停止本次切换并保全保护记录…";
    case CancelBranch::addOrImport: return "正在停止添加并保全已返回的会话…";
    case CancelBranch::plainSignIn: return kSignInStoppingNotice;
    }
    return {};
}

std::vector<CancelledRecordWrite>
cancelledRecordWrites(const std::set<platform::Uuid>& activeImportIDs,
                      const std::optional<platform::Uuid>& ownedReplacementOperationID,
                      const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports) {
    std::set<platform::Uuid> identifiers = activeImportIDs;
    if (ownedReplacementOperationID) identifiers.insert(*ownedReplacementOperationID);
    std::vector<CancelledRecordWrite> writes;
    for (const auto& id : identifiers) {
        const auto found = pendingImports.find(id);
        if (found == pendingImports.end() || !holdsSavedAccounts(found->second)) continue;
        writes.push_back({id, found->second.recovery430.has_value()});
    }
    return writes;
}

bool activeImportHandsOffAccess(const std::set<platform::Uuid>& activeImportIDs,
                                const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports) {
    for (const auto& id : activeImportIDs) {
        const auto found = pendingImports.find(id);
        if (found == pendingImports.end() || !found->second.recovery430) continue;
        if (found->second.recovery430->mode == ZudoRerazRecovery430::Mode::accessHandoff) return true;
    }
    return false;
}

PlainSignInStop plainSignInStop(CancelDecisionsPhase phase, bool authTaskPresent) {
    if (phase != CancelDecisionsPhase::authorizing) return {};
    if (authTaskPresent) return {std::nullopt, std::optional<std::string>(kSignInStoppingNotice)};
    return {CancelDecisionsPhase::idle, std::optional<std::string>()};
}

} // namespace tessory::app
