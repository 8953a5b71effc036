#include "Surface/panel/SurfaceFrameIncubation.hpp"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace tessory::app {

SurfaceFrameIncubation::SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window)
    : SurfaceFrameIncubation(engine, window, Options{}) {}

SurfaceFrameIncubation::SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window, Options options)
    : options_(options) {
    idle_.setInterval(options_.idleInterval);
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { runSlice(options_.idleSlice); });
    // A frame starts with its update request on the main thread, where the
    // items are polished before the scene is synchronised and drawn: the
    // polish of what a slice made is the frame's too. The software and basic
    // render loops draw on the main thread, so the swap arrives there as it
    // happens. A threaded render loop draws beside the main thread; its swap
    // is then queued to it and the frame counts until it arrives. A frame
    // drawn without a request (a grab) starts at its drawing.
    window.installEventFilter(this);
    QObject::connect(&window, &QQuickWindow::beforeFrameBegin, this, [this] {
        if (!framing_) frameBegan_ = now();
    });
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

std::chrono::steady_clock::time_point SurfaceFrameIncubation::now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

bool SurfaceFrameIncubation::eventFilter(QObject* watched, QEvent* event) {
    // A request that drew nothing (the window hidden) is replaced by the next.
    if (event->type() == QEvent::UpdateRequest) {
        framing_ = true;
        frameBegan_ = now();
    }
    return QObject::eventFilter(watched, event);
}

void SurfaceFrameIncubation::frameDrawn() {
    framing_ = false;
    if (slicePending_ || incubatingObjectCount() == 0) return;
    const auto slice = sliceAfter(now() - frameBegan_, options_);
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
    if (options_.sliceStarted) options_.sliceStarted(slice);
    incubateFor(static_cast<int>(slice.count()));
}

} // namespace tessory::app
