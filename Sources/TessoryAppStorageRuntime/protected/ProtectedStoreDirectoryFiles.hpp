#pragma once
// File work inside one opened DesktopSecureDirectory for the small stores
// (notes deletions, quick notes, plugin operation receipts): the lock file,
// bounded reads that prove the bytes came from one unchanged private file,
// atomic replacement through a private temporary file, and removal. Every
// call works relative to the directory's descriptor, never through a path,
// and never follows a symbolic link.
//
// Errors are DesktopSwitchError: busy (a lock held elsewhere, or a lock file
// that is not a proper one), unsafePath (a refused object: owner, mode, link
// count, size, access list), storage (a failed open, read, write, flush or
// rename), conflict (a file or an access list changed while it was used).
// Thread-safety: the functions keep no state; the lock is an flock on its
// own open file description, so a second lock in this process is busy too.

#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/UniqueFd.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessory::storage {

inline constexpr std::size_t kProtectedStoreMaximumFileBytes = 1'048'576;

// Opens or creates "lock" (0600, no link following), requires a regular file
// of the current user with one link, and takes an exclusive, non-blocking
// flock. Closing the returned descriptor releases the lock.
platform::UniqueFd lockProtectedStoreDirectory(const DesktopSecureDirectory& directory);

// The bytes of a file of at most 1 MiB owned by the current user with one
// link; nothing when it does not exist. requirePrivate refuses group or
// other permission bits; rejectForeignReadACL refuses access-list entries
// that let another user or a group read. After reading, the file (by
// descriptor and by name) and its access list must be unchanged.
std::optional<platform::Bytes> readProtectedStoreFile(const DesktopSecureDirectory& directory, std::string_view name,
                                                      bool requirePrivate, bool rejectForeignReadACL);

// Writes the bytes to a fresh ".tessory-<UUID>" file (0600, exclusive),
// flushes it, renames it over `name` and flushes the folder. Readers see the
// old or the new content; the temporary file is removed on every failure.
void writeProtectedStoreFile(const DesktopSecureDirectory& directory, platform::ByteView bytes, std::string_view name);

// Removes the file (a missing one is no error) and flushes the folder.
void removeProtectedStoreFile(const DesktopSecureDirectory& directory, std::string_view name);

// fsync of the folder; storage on failure.
void flushProtectedStoreDirectory(const DesktopSecureDirectory& directory);

// fstat of the folder's descriptor; nothing when it fails.
std::optional<std::uint32_t> protectedStoreDirectoryMode(const DesktopSecureDirectory& directory);

} // namespace tessory::storage
