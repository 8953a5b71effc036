#pragma once
// Morph transactions: each applied plan begins one, numbered by the engine, so
// that a later transaction supersedes every earlier one (no queue, no
// chaining: only the latest matters). An interrupted morph continues from the
// presentation handed to `begin`, normally what is on screen at that moment.
//
// A value type; its owner (the panel model, on the main thread) serialises use.

#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceTransitionReducer.hpp"

#include <cstdint>
#include <optional>

namespace tessory::boundary {

struct SurfaceMorphTransaction {
    std::uint64_t token = 0;
    SurfaceTransitionPlan plan;
    // The presentation when the transaction began (possibly mid-morph).
    SurfacePresentationValues from;
    // The catalogue's look of the plan's result state.
    SurfacePresentationValues target;
    SurfaceMotionPreference motion = SurfaceMotionPreference::standard;
    // Seconds.
    double duration = 0;

    friend bool operator==(const SurfaceMorphTransaction&, const SurfaceMorphTransaction&) = default;
};

struct SurfaceMorphEngine {
    // The token of the most recent transaction; 0 before the first.
    std::uint64_t latestToken = 0;

    static constexpr double kSingleStepDuration = 0.18;
    static constexpr double kMultiStepDuration = 0.24;

    // Issues the next token (wrapping at the 64-bit limit) and records it as the
    // latest. Standard motion lasts 0, 0.18 or 0.24 s for a path of 0, 1 or more
    // stages; reduced motion always 0.
    SurfaceMorphTransaction begin(const SurfaceTransitionPlan& plan,
                                  const SurfacePresentationValues& currentPresentation, SurfaceMotionPreference motion);

    bool isCurrent(const SurfaceMorphTransaction& transaction) const noexcept {
        return transaction.token == latestToken;
    }

    // The transaction's target while it is current; nothing once superseded.
    std::optional<SurfacePresentationValues> settledPresentation(const SurfaceMorphTransaction& transaction) const;

    // The look at `progress` (0 to 1); the target at once under reduced motion.
    // Does not look at the token: a stale transaction can still be sampled.
    static SurfacePresentationValues presentation(const SurfaceMorphTransaction& transaction, double progress) noexcept;

    friend bool operator==(const SurfaceMorphEngine&, const SurfaceMorphEngine&) = default;
};

} // namespace tessory::boundary
