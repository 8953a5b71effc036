/*
 * Mirrors one media player on the session bus and turns the music controller's requests into D-Bus
 * calls to it. Bus signals and a first ListNames fill players_, choosePlayer() picks the one to
 * follow, and its property reads pass through a queue that sendNextRead() empties one answer at a
 * time into properties_, identity_ and hasTrackList_. playback() builds its snapshot from that
 * mirror. Track list reads, play, resume and skip block on a worker instead, with copies of the
 * connection and player name; a D-Bus error comes back as a value and the coroutine throws it.
 */
#include "Surface/music/MprisMusicProvider.hpp"

#include "MusicPlayers/mpris/MprisProperties.hpp"
#include "NativeModules/common/WorkspaceNativeState.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>
#include <limits>

namespace tessory::app {
namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kTrackListInterface = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

constexpr const char* kAccessText = "请先打开一个音乐播放器。";
constexpr const char* kNoServiceText = "服务暂不可用，请稍后重试。";
constexpr const char* kNoSignatureText = "这个版本无法控制音乐播放器。";
constexpr const char* kCatalogueText = "音乐播放器无法在这里播放目录内容；请在播放器中选择要播放的音乐。";
constexpr const char* kNotListedText = "所选曲目已不在当前列表中，请重新选择。";

// libdbus's "no time-out" for a call.
constexpr int kNoTimeout = std::numeric_limits<int>::max();

constexpr std::size_t kLibraryPage = 50;
constexpr std::size_t kSearchResults = 25;
// A search reads at most this many tracks, a page at a time.
constexpr qsizetype kSearchedTracks = 1000;

// What a worker read of the track list, or the D-Bus error that ended it.
struct TrackListRead {
    std::vector<WorkspaceMusicSong> songs;
    std::optional<int> error;
};

// A time-out also ends up here, since a blocking call that gets no reply returns an error message.
// The optional lets callers test for presence, not for a non-zero code.
std::optional<int> errorOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) return static_cast<int>(QDBusError(reply).type());
    return std::nullopt;
}

// An object path as D-Bus defines it: "/" alone, or "/"-separated non-empty
// elements of [A-Za-z0-9_]. A song id is outside text until it passes.
bool isObjectPath(const std::string& text) {
    if (text == "/") return true;
    // The size test comes first because front() and back() need a non-empty string. A trailing
    // slash is refused here because the loop would accept it: in "/a/" the last slash follows a
    // word character. The loop itself stops "/a//b" at index 3.
    if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
    char previous = '/';
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word && !(c == '/' && previous != '/')) return false;
        previous = c;
    }
    return true;
}

// Blocking: the metadata of `paths`, each paired with its own path (a player
// answers in the order asked; one that leaves a track out loses the pairing,
// and then only tracks naming their own id are kept).
std::optional<int> readMetadata(const QDBusConnection& connection, const QString& player, const QStringList& paths,
                                std::vector<std::pair<QString, QVariantMap>>& out) {
    // Wrapped as QDBusObjectPath so that the argument goes out as an array of object paths, the
    // type GetTracksMetadata takes; a QStringList would be sent as an array of strings.
    QList<QDBusObjectPath> ids;
    for (const auto& path : paths) ids.append(QDBusObjectPath(path));
    auto message = QDBusMessage::createMethodCall(player, kObjectPath, kTrackListInterface,
                                                  QStringLiteral("GetTracksMetadata"));
    message << QVariant::fromValue(ids);
    const auto reply = QDBusConnection(connection).call(message, QDBus::Block,
                                                        static_cast<int>(MprisMusicProvider::kTrackListTimeout.count()));
    if (const auto error = errorOf(reply)) return error;
    const auto maps = mprisMaps(reply.arguments().value(0));
    for (qsizetype index = 0; index < maps.size(); ++index) {
        const auto named = mprisUnwrapped(maps[index].value(QStringLiteral("mpris:trackid")));
        const QString own = named.typeId() == qMetaTypeId<QDBusObjectPath>() ? named.value<QDBusObjectPath>().path()
                                                                           : QString();
        // A map naming a requested track is kept under that name, whatever its place. An unnamed
        // one falls back to its index, which means something only when the counts agree: two paths
        // and two unnamed maps pair up, two paths and one unnamed map yield nothing. A map naming
        // some other track is dropped.
        if (paths.contains(own)) out.emplace_back(own, maps[index]);
        else if (own.isEmpty() && maps.size() == paths.size()) out.emplace_back(paths[index], maps[index]);
    }
    return std::nullopt;
}

