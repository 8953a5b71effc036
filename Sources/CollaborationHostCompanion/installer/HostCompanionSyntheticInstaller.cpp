#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "CollaborationHostCompanion/bundle/RelativePathText.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::hostcompanion {

namespace {

using InstallCase = HostCompanionSyntheticInstallError::Case;
namespace fs = std::filesystem;

[[noreturn]] void refuseInstall(InstallCase errorCase, std::string path = {}) {
    throw HostCompanionSyntheticInstallError(errorCase, std::move(path));
}

[[noreturn]] void systemFailure(const char* what, const fs::path& path, int error = errno) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool startsBelow(const fs::path& item, const fs::path& root) { return item.string().starts_with(root.string() + "/"); }

void flushFolder(const fs::path& folder) {
    platform::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor || ::fsync(descriptor.get()) != 0) systemFailure("flush", folder);
}

// This boot's identity, kept in the lock for whoever looks at a left one.
std::string bootIdentity() {
    std::ifstream stream("/proc/sys/kernel/random/boot_id");
    std::string identity;
    std::getline(stream, identity);
    return identity;
}

// The lock's holder, from its text: "locked", the process identifier and
// the boot's identity, a line each.
struct LockText {
    std::optional<long> holder;
    std::string boot;
};

LockText readLockText(int descriptor) {
    char buffer[160] = {};
    const auto count = ::pread(descriptor, buffer, sizeof buffer - 1, 0);
    if (count <= 0) return {};
    const std::string_view text(buffer, static_cast<std::size_t>(count));
    if (!text.starts_with("locked\n")) return {};
    LockText lock;
    const auto pidEnd = text.find('\n', 7);
    try {
        lock.holder = std::stol(std::string(text.substr(7, pidEnd == std::string_view::npos ? text.npos : pidEnd - 7)));
    } catch (const std::exception&) {
        return {};
    }
    if (pidEnd != std::string_view::npos) {
        const auto bootEnd = text.find('\n', pidEnd + 1);
        if (bootEnd != std::string_view::npos) lock.boot = std::string(text.substr(pidEnd + 1, bootEnd - pidEnd - 1));
    }
    return lock;
}

// The name still leads to the file the descriptor holds.
bool namesHeldFile(const fs::path& name, int descriptor) {
    struct stat held {}, named {};
    return ::fstat(descriptor, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino;
}

} // namespace

const std::vector<std::string>& HostCompanionSyntheticInstaller::forbiddenPublicMarkers() {
    static const std::vector<std::string> markers{
        "access_token", "refresh_token", "Authorization", "Bearer",     "cookie",    "api key",
        "password",     "client_secret", "auth.json",     "accountID",  "accountName", "detailsRef",
        "artifactRef",  "stdout",        "stderr",        "CODEX_HOME", "Keychain",  "CloudKit"};
    return markers;
}

HostCompanionSyntheticInstaller::HostCompanionSyntheticInstaller(const HostCompanionFileManager& fileManager)
    : files_(fileManager) {}

const std::string& HostCompanionSyntheticInstaller::canonicalRelativePath(const std::string& path) {
    if (path.empty() || path.starts_with('/') || path.starts_with('~') || path.find('\\') != std::string::npos) {
        refuseInstall(InstallCase::pathTraversal, path);
    }
    const auto decoded = pathtext::percentDecoded(path);
    if (decoded && *decoded != path) refuseInstall(InstallCase::pathTraversal, path);
    const std::string& tested = decoded ? *decoded : path;
    if (tested.find("..") != std::string::npos || tested.find("//") != std::string::npos) {
        refuseInstall(InstallCase::pathTraversal, path);
    }
    for (const auto& piece : pathtext::splitKeepingEmpty(tested)) {
        if (piece.empty() || piece == "." || piece == "..") refuseInstall(InstallCase::pathTraversal, path);
    }
    return path;
}

bool HostCompanionSyntheticInstaller::isInstallerControlPath(std::string_view path) {
    for (const auto& piece : pathtext::splitKeepingEmpty(path)) {
        if (piece.empty()) continue;
        const auto first = platform::lowercased(piece);
        for (const auto name : {markerFileName, backupFileName, lockFileName, recoveryDirectoryName}) {
            if (first == platform::lowercased(name)) return true;
        }
        return false;
    }
    return false;
}

