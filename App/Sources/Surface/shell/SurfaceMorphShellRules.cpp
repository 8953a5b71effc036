/*
 * Answers the shell body's separate questions from the values passed in, keeping nothing between
 * calls. Both stage actions are built by one helper that fills a contract for an enabled or a
 * refused action, and `performs` is the gate such a contract has to pass. Icon motion and AI page
 * polling apply the same phase test, a settled or incoming control centre, with opposite results.
 * Dropping the switch target depends on a change between two observations, so the caller has to
 * hold on to the earlier one.
 */
#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::SurfaceMorphShellRules {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;

SurfaceShellMetrics metrics(const SurfaceShellMetricsFacts& facts) noexcept {
    SurfaceShellMetrics metrics;
    // Both sides' padding together, twice `outerPadding`. A home page of 600 by 400 gets a content
    // of 600 - 10 - 24 = 566 by 390 and a layer 395 high.
    const double p = facts.isHome ? 10 : 20;
    // The floor of 1 keeps the content area positive when the expanded size is smaller than the
    // paddings or still 0.
    metrics.fullContent = {std::max(facts.expandedSurface.width - p - 24, 1.0),
                           std::max(facts.expandedSurface.height - p, 1.0)};
    metrics.layerHeight = metrics.fullContent.height + (facts.isHome ? 5 : 10);
    metrics.outerPadding = facts.isHome ? 5 : 10;
    metrics.expandedTopPadding = facts.isHome ? 5 : 10;
    // Adds back what was taken off above, so the frame is normally the expanded size plus the
    // screen-edge inset in height. It widens to the compact surface when that is wider; the
    // maximum limits only that compact width, not the content's.
    metrics.fallback = {std::max(metrics.fullContent.width + p + 24,
                                 std::min(facts.compactSurfaceWidth, facts.maximumSurfaceWidth)),
                        metrics.fullContent.height + p + facts.screenEdgeContentInset};
    return metrics;
}

double compactLayerHeight(double lineHeight) noexcept {
    // Rounded up so that a fractional line is not clipped: 18.2 gives 19. A height that is not
    // finite counts as 0 and ends at the minimum of 18.
    const double rounded = std::isfinite(lineHeight) ? std::ceil(lineHeight) : 0;
    return std::max(std::max(rounded, 18.0), 18.0);
}

bool compactIconMotionAllowed(const SurfaceContentTransitionPhase& phase) noexcept {
    using Kind = SurfaceContentTransitionPhase::Kind;
    if (phase.kind == Kind::crossfadingToControlCenter) return false;
    // The stage matters only in the stable phase; the other kinds, apart from the cross-fade
    // refused above, allow motion whatever stage they carry.
    return !(phase.kind == Kind::stable && phase.stage == boundary::VisibleSurfaceStage::controlCenter);
}

SurfaceHoverEffect hoverEffect(bool hoverActive, bool reducedMotion) noexcept {
    SurfaceHoverEffect effect;
    // Reduced motion drops the growth but not the brightening, so hovering still has a visible
    // answer; its animation is shorter and eases out.
    effect.scale = hoverActive && !reducedMotion ? 1.008 : 1;
    effect.brightness = hoverActive ? 0.025 : 0;
    effect.animationSeconds = reducedMotion ? 0.08 : 0.18;
    effect.easeOut = reducedMotion;
    return effect;
}

namespace {
// A refused action still carries its id and navigation target; only the enabled flag, binding,
// reason and hint differ. A target being present therefore does not mean the action may run.
SurfaceVisibleActionSafetyContract stageAction(SurfaceVisibleActionID id, bool enabled, SurfaceStage target,
                                               std::string_view reason) {
    SurfaceVisibleActionSafetyContract contract;
    contract.id = id;
    contract.semantics = SurfaceVisibleActionSemantics::localNavigation;
    contract.isEnabled = enabled;
    contract.binding =
        enabled ? SurfaceFoundationBinding::localReady() : SurfaceFoundationBinding::unavailableBinding();
    contract.reason = enabled ? reason : SurfaceVisibleActionSafetyCatalog::kNavigationRefusedReason;
    contract.accessibilityHint = enabled ? SurfaceVisibleActionSafetyCatalog::kLocalNavigationHint
                                         : SurfaceVisibleActionSafetyCatalog::kNavigationRefusedHint;
    contract.navigationTarget = SurfaceVisibleNavigationTarget{SurfaceRequest::request(target)};
    return contract;
}
} // namespace

SurfaceVisibleActionSafetyContract openQuickAction(SurfaceStage stage) {
    // Enabled only in the stage it leads out of. In any other stage the caller still gets a
    // contract, a refused one, unlike `stageAccessibilityOffer`, which can return nothing.
    return stageAction(SurfaceVisibleActionID::axPrimaryActivation, stage == SurfaceStage::presence,
                       SurfaceStage::quick, "辅助功能主要动作打开 Quick");
}

SurfaceVisibleActionSafetyContract openControlCenterAction(SurfaceStage stage) {
    return stageAction(SurfaceVisibleActionID::axNamedOpenControlCenter, stage == SurfaceStage::quick,
                       SurfaceStage::controlCenter, "辅助功能动作打开 Control Center");
}

