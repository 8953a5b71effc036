#pragma once
// The vocabulary of the surface's stage machine: the four stages, the state of
// the surface and the requests that move it. Plain values with memberwise
// equality; nothing here holds shared state, so any thread may use them.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace tessory::boundary {

// In size order: hidden is the smallest surface, the control centre the largest.
enum class SurfaceStage { hidden, presence, quick, controlCenter };

enum class VisibleSurfaceStage { presence, quick, controlCenter };

// Travels with the state; no planning rule reads or changes it.
enum class ActivityMode { idle, accountAvailability, collaborationReadOnly, runtimeMonitoring };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceStage> {
    static constexpr std::array<std::pair<boundary::SurfaceStage, std::string_view>, 4> entries{{
        {boundary::SurfaceStage::hidden, "hidden"},
        {boundary::SurfaceStage::presence, "presence"},
        {boundary::SurfaceStage::quick, "quick"},
        {boundary::SurfaceStage::controlCenter, "controlCenter"},
    }};
};

template <>
struct RawValueTable<boundary::VisibleSurfaceStage> {
    static constexpr std::array<std::pair<boundary::VisibleSurfaceStage, std::string_view>, 3> entries{{
        {boundary::VisibleSurfaceStage::presence, "presence"},
        {boundary::VisibleSurfaceStage::quick, "quick"},
        {boundary::VisibleSurfaceStage::controlCenter, "controlCenter"},
    }};
};

template <>
struct RawValueTable<boundary::ActivityMode> {
    static constexpr std::array<std::pair<boundary::ActivityMode, std::string_view>, 4> entries{{
        {boundary::ActivityMode::idle, "idle"},
        {boundary::ActivityMode::accountAvailability, "accountAvailability"},
        {boundary::ActivityMode::collaborationReadOnly, "collaborationReadOnly"},
        {boundary::ActivityMode::runtimeMonitoring, "runtimeMonitoring"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// The stage of the same name.
constexpr SurfaceStage toSurfaceStage(VisibleSurfaceStage stage) noexcept {
    switch (stage) {
    case VisibleSurfaceStage::presence: return SurfaceStage::presence;
    case VisibleSurfaceStage::quick: return SurfaceStage::quick;
    case VisibleSurfaceStage::controlCenter: return SurfaceStage::controlCenter;
    }
    return SurfaceStage::presence;
}

// The visible stage of the same name; nothing for hidden.
constexpr std::optional<VisibleSurfaceStage> visibleStage(SurfaceStage stage) noexcept {
    switch (stage) {
    case SurfaceStage::hidden: return std::nullopt;
    case SurfaceStage::presence: return VisibleSurfaceStage::presence;
    case SurfaceStage::quick: return VisibleSurfaceStage::quick;
    case SurfaceStage::controlCenter: return VisibleSurfaceStage::controlCenter;
    }
    return std::nullopt;
}

struct PreviewSurfaceState {
    SurfaceStage stage = SurfaceStage::hidden;
    // Kept while hidden, so that a restore returns there.
    VisibleSurfaceStage lastVisibleStage = VisibleSurfaceStage::presence;
    ActivityMode activityMode = ActivityMode::idle;

    // Hidden, remembering presence, idle: the state the application starts with.
    static constexpr PreviewSurfaceState initial() noexcept { return {}; }

    friend bool operator==(const PreviewSurfaceState&, const PreviewSurfaceState&) = default;
};

// A request to the surface. Only `request(stage)` carries a stage, so two
// requests are equal when their kinds are equal and, for `request`, their stages.
class SurfaceRequest {
public:
    enum class Kind { request, showPresence, expand, collapse, hide, restore, invalid };

    static constexpr SurfaceRequest request(SurfaceStage stage) noexcept { return {Kind::request, stage}; }
    static constexpr SurfaceRequest showPresence() noexcept { return {Kind::showPresence, std::nullopt}; }
    static constexpr SurfaceRequest expand() noexcept { return {Kind::expand, std::nullopt}; }
    static constexpr SurfaceRequest collapse() noexcept { return {Kind::collapse, std::nullopt}; }
    static constexpr SurfaceRequest hide() noexcept { return {Kind::hide, std::nullopt}; }
    // Show again the last visible stage.
    static constexpr SurfaceRequest restore() noexcept { return {Kind::restore, std::nullopt}; }
    // Refused from every stage.
    static constexpr SurfaceRequest invalid() noexcept { return {Kind::invalid, std::nullopt}; }

    constexpr Kind kind() const noexcept { return kind_; }
    // The target of `request(stage)`; nothing for every other kind.
    constexpr std::optional<SurfaceStage> stage() const noexcept { return stage_; }

    // "request(stage: quick)", "expand", ...
    std::string description() const;

    friend bool operator==(const SurfaceRequest&, const SurfaceRequest&) = default;

private:
    constexpr SurfaceRequest(Kind kind, std::optional<SurfaceStage> stage) noexcept : kind_(kind), stage_(stage) {}

    Kind kind_;
    std::optional<SurfaceStage> stage_;
};

std::ostream& operator<<(std::ostream& stream, SurfaceStage stage);
std::ostream& operator<<(std::ostream& stream, VisibleSurfaceStage stage);
std::ostream& operator<<(std::ostream& stream, const PreviewSurfaceState& state);
std::ostream& operator<<(std::ostream& stream, const SurfaceRequest& request);

} // namespace tessory::boundary
