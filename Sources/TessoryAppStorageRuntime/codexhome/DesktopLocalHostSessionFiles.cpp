// The guarded file access of the local host session: stateless operations
// that fingerprint each file before and after use.

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failDesktopLocalHostSessionFiles(Code code) { throw DesktopSwitchError(code); }

// Looked at before it is opened (a FIFO or a device never is), then opened
// without following a link and without becoming a controlling terminal.
platform::UniqueFd openEntry(int directory, std::string_view name, Code failure) {
    std::optional<platform::OpenedFile> opened;
    // Every exception from opening, and an empty result as well, becomes the code chosen by the
    // caller: identity passes unsafePath, readExact recoveryRequired and createExclusive conflict.
    try {
        opened = platform::openRegularFileAt(directory, name);
    } catch (const std::exception&) {
        failDesktopLocalHostSessionFiles(failure);
    }
    if (!opened) failDesktopLocalHostSessionFiles(failure);
    return std::move(opened->descriptor);
}

// An exclusive create's temporary name: "." + name + ".tmp-" + 16 random
// lower-case hexadecimal digits.
constexpr std::string_view kExclusiveCreateMark = ".tmp-";
// Counts digits, not bytes: the generator draws 16 / 2 = 8 random bytes, and each gives two
// digits.
constexpr std::size_t kExclusiveCreateRandomDigits = 16;

// Must stay in step with isExclusiveCreateTemporary; if the two differ, the sweep no longer
// recognises what a killed create left behind.
std::string exclusiveCreateTemporaryName(std::string_view name) {
    return "." + std::string(name) + std::string(kExclusiveCreateMark) +
        platform::hexLower(platform::secureRandomBytes(kExclusiveCreateRandomDigits / 2));
}

bool isExclusiveCreateTemporary(std::string_view entry, std::string_view name) {
    const std::string prefix = "." + std::string(name) + std::string(kExclusiveCreateMark);
    // For the fence name of 30 characters the prefix has 1 + 30 + 5 = 36, so only entries of
    // exactly 52 characters go on to the digit check. The length test also keeps the iterator
    // arithmetic below within the entry.
    if (entry.size() != prefix.size() + kExclusiveCreateRandomDigits || !entry.starts_with(prefix)) return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Device and inode together tell whether two lookups reached the same file; mode, owner and
// content play no part here.
bool sameFile(const LocalHostFileIdentity& identity, const struct stat& status) {
    return identity.device == static_cast<std::uint64_t>(status.st_dev) &&
        identity.inode == static_cast<std::uint64_t>(status.st_ino);
}

} // namespace

