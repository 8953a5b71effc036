// Reads arbitrary bytes as the properties a media player announces: a
// dictionary of any D-Bus values, nested through variants, lists and maps. The
// properties are read as built and, as a player's PropertiesChanged signal,
// after a trip through a real D-Bus peer connection (so nested values arrive
// still marshalled). Either way the snapshot must hold: a finite position that
// is never negative, well-formed UTF-8, no entry without metadata, and no
// command from a player that states it cannot be controlled.

#include "MusicPlayers/mpris/MprisProperties.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T> T raw() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    bool done() const { return at_ >= size_; }

    // UTF-16 units taken as they come, lone surrogates included.
    QString text() {
        const int length = byte() % 12;
        QString out;
        for (int i = 0; i < length; ++i) out.append(QChar(raw<char16_t>()));
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kNames[] = {"Metadata",   "Position", "PlaybackStatus", "CanControl",   "CanPlay",
                              "CanPause",   "CanGoNext", "CanGoPrevious", "xesam:title", "xesam:artist",
                              "mpris:artUrl", "mpris:trackid"};

QString nameOf(Input& in) {
    const auto pick = in.byte();
    if (pick < 240) return QString::fromLatin1(kNames[pick % std::size(kNames)]);
    return in.text();
}

QVariant valueOf(Input& in, int depth);

QVariantMap mapOf(Input& in, int depth) {
    QVariantMap map;
    const int count = in.byte() % 6;
    for (int i = 0; i < count && !in.done(); ++i) map.insert(nameOf(in), valueOf(in, depth + 1));
    return map;
}

QVariant valueOf(Input& in, int depth) {
    const int kind = in.byte() % (depth > 6 ? 10 : 15);
    switch (kind) {
    case 0: return QVariant(in.byte() % 2 == 0);
    case 1: return QVariant::fromValue(in.raw<std::uint8_t>());
    case 2: return QVariant::fromValue(in.raw<short>());
    case 3: return QVariant::fromValue(in.raw<ushort>());
    case 4: return QVariant::fromValue(in.raw<int>());
    case 5: return QVariant::fromValue(in.raw<uint>());
    case 6: return QVariant::fromValue(in.raw<qlonglong>());
    case 7: return QVariant::fromValue(in.raw<qulonglong>());
    case 8: return QVariant(in.raw<double>());
    case 9: return QVariant(in.text());
    case 10: return QVariant::fromValue(QDBusVariant(valueOf(in, depth + 1)));
    case 11: {
        QVariantList list;
        const int count = in.byte() % 4;
        for (int i = 0; i < count; ++i) list.append(QVariant::fromValue(QDBusVariant(valueOf(in, depth + 1))));
        return list;
    }
    case 12: return mapOf(in, depth);
    case 13: {
        QStringList list;
        const int count = in.byte() % 4;
        for (int i = 0; i < count; ++i) list.append(in.text());
        return list;
    }
    default: return QVariant(QByteArray(reinterpret_cast<const char*>(in.text().utf16()), in.byte() % 8));
    }
}

bool statesNoControl(const QVariantMap& properties) {
    const auto value = properties.value(QStringLiteral("CanControl"));
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

void check(const QVariantMap& properties) {
    const auto playback = tessory::app::mprisPlayback(properties);
    require(std::isfinite(playback.seconds) && playback.seconds >= 0);
    require(tessory::platform::isValidUtf8(playback.title));
    require(tessory::platform::isValidUtf8(playback.artist));
    require(!playback.artwork || tessory::platform::isValidUtf8(*playback.artwork));
    if (!properties.contains(QStringLiteral("Metadata"))) {
        require(!playback.hasCurrentEntry && !playback.artwork && playback.artist.empty());
    }
    if (statesNoControl(properties)) {
        require(!playback.controls.play && !playback.controls.pause && !playback.controls.next &&
                !playback.controls.previous);
    }
}

// Both ends of a private peer connection in this process: what the client
// sends, the server side's object receives demarshalled.
class Receiver : public QDBusVirtualObject {
public:
    std::optional<QDBusMessage> received;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        received = message;
        return true;
    }
};

class Peer {
public:
    Peer() : server_(QStringLiteral("unix:tmpdir=/tmp")) {
        QObject::connect(&server_, &QDBusServer::newConnection, [this](const QDBusConnection& connection) {
            serverSide_ = connection;
            serverSide_->registerVirtualObject(kPath, &receiver_);
        });
        client_ = QDBusConnection::connectToPeer(server_.address(), QStringLiteral("mpris-fuzz"));
        while (!serverSide_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    std::optional<QDBusMessage> roundTrip(const QVariantMap& changed) {
        auto call = QDBusMessage::createMethodCall(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
        call << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
        receiver_.received.reset();
        // A value D-Bus cannot carry (an empty variant, say) is not sent.
        if (!client_->send(call)) return std::nullopt;
        QElapsedTimer waited;
        waited.start();
        while (!receiver_.received && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return receiver_.received;
    }

private:
    inline static const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
    QDBusServer server_;
    Receiver receiver_;
    std::optional<QDBusConnection> serverSide_;
    std::optional<QDBusConnection> client_;
};

Peer& peer() {
    static int argc = 1;
    static char name[] = "MprisMetadataFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Peer instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& bus = peer();
    Input in(data, size);
    const QVariantMap built = mapOf(in, 0);
    check(built);
    const auto message = bus.roundTrip(built);
    if (!message) return 0;
    const auto arguments = message->arguments();
    require(arguments.size() == 3);
    QVariantMap delivered;
    const auto changed = tessory::app::mprisMap(arguments[1]);
    for (auto it = changed.begin(); it != changed.end(); ++it) delivered.insert(it.key(), tessory::app::mprisUnwrapped(it.value()));
    check(delivered);
    return 0;
}
