#include "Surface/application/ApplicationInstance.hpp"

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/process/RuntimeFolderInstance.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QVariantMap>

#include <thread>
#include <unistd.h>

namespace tessory::app {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using platform::RuntimeFolderInstance;

constexpr auto kRetryPause = 100ms;
// One request's answer; a copy that takes longer is asked again.
constexpr auto kAnswerTimeout = 3'000ms;
const std::string kRequest = "activate\n";
const std::string kAccepted = "ok\n";
const std::string kRefused = "refused\n";
constexpr const char* kInterface = "org.freedesktop.Application";

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, 0ms);
}

std::chrono::milliseconds answerTimeout(Clock::time_point deadline) {
    return std::max(std::min(remaining(deadline), kAnswerTimeout), 100ms);
}

} // namespace

ApplicationInstanceAdaptor::ApplicationInstanceAdaptor(ApplicationInstance& instance)
    : QObject(&instance), instance_(instance) {}

void ApplicationInstanceAdaptor::Activate(const QVariantMap& platformData) {
    Q_UNUSED(platformData);
    // The user the bus knows for the caller and for this copy: the same
    // numbers whatever user namespace either runs in.
    const auto bus = connection().interface();
    const auto caller = bus->serviceUid(message().service());
    const auto own = bus->serviceUid(connection().baseService());
    if (!caller.isValid() || !own.isValid() || caller.value() != own.value()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("another user's request"));
        return;
    }
    if (!instance_.activate()) sendErrorReply(QDBusError::Failed, QStringLiteral("Tessory is quitting"));
}

std::string ApplicationInstance::objectPath(std::string_view name) {
    std::string path = "/";
    for (const char c : name) path += c == '.' ? '/' : c;
    return path;
}

