#pragma once
// Which content layer the surface shows, the phase of the cross-fade between
// the compact and the expanded content, and the open section of the settings
// page. Plain values with their raw texts; any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>

namespace tessory::app {

enum class SurfaceContentMode {
    nook, // the normal content
    tray, // the file tray, while a file drag is over the panel
};

enum class ProductSettingsSection { panel, appearance, modules, system };

struct SurfaceContentTransitionPhase {
    enum class Kind { stable, crossfadingToControlCenter, crossfadingFromControlCenter, revealingQuick };

    Kind kind = Kind::stable;
    // The stage shown (stable), faded from (to the control centre) or faded to
    // (from the control centre); unused for revealingQuick.
    boundary::VisibleSurfaceStage stage = boundary::VisibleSurfaceStage::presence;

    static SurfaceContentTransitionPhase stable(boundary::VisibleSurfaceStage stage) { return {Kind::stable, stage}; }
    static SurfaceContentTransitionPhase toControlCenter(boundary::VisibleSurfaceStage from) {
        return {Kind::crossfadingToControlCenter, from};
    }
    static SurfaceContentTransitionPhase fromControlCenter(boundary::VisibleSurfaceStage to) {
        return {Kind::crossfadingFromControlCenter, to};
    }
    static SurfaceContentTransitionPhase revealingQuick() { return {Kind::revealingQuick}; }

    friend bool operator==(const SurfaceContentTransitionPhase& left, const SurfaceContentTransitionPhase& right) {
        if (left.kind != right.kind) return false;
        return left.kind == Kind::revealingQuick || left.stage == right.stage;
    }
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::SurfaceContentMode> {
    static constexpr std::array<std::pair<app::SurfaceContentMode, std::string_view>, 2> entries{{
        {app::SurfaceContentMode::nook, "nook"},
        {app::SurfaceContentMode::tray, "tray"},
    }};
};

template <>
struct RawValueTable<app::ProductSettingsSection> {
    static constexpr std::array<std::pair<app::ProductSettingsSection, std::string_view>, 4> entries{{
        {app::ProductSettingsSection::panel, "panel"},
        {app::ProductSettingsSection::appearance, "appearance"},
        {app::ProductSettingsSection::modules, "modules"},
        {app::ProductSettingsSection::system, "system"},
    }};
};

} // namespace tessory::platform