fs::path HostCompanionSyntheticInstaller::standardizedRoot(const HostCompanionSyntheticTarget& target) {
    auto root = target.rootURL.lexically_normal();
    if (!root.has_filename() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();
    return root;
}

fs::path HostCompanionSyntheticInstaller::safeURL(const std::string& path, const HostCompanionSyntheticTarget& target) {
    canonicalRelativePath(path);
    const auto root = standardizedRoot(target);
    const auto url = (root / path).lexically_normal();
    if (!startsBelow(url, root)) refuseInstall(InstallCase::rootEscape, path);
    return url;
}

std::string HostCompanionSyntheticInstaller::relativePath(const fs::path& url, const fs::path& root) {
    const auto item = url.lexically_normal();
    const auto base = root.lexically_normal();
    if (!startsBelow(item, base)) refuseInstall(InstallCase::rootEscape, item.filename().string());
    return item.string().substr(base.string().size() + 1);
}

void HostCompanionSyntheticInstaller::validateExistingFileSafety(const fs::path& url, const std::string& relative,
                                                                 const HostCompanionSyntheticTarget& target) {
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0) return; // a dangling link counts as absent
    if (::lstat(url.c_str(), &status) != 0) systemFailure("attributes", url);
    if (!S_ISLNK(status.st_mode)) return;
    const auto destination = fs::read_symlink(url);
    const auto resolved = (destination.is_absolute() ? destination : url.parent_path() / destination).lexically_normal();
    if (!startsBelow(resolved, standardizedRoot(target))) refuseInstall(InstallCase::symlinkEscape, relative);
}

HostCompanionManagedOwnershipMarker HostCompanionSyntheticInstaller::decodeMarker(std::string_view bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > maximumMetadataSize) refuseInstall(InstallCase::oversizedMetadata);
    try {
        return HostCompanionManagedOwnershipMarker::fromJson(HostCompanionSyntheticCoding::parse(bytes));
    } catch (const HostCompanionSyntheticDecodingError&) {
        refuseInstall(InstallCase::malformedMetadata);
    }
}

std::optional<long> HostCompanionSyntheticInstaller::lockHolder(const HostCompanionSyntheticTarget& target) {
    const auto lock = target.rootURL / lockFileName;
    platform::UniqueFd descriptor(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor) return std::nullopt;
    return readLockText(descriptor.get()).holder;
}

