/*
 * Keeps the spring, its start time, its token and the contour last shown in step, and hands each
 * new contour to the host. A morph runs only while spring, start time and token are all present;
 * settle and reset clear the last two and leave the target and the shown contour, which the next
 * begin starts from. Frames and samples must use the same clock as the time given to begin.
 */
#include "Surface/contour/SurfaceNativeMaskAnimator.hpp"

#include <algorithm>

namespace tessory::app {

void SurfaceNativeMaskAnimator::attach(SurfaceMaskHost* host) {
    host_ = host;
    if (host_ == nullptr) {
        token_.reset();
        startedUptime_.reset();
        displayed_.reset();
    }
}

SurfaceContourVector SurfaceNativeMaskAnimator::targetVector() const {
    const Target& t = *target_;
    return {t.size.width(),         t.size.height(),         t.cornerRadius, t.centerOffset,
            t.launcherSize.width(), t.launcherSize.height(), t.expansion,    0};
}

void SurfaceNativeMaskAnimator::show(const SurfaceContour& contour) {
    displayed_ = contour;
    if (host_ != nullptr) host_->applyContour(contour);
}

void SurfaceNativeMaskAnimator::snap(SurfaceMaskHost& host, const Target& target) {
    attach(&host);
    token_.reset();
    startedUptime_.reset();
    spring_.reset();
    target_ = target;
    targetHostBounds_ = host.maskBounds();
    show(surfaceContour(targetHostBounds_.width(), targetVector(), true));
}

void SurfaceNativeMaskAnimator::begin(SurfaceMaskHost& host, const Target& target, double duration, std::uint64_t token,
                                      double sourceExpansion, double now) {
    // The contour's coordinates depend on the host's width, so a running spring cannot carry over
    // to other bounds. After this jump the token and start time are empty, which is how a caller
    // learns that no frames are needed.
    if (target_ && (host_ != &host || host.maskBounds() != targetHostBounds_)) {
        snap(host, target);
        return;
    }
    SurfaceContourVector current;
    SurfaceContourVector velocity{};
    if (!startedUptime_ || !spring_ || !token_) {
        // With no morph running the start is the last target at rest. Before any target exists the
        // size is already the new one, so only corner, offset, launcher and expansion can move.
        const QSizeF size = target_ ? target_->size : target.size;
        const double corner = target_ ? target_->cornerRadius : 24;
        const double offset = target_ ? target_->centerOffset : 0;
        const QSizeF launcher = target_ ? target_->launcherSize : QSizeF();
        const double expansion = target_ ? target_->expansion : sourceExpansion;
        current = {size.width(), size.height(), corner, offset, launcher.width(), launcher.height(), expansion, 0};
    } else {
        const auto running = spring_->sample(now - *startedUptime_);
        current = running.position;
        velocity = running.velocity;
    }
    // Start from what is actually on screen.
    if (host_ == &host) {
        // After a reset the last target may never have been reached, so size and offset come from
        // the drawn rectangle; a centre at 410 in a host 800 wide gives offset 10. The other
        // components and the velocity stay.
        if (const auto rect = presentationRect()) {
            current[0] = rect->width();
            current[1] = rect->height();
            current[3] = rect->center().x() - host.maskBounds().width() / 2;
        }
    }
    attach(&host);
    SurfaceContourSpring spring;
    spring.source = current;
    target_ = target;
    spring.target = targetVector();
    spring.initialVelocity = velocity;
    spring.duration = duration;
    spring_ = spring;
    token_ = token;
    startedUptime_ = now;
    targetHostBounds_ = host.maskBounds();
    host.morphTowards(surfaceContour(targetHostBounds_.width(), targetVector(), true).path.boundingRect());
    if (!displayed_) show(surfaceContour(targetHostBounds_.width(), spring.sample(0).position, false));
}

std::optional<SurfaceNativeMaskAnimator::PresentationSample> SurfaceNativeMaskAnimator::sample(double now) const {
    if (!spring_ || !startedUptime_ || !token_) return std::nullopt;
    const auto p = spring_->sample(now - *startedUptime_).position;
    // A spring that starts with velocity can pass its target, so the values are kept in their
    // ranges here.
    return PresentationSample{QSizeF(std::max(p[0], 1.0), std::max(p[1], 1.0)), std::max(p[2], 0.0),
                              std::clamp(p[6], 0.0, 1.0), std::max(p[5], 0.0)};
}

void SurfaceNativeMaskAnimator::renderFrame(double now) {
    if (!spring_ || !startedUptime_ || !token_ || host_ == nullptr) return;
    const double elapsed = now - *startedUptime_;
    // The last frame is still drawn as a moving contour, without the tab; settle adds it.
    if (elapsed >= spring_->duration) {
        show(surfaceContour(targetHostBounds_.width(), spring_->target, false));
        return;
    }
    show(surfaceContour(targetHostBounds_.width(), spring_->sample(elapsed).position, false));
}

void SurfaceNativeMaskAnimator::settle(std::uint64_t token) {
    if (!token_ || *token_ != token) return;
    if (host_ != nullptr && target_) show(surfaceContour(host_->maskBounds().width(), targetVector(), true));
    token_.reset();
    startedUptime_.reset();
}

void SurfaceNativeMaskAnimator::reset() {
    token_.reset();
    startedUptime_.reset();
}

std::optional<QRectF> SurfaceNativeMaskAnimator::presentationRect() const {
    if (!displayed_ || host_ == nullptr) return std::nullopt;
    return displayed_->shellRect;
}

std::optional<bool> SurfaceNativeMaskAnimator::containsIfKnown(const QPointF& viewPoint) const {
    if (!displayed_) return std::nullopt;
    if (displayed_->path.contains(viewPoint)) return true;
    if (token_ && displayed_->launcherRect) return displayed_->launcherRect->contains(viewPoint);
    return false;
}

} // namespace tessory::app
