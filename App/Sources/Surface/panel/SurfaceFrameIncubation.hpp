#pragma once
// Incubates what the views make asynchronously (the expanded content and its
// pages) in short slices that follow the window's frames, so that making
// them never stretches a frame of the morph that shows them.
//
// After each frame the window has drawn, one slice runs from the event loop
// (before the next frame is due): what `frameTarget` leaves beside the
// drawing of the frame just drawn, within [minimumSlice, maximumSlice], so a
// cheap frame early in a morph makes much and an expensive one little. A
// frame's drawing counts from its update request, so the polish of what the
// last slice made (its layouts, its canvases' paints) counts too. While
// the window draws nothing (nothing moves), a timer runs a slice of
// `idleSlice` every `idleInterval`, so the work ends either way. Qt's own controller for a render loop on the main thread
// incubates for two thirds of a frame from a timer, beside the frame's own
// drawing, and a morph's frame then overruns.
//
// Guarantees: at most one slice after each drawn frame; no slice while
// nothing incubates. Not guaranteed: a slice never exceeds its length (one
// object's creation, or a type compiled on the main thread, runs to its end).
//
// Main thread only. Installed on the engine of one window; it must not
// outlive that engine, and uninstalls itself when destroyed.

#include <QObject>
#include <QQmlIncubationController>
#include <QTimer>

#include <chrono>
#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace tessory::app {

class SurfaceFrameIncubation final : public QObject, public QQmlIncubationController {
public:
    struct Options {
        // A frame's drawing and one slice together; the rest of a 16 ms frame
        // is the model's step and room for a slice that runs over.
        std::chrono::milliseconds frameTarget{9};
        // Short between frames: a slice runs over by as much again and more
        // (the object it ends on is made whole, and what the making of a
        // loader's item sets off runs after it), and the first opening's
        // slices of 5 ms made frames of 15 ms on two busy cores where slices
        // of 2 ms kept them under 13, the content still made within the
        // opening.
        std::chrono::milliseconds minimumSlice{2};
        std::chrono::milliseconds maximumSlice{2};
        // While no frame is drawn nothing waits on the main thread.
        std::chrono::milliseconds idleSlice{5};
        std::chrono::milliseconds idleInterval{16};
        // The clock the frames are timed on, and a call told each slice's
        // length as it starts (both for tests).
        std::function<std::chrono::steady_clock::time_point()> now = nullptr;
        std::function<void(std::chrono::milliseconds)> sliceStarted = nullptr;
    };

    // The slice after a frame whose drawing took `drawing`.
    static std::chrono::milliseconds sliceAfter(std::chrono::nanoseconds drawing, const Options& options) noexcept;

    // Installs itself as `engine`'s incubation controller, in place of any.
    SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window, Options options);
    SurfaceFrameIncubation(QQmlEngine& engine, QQuickWindow& window);
    ~SurfaceFrameIncubation() override;

    SurfaceFrameIncubation(const SurfaceFrameIncubation&) = delete;
    SurfaceFrameIncubation& operator=(const SurfaceFrameIncubation&) = delete;

protected:
    void incubatingObjectCountChanged(int count) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameDrawn();
    void runSlice(std::chrono::milliseconds slice);
    std::chrono::steady_clock::time_point now() const;

    Options options_;
    std::chrono::steady_clock::time_point frameBegan_;
    QTimer idle_;
    bool slicePending_ = false;
    // Between a frame's update request and its swap.
    bool framing_ = false;
};

} // namespace tessory::app
