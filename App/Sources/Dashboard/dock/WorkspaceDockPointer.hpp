#pragma once
// The launcher dock's geometry and its hover: where each icon sits in the
// dock, which icon the pointer is over, and how every icon is drawn for that.
//
// The dock is a row of 52-point icon buttons (pinned applications, then
// suggestions) 8 points apart, inset 4 at the sides and 10 at the bottom of
// its 68-point band, with the add button at the trailing end. The hover
// target of an icon is the disc inscribed in its 52-point frame, never the
// frame's corners, and only inside the dock's viewport (the dock less the
// add button's 64 trailing points). Hover is all or nothing: the hovered icon
// grows by 1.15 about its bottom centre and lifts by 1 point, its neighbours
// do not move; reduced motion keeps the gloss ring and drops the growth.
//
// `WorkspaceDockPointer` keeps the frames and the viewport (set by the view,
// never published) and the hovered identifier, which changes only when the
// pointer enters or leaves an icon, so the dock redraws only then.
// Pure values; GUI thread for the pointer object, any thread for the rest.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceDockFrame {
    std::string id;
    foundation::WorkspaceRect frame;

    friend bool operator==(const WorkspaceDockFrame&, const WorkspaceDockFrame&) = default;
};

// Whether `point` lies on the disc inscribed in `frame`, its edge included:
// a round button takes the pointer there and never at its frame's corners.
bool workspaceInscribedDiscContains(const foundation::WorkspaceRect& frame, foundation::WorkspacePoint point) noexcept;

// Whether the dock's icon strip clips its icons at its ends: only a strip
// that scrolls, and only while the add button stands beside it (without the
// button a hovered icon may grow past the strip's ends).
constexpr bool workspaceDockStripClips(bool scrolls, bool showsAddButton) noexcept {
    return scrolls && showsAddButton;
}

// The icon whose inscribed disc holds `point` inside `viewport` (half-open
// rectangle edges, the null viewport holds nothing), the first in order.
std::optional<std::string> workspaceDockHitTest(const std::vector<WorkspaceDockFrame>& frames,
                                                const foundation::WorkspaceRect& viewport,
                                                std::optional<foundation::WorkspacePoint> point);

// Merges reported frames: a later frame for the same identifier wins.
void reduceWorkspaceDockFrames(std::vector<WorkspaceDockFrame>& frames, const std::vector<WorkspaceDockFrame>& next);
// A later viewport replaces the current one unless it is the null rectangle.
foundation::WorkspaceRect reduceWorkspaceDockViewport(const foundation::WorkspaceRect& current,
                                                      const foundation::WorkspaceRect& next) noexcept;

class WorkspaceDockPointer {
public:
    void setFrames(std::vector<WorkspaceDockFrame> frames) { frames_ = std::move(frames); }
    void setViewport(foundation::WorkspaceRect viewport) noexcept { viewport_ = viewport; }
    const std::vector<WorkspaceDockFrame>& frames() const noexcept { return frames_; }
    const foundation::WorkspaceRect& viewport() const noexcept { return viewport_; }

    // The pointer at `point` (nothing: it left, or the dock may not be
    // hovered now). True when the hovered icon changed.
    bool update(std::optional<foundation::WorkspacePoint> point);
    const std::optional<std::string>& hoveredID() const noexcept { return hoveredID_; }

private:
    std::vector<WorkspaceDockFrame> frames_;
    foundation::WorkspaceRect viewport_ = foundation::WorkspaceRect::null();
    std::optional<std::string> hoveredID_;
};

// How one icon's artwork is drawn.
struct WorkspaceDockArtworkLook {
    double scale = 1;            // about the bottom centre
    double lift = 0;             // vertical offset, negative is up
    double opacity = 1;          // the icon's, 0.5 for a suggestion
    double glossOpacity = 0;     // the light ring
    bool glossDiagonal = false;  // top-leading to bottom-trailing, else leading to bottom
    bool showsBadge = false;     // the suggestion's plus
    // The badge's symbol and its size in points (bold).
    static constexpr const char* kBadgeSymbol = "plus";
    static constexpr double kBadgeSymbolSize = 9;
    double runningOpacity = 0;   // the green dot
    double runningScale = 0.55;
    double animationSeconds = 0.19; // 0: changes are not animated

