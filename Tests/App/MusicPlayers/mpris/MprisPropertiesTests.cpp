// What a player's properties read as: only what the player states, of the
// types D-Bus gives them, however deeply wrapped in variants; a value of any
// other type reads as absent (or, for a capability, as refused).

#include "MusicPlayers/mpris/MprisProperties.hpp"

#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

// Each pass puts the value inside one more QDBusVariant, so two layers give a variant holding a
// variant holding the value. The parameter is a copy, which lets the loop overwrite it; zero
// layers would hand it back unchanged.
QVariant wrapped(QVariant value, int layers = 1) {
    for (int i = 0; i < layers; ++i) value = QVariant::fromValue(QDBusVariant(value));
    return value;
}

// Flattens a playback to seven fields split by bars, so that one string comparison covers the
// whole reading and a failure shows all of it. Absent artwork and an empty set of controls both
// print as "-", while an empty title or artist prints as nothing.
std::string describe(const WorkspaceMusicPlayback& playback) {
    std::string controls;
    for (const auto& [taken, name] : {std::pair{playback.controls.play, "play"}, std::pair{playback.controls.pause, "pause"},
                                      std::pair{playback.controls.next, "next"},
                                      std::pair{playback.controls.previous, "previous"}}) {
        // The comma goes in front of every name but the first, so play and next alone would give
        // "play,next".
        if (taken) controls += controls.empty() ? name : std::string(",") + name;
    }
    // The cast cuts off fractions of a millisecond. It needs a finite number, so the cases with
    // NaN and infinity rely on mprisPlayback having already turned them into 0.
    return playback.title + "|" + playback.artist + "|" + playback.artwork.value_or("-") + "|" +
           std::to_string(static_cast<long long>(playback.seconds * 1000)) + "ms|" +
           (playback.isPlaying ? "playing" : "paused") + "|" + (playback.hasCurrentEntry ? "entry" : "none") + "|" +
           (controls.empty() ? "-" : controls);
}

TEST(MprisPropertiesTests, ASnapshotReadsOnlyWhatThePlayerStatesOfTheTypesDBusGivesIt) {
    struct Case {
        const char* name;
        QVariantMap properties;
        std::string expected;
    };
    const auto status = QStringLiteral("PlaybackStatus");
    const auto position = QStringLiteral("Position");
    const auto metadata = QStringLiteral("Metadata");
    // Two artists in a list are expected back as the single text "A, B".
    QVariantMap titled{{QStringLiteral("xesam:title"), QStringLiteral("Song")},
                       {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("A"), QStringLiteral("B")}},
                       {QStringLiteral("mpris:artUrl"), QStringLiteral("file:///a.png")}};
    // The entries are wrapped to different depths, and the case below wraps the whole map twice
    // more. Unwrapping therefore has to happen for the map and again for each value read from it.
    QVariantMap deep{{QStringLiteral("xesam:title"), wrapped(QStringLiteral("Deep"), 3)},
                     {QStringLiteral("xesam:artist"), wrapped(QStringLiteral("Solo"), 2)}};
    // QVariant could convert 42 to the text "42", so this map shows that the stored type decides,
    // not whether a conversion exists.
    QVariantMap numbered{{QStringLiteral("xesam:title"), 42}, {QStringLiteral("mpris:artUrl"), 7}};
    // An id without a title still counts as a current entry, and the title then stays empty
    // instead of showing the placeholder text.
    QVariantMap trackOnly{{QStringLiteral("mpris:trackid"), QStringLiteral("/t/1")}};
    // A capability that is not stated counts as granted, which is why most rows end with all four
    // controls. CanControl set to false overrides the rest, even a CanPlay of true. Position is in
    // microseconds: 2500000 becomes 2.5 seconds and prints as 2500ms.
    const Case cases[] = {
        {"nothing", {}, "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"playing without a track", {{status, QStringLiteral("Playing")}},
         "尚未播放||-|0ms|playing|none|play,pause,next,previous"},
        {"a titled track, stopped", {{status, QStringLiteral("Stopped")}, {metadata, titled}},
         "Song|A, B|file:///a.png|0ms|paused|entry|play,pause,next,previous"},
        {"a track id alone is an entry", {{metadata, trackOnly}}, "||-|0ms|paused|entry|play,pause,next,previous"},
        {"values wrapped in several variants", {{status, wrapped(QStringLiteral("Playing"), 2)},
                                               {metadata, wrapped(deep, 2)},
                                               {position, wrapped(QVariant::fromValue(qlonglong(2500000)), 2)}},
         "Deep|Solo|-|2500ms|playing|entry|play,pause,next,previous"},
        {"a title that is no string names no entry", {{metadata, numbered}}, "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"metadata that is no dictionary", {{metadata, QStringLiteral("Song")}},
         "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"a negative position", {{position, QVariant::fromValue(qlonglong(-5))}},
         "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"a position that is not a number",
         {{position, std::numeric_limits<double>::quiet_NaN()}}, "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"an endless position", {{position, std::numeric_limits<double>::infinity()}},
         "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"a position given as text", {{position, QStringLiteral("5000000")}},
         "尚未播放||-|0ms|paused|none|play,pause,next,previous"},
        {"no control at all", {{QStringLiteral("CanControl"), false}, {QStringLiteral("CanPlay"), true}},
         "尚未播放||-|0ms|paused|none|-"},
        {"no control, wrapped", {{QStringLiteral("CanControl"), wrapped(false, 2)}}, "尚未播放||-|0ms|paused|none|-"},
        {"a capability stated as text is refused",
         {{QStringLiteral("CanGoNext"), QStringLiteral("true")}, {QStringLiteral("CanPause"), false}},
         "尚未播放||-|0ms|paused|none|play,previous"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(describe(mprisPlayback(testCase.properties)), testCase.expected) << testCase.name;
    }
}

