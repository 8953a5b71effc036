#pragma once
// The pure planner of the surface's stage machine: a request and the current
// state in, the path of stages, the resulting state and a classification out.
// Every function is total: a request that does not fit the stage yields a plan
// classified illegal, with an empty path and the state unchanged. No state, no
// side effects; any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <optional>
#include <ostream>
#include <vector>

namespace tessory::boundary {

enum class SurfaceTransitionClassification {
    legal, // the stage changes in a single step
    legalNormalized, // accepted, through intermediate stages or translated into another target
    legalIdempotent, // the surface already is where the request asks it to be
    illegal, // refused: nothing changes
};

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceTransitionClassification> {
    static constexpr std::array<std::pair<boundary::SurfaceTransitionClassification, std::string_view>, 4> entries{{
        {boundary::SurfaceTransitionClassification::legal, "legal"},
        {boundary::SurfaceTransitionClassification::legalNormalized, "legalNormalized"},
        {boundary::SurfaceTransitionClassification::legalIdempotent, "legalIdempotent"},
        {boundary::SurfaceTransitionClassification::illegal, "illegal"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

struct SurfaceTransitionPlan {
    SurfaceRequest request;
    PreviewSurfaceState source;
    // The stages entered after the source, in order; the last one is the result
    // stage. Empty when the stage does not change.
    std::vector<SurfaceStage> path;
    PreviewSurfaceState result;
    SurfaceTransitionClassification classification;

    friend bool operator==(const SurfaceTransitionPlan&, const SurfaceTransitionPlan&) = default;
};

std::ostream& operator<<(std::ostream& stream, SurfaceTransitionClassification classification);
std::ostream& operator<<(std::ostream& stream, const SurfaceTransitionPlan& plan);

// Pointer and keyboard events in the product's two-level behaviour.
enum class SurfaceProductEvent { hoverEntered, hoverExited, activate, escape };

class SurfaceTransitionReducer {
public:
    SurfaceTransitionReducer() = delete;

    // The plan for `request` from `state`; its source is `state`, its request
    // `request`, and the result keeps the source's activity mode.
    static SurfaceTransitionPlan plan(const SurfaceRequest& request, const PreviewSurfaceState& state);
};

class SurfaceActivityReducer {
public:
    SurfaceActivityReducer() = delete;

    // `state` with its activity mode replaced; the stages are untouched.
    static PreviewSurfaceState set(ActivityMode mode, PreviewSurfaceState state) noexcept;
};

// The product goes between presence and the control centre directly; these map
// the generic vocabulary onto that.
class SurfaceProductStagePolicy {
public:
    SurfaceProductStagePolicy() = delete;

    // The stage the event leads to, or nothing when it changes nothing.
    static std::optional<SurfaceStage> nextStage(SurfaceProductEvent event, SurfaceStage current) noexcept;

    // The request translated into the two-level vocabulary; a collapse becomes
    // invalid, a quick target or an expand becomes the control centre.
    static SurfaceRequest normalizedRequest(const SurfaceRequest& request) noexcept;
};

} // namespace tessory::boundary
