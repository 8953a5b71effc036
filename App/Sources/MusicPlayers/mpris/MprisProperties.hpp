#pragma once
// Reading an MPRIS player's properties (org.mpris.MediaPlayer2.Player) as the
// bus delivers them: values nested in variants, and arrays and dictionaries
// still marshalled as QDBusArgument. Every value is outside input of any
// type; a value of an unexpected type reads as absent, never as a failure.

#include "NativeModules/music/WorkspaceMusicProviding.hpp"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tessory::app {

// The value inside a D-Bus variant (the value itself when it is none).
QVariant mprisUnwrapped(const QVariant& value);
// A dictionary (a{sv}); empty when the value is none.
QVariantMap mprisMap(const QVariant& value);
// A string list (as), or a single string as a list of one; empty otherwise.
QStringList mprisStrings(const QVariant& value);
// Object paths (ao), as their texts; empty otherwise.
QStringList mprisObjectPaths(const QVariant& value);
// A list of dictionaries (aa{sv}), as GetTracksMetadata answers; empty otherwise.
QList<QVariantMap> mprisMaps(const QVariant& value);

// The snapshot the properties describe: an entry only with metadata naming a
// track id or a title; the position in seconds, finite and never negative;
// the commands the player takes (a capability it does not state counts as
// given, one stated as anything but a boolean as refused, and none at all
// without CanControl).
WorkspaceMusicPlayback mprisPlayback(const QVariantMap& properties);

// A track of the player's track list as a song: its id is the track's object
// path, which GoTo takes back; the title, the artists joined by ", " and the
// artwork come from the metadata.
WorkspaceMusicSong mprisSong(const QString& trackId, const QVariantMap& metadata);
// Whether the track's title, one of its artists or its album holds `term`,
// ignoring case; an empty term holds nothing.
bool mprisTrackMatches(const QVariantMap& metadata, const QString& term);

} // namespace tessory::app