TEST(MprisPropertiesTests, ListsAndMapsReadOnlyFromTheirOwnTypes) {
    // A single string is accepted as a list of one, even through two variants.
    EXPECT_EQ(mprisStrings(wrapped(QStringLiteral("one"), 2)), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(mprisStrings(QVariant(5)).isEmpty());
    EXPECT_TRUE(mprisMap(QVariant(QStringList{QStringLiteral("a")})).isEmpty());
    EXPECT_EQ(mprisMap(wrapped(QVariantMap{{QStringLiteral("k"), 1}})).size(), 1);
    const QList<QDBusObjectPath> paths{QDBusObjectPath(QStringLiteral("/t/1")), QDBusObjectPath(QStringLiteral("/t/2"))};
    EXPECT_EQ(mprisObjectPaths(wrapped(QVariant::fromValue(paths))), (QStringList{QStringLiteral("/t/1"), QStringLiteral("/t/2")}));
    // The text looks like a path, but only a list of real object paths is read, so strings give an
    // empty result.
    EXPECT_TRUE(mprisObjectPaths(QVariant(QStringList{QStringLiteral("/t/1")})).isEmpty());
    // Empty maps still count as items, so the size is 2. A lone map, in the next line, is not
    // promoted to a list of one the way a lone string is.
    EXPECT_EQ(mprisMaps(QVariant::fromValue(QList<QVariantMap>{{}, {}})).size(), 2);
    EXPECT_TRUE(mprisMaps(QVariant(QVariantMap{})).isEmpty());
}

// A track of the list as a song, and the search over its texts.
TEST(MprisPropertiesTests, ATrackReadsAsASongAndMatchesByTitleArtistOrAlbumIgnoringCase) {
    const QVariantMap metadata{{QStringLiteral("xesam:title"), wrapped(QStringLiteral("Blue Train"))},
                               {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("John"), QStringLiteral("Lee")}},
                               {QStringLiteral("xesam:album"), QStringLiteral("Sessions")},
                               {QStringLiteral("mpris:artUrl"), QStringLiteral("file:///a.png")}};
    // The id comes from the argument; the metadata here holds no track id at all.
    const auto song = mprisSong(QStringLiteral("/t/7"), metadata);
    EXPECT_EQ(song.id, "/t/7");
    EXPECT_EQ(song.title, "Blue Train");
    EXPECT_EQ(song.artistName, "John, Lee");
    EXPECT_EQ(song.artwork.value_or("-"), "file:///a.png");
    EXPECT_TRUE(song.hasPlayParameters);
    // A title of the wrong type leaves the song's title empty. The placeholder text that
    // mprisPlayback gives belongs to the player's state, not to a song.
    const auto bare = mprisSong(QStringLiteral("/t/8"), {{QStringLiteral("xesam:title"), 5}});
    EXPECT_EQ(bare.title + "|" + bare.artistName + "|" + bare.artwork.value_or("-"), "||-");

    // An empty term matches nothing rather than everything. The term "file" occurs only in the
    // artwork address, which shows that the address is not searched.
    const std::pair<const char*, bool> cases[] = {
        {"train", true}, {"LEE", true}, {"sess", true}, {"Blue Train", true},
        {"", false}, {"coltrane", false}, {"file", false},
    };
    for (const auto& [term, matches] : cases) {
        EXPECT_EQ(mprisTrackMatches(metadata, QString::fromUtf8(term)), matches) << term;
    }
}

} // namespace
} // namespace tessory::app
