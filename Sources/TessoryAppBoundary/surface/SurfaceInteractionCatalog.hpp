#pragma once
// Per state of the surface: the controls it offers and what each requests,
// whether the panel may take keyboard focus, what Escape and a click outside
// request, where focus goes and in which order it moves, and what the surface
// says to accessibility clients. Only the stage of a state matters here.
// Pure functions over constant data; any thread.
//
// The labels are returned as the catalogue holds them (Simplified Chinese
// source texts); views translate them when they show them.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::boundary {

enum class SurfaceControlAction { expand, collapse, hide };
// One focus target per control action.
enum class SurfaceFocusTarget { expand, collapse, hide };
enum class SurfaceInteractionOrigin { explicitUser, passiveUpdate };
enum class SurfaceAccessibilityRole { group };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceControlAction> {
    static constexpr std::array<std::pair<boundary::SurfaceControlAction, std::string_view>, 3> entries{{
        {boundary::SurfaceControlAction::expand, "expand"},
        {boundary::SurfaceControlAction::collapse, "collapse"},
        {boundary::SurfaceControlAction::hide, "hide"},
    }};
};

template <>
struct RawValueTable<boundary::SurfaceFocusTarget> {
    static constexpr std::array<std::pair<boundary::SurfaceFocusTarget, std::string_view>, 3> entries{{
        {boundary::SurfaceFocusTarget::expand, "expand"},
        {boundary::SurfaceFocusTarget::collapse, "collapse"},
        {boundary::SurfaceFocusTarget::hide, "hide"},
    }};
};

template <>
struct RawValueTable<boundary::SurfaceInteractionOrigin> {
    static constexpr std::array<std::pair<boundary::SurfaceInteractionOrigin, std::string_view>, 2> entries{{
        {boundary::SurfaceInteractionOrigin::explicitUser, "explicitUser"},
        {boundary::SurfaceInteractionOrigin::passiveUpdate, "passiveUpdate"},
    }};
};

template <>
struct RawValueTable<boundary::SurfaceAccessibilityRole> {
    static constexpr std::array<std::pair<boundary::SurfaceAccessibilityRole, std::string_view>, 1> entries{{
        {boundary::SurfaceAccessibilityRole::group, "group"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

struct SurfaceControlDescriptor {
    SurfaceControlAction action = SurfaceControlAction::expand;
    // Name of the system symbol drawn on the control.
    std::string symbolName;
    std::string accessibilityLabel;
    std::string toolTip;

    friend bool operator==(const SurfaceControlDescriptor&, const SurfaceControlDescriptor&) = default;
};

struct SurfaceAccessibilityPolicy {
    bool isIncluded = false;
    SurfaceAccessibilityRole role = SurfaceAccessibilityRole::group;
    std::string label;
    // The name of the current stage.
    std::string value;
    std::vector<SurfaceControlDescriptor> actions;

    // Only an explicit user action on an included surface is announced.
    bool shouldAnnounce(SurfaceInteractionOrigin origin) const noexcept {
        return origin == SurfaceInteractionOrigin::explicitUser && isIncluded;
    }

    friend bool operator==(const SurfaceAccessibilityPolicy&, const SurfaceAccessibilityPolicy&) = default;
};

struct SurfaceInteractionPolicy {
    bool isVisible = false;
    bool isHitTestEnabled = false;
    bool isAccessibilityVisible = false;
    // The panel may become the key window (take keyboard focus).
    bool canBecomeKey = false;
    // A click on the inactive panel acts at once instead of only activating it.
    bool acceptsFirstClick = false;
    bool passiveUpdateMayActivate = false;
    std::optional<SurfaceRequest> escapeRequest;
    std::optional<SurfaceRequest> outsideClickRequest;
    // Where keyboard focus goes when the user brings the surface up.
    std::optional<SurfaceFocusTarget> initialFocus;
    std::vector<SurfaceFocusTarget> keyboardOrder;
    SurfaceAccessibilityPolicy accessibility;

    friend bool operator==(const SurfaceInteractionPolicy&, const SurfaceInteractionPolicy&) = default;
};

class SurfaceControlCatalog {
public:
    SurfaceControlCatalog() = delete;
    static std::vector<SurfaceControlDescriptor> descriptors(const PreviewSurfaceState& state);
};

class SurfaceInteractionCatalog {
public:
    SurfaceInteractionCatalog() = delete;
    static SurfaceInteractionPolicy policy(const PreviewSurfaceState& state);
};

class SurfaceActionMapper {
public:
    SurfaceActionMapper() = delete;
    // What the control sends in that state; nothing where the stage does not offer it.
    static std::optional<SurfaceRequest> request(SurfaceControlAction action,
                                                 const PreviewSurfaceState& state) noexcept;
};

class SurfaceFocusReducer {
public:
    SurfaceFocusReducer() = delete;
    // No focus on an invisible surface; a passive update keeps the current
    // target; a user action moves it to the policy's initial focus.
    static std::optional<SurfaceFocusTarget> resolve(std::optional<SurfaceFocusTarget> current,
                                                     SurfaceInteractionOrigin origin,
                                                     const SurfaceInteractionPolicy& policy) noexcept;
};

} // namespace tessory::boundary
