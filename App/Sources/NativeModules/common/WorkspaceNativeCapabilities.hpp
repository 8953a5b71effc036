#pragma once
// Which native services this build can reach, in place of the checks of the
// running program's code signature (a team identifier for music, an
// entitlement for weather) that decide it on macOS.
//
// The providers ask it before they touch a service: a service that does not
// exist here is refused with the same text the missing signature gives, so the
// controllers and views keep one path for "this build cannot". Tests pass their
// own value; production passes `platformDefault()`. Value type.

namespace tessory::app {

struct WorkspaceNativeCapabilities {
    // Playback state and commands of a media player (MPRIS over D-Bus).
    bool musicPlayback = false;
    // A music library of the user's, paged.
    bool musicLibrary = false;
    // A searchable music catalogue.
    bool musicCatalogSearch = false;
    // Personal recommendations or charts.
    bool musicRecommendations = false;
    // Current, hourly and daily weather of a place.
    bool weatherForecast = false;

    // What exists on this platform: player control through MPRIS and the
    // keyless public forecast service; no library, catalogue or
    // recommendation service exists on Linux.
    static constexpr WorkspaceNativeCapabilities platformDefault() noexcept {
        return {.musicPlayback = true, .musicLibrary = false, .musicCatalogSearch = false,
                .musicRecommendations = false, .weatherForecast = true};
    }

    friend constexpr bool operator==(const WorkspaceNativeCapabilities&, const WorkspaceNativeCapabilities&) = default;
};

} // namespace tessory::app
