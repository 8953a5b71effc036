/*
 * Derives from a surface's stage alone which controls it offers, how its panel takes input and
 * what each control requests. The policy carries the descriptor list for accessibility, and focus
 * resolution reads the policy's visibility and initial focus. The descriptors, the keyboard order
 * and the action mapper each spell out the stages separately, so a control added to or removed
 * from a stage has to be changed in all three.
 */
#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"

namespace tessory::boundary {

namespace {

// One text serves as both the accessibility label and the tool tip.
SurfaceControlDescriptor control(SurfaceControlAction action, const char* symbol, const char* label) {
    return {action, symbol, label, label};
}

} // namespace

std::vector<SurfaceControlDescriptor> SurfaceControlCatalog::descriptors(const PreviewSurfaceState& state) {
    // The labels read: expand to Quick, hide the surface, collapse to Presence,
    // open Control Center, collapse to Quick.
    switch (state.stage) {
    case SurfaceStage::hidden: return {};
    case SurfaceStage::presence:
        return {control(SurfaceControlAction::expand, "chevron.down", "展开到 Quick"),
                control(SurfaceControlAction::hide, "eye.slash", "隐藏 Tessory Surface")};
    case SurfaceStage::quick:
        // Listed in the same order as the quick policy's keyboardOrder: collapse, expand, hide.
        return {control(SurfaceControlAction::collapse, "chevron.up", "收起到 Presence"),
                control(SurfaceControlAction::expand, "rectangle.3.group", "打开 Control Center"),
                control(SurfaceControlAction::hide, "eye.slash", "隐藏 Tessory Surface")};
    case SurfaceStage::controlCenter:
        return {control(SurfaceControlAction::collapse, "chevron.up", "收起到 Quick"),
                control(SurfaceControlAction::hide, "eye.slash", "隐藏 Tessory Surface")};
    }
    return {};
}

SurfaceInteractionPolicy SurfaceInteractionCatalog::policy(const PreviewSurfaceState& state) {
    SurfaceInteractionPolicy policy;
    policy.accessibility.role = SurfaceAccessibilityRole::group;
    policy.accessibility.label = "Tessory Surface";
    policy.accessibility.actions = SurfaceControlCatalog::descriptors(state);
    switch (state.stage) {
    // Returns before the shared flags below are set, so a hidden surface keeps their false
    // defaults and has neither requests nor focus targets.
    case SurfaceStage::hidden: policy.accessibility.value = "Hidden"; return policy;
    // Presence cannot become key, and it keeps the empty initial focus and keyboard order.
    case SurfaceStage::presence:
        policy.escapeRequest = SurfaceRequest::hide();
        policy.accessibility.value = "Presence";
        break;
    case SurfaceStage::quick:
        policy.canBecomeKey = true;
        policy.escapeRequest = SurfaceRequest::collapse();
        policy.outsideClickRequest = SurfaceRequest::request(SurfaceStage::presence);
        policy.initialFocus = SurfaceFocusTarget::collapse;
        policy.keyboardOrder = {SurfaceFocusTarget::collapse, SurfaceFocusTarget::expand, SurfaceFocusTarget::hide};
        policy.accessibility.value = "Quick";
        break;
    case SurfaceStage::controlCenter:
        policy.canBecomeKey = true;
        policy.escapeRequest = SurfaceRequest::collapse();
        // An outside click names its stage, so control center goes straight to presence, while
        // Escape sends the same collapse request as the collapse control.
        policy.outsideClickRequest = SurfaceRequest::request(SurfaceStage::presence);
        policy.initialFocus = SurfaceFocusTarget::collapse;
        policy.keyboardOrder = {SurfaceFocusTarget::collapse, SurfaceFocusTarget::hide};
        policy.accessibility.value = "Control Center";
        break;
    }
    policy.isVisible = true;
    policy.isHitTestEnabled = true;
    policy.isAccessibilityVisible = true;
    policy.acceptsFirstClick = true;
    policy.accessibility.isIncluded = true;
    return policy;
}

std::optional<SurfaceRequest> SurfaceActionMapper::request(SurfaceControlAction action,
                                                           const PreviewSurfaceState& state) noexcept {
    const SurfaceStage stage = state.stage;
    if (stage == SurfaceStage::hidden) return std::nullopt;
    switch (action) {
    case SurfaceControlAction::expand:
        // Control center is the last stage to expand to, and its descriptors offer no expand
        // control.
        if (stage == SurfaceStage::controlCenter) return std::nullopt;
        return SurfaceRequest::expand();
    case SurfaceControlAction::collapse:
        if (stage == SurfaceStage::presence) return std::nullopt;
        return SurfaceRequest::collapse();
    case SurfaceControlAction::hide: return SurfaceRequest::hide();
    }
    return std::nullopt;
}

std::optional<SurfaceFocusTarget> SurfaceFocusReducer::resolve(std::optional<SurfaceFocusTarget> current,
                                                               SurfaceInteractionOrigin origin,
                                                               const SurfaceInteractionPolicy& policy) noexcept {
    if (!policy.isVisible) return std::nullopt;
    if (origin == SurfaceInteractionOrigin::passiveUpdate) return current;
    // May clear the focus: in presence the policy has no initial focus, so an explicit action
    // there yields nothing even when current was set.
    return policy.initialFocus;
}

} // namespace tessory::boundary
