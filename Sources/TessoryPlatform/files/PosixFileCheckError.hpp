#pragma once
// The refusal the POSIX file helpers throw when a file-system object is not
// what the caller required: a link where none may be, a foreign owner, open
// permissions, a file that changed while it was used. System calls that fail
// throw FileSystemError instead, so a caller can tell "unsafe" from "I/O".
// The message names the reason only, never a path.

#include "TessoryPlatform/base/CaseError.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::platform {

enum class FileCheckErrorCase {
    invalidName, // an entry name that is empty, ".", "..", or holds "/" or NUL
    invalidPath, // a path that is not absolute (or relative where asked), or too deep
    symbolicLink, // a symbolic link where a real object is required
    notDirectory,
    notRegularFile, // a FIFO, device, socket or directory where a regular file is required
    foreignOwner,
    unsafePermissions, // a permission bit the caller forbids is set
    multipleLinks, // a regular file with more than one hard link
    sizeOutOfRange,
    changed, // the object was replaced, moved or modified while in use
    truncated, // a file ended before its recorded size while read
    tooManyEntries,
    foreignAclEntry, // an ACL entry grants another user or a group a forbidden right
    unsupportedAclEntry,
    aclTooLarge,
};

class FileCheckError : public CaseError<FileCheckErrorCase, std::runtime_error> {
public:
    explicit FileCheckError(Case errorCase);
};

std::string_view describe(FileCheckErrorCase reason) noexcept;

} // namespace tessory::platform
