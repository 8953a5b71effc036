#pragma once
// Plain copies of the displays the panel can live on, with their validity
// rules and the derived frames that selection and placement work with.
//
// Coordinates are the screen space the placement rules are written in: points,
// origin at the bottom left of the primary display, y growing upward, so a
// rectangle's top edge is `y + height`. A window-system adapter converts from
// and to its own space once, at the edge. Values with memberwise equality and
// no shared state; any thread. Nothing here fails: invalid geometry yields
// nothing or the zero rectangle.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessory::boundary {

struct SurfaceDisplayPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const SurfaceDisplayPoint&, const SurfaceDisplayPoint&) = default;
};

// A size in points; also the plain size value of the surface model wherever a
// size is drawn or bounded.
struct SurfaceDisplaySize {
    double width = 0;
    double height = 0;

    // Both finite and greater than 0.
    bool isValid() const noexcept;

    friend bool operator==(const SurfaceDisplaySize&, const SurfaceDisplaySize&) = default;
};

struct SurfaceDisplayInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    static constexpr SurfaceDisplayInsets zero() noexcept { return {}; }

    // All four finite and not negative (negative zero counts as 0).
    bool isValid() const noexcept;

    friend bool operator==(const SurfaceDisplayInsets&, const SurfaceDisplayInsets&) = default;
};

struct SurfaceDisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static constexpr SurfaceDisplayRect zero() noexcept { return {}; }

    double maxX() const noexcept { return x + width; }
    double maxY() const noexcept { return y + height; }
    double midX() const noexcept { return x + width / 2; }
    double midY() const noexcept { return y + height / 2; }
    double area() const noexcept { return width * height; }
    SurfaceDisplayPoint center() const noexcept { return {midX(), midY()}; }

    // All four finite, width and height greater than 0.
    bool isValid() const noexcept;

    // Edges included.
    bool contains(const SurfaceDisplayPoint& point) const noexcept;
    bool contains(const SurfaceDisplayRect& other) const noexcept;

    // The overlap, when it has a width and a height greater than 0; rectangles
    // that only touch do not intersect.
    std::optional<SurfaceDisplayRect> intersection(const SurfaceDisplayRect& other) const noexcept;

    // Shrunk by the insets (bottom inset raises y); nothing for an invalid inset,
    // a result that is not finite or one without positive width and height.
    std::optional<SurfaceDisplayRect> inset(const SurfaceDisplayInsets& insets) const noexcept;

    // From the centre to `point`.
    double squaredDistance(const SurfaceDisplayPoint& point) const noexcept;

    // The rectangle of `size` that hangs from the envelope's top edge with its
    // centre `centerOffsetX` right of the envelope's centre; nothing for an
    // invalid envelope or size, a non-finite offset or a non-finite result.
    static std::optional<SurfaceDisplayRect>
    renderedFrame(const SurfaceDisplayRect& envelope, const SurfaceDisplaySize& size, double centerOffsetX) noexcept;

    friend bool operator==(const SurfaceDisplayRect&, const SurfaceDisplayRect&) = default;
};

std::ostream& operator<<(std::ostream& stream, const SurfaceDisplayRect& rect);
std::ostream& operator<<(std::ostream& stream, const SurfaceDisplaySize& size);

struct SurfaceDisplayDescriptor {
    // Identifies the display within the running session.
    std::string sessionDisplayID;
    SurfaceDisplayRect frame;
    // The display without the menu bar and the dock.
    SurfaceDisplayRect visibleFrame;
    // A positive top inset means a camera housing covers part of the top edge.
    SurfaceDisplayInsets safeInsets;
    // The usable strips beside the camera housing, when the system reports them.
    std::optional<SurfaceDisplayRect> auxiliaryTopLeftArea;
    std::optional<SurfaceDisplayRect> auxiliaryTopRightArea;
    // Pixels per point.
    double scale = 1;
    std::string name;
    bool isMain = false;

    // The frame inset by the safe insets, or the zero rectangle.
    SurfaceDisplayRect safeInsetFrame() const noexcept;
    // The safe-inset frame within the visible frame, or the zero rectangle.
    SurfaceDisplayRect usableFrame() const noexcept;
    // A top inset or an auxiliary area: how a camera housing shows itself.
    bool hasPublicTopOcclusion() const noexcept;
    // The depth of the band at the top that content must stay out of; 0 without
    // a camera housing, whatever the menu bar's height.
    double screenEdgeContentInset() const noexcept;

    // Checked in order: non-empty identifier and name; a valid frame; a valid
    // visible frame inside it; valid safe insets leaving a valid rectangle that
    // overlaps the visible frame; a finite positive scale; auxiliary areas valid
    // and inside the frame.
    bool isValid() const noexcept;

    friend bool operator==(const SurfaceDisplayDescriptor&, const SurfaceDisplayDescriptor&) = default;
};

struct SurfaceDisplayInventory {
    // As the display adapter counts its reads.
    std::uint64_t generation = 0;
    std::vector<SurfaceDisplayDescriptor> displays;

    // Every descriptor valid and no identifier shared. An empty inventory is
    // valid; selection refuses it separately.
    bool isValid() const;

    friend bool operator==(const SurfaceDisplayInventory&, const SurfaceDisplayInventory&) = default;
};

// The stable order selection works in: frame x, then frame y, then identifier.
bool surfaceDisplayPrecedes(const SurfaceDisplayDescriptor& left, const SurfaceDisplayDescriptor& right) noexcept;

} // namespace tessory::boundary
