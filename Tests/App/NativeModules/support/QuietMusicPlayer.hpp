/*
 * Implements the whole music interface with bodies that contain no co_await, so a started call
 * finishes in one go with an empty result. The one piece of state is public: a test writes it and
 * playback() returns it as it stands, since no method here changes it.
 */
#pragma once

// A player the user has allowed that holds no songs, plays `snapshot` and
// does nothing when asked; a test overrides only what it watches.

#include "NativeModules/music/WorkspaceMusicProviding.hpp"

#include <string>
#include <vector>

namespace tessory::testing {

class QuietMusicPlayer : public app::WorkspaceMusicProviding {
public:
    app::WorkspaceMusicPlayback snapshot;

    app::WorkspaceMusicAuthorizationStatus authorizationStatus() const override {
        return app::WorkspaceMusicAuthorizationStatus::authorized;
    }
    platform::Task<app::WorkspaceMusicAuthorizationStatus> requestAuthorization() override {
        // Goes through the virtual authorizationStatus(), so a subclass that overrides just that
        // method also changes what a request answers.
        co_return authorizationStatus();
    }
    platform::Task<std::vector<app::WorkspaceMusicSong>> library(long long) override {
        co_return std::vector<app::WorkspaceMusicSong>{};
    }
    platform::Task<std::vector<app::WorkspaceMusicSong>> search(std::string) override {
        co_return std::vector<app::WorkspaceMusicSong>{};
    }
    platform::Task<app::WorkspaceMusicRecommendations> recommendations() override {
        co_return app::WorkspaceMusicRecommendations{};
    }
    // The bare co_return is what makes this body a coroutine and gives the caller a Task that
    // completes.
    platform::Task<> play(std::vector<app::WorkspaceMusicSong>, app::WorkspaceMusicSong, bool) override { co_return; }
    platform::Task<> resume() override { co_return; }
    void pause() override {}
    platform::Task<> skip(bool) override { co_return; }
    app::WorkspaceMusicPlayback playback() const override { return snapshot; }
};

} // namespace tessory::testing
