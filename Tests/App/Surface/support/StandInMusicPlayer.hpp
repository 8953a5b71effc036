#pragma once
// The stand-in media player on a private session bus, for a screen test whose
// forked child reaches it: start() starts the bus and the player, and keeps
// the bus's address where the child, forked after it, reads it. The player
// is ended with the object, then the bus.

#include "App/Surface/support/PrivateSessionBus.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::testing::application {

class StandInMusicPlayer {
public:
    StandInMusicPlayer() = default;
    StandInMusicPlayer(const StandInMusicPlayer&) = delete;
    StandInMusicPlayer& operator=(const StandInMusicPlayer&) = delete;
    ~StandInMusicPlayer() {
        if (player_.pid > 0) {
            ::kill(player_.pid, SIGTERM);
            waitFor(player_.pid);
        }
    }

    // `player`: the stand-in's executable, then its name and its mode when it
    // has one (the bus's address goes between them).
    ::testing::AssertionResult start(const std::filesystem::path& folder, std::vector<std::string> player) {
        if (auto started = bus_.start(folder); !started) return started;
        busAddress() = bus_.address();
        player.insert(player.begin() + 1, bus_.address());
        player_ = spawn(player, {}, false);
        return ::testing::AssertionSuccess();
    }

    // The address of the bus last started, for the child.
    static std::string& busAddress() {
        static std::string address;
        return address;
    }

private:
    PrivateSessionBus bus_;
    Child player_;
};

} // namespace tessory::testing::application
