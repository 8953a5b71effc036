#pragma once
// The music provider on Linux: a media player on the session bus, reached
// through MPRIS (org.mpris.MediaPlayer2.Player), behind the no-Qt provider
// interface the music controller uses.
//
// - "Authorized" means a player is on the bus. The provider follows the bus's
//   name changes, tracks the first player by name ("org.mpris.MediaPlayer2.*"
//   in byte order) and mirrors its PlaybackStatus, Metadata and Position from
//   PropertiesChanged and a GetAll whenever the tracked player changes, so
//   playback() answers at once from what it last learnt and never waits on
//   the player. Each playback() also asks for the position, answered later.
// - The property reads go to a player one at a time, each waiting for its
//   answer (or for the player to leave the bus): a read asked for while one
//   is unanswered waits behind it, and one already waiting is not asked
//   again. The polls ask every second; a slow or hung player thus never
//   gathers unanswered calls, which the bus would count against this
//   connection until it refused every call of it.
// - resume and skip are method calls with a time-out of 0.4 s each, made on
//   the worker pool so the main thread never waits; a player that leaves the
//   bus mid-call or never answers fails the call with
//   WorkspaceSystemError("dbus", QDBusError type) instead of hanging. pause()
//   sends Pause without waiting for the answer.
// - The snapshot carries the commands the player takes (CanPlay, CanPause,
//   CanGoNext, CanGoPrevious, all off without CanControl) and its Identity.
// - A player with a track list (HasTrackList, org.mpris.MediaPlayer2.TrackList)
//   gives it as the library: library(offset) reads Tracks and the metadata of
//   the 50 from `offset`; a search looks through the first 1000 tracks, 50 at
//   a time, for the title, an artist or the album holding the term (ignoring
//   case) and answers the first 25; play() asks the player to GoTo the start
//   song (a song of the list whatever the flag: the player's own tracks need no
//   subscription). Each of these calls has the same time-out and failure.
// - Without a track list, and for recommendations, there is nothing: a library
//   page and the recommendations are empty, a search answers
//   WorkspaceNativeError("服务暂不可用，请稍后重试。") after the access gate, and
//   play() of a list answers as a build whose subscription cannot play
//   catalogue content, or whose song is not in the list.
// Threads: construct and use on the Qt main thread; only the blocking calls
// run on workers, each with its own copy of the connection handle.

#include "NativeModules/common/WorkspaceNativeCapabilities.hpp"
#include "NativeModules/music/WorkspaceMusicProviding.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>

class QDBusMessage;

namespace tessory::app {

class MprisMusicProvider final : public QObject, public WorkspaceMusicProviding {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCallTimeout{400};
    // The track list's reads run on a worker, and a player with a large
    // library, or a busy machine, takes longer than a command to answer them:
    // given up sooner, a page that was coming shows as a failure.
    static constexpr std::chrono::milliseconds kTrackListTimeout{5000};

    MprisMusicProvider(QDBusConnection connection, WorkspaceNativeCapabilities capabilities, QObject* parent = nullptr);
    ~MprisMusicProvider() override;

    // The bus name of the player followed, when one is on the bus.
    std::optional<QString> trackedPlayer() const;

    WorkspaceMusicAuthorizationStatus authorizationStatus() const override;
    platform::Task<WorkspaceMusicAuthorizationStatus> requestAuthorization() override;
    platform::Task<std::vector<WorkspaceMusicSong>> library(long long offset) override;
    platform::Task<std::vector<WorkspaceMusicSong>> search(std::string term) override;
    platform::Task<WorkspaceMusicRecommendations> recommendations() override;
    platform::Task<> play(std::vector<WorkspaceMusicSong> songs, WorkspaceMusicSong start,
                          bool requiresCatalogSubscription) override;
    platform::Task<> resume() override;
    void pause() override;
    platform::Task<> skip(bool forward) override;
    WorkspaceMusicPlayback playback() const override;
    const WorkspaceMusicService& service() const override {
        return tracked_ && hasTrackList_ ? WorkspaceMusicService::mediaPlayerWithTrackList()
                                         : WorkspaceMusicService::mediaPlayer();
    }

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);

private:
    void choosePlayer();
    void readAllProperties();
    // Reads one property of the followed player into `store` (all of the
    // interface's, as a map, for an empty `name`), after the reads before it.
    void readProperty(const QString& interface, const QString& name, std::function<void(const QVariant&)> store);
    void sendNextRead();
    void gate() const;
    platform::Task<> call(QString member);
    // Songs of the track list: `count` from `offset`, or with `term` the first
    // `count` that match it.
    platform::Task<std::vector<WorkspaceMusicSong>> tracks(long long offset, std::size_t count, QString term);

    QDBusConnection connection_;
    WorkspaceNativeCapabilities capabilities_;
    std::set<QString> players_;
    std::optional<QString> tracked_;
    QString trackedOwner_;
    QVariantMap properties_;
    QString identity_;
    bool hasTrackList_ = false;
    std::uint64_t generation_ = 0;

    struct PropertyRead {
        QString interface;
        QString name;
        std::function<void(const QVariant&)> store;
    };
    // The followed player's reads not sent yet, each property at most once.
    std::deque<PropertyRead> reads_;
    // Players (bus names) with a read sent and not answered yet.
    std::set<QString> unanswered_;
};

} // namespace tessory::app
