#include "Surface/panel/SurfaceFrameIncubation.hpp"

#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace tessory::app {

SurfaceFrameIncubation::SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window)
    : SurfaceFrameIncubation(engine, window, Options{}) {}

SurfaceFrameIncubation::SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window, Options options)
    : options_(options) {
    idle_.setInterval(options_.idleInterval);
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { runSlice(options_.maximumSlice); });
    // The software and basic render loops draw on the main thread, so both
    // arrive there as they happen: at the frame's start and right after its
    // swap. A threaded render loop draws beside the main thread; both are
    // then queued to it (the drawing then counts as nothing, which it is for
    // the main thread).
    QObject::connect(&window, &QQuickWindow::beforeFrameBegin, this,
                     [this] { frameBegan_ = std::chrono::steady_clock::now(); });
    QObject::connect(&window, &QQuickWindow::frameSwapped, this, [this] { frameDrawn(); });
    engine.setIncubationController(this);
}

SurfaceFrameIncubation::~SurfaceFrameIncubation() {
    if (auto* owner = engine(); owner && owner->incubationController() == this) owner->setIncubationController(nullptr);
}

std::chrono::milliseconds SurfaceFrameIncubation::sliceAfter(std::chrono::nanoseconds drawing,
                                                            const Options& options) noexcept {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(options.frameTarget - drawing);
    return std::clamp(left, options.minimumSlice, options.maximumSlice);
}

void SurfaceFrameIncubation::incubatingObjectCountChanged(int count) {
    if (count > 0 && !idle_.isActive()) idle_.start();
    if (count == 0) idle_.stop();
}

void SurfaceFrameIncubation::frameDrawn() {
    if (slicePending_ || incubatingObjectCount() == 0) return;
    const auto slice = sliceAfter(std::chrono::steady_clock::now() - frameBegan_, options_);
    // Not inside the frame's own emission: the frame has ended once the event
    // loop runs again.
    slicePending_ = true;
    QMetaObject::invokeMethod(this, [this, slice] { runSlice(slice); }, Qt::QueuedConnection);
}

void SurfaceFrameIncubation::runSlice(std::chrono::milliseconds slice) {
    slicePending_ = false;
    if (incubatingObjectCount() == 0) return;
    // A slice after a frame counts as the interval's: the timer waits a
    // whole interval from here again.
    if (idle_.isActive()) idle_.start();
    incubateFor(static_cast<int>(slice.count()));
}

} // namespace tessory::app