// Blocks, so it belongs on a worker. It fetches all the paths first, then metadata just for the
// part needed. An empty `term` selects paging by `offset`; otherwise `offset` is ignored. A search
// for an empty string thus gives the first `count` tracks.
TrackListRead readTrackList(const QDBusConnection& connection, const QString& player, long long offset,
                            std::size_t count, const QString& term) {
    TrackListRead read;
    const auto reply = QDBusConnection(connection).call(
        QDBusMessage::createMethodCall(player, kObjectPath, kPropertiesInterface, QStringLiteral("Get"))
            << kTrackListInterface << QStringLiteral("Tracks"),
        QDBus::Block, static_cast<int>(MprisMusicProvider::kTrackListTimeout.count()));
    if ((read.error = errorOf(reply))) return read;
    const QStringList all = mprisObjectPaths(reply.arguments().value(0));
    std::vector<std::pair<QString, QVariantMap>> found;
    if (term.isEmpty()) {
        // With 130 tracks, offset 120 gives the last 10, while offset 200 is clamped to 130 and
        // gives an empty page, for which the player is not asked for metadata. A negative offset
        // reads from the start.
        const auto from = static_cast<qsizetype>(std::clamp<long long>(offset, 0, all.size()));
        const QStringList page = all.mid(from, static_cast<qsizetype>(count));
        if (!page.isEmpty() && (read.error = readMetadata(connection, player, page, found))) return read;
    } else {
        const auto searched = std::min(all.size(), kSearchedTracks);
        // Stops after the chunk that brings the matches to `count`, so a common term costs few
        // calls. A list of 120 tracks is read as 50, 50 and 20.
        for (qsizetype from = 0; from < searched && found.size() < count; from += kLibraryPage) {
            std::vector<std::pair<QString, QVariantMap>> chunk;
            const auto length = std::min<qsizetype>(kLibraryPage, searched - from);
            if ((read.error = readMetadata(connection, player, all.mid(from, length), chunk))) return read;
            for (auto& entry : chunk) {
                if (found.size() < count && mprisTrackMatches(entry.second, term)) found.push_back(std::move(entry));
            }
        }
    }
    for (const auto& [path, metadata] : found) read.songs.push_back(mprisSong(path, metadata));
    return read;
}

} // namespace

MprisMusicProvider::MprisMusicProvider(QDBusConnection connection, WorkspaceNativeCapabilities capabilities,
                                       QObject* parent)
    : QObject(parent), connection_(std::move(connection)), capabilities_(capabilities) {
    // Both subscriptions come before ListNames is sent, so a player that appears while the answer
    // is under way is still noticed. players_ is a set, so a name reported both ways is stored
    // once.
    connection_.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                        SLOT(nameOwnerChanged(QString,QString,QString)));
    // The empty service name accepts the signal from any sender on that path. The slot takes the
    // whole QDBusMessage because propertiesChanged() needs the sender to pick out the followed
    // player.
    connection_.connect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QDBusMessage)));
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ListNames")),
                              static_cast<int>(kCallTimeout.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isError()) return;
        for (const auto& name : reply.value()) {
            if (name.startsWith(kPlayerPrefix)) players_.insert(name);
        }
        choosePlayer();
    });
}

MprisMusicProvider::~MprisMusicProvider() = default;

std::optional<QString> MprisMusicProvider::trackedPlayer() const { return tracked_; }

