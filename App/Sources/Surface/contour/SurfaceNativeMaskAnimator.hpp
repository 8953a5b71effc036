#pragma once
// Owner of the surface's contour, the shape of the panel window: what the user
// sees of the panel, and the only area that takes presses.
//
// A morph moves the contour from what is on screen to a new target with a
// critically damped spring; the coordinator's frame timer samples the same
// spring (`sample`) to keep the content in step and draws each frame
// (`renderFrame`). `settle` with the morph's token puts the static contour in
// place; a settle for an older morph is ignored. A morph on another host, or on
// a host whose bounds changed, jumps straight to the new target.
//
// Main thread only. The host is not owned: its owner detaches it (attach with
// nothing) before destroying it.

#include "Surface/contour/SurfaceContourSpring.hpp"
#include "Surface/contour/SurfaceShellShape.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace tessory::app {

// The view whose shape the contour is, in its own coordinates (origin top
// left, y downward).
class SurfaceMaskHost {
public:
    virtual ~SurfaceMaskHost() = default;
    virtual QSizeF maskBounds() const = 0;
    virtual void applyContour(const SurfaceContour& contour) = 0;
    // A morph begins towards a contour of these bounds (the resting contour
    // of its target), before its first frame is applied.
    virtual void morphTowards(const QRectF& targetBounds) { static_cast<void>(targetBounds); }
};

class SurfaceNativeMaskAnimator {
public:
    struct PresentationSample {
        QSizeF size; // each side at least 1
        double cornerRadius; // at least 0
        double expansion; // 0 ... 1
        double launcherHeight; // at least 0
    };

    struct Target {
        QSizeF size;
        double cornerRadius = 24;
        double centerOffset = 0;
        QSizeF launcherSize;
        double expansion = 0;
    };

    SurfaceNativeMaskAnimator() = default;

    // Makes `host` the view whose shape the contour is (nothing detaches).
    void attach(SurfaceMaskHost* host);

    // Morphs to the target over `duration` seconds, starting at `now` (uptime
    // seconds) from what is on screen, keeping the running spring's velocity.
    void begin(SurfaceMaskHost& host, const Target& target, double duration, std::uint64_t token,
               double sourceExpansion, double now);

    // Puts the static contour of `target` in place at once; no morph runs after.
    void snap(SurfaceMaskHost& host, const Target& target);

    // The running spring at `now`; nothing when no morph runs.
    std::optional<PresentationSample> sample(double now) const;

    // Draws the running morph's contour at `now` on the host.
    void renderFrame(double now);

    // Ends the morph with that token: the static contour replaces the animation.
    void settle(std::uint64_t token);

    // Stops any morph where it is; no token, no start time.
    void reset();

    // The bounding box of the contour on screen, in host coordinates.
    std::optional<QRectF> presentationRect() const;

    // Inside, outside, or nothing when no contour is on screen. While a morph
    // runs the launcher tab counts as inside although it is not drawn.
    std::optional<bool> containsIfKnown(const QPointF& viewPoint) const;

    std::optional<std::uint64_t> token() const noexcept { return token_; }
    std::optional<double> startedUptime() const noexcept { return startedUptime_; }
    const std::optional<Target>& target() const noexcept { return target_; }

private:
    SurfaceContourVector targetVector() const;
    void show(const SurfaceContour& contour);

    SurfaceMaskHost* host_ = nullptr;
    std::optional<std::uint64_t> token_;
    std::optional<Target> target_;
    QSizeF targetHostBounds_;
    std::optional<SurfaceContourSpring> spring_;
    std::optional<double> startedUptime_;
    // What is on screen now.
    std::optional<SurfaceContour> displayed_;
};

} // namespace tessory::app
