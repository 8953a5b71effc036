#pragma once
// The product's own vector icons: ninety-nine roles, each a few stroked elements on a
// 24 x 24 grid (origin at the top left, y growing downward), each element with a
// small effect that plays when the icon becomes active and unwinds when it
// stops. Also the mapping from the system symbol names the views used before
// to the roles that replace them. Constant data built once on first use
// (thread-safe); any thread. Draws nothing.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary {

enum class TessoryIconRole {
    app,
    arrowDown,
    arrowUp,
    arrowUpRight,
    badge,
    badgeCheck,
    ban,
    calendarAlert,
    camera,
    chartPie,
    chatgpt,
    check,
    chevronDown,
    chevronLeft,
    chevronRight,
    chevronUp,
    circleAlert,
    circleArrowDown,
    circleArrowUp,
    circleCheck,
    circleHelp,
    circleMinus,
    circlePause,
    circlePlay,
    circleUserRound,
    circleX,
    clipboard,
    clipboardList,
    clock,
    clockAlert,
    cloud,
    cloudDrizzle,
    cloudFog,
    cloudLightning,
    cloudRain,
    cloudSnow,
    cloudSun,
    contrast,
    copy,
    crown,
    ellipsis,
    eyeOff,
    file,
    folder,
    folderPlus,
    gift,
    hand,
    hardDrive,
    hash,
    hexagon,
    history,
    idCard,
    image,
    inbox,
    info,
    languages,
    layoutGrid,
    lifeBuoy,
    listChecks,
    listFilter,
    listRectangle,
    lock,
    lockOpen,
    logOut,
    mail,
    messagesSquare,
    music,
    newspaper,
    octagonAlert,
    octagonX,
    panelsTopLeft,
    pencil,
    play,
    plus,
    power,
    puzzle,
    refreshCw,
    search,
    send,
    settings,
    shield,
    skipBack,
    skipForward,
    slidersHorizontal,
    sparkle,
    sparkles,
    star,
    stickyNote,
    sun,
    terminal,
    trash2,
    triangleAlert,
    trophy,
    userRound,
    userRoundCheck,
    userRoundKey,
    users,
    x,
    zap,
};

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::TessoryIconRole> {
    static constexpr std::array<std::pair<boundary::TessoryIconRole, std::string_view>, 99> entries{{
        {boundary::TessoryIconRole::app, "app"},
        {boundary::TessoryIconRole::arrowDown, "arrow-down"},
        {boundary::TessoryIconRole::arrowUp, "arrow-up"},
        {boundary::TessoryIconRole::arrowUpRight, "arrow-up-right"},
        {boundary::TessoryIconRole::badge, "badge"},
        {boundary::TessoryIconRole::badgeCheck, "badge-check"},
        {boundary::TessoryIconRole::ban, "ban"},
        {boundary::TessoryIconRole::calendarAlert, "calendar-alert"},
        {boundary::TessoryIconRole::camera, "camera"},
        {boundary::TessoryIconRole::chartPie, "chart-pie"},
        {boundary::TessoryIconRole::chatgpt, "chatgpt"},
        {boundary::TessoryIconRole::check, "check"},
        {boundary::TessoryIconRole::chevronDown, "chevron-down"},
        {boundary::TessoryIconRole::chevronLeft, "chevron-left"},
        {boundary::TessoryIconRole::chevronRight, "chevron-right"},
        {boundary::TessoryIconRole::chevronUp, "chevron-up"},
        {boundary::TessoryIconRole::circleAlert, "circle-alert"},
        {boundary::TessoryIconRole::circleArrowDown, "circle-arrow-down"},
        {boundary::TessoryIconRole::circleArrowUp, "circle-arrow-up"},
        {boundary::TessoryIconRole::circleCheck, "circle-check"},
        {boundary::TessoryIconRole::circleHelp, "circle-help"},
        {boundary::TessoryIconRole::circleMinus, "circle-minus"},
        {boundary::TessoryIconRole::circlePause, "circle-pause"},
        {boundary::TessoryIconRole::circlePlay, "circle-play"},
        {boundary::TessoryIconRole::circleUserRound, "circle-user-round"},
        {boundary::TessoryIconRole::circleX, "circle-x"},
        {boundary::TessoryIconRole::clipboard, "clipboard"},
        {boundary::TessoryIconRole::clipboardList, "clipboard-list"},
        {boundary::TessoryIconRole::clock, "clock"},
        {boundary::TessoryIconRole::clockAlert, "clock-alert"},
        {boundary::TessoryIconRole::cloud, "cloud"},
        {boundary::TessoryIconRole::cloudDrizzle, "cloud-drizzle"},
        {boundary::TessoryIconRole::cloudFog, "cloud-fog"},
        {boundary::TessoryIconRole::cloudLightning, "cloud-lightning"},
        {boundary::TessoryIconRole::cloudRain, "cloud-rain"},
        {boundary::TessoryIconRole::cloudSnow, "cloud-snow"},
        {boundary::TessoryIconRole::cloudSun, "cloud-sun"},
        {boundary::TessoryIconRole::contrast, "contrast"},
        {boundary::TessoryIconRole::copy, "copy"},
        {boundary::TessoryIconRole::crown, "crown"},
        {boundary::TessoryIconRole::ellipsis, "ellipsis"},
        {boundary::TessoryIconRole::eyeOff, "eye-off"},
        {boundary::TessoryIconRole::file, "file"},
        {boundary::TessoryIconRole::folder, "folder"},
        {boundary::TessoryIconRole::folderPlus, "folder-plus"},
        {boundary::TessoryIconRole::gift, "gift"},
        {boundary::TessoryIconRole::hand, "hand"},
        {boundary::TessoryIconRole::hardDrive, "hard-drive"},
        {boundary::TessoryIconRole::hash, "hash"},
        {boundary::TessoryIconRole::hexagon, "hexagon"},
        {boundary::TessoryIconRole::history, "history"},
        {boundary::TessoryIconRole::idCard, "id-card"},
        {boundary::TessoryIconRole::image, "image"},
        {boundary::TessoryIconRole::inbox, "inbox"},
        {boundary::TessoryIconRole::info, "info"},
        {boundary::TessoryIconRole::languages, "languages"},
        {boundary::TessoryIconRole::layoutGrid, "layout-grid"},
        {boundary::TessoryIconRole::lifeBuoy, "life-buoy"},
        {boundary::TessoryIconRole::listChecks, "list-checks"},
        {boundary::TessoryIconRole::listFilter, "list-filter"},
        {boundary::TessoryIconRole::listRectangle, "list-rectangle"},
        {boundary::TessoryIconRole::lock, "lock"},
        {boundary::TessoryIconRole::lockOpen, "lock-open"},
        {boundary::TessoryIconRole::logOut, "log-out"},
        {boundary::TessoryIconRole::mail, "mail"},
        {boundary::TessoryIconRole::messagesSquare, "messages-square"},
        {boundary::TessoryIconRole::music, "music"},
        {boundary::TessoryIconRole::newspaper, "newspaper"},
        {boundary::TessoryIconRole::octagonAlert, "octagon-alert"},
        {boundary::TessoryIconRole::octagonX, "octagon-x"},
        {boundary::TessoryIconRole::panelsTopLeft, "panels-top-left"},
        {boundary::TessoryIconRole::pencil, "pencil"},
        {boundary::TessoryIconRole::play, "play"},
        {boundary::TessoryIconRole::plus, "plus"},
        {boundary::TessoryIconRole::power, "power"},
        {boundary::TessoryIconRole::puzzle, "puzzle"},
        {boundary::TessoryIconRole::refreshCw, "refresh-cw"},
        {boundary::TessoryIconRole::search, "search"},
        {boundary::TessoryIconRole::send, "send"},
        {boundary::TessoryIconRole::settings, "settings"},
        {boundary::TessoryIconRole::shield, "shield"},
        {boundary::TessoryIconRole::skipBack, "skip-back"},
        {boundary::TessoryIconRole::skipForward, "skip-forward"},
        {boundary::TessoryIconRole::slidersHorizontal, "sliders-horizontal"},
        {boundary::TessoryIconRole::sparkle, "sparkle"},
        {boundary::TessoryIconRole::sparkles, "sparkles"},
        {boundary::TessoryIconRole::star, "star"},
        {boundary::TessoryIconRole::stickyNote, "sticky-note"},
        {boundary::TessoryIconRole::sun, "sun"},
        {boundary::TessoryIconRole::terminal, "terminal"},
        {boundary::TessoryIconRole::trash2, "trash-2"},
        {boundary::TessoryIconRole::triangleAlert, "triangle-alert"},
        {boundary::TessoryIconRole::trophy, "trophy"},
        {boundary::TessoryIconRole::userRound, "user-round"},
        {boundary::TessoryIconRole::userRoundCheck, "user-round-check"},
        {boundary::TessoryIconRole::userRoundKey, "user-round-key"},
        {boundary::TessoryIconRole::users, "users"},
        {boundary::TessoryIconRole::x, "x"},
        {boundary::TessoryIconRole::zap, "zap"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// The role that replaces a system symbol name (whole name, case-sensitive), or
// nothing for a name it does not know.
std::optional<TessoryIconRole> legacySymbol(std::string_view symbolName) noexcept;

// The role that draws a system symbol name: its own, else that of the name
// without its ".fill" (the picture is the same, filled or not), else nothing.
std::optional<TessoryIconRole> symbolRole(std::string_view symbolName) noexcept;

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
    static constexpr TessoryIconCommand cubic(double x1, double y1, double x2, double y2, double x, double y) noexcept {
        return {Kind::cubic, x1, y1, x2, y2, x, y};
    }
    static constexpr TessoryIconCommand close() noexcept { return {}; }

    friend bool operator==(const TessoryIconCommand&, const TessoryIconCommand&) = default;
};

enum class TessoryIconEffect { fill, fade, gear, scalePop, nudge, spin, shake, handleLift };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::TessoryIconEffect> {
    static constexpr std::array<std::pair<boundary::TessoryIconEffect, std::string_view>, 8> entries{{
        {boundary::TessoryIconEffect::fill, "fill"},
        {boundary::TessoryIconEffect::fade, "fade"},
        {boundary::TessoryIconEffect::gear, "gear"},
        {boundary::TessoryIconEffect::scalePop, "scalePop"},
        {boundary::TessoryIconEffect::nudge, "nudge"},
        {boundary::TessoryIconEffect::spin, "spin"},
        {boundary::TessoryIconEffect::shake, "shake"},
        {boundary::TessoryIconEffect::handleLift, "handleLift"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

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
