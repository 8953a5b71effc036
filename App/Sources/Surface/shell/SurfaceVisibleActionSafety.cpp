/*
 * Turns a visible action and the current stage into a contract saying whether the action may run,
 * what it stands on and which words to show. For navigation, the action id is first looked up in a
 * table of targets, the target is then checked against the stage, and the result picks the enabled
 * or the refused half of the contract. Preferring a seat takes another path: it carries no target
 * and, when allowed, asks for a confirmation instead of being executable. Nothing here holds state
 * or performs the action, so a caller has to ask again whenever the stage or the facts change.
 */
#include "Surface/shell/SurfaceVisibleActionSafety.hpp"

namespace tessory::app {

using boundary::SurfaceControlAction;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using boundary::SurfaceStage2InteractionEvent;

// The values follow the declaration order of the struct's fields. Each field has its own enum
// class, so a swapped pair fails to compile instead of silently changing the meaning.
SurfaceFoundationBinding SurfaceFoundationBinding::localReady() noexcept {
    return {SurfaceDataTruth::readOnly,        SurfaceCapabilityState::ready, SurfaceActionAvailability::executable,
            SurfaceConfirmationContract::none, SurfaceFreshnessState::fresh,  SurfaceRecoveryState::none};
}

// The empty braces take the struct's default member values, so changing a default there also
// changes what every refused action reports.
SurfaceFoundationBinding SurfaceFoundationBinding::unavailableBinding() noexcept { return {}; }

// All four parts must agree. An enabled navigation contract fails here, because its semantics are
// localNavigation and its action is executable; the contract from accountSeatPreference(true,
// false) passes.
bool SurfaceVisibleActionSafetyContract::permitsConfirmationPresentation() const noexcept {
    return isEnabled && semantics == SurfaceVisibleActionSemantics::confirmationPlan &&
           binding.action == SurfaceActionAvailability::confirmationRequired &&
           binding.confirmation == SurfaceConfirmationContract::explicitUserApproval;
}

namespace SurfaceVisibleActionSafetyCatalog {
namespace {

// The views point at string literals and so outlive the call; navigationEntry copies them into the
// contract's own string.
std::string_view enabledReason(SurfaceVisibleActionID id) {
    using ID = SurfaceVisibleActionID;
    switch (id) {
    case ID::panelMouseSingle: return "单击 Surface 打开 Quick";
    case ID::panelMouseDouble: return "双击 Surface 打开 Control Center";
    case ID::panelSpace: return "按 Space 执行当前 shell 主要动作";
    case ID::swiftUIEscape:
    case ID::panelCancelOperation:
    case ID::panelEscapeKeyDown: return "按层级收拢当前 Surface";
    case ID::panelResignKey: return "窗口失焦后按层级收拢当前 Surface";
    case ID::axPrimaryActivation: return "辅助功能主要动作打开 Quick";
    case ID::axNamedOpenControlCenter: return "辅助功能动作打开 Control Center";
    case ID::headerExpand: return "展开当前 Surface";
    case ID::headerCollapse: return "收拢当前 Surface";
    case ID::headerHide: return "隐藏当前 Surface";
    default: return kNavigationRefusedReason;
    }
}

// Both clicks share one rule although they lead to different places: at controlCenter neither is
// legal, at quick both are.
bool legalEvent(SurfaceStage2InteractionEvent event, SurfaceStage stage) {
    switch (event) {
    case SurfaceStage2InteractionEvent::shellSingleClick:
    case SurfaceStage2InteractionEvent::shellDoubleClick:
        return stage == SurfaceStage::presence || stage == SurfaceStage::quick;
    default: return false; // escape and resign-key never produce a request
    }
}

// Quick is the stage where expand and collapse are both legal; presence can only expand or hide,
// and controlCenter can only collapse or hide.
bool legalControl(SurfaceControlAction action, SurfaceStage stage) {
    switch (action) {
    case SurfaceControlAction::expand: return stage == SurfaceStage::presence || stage == SurfaceStage::quick;
    case SurfaceControlAction::collapse: return stage == SurfaceStage::quick || stage == SurfaceStage::controlCenter;
    case SurfaceControlAction::hide: return stage != SurfaceStage::hidden;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new action is left without a rule.
    return false;
}

// Direct requests climb one stage at a time: controlCenter asked for at presence is refused, and
// so is quick asked for at quick. A request equal to neither of the two is refused at every stage.
bool legalRequest(const SurfaceRequest& request, SurfaceStage stage) {
    if (request == SurfaceRequest::request(SurfaceStage::quick)) return stage == SurfaceStage::presence;
    if (request == SurfaceRequest::request(SurfaceStage::controlCenter)) return stage == SurfaceStage::quick;
    return false;
}

} // namespace

// Several ids share a target and therefore share its legality: panelSpace and headerExpand are
// both expand, and the three escape routes are one event. The stage plays no part here; isLegal
// decides that.
std::optional<SurfaceVisibleNavigationTarget> navigationTarget(SurfaceVisibleActionID id) {
    using ID = SurfaceVisibleActionID;
    using Target = SurfaceVisibleNavigationTarget;
    switch (id) {
    case ID::panelMouseSingle: return Target{SurfaceStage2InteractionEvent::shellSingleClick};
    case ID::panelMouseDouble: return Target{SurfaceStage2InteractionEvent::shellDoubleClick};
    case ID::panelSpace: return Target{SurfaceControlAction::expand};
    case ID::swiftUIEscape:
    case ID::panelCancelOperation:
    case ID::panelEscapeKeyDown: return Target{SurfaceStage2InteractionEvent::escape};
    case ID::panelResignKey: return Target{SurfaceStage2InteractionEvent::resignKey};
    case ID::axPrimaryActivation: return Target{SurfaceRequest::request(SurfaceStage::quick)};
    case ID::axNamedOpenControlCenter: return Target{SurfaceRequest::request(SurfaceStage::controlCenter)};
    case ID::headerExpand: return Target{SurfaceControlAction::expand};
    case ID::headerCollapse: return Target{SurfaceControlAction::collapse};
    case ID::headerHide: return Target{SurfaceControlAction::hide};
    default: return std::nullopt;
    }
}

bool isLegal(const std::optional<SurfaceVisibleNavigationTarget>& target, SurfaceStage stage) {
    if (!target) return false;
    // The visitor picks the rule by the type held in the variant. The last branch takes whatever
    // is neither an event nor a control, which today is SurfaceRequest alone, so a new alternative
    // needs its own branch before it.
    return std::visit(
        [stage](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, SurfaceStage2InteractionEvent>) return legalEvent(value, stage);
            else if constexpr (std::is_same_v<Value, SurfaceControlAction>) return legalControl(value, stage);
            else return legalRequest(value, stage);
        },
        target->target);
}

SurfaceVisibleActionSafetyContract navigationEntry(SurfaceVisibleActionID id, SurfaceStage stage,
                                                   bool contextEnabled) {
    SurfaceVisibleActionSafetyContract contract;
    contract.id = id;
    contract.semantics = SurfaceVisibleActionSemantics::localNavigation;
    // The target is stored even when the entry is refused, so a caller must test isEnabled before
    // following it. For example, axNamedOpenControlCenter at presence keeps its controlCenter
    // request but is disabled; at quick, with contextEnabled true, it is enabled.
    contract.navigationTarget = navigationTarget(id);
    contract.isEnabled = contextEnabled && isLegal(contract.navigationTarget, stage);
    if (contract.isEnabled) {
        contract.binding = SurfaceFoundationBinding::localReady();
        contract.reason = enabledReason(id);
        contract.accessibilityHint = kLocalNavigationHint;
    } else {
        contract.binding = SurfaceFoundationBinding::unavailableBinding();
        contract.reason = kNavigationRefusedReason;
        contract.accessibilityHint = kNavigationRefusedHint;
    }
    return contract;
}

SurfaceVisibleActionSafetyContract accountSeatPreference(bool isAvailable, bool isInFlight) {
    SurfaceVisibleActionSafetyContract contract;
    contract.id = SurfaceVisibleActionID::accountSeatPreferForNewTasks;
    // Of the four input combinations only available and not in flight is enabled; a second press
    // during an open confirmation is refused. navigationTarget stays empty in both branches.
    if (isAvailable && !isInFlight) {
        contract.semantics = SurfaceVisibleActionSemantics::confirmationPlan;
        contract.binding = {SurfaceDataTruth::readOnly,
                            SurfaceCapabilityState::ready,
                            SurfaceActionAvailability::confirmationRequired,
                            SurfaceConfirmationContract::explicitUserApproval,
                            SurfaceFreshnessState::fresh,
                            SurfaceRecoveryState::none};
        contract.isEnabled = true;
        contract.reason = "为未来新任务更新 Tessory 本地首选 Seat";
        contract.accessibilityHint = "先显示明确确认；不会改变当前 ChatGPT 登录或已绑定任务";
    } else {
        contract.semantics = SurfaceVisibleActionSemantics::unavailable;
        contract.binding = SurfaceFoundationBinding::unavailableBinding();
        contract.reason = "目标 Seat 未完成权威复核、已是首选或当前确认正在进行";
        contract.accessibilityHint = "当前不可用；不会写入首选、切换账号或轮换额度";
    }
    return contract;
}

} // namespace SurfaceVisibleActionSafetyCatalog
} // namespace tessory::app
