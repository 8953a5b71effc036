#pragma once
// Atomic owner-only file replacement.
//
// Guarantees: after writeFileAtomically returns, the target holds exactly the
// new bytes with the requested mode, and that survives a system crash (file
// and directory are flushed). If it throws, the private temporary file is
// removed and the target holds either its old bytes (the failure came before
// the rename) or the new bytes not yet flushed to disk (the directory flush
// failed after the rename); it never holds a mixture. A reader never sees a
// partial file. The target must not be a symbolic link: a link there
// is refused, never followed or replaced.
//
// Does not guarantee: that the parent folder is safe from links in its own
// ancestors (callers that need that open the folder through the checked
// descriptor walk), or ordering between writes to different files.
// Thread-safe: concurrent writers to one target each leave a whole file; the
// last rename wins.

#include "TessoryPlatform/base/Bytes.hpp"

#include <filesystem>
#include <sys/types.h>

namespace tessory::platform {

inline constexpr mode_t kOwnerOnlyFileMode = 0600;
inline constexpr mode_t kOwnerOnlyDirectoryMode = 0700;

struct AtomicWriteOptions {
    mode_t mode = kOwnerOnlyFileMode;
};

// Throws FileSystemError.
void writeFileAtomically(const std::filesystem::path& target, ByteView contents, AtomicWriteOptions options = {});

// The same, with the parent folder given as an open directory descriptor.
void writeFileAtomicallyAt(int directoryDescriptor, const std::string& name, ByteView contents,
                           AtomicWriteOptions options = {});

// Creates the folder and any missing parents with mode 0700; existing folders
// keep their mode. Refuses a symbolic link at the folder itself.
void createPrivateDirectories(const std::filesystem::path& directory);

// fsync of a file or a directory by descriptor; throws FileSystemError.
void syncDescriptor(int descriptor, const char* operation);

} // namespace tessory::platform
