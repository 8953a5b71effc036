#pragma once
// One operation's hold on a generation store directory (or one of its layout
// and segment directories): every component of the path opened from "/" by
// descriptor without following links, each owned by root or the current user,
// and the last one locked exclusively with flock, without waiting.
//
// validate() proves before and after each step that every name still leads to
// the directory opened (device, inode, owner and mode), and with
// requirePrivateRoot that the last one belongs to the current user and grants
// nothing to group or others. release() unlocks and closes; it runs on
// destruction too. A session is used by one operation on one thread and never
// shared.

#include "TessoryFoundation/queue/AccountQueueGenerationRecords.hpp"

#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"

#include <filesystem>
#include <optional>

namespace tessory::foundation::queue_generation {

class Session {
public:
    static constexpr std::size_t kMaximumComponents = 64;

    // A locked session, or nothing when a component is missing and `create` is
    // false. With `create`, missing components are made 0700, each followed by
    // a flush of its parent. Throws unsafeStorage for a path that is not
    // absolute, has no component or more than 64, a link, a foreign owner or a
    // swapped component; io when making a component fails; changedExternally
    // when the lock is held elsewhere (in this process too).
    static std::optional<Session> open(const std::filesystem::path& directory, bool create);

    Session(Session&&) noexcept = default;
    Session& operator=(Session&&) noexcept = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { release(); }

    // Throws unsafeStorage.
    void validate(bool requirePrivateRoot) const;
    // validate(true), then the identity of the last directory.
    DirectoryIdentity rootIdentity() const;
    // The last directory's descriptor. Requires: not released.
    int descriptor() const noexcept { return chain_->descriptor(); }
    bool locked() const noexcept { return lock_ && lock_->held(); }

    void release() noexcept;

private:
    explicit Session(platform::DirectoryChain chain) : chain_(std::move(chain)) {}

    std::optional<platform::DirectoryChain> chain_; // "/" first, the last directory last
    std::optional<platform::FileLockGuard> lock_; // released before the chain closes
};

} // namespace tessory::foundation::queue_generation