bool HostCompanionSyntheticInstaller::takeOverStaleLock(const HostCompanionSyntheticTarget& target,
                                                        const std::function<bool()>& linkOwn) {
    const auto lock = target.rootURL / lockFileName;
    platform::UniqueFd found(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!found) return false;
    // Every holder keeps the file locked (flock) from before it is named until
    // after it is unlinked, and the kernel releases that when the holder ends:
    // a lock that can be taken names a holder that is gone, even when its
    // process identifier now belongs to another process. A lock without a
    // holder was not made here and is left alone.
    if (::flock(found.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (!readLockText(found.get()).holder) return false;
    if (!namesHeldFile(lock, found.get())) return false;
    if (::unlink(lock.c_str()) != 0) return false;
    // Another transaction may link a fresh lock between the two calls; then
    // this one has lost.
    return linkOwn();
}

HostCompanionOperationReceipt HostCompanionSyntheticInstaller::withLock(
    const HostCompanionSyntheticTarget& target, const std::function<HostCompanionOperationReceipt()>& body) const {
    return withRecoveringLock(target, [&](bool) { return body(); });
}

HostCompanionOperationReceipt HostCompanionSyntheticInstaller::withRecoveringLock(
    const HostCompanionSyntheticTarget& target,
    const std::function<HostCompanionOperationReceipt(bool staleLockReplaced)>& body) const {
    bool replaced = false;
    const auto lock = target.rootURL / lockFileName;
    const std::string content = "locked\n" + std::to_string(::getpid()) + "\n" + bootIdentity() + "\n";
    // The lock appears whole or not at all: written aside and linked into
    // place, which fails when a lock is there. A lock created empty by a
    // power loss would otherwise name no holder and block the target for good.
    // The file is locked (flock) before it is linked and stays locked while
    // the body runs: the kernel releases it when this process ends, and two
    // processes that find the same stale lock cannot both take it over.
    // It is written as an unnamed file of the target's folder, so the lock is
    // the one entry a transaction adds; only where the file system has no
    // unnamed files is it written in the installer's own recovery folder.
    std::optional<fs::path> staged;
    platform::UniqueFd held;
    if (::access("/proc/self/fd", X_OK) == 0) {
        held = platform::UniqueFd(::open(target.rootURL.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        if (!held && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) systemFailure("lock", lock);
    }
    if (!held) {
        staged = recoveryDirectory(target, true) / ("lock-" + platform::Uuid::random().lowercaseString() + ".partial");
        held = platform::UniqueFd(::open(staged->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!held) systemFailure("lock", *staged);
    }
    const auto dropStaged = [&] {
        if (staged) ::unlink(staged->c_str());
    };
    const auto linkOwn = [&] {
        if (staged) return ::link(staged->c_str(), lock.c_str()) == 0;
        const auto unnamed = "/proc/self/fd/" + std::to_string(held.get());
        return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, lock.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::write(held.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::fsync(held.get()) != 0) {
        const int error = errno;
        dropStaged();
        systemFailure("lock", lock, error);
    }
    if (!linkOwn()) {
        const int error = errno;
        if (error != EEXIST) {
            dropStaged();
            systemFailure("lock", lock, error);
        }
        // A lock whose holder has ended (or whose boot is over) is left from
        // a crash: replace it once, while holding the old file's own lock, and
        // only if the name still leads to the file that was judged.
        if (!takeOverStaleLock(target, linkOwn)) {
            dropStaged();
            refuseInstall(InstallCase::concurrentTransaction);
        }
        replaced = true;
    }
    dropStaged();
    flushFolder(target.rootURL);
    if (staged) flushFolder(staged->parent_path());

    std::optional<HostCompanionOperationReceipt> receipt;
    std::exception_ptr failure;
    try {
        receipt = body(replaced);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only this transaction's own file is unlinked: a lock another one put
    // under the name after this one's was gone is that one's to remove.
    // Anything else under the name (a folder) keeps the target locked.
    const bool mine = namesHeldFile(lock, held.get());
    const bool unlinked = !mine || ::unlink(lock.c_str()) == 0 || errno == ENOENT;
    struct stat named {};
    const bool foreignEntry = !mine && ::lstat(lock.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
    if (!unlinked || foreignEntry || namesHeldFile(lock, held.get())) refuseInstall(InstallCase::lockCleanupFailed);
    try {
        flushFolder(target.rootURL);
    } catch (const fs::filesystem_error&) {
        refuseInstall(InstallCase::lockCleanupFailed);
    }
    if (failure) std::rethrow_exception(failure);
    return *receipt;
}

fs::path HostCompanionSyntheticInstaller::checkedRecoveryPath(const std::string& path,
                                                             const HostCompanionSyntheticTarget& target) const {
    const auto url = safeURL(path, target);
    std::vector<std::string> parts;
    for (const auto& piece : pathtext::splitKeepingEmpty(path)) {
        if (!piece.empty()) parts.push_back(piece);
    }
    auto walked = target.rootURL;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        walked /= parts[index];
        try {
            const auto attributes = files_.attributes(walked);
            const bool last = index + 1 == parts.size();
            const auto wanted = last ? HostCompanionItemAttributes::Type::regular : HostCompanionItemAttributes::Type::directory;
            if (attributes.type != wanted) refuseInstall(InstallCase::symlinkEscape, path);
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::no_such_file_or_directory) throw;
        }
    }
    return url;
}

fs::path HostCompanionSyntheticInstaller::recoveryDirectory(const HostCompanionSyntheticTarget& target, bool create) const {
    const auto folder = target.rootURL / recoveryDirectoryName;
    struct stat status {};
    if (create && ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT) {
        // Another transaction may create it at the same moment: the folder it
        // made is judged below like any other.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) systemFailure("create", folder);
        flushFolder(target.rootURL);
    }
    const auto attributes = files_.attributes(folder);
    if (attributes.type != HostCompanionItemAttributes::Type::directory || attributes.permissions != 0700 ||
        attributes.owner != platform::currentUserId()) {
        refuseInstall(InstallCase::tamperedBackup);
    }
    return folder;
}

void HostCompanionSyntheticInstaller::validateRecoveryFiles(const std::vector<HostCompanionSyntheticManagedFile>& files) {
    std::set<std::string> seen;
    for (const auto& file : files) {
        const auto& path = canonicalRelativePath(file.relativePath);
        const bool hexDigest = file.sha256.size() == 64 &&
            file.sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (isInstallerControlPath(path) || !seen.insert(platform::lowercased(path)).second || file.mode != "0644" ||
            file.size < 1 || file.size > maximumMetadataSize || !hexDigest) {
            refuseInstall(InstallCase::tamperedBackup);
        }
    }
}

void HostCompanionSyntheticInstaller::validateRecoveryMarker(const HostCompanionManagedOwnershipMarker& marker,
                                                             const HostCompanionSyntheticTarget& target) {
    if (marker.destinationFingerprint != target.fingerprint) refuseInstall(InstallCase::markerDestinationMismatch);
    if (marker.schemaVersion != HostCompanionManagedOwnershipMarker::currentSchemaVersion || marker.isStale ||
        marker.installedFiles.empty()) {
        refuseInstall(InstallCase::tamperedBackup);
    }
    validateRecoveryFiles(marker.installedFiles);
    if (HostCompanionSyntheticSourceManifest::digest(marker.packageID, marker.packageVersion, marker.installedFiles) !=
        marker.sourceDigest) {
        refuseInstall(InstallCase::tamperedBackup);
    }
}

} // namespace tessory::hostcompanion
