#pragma once
// Creating, listing and removing entries relative to an open directory
// descriptor, never following a symbolic link.
//
// Every function takes a single entry name (FileCheckError(invalidName)
// otherwise), calls faultPoint("posixEntries.<step>") before each step that
// changes the file system, and throws FileSystemError (with errno, never the
// name) for failing calls and FileCheckError for refused objects. None of them
// flushes the directory: callers that need durability call syncDescriptor on
// the directory once their steps are done.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

// Creates a new regular file with O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC and sets
// its mode exactly (the umask does not narrow it). An existing name, a link
// included, fails with FileSystemError carrying EEXIST; nothing is touched then.
UniqueFd createFileExclusiveAt(int directory, std::string_view name, std::uint32_t mode = 0600, bool readWrite = false);

// Writes every byte, continuing after partial writes and EINTR.
void writeAll(int descriptor, ByteView bytes);

struct OpenedDirectory {
    UniqueFd descriptor;
    bool created = false;
};

// Opens a directory entry with O_NOFOLLOW|O_DIRECTORY; nothing when missing.
// A link is FileCheckError(symbolicLink), another object notDirectory.
std::optional<UniqueFd> openDirectoryAt(int directory, std::string_view name);

// Opens the directory, creating it first when missing (mode set exactly on
// the new directory, its name flushed in the parent; an existing one keeps its
// mode).
OpenedDirectory openOrMakeDirectoryAt(int directory, std::string_view name, std::uint32_t mode = 0700);

// Removes a non-directory entry. False when the name does not exist. A link
// is refused (FileCheckError(symbolicLink)), so is a directory; with
// `expected`, the entry must still equal that identity in every field
// (FileCheckError(changed) otherwise). The check and the removal are two
// steps: a writer that ignores the caller's lock can still slip in between.
bool unlinkFileAt(int directory, std::string_view name, const std::optional<FileIdentity>& expected = std::nullopt);

// Removes an empty directory entry; false when missing. A link is refused.
bool removeDirectoryAt(int directory, std::string_view name);

// The entry names of an open directory, without "." and "..", sorted by byte
// order. More than `maximumEntries` is FileCheckError(tooManyEntries), found
// without reading the rest. Names are the raw bytes (not checked as UTF-8).
std::vector<std::string> listDirectoryNames(int directory, std::size_t maximumEntries);

// fchmod on a descriptor whose owner passes `owner` (checked through the same
// descriptor first): FileCheckError(foreignOwner) otherwise.
void changeModeOfDescriptor(int descriptor, std::uint32_t mode, OwnerRule owner = OwnerRule::currentUser);

} // namespace tessory::platform