void MprisMusicProvider::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    if (!name.startsWith(kPlayerPrefix)) return;
    if (newOwner.isEmpty()) {
        players_.erase(name);
    } else {
        players_.insert(name);
    }
    // Without this reset choosePlayer() would find the same name chosen and return early, keeping
    // the values and the unique name of the previous owner.
    if (tracked_ == name) tracked_.reset(); // owner changed: read it again
    choosePlayer();
}

// Follows the first name in players_, so a newcomer that sorts before the current player takes
// over. When the last player leaves, nameOwnerChanged() has already reset tracked_, so this
// returns early and the mirror keeps its old values; code that reads the mirror must therefore
// look at tracked_ first, as playback() and service() do.
void MprisMusicProvider::choosePlayer() {
    std::optional<QString> chosen;
    if (!players_.empty()) chosen = *players_.begin();
    if (chosen == tracked_) return;
    tracked_ = chosen;
    trackedOwner_.clear();
    properties_.clear();
    identity_.clear();
    hasTrackList_ = false;
    // Answers still on their way carry the old number and are ignored on arrival. unanswered_ is
    // not cleared with the queue: a call may still be waiting at the bus for the same name, and a
    // new read has to wait behind it.
    ++generation_;
    reads_.clear();
    if (tracked_) readAllProperties();
}

// Requires tracked_ to be set. The owner is asked of the bus, not of the player, so that call
// skips the read queue. Until it is answered trackedOwner_ is empty and propertiesChanged()
// ignores signals.
void MprisMusicProvider::readAllProperties() {
    const auto generation = generation_;
    const QString player = *tracked_;
    auto* owner = new QDBusPendingCallWatcher(
        connection_.asyncCall(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"))
                                  << player,
                              static_cast<int>(kCallTimeout.count())),
        this);
    connect(owner, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QString> reply = *finished;
        if (generation == generation_ && !reply.isError()) trackedOwner_ = reply.value();
    });
    readProperty(kPlayerInterface, QString(), [this](const QVariant& value) {
        const auto values = value.toMap();
        for (auto it = values.begin(); it != values.end(); ++it) properties_.insert(it.key(), mprisUnwrapped(it.value()));
    });
    readProperty(kRootInterface, QStringLiteral("Identity"), [this](const QVariant& value) { identity_ = value.toString(); });
    // hasTrackList_ stays false until this answer comes, and also for an answer that is not a
    // boolean, so library() gives an empty page in the meantime.
    readProperty(kRootInterface, QStringLiteral("HasTrackList"), [this](const QVariant& value) {
        const auto inner = mprisUnwrapped(value);
        hasTrackList_ = inner.typeId() == QMetaType::Bool && inner.toBool();
    });
}

// The comparison covers the reads still in the queue; the one already sent has left it. With an
// empty queue and a silent player, ten polls for Position therefore amount to one call sent and
// one waiting.
void MprisMusicProvider::readProperty(const QString& interface, const QString& name,
                                      std::function<void(const QVariant&)> store) {
    const bool waiting = std::any_of(reads_.begin(), reads_.end(), [&](const PropertyRead& read) {
        return read.interface == interface && read.name == name;
    });
    if (!waiting) reads_.push_back({interface, name, std::move(store)});
    sendNextRead();
}