// Opens the file, fingerprints the descriptor, then looks the name up again. The second lookup
// catches a name that was pointed at another file while the first was being opened.
LocalHostFileIdentity DesktopLocalHostSession::identity(std::string_view name,
                                                        const DesktopSecureDirectory& directory) {
    const platform::UniqueFd file = openEntry(directory.fd(), name, Code::unsafePath);
    const LocalHostFileIdentity captured = LocalHostFileIdentity::capture(file.get(), false, false);
    const std::string entry(name);
    struct stat named {};
    if (::fstatat(directory.fd(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(captured, named)) {
        failDesktopLocalHostSessionFiles(Code::conflict);
    }
    return captured;
}

platform::LockFile DesktopLocalHostSession::lockHost(const DesktopSecureDirectory& root) {
    platform::LockFileOptions options;
    options.kind = platform::FileLockKind::exclusive;
    options.createIfMissing = true;
    options.creationMode = 0600;
    options.forbiddenPermissions = platform::kNoForeignAccessPermissions;
    // Exactly 0600 and an ACL granting nobody else access, judged before the
    // lock: a damaged lease that another process holds is unsafe, not busy.
    options.checkBeforeLock = [](int descriptor) { LocalHostFileIdentity::capture(descriptor, false, false); };
    std::optional<platform::LockFile> lock;
    try {
        auto attempt = platform::LockFile::tryAcquireAt(root.fd(), kHostLeaseName, options);
        // An empty result means that another holder has the lease. The attempt does not wait, so
        // this is reported at once as busy.
        if (!attempt) failDesktopLocalHostSessionFiles(Code::busy);
        lock.emplace(std::move(*attempt));
    } catch (const platform::FileCheckError& error) {
        // A file that changed during the attempt is a conflict; any other failed check makes the
        // path unsafe.
        failDesktopLocalHostSessionFiles(error.errorCase() == platform::FileCheckError::Case::changed ? Code::conflict : Code::unsafePath);
    } catch (const platform::FileSystemError& error) {
        // Only a failure of the locking operation itself is reported as busy; other file system
        // errors, such as a failed open, are reported as unsafePath.
        failDesktopLocalHostSessionFiles(error.operation() == "lock file" ? Code::busy : Code::unsafePath);
    }
    // Still so once it is held.
    LocalHostFileIdentity::capture(lock->descriptor(), false, false);
    return std::move(*lock);
}

std::vector<std::string> DesktopLocalHostSession::names(const DesktopSecureDirectory& directory,
                                                        const std::filesystem::path& at) {
    directory.verifyLocation(at);
    // Taken before listing and compared with both descriptors afterwards, so the names returned
    // belong to a directory whose identity held throughout.
    const LocalHostFileIdentity before = LocalHostFileIdentity::capture(directory.fd(), true, true);
    // Opening "." gives a separate open file description with its own read position. A duplicated
    // descriptor would share its position with directory.fd(), and one listing could then affect
    // the next.
    const platform::UniqueFd listing(::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listing) failDesktopLocalHostSessionFiles(Code::storage);
    if (LocalHostFileIdentity::capture(listing.get(), true, true) != before) failDesktopLocalHostSessionFiles(Code::conflict);

    std::vector<std::string> entries;
    try {
        entries = platform::listDirectoryNames(listing.get(), kMaximumListedNames);
    } catch (const platform::FileCheckError&) {
        failDesktopLocalHostSessionFiles(Code::recoveryRequired); // more names than any idle directory holds
    } catch (const platform::FileSystemError&) {
        failDesktopLocalHostSessionFiles(Code::storage);
    }
    if (LocalHostFileIdentity::capture(listing.get(), true, true) != before ||
        LocalHostFileIdentity::capture(directory.fd(), true, true) != before) {
        failDesktopLocalHostSessionFiles(Code::conflict);
    }
    directory.verifyLocation(at);
    return entries;
}

// Allowed names need not be there, so an empty directory passes. For those that are, identity is
// called for its checks alone and its result is dropped.
void DesktopLocalHostSession::onlyAllowed(const DesktopSecureDirectory& directory, const std::set<std::string>& allowed,
                                          const std::filesystem::path& at) {
    for (const auto& name : names(directory, at)) {
        if (!allowed.contains(name)) failDesktopLocalHostSessionFiles(Code::recoveryRequired);
        identity(name, directory);
    }
}

void DesktopLocalHostSession::rejectForeignTree(const std::filesystem::path& url, int depth) {
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) {
        // Only a missing entry passes. A failure such as denied access says nothing about the
        // content and is therefore refused.
        if (errno == ENOENT) return;
        failDesktopLocalHostSessionFiles(Code::unsafePath);
    }
    // The root of the tree has depth 0 and kMaximumHandoffDepth is 4, so depths 0 to 4 make the
    // five permitted levels. A directory at depth 5 is refused before it is opened.
    if (depth > kMaximumHandoffDepth) failDesktopLocalHostSessionFiles(Code::recoveryRequired);
    const DesktopSecureDirectory directory(url, false);
    LocalHostFileIdentity::capture(directory.fd(), true, true);
    for (const auto& name : names(directory, url)) {
        struct stat entry {};
        if (::fstatat(directory.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) failDesktopLocalHostSessionFiles(Code::unsafePath);
        // The name is tested before the type, so a directory called "lock" is never descended
        // into; it goes to identity, which expects a regular file.
        if (name == "lock") {
            identity(name, directory);
        } else if (S_ISDIR(entry.st_mode)) {
            rejectForeignTree(url / name, depth + 1);
        } else {
            failDesktopLocalHostSessionFiles(Code::recoveryRequired);
        }
    }
}

// A failed read becomes storage, while an empty optional from the bounded read becomes conflict.
platform::Bytes DesktopLocalHostSession::readDescriptor(int descriptor) {
    std::optional<platform::Bytes> bytes;
    try {
        bytes = readDescriptorWithin(descriptor, kLocalHostRecordMaximumBytes, 4096);
    } catch (const platform::FileSystemError&) {
        failDesktopLocalHostSessionFiles(Code::storage);
    }
    if (!bytes) failDesktopLocalHostSessionFiles(Code::conflict);
    return std::move(*bytes);
}

// Returns bytes only if the open file and the name both match the expected identity before and
// after the read. A file that cannot be opened gives recoveryRequired, while one that opens but
// does not match gives conflict.
platform::Bytes DesktopLocalHostSession::readExact(std::string_view name, const DesktopSecureDirectory& directory,
                                                   const LocalHostFileIdentity& expected) {
    const platform::UniqueFd file = openEntry(directory.fd(), name, Code::recoveryRequired);
    const auto requireExpected = [&] {
        if (LocalHostFileIdentity::capture(file.get(), false, false) != expected ||
            identity(name, directory) != expected) {
            failDesktopLocalHostSessionFiles(Code::conflict);
        }
    };
    requireExpected();
    platform::Bytes bytes = readDescriptor(file.get());
    requireExpected();
    return bytes;
}

LocalHostFileIdentity DesktopLocalHostSession::createExclusive(platform::ByteView bytes, std::string_view name,
                                                               const DesktopSecureDirectory& directory) {
    // An existing name, a link included, is never touched.
    struct stat existing {};
    // errno is meaningful only after a failed call, which the short-circuit ensures. Any failure
    // other than ENOENT is refused too, since it does not prove that the name is free.
    if (::fstatat(directory.fd(), std::string(name).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        failDesktopLocalHostSessionFiles(Code::recoveryRequired);
    }
    // Written and flushed under a private temporary name, then moved into
    // place without replacing anything: the name never holds a partial record.
    // A create killed before the move leaves the temporary name behind, for
    // sweepExclusiveCreateLeftovers.
    std::optional<LocalHostFileIdentity> first;
    platform::DurableWriteSteps steps;
    steps.placement = platform::DurableWriteSteps::Placement::neverReplace;
    steps.temporaryName = exclusiveCreateTemporaryName(name);
    // Fingerprints the temporary file through its descriptor, so the file found under the final
    // name can later be tied to the one created here.
    steps.afterCreate = [&](int descriptor, const std::string&) {
        first = LocalHostFileIdentity::capture(descriptor, false, false);
    };
    try {
        platform::writeFileDurablyAt(directory.fd(), name, bytes, platform::FolderFlush::reportFailure, steps);
    } catch (const platform::RenameUnsupportedError&) {
        failDesktopLocalHostSessionFiles(Code::storage);
    } catch (const platform::FileSystemError& error) {
        // EEXIST can still occur after the look above if the name appears before the move. It gets
        // the same code as a name found at the start.
        failDesktopLocalHostSessionFiles(error.errorNumber() == EEXIST ? Code::recoveryRequired : Code::storage);
    } catch (const platform::FileCheckError&) {
        failDesktopLocalHostSessionFiles(Code::recoveryRequired);
    }
    // Read back through the name: it must be the file just written.
    const platform::UniqueFd file = openEntry(directory.fd(), name, Code::conflict);

    const LocalHostFileIdentity written = LocalHostFileIdentity::capture(file.get(), false, false);
    // Device and inode show that the move brought the created file into place; owner, mode and ACL
    // show that access to it did not change on the way. An unset first means there is nothing to
    // compare with, which counts as a conflict.
    if (!first || written.device != first->device || written.inode != first->inode || written.uid != first->uid ||
        written.mode != first->mode || written.acl != first->acl) {
        failDesktopLocalHostSessionFiles(Code::conflict);
    }
    if (identity(name, directory) != written) failDesktopLocalHostSessionFiles(Code::conflict);
    if (::lseek(file.get(), 0, SEEK_SET) != 0) failDesktopLocalHostSessionFiles(Code::conflict);
    const platform::Bytes readBack = readDescriptor(file.get());
    // Compares lengths as well as bytes, so a truncated or extended file fails.
    if (!std::equal(readBack.begin(), readBack.end(), bytes.begin(), bytes.end())) failDesktopLocalHostSessionFiles(Code::conflict);
    // Repeated after the read, because the returned identity goes into the arm and later
    // validations demand exactly this value.
    if (LocalHostFileIdentity::capture(file.get(), false, false) != written || identity(name, directory) != written) {
        failDesktopLocalHostSessionFiles(Code::conflict);
    }
    return written;
}

// Must run before the directory is checked with onlyAllowed, which would refuse a leftover.
// Entries that do not fit the temporary pattern are skipped here without being judged.
void DesktopLocalHostSession::sweepExclusiveCreateLeftovers(std::string_view name,
                                                           const DesktopSecureDirectory& directory,
                                                           const std::filesystem::path& at) {
    for (const auto& entry : names(directory, at)) {
        if (!isExclusiveCreateTemporary(entry, name)) continue;
        struct stat status {};
        if (::fstatat(directory.fd(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished after the listing is already in the wanted state.
            if (errno == ENOENT) continue;
            failDesktopLocalHostSessionFiles(Code::unsafePath);
        }
        // A link or another kind of entry under such a name is not ours; it
        // stays for the listing checks to refuse.
        if (!S_ISREG(status.st_mode) || status.st_uid != platform::currentUserId() || status.st_nlink != 1) continue;
        // With flags 0 unlinkat does not remove directories. ENOENT is accepted because the aim is
        // only that the name is gone.
        if (::unlinkat(directory.fd(), entry.c_str(), 0) != 0 && errno != ENOENT) {
            failDesktopLocalHostSessionFiles(Code::storage);
        }
    }
}

} // namespace tessory::storage