namespace {

// Asks the owner of `name` on the bus to activate; false when none answers
// yes. An owner with this process's id is its image before an exec, whose
// connection the bus is about to drop, and is never asked.
bool activateOnBus(QDBusConnection& connection, const std::string& name, Clock::time_point deadline) {
    const auto service = QString::fromStdString(name);
    const auto owner = connection.interface()->servicePid(service);
    if (!owner.isValid() || owner.value() == static_cast<unsigned>(::getpid())) return false;
    auto call = QDBusMessage::createMethodCall(service, QString::fromStdString(ApplicationInstance::objectPath(name)),
                                               QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    call << QVariantMap();
    const auto reply = connection.call(call, QDBus::Block, static_cast<int>(answerTimeout(deadline).count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct LockFolder {
    std::filesystem::path path;
    std::string via;
};

// Where every start of the channel takes its lock, whatever way it then
// hands over: a start with the session bus and one without, or one with a
// runtime folder and one without, must meet on the same lock, or both run.
// The channel's data folder (made 0700 when missing), which every start of
// the same home finds; the private runtime folder only when no data folder
// can be used.
std::optional<LockFolder> lockFolder(const ApplicationInstance::Options& options) {
    const auto user = platform::currentUserId();
    if (options.dataFolder && options.dataFolder->is_absolute()) {
        try {
            platform::createPrivateDirectories(*options.dataFolder);
        } catch (const std::exception&) {
            // An unusable folder is refused by the owner check below.
        }
        if (platform::ownedFolder(*options.dataFolder, user)) return LockFolder{*options.dataFolder, "data folder"};
    }
    if (options.runtimeFolder && platform::privateRuntimeFolder(*options.runtimeFolder, user)) {
        return LockFolder{*options.runtimeFolder, "runtime folder"};
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> ApplicationInstance::dataFolder(const std::string& name) {
    try {
        return platform::applicationSupportRoot(platform::UserFolderEnvironment::current()) / name;
    } catch (const platform::ApplicationSupportError&) {
        return std::nullopt;
    }
}

ApplicationInstance::Claim ApplicationInstance::claim(const Options& options) {
    const auto deadline = Clock::now() + options.patience;
    Claim result;
    std::optional<QDBusConnection> bus;
    if (options.sessionBus) {
        auto connection = QDBusConnection::sessionBus();
        if (connection.isConnected()) bus = connection;
    }
    const auto folder = lockFolder(options);
    if (!folder) {
        if (bus) return claimOnBus(*bus, options.name, deadline);
        return result;
    }
    for (;;) {
        std::unique_ptr<RuntimeFolderInstance> held;
        switch (RuntimeFolderInstance::hold(folder->path, options.name, held)) {
        case RuntimeFolderInstance::Attempt::held: {
            auto instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance());
            instance->serveOnSocket(std::move(held));
            result.via = folder->via;
            if (bus) {
                switch (instance->joinBus(*bus, options.name, deadline)) {
                case BusJoin::served: result.via = "session bus"; break;
                case BusJoin::handedOver:
                    result.outcome = Outcome::handedOver;
                    result.via = "session bus";
                    return result;
                case BusJoin::none: break; // the lock alone keeps this copy the one
                }
            }
            result.outcome = Outcome::claimed;
            result.instance = std::move(instance);
            return result;
        }
        case RuntimeFolderInstance::Attempt::unusable:
            if (bus) return claimOnBus(*bus, options.name, deadline);
            return result;
        case RuntimeFolderInstance::Attempt::taken: break;
        }
        if (bus && activateOnBus(*bus, options.name, deadline)) {
            result.outcome = Outcome::handedOver;
            result.via = "session bus";
            return result;
        }
        const auto answer = RuntimeFolderInstance::ask(folder->path, options.name, kRequest, answerTimeout(deadline));
        if (answer == kAccepted) {
            result.outcome = Outcome::handedOver;
            result.via = folder->via;
            return result;
        }
        if (remaining(deadline) == 0ms) {
            result.outcome = Outcome::unanswered;
            result.via = folder->via;
            return result;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

ApplicationInstance::Claim ApplicationInstance::claimOnBus(QDBusConnection connection, const std::string& name,
                                                           std::chrono::steady_clock::time_point deadline) {
    Claim result;
    result.via = "session bus";
    for (;;) {
        auto instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance());
        if (instance->serveOnBus(connection, name)) {
            result.outcome = Outcome::claimed;
            result.instance = std::move(instance);
            return result;
        }
        if (activateOnBus(connection, name, deadline)) {
            result.outcome = Outcome::handedOver;
            return result;
        }
        if (remaining(deadline) == 0ms) {
            result.outcome = Outcome::unanswered;
            return result;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

ApplicationInstance::BusJoin ApplicationInstance::joinBus(QDBusConnection connection, const std::string& name,
                                                          std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (serveOnBus(connection, name)) return BusJoin::served;
        // The name's owner holds no lock of this folder (a start with another
        // runtime folder on this bus): it is the running copy.
        if (activateOnBus(connection, name, deadline)) return BusJoin::handedOver;
        if (remaining(deadline) == 0ms) return BusJoin::none;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool ApplicationInstance::serveOnBus(QDBusConnection connection, const std::string& name) {
    const auto path = QString::fromStdString(objectPath(name));
    auto* adaptor = new ApplicationInstanceAdaptor(*this);
    // The object first, so that a request right after the claim finds it.
    if (!connection.registerObject(path, adaptor, QDBusConnection::ExportScriptableSlots)) return false;
    if (!connection.registerService(QString::fromStdString(name))) {
        connection.unregisterObject(path);
        return false;
    }
    connection_ = connection;
    busName_ = name;
    busPath_ = path.toStdString();
    return true;
}

void ApplicationInstance::serveOnSocket(std::unique_ptr<platform::RuntimeFolderInstance> held) {
    held_ = std::move(held);
    // Held even without a socket: a later start then waits for this copy
    // to end instead of running beside it.
    if (held_->listeningDescriptor() < 0) return;
    listening_ = new QSocketNotifier(held_->listeningDescriptor(), QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
}

void ApplicationInstance::acceptPeers() {
    for (const int peer : held_->acceptPeers()) {
        auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        peers_[peer] = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this, peer] { readPeer(peer); });
    }
}

void ApplicationInstance::readPeer(int peer) {
    const auto read = held_->readPeer(peer, kRequest);
    if (read == RuntimeFolderInstance::PeerRead::pending) return;
    delete peers_[peer];
    peers_.erase(peer);
    if (read == RuntimeFolderInstance::PeerRead::request) {
        held_->answer(peer, activate() ? kAccepted : kRefused);
    } else {
        held_->close(peer);
    }
}

bool ApplicationInstance::activate() {
    if (!activate_) return true; // still starting: the panel appears anyway
    return activate_();
}

ApplicationInstance::~ApplicationInstance() {
    for (auto& [peer, notifier] : peers_) delete notifier;
    delete listening_;
    // The notifiers go before the descriptors they watch.
    held_.reset();
    if (connection_) {
        connection_->unregisterService(QString::fromStdString(busName_));
        connection_->unregisterObject(QString::fromStdString(busPath_));
    }
}

} // namespace tessory::app
