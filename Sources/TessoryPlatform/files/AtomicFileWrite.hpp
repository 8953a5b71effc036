#pragma once
// The one durable file replacement of the code base: a private temporary file
// written and flushed, moved into place by a rename (replacing the target, or
// never replacing one), then the folder flushed.
//
// Guarantees: after the write returns, the target holds exactly the new bytes
// with the requested mode. If it throws before the rename, the private
// temporary file is removed and the target holds its old bytes; a reader never
// sees a partial file or a mixture.
//
// The folder flush makes the rename itself survive a system crash. What its
// failure means is the caller's choice, made at every call, with the reason
// written there:
// - FolderFlush::reportFailure: the failure throws (after the rename: the
//   target holds the new bytes, not yet known to be durable).
// - FolderFlush::ignoreFailure: the write counts as done; for stores whose
//   readers cope with the old bytes after a crash.
//
// The target must not be a symbolic link or another non-regular file unless
// the steps allow replacing one. Does not guarantee that the parent folder is
// safe from links in its own ancestors (callers open the folder through the
// checked descriptor walk), nor ordering between writes to different files.
// Errors: FileSystemError naming the failed step, FileCheckError(invalidName)
// for a name that is not one entry, RenameUnsupportedError where the file
// system has no no-replace rename; the steps' own exceptions pass through.
// Fault points: "atomicWrite.write", "atomicWrite.flush", "atomicWrite.rename",
// "atomicWrite.syncDirectory" (a throw there is a failed folder flush).
// Thread-safe: concurrent writers to one target each leave a whole file; the
// last rename wins.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tessory::platform {

inline constexpr mode_t kOwnerOnlyFileMode = 0600;
inline constexpr mode_t kOwnerOnlyDirectoryMode = 0700;

enum class FolderFlush { reportFailure, ignoreFailure };

struct AtomicWriteOptions {
    mode_t mode = kOwnerOnlyFileMode;
};

struct DurableWriteSteps {
    mode_t mode = kOwnerOnlyFileMode;
    enum class Placement { replaceTarget, neverReplace };
    Placement placement = Placement::replaceTarget;
    // The temporary file's name; empty: "." + name + ".tmp-" + 16 random hex digits.
    std::string temporaryName = {};
    // Refuse a target that exists as a symbolic link or non-regular file
    // (FileSystemError ELOOP / EINVAL) instead of renaming over it.
    bool refuseNonRegularTarget = true;
    // Right after the temporary file was created, before any byte is written.
    std::function<void(int file, const std::string& temporaryName)> afterCreate = {};
    // After the bytes were written and flushed, before the rename.
    std::function<void(int file, const std::string& temporaryName)> beforeRename = {};
    // After the rename, before the folder flush.
    std::function<void()> afterRename = {};
};

// Throws as described above.
void writeFileDurablyAt(int directoryDescriptor, std::string_view name, ByteView contents, FolderFlush folderFlush,
                        const DurableWriteSteps& steps = {});

// The same with the plain steps, the parent given as a descriptor or by path.
void writeFileAtomicallyAt(int directoryDescriptor, const std::string& name, ByteView contents, FolderFlush folderFlush,
                           AtomicWriteOptions options = {});
void writeFileAtomically(const std::filesystem::path& target, ByteView contents, FolderFlush folderFlush,
                         AtomicWriteOptions options = {});

// Creates the folder and any missing parents with mode 0700; existing folders
// keep their mode. Each folder it creates is flushed in its parent, so a power
// loss cannot take it away. Refuses a symbolic link at the folder itself.
void createPrivateDirectories(const std::filesystem::path& directory);

// fsync of a file or a directory by descriptor; throws FileSystemError.
void syncDescriptor(int descriptor, const char* operation);

// How many fsyncs syncDescriptor completed on the calling thread: lets the
// primitives' tests see that a write was flushed, and when, without a power loss.
std::uint64_t descriptorSyncsOnThisThreadForTesting() noexcept;

} // namespace tessory::platform
