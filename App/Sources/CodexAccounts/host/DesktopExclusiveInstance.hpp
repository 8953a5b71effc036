#pragma once
// Only one instance of this application may change the desktop login at a
// time. On this system the instance that holds an exclusive flock on a
// per-user lock file is the one; every other (another edition, or a second
// copy of this one, even within this process) finds it held.
//
// The lock is taken by the first check and kept for the life of the object
// (the application's); the kernel drops it when the process ends, so a crash
// never leaves a stale lock. The check is made again before each guarded step.
// Thread-safe.

#include "TessoryPlatform/files/ExclusiveLockFile.hpp"

#include <filesystem>

namespace tessory::app {

class DesktopExclusiveInstance {
public:
    // The lock file: "$XDG_RUNTIME_DIR/tessory.mac.desktop-host.lock", else
    // "/tmp/tessory.mac.desktop-host.<uid>.lock".
    static std::filesystem::path defaultLockFile();

    explicit DesktopExclusiveInstance(std::filesystem::path lockFile) : lock_(std::move(lockFile)) {}

    // Throws DesktopSwitchError::busy when another instance holds the lock (or
    // the lock file cannot be opened safely).
    void ensureExclusive();

private:
    platform::ExclusiveLockFile lock_;
};

} // namespace tessory::app
