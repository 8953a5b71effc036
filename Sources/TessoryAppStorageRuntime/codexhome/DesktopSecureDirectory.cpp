#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Code;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

// Nothing when a component is missing.
std::optional<platform::UniqueFd> openPrivateDirectory(const std::filesystem::path& path, bool createLeaf) {
    const std::string text = path.native();
    if (text.empty() || text.front() != '/') fail(Code::unsafePath);
    for (const auto& component : path) {
        if (component == "..") fail(Code::unsafePath);
    }

    platform::DirectoryWalkOptions options;
    options.creation = createLeaf ? platform::DirectoryWalkOptions::Creation::leafOnly
                                  : platform::DirectoryWalkOptions::Creation::none;
    options.creationMode = 0700;
    options.ancestorOwner = platform::OwnerRule::anyone;
    options.leafOwner = platform::OwnerRule::currentUser;
    options.leafForbiddenPermissions = platform::kNoForeignWritePermissions;

    std::optional<platform::DirectoryChain> chain;
    try {
        chain = platform::openDirectoryChain(text, options);
    } catch (const platform::FileCheckError&) {
        fail(Code::unsafePath);
    } catch (const platform::FileSystemError& error) {
        // A component that cannot be opened is refused like a link; creating,
        // flushing and opening "/" itself are storage failures.
        if (error.operation() == "open directory component") fail(Code::unsafePath);
        fail(Code::storage);
    }
    if (!chain) return std::nullopt;
    platform::UniqueFd descriptor = std::move(*chain).takeDescriptor();
    DesktopConfigurationSnapshot::aclIdentity(descriptor.get(), true, platform::currentUserId());
    return descriptor;
}

platform::UniqueFd openRequiredDirectory(const std::filesystem::path& path, bool createLeaf) {
    auto descriptor = openPrivateDirectory(path, createLeaf);
    if (!descriptor) fail(Code::unsafePath);
    return std::move(*descriptor);
}

void requireName(std::string_view name) {
    if (!platform::isEntryName(name)) fail(Code::unsafePath);
}

bool statusOf(int descriptor, struct stat& status) { return ::fstat(descriptor, &status) == 0; }

