/*
 * Computes the dock's layout, finds the icon under the pointer and derives how icons are drawn.
 * Geometry yields icon rectangles and a viewport, the hit test turns a point into an identifier,
 * and the artwork look turns highlight and motion flags into scale, opacity and timing. The
 * pointer object is the only state kept here; the other functions work from their arguments alone.
 */
#include "Dashboard/dock/WorkspaceDockPointer.hpp"

#include <algorithm>

namespace tessory::app {

using foundation::WorkspaceLauncherDock;
using foundation::WorkspacePoint;
using foundation::WorkspaceRect;

std::optional<std::string> workspaceDockHitTest(const std::vector<WorkspaceDockFrame>& frames,
                                                const WorkspaceRect& viewport, std::optional<WorkspacePoint> point) {
    if (!point || !viewport.contains(*point)) return std::nullopt;
    for (const auto& entry : frames) {
        // The disc test is the narrower one; the rectangle test before it also applies the frame's
        // half-open edges.
        if (entry.frame.contains(*point) && workspaceInscribedDiscContains(entry.frame, *point)) return entry.id;
    }
    return std::nullopt;
}

bool workspaceInscribedDiscContains(const WorkspaceRect& frame, WorkspacePoint point) noexcept {
    if (frame.isNull()) return false;
    // The shorter side sets the radius. For a 52 by 52 frame it is 26, so a corner, at squared
    // distance 1352 from the centre, lies outside the limit of 676.
    const double radius = std::min(frame.absoluteWidth(), frame.absoluteHeight()) / 2;
    const double dx = point.x - frame.midX();
    const double dy = point.y - frame.midY();
    return dx * dx + dy * dy <= radius * radius;
}

void reduceWorkspaceDockFrames(std::vector<WorkspaceDockFrame>& frames, const std::vector<WorkspaceDockFrame>& next) {
    // Frames missing from next are kept, and known ones stay in their position. New ones go to the
    // end, which matters because the hit test returns the first match.
    for (const auto& entry : next) {
        const auto found =
            std::find_if(frames.begin(), frames.end(), [&](const WorkspaceDockFrame& f) { return f.id == entry.id; });
        if (found != frames.end()) {
            found->frame = entry.frame;
        } else {
            frames.push_back(entry);
        }
    }
}

WorkspaceRect reduceWorkspaceDockViewport(const WorkspaceRect& current, const WorkspaceRect& next) noexcept {
    return next.isNull() ? current : next;
}

bool WorkspaceDockPointer::update(std::optional<WorkspacePoint> point) {
    // Setting frames or a viewport does not recompute the hover; it changes only through this
    // call.
    auto next = workspaceDockHitTest(frames_, viewport_, point);
    if (next == hoveredID_) return false;
    hoveredID_ = std::move(next);
    return true;
}

WorkspaceDockArtworkLook workspaceDockArtworkLook(const WorkspaceDockArtworkFacts& facts) noexcept {
    WorkspaceDockArtworkLook look;
    const bool grows = facts.highlighted && !facts.reduced;
    look.scale = grows ? 1.15 : 1;
    look.lift = grows ? -1 : 0;
    look.opacity = facts.suggested ? 0.5 : 1;
    look.glossOpacity = facts.highlighted ? 1 : 0;
    look.glossDiagonal = facts.highlighted;
    look.showsBadge = facts.suggested;
    // A suggestion never shows the running dot, even if its application is running.
    const bool running = facts.running && !facts.suggested;
    look.runningOpacity = running ? 1 : 0;
    // The condition is running or reduced together: with reduced motion the hidden dot already has
    // full size, so only its opacity changes.
    look.runningScale = running || facts.reduced ? 1 : 0.55;
    look.animationSeconds = facts.reduced ? 0 : 0.19;
    return look;
}

WorkspaceDockPressLook workspaceDockPressLook(bool pressed, bool reduced) noexcept {
    return {pressed && !reduced ? 0.92 : 1, pressed ? -0.09 : 0};
}

WorkspaceRect workspaceDockImageRect(double imageWidth, double imageHeight, double side, double scale) noexcept {
    // The negated comparisons also catch NaN, which would pass a plain "<= 0" test; the result is
    // an empty rectangle at the centre.
    if (!(imageWidth > 0) || !(imageHeight > 0) || !(side > 0)) return {side / 2, side / 2, 0, 0};
    // The smaller ratio fits the whole image before scaling. A 128 by 64 image with side 44 and
    // scale 1.2 becomes 52.8 by 26.4 at (-4.4, 8.8), so the origin can be negative.
    const double fit = std::min(side / imageWidth, side / imageHeight) * scale;
    const double width = imageWidth * fit;
    const double height = imageHeight * fit;
    return {(side - width) / 2, (side - height) / 2, width, height};
}

WorkspaceDockGlossLine workspaceDockGlossLine(double turn, double side) noexcept {
    const double t = std::clamp(turn, 0.0, 1.0);
    // At rest from the leading edge's middle to the bottom's middle;
    // highlighted from the top-leading to the bottom-trailing corner.
    const WorkspacePoint restStart{0, side / 2};
    const WorkspacePoint restEnd{side / 2, side};
    const WorkspacePoint litStart{0, 0};
    const WorkspacePoint litEnd{side, side};
    // Linear blend of both ends: at turn 0.5 and side 44 the line runs from (0, 11) to (33, 44).
    const auto between = [t](WorkspacePoint a, WorkspacePoint b) {
        return WorkspacePoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    return {between(restStart, litStart), between(restEnd, litEnd)};
}

std::vector<WorkspaceDockGlossStop> workspaceDockGlossStops() { return {{0, 0.8}, {0.5, 0.16}, {1, 0}}; }

WorkspaceDockGeometry workspaceDockGeometry(const WorkspaceLauncherDock& dock, int iconCount, double scrollOffset) {
    WorkspaceDockGeometry geometry;
    // An unattached dock keeps the null viewport, so nothing in it can be hovered.
    if (!dock.isAttached()) return geometry;
    constexpr double cell = WorkspaceLauncherDock::iconSize + WorkspaceLauncherDock::iconGap;
    const double width = dock.size.width;
    const double top = WorkspaceLauncherDock::height - WorkspaceLauncherDock::bottomInset - WorkspaceLauncherDock::iconSize;
    const int icons = std::max(iconCount, 0);
    const double addSlot = dock.showsAddButton ? cell : 0;
    // The last icon has no gap after it: three icons of 52 with gaps of 8 take 3 * 60 - 8 = 172.
    geometry.contentWidth = icons > 0 ? icons * cell - WorkspaceLauncherDock::iconGap : 0;
    geometry.stripWidth = std::max(width - 2 * WorkspaceLauncherDock::sideInset - addSlot, 0.0);
    // A strip that fits is drawn whole, so it never scrolls.
    const double offset =
        dock.scrolls ? std::clamp(scrollOffset, 0.0, std::max(geometry.contentWidth - geometry.stripWidth, 0.0)) : 0;
    for (int index = 0; index < icons; ++index) {
        // Scrolled icons may lie partly or wholly outside the strip; they are still listed, so an
        // index here matches the icon's index.
        geometry.icons.push_back({WorkspaceLauncherDock::sideInset + index * cell - offset, top,
                                  WorkspaceLauncherDock::iconSize, WorkspaceLauncherDock::iconSize});
    }
    if (dock.showsAddButton) {
        geometry.addButton = WorkspaceRect{width - WorkspaceLauncherDock::sideInset - WorkspaceLauncherDock::iconSize,
                                           top, WorkspaceLauncherDock::iconSize, WorkspaceLauncherDock::iconSize};
    }
    // The 64 equals the side inset plus one cell (4 + 60), so the viewport ends where the strip
    // ends: at width 300 both stop at 236. Keep it in step with those constants.
    geometry.viewport = {0, 0, dock.showsAddButton ? std::max(width - 64, 0.0) : width, dock.size.height};
    return geometry;
}

std::vector<double> workspaceDockIconScales(const WorkspaceDockGeometry& geometry,
                                            std::optional<WorkspacePoint> point, bool enabled, bool reduced) {
    std::vector<WorkspaceDockFrame> frames;
    frames.reserve(geometry.icons.size());
    for (std::size_t index = 0; index < geometry.icons.size(); ++index) {
        // The index serves as identifier, only to match the hit test's answer below.
        frames.push_back({std::to_string(index), geometry.icons[index]});
    }
    const auto hovered = workspaceDockHitTest(frames, geometry.viewport, point);
    std::vector<double> scales;
    scales.reserve(frames.size());
    for (const auto& frame : frames) {
        scales.push_back(
            workspaceDockArtworkLook({enabled && hovered == frame.id, false, false, reduced}).scale);
    }
    return scales;
}

} // namespace tessory::app
