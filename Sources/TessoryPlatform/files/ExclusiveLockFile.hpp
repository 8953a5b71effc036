#pragma once
// An exclusive flock on a lock file, held until the object goes (or the
// process ends: the kernel drops it, so a crash never leaves a stale lock).
// flock belongs to the open file, so a second object on the same file is
// refused even within this process. The file is opened without following a
// link, created owner-only, and must belong to this user.
// Thread-safe.

#include "TessoryPlatform/base/UniqueFd.hpp"

#include <filesystem>
#include <mutex>

namespace tessory::platform {

class ExclusiveLockFile {
public:
    explicit ExclusiveLockFile(std::filesystem::path file);
    // True once this object holds the lock (taking it now when free).
    bool tryHold();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    UniqueFd held_;
};

} // namespace tessory::platform
