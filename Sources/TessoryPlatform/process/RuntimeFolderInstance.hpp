#pragma once
// The claim of an application's one running copy: an exclusive lock on
// "<name>.lock" in a folder of the user's (the channel's data folder, or
// else the runtime folder, $XDG_RUNTIME_DIR), and the local socket
// "<name>.socket" beside it on which the holder hears a later start's
// one-line request.
//
// The lock and every socket are closed on exec, so a process that replaces
// its image gives the claim up, and the new image takes it again. Peers of
// another user are refused (their credentials on the socket). Requests are
// read without blocking: the holder's event loop watches the descriptors.
//
// Not thread-safe: one owner thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {

// $XDG_RUNTIME_DIR when it is set and absolute.
std::optional<std::filesystem::path> runtimeFolderOfEnvironment();
// A real folder of `user` that nobody else may enter.
bool privateRuntimeFolder(const std::filesystem::path& folder, unsigned user);
// A real folder of `user` that nobody else may write to: where a lock and a
// socket cannot be replaced by another user.
bool ownedFolder(const std::filesystem::path& folder, unsigned user);

class RuntimeFolderInstance {
public:
    enum class Attempt {
        held, // this process holds the claim
        taken, // another process holds it
        unusable, // the folder is not the user's own, or its lock cannot be opened
    };
    enum class PeerRead { pending, request, invalid };

    // Tries the lock once; `instance` is set when held. A holder whose socket
    // cannot be made still holds the claim (later starts wait for it).
    static Attempt hold(const std::filesystem::path& folder, const std::string& name,
                        std::unique_ptr<RuntimeFolderInstance>& instance);
    // Sends `request` to the holder and answers the line it wrote back (no
    // line: no answer within `timeout`, or no holder listening).
    static std::optional<std::string> ask(const std::filesystem::path& folder, const std::string& name,
                                          const std::string& request, std::chrono::milliseconds timeout);

    ~RuntimeFolderInstance();
    RuntimeFolderInstance(const RuntimeFolderInstance&) = delete;
    RuntimeFolderInstance& operator=(const RuntimeFolderInstance&) = delete;

    // The listening socket (-1 when none), readable when peers wait.
    int listeningDescriptor() const noexcept { return listener_; }
    // The waiting peers of this user, each non-blocking; others are closed.
    std::vector<int> acceptPeers();
    // Reads what `peer` sent: a whole line equal to `request`, not yet a
    // whole line, or anything else (too long, closed, another line).
    PeerRead readPeer(int peer, const std::string& request);
    // Writes the answer line without waiting, then closes the peer.
    void answer(int peer, const std::string& line);
    void close(int peer);

    static constexpr std::size_t kLongestLine = 64;

private:
    RuntimeFolderInstance() = default;

    int lock_ = -1;
    int listener_ = -1;
    std::filesystem::path socketPath_;
    std::vector<std::pair<int, std::string>> received_;
};

} // namespace tessory::platform
