#include "Surface/music/MprisMusicProvider.hpp"

#include "MusicPlayers/mpris/MprisProperties.hpp"
#include "NativeModules/common/WorkspaceNativeState.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace tessory::app {
namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

constexpr const char* kAccessText = "请先打开一个音乐播放器。";
constexpr const char* kNoServiceText = "服务暂不可用，请稍后重试。";
constexpr const char* kNoSignatureText = "这个版本无法控制音乐播放器。";
constexpr const char* kCatalogueText = "音乐播放器无法在这里播放目录内容；请在播放器中选择要播放的音乐。";
constexpr const char* kNotListedText = "所选曲目已不在当前列表中，请重新选择。";

} // namespace

MprisMusicProvider::MprisMusicProvider(QDBusConnection connection, WorkspaceNativeCapabilities capabilities,
                                       QObject* parent)
    : QObject(parent), connection_(std::move(connection)), capabilities_(capabilities) {
    connection_.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                        SLOT(nameOwnerChanged(QString,QString,QString)));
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
    if (tracked_ == name) tracked_.reset(); // owner changed: read it again
    choosePlayer();
}

void MprisMusicProvider::choosePlayer() {
    std::optional<QString> chosen;
    if (!players_.empty()) chosen = *players_.begin();
    if (chosen == tracked_) return;
    tracked_ = chosen;
    trackedOwner_.clear();
    properties_.clear();
    identity_.clear();
    ++generation_;
    if (tracked_) readAllProperties();
}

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
    auto* all = new QDBusPendingCallWatcher(
        connection_.asyncCall(QDBusMessage::createMethodCall(player, kObjectPath, kPropertiesInterface, QStringLiteral("GetAll"))
                                  << kPlayerInterface,
                              static_cast<int>(kCallTimeout.count())),
        this);
    connect(all, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *finished;
        if (generation != generation_ || reply.isError()) return;
        const auto values = reply.value();
        for (auto it = values.begin(); it != values.end(); ++it) properties_.insert(it.key(), mprisUnwrapped(it.value()));
    });
    readProperty(kRootInterface, QStringLiteral("Identity"), [this](const QVariant& value) { identity_ = value.toString(); });
}

void MprisMusicProvider::readProperty(const QString& interface, const QString& name,
                                      std::function<void(const QVariant&)> store) {
    const auto generation = generation_;
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(QDBusMessage::createMethodCall(*tracked_, kObjectPath, kPropertiesInterface,
                                                             QStringLiteral("Get"))
                                  << interface << name,
                              static_cast<int>(kCallTimeout.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, store = std::move(store)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // A reply for a player no longer followed is dropped.
                if (generation == generation_ && !reply.isError()) store(reply.value().variant());
            });
}

void MprisMusicProvider::propertiesChanged(const QDBusMessage& message) {
    if (!tracked_ || message.service() != trackedOwner_ || trackedOwner_.isEmpty()) return;
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != kPlayerInterface) return;
    const auto changed = mprisMap(arguments[1]);
    for (auto it = changed.begin(); it != changed.end(); ++it) properties_.insert(it.key(), mprisUnwrapped(it.value()));
    if (arguments.size() > 2) {
        for (const auto& name : mprisStrings(arguments[2])) properties_.remove(name);
    }
}

WorkspaceMusicPlayback MprisMusicProvider::playback() const {
    if (!tracked_) return WorkspaceMusicPlayback::idle();
    // The position is never signalled: ask for it now, for the next read.
    auto* self = const_cast<MprisMusicProvider*>(this);
    self->readProperty(kPlayerInterface, QStringLiteral("Position"),
                       [self](const QVariant& value) { self->properties_.insert(QStringLiteral("Position"), value); });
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

// No library exists behind a player on the bus: its page is empty, so that a
// connection ends connected with nothing to browse.
platform::Task<std::vector<WorkspaceMusicSong>> MprisMusicProvider::library(long long) {
    gate();
    co_return std::vector<WorkspaceMusicSong>{};
}

platform::Task<std::vector<WorkspaceMusicSong>> MprisMusicProvider::search(std::string) {
    gate();
    if (!capabilities_.musicCatalogSearch) throw WorkspaceNativeError(kNoServiceText);
    co_return std::vector<WorkspaceMusicSong>{};
}

// Nothing recommends here: an empty answer, which the controller keeps
// quietly (a refusal would show as a failure every minute).
platform::Task<WorkspaceMusicRecommendations> MprisMusicProvider::recommendations() {
    gate();
    co_return WorkspaceMusicRecommendations::empty();
}

platform::Task<> MprisMusicProvider::play(std::vector<WorkspaceMusicSong> songs, WorkspaceMusicSong start,
                                          bool requiresCatalogSubscription) {
    gate();
    if (requiresCatalogSubscription) {
        if (co_await platform::isCancelled()) throw platform::CancellationError();
        throw WorkspaceNativeError(kCatalogueText);
    }
    const bool listed = std::any_of(songs.begin(), songs.end(), [&start](const auto& song) { return song.id == start.id; });
    if (!listed) throw WorkspaceNativeError(kNotListedText);
    // A player queue cannot be replaced through MPRIS.
    throw WorkspaceNativeError(kNoServiceText);
}

platform::Task<> MprisMusicProvider::resume() { return call(QStringLiteral("Play")); }

platform::Task<> MprisMusicProvider::skip(bool forward) {
    return call(forward ? QStringLiteral("Next") : QStringLiteral("Previous"));
}

void MprisMusicProvider::pause() {
    if (!tracked_) return;
    connection_.asyncCall(QDBusMessage::createMethodCall(*tracked_, kObjectPath, kPlayerInterface, QStringLiteral("Pause")),
                          static_cast<int>(kCallTimeout.count()));
}

platform::Task<> MprisMusicProvider::call(QString member) {
    gate();
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    auto work = [connection = connection_, player = *tracked_, member]() -> std::optional<int> {
        const auto reply = QDBusConnection(connection).call(
            QDBusMessage::createMethodCall(player, kObjectPath, kPlayerInterface, member), QDBus::Block,
            static_cast<int>(kCallTimeout.count()));
        if (reply.type() == QDBusMessage::ErrorMessage) return static_cast<int>(QDBusError(reply).type());
        return std::nullopt;
    };
    // A named awaiter: g++ 12 mishandles a lambda temporary inside co_await.
    auto awaiter = platform::onWorker(std::move(work));
    const auto error = co_await awaiter;
    if (error) throw WorkspaceSystemError("dbus", *error);
}

} // namespace tessory::app