    friend bool operator==(const WorkspaceDockArtworkLook&, const WorkspaceDockArtworkLook&) = default;
};

struct WorkspaceDockArtworkFacts {
    bool highlighted = false;  // hovered, and the dock is enabled
    bool suggested = false;
    bool running = false;
    bool reduced = false;      // reduced motion
};
WorkspaceDockArtworkLook workspaceDockArtworkLook(const WorkspaceDockArtworkFacts& facts) noexcept;

// How the artwork's parts are drawn inside its 44-point disc (origin at
// the disc's top-left). The application image is fitted to the disc keeping
// its aspect, enlarged about the centre by `scale` (1.2 in the dock, 1 where
// it is only fitted) and clipped to the disc, so a square icon fills the
// circle and never shows its corners.
inline constexpr double kWorkspaceDockDiscSize = 44;
inline constexpr double kWorkspaceDockImageFill = 1.2;
foundation::WorkspaceRect workspaceDockImageRect(double imageWidth, double imageHeight, double side,
                                                 double scale) noexcept;

// The gloss ring: a 1.4-wide circle border whose gradient (white 0.8, white
// 0.16, clear) runs from the leading edge to the bottom at rest and from the
// top-leading to the bottom-trailing corner when highlighted; `turn` is how
// far between the two the ring is (0 at rest, 1 highlighted), so the ring
// turns as it fades in or out.
struct WorkspaceDockGlossLine {
    foundation::WorkspacePoint start;
    foundation::WorkspacePoint end;
    friend bool operator==(const WorkspaceDockGlossLine&, const WorkspaceDockGlossLine&) = default;
};
struct WorkspaceDockGlossStop {
    double position = 0;
    double whiteOpacity = 0;
    friend bool operator==(const WorkspaceDockGlossStop&, const WorkspaceDockGlossStop&) = default;
};
inline constexpr double kWorkspaceDockGlossWidth = 1.4;
WorkspaceDockGlossLine workspaceDockGlossLine(double turn, double side) noexcept;
std::vector<WorkspaceDockGlossStop> workspaceDockGlossStops();

// The running dot: 5 points, green, with a green glow of radius 2 at 0.55.
inline constexpr double kWorkspaceDockRunningDotSize = 5;
inline constexpr double kWorkspaceDockRunningGlowRadius = 2;
inline constexpr double kWorkspaceDockRunningGlowOpacity = 0.55;

// The press feedback of an icon button: scale and brightness.
struct WorkspaceDockPressLook {
    double scale = 1;
    double brightness = 0;
    friend bool operator==(const WorkspaceDockPressLook&, const WorkspaceDockPressLook&) = default;
};
WorkspaceDockPressLook workspaceDockPressLook(bool pressed, bool reduced) noexcept;
// The press springs to each new look with this response and damping.
inline constexpr double kWorkspaceDockPressResponse = 0.26;
inline constexpr double kWorkspaceDockPressDamping = 0.7;

// Where the dock's parts sit in the dock's own coordinates (origin at its
// top-left) for `iconCount` icons; `scrollOffset` is how far a scrolling
// strip is scrolled.
struct WorkspaceDockGeometry {
    std::vector<foundation::WorkspaceRect> icons;
    std::optional<foundation::WorkspaceRect> addButton;
    foundation::WorkspaceRect viewport = foundation::WorkspaceRect::null();
    // The icon strip's visible width and its content's width.
    double stripWidth = 0;
    double contentWidth = 0;

    friend bool operator==(const WorkspaceDockGeometry&, const WorkspaceDockGeometry&) = default;
};
WorkspaceDockGeometry workspaceDockGeometry(const foundation::WorkspaceLauncherDock& dock, int iconCount,
                                            double scrollOffset = 0);

// The scale of each icon for a pointer at `point` in the dock's coordinates:
// the hit test over the geometry, then the artwork's look.
std::vector<double> workspaceDockIconScales(const WorkspaceDockGeometry& geometry,
                                            std::optional<foundation::WorkspacePoint> point, bool enabled,
                                            bool reduced);

} // namespace tessory::app
