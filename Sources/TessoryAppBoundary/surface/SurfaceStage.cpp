/*
 * Writes stages, states and requests as text, taking stage and mode names from the raw value
 * tables so that the wording is kept in one place. A streamed request goes through its own
 * description, so both forms read the same.
 */
#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

namespace tessory::boundary {

std::string SurfaceRequest::description() const {
    switch (kind_) {
    case Kind::request:
        // The factory for this kind sets a stage, so the fallback is not reached through it.
        return "request(stage: " + std::string(platform::toRaw(stage_.value_or(SurfaceStage::hidden))) + ")";
    case Kind::showPresence: return "showPresence";
    case Kind::expand: return "expand";
    case Kind::collapse: return "collapse";
    case Kind::hide: return "hide";
    case Kind::restore: return "restore";
    case Kind::invalid: return "invalid";
    }
    // Reached only by a kind outside the enumerators, since each of them returns above.
    return "invalid";
}

std::ostream& operator<<(std::ostream& stream, SurfaceStage stage) { return stream << platform::toRaw(stage); }
std::ostream& operator<<(std::ostream& stream, VisibleSurfaceStage stage) { return stream << platform::toRaw(stage); }

std::ostream& operator<<(std::ostream& stream, const PreviewSurfaceState& state) {
    return stream << "PreviewSurfaceState(stage: " << platform::toRaw(state.stage)
                  << ", lastVisibleStage: " << platform::toRaw(state.lastVisibleStage)
                  << ", activityMode: " << platform::toRaw(state.activityMode) << ")";
}

std::ostream& operator<<(std::ostream& stream, const SurfaceRequest& request) {
    return stream << request.description();
}

} // namespace tessory::boundary
