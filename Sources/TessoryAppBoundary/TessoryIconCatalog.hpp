#pragma once
// The product's own vector icons: fifty roles, each a few stroked elements on a
// 24 x 24 grid (origin at the top left, y growing downward), each element with a
// small effect that plays when the icon becomes active and unwinds when it
// stops. Also the mapping from the system symbol names the views used before
// to the roles that replace them. Constant data built once on first use
// (thread-safe); any thread. Draws nothing.

#include "TessoryAppBoundary/SurfaceRawValue.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary {

enum class TessoryIconRole {
    badgeCheck, ban, chartPie, check, chevronDown, chevronLeft, chevronRight, chevronUp,
    circleAlert, circleCheck, circleHelp, circleMinus, circleUserRound, circleX, clipboard, clipboardList,
    clock, clockAlert, copy, crown, ellipsis, eyeOff, file, folder,
    folderPlus, hand, hardDrive, hexagon, image, inbox, info, lifeBuoy,
    listChecks, octagonAlert, octagonX, panelsTopLeft, plus, power, puzzle, refreshCw,
    search, send, settings, trash2, triangleAlert, userRound, userRoundCheck, users,
    x, zap,
};

template <>
struct SurfaceRawValueTable<TessoryIconRole> {
    static constexpr std::array<std::pair<TessoryIconRole, std::string_view>, 50> entries{{
        {TessoryIconRole::badgeCheck, "badge-check"},
        {TessoryIconRole::ban, "ban"},
        {TessoryIconRole::chartPie, "chart-pie"},
        {TessoryIconRole::check, "check"},
        {TessoryIconRole::chevronDown, "chevron-down"},
        {TessoryIconRole::chevronLeft, "chevron-left"},
        {TessoryIconRole::chevronRight, "chevron-right"},
        {TessoryIconRole::chevronUp, "chevron-up"},
        {TessoryIconRole::circleAlert, "circle-alert"},
        {TessoryIconRole::circleCheck, "circle-check"},
        {TessoryIconRole::circleHelp, "circle-help"},
        {TessoryIconRole::circleMinus, "circle-minus"},
        {TessoryIconRole::circleUserRound, "circle-user-round"},
        {TessoryIconRole::circleX, "circle-x"},
        {TessoryIconRole::clipboard, "clipboard"},
        {TessoryIconRole::clipboardList, "clipboard-list"},
        {TessoryIconRole::clock, "clock"},
        {TessoryIconRole::clockAlert, "clock-alert"},
        {TessoryIconRole::copy, "copy"},
        {TessoryIconRole::crown, "crown"},
        {TessoryIconRole::ellipsis, "ellipsis"},
        {TessoryIconRole::eyeOff, "eye-off"},
        {TessoryIconRole::file, "file"},
        {TessoryIconRole::folder, "folder"},
        {TessoryIconRole::folderPlus, "folder-plus"},
        {TessoryIconRole::hand, "hand"},
        {TessoryIconRole::hardDrive, "hard-drive"},
        {TessoryIconRole::hexagon, "hexagon"},
        {TessoryIconRole::image, "image"},
        {TessoryIconRole::inbox, "inbox"},
        {TessoryIconRole::info, "info"},
        {TessoryIconRole::lifeBuoy, "life-buoy"},
        {TessoryIconRole::listChecks, "list-checks"},
        {TessoryIconRole::octagonAlert, "octagon-alert"},
        {TessoryIconRole::octagonX, "octagon-x"},
        {TessoryIconRole::panelsTopLeft, "panels-top-left"},
        {TessoryIconRole::plus, "plus"},
        {TessoryIconRole::power, "power"},
        {TessoryIconRole::puzzle, "puzzle"},
        {TessoryIconRole::refreshCw, "refresh-cw"},
        {TessoryIconRole::search, "search"},
        {TessoryIconRole::send, "send"},
        {TessoryIconRole::settings, "settings"},
        {TessoryIconRole::trash2, "trash-2"},
        {TessoryIconRole::triangleAlert, "triangle-alert"},
        {TessoryIconRole::userRound, "user-round"},
        {TessoryIconRole::userRoundCheck, "user-round-check"},
        {TessoryIconRole::users, "users"},
        {TessoryIconRole::x, "x"},
        {TessoryIconRole::zap, "zap"},
    }};
};

// The role that replaces a system symbol name (whole name, case-sensitive), or
// nothing for a name it does not know.
std::optional<TessoryIconRole> legacySymbol(std::string_view symbolName) noexcept;

// One drawing command in grid coordinates.
struct TessoryIconCommand {
    enum class Kind { move, line, cubic, close };

    Kind kind = Kind::close;
    // move and line use (x, y); cubic uses all six: control points (x1, y1) and
    // (x2, y2), then the end point (x, y); close uses none (all 0).
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double x = 0;
    double y = 0;

    static constexpr TessoryIconCommand move(double x, double y) noexcept { return {Kind::move, 0, 0, 0, 0, x, y}; }
    static constexpr TessoryIconCommand line(double x, double y) noexcept { return {Kind::line, 0, 0, 0, 0, x, y}; }
    static constexpr TessoryIconCommand cubic(double x1, double y1, double x2, double y2, double x,
                                              double y) noexcept {
        return {Kind::cubic, x1, y1, x2, y2, x, y};
    }
    static constexpr TessoryIconCommand close() noexcept { return {}; }

    friend bool operator==(const TessoryIconCommand&, const TessoryIconCommand&) = default;
};

enum class TessoryIconEffect { fill, fade, gear, scalePop, nudge, spin, shake, handleLift };

template <>
struct SurfaceRawValueTable<TessoryIconEffect> {
    static constexpr std::array<std::pair<TessoryIconEffect, std::string_view>, 8> entries{{
        {TessoryIconEffect::fill, "fill"},
        {TessoryIconEffect::fade, "fade"},
        {TessoryIconEffect::gear, "gear"},
        {TessoryIconEffect::scalePop, "scalePop"},
        {TessoryIconEffect::nudge, "nudge"},
        {TessoryIconEffect::spin, "spin"},
        {TessoryIconEffect::shake, "shake"},
        {TessoryIconEffect::handleLift, "handleLift"},
    }};
};

struct TessoryIconElement {
    std::vector<TessoryIconCommand> commands;
    // Belongs to the icon's secondary layer.
    bool secondary = false;
    TessoryIconEffect effect = TessoryIconEffect::fade;
    // Seconds after activation before the element moves; valid from 0 to 0.4.
    double delay = 0;
    // Grid units, used by `nudge`.
    double translationX = 0;
    double translationY = 0;
    // Degrees, used by `gear`.
    double rotation = 0;

    // A finite delay from 0 to 0.4 and finite translations and rotation.
    bool hasValidMotion() const noexcept;

    friend bool operator==(const TessoryIconElement&, const TessoryIconElement&) = default;
};

struct TessoryIconDefinition {
    TessoryIconRole role = TessoryIconRole::check;
    // SHA-256 of the artwork the geometry describes, 64 lower-case hexadecimal
    // digits; provenance only, nothing checks it.
    std::string sourceSHA256;
    // Drawn in order.
    std::vector<TessoryIconElement> elements;

    friend bool operator==(const TessoryIconDefinition&, const TessoryIconDefinition&) = default;
};

class TessoryIconCatalog {
public:
    TessoryIconCatalog() = delete;

    // Every role has one.
    static const TessoryIconDefinition& definition(TessoryIconRole role);
};

} // namespace tessory::boundary
