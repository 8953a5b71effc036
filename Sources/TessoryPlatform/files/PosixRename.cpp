/*
 * Renames directory entries with renameat2, either refusing to replace a target or swapping two
 * entries in one atomic step. Both public functions pass their flag, error text and fault point to
 * one helper, which checks the names and sorts the failures.
 */
#include "TessoryPlatform/files/PosixRename.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Older headers lack these names; the values are those of the Linux kernel interface.
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace tessory::platform {

namespace {

// glibc has a wrapper from 2.28 on; elsewhere the raw system call is made. Both return -1 and set
// errno on failure.
int callRenameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(fromDirectory, from, toDirectory, to, flags);
#else
    return static_cast<int>(::syscall(SYS_renameat2, fromDirectory, from, toDirectory, to, flags));
#endif
}

void rename(int fromDirectory, std::string_view fromName, int toDirectory, std::string_view toName, unsigned flags,
            const char* operation, std::string_view faultPointName) {
    requireEntryName(fromName);
    requireEntryName(toName);
    // A string_view need not end in NUL, so the names are copied; the checks above ruled out an
    // inner NUL that would cut them short.
    const std::string from(fromName);
    const std::string to(toName);
    faultPoint(faultPointName);
    if (callRenameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), flags) == 0) return;
    const int error = errno;
    // ENOSYS means the kernel lacks the call, and EINVAL is what a file system without support for
    // the flag answers. The separate type lets callers tell this from an ordinary failure.
    if (error == EINVAL || error == ENOSYS) throw RenameUnsupportedError(operation, error);
    throw FileSystemError(operation, error);
}

} // namespace

// An existing target fails with EEXIST, thrown as FileSystemError, and both entries stay as they
// were.
void renameNoReplace(int fromDirectory, std::string_view fromName, int toDirectory, std::string_view toName) {
    rename(fromDirectory, fromName, toDirectory, toName, RENAME_NOREPLACE, "rename without replacing",
           "posixRename.noReplace");
}

// Both entries must exist.
void renameExchange(int firstDirectory, std::string_view firstName, int secondDirectory, std::string_view secondName) {
    rename(firstDirectory, firstName, secondDirectory, secondName, RENAME_EXCHANGE, "exchange entries",
           "posixRename.exchange");
}

} // namespace tessory::platform
