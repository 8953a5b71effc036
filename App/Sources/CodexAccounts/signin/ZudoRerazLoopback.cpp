#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"

#include "CodexAccounts/signin/ZudoRerazCallbackRequest.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopbackPeer.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace tessory::app {

namespace {

using Case = ZudoRerazError::Case;

constexpr std::chrono::milliseconds kLongestPoll{250};

bool setNonBlocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

int listenOn(std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, ZudoRerazLoopback::kBacklog) != 0 || !setNonBlocking(descriptor)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

struct ZudoRerazLoopback::Connection {
    std::chrono::nanoseconds deadline;
    std::string bytes;
};

ZudoRerazLoopback::ZudoRerazLoopback(std::string state) : ZudoRerazLoopback(std::move(state), Options{}) {}

ZudoRerazLoopback::ZudoRerazLoopback(std::string state, Options options)
    : state_(std::move(state)), options_(options),
      clock_(options.clock != nullptr ? *options.clock : platform::SystemClock::shared()) {}

ZudoRerazLoopback::~ZudoRerazLoopback() {
    cancel();
    if (thread_.joinable()) thread_.join();
    if (wakeEvent_ >= 0) ::close(wakeEvent_);
}

std::string ZudoRerazLoopback::answer(std::string_view status, std::string_view body) {
    std::string text = "HTTP/1.1 ";
    text += status;
    text += "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Content-Security-Policy: default-src 'none'\r\nReferrer-Policy: no-referrer\r\n"
            "Connection: close\r\nContent-Length: ";
    text += std::to_string(body.size());
    text += "\r\n\r\n";
    text += body;
    return text;
}

std::uint16_t ZudoRerazLoopback::port() const {
    std::lock_guard guard(mutex_);
    return port_;
}

bool ZudoRerazLoopback::finished() const {
    std::lock_guard guard(mutex_);
    return result_.has_value();
}

void ZudoRerazLoopback::wake(int event) {
    if (event >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(event, &one, sizeof one);
    }
}

void ZudoRerazLoopback::finish(Outcome outcome) {
    int event = -1;
    {
        std::lock_guard guard(mutex_);
        if (result_) return;
        result_ = std::move(outcome);
        event = wakeEvent_;
    }
    changed_.notify_all();
    // The event descriptor lives until the destructor, after the thread has ended.
    wake(event);
}

void ZudoRerazLoopback::cancel() { finish(static_cast<int>(Case::cancelled)); }

std::uint16_t ZudoRerazLoopback::start(std::stop_token stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    std::stop_callback onStop(stop, [this] { cancel(); });
    {
        std::lock_guard guard(mutex_);
        if (result_ || started_) throw ZudoRerazError(Case::cancelled);
        started_ = true;
    }
    int descriptor = -1;
    std::uint16_t bound = 0;
    for (const auto candidate : options_.ports) {
        descriptor = listenOn(candidate);
        if (descriptor >= 0) {
            bound = candidate;
            break;
        }
    }
    if (descriptor < 0) throw ZudoRerazError(Case::portInUse);
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0) {
        ::close(descriptor);
        throw ZudoRerazError(Case::portInUse);
    }
    {
        std::lock_guard guard(mutex_);
        listener_ = descriptor;
        wakeEvent_ = event;
        port_ = bound;
    }
    signInDeadline_ = clock_.uptime() + options_.signInLimit;
    thread_ = std::thread([this] { run(); });
    if (stop.stop_requested()) throw platform::CancellationError();
    return bound;
}

std::string ZudoRerazLoopback::waitForCode(std::stop_token stop) {
    std::stop_callback onStop(stop, [this] { cancel(); });
    std::unique_lock guard(mutex_);
    if (!result_) {
        if (waiting_) throw ZudoRerazError(Case::invalidResponse);
        waiting_ = true;
        changed_.wait(guard, [this] { return result_.has_value(); });
        waiting_ = false;
    }
    if (const auto* code = std::get_if<std::string>(&*result_)) return *code;
    throw ZudoRerazError(static_cast<Case>(std::get<int>(*result_)));
}

