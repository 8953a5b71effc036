// The system player's title for the compact strip: every newline character
// splits, blank pieces vanish, one space joins and the ends are trimmed; a
// title shows only while the player plays.

#include "NativeModules/music/WorkspaceMusicObservation.hpp"

#include "App/NativeModules/support/QuietMusicPlayer.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Checks the strip's title along two paths: a function that cleans a raw string, and a lookup that
// reads the title from a player. The player is a quiet test double with a settable authorization
// status, so play state and authorization can be varied apart from each other. The second test
// changes one condition at a time on the same player and asks again after each change.
class FixedPlayer final : public tessory::testing::QuietMusicPlayer {
public:
    WorkspaceMusicAuthorizationStatus status = WorkspaceMusicAuthorizationStatus::authorized;
    WorkspaceMusicAuthorizationStatus authorizationStatus() const override { return status; }
};

TEST(WorkspaceMusicObservationTests, TitlesAreJoinedAtEveryNewlineAndTrimmed) {
    // An empty optional means no title at all, which differs from an empty string. In the sixth
    // row "\r\n\r\n" leaves blank pieces between a and b, and these vanish, so one space remains.
    // A tab does not split. The lone byte 0xff is not valid UTF-8 and gives no title.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"\n\r\n\u2028", std::nullopt},
        {"  Song  ", "Song"},
        {"Two\nWords", "Two Words"},
        {"a\r\n\r\nb\vc\fd\u0085e\u2028f\u2029g", "a b c d e f g"},
        {"\n  spaced  \n", "spaced"},
        {"tab\tkept", "tab\tkept"},
        {"\xff", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(WorkspaceMusicObservation::title(input), expected) << input.value_or("<none>");
    }
}

TEST(WorkspaceMusicObservationTests, ATitleShowsOnlyWhileThePlayerPlays) {
    FixedPlayer player;
    player.snapshot = {.title = "Line\nTwo", .artist = "", .artwork = {}, .seconds = 0, .isPlaying = true, .hasCurrentEntry = true, .controls = {}, .playerName = {}};
    EXPECT_EQ(WorkspaceMusicObservation::currentSystemTitle(player), "Line Two");
    EXPECT_EQ(WorkspaceMusicObservation::requestPermission(player), WorkspaceMusicObservation::Access::allowed);
    player.snapshot.isPlaying = false;
    EXPECT_FALSE(WorkspaceMusicObservation::currentSystemTitle(player));
    // Playing is restored first, so the missing title below can come only from the authorization
    // status.
    player.snapshot.isPlaying = true;
    player.status = WorkspaceMusicAuthorizationStatus::notDetermined;
    EXPECT_FALSE(WorkspaceMusicObservation::currentSystemTitle(player));
    EXPECT_EQ(WorkspaceMusicObservation::requestPermission(player), WorkspaceMusicObservation::Access::needsMusicRunning);
}

} // namespace
} // namespace tessory::app
