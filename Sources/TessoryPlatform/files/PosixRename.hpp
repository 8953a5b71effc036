#pragma once
// Atomic renames that never replace by accident, through renameat2.
//
// renameNoReplace: moves an entry to a name that must not exist; an existing
// target (also a link or a dangling link) fails with FileSystemError carrying
// EEXIST and both entries stay as they were.
// renameExchange: swaps two existing entries atomically; a missing one fails
// with ENOENT.
// A file system that lacks the flag (some network and FUSE file systems
// answer EINVAL, old kernels ENOSYS) throws RenameUnsupportedError, a
// FileSystemError of its own type, so a caller may fall back where its rules
// allow. For two single names, EINVAL has no other cause.
// Links are never followed: a rename moves the entry itself. Both calls take
// single entry names (FileCheckError(invalidName) otherwise) and call
// faultPoint("posixRename.noReplace" / "posixRename.exchange") first. Neither
// flushes: callers sync the directories afterwards.

#include "TessoryPlatform/files/FileSystemError.hpp"

#include <string_view>

namespace tessory::platform {

class RenameUnsupportedError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

void renameNoReplace(int fromDirectory, std::string_view fromName, int toDirectory, std::string_view toName);
void renameExchange(int firstDirectory, std::string_view firstName, int secondDirectory, std::string_view secondName);

} // namespace tessory::platform