bool statusOfEntry(int directory, const std::string& name, struct stat& status) {
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameTime(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

// What a guarded read compares before and after: the same object with the
// same size, mode and times, and still one link.
bool unchangedFile(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
        before.st_mode == after.st_mode && sameTime(before.st_mtim, after.st_mtim) &&
        sameTime(before.st_ctim, after.st_ctim) && after.st_nlink == 1;
}

// Ends the write's diagnostics activity exactly once: "partial" on success,
// "unknown" with a storage failure otherwise.
class WriteActivity {
public:
    explicit WriteActivity(std::optional<DiagnosticOperation> operation) {
        if (operation) {
            scope_.emplace(
                ProductDiagnostics::shared()->scope(DiagnosticModule::accounts, *operation, DiagnosticSource::system));
        }
    }
    ~WriteActivity() {
        if (scope_) scope_->finish(DiagnosticOutcome::unknown, DiagnosticFailure::storage);
    }
    WriteActivity(const WriteActivity&) = delete;
    WriteActivity& operator=(const WriteActivity&) = delete;

    void succeeded() {
        if (scope_) scope_->finish(DiagnosticOutcome::partial, DiagnosticFailure::none);
    }

private:
    std::optional<DiagnosticScope> scope_;
};

} // namespace

DesktopSecureDirectory::DesktopSecureDirectory(const std::filesystem::path& path, bool createLeaf)
    : fd_(openRequiredDirectory(path, createLeaf)) {}

std::unique_ptr<DesktopSecureDirectory> DesktopSecureDirectory::openIfPresent(const std::filesystem::path& path) {
    auto descriptor = openPrivateDirectory(path, false);
    if (!descriptor) return nullptr;
    return std::unique_ptr<DesktopSecureDirectory>(new DesktopSecureDirectory(std::move(*descriptor)));
}

void DesktopSecureDirectory::verifyLocation(const std::filesystem::path& path) const {
    const platform::UniqueFd fresh = openRequiredDirectory(path, false);
    struct stat held {};
    struct stat opened {};
    if (!statusOf(fd_.get(), held) || !statusOf(fresh.get(), opened)) fail(Code::unsafePath);
    if (held.st_dev != opened.st_dev || held.st_ino != opened.st_ino) fail(Code::unsafePath);
}

std::string DesktopSecureDirectory::checkedDirectoryACL() const {
    struct stat status {};
    if (!statusOf(fd_.get(), status) || status.st_uid != platform::currentUserId() || !S_ISDIR(status.st_mode) ||
        (status.st_mode & 022) != 0) {
        fail(Code::unsafePath);
    }
    return DesktopConfigurationSnapshot::aclIdentity(fd_.get(), true, platform::currentUserId());
}

std::string DesktopSecureDirectory::checkedPrivateFileACL(int fileDescriptor, const std::string& name) const {
    struct stat opened {};
    struct stat named {};
    if (!statusOf(fileDescriptor, opened) || !statusOfEntry(fd_.get(), name, named)) fail(Code::unsafePath);
    if (opened.st_uid != platform::currentUserId() || !S_ISREG(opened.st_mode) || (opened.st_mode & 077) != 0 ||
        opened.st_nlink != 1 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        fail(Code::unsafePath);
    }
    return DesktopConfigurationSnapshot::aclIdentity(fileDescriptor, false, platform::currentUserId());
}

std::optional<platform::Bytes> DesktopSecureDirectory::read(std::string_view name, bool requirePrivate,
                                                            bool rejectForeignReadACL) const {
    requireName(name);
    const std::string entry(name);
    const platform::UniqueFd file(::openat(fd_.get(), entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return std::nullopt;
        fail(Code::unsafePath);
    }

    struct stat before {};
    if (!statusOf(file.get(), before) || before.st_uid != platform::currentUserId() || before.st_nlink != 1 ||
        !S_ISREG(before.st_mode) || before.st_size > static_cast<off_t>(kMaximumFileBytes)) {
        fail(Code::unsafePath);
    }
    std::optional<std::string> aclBefore;
    if (requirePrivate) {
        if ((before.st_mode & 077) != 0) fail(Code::unsafePath);
        aclBefore = DesktopConfigurationSnapshot::aclIdentity(file.get(), false, platform::currentUserId());
    } else if (rejectForeignReadACL) {
        aclBefore = DesktopConfigurationSnapshot::aclIdentity(file.get(), false, platform::currentUserId());
    }

    std::optional<platform::Bytes> bytes;
    try {
        bytes = readDescriptorWithin(file.get(), kMaximumFileBytes, 8192);
    } catch (const platform::FileSystemError&) {
        fail(Code::storage);
    }
    if (!bytes) fail(Code::storage);
    if (!aclBefore) return bytes;
    platform::faultPoint("secureDirectory.reproveRead");

    struct stat after {};
    struct stat named {};
    if (!statusOf(file.get(), after) || !statusOfEntry(fd_.get(), entry, named)) fail(Code::conflict);
    if (!unchangedFile(before, after) || named.st_dev != after.st_dev || named.st_ino != after.st_ino) {
        fail(Code::conflict);
    }
    if (DesktopConfigurationSnapshot::aclIdentity(file.get(), false, platform::currentUserId()) != *aclBefore) {
        fail(Code::conflict);
    }
    if (static_cast<off_t>(bytes->size()) != before.st_size) fail(Code::conflict);
    return bytes;
}

void DesktopSecureDirectory::write(platform::ByteView bytes, std::string_view name,
                                   std::optional<DiagnosticOperation> diagnosticOperation) const {
    requireName(name);
    WriteActivity activity(diagnosticOperation);
    const std::string directoryBefore = checkedDirectoryACL();
    const std::string temporary = ".tessory-" + platform::Uuid::random().uuidString();

    platform::UniqueFd file;
    try {
        file = platform::createFileExclusiveAt(fd_.get(), temporary, 0600);
    } catch (const std::exception&) {
        fail(Code::storage);
    }
    // Whatever happens from here, the temporary name goes (after a rename it
    // no longer exists, and the unlink changes nothing).
    struct TemporaryName {
        int directory;
        const std::string& name;
        platform::UniqueFd& file;
        ~TemporaryName() {
            file.reset();
            ::unlinkat(directory, name.c_str(), 0);
        }
    } cleanup{fd_.get(), temporary, file};

    const std::string fileBefore = checkedPrivateFileACL(file.get(), temporary);
    try {
        platform::writeAll(file.get(), bytes);
    } catch (const std::exception&) {
        fail(Code::storage);
    }
    if (::fsync(file.get()) != 0) fail(Code::storage);
    if (checkedPrivateFileACL(file.get(), temporary) != fileBefore) fail(Code::conflict);
    if (checkedDirectoryACL() != directoryBefore) fail(Code::conflict);

    const std::string destination(name);
    platform::faultPoint("secureDirectory.rename");
    if (::renameat(fd_.get(), temporary.c_str(), fd_.get(), destination.c_str()) != 0) fail(Code::storage);
    if (::fsync(fd_.get()) != 0) fail(Code::storage);
    activity.succeeded();
}

void DesktopSecureDirectory::remove(std::string_view name) const {
    requireName(name);
    const std::string entry(name);
    if (::unlinkat(fd_.get(), entry.c_str(), 0) != 0 && errno != ENOENT) fail(Code::storage);
    if (::fsync(fd_.get()) != 0) fail(Code::storage);
}

platform::LockFile DesktopSecureDirectory::lock() const {
    platform::LockFileOptions options;
    options.kind = platform::FileLockKind::exclusive;
    options.createIfMissing = true;
    options.creationMode = 0600;
    options.forbiddenPermissions = 0;
    try {
        auto attempt = platform::LockFile::tryAcquireAt(fd_.get(), "lock", options);
        if (!attempt) fail(Code::busy);
        return std::move(*attempt);
    } catch (const platform::FileCheckError& error) {
        if (error.reason() == platform::FileCheckError::Reason::symbolicLink) fail(Code::unsafePath);
        fail(Code::busy);
    } catch (const platform::FileSystemError& error) {
        if (error.operation() == "open lock file") fail(Code::unsafePath);
        fail(Code::busy);
    }
}

} // namespace tessory::storage
