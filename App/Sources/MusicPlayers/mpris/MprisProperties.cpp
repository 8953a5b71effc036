#include "MusicPlayers/mpris/MprisProperties.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace tessory::app {
namespace {

// A QDBusArgument of another signature than asked for is not read: demarshalling
// it as the wrong type only yields garbage.
bool hasSignature(const QVariant& value, const char* signature) {
    return value.value<QDBusArgument>().currentSignature() == QLatin1String(signature);
}

bool isArgument(const QVariant& value) { return value.typeId() == qMetaTypeId<QDBusArgument>(); }

QString textOf(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    return inner.typeId() == QMetaType::QString ? inner.toString() : QString();
}

// A capability the player does not state is taken as given; one stated as
// anything but a D-Bus boolean is taken as refused.
bool capabilityOf(const QVariant& value) {
    if (!value.isValid()) return true;
    const auto inner = mprisUnwrapped(value);
    return inner.typeId() == QMetaType::Bool && inner.toBool();
}

double secondsOf(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    double microseconds = 0;
    switch (inner.typeId()) {
    case QMetaType::LongLong: microseconds = static_cast<double>(inner.toLongLong()); break;
    case QMetaType::ULongLong: microseconds = static_cast<double>(inner.toULongLong()); break;
    case QMetaType::Int: microseconds = inner.toInt(); break;
    case QMetaType::UInt: microseconds = inner.toUInt(); break;
    case QMetaType::Double: microseconds = inner.toDouble(); break;
    default: return 0;
    }
    if (!std::isfinite(microseconds) || microseconds <= 0) return 0;
    return microseconds / 1e6;
}

} // namespace

QVariant mprisUnwrapped(const QVariant& value) {
    QVariant inner = value;
    // A player may wrap a value in more than one variant; each layer is one
    // step, so the depth is bounded by the message itself.
    while (inner.typeId() == qMetaTypeId<QDBusVariant>()) inner = inner.value<QDBusVariant>().variant();
    return inner;
}

QVariantMap mprisMap(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    if (isArgument(inner)) return hasSignature(inner, "a{sv}") ? qdbus_cast<QVariantMap>(inner.value<QDBusArgument>()) : QVariantMap();
    return inner.typeId() == QMetaType::QVariantMap ? inner.toMap() : QVariantMap();
}

QStringList mprisStrings(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    if (isArgument(inner)) return hasSignature(inner, "as") ? qdbus_cast<QStringList>(inner.value<QDBusArgument>()) : QStringList();
    if (inner.typeId() == QMetaType::QString) return {inner.toString()};
    return inner.typeId() == QMetaType::QStringList ? inner.toStringList() : QStringList();
}

QStringList mprisObjectPaths(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    QStringList paths;
    if (isArgument(inner)) {
        if (!hasSignature(inner, "ao")) return {};
        for (const auto& path : qdbus_cast<QList<QDBusObjectPath>>(inner.value<QDBusArgument>())) paths.append(path.path());
        return paths;
    }
    if (inner.typeId() == qMetaTypeId<QList<QDBusObjectPath>>()) {
        for (const auto& path : inner.value<QList<QDBusObjectPath>>()) paths.append(path.path());
    }
    return paths;
}

QList<QVariantMap> mprisMaps(const QVariant& value) {
    const auto inner = mprisUnwrapped(value);
    if (isArgument(inner)) {
        return hasSignature(inner, "aa{sv}") ? qdbus_cast<QList<QVariantMap>>(inner.value<QDBusArgument>())
                                             : QList<QVariantMap>();
    }
    return inner.typeId() == qMetaTypeId<QList<QVariantMap>>() ? inner.value<QList<QVariantMap>>() : QList<QVariantMap>();
}

WorkspaceMusicSong mprisSong(const QString& trackId, const QVariantMap& metadata) {
    WorkspaceMusicSong song;
    song.id = trackId.toStdString();
    song.title = textOf(metadata.value(QStringLiteral("xesam:title"))).toStdString();
    song.artistName = mprisStrings(metadata.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", ")).toStdString();
    const QString art = textOf(metadata.value(QStringLiteral("mpris:artUrl")));
    if (!art.isEmpty()) song.artwork = art.toStdString();
    song.hasPlayParameters = true;
    return song;
}

bool mprisTrackMatches(const QVariantMap& metadata, const QString& term) {
    if (term.isEmpty()) return false;
    const auto holds = [&term](const QString& text) { return text.contains(term, Qt::CaseInsensitive); };
    if (holds(textOf(metadata.value(QStringLiteral("xesam:title"))))) return true;
    if (holds(textOf(metadata.value(QStringLiteral("xesam:album"))))) return true;
    const auto artists = mprisStrings(metadata.value(QStringLiteral("xesam:artist")));
    return std::any_of(artists.begin(), artists.end(), holds);
}

WorkspaceMusicPlayback mprisPlayback(const QVariantMap& properties) {
    WorkspaceMusicPlayback playback;
    const auto metadata = mprisMap(properties.value(QStringLiteral("Metadata")));
    const QString title = textOf(metadata.value(QStringLiteral("xesam:title")));
    playback.hasCurrentEntry = metadata.contains(QStringLiteral("mpris:trackid")) || !title.isEmpty();
    if (playback.hasCurrentEntry) {
        playback.title = title.toStdString();
        playback.artist = mprisStrings(metadata.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", ")).toStdString();
        const QString art = textOf(metadata.value(QStringLiteral("mpris:artUrl")));
        if (!art.isEmpty()) playback.artwork = art.toStdString();
    }
    playback.seconds = secondsOf(properties.value(QStringLiteral("Position")));
    playback.isPlaying = textOf(properties.value(QStringLiteral("PlaybackStatus"))) == QStringLiteral("Playing");
    const auto can = [&properties](const char* name) {
        return capabilityOf(properties.value(QString::fromLatin1(name)));
    };
    const bool control = can("CanControl");
    playback.controls = {.play = control && can("CanPlay"),
                         .pause = control && can("CanPause"),
                         .next = control && can("CanGoNext"),
                         .previous = control && can("CanGoPrevious")};
    return playback;
}

} // namespace tessory::app
