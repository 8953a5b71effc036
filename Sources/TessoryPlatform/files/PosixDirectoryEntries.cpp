/*
 * Creates, opens, lists and removes single entries below an open directory descriptor. Functions
 * that take a name check it before the kernel sees it, and the removals look at the entry's
 * identity before they act. Making a directory builds on the plain open: try, create, flush the
 * parent, open again. New files and directories get their mode through the descriptor, after
 * creation. The code keeps no state between calls, so ordering against other writers is up to the
 * caller.
 */
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

using Reason = FileCheckError::Case;

// O_NOFOLLOW guards only the last component of a path, which is enough here because an entry name
// holds no "/".
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// openat and mkdirat need text ending in NUL, which a string_view does not promise. Checking
// before copying keeps an embedded NUL from cutting the name short.
std::string checkedName(std::string_view name) {
    requireEntryName(name);
    return std::string(name);
}

} // namespace

UniqueFd createFileExclusiveAt(int directory, std::string_view name, std::uint32_t mode, bool readWrite) {
    const std::string entry = checkedName(name);
    faultPoint("posixEntries.createFile");
    const int access = readWrite ? O_RDWR : O_WRONLY;
    // O_EXCL makes the kernel do the existence check and the creation as one step, so two
    // processes cannot both create the name.
    UniqueFd file(::openat(directory, entry.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                           static_cast<mode_t>(mode)));
    if (!file) throw FileSystemError("create file", errno);
    // openat applies the umask: 0660 under umask 0027 arrives as 0640, and this call sets it back
    // to 0660.
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) throw FileSystemError("set file mode", errno);
    return file;
}

void writeAll(int descriptor, ByteView bytes) {
    faultPoint("posixEntries.write");
    std::size_t written = 0;
    while (written < bytes.size()) {
        // Each round resumes after what was accepted: of 10 bytes, a result of 4 leaves 6 to write
        // from offset 4. Empty input makes no write call. A failure can leave the first part in
        // the file.
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError("write file", errno);
        }
        // No progress on a non-empty request would repeat forever, so it ends as an I/O error.
        if (result == 0) throw FileSystemError("write file", EIO);
        written += static_cast<std::size_t>(result);
    }
}

std::optional<UniqueFd> openDirectoryAt(int directory, std::string_view name) {
    const std::string entry = checkedName(name);
    UniqueFd opened(::openat(directory, entry.c_str(), kDirectoryFlags));
    if (opened) return opened;
    // Kept at once, because the look at the entry further down makes a system call that can
    // overwrite errno.
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (error == ELOOP || error == ENOTDIR) throw FileCheckError(refusalForNonDirectory(directory, name));
    throw FileSystemError("open directory", error);
}

OpenedDirectory openOrMakeDirectoryAt(int directory, std::string_view name, std::uint32_t mode) {
    // An existing directory is returned as it is; its mode and owner are not checked here.
    if (auto existing = openDirectoryAt(directory, name)) return OpenedDirectory{std::move(*existing), false};
    const std::string entry = checkedName(name);
    faultPoint("posixEntries.makeDirectory");
    bool created = true;
    if (::mkdirat(directory, entry.c_str(), static_cast<mode_t>(mode)) != 0) {
        if (errno != EEXIST) throw FileSystemError("create directory", errno);
        created = false; // another process made it in between
    }
    // The new name lives in the parent: without this flush a power loss can
    // take the folder, and everything later made durable inside it, away.
    if (created) syncDescriptor(directory, "flush parent directory");
    // mkdirat gives no descriptor, so the name is opened again. A directory that is gone by now
    // was removed in between and is reported as changed, not as missing.
    auto opened = openDirectoryAt(directory, name);
    if (!opened) throw FileCheckError(Reason::changed);
    // Only a directory made by this call gets the mode; one that another process made first keeps
    // its own.
    if (created && ::fchmod(opened->get(), static_cast<mode_t>(mode)) != 0) {
        throw FileSystemError("set directory mode", errno);
    }
    return OpenedDirectory{std::move(*opened), created};
}

bool unlinkFileAt(int directory, std::string_view name, const std::optional<FileIdentity>& expected) {
    const auto current = identityOfEntry(directory, name);
    if (!current) return false;
    if (current->isSymbolicLink()) throw FileCheckError(Reason::symbolicLink);
    if (current->isDirectory()) throw FileCheckError(Reason::notRegularFile);
    if (expected && *expected != *current) throw FileCheckError(Reason::changed);
    const std::string entry(name);
    faultPoint("posixEntries.unlink");
    // With flags 0 the kernel refuses a directory, so one swapped in after the look above is not
    // removed.
    if (::unlinkat(directory, entry.c_str(), 0) != 0) {
        // The entry was there a moment ago, so someone else removed it. True therefore means that
        // this call did the removal.
        if (errno == ENOENT) return false;
        throw FileSystemError("remove file", errno);
    }
    return true;
}

bool removeDirectoryAt(int directory, std::string_view name) {
    const auto current = identityOfEntry(directory, name);
    if (!current) return false;
    if (current->isSymbolicLink()) throw FileCheckError(Reason::symbolicLink);
    if (!current->isDirectory()) throw FileCheckError(Reason::notDirectory);
    const std::string entry(name);
    faultPoint("posixEntries.removeDirectory");
    // AT_REMOVEDIR takes only an empty directory; one with entries fails and surfaces as
    // FileSystemError.
    if (::unlinkat(directory, entry.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOENT) return false;
        throw FileSystemError("remove directory", errno);
    }
    return true;
}

std::vector<std::string> listDirectoryNames(int directory, std::size_t maximumEntries) {
    // The stream owns a duplicate, so the caller's descriptor and its offset stay untouched.
    const int duplicate = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) throw FileSystemError("duplicate directory", errno);
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        // Until fdopendir succeeds the duplicate belongs to this function, which must close it.
        // errno is saved first because close can change it.
        const int error = errno;
        ::close(duplicate);
        throw FileSystemError("open directory stream", error);
    }
    // From here closedir also closes the duplicate, and the destructor runs on the throwing paths
    // below as well.
    struct StreamCloser {
        DIR* stream;
        ~StreamCloser() { ::closedir(stream); }
    } closer{stream};
    ::rewinddir(stream);

    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) throw FileSystemError("read directory", errno);
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // Tested before adding: with a maximum of 2, two names pass and the third throws. A
        // maximum of 0 accepts only an empty directory.
        if (names.size() == maximumEntries) throw FileCheckError(Reason::tooManyEntries);
        names.emplace_back(entry->d_name);
    }
    // readdir promises no order, so sorting makes the result repeatable for the same set of names.
    std::sort(names.begin(), names.end());
    return names;
}

void changeModeOfDescriptor(int descriptor, std::uint32_t mode, OwnerRule owner) {
    // The check and the change use the same descriptor, so renaming or replacing the path in
    // between cannot direct the change to another object.
    const FileIdentity identity = identityOfDescriptor(descriptor);
    if (identity.isSymbolicLink()) throw FileCheckError(Reason::symbolicLink);
    if (!ownerAllowed(identity.uid, owner)) throw FileCheckError(Reason::foreignOwner);
    faultPoint("posixEntries.changeMode");
    if (::fchmod(descriptor, static_cast<mode_t>(mode)) != 0) throw FileSystemError("set mode", errno);
}

} // namespace tessory::platform
