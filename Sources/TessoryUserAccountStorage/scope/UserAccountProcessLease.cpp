/*
 * Holds an exclusive flock on "main.lock" in the private folder for as long as the object lives.
 * The constructor checks the folders, opens the file, checks it, locks it and then confirms that
 * the path still names the locked file. It records the file's device, inode and ACL state, and
 * check() later compares the descriptor and the path with that record without taking the lock
 * again. Folder and ACL problems surface as AccountError or FileSystemError, while a lock file
 * that fails its checks gives a LockRefusal carrying the fault.
 */
#include "TessoryUserAccountStorage/scope/UserAccountProcessLease.hpp"

#include "TessoryUserAccountStorage/model/AccountModel.hpp"
#include "TessoryUserAccountStorage/scope/TrustedFolderChain.hpp"

#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::useraccounts {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(AccountErrorCase errorCase) { throw AccountError(errorCase); }

// "no-acl", or storageUnavailable: a lock file with entries beyond its mode
// bits (or whose list cannot be read) is refused.
std::string lockAcl(int descriptor) {
    // fail() throws inside this try, so its AccountError is passed on first; other standard
    // exceptions from reading the list become the same storageUnavailable.
    try {
        if (platform::readAcl(descriptor).hasExtendedAcl()) fail(AccountErrorCase::storageUnavailable);
    } catch (const AccountError&) {
        throw;
    } catch (const std::exception&) {
        fail(AccountErrorCase::storageUnavailable);
    }
    return "no-acl";
}

// What keeps the lock file from being a private single-link regular file
// of the user, if anything.
std::optional<LockFault> lockFileFault(const struct stat& status) {
    if (status.st_uid != platform::currentUserId()) return LockFault::otherOwner;
    if (!S_ISREG(status.st_mode)) return LockFault::notRegularFile;
    // The count is 0 once the file has been unlinked and 2 or more when another name shares it.
    if (status.st_nlink != 1) return LockFault::extraLinks;
    // Mode 0640 leaves 040 and is refused; 0600 leaves 0.
    if ((status.st_mode & 077) != 0) return LockFault::openToOthers;
    return std::nullopt;
}

[[noreturn]] void refused(LockFault fault) { throw LockRefusal(fault); }

} // namespace

// True only if all three identities agree. If the file is renamed away and a new one created, the
// descriptor still matches the stored inode but the path names another.
bool UserAccountProcessLease::sameLockFile(Identity stored, Identity opened, Identity named) noexcept {
    return opened.device == stored.device && opened.inode == stored.inode && named.device == opened.device &&
        named.inode == stored.inode;
}

UserAccountProcessLease::UserAccountProcessLease(const fs::path& givenDirectory, const fs::path& givenRoot)
    : root_(detail::folderPath(givenRoot)) {
    const auto directory = detail::folderPath(givenDirectory);
    const auto& applicationSupportRoot = root_;
    // Being at or below the root guarantees that the upward walk that follows meets it.
    if (!detail::isStandardised(directory) || !detail::isStandardised(applicationSupportRoot) ||
        !detail::isAtOrBelow(directory, applicationSupportRoot)) {
        fail(AccountErrorCase::storageUnavailable);
    }
    // From the folder up to the root: what exists must be a real folder.
    for (fs::path current = directory;; current = current.parent_path()) {
        // lstat does not follow links, so a link in place of a folder is refused even when it
        // leads to one. A missing folder is fine, since it is created below.
        struct stat status {};
        if (::lstat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) fail(AccountErrorCase::storageUnavailable);
        } else if (errno != ENOENT) {
            throw platform::FileSystemError("lstat", errno);
        }
        if (current == applicationSupportRoot || current == current.parent_path()) break;
    }
    detail::createFolderChain(directory, applicationSupportRoot);
    struct stat folder {};
    // Looked at again after creation, because createFolderChain accepts names that already exist.
    // An existing private folder with mode 0755 is refused, not tightened.
    if (::lstat(directory.c_str(), &folder) != 0) throw platform::FileSystemError("lstat", errno);
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != platform::currentUserId() || (folder.st_mode & 077) != 0) {
        fail(AccountErrorCase::storageUnavailable);
    }
    path_ = directory / "main.lock";
    // O_NOFOLLOW guards only the last component, so links in the folders above must be ruled out
    // before opening.
    if (!detail::resolvesWithoutLinksBelow(path_, applicationSupportRoot)) fail(AccountErrorCase::storageUnavailable);

    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor_ < 0) fail(AccountErrorCase::storageUnavailable);
    // The destructor does not run when the constructor throws, so each refusal from here on has to
    // close the descriptor itself.
    const auto close = [this] {
        ::close(descriptor_);
        descriptor_ = -1;
    };
    struct stat opened {};
    if (::fstat(descriptor_, &opened) != 0) {
        close();
        refused(LockFault::replaced);
    }
    if (const auto fault = lockFileFault(opened)) {
        close();
        refused(*fault);
    }
    // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to this open of
    // the file, so a second lease on the same folder is refused even within one process.
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        close();
        refused(LockFault::heldElsewhere);
    }
    try {
        acl_ = lockAcl(descriptor_);
    } catch (const AccountError&) {
        close();
        fail(AccountErrorCase::storageUnavailable);
    }
    // The file could have been swapped between open and flock; a lock on a file the path no longer
    // names would keep nobody else out.
    struct stat named {};
    if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        close();
        refused(LockFault::replaced);
    }
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
}

// Only the lock is released; the file stays on disk for the next lease to open.
UserAccountProcessLease::~UserAccountProcessLease() {
    if (descriptor_ >= 0) {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
    }
}

// The folders are resolved again first, then identity, owner, mode and ACL are compared; the first
// mismatch throws.
void UserAccountProcessLease::check() const {
    if (!detail::resolvesWithoutLinksBelow(path_, root_)) refused(LockFault::replaced);
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor_, &opened) != 0 || ::lstat(path_.c_str(), &named) != 0) refused(LockFault::replaced);
    if (!sameLockFile({device_, inode_}, {opened.st_dev, opened.st_ino}, {named.st_dev, named.st_ino})) {
        refused(LockFault::replaced);
    }
    if (named.st_uid != platform::currentUserId()) refused(LockFault::otherOwner);
    if (const auto fault = lockFileFault(opened)) refused(*fault);
    // The identities already match, so differing modes mean the file changed between the two
    // calls.
    if (opened.st_mode != named.st_mode) refused(LockFault::replaced);
    if (lockAcl(descriptor_) != acl_) refused(LockFault::openToOthers);
}

} // namespace tessory::useraccounts
