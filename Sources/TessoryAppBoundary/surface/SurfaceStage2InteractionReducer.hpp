#pragma once
// Where a request came from, and the pure table that turns a pointer or keyboard
// event at a stage into what the surface does next. Every reduced interaction
// also switches the hover effect off. A double click is reduced exactly like a
// single click, origin included. Pure; any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <optional>
#include <ostream>

namespace tessory::boundary {

enum class PreviewSurfaceInteractionOrigin {
    pointerHover,
    shellSingleClick,
    shellDoubleClick,
    escape,
    resignKey,
    assistiveActivation,
    passiveUpdate,
};

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::PreviewSurfaceInteractionOrigin> {
    static constexpr std::array<std::pair<boundary::PreviewSurfaceInteractionOrigin, std::string_view>, 7> entries{{
        {boundary::PreviewSurfaceInteractionOrigin::pointerHover, "pointerHover"},
        {boundary::PreviewSurfaceInteractionOrigin::shellSingleClick, "shellSingleClick"},
        {boundary::PreviewSurfaceInteractionOrigin::shellDoubleClick, "shellDoubleClick"},
        {boundary::PreviewSurfaceInteractionOrigin::escape, "escape"},
        {boundary::PreviewSurfaceInteractionOrigin::resignKey, "resignKey"},
        {boundary::PreviewSurfaceInteractionOrigin::assistiveActivation, "assistiveActivation"},
        {boundary::PreviewSurfaceInteractionOrigin::passiveUpdate, "passiveUpdate"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// Only a click or an assistive activation may make the panel the key window.
constexpr bool mayMakeKey(PreviewSurfaceInteractionOrigin origin) noexcept {
    return origin == PreviewSurfaceInteractionOrigin::shellSingleClick ||
        origin == PreviewSurfaceInteractionOrigin::shellDoubleClick ||
        origin == PreviewSurfaceInteractionOrigin::assistiveActivation;
}

enum class SurfaceStage2InteractionEvent {
    hoverEntered,
    hoverExited,
    shellSingleClick,
    shellDoubleClick,
    escape,
    resignKey,
    transitionCompleted,
};

class SurfaceStage2InteractionStep {
public:
    enum class Kind { enterStage, noStep, completeContentTransition };

    // Request that stage.
    static constexpr SurfaceStage2InteractionStep enterStage(VisibleSurfaceStage stage) noexcept {
        return {Kind::enterStage, stage};
    }
    static constexpr SurfaceStage2InteractionStep noStep() noexcept { return {Kind::noStep, std::nullopt}; }
    // Finish the model's content cross-fade.
    static constexpr SurfaceStage2InteractionStep completeContentTransition() noexcept {
        return {Kind::completeContentTransition, std::nullopt};
    }

    constexpr Kind kind() const noexcept { return kind_; }
    // The stage of `enterStage`; nothing otherwise.
    constexpr std::optional<VisibleSurfaceStage> stage() const noexcept { return stage_; }

    friend bool operator==(const SurfaceStage2InteractionStep&, const SurfaceStage2InteractionStep&) = default;

private:
    constexpr SurfaceStage2InteractionStep(Kind kind, std::optional<VisibleSurfaceStage> stage) noexcept
        : kind_(kind), stage_(stage) {}

    Kind kind_;
    std::optional<VisibleSurfaceStage> stage_;
};

struct SurfaceStage2InteractionResult {
    // The model's hover effect afterwards.
    bool hoverEffect = false;
    SurfaceStage2InteractionStep step = SurfaceStage2InteractionStep::noStep();
    // The origin to give the resulting request.
    PreviewSurfaceInteractionOrigin requestOrigin = PreviewSurfaceInteractionOrigin::pointerHover;

    friend bool operator==(const SurfaceStage2InteractionResult&, const SurfaceStage2InteractionResult&) = default;
};

std::ostream& operator<<(std::ostream& stream, const SurfaceStage2InteractionStep& step);
std::ostream& operator<<(std::ostream& stream, const SurfaceStage2InteractionResult& result);

class SurfaceStage2InteractionReducer {
public:
    SurfaceStage2InteractionReducer() = delete;

    static SurfaceStage2InteractionResult reduce(SurfaceStage2InteractionEvent event, SurfaceStage stage,
                                                 bool hoverEffectActive) noexcept;
};

} // namespace tessory::boundary