bool performs(const SurfaceVisibleActionSafetyContract& contract) noexcept {
    using S = SurfaceVisibleActionSemantics;
    // The flag and the binding must agree: an enabled contract whose binding is not executable is
    // refused. The kinds form an allow-list, so a new kind stays refused until it is added here.
    return contract.isEnabled && contract.binding.action == SurfaceActionAvailability::executable &&
           (contract.semantics == S::localNavigation || contract.semantics == S::boundedReadOnly ||
            contract.semantics == S::sessionOnlySelection);
}

std::optional<SurfaceStageAccessibilityOffer> stageAccessibilityOffer(SurfaceStage stage) noexcept {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new stage. The return after the switch covers values outside the enumeration.
    switch (stage) {
    case SurfaceStage::presence: return SurfaceStageAccessibilityOffer{SurfaceStageAccessibilityAction::openQuick, true, {}};
    case SurfaceStage::quick:
        return SurfaceStageAccessibilityOffer{SurfaceStageAccessibilityAction::openControlCenter, false,
                                              product::ProductStrings::source("打开控制中心")};
    case SurfaceStage::hidden:
    case SurfaceStage::controlCenter: return std::nullopt;
    }
    return std::nullopt;
}

// A value outside the enumeration gets the same text as the hidden stage.
std::string_view stageHint(SurfaceStage stage) noexcept {
    switch (stage) {
    case SurfaceStage::hidden: return "当前不可见";
    case SurfaceStage::presence: return "悬停展开完整面板；点击头像打开我的 Tessory";
    case SurfaceStage::quick: return "悬停展开完整面板；移出收起";
    case SurfaceStage::controlCenter: return "鼠标留在面板内保持展开；移出收起；所有页面在本面板内切换";
    }
    return "当前不可见";
}

std::string_view channelText(std::string_view buildChannel) noexcept {
    // An exact match on the release channel's text; any other value, an empty one included, reads
    // as the development build.
    return buildChannel == "正式版" ? "Tessory · 正式版" : "Tessory Dev · 本地开发版";
}

std::string surfaceIdentifier(const boundary::TessoryBoundaryProjection& boundary) {
    // The label is appended as it stands, so an empty one leaves the identifier ending in a dot.
    return "tessory.surface." + boundary.channelLabel;
}

// The order of the tests is the priority, and one call names one dialog. With the quit
// confirmation and the JSON import both open, the answer is `cancelUserQuit` until the caller
// clears that fact. A surface that is not visible answers none, whatever else is set.
SurfaceEscapeAction escapeAction(const SurfaceEscapeFacts& facts) noexcept {
    if (!facts.notchVisible) return SurfaceEscapeAction::none;
    if (facts.quitConfirmationOpen) return SurfaceEscapeAction::cancelUserQuit;
    if (facts.accountAwaitingRemoval) return SurfaceEscapeAction::cancelAccountRemoval;
    if (facts.accountCardExpanded) return SurfaceEscapeAction::collapseAccountCard;
    if (facts.jsonImportPresented) return SurfaceEscapeAction::closeJSONImport;
    return SurfaceEscapeAction::none;
}

bool aiPageVisible(std::string_view page, bool surfaceVisible, SurfaceStage stage,
                   const SurfaceContentTransitionPhase& phase) noexcept {
    using Kind = SurfaceContentTransitionPhase::Kind;
    // Tested along with the stage because the two can differ: with the stage already at the
    // control centre but the phase still stable at another one, the page does not count as
    // visible.
    const bool settledOrIncoming =
        phase.kind == Kind::crossfadingToControlCenter ||
        (phase.kind == Kind::stable && phase.stage == boundary::VisibleSurfaceStage::controlCenter);
    return page == "aiWorkspace" && surfaceVisible && stage == SurfaceStage::controlCenter && settledOrIncoming;
}

bool clearsAccountSwitchTarget(const std::optional<std::string>& target, const AccountSwitchTargetObservation& before,
                               const AccountSwitchTargetObservation& now) {
    if (!target) return false;
    if (now.page != before.page) return true;
    // The seat must have changed to the target; one that showed it in both observations drops
    // nothing. An absent seat cannot match, since the target is known to be set here.
    if (!now.commandLineHost && now.displayedSeat != before.displayedSeat && now.displayedSeat == target) return true;
    // An empty optional does not equal false, so a host whose state becomes unknown keeps the
    // target. Going from running or from unknown to false drops it, unless a switch is in
    // progress.
    return now.hostRunning != before.hostRunning && now.hostRunning == false && !now.switching;
}

SurfaceFocusRestore restoreFocusAnchor(SurfaceStage stage, std::optional<boundary::SurfaceFocusTarget> current,
                                       const std::vector<boundary::SurfaceFocusTarget>& keyboardOrder,
                                       std::optional<boundary::SurfaceFocusTarget> initialFocus) {
    if (stage != SurfaceStage::hidden) return {};
    // An anchor missing from the keyboard order is replaced by the initial focus, which may itself
    // be absent. In both hidden cases the anchor and the reported target are the same.
    if (current && std::find(keyboardOrder.begin(), keyboardOrder.end(), *current) != keyboardOrder.end())
        return {current, current};
    return {initialFocus, initialFocus};
}

} // namespace tessory::app::SurfaceMorphShellRules
