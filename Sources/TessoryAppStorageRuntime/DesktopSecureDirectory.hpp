#pragma once
// One open descriptor of a private directory that was reached from "/"
// without following a symbolic link. The descriptor stays open and valid for
// the life of the object; work inside the directory goes through it (openat,
// fstatat, renameat2, unlinkat), never through the path again.
//
// The directory belongs to the current user, gives no write permission to
// group or others, and its access-control list grants no foreign write.
// Errors are DesktopSwitchError: unsafePath for a refused path or object,
// storage for a failing system call. Thread-safety: the object is immutable;
// its descriptor may be used from any thread.

#include "TessoryPlatform/UniqueFd.hpp"

#include <filesystem>

namespace tessory::storage {

class DesktopSecureDirectory {
public:
    // The path must be absolute and hold no ".." (or ".") component. With
    // createLeaf, a missing last component is created with mode 0700 (an
    // existing one is accepted); ancestors are never created.
    DesktopSecureDirectory(const std::filesystem::path& path, bool createLeaf);

    DesktopSecureDirectory(const DesktopSecureDirectory&) = delete;
    DesktopSecureDirectory& operator=(const DesktopSecureDirectory&) = delete;

    int fd() const noexcept { return fd_.get(); }

    // Opens the path afresh (creating nothing) and throws unsafePath unless it
    // leads to this very directory (device and inode). Errors of the fresh
    // open pass through.
    void verifyLocation(const std::filesystem::path& path) const;

private:
    platform::UniqueFd fd_;
};

} // namespace tessory::storage
