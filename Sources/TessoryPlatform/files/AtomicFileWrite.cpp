/*
 * Replaces files through a flushed temporary file and a rename, and creates chains of owner-only
 * folders. The path form opens the parent folder and hands its descriptor to
 * writeFileAtomicallyAt, which calls writeFileDurablyAt, where the whole sequence runs. File and
 * folder flushes alike go through syncDescriptor, which counts its successes per thread.
 */
#include "TessoryPlatform/files/AtomicFileWrite.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

// The default argument is evaluated at the call, so fail must directly follow the system call
// whose errno it reports. Refusals decided here, with no failed call behind them, pass a number of
// their own.
[[noreturn]] void fail(const char* operation, int errorNumber = errno) {
    throw FileSystemError(operation, errorNumber);
}

// The result is 22 bytes longer than the name (1 + 5 + 16). Where entry names may have 255 bytes,
// a target name over 233 bytes therefore fails when the temporary file is created.
std::string temporaryName(const std::string& name) {
    // Hidden, unique and recognisably ours, so a leftover can be swept.
    return "." + name + ".tmp-" + hexLower(secureRandomBytes(8));
}

} // namespace

namespace {
thread_local std::uint64_t descriptorSyncs = 0;
} // namespace

void syncDescriptor(int descriptor, const char* operation) {
    // Only an interrupted call is repeated. After a real write-back error the kernel may drop the
    // unwritten data, and a second fsync could then succeed although the bytes are lost.
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) fail(operation);
    }
    ++descriptorSyncs;
}

std::uint64_t descriptorSyncsOnThisThreadForTesting() noexcept { return descriptorSyncs; }

void writeFileDurablyAt(int directoryDescriptor, std::string_view name, ByteView contents, FolderFlush folderFlush,
                        const DurableWriteSteps& steps) {
    requireEntryName(name);
    const std::string target(name);
    if (steps.refuseNonRegularTarget) {
        struct stat existing {};
        // Looks at the entry itself, not at what a link points to. ENOENT is the normal case of a
        // new file. The check comes before the temporary file exists, so a refusal leaves nothing
        // to remove.
        if (::fstatat(directoryDescriptor, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(existing.st_mode)) fail("refuse symbolic link target", ELOOP);
            if (!S_ISREG(existing.st_mode)) fail("refuse non-regular target", EINVAL);
        } else if (errno != ENOENT) {
            fail("inspect target");
        }
    }

    const std::string temporary = steps.temporaryName.empty() ? temporaryName(target) : steps.temporaryName;
    requireEntryName(temporary);
    // O_EXCL makes an entry already at this name, even a link, fail the open. So the bytes go only
    // into a file made by this call, and the cleanup below, which starts after this open, never
    // unlinks somebody else's file.
    UniqueFd file(::openat(directoryDescriptor, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           steps.mode));
    if (!file) fail("create temporary file");
    try {
        // The umask may have narrowed the mode; set it exactly.
        if (::fchmod(file.get(), steps.mode) != 0) fail("set file mode");
        if (steps.afterCreate) steps.afterCreate(file.get(), temporary);
        faultPoint("atomicWrite.write");
        writeAll(file.get(), contents);
        faultPoint("atomicWrite.flush");
        // Must come before the rename: otherwise a power loss could leave the target name on a
        // file whose bytes never reached the disk.
        syncDescriptor(file.get(), "flush temporary file");
        // The descriptor is still open for this step, but the flush is already done: whatever the
        // step writes itself is not covered by it.
        if (steps.beforeRename) steps.beforeRename(file.get(), temporary);
        file.reset();
        faultPoint("atomicWrite.rename");
        // The no-replace rename makes the existence test and the move one action, so a target that
        // appears during the write is kept as well.
        if (steps.placement == DurableWriteSteps::Placement::neverReplace) {
            renameNoReplace(directoryDescriptor, temporary, directoryDescriptor, target);
        } else if (::renameat(directoryDescriptor, temporary.c_str(), directoryDescriptor, target.c_str()) != 0) {
            fail("rename into place");
        }
    } catch (...) {
        // Any failure up to and including the rename ends here. The result of the unlink is
        // ignored so that the caller gets the first error.
        file.reset();
        ::unlinkat(directoryDescriptor, temporary.c_str(), 0);
        throw;
    }
    // Runs outside both try blocks: if this step throws, the target already holds the new bytes,
    // the folder flush is skipped and nothing is rolled back.
    if (steps.afterRename) steps.afterRename();
    try {
        faultPoint("atomicWrite.syncDirectory");
        syncDescriptor(directoryDescriptor, "flush directory");
    } catch (const std::exception&) {
        if (folderFlush == FolderFlush::reportFailure) throw;
    }
}

void writeFileAtomicallyAt(int directoryDescriptor, const std::string& name, ByteView contents, FolderFlush folderFlush,
                           AtomicWriteOptions options) {
    try {
        // Only the mode is passed on, so the other steps keep their defaults: an existing regular
        // file is replaced, a link is refused.
        writeFileDurablyAt(directoryDescriptor, name, contents, folderFlush, {.mode = options.mode});
    } catch (const FileCheckError&) {
        fail("validate file name", EINVAL);
    }
}

void writeFileAtomically(const std::filesystem::path& target, ByteView contents, FolderFlush folderFlush,
                         AtomicWriteOptions options) {
    // A bare "notes.txt" has no parent and opens ".". For "a/b/notes.txt" the no-follow flag
    // covers b alone; a link at a is still followed.
    const auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    UniqueFd directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) fail("open parent directory");
    writeFileAtomicallyAt(directory.get(), target.filename().string(), contents, folderFlush, options);
}

void createPrivateDirectories(const std::filesystem::path& directory) {
    struct stat status {};
    if (::lstat(directory.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) fail("refuse symbolic link directory", ELOOP);
        if (!S_ISDIR(status.st_mode)) fail("refuse non-directory", ENOTDIR);
        return;
    }
    if (errno != ENOENT) fail("inspect directory");
    // Climbs until a folder exists, then creates on the way back. With only /home/u present,
    // /home/u/.local/share makes .local first and share second. The comparison ends the climb at
    // "/", which is its own parent.
    if (directory.has_parent_path() && directory.parent_path() != directory) {
        createPrivateDirectories(directory.parent_path());
    }
    if (::mkdir(directory.c_str(), kOwnerOnlyDirectoryMode) == 0) {
        // The new name lives in the parent: without this flush a power loss can
        // take the folder, and every file later made durable inside it, away.
        const auto parent = directory.has_parent_path() ? directory.parent_path() : std::filesystem::path(".");
        UniqueFd parentDirectory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parentDirectory) fail("open parent directory");
        syncDescriptor(parentDirectory.get(), "flush parent directory");
    } else if (errno != EEXIST) {
        fail("create directory");
    }
    // EEXIST means someone else created the name after the first lstat, and it may be a file or a
    // link, so the type is checked again.
    if (::lstat(directory.c_str(), &status) != 0) fail("inspect directory");
    if (!S_ISDIR(status.st_mode)) fail("refuse non-directory", ENOTDIR);
}

} // namespace tessory::platform