void MprisMusicProvider::sendNextRead() {
    if (!tracked_ || reads_.empty() || unanswered_.contains(*tracked_)) return;
    auto read = std::move(reads_.front());
    reads_.pop_front();
    const QString player = *tracked_;
    auto message = QDBusMessage::createMethodCall(player, kObjectPath, kPropertiesInterface,
                                                  read.name.isEmpty() ? QStringLiteral("GetAll") : QStringLiteral("Get"));
    message << read.interface;
    if (!read.name.isEmpty()) message << read.name;
    // No time-out of our own: a call given up here would still wait at the
    // bus for the player, and the next one would pile up behind it. The bus
    // answers for a player that leaves.
    unanswered_.insert(player);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, kNoTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, player, generation = generation_, all = read.name.isEmpty(),
             store = std::move(read.store)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Erased by the captured name, since another player may be followed by now, and
                // before sendNextRead() below, which would otherwise return at once and leave the
                // queue standing. That call runs whatever the outcome, as reads of a newer
                // generation may be waiting behind this answer.
                unanswered_.erase(player);
                const QDBusMessage reply = QDBusPendingReply<>(*finished).reply();
                // A reply for a player no longer followed is dropped.
                if (generation == generation_ && reply.type() == QDBusMessage::ReplyMessage) {
                    const auto value = reply.arguments().value(0);
                    // GetAll answers with a map, Get with one value inside a QDBusVariant, which
                    // is taken off here so that `store` gets the value itself. After an error
                    // `store` is not called and the earlier value stays.
                    if (all) store(mprisMap(value));
                    else store(value.typeId() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value);
                }
                sendNextRead();
            });
}

void MprisMusicProvider::propertiesChanged(const QDBusMessage& message) {
    // A signal carries its sender's unique name (of the form ":1.42"), not the well-known one, so
    // it is compared with the answer to GetNameOwner.
    if (!tracked_ || message.service() != trackedOwner_ || trackedOwner_.isEmpty()) return;
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != kPlayerInterface) return;
    const auto changed = mprisMap(arguments[1]);
    for (auto it = changed.begin(); it != changed.end(); ++it) properties_.insert(it.key(), mprisUnwrapped(it.value()));
    if (arguments.size() > 2) {
        // These are the invalidated names, sent without new values: the old value is removed
        // instead of being shown as current.
        for (const auto& name : mprisStrings(arguments[2])) properties_.remove(name);
    }
}

WorkspaceMusicPlayback MprisMusicProvider::playback() const {
    if (!tracked_) return WorkspaceMusicPlayback::idle();
    // The position is never signalled: ask for it now, for the next read.
    auto* self = const_cast<MprisMusicProvider*>(this);
    self->readProperty(kPlayerInterface, QStringLiteral("Position"),
                       [self](const QVariant& value) { self->properties_.insert(QStringLiteral("Position"), value); });
    // Position is whatever an earlier read or signal stored; the read queued above can be answered
    // only once control is back in the event loop.
    auto playback = mprisPlayback(properties_);
    playback.playerName = identity_.toStdString();
    return playback;
}

WorkspaceMusicAuthorizationStatus MprisMusicProvider::authorizationStatus() const {
    return tracked_ ? WorkspaceMusicAuthorizationStatus::authorized : WorkspaceMusicAuthorizationStatus::notDetermined;
}

platform::Task<WorkspaceMusicAuthorizationStatus> MprisMusicProvider::requestAuthorization() {
    if (!capabilities_.musicPlayback) throw WorkspaceNativeError(kNoSignatureText);
    co_return authorizationStatus();
}

void MprisMusicProvider::gate() const {
    if (!tracked_) throw WorkspaceNativeError(kAccessText);
}

// Without a track list there is no library behind a player on the bus: its
// page is empty, so that a connection ends connected with nothing to browse.
platform::Task<std::vector<WorkspaceMusicSong>> MprisMusicProvider::library(long long offset) {
    gate();
    if (!hasTrackList_) co_return std::vector<WorkspaceMusicSong>{};
    co_return co_await tracks(offset, kLibraryPage, {});
}

platform::Task<std::vector<WorkspaceMusicSong>> MprisMusicProvider::search(std::string term) {
    gate();
    if (!hasTrackList_) {
        if (!capabilities_.musicCatalogSearch) throw WorkspaceNativeError(kNoServiceText);
        co_return std::vector<WorkspaceMusicSong>{};
    }
    co_return co_await tracks(0, kSearchResults, QString::fromStdString(term));
}

