#pragma once
// The directory rules shared by the application-managed root and the seat
// storage roots: the container must be an existing directory reached from "/"
// without a symbolic link (except the system aliases "/var" and "/tmp" whose
// targets read "private/var" and "private/tmp"), and each managed directory
// below it is created without parents with mode 0700, or found, opened
// without following a link and narrowed to 0700 through its descriptor.
// A managed directory of another owner, or one that grants write to others
// or to a group other than the owner's user-private group, is refused
// untouched: its mode is only narrowed when it is ours and closed to other
// writers already.
// Each caller maps ManagedDirectoryFailure onto its own error type
// (managedDirectoryError, where the type has the matching cases).
// Thread-safe: no state; blocking calls on the caller's thread.

#include <filesystem>
#include <string>
#include <vector>

namespace tessory::storage {

struct ManagedDirectoryFailure {
    enum class Kind { containerUnavailable, invalidContainer, symbolicLinkRejected, ioFailure };
    Kind kind;
    int code = 0; // ioFailure: the POSIX error number
};

// The failure as an error type whose Case names containerUnavailable,
// invalidContainer and symbolicLinkRejected, and whose ioFailure(code) keeps
// the POSIX error number.
template <class Error>
Error managedDirectoryError(const ManagedDirectoryFailure& failure) {
    switch (failure.kind) {
    case ManagedDirectoryFailure::Kind::containerUnavailable: return Error(Error::Case::containerUnavailable);
    case ManagedDirectoryFailure::Kind::invalidContainer: return Error(Error::Case::invalidContainer);
    case ManagedDirectoryFailure::Kind::symbolicLinkRejected: return Error(Error::Case::symbolicLinkRejected);
    case ManagedDirectoryFailure::Kind::ioFailure: break;
    }
    return Error::ioFailure(failure.code);
}

namespace manageddirectory {

// Absolute, dot segments resolved lexically, no trailing slash.
std::filesystem::path standardized(const std::filesystem::path& path);

// True when every path starts with the container's path followed by "/".
bool allInside(const std::filesystem::path& container, const std::vector<std::filesystem::path>& paths);

// Checks the container, then creates or validates each directory in order;
// each must be a direct child of the one before (the first, of the container).
// Throws ManagedDirectoryFailure.
void prepare(const std::filesystem::path& container, const std::vector<std::filesystem::path>& directories);

// The same below a root that must already exist as a directory (not followed
// if a link; a missing root is ioFailure ENOENT). Its ancestors were proven
// when it was made; only the root itself and the directories are checked.
void prepareInside(const std::filesystem::path& root, const std::vector<std::filesystem::path>& directories);

} // namespace manageddirectory
} // namespace tessory::storage
