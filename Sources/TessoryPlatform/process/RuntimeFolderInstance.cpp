/*
 * Keeps one running copy per name in a user's folder and lets later starts talk to it over a Unix
 * socket. The lock file decides who holds the name; the socket beside it only carries messages.
 * hold() takes the lock first and then replaces the socket, so a leftover socket never blocks a
 * start. A later start calls ask(), which sends one line and waits for one line back. The holder
 * takes connections with acceptPeers(), feeds each to readPeer() until a line is whole, and ends
 * it with answer() or close(). Both ends check that the other runs as the same user.
 */
#include "TessoryPlatform/process/RuntimeFolderInstance.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

// Fails, leaving the address untouched, unless the path and its terminating zero fit: with Linux's
// 108-byte sun_path, 107 bytes pass and 108 do not.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const auto text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The address of "<folder>/<file>" for bind() and connect(). A folder too deep
// for a socket's address is named through a descriptor of it, open while the
// address is used: every start still meets in the one folder.
class FolderSocketAddress {
public:
    FolderSocketAddress(const std::filesystem::path& folder, const std::string& file) {
        if (socketAddress(folder / file, address_)) {
            usable_ = true;
            return;
        }
        folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return;
        // With descriptor 5 and "app.socket" the address becomes /proc/self/fd/5/app.socket, short
        // however deep the folder lies.
        const auto named = "/proc/self/fd/" + std::to_string(folder_);
        struct stat status{};
        // stat() follows the descriptor's link, so this fails where /proc is not mounted.
        usable_ = ::stat(named.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            socketAddress(std::filesystem::path(named) / file, address_);
    }
    ~FolderSocketAddress() {
        if (folder_ >= 0) ::close(folder_);
    }
    // A copy would close the same descriptor twice.
    FolderSocketAddress(const FolderSocketAddress&) = delete;
    FolderSocketAddress& operator=(const FolderSocketAddress&) = delete;

    bool usable() const noexcept { return usable_; }
    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&address_); }
    static constexpr socklen_t size() noexcept { return sizeof(sockaddr_un); }

private:
    sockaddr_un address_{};
    int folder_ = -1;
    bool usable_ = false;
};

// The kernel supplies these credentials, not the peer. A failed query counts as another user.
bool sameUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == currentUserId();
}

std::filesystem::path lockPath(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".lock");
}

std::string socketFile(const std::string& name) { return name + ".socket"; }

std::filesystem::path socketPath(const std::filesystem::path& folder, const std::string& name) {
    return folder / socketFile(name);
}

} // namespace

std::optional<std::filesystem::path> runtimeFolderOfEnvironment() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    // Unset, empty and relative values all give nothing.
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::filesystem::path(value);
}

bool privateRuntimeFolder(const std::filesystem::path& folder, unsigned user) {
    struct stat status{};
    if (!folder.is_absolute() || ::lstat(folder.c_str(), &status) != 0) return false;
    // No group or other bits at all: 0700 passes, 0750 leaves 0050 and fails. Because of lstat(),
    // a symbolic link is refused even when it leads to a suitable folder.
    return S_ISDIR(status.st_mode) && status.st_uid == user && (status.st_mode & 0077) == 0;
}