// Cancellation is looked at before and after the worker runs, not during it: a read under way goes
// on and its result is then discarded. The time-out applies to each D-Bus call, and a search may
// make 21 of them, one for the paths and 20 for metadata.
platform::Task<std::vector<WorkspaceMusicSong>> MprisMusicProvider::tracks(long long offset, std::size_t count,
                                                                            QString term) {
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    auto work = [connection = connection_, player = *tracked_, offset, count, term] {
        return readTrackList(connection, player, offset, count, term);
    };
    auto awaiter = platform::onWorker(std::move(work));
    auto read = co_await awaiter;
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    if (read.error) throw WorkspaceSystemError("dbus", *read.error);
    co_return std::move(read.songs);
}

// Nothing recommends here: an empty answer, which the controller keeps
// quietly (a refusal would show as a failure every minute).
platform::Task<WorkspaceMusicRecommendations> MprisMusicProvider::recommendations() {
    gate();
    co_return WorkspaceMusicRecommendations::empty();
}

// Just start.id is sent to the player; `songs` serves to check that the chosen song belongs to the
// list. The refusals have an order: without a track list, a song needing a subscription gets
// kCatalogueText, otherwise one missing from `songs` gets kNotListedText and one present
// kNoServiceText.
platform::Task<> MprisMusicProvider::play(std::vector<WorkspaceMusicSong> songs, WorkspaceMusicSong start,
                                          bool requiresCatalogSubscription) {
    gate();
    if (requiresCatalogSubscription && !hasTrackList_) {
        if (co_await platform::isCancelled()) throw platform::CancellationError();
        throw WorkspaceNativeError(kCatalogueText);
    }
    const bool listed = std::any_of(songs.begin(), songs.end(), [&start](const auto& song) { return song.id == start.id; });
    if (!listed) throw WorkspaceNativeError(kNotListedText);
    // Without a track list a player's queue cannot be chosen through MPRIS;
    // with one, the song is one of its tracks and the player goes to it.
    if (!hasTrackList_) throw WorkspaceNativeError(kNoServiceText);
    // `listed` shows that the id is in the list passed in, not that it has the form the GoTo
    // argument must have.
    if (!isObjectPath(start.id)) throw WorkspaceNativeError(kNotListedText);
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    auto work = [connection = connection_, player = *tracked_, id = QString::fromStdString(start.id)] {
        auto message = QDBusMessage::createMethodCall(player, kObjectPath, kTrackListInterface, QStringLiteral("GoTo"));
        message << QVariant::fromValue(QDBusObjectPath(id));
        return errorOf(QDBusConnection(connection).call(message, QDBus::Block, static_cast<int>(kCallTimeout.count())));
    };
    auto awaiter = platform::onWorker(std::move(work));
    const auto error = co_await awaiter;
    if (error) throw WorkspaceSystemError("dbus", *error);
}

platform::Task<> MprisMusicProvider::resume() { return call(QStringLiteral("Play")); }

platform::Task<> MprisMusicProvider::skip(bool forward) {
    return call(forward ? QStringLiteral("Next") : QStringLiteral("Previous"));
}

// Unlike resume and skip it returns quietly when there is no player, and since the pending call is
// dropped, an error answer is not reported.
void MprisMusicProvider::pause() {
    if (!tracked_) return;
    connection_.asyncCall(QDBusMessage::createMethodCall(*tracked_, kObjectPath, kPlayerInterface, QStringLiteral("Pause")),
                          static_cast<int>(kCallTimeout.count()));
}

// Sends a Player method that takes no arguments. Cancellation is checked before the send but not
// after: once the player has been asked, the task ends with its answer.
platform::Task<> MprisMusicProvider::call(QString member) {
    gate();
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    auto work = [connection = connection_, player = *tracked_, member]() -> std::optional<int> {
        return errorOf(QDBusConnection(connection).call(
            QDBusMessage::createMethodCall(player, kObjectPath, kPlayerInterface, member), QDBus::Block,
            static_cast<int>(kCallTimeout.count())));
    };
    // A named awaiter: g++ 12 mishandles a lambda temporary inside co_await.
    auto awaiter = platform::onWorker(std::move(work));
    const auto error = co_await awaiter;
    if (error) throw WorkspaceSystemError("dbus", *error);
}

} // namespace tessory::app
