// The music row's controls: the transport as the player takes it, only when
// idle and connected; the browsing entries as the service offers them.

#include "NativeModules/music/WorkspaceMusicTransport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessory::app {
namespace {

// Flattens a transport into one line of text and checks that line for a table of playback states,
// connection and busy flags, and services. Allowed controls are joined by commas in a fixed order,
// "-" stands for none, and the part after the bar tells which symbol the playback button shows. So
// previous, playback and next with a pause symbol read "previous,playback,next|pause". A failing
// row then shows the whole transport at once, next to the row's name.
std::string describeTransport(const WorkspaceMusicTransport& transport) {
    std::string text;
    for (const auto& [allowed, name] :
         {std::pair{transport.previous, "previous"}, std::pair{transport.playback, "playback"},
          std::pair{transport.next, "next"}, std::pair{transport.recommendations, "recommendations"},
          std::pair{transport.library, "library"}}) {
        if (allowed) text += text.empty() ? name : std::string(",") + name;
    }
    return (text.empty() ? std::string("-") : text) + (transport.showsPause ? "|pause" : "|play");
}

TEST(WorkspaceMusicTransportTests, TheControlsFollowThePlayerAndTheService) {
    // Default controls must allow all four commands: the first row needs previous, next and pause,
    // and the fourth needs play.
    const WorkspaceMusicControls all;
    const WorkspaceMusicControls cannotSkip{.play = true, .pause = true, .next = false, .previous = false};
    const WorkspaceMusicControls cannotPause{.play = true, .pause = false, .next = true, .previous = true};
    const WorkspaceMusicControls none{.play = false, .pause = false, .next = false, .previous = false};
    // Sets only the fields the rows vary; the others keep their defaults.
    const auto player = [](bool playing, bool entry, WorkspaceMusicControls controls) {
        WorkspaceMusicPlayback playback;
        playback.isPlaying = playing;
        playback.hasCurrentEntry = entry;
        playback.controls = controls;
        return playback;
    };
    // The rows store pointers to these two services, so both must stay alive until the loop ends.
    const auto& mpris = WorkspaceMusicService::mediaPlayer();
    const auto& apple = WorkspaceMusicService::appleMusic();
    struct Case {
        const char* name;
        WorkspaceMusicPlayback playback;
        bool connected;
        bool busy;
        const WorkspaceMusicService* service;
        const char* expected;
    };
    // Playback depends on the command a press would send: with play allowed and pause refused, it
    // is off while playing and on while paused. The symbol follows isPlaying even when nothing is
    // allowed. Busy takes away the transport commands but leaves recommendations and library.
    const Case cases[] = {
        {"playing, every command", player(true, true, all), true, false, &mpris, "previous,playback,next|pause"},
        {"busy allows nothing", player(true, true, all), true, true, &mpris, "-|pause"},
        {"not connected allows nothing", player(false, true, all), false, false, &mpris, "-|play"},
        {"no current entry: no skipping", player(false, false, all), true, false, &mpris, "playback|play"},
        {"a player that cannot skip", player(true, true, cannotSkip), true, false, &mpris, "playback|pause"},
        {"playing, cannot pause", player(true, true, cannotPause), true, false, &mpris, "previous,next|pause"},
        {"paused, cannot pause, can play", player(false, true, cannotPause), true, false, &mpris,
         "previous,playback,next|play"},
        {"no control at all", player(true, true, none), true, false, &mpris, "-|pause"},
        {"a service with a library and recommendations", player(false, false, all), true, false, &apple,
         "playback,recommendations,library|play"},
        {"browsing is offered while busy", player(false, false, all), true, true, &apple,
         "recommendations,library|play"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(describeTransport(workspaceMusicTransport(testCase.playback, testCase.connected, testCase.busy,
                                                            *testCase.service)),
                  testCase.expected)
            << testCase.name;
    }
}

} // namespace
} // namespace tessory::app
