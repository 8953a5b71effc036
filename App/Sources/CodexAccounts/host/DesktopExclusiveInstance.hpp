#pragma once
// Only one instance of this application may change the desktop login at a
// time. On this system the instance that holds an exclusive flock on a
// per-user lock file is the one; every other competing instance (another of
// the final, stable and development editions, or a second copy of one, even
// within this process) finds it held. An instance of any other edition (the
// preview) competes with none: it never keeps the lock, and only finds it
// held while a competing instance runs.
//
// The lock is taken by the first check and kept for the life of the object
// (the application's); the kernel drops it when the process ends, so a crash
// never leaves a stale lock. The check is made again before each guarded step.
// Thread-safe.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/files/ExclusiveLockFile.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

class DesktopExclusiveInstance {
public:
    // The lock file: "$XDG_RUNTIME_DIR/tessory.mac.desktop-host.lock" when
    // that folder is this user's and closed to others; else the same name in
    // the owner-only folder "tessory-desktop-host" of the Application Support
    // root, created 0700 here. Never a shared folder such as /tmp, where
    // another user could create the name first and block every switch.
    static std::filesystem::path defaultLockFile();
    static std::filesystem::path lockFileFor(const std::optional<std::string>& runtimeDirectory,
                                             const platform::UserFolderEnvironment& folders);

    // The editions whose instances compete, by bundle identifier (exactly).
    static bool isCompetingEdition(std::string_view bundleIdentifier) noexcept;

    // The lock of the stable edition's instance by default.
    explicit DesktopExclusiveInstance(std::filesystem::path lockFile,
                                      std::string_view bundleIdentifier = "tessory.mac.stable")
        : lockFile_(lockFile), competes_(isCompetingEdition(bundleIdentifier)), lock_(std::move(lockFile)) {}

    // Throws DesktopSwitchError::busy when another instance holds the lock (or
    // the lock file cannot be opened safely).
    void ensureExclusive();

private:
    std::filesystem::path lockFile_;
    bool competes_;
    platform::ExclusiveLockFile lock_;
};

} // namespace tessory::app
