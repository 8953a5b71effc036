#pragma once
// The surface as drawn in the current frame (size, corner radius, launcher
// height, expansion, centre offset, target stage, visibility) and the coarse
// chrome flags derived from it. The frame values change sixty times a second
// during a morph; the chrome only at thresholds, so views that need only the
// chrome redraw a handful of times per morph.
//
// Both holders publish a write only when it changes the value, and the motion
// holder derives and publishes the chrome after each published write. They are
// main-thread objects: every write and every observer call happens on the
// thread that owns the panel. Observers are called synchronously, in the order
// they were added; an observer must not add or remove observers.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tessory::boundary {

struct SurfaceRenderedMotionValue {
    // Nothing before the first commit.
    std::optional<SurfaceDisplaySize> size;
    // The launcher tab below the shell.
    double launcherHeight = 0;
    std::optional<double> cornerRadius;
    // 0 compact ... 1 control centre, following the contour spring.
    double expansion = 0;
    // Of the surface centre from the panel's centre.
    double centerOffsetX = 0;
    SurfaceStage targetStage = SurfaceStage::presence;
    bool isVisible = false;
    // From the start of a morph until it settles.
    bool contourInFlight = false;

    friend bool operator==(const SurfaceRenderedMotionValue&, const SurfaceRenderedMotionValue&) = default;
};

struct SurfaceRenderedChromeValue {
    double centerOffsetX = 0;
    SurfaceStage targetStage = SurfaceStage::presence;
    bool isVisible = false;
    // Draw the material of the expanded surface.
    bool expandedMaterial = false;
    // The expanded content accepts interaction.
    bool interactionAdmitted = false;
    // The workspace is completely open (file drops are decided against it).
    bool workspaceFullyExpanded = false;
    bool workspacePromotionVisible = false;

    SurfaceRenderedChromeValue() = default;
    // Derived: a visible control-centre target admits interaction past an
    // expansion of 0.55, is fully open at 1 and shows promotions once the contour
    // has settled; an invisible one keeps only the expanded material; any other
    // target draws the expanded material while the expansion is above 0.
    explicit SurfaceRenderedChromeValue(const SurfaceRenderedMotionValue& motion) noexcept;

    friend bool operator==(const SurfaceRenderedChromeValue&, const SurfaceRenderedChromeValue&) = default;
};

// One published value with its observers; the owning holder decides who writes.
template <class Value>
class SurfacePublishedValue {
public:
    using Observer = std::function<void(const Value&)>;

    const Value& value() const noexcept { return value_; }

    // Returns an identifier for removeObserver.
    std::size_t addObserver(Observer observer) {
        observers_.emplace_back(++lastObserverID_, std::move(observer));
        return lastObserverID_;
    }

    void removeObserver(std::size_t id) {
        std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
    }

protected:
    // Publishes `value` when it differs from the current one; answers whether it did.
    bool publish(const Value& value) {
        if (value == value_) return false;
        value_ = value;
        for (const auto& [id, observer] : observers_) {
            if (observer) observer(value_);
        }
        return true;
    }

private:
    Value value_{};
    std::vector<std::pair<std::size_t, Observer>> observers_;
    std::size_t lastObserverID_ = 0;
};

// Written only by the motion holder it belongs to.
class SurfaceRenderedChrome : public SurfacePublishedValue<SurfaceRenderedChromeValue> {
    friend class SurfaceRenderedMotion;
};

class SurfaceRenderedMotion : public SurfacePublishedValue<SurfaceRenderedMotionValue> {
public:
    SurfaceRenderedMotion() = default;
    SurfaceRenderedMotion(const SurfaceRenderedMotion&) = delete;
    SurfaceRenderedMotion& operator=(const SurfaceRenderedMotion&) = delete;

    SurfaceRenderedChrome& chrome() noexcept { return chrome_; }
    const SurfaceRenderedChrome& chrome() const noexcept { return chrome_; }

    // The writers' rule: publish the motion value only when it changed, then the
    // chrome derived from it only when that changed. Answers whether the motion
    // value was published.
    bool update(const SurfaceRenderedMotionValue& value);

private:
    SurfaceRenderedChrome chrome_;
};

} // namespace tessory::boundary
