#pragma once
// The shell body's own decisions: its lengths (the home page sits closer to
// the edges than every other page), when icons in the compact strip may move,
// the hover effect, the stage actions offered to assistive technologies and
// the gate they pass, the surface's accessible texts, which open dialog an
// Escape closes, and the keyboard focus anchor after a stage change.
//
// Pure functions over values; any thread. The views and the shell's QML
// bridge bind to the answers.

#include "Surface/base/PreviewSurfaceContent.hpp"
#include "Surface/shell/SurfaceVisibleActionSafety.hpp"

#include "TessoryAppBoundary/codec/TessoryBoundaryProjection.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct ShellSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const ShellSize&, const ShellSize&) = default;
};

// The lengths of the shell body for one page.
struct SurfaceShellMetrics {
    ShellSize fullContent;   // the content area inside the shell's paddings
    double layerHeight = 0;  // the inner stack: full content height + 5 (home) or 10
    double outerPadding = 0; // horizontal padding of the whole body: 5 (home) or 10
    double expandedTopPadding = 0;
    ShellSize fallback;      // the final frame the glass follows
};

struct SurfaceShellMetricsFacts {
    bool isHome = false;
    ShellSize expandedSurface;      // the model's expanded size
    double compactSurfaceWidth = 0; // the compact budget's surface width
    double maximumSurfaceWidth = 0;
    double screenEdgeContentInset = 0;
};

struct SurfaceHoverEffect {
    double scale = 1;
    double brightness = 0;
    double animationSeconds = 0.18;
    bool easeOut = false; // ease-in-out otherwise
};

// Which open dialog an Escape closes, first match wins.
enum class SurfaceEscapeAction { none, cancelUserQuit, cancelAccountRemoval, collapseAccountCard, closeJSONImport };

struct SurfaceEscapeFacts {
    bool notchVisible = false;
    bool quitConfirmationOpen = false;
    bool accountAwaitingRemoval = false;
    bool accountCardExpanded = false;
    bool jsonImportPresented = false;
};

struct SurfaceFocusRestore {
    std::optional<boundary::SurfaceFocusTarget> anchor; // the anchor afterwards
    std::optional<boundary::SurfaceFocusTarget> reported;
};

// What the account switch target is dropped on.
struct AccountSwitchTargetObservation {
    std::string page;
    std::optional<std::string> displayedSeat; // the seat the desktop application shows
    std::optional<bool> hostRunning;          // absent: not known
    bool switching = false;
    // On the command line the login is shown the moment the switch writes
    // it, so the seat shown says nothing the hand-over notice has not.
    bool commandLineHost = false;

    friend bool operator==(const AccountSwitchTargetObservation&, const AccountSwitchTargetObservation&) = default;
};

namespace SurfaceMorphShellRules {

inline constexpr std::string_view kHomePage = "home";

SurfaceShellMetrics metrics(const SurfaceShellMetricsFacts& facts) noexcept;

// The compact layer's fixed height: the 11-point line height, at least 18.
double compactLayerHeight(double lineHeight) noexcept;

// Icons in the compact strip move in every phase but a settled or incoming
// control centre.
bool compactIconMotionAllowed(const SurfaceContentTransitionPhase& phase) noexcept;

// Scale 1.008 at the top while hovered and motion is not reduced; brightness
// +0.025 while hovered either way.
SurfaceHoverEffect hoverEffect(bool hoverActive, bool reducedMotion) noexcept;

// The two assistive stage actions: open Quick from presence, open the control
// centre from Quick.
SurfaceVisibleActionSafetyContract openQuickAction(boundary::SurfaceStage stage);
SurfaceVisibleActionSafetyContract openControlCenterAction(boundary::SurfaceStage stage);

// Whether a contract lets the shell perform a request: enabled, executable,
// and of a local, bounded read-only or session-only kind.
bool performs(const SurfaceVisibleActionSafetyContract& contract) noexcept;

// What the surface's content offers an assistive technology in a stage: in
// presence its default action opens Quick; in Quick one named action opens
// the control centre; hidden and in the control centre nothing at all.
enum class SurfaceStageAccessibilityAction { openQuick, openControlCenter };
struct SurfaceStageAccessibilityOffer {
    SurfaceStageAccessibilityAction action = SurfaceStageAccessibilityAction::openQuick;
    // The platform's default (press) action; otherwise a named one.
    bool isDefault = false;
    // The named action's Chinese source text; empty for the default action.
    std::string_view name;

    friend bool operator==(const SurfaceStageAccessibilityOffer&, const SurfaceStageAccessibilityOffer&) = default;
};
std::optional<SurfaceStageAccessibilityOffer> stageAccessibilityOffer(boundary::SurfaceStage stage) noexcept;

// The stage hint (Chinese source text) and the channel text of the surface's
// accessible value.
std::string_view stageHint(boundary::SurfaceStage stage) noexcept;
std::string_view channelText(std::string_view buildChannel) noexcept;
// The surface's identifier: "tessory.surface." and the boundary's channel label.
std::string surfaceIdentifier(const boundary::TessoryBoundaryProjection& boundary);

SurfaceEscapeAction escapeAction(const SurfaceEscapeFacts& facts) noexcept;

// The AI page polls only while it is the visible, settled or incoming control
// centre page.
bool aiPageVisible(std::string_view page, bool surfaceVisible, boundary::SurfaceStage stage,
                   const SurfaceContentTransitionPhase& phase) noexcept;

// Whether the change from `before` to `now` drops the switch target: the page
// changed; the displayed seat became the target; the desktop host stopped
// (became false, not unknown) outside a switch.
bool clearsAccountSwitchTarget(const std::optional<std::string>& target, const AccountSwitchTargetObservation& before,
                               const AccountSwitchTargetObservation& now);

// After a stage change: a visible stage clears the anchor; a hidden one keeps
// an anchor of its keyboard order or falls back to its initial focus.
SurfaceFocusRestore restoreFocusAnchor(boundary::SurfaceStage stage,
                                       std::optional<boundary::SurfaceFocusTarget> current,
                                       const std::vector<boundary::SurfaceFocusTarget>& keyboardOrder,
                                       std::optional<boundary::SurfaceFocusTarget> initialFocus);

} // namespace SurfaceMorphShellRules

} // namespace tessory::app
