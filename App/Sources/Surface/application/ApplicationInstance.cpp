#include "Surface/application/ApplicationInstance.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tessory::app {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRetryPause = 100ms;
// One request's answer; a copy that takes longer is asked again.
constexpr auto kAnswerTimeout = 3'000ms;
constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kAccepted = "ok\n";
constexpr std::string_view kRefused = "refused\n";
constexpr std::size_t kLongestRequest = 64;
constexpr const char* kInterface = "org.freedesktop.Application";

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, 0ms);
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const auto text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool sameUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// Asks the copy listening at `path` to activate; true when it accepted.
bool askOverSocket(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) return false;
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0) return false;
    const auto wait = std::max(std::min(timeout, kAnswerTimeout), 100ms);
    timeval limit{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool accepted = false;
    if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && sameUser(peer) &&
        ::send(peer, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kRequest.size())) {
        std::string answer;
        char buffer[16];
        for (ssize_t got; answer.find('\n') == std::string::npos && answer.size() < kLongestRequest &&
                          (got = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        accepted = answer == kAccepted;
    }
    ::close(peer);
    return accepted;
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

bool ApplicationInstance::privateRuntimeFolder(const std::filesystem::path& folder, unsigned user) {
    struct stat status{};
    if (!folder.is_absolute() || ::lstat(folder.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == user && (status.st_mode & 0077) == 0;
}

ApplicationInstance::Claim ApplicationInstance::claim(const Options& options) {
    const auto deadline = Clock::now() + options.patience;
    Claim result;
    if (options.sessionBus) {
        auto connection = QDBusConnection::sessionBus();
        if (connection.isConnected()) {
            const auto name = QString::fromStdString(options.name);
            const auto path = QString::fromStdString(objectPath(options.name));
            result.via = "session bus";
            for (;;) {
                auto instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance());
                if (instance->serveOnBus(connection, options.name)) {
                    result.outcome = Outcome::claimed;
                    result.instance = std::move(instance);
                    return result;
                }
                // An owner with this process's id is its image before an exec,
                // whose connection the bus is about to drop.
                const auto owner = connection.interface()->servicePid(name);
                if (owner.isValid() && owner.value() != static_cast<unsigned>(::getpid())) {
                    auto call = QDBusMessage::createMethodCall(name, path, QString::fromLatin1(kInterface),
                                                               QStringLiteral("Activate"));
                    call << QVariantMap();
                    const auto timeout = std::max(std::min(remaining(deadline), kAnswerTimeout), 100ms);
                    const auto reply = connection.call(call, QDBus::Block, static_cast<int>(timeout.count()));
                    if (reply.type() == QDBusMessage::ReplyMessage) {
                        result.outcome = Outcome::handedOver;
                        return result;
                    }
                }
                if (remaining(deadline) == 0ms) {
                    result.outcome = Outcome::unanswered;
                    return result;
                }
                std::this_thread::sleep_for(kRetryPause);
            }
        }
    }
    if (!options.runtimeFolder || !privateRuntimeFolder(*options.runtimeFolder, ::getuid())) return result;
    const auto lockPath = *options.runtimeFolder / (options.name + ".lock");
    const auto socketPath = *options.runtimeFolder / (options.name + ".socket");
    sockaddr_un address{};
    if (!socketAddress(socketPath, address)) return result;
    result.via = "runtime folder";
    for (;;) {
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            result.via.clear();
            return result;
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            auto instance = std::unique_ptr<ApplicationInstance>(new ApplicationInstance());
            // Held even when the socket cannot be made: a later start then
            // waits for this copy to end instead of running beside it.
            instance->serveOnSocket(lock, socketPath);
            result.outcome = Outcome::claimed;
            result.instance = std::move(instance);
            return result;
        }
        ::close(lock);
        if (askOverSocket(socketPath, remaining(deadline))) {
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

bool ApplicationInstance::serveOnSocket(int lock, const std::filesystem::path& socketPath) {
    lock_ = lock;
    sockaddr_un address{};
    if (!socketAddress(socketPath, address)) return false;
    // Whatever lies at the socket's name was left by a copy that no longer
    // holds the lock.
    ::unlink(socketPath.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return false;
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        ::close(listener);
        return false;
    }
    listener_ = listener;
    socketPath_ = socketPath;
    listening_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] { acceptPeer(); });
    return true;
}

void ApplicationInstance::acceptPeer() {
    for (;;) {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) return;
        if (!sameUser(peer) || peers_.size() >= 8) {
            ::close(peer);
            continue;
        }
        auto& entry = peers_[peer];
        entry.notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        connect(entry.notifier, &QSocketNotifier::activated, this, [this, peer] { readPeer(peer); });
    }
}

void ApplicationInstance::readPeer(int peer) {
    auto found = peers_.find(peer);
    if (found == peers_.end()) return;
    auto& entry = found->second;
    char buffer[kLongestRequest];
    const auto got = ::recv(peer, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    bool done = got <= 0;
    if (got > 0) entry.received.append(buffer, static_cast<std::size_t>(got));
    if (const auto end = entry.received.find('\n'); end != std::string::npos) {
        const bool request = entry.received.substr(0, end + 1) == kRequest;
        const auto answer = request && activate() ? kAccepted : kRefused;
        ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        done = true;
    } else if (entry.received.size() > kLongestRequest) {
        done = true;
    }
    if (!done) return;
    delete entry.notifier;
    ::close(peer);
    peers_.erase(found);
}

bool ApplicationInstance::activate() {
    if (!activate_) return true; // still starting: the panel appears anyway
    return activate_();
}

ApplicationInstance::~ApplicationInstance() {
    for (auto& [peer, entry] : peers_) {
        delete entry.notifier;
        ::close(peer);
    }
    delete listening_;
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(socketPath_.c_str());
    }
    if (lock_ >= 0) ::close(lock_);
    if (connection_) {
        connection_->unregisterService(QString::fromStdString(busName_));
        connection_->unregisterObject(QString::fromStdString(busPath_));
    }
}

} // namespace tessory::app
