/*
 * Reads, replaces and removes small files in a protected directory, reaching them relative to the
 * directory's open descriptor. Reading compares the file's state before and after, and reports a
 * conflict if anything moved meanwhile. Writing fills a temporary file in the same directory,
 * flushes it, renames it over the target and then flushes the directory. The functions do not take
 * the lock themselves: a caller that needs several steps to stand together holds the descriptor
 * from lockProtectedStoreDirectory throughout. Failures detected here leave as DesktopSwitchError.
 */
#include "TessoryAppStorageRuntime/protected/ProtectedStoreDirectoryFiles.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Code;

// Being noreturn lets aclIdentityUnder end in its catch blocks without returning a value.
[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

constexpr std::size_t kReadChunkBytes = 8'192;

// The change time is compared as well because a program can set the modification time back, but
// doing so updates the change time.
bool sameTimes(const struct stat& left, const struct stat& right) noexcept {
    return left.st_mtim.tv_sec == right.st_mtim.tv_sec && left.st_mtim.tv_nsec == right.st_mtim.tv_nsec &&
        left.st_ctim.tv_sec == right.st_ctim.tv_sec && left.st_ctim.tv_nsec == right.st_ctim.tv_nsec;
}

// Device and inode say it is the same file, the rest that it was not altered. Access time is left
// out, since reading may itself change it.
bool sameFileState(const struct stat& left, const struct stat& right) noexcept {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino && left.st_size == right.st_size &&
        left.st_mode == right.st_mode && left.st_nlink == right.st_nlink && sameTimes(left, right);
}

// The access list's identity under a policy; unsafePath when it cannot be
// read or breaks the policy.
std::string aclIdentityUnder(int descriptor, const platform::AclPolicy& policy) {
    try {
        return platform::checkedAclIdentity(descriptor, policy);
    } catch (const platform::FileCheckError&) {
        fail(Code::unsafePath);
    } catch (const platform::FileSystemError&) {
        fail(Code::unsafePath);
    }
}

std::string directoryAclIdentity(int descriptor) {
    return DesktopConfigurationSnapshot::aclIdentity(descriptor, true, platform::currentUserId());
}

std::string fileAclIdentity(int descriptor) {
    return DesktopConfigurationSnapshot::aclIdentity(descriptor, false, platform::currentUserId());
}

// A symbolic link is reported as itself, so a link put in place of a file shows up as a different
// inode.
bool statEntry(int directory, const std::string& name, struct stat& status) {
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the temporary file unless it was moved into place.
class TemporaryEntry {
public:
    // The descriptor is borrowed and must stay open until this object is destroyed.
    TemporaryEntry(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
    ~TemporaryEntry() {
        if (!name_.empty()) (void)::unlinkat(directory_, name_.c_str(), 0);
    }
    TemporaryEntry(const TemporaryEntry&) = delete;
    TemporaryEntry& operator=(const TemporaryEntry&) = delete;

    const std::string& name() const noexcept { return name_; }
    // An empty name marks that nothing is left to remove, so name() is of no use after this call.
    void keep() noexcept { name_.clear(); }

private:
    int directory_;
    std::string name_;
};

} // namespace

// The lock belongs to the open file, so it lasts as long as the returned descriptor stays open. It
// never waits: while one holder has it, a second call gets busy, even within the same process. The
// lock file is left in place, because after deleting it two callers could lock two different files
// of the same name.
platform::UniqueFd lockProtectedStoreDirectory(const DesktopSecureDirectory& directory) {
    platform::UniqueFd lock(
        ::openat(directory.fd(), "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!lock) fail(Code::unsafePath);
    struct stat status {};
    if (::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != platform::currentUserId() ||
        status.st_nlink != 1) {
        fail(Code::busy);
    }
    int result = 0;
    // Only an interrupted call is repeated; a lock held elsewhere ends the loop at once.
    do {
        result = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) fail(Code::busy);
    return lock;
}

// Only a missing file gives nullopt; an empty file gives empty bytes.
std::optional<platform::Bytes> readProtectedStoreFile(const DesktopSecureDirectory& directory, std::string_view name,
                                                      bool requirePrivate, bool rejectForeignReadACL) {
    const std::string entry(name);
    platform::UniqueFd file(::openat(directory.fd(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return std::nullopt;
        // ELOOP is what O_NOFOLLOW reports when the entry is a symbolic link.
        if (errno == ELOOP) fail(Code::unsafePath);
        fail(Code::storage);
    }

    struct stat before {};
    if (::fstat(file.get(), &before) != 0) fail(Code::storage);
    // The sign is tested before the cast, which would turn a negative size into a huge one. For
    // the private check, mode 0640 leaves 040 under the mask and is refused, while 0600 leaves
    // nothing.
    if (!S_ISREG(before.st_mode) || before.st_uid != platform::currentUserId() || before.st_nlink != 1 ||
        before.st_size < 0 || static_cast<std::uint64_t>(before.st_size) > kProtectedStoreMaximumFileBytes ||
        (requirePrivate && (before.st_mode & 077) != 0)) {
        fail(Code::unsafePath);
    }
    const bool checkAcl = requirePrivate || rejectForeignReadACL;
    // Whenever the access list is checked, foreign write access is refused; foreign read access is
    // refused only on request.
    platform::AclPolicy policy{
        .owner = platform::currentUserId(), .refuseForeignWrite = true, .refuseForeignRead = rejectForeignReadACL};
    const std::string aclBefore = checkAcl ? aclIdentityUnder(file.get(), policy) : std::string();

    platform::Bytes bytes;
    std::uint8_t chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(Code::storage);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
        // The size check above held only at that moment. A file that grows during the read is
        // stopped here, at most one chunk past the limit.
        if (bytes.size() > kProtectedStoreMaximumFileBytes) fail(Code::storage);
    }

    // The descriptor reveals a change made in place, the name a file swapped in by rename. The
    // byte count must agree too: 100 bytes at the start and 120 read is a conflict.
    struct stat afterDescriptor {};
    struct stat afterName {};
    if (::fstat(file.get(), &afterDescriptor) != 0 || !statEntry(directory.fd(), entry, afterName) ||
        !sameFileState(before, afterDescriptor) || !sameFileState(before, afterName) ||
        static_cast<std::uint64_t>(before.st_size) != bytes.size()) {
        fail(Code::conflict);
    }
    if (checkAcl) {
        std::string aclAfter;
        // The list satisfied the policy before the read, so a failure now means it changed
        // meanwhile, hence conflict instead of unsafePath.
        try {
            aclAfter = aclIdentityUnder(file.get(), policy);
        } catch (const DesktopSwitchError&) {
            fail(Code::conflict);
        }
        if (aclAfter != aclBefore) fail(Code::conflict);
    }
    return bytes;
}

// Readers of the target name find either the old contents or the complete new ones, since the name
// is switched only after the data has been flushed.
void writeProtectedStoreFile(const DesktopSecureDirectory& directory, platform::ByteView bytes, std::string_view name) {
    const int folder = directory.fd();
    struct stat folderStatus {};
    // Whoever can write to the folder can swap its entries, so mode 0775 is refused (020 remains
    // under the mask) and 0755 passes.
    if (::fstat(folder, &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode) ||
        folderStatus.st_uid != platform::currentUserId() || (folderStatus.st_mode & 022) != 0) {
        fail(Code::unsafePath);
    }
    const std::string folderAcl = directoryAclIdentity(folder);

    // Declared before the descriptor, so on failure the file is closed first and then unlinked.
    // Sharing the target's folder lets the rename replace it in one step.
    TemporaryEntry temporary(folder, ".tessory-" + platform::Uuid::random().uuidString());
    platform::UniqueFd file(
        ::openat(folder, temporary.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        temporary.keep(); // nothing of ours was created
        fail(Code::storage);
    }
    // The mode given to openat is reduced by the process's umask; this sets exactly 0600.
    if (::fchmod(file.get(), 0600) != 0) fail(Code::storage);

    struct stat byDescriptor {};
    struct stat byName {};
    // Confirms that the name still leads to the file just created, since the rename later goes by
    // name and not by descriptor.
    if (::fstat(file.get(), &byDescriptor) != 0 || !statEntry(folder, temporary.name(), byName) ||
        byDescriptor.st_dev != byName.st_dev || byDescriptor.st_ino != byName.st_ino ||
        !S_ISREG(byDescriptor.st_mode) || byDescriptor.st_uid != platform::currentUserId() ||
        (byDescriptor.st_mode & 077) != 0 || byDescriptor.st_nlink != 1) {
        fail(Code::unsafePath);
    }
    const std::string temporaryAcl = fileAclIdentity(file.get());

    std::size_t written = 0;
    while (written < bytes.size()) {
        // One call may take only part of the data: if 4,096 of 10,000 bytes are taken, the next
        // starts at 4,096 with 5,904 left. Empty input skips the loop and stores an empty file.
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(Code::storage);
        }
        written += static_cast<std::size_t>(count);
    }
    // Must come before the rename; otherwise a crash could leave the target name on incomplete
    // data.
    if (::fsync(file.get()) != 0) fail(Code::storage);

    std::string temporaryAclAfter;
    std::string folderAclAfter;
    try {
        temporaryAclAfter = fileAclIdentity(file.get());
        folderAclAfter = directoryAclIdentity(folder);
    } catch (const DesktopSwitchError&) {
        fail(Code::conflict);
    }
    if (temporaryAclAfter != temporaryAcl || folderAclAfter != folderAcl) fail(Code::conflict);

    platform::faultPoint("protectedStoreFiles.write.beforeRename");
    const std::string target(name);
    if (::renameat(folder, temporary.name().c_str(), folder, target.c_str()) != 0) fail(Code::storage);
    // From here on the new contents stand under the target name. If the flush below fails, storage
    // is thrown although the file has already been replaced.
    temporary.keep();
    platform::faultPoint("protectedStoreFiles.write.renamed");
    flushProtectedStoreDirectory(directory);
}

// A missing file counts as removed, and the directory is still flushed, so repeating a call whose
// flush failed can complete it.
void removeProtectedStoreFile(const DesktopSecureDirectory& directory, std::string_view name) {
    const std::string entry(name);
    platform::faultPoint("protectedStoreFiles.remove");
    if (::unlinkat(directory.fd(), entry.c_str(), 0) != 0 && errno != ENOENT) fail(Code::storage);
    flushProtectedStoreDirectory(directory);
}

// Renames and removals are changes to the directory, so flushing the file alone does not make them
// durable.
void flushProtectedStoreDirectory(const DesktopSecureDirectory& directory) {
    if (::fsync(directory.fd()) != 0) fail(Code::storage);
}

// Returns the whole mode, file type bits included: a directory with permissions 0700 gives 040700,
// so mask it before comparing permissions.
std::optional<std::uint32_t> protectedStoreDirectoryMode(const DesktopSecureDirectory& directory) {
    struct stat status {};
    if (::fstat(directory.fd(), &status) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(status.st_mode);
}

} // namespace tessory::storage