void ZudoRerazLoopback::run() {
    pthread_setname_np(pthread_self(), "tessory.oauth");
    const int listener = listener_;
    const auto signInDeadline = signInDeadline_;
    std::map<int, Connection> connections;
    bool accepted = false;

    // What a connection sent may hold the code and the state: wiped before
    // its memory is let go.
    const auto drop = [&](int descriptor) {
        if (const auto found = connections.find(descriptor); found != connections.end()) {
            platform::cleanse(found->second.bytes);
            connections.erase(found);
        }
        ::close(descriptor);
    };
    const auto reply = [&](int descriptor, std::string_view status, std::string_view body) {
        const std::string text = answer(status, body);
        [[maybe_unused]] const auto sent = ::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL);
        drop(descriptor);
    };
    const auto handle = [&](int descriptor, const std::string& request) {
        if (accepted || finished()) {
            drop(descriptor);
            return;
        }
        const auto verdict = ZudoRerazCallbackRequest::callbackCode(request, port_, state_);
        if (std::holds_alternative<ZudoRerazCallbackRequest::Invalid>(verdict)) {
            reply(descriptor, "400 Bad Request", kInvalidBody);
            return;
        }
        accepted = true;
        reply(descriptor, "200 OK", kAcceptedBody);
        if (const auto* code = std::get_if<ZudoRerazCallbackRequest::Code>(&verdict)) {
            finish(code->value);
        } else {
            finish(static_cast<int>(Case::cancelled));
        }
    };
    const auto receive = [&](int descriptor) {
        for (;;) {
            auto found = connections.find(descriptor);
            if (found == connections.end()) return;
            auto& bytes = found->second.bytes;
            if (bytes.size() >= kMaximumRequestBytes) {
                drop(descriptor);
                return;
            }
            // On this thread's stack, which outlives the thread in glibc's
            // cache of stacks: wiped whole as soon as the bytes are moved on.
            char buffer[kMaximumRequestBytes];
            const auto count = ::recv(descriptor, buffer, kMaximumRequestBytes - bytes.size(), 0);
            if (count > 0) {
                bytes.append(buffer, static_cast<std::size_t>(count));
                platform::cleanseMemory(buffer, sizeof buffer);
                if (platform::isValidUtf8(bytes) && bytes.find("\r\n\r\n") != std::string::npos) {
                    std::string request = bytes;
                    handle(descriptor, request);
                    platform::cleanse(request);
                    return;
                }
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (count < 0 && errno == EINTR) continue;
            drop(descriptor);
            return;
        }
    };
    const auto acceptConnections = [&] {
        for (int attempt = 0; attempt < kAcceptsPerEvent; ++attempt) {
            if (accepted || finished()) return;
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            const int descriptor =
                ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
            if (descriptor < 0) return;
            // Only this user's programs may answer: the authorization URL, state
            // included, is readable by every local user on the opener's command
            // line. Another user's connection is closed before it takes a slot.
            sockaddr_in local{};
            socklen_t localLength = sizeof local;
            if (peerLength != sizeof peer || peer.sin_family != AF_INET ||
                ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
                loopbackPeerOwner(peer, local) != std::optional<uid_t>(static_cast<uid_t>(platform::currentUserId())) ||
                !setNonBlocking(descriptor)) {
                ::close(descriptor);
                continue;
            }
            // A full listener closes the newcomer, never one it holds: a held
            // connection frees its slot within its own time limit.
            if (connections.size() >= kMaximumConnections) {
                ::close(descriptor);
                continue;
            }
            connections.emplace(descriptor, Connection{clock_.uptime() + options_.connectionLimit, {}});
        }
    };

    while (!finished()) {
        const auto now = clock_.uptime();
        if (now >= signInDeadline) {
            finish(static_cast<int>(Case::expired));
            break;
        }
        for (auto it = connections.begin(); it != connections.end();) {
            if (now >= it->second.deadline) {
                platform::cleanse(it->second.bytes);
                ::close(it->first);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        auto wait = signInDeadline - now;
        for (const auto& [descriptor, connection] : connections) wait = std::min(wait, connection.deadline - now);
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<std::chrono::nanoseconds>(wait, kLongestPoll));

        std::vector<pollfd> descriptors;
        descriptors.push_back({wakeEvent_, POLLIN, 0});
        if (!accepted) descriptors.push_back({listener, POLLIN, 0});
        for (const auto& [descriptor, connection] : connections) descriptors.push_back({descriptor, POLLIN, 0});
        const int ready =
            ::poll(descriptors.data(), descriptors.size(), static_cast<int>(std::max<long>(1, timeout.count())));
        if (ready <= 0) continue;
        for (const auto& entry : descriptors) {
            if (entry.revents == 0 || finished()) continue;
            if (entry.fd == wakeEvent_) {
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read = ::read(wakeEvent_, &drained, sizeof drained);
            } else if (entry.fd == listener) {
                acceptConnections();
            } else {
                receive(entry.fd);
            }
        }
    }
    for (auto& [descriptor, connection] : connections) {
        platform::cleanse(connection.bytes);
        ::close(descriptor);
    }
    ::close(listener);
}

} // namespace tessory::app