// The user's own folder: no one else may write into it, which a group-write bit
// allows only where the group is the user's own private group (a folder made
// under the usual 002 umask).
bool ownedFolder(const std::filesystem::path& folder, unsigned user) {
    struct stat status{};
    if (!folder.is_absolute() || ::lstat(folder.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != user || (status.st_mode & 0002) != 0) return false;
    // 0755 passes at once; 0775 leaves 0020, so the group decides; 0777 was already refused above.
    return (status.st_mode & 0020) == 0 || isUsersPrivateGroup(status.st_uid, status.st_gid);
}

// `held` promises the lock only: without a listener the instance still counts, but nobody can ask
// it anything. `instance` is set only for `held`.
RuntimeFolderInstance::Attempt RuntimeFolderInstance::hold(const std::filesystem::path& folder, const std::string& name,
                                                           std::unique_ptr<RuntimeFolderInstance>& instance) {
    const auto socket = socketPath(folder, name);
    if (!ownedFolder(folder, currentUserId())) return Attempt::unusable;
    // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the name taken after this process ends.
    const int lock = ::open(lockPath(folder, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return Attempt::unusable;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return Attempt::taken;
    }
    // From here the destructor releases the lock, so the later returns need not.
    instance.reset(new RuntimeFolderInstance());
    instance->lock_ = lock;
    // Whatever lies at the socket's name was left by a holder that is gone.
    ::unlink(socket.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return Attempt::held;
    // A socket that cannot be named still leaves the lock held: a later start
    // then waits for this copy to end rather than running beside it.
    const FolderSocketAddress address(folder, socketFile(name));
    if (!address.usable() || ::bind(listener, address.get(), address.size()) != 0 || ::listen(listener, 8) != 0) {
        ::close(listener);
        return Attempt::held;
    }
    // Set only once listening works, since the destructor removes the socket file only when there
    // is a listener.
    instance->listener_ = listener;
    instance->socketPath_ = socket;
    return Attempt::held;
}

std::optional<std::string> RuntimeFolderInstance::ask(const std::filesystem::path& folder, const std::string& name,
                                                      const std::string& request, std::chrono::milliseconds timeout) {
    const FolderSocketAddress address(folder, socketFile(name));
    if (!address.usable()) return std::nullopt;
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0) return std::nullopt;
    // The floor also keeps the limit from being zero, which the socket options take as no limit.
    // 20 ms becomes 100 ms; 1500 ms becomes 1 s and 500000 µs. The limit applies to each call, not
    // to the whole exchange.
    const auto wait = std::max(timeout, std::chrono::milliseconds(100));
    timeval limit{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::optional<std::string> answer;
    if (::connect(peer, address.get(), address.size()) == 0 && sameUser(peer) &&
        ::send(peer, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string received;
        char buffer[16];
        for (ssize_t got; received.find('\n') == std::string::npos && received.size() < kLongestLine &&
                          (got = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(got));
        }
        // A timeout or a close before the newline gives nothing; a partial answer is dropped. The
        // newline is part of the result.
        if (const auto end = received.find('\n'); end != std::string::npos) answer = received.substr(0, end + 1);
    }
    ::close(peer);
    return answer;
}

RuntimeFolderInstance::~RuntimeFolderInstance() {
    for (const auto& [peer, text] : received_) ::close(peer);
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(socketPath_.c_str());
    }
    // Last, because once the lock is free another start may bind its own socket at this path, and
    // unlinking after that would remove the new one.
    if (lock_ >= 0) ::close(lock_);
}

// The returned descriptors stay owned by received_; callers finish them through answer() or
// close().
std::vector<int> RuntimeFolderInstance::acceptPeers() {
    std::vector<int> accepted;
    if (listener_ < 0) return accepted;
    for (;;) {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The listener does not block, so an empty queue ends the loop here.
        if (peer < 0) return accepted;
        // A few at a time: a start asks once and waits for its answer.
        if (!sameUser(peer) || received_.size() >= 8) {
            ::close(peer);
            continue;
        }
        received_.emplace_back(peer, std::string());
        accepted.push_back(peer);
    }
}

// Reads once per call and keeps the bytes between calls. For the request "show\n", receiving "sh"
// gives pending and then "ow\n" gives request. `request` must include its newline to match. No
// result closes the peer.
RuntimeFolderInstance::PeerRead RuntimeFolderInstance::readPeer(int peer, const std::string& request) {
    const auto found = std::find_if(received_.begin(), received_.end(), [peer](const auto& entry) {
        return entry.first == peer;
    });
    if (found == received_.end()) return PeerRead::invalid;
    char buffer[kLongestLine];
    const auto got = ::recv(peer, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return PeerRead::pending;
    // Zero means the peer finished sending before its line was whole.
    if (got <= 0) return PeerRead::invalid;
    auto& text = found->second;
    text.append(buffer, static_cast<std::size_t>(got));
    if (const auto end = text.find('\n'); end != std::string::npos) {
        return text.substr(0, end + 1) == request ? PeerRead::request : PeerRead::invalid;
    }
    return text.size() > kLongestLine ? PeerRead::invalid : PeerRead::pending;
}

// One attempt that neither blocks nor raises SIGPIPE if the asker has left; the peer is closed
// whatever send() returns. ask() needs the line to end in a newline.
void RuntimeFolderInstance::answer(int peer, const std::string& line) {
    ::send(peer, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(peer);
}

void RuntimeFolderInstance::close(int peer) {
    const auto found = std::find_if(received_.begin(), received_.end(), [peer](const auto& entry) {
        return entry.first == peer;
    });
    // A descriptor not in the list is left alone, so a second call cannot close an unrelated file
    // that has since reused the number.
    if (found == received_.end()) return;
    received_.erase(found);
    ::close(peer);
}

} // namespace tessory::platform
