/*
 * Plans how a request moves the surface from a given state: the stages passed through, the
 * resulting state and whether the move is legal, normalised, idempotent or illegal. Planning works
 * on values and applies nothing. Separate rules here change the activity mode, choose the next
 * stage for a product event and rewrite requests into the form the product uses, which skips quick
 * as a target.
 */
#include "TessoryAppBoundary/surface/SurfaceTransitionReducer.hpp"

#include <array>

namespace tessory::boundary {

std::ostream& operator<<(std::ostream& stream, SurfaceTransitionClassification classification) {
    return stream << platform::toRaw(classification);
}

std::ostream& operator<<(std::ostream& stream, const SurfaceTransitionPlan& plan) {
    stream << "SurfaceTransitionPlan(request: " << plan.request << ", source: " << plan.source << ", path: [";
    for (std::size_t index = 0; index < plan.path.size(); ++index) {
        stream << (index == 0 ? "" : ", ") << platform::toRaw(plan.path[index]);
    }
    return stream << "], result: " << plan.result << ", classification: " << plan.classification << ")";
}

namespace {

// Paths are built from positions in this array, so its order decides which stages count as larger.
constexpr std::array<VisibleSurfaceStage, 3> kVisibleOrder{VisibleSurfaceStage::presence, VisibleSurfaceStage::quick,
                                                           VisibleSurfaceStage::controlCenter};

int visibleIndex(VisibleSurfaceStage stage) noexcept {
    for (std::size_t index = 0; index < kVisibleOrder.size(); ++index) {
        if (kVisibleOrder[index] == stage) return static_cast<int>(index);
    }
    return 0;
}

// Going up passes every larger stage up to the target, going down every smaller
// one; the source stage itself is never part of the path.
std::vector<SurfaceStage> visiblePath(std::optional<VisibleSurfaceStage> from, VisibleSurfaceStage to) {
    // Hidden takes -1, one below presence, so a path from hidden starts with presence: hidden to
    // the control centre gives presence, quick, control centre.
    const int source = from ? visibleIndex(*from) : -1;
    const int target = visibleIndex(to);
    std::vector<SurfaceStage> path;
    if (source < target) {
        for (int index = source + 1; index <= target; ++index) path.push_back(toSurfaceStage(kVisibleOrder[index]));
    } else {
        // From the control centre (2) to presence (0) this gives quick, presence. Equal positions
        // also come here and leave the path empty.
        for (int index = source - 1; index >= target; --index) path.push_back(toSurfaceStage(kVisibleOrder[index]));
    }
    return path;
}

// A hidden entry is skipped, so the path of a hide returns the start value and the remembered
// stage survives for a later restore.
VisibleSurfaceStage lastVisibleAlong(VisibleSurfaceStage start, const std::vector<SurfaceStage>& path) noexcept {
    VisibleSurfaceStage last = start;
    for (const SurfaceStage stage : path) {
        if (const auto visible = visibleStage(stage)) last = *visible;
    }
    return last;
}

// Source and result are the same state and the path is empty, so adopting the result of a refused
// plan changes nothing.
SurfaceTransitionPlan refused(const SurfaceRequest& request, const PreviewSurfaceState& state) {
    return {request, state, {}, state, SurfaceTransitionClassification::illegal};
}

SurfaceTransitionPlan idempotent(const SurfaceRequest& request, const PreviewSurfaceState& state) {
    return {request, state, {}, state, SurfaceTransitionClassification::legalIdempotent};
}

// The path must not be empty, because its last entry becomes the new stage. The result is worked
// out before the path is moved into the plan. The activity mode is carried over from the state.
SurfaceTransitionPlan along(const SurfaceRequest& request, const PreviewSurfaceState& state,
                            std::vector<SurfaceStage> path, SurfaceTransitionClassification classification) {
    PreviewSurfaceState result = state;
    result.stage = path.back();
    result.lastVisibleStage = lastVisibleAlong(state.lastVisibleStage, path);
    return {request, state, std::move(path), result, classification};
}

SurfaceTransitionPlan oneStep(const SurfaceRequest& request, const PreviewSurfaceState& state, SurfaceStage to) {
    return along(request, state, {to}, SurfaceTransitionClassification::legal);
}

} // namespace

// Relative requests (expand, collapse) move one stage, while a request for a named stage may pass
// through several. A request that does not fit the current stage comes back as an illegal plan,
// not as an error.
SurfaceTransitionPlan SurfaceTransitionReducer::plan(const SurfaceRequest& request, const PreviewSurfaceState& state) {
    const SurfaceStage current = state.stage;
    const bool hidden = current == SurfaceStage::hidden;
    switch (request.kind()) {
    case SurfaceRequest::Kind::invalid: return refused(request, state);
    case SurfaceRequest::Kind::showPresence:
        // Refused even when presence is already shown, whereas request(presence) is idempotent
        // there.
        return hidden ? oneStep(request, state, SurfaceStage::presence) : refused(request, state);
    case SurfaceRequest::Kind::expand:
        if (current == SurfaceStage::presence) return oneStep(request, state, SurfaceStage::quick);
        if (current == SurfaceStage::quick) return oneStep(request, state, SurfaceStage::controlCenter);
        return refused(request, state);
    case SurfaceRequest::Kind::collapse:
        // Presence is not collapsed into hidden; it falls through to the refusal.
        if (current == SurfaceStage::quick) return oneStep(request, state, SurfaceStage::presence);
        if (current == SurfaceStage::controlCenter) return oneStep(request, state, SurfaceStage::quick);
        return refused(request, state);
    case SurfaceRequest::Kind::hide:
        // Hiding twice is illegal here, while request(hidden) on a hidden surface is idempotent.
        return hidden ? refused(request, state) : oneStep(request, state, SurfaceStage::hidden);
    case SurfaceRequest::Kind::restore:
        if (!hidden) return refused(request, state);
        // Normalised whatever the length of the path, also for [presence].
        return along(request, state, visiblePath(std::nullopt, state.lastVisibleStage),
                     SurfaceTransitionClassification::legalNormalized);
    case SurfaceRequest::Kind::request: {
        const SurfaceStage target = request.stage().value_or(SurfaceStage::hidden);
        // This must come before the path is built: equal stages would give an empty path, which
        // has no last entry to read.
        if (target == current) return idempotent(request, state);
        const auto visibleTarget = visibleStage(target);
        // Hiding is a single step from any visible stage, without passing the smaller ones.
        if (!visibleTarget) return oneStep(request, state, SurfaceStage::hidden);
        // Presence to quick gives one entry and is legal; hidden to quick gives presence, quick
        // and is normalised.
        auto path = visiblePath(visibleStage(current), *visibleTarget);
        const auto classification =
            path.size() > 1 ? SurfaceTransitionClassification::legalNormalized : SurfaceTransitionClassification::legal;
        return along(request, state, std::move(path), classification);
    }
    }
    return refused(request, state);
}

// Works on its own copy of the state; the stage and the remembered stage stay as they were.
PreviewSurfaceState SurfaceActivityReducer::set(ActivityMode mode, PreviewSurfaceState state) noexcept {
    state.activityMode = mode;
    return state;
}

// Quick is accepted as a starting stage but never returned. Nothing means the event asks for no
// change, as for escape at every stage or any event while hidden.
std::optional<SurfaceStage> SurfaceProductStagePolicy::nextStage(SurfaceProductEvent event,
                                                                 SurfaceStage current) noexcept {
    switch (event) {
    case SurfaceProductEvent::hoverEntered:
    case SurfaceProductEvent::activate:
        if (current == SurfaceStage::presence || current == SurfaceStage::quick) return SurfaceStage::controlCenter;
        return std::nullopt;
    case SurfaceProductEvent::hoverExited:
        if (current == SurfaceStage::quick || current == SurfaceStage::controlCenter) return SurfaceStage::presence;
        return std::nullopt;
    case SurfaceProductEvent::escape: return std::nullopt;
    }
    return std::nullopt;
}

// Rewriting expand changes what the planner accepts: a plain expand is refused while hidden, but
// the request for the control centre passes through presence and quick. At the control centre it
// becomes idempotent instead of illegal. Collapse becomes invalid, which the planner refuses from
// every stage.
SurfaceRequest SurfaceProductStagePolicy::normalizedRequest(const SurfaceRequest& request) noexcept {
    switch (request.kind()) {
    case SurfaceRequest::Kind::request:
        if (request.stage() == SurfaceStage::quick) return SurfaceRequest::request(SurfaceStage::controlCenter);
        return request;
    case SurfaceRequest::Kind::expand: return SurfaceRequest::request(SurfaceStage::controlCenter);
    case SurfaceRequest::Kind::collapse: return SurfaceRequest::invalid();
    case SurfaceRequest::Kind::showPresence:
    case SurfaceRequest::Kind::hide:
    case SurfaceRequest::Kind::restore:
    case SurfaceRequest::Kind::invalid: return request;
    }
    return SurfaceRequest::invalid();
}

} // namespace tessory::boundary
