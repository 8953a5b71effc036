// The apply transaction with its backup, recovery payload and marker, and the
// writes and removals every installer operation makes in a target: staged
// in the owner-only recovery folder, created with their final permissions,
// moved into place and flushed with their folder.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::hostcompanion {

namespace {

using TransactionCase = HostCompanionSyntheticInstallError::Case;
namespace fs = std::filesystem;

// sweepStagedWrites recognises a leftover by this prefix and the suffix below together. A staged
// name is the prefix, a random UUID and the suffix, so recovery payloads, which are named by
// digest and end in ".json", don't match and survive the sweep.
constexpr std::string_view kStagedPrefix = "write-";
constexpr std::string_view kStagedSuffix = ".partial";
// writeRecovery multiplies this by the number of backed-up files plus one. A first install with no
// previous files may encode to 394240 bytes, an upgrade over two files to 3 * 394240 = 1182720.
constexpr std::int64_t kRecoveryBytesPerFile = 394240;

[[noreturn]] void refuseTransaction(TransactionCase errorCase, std::string path = {}) {
    throw HostCompanionSyntheticInstallError(errorCase, std::move(path));
}

// The default argument reads errno at the call, so it fits only where nothing ran since the
// failing call. A caller that cleans up first must save errno and pass it in.
[[noreturn]] void transactionSystemFailure(const char* what, const fs::path& path, int error = errno) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Renames, removals and new folders are entries in the parent folder, and fsync on a file doesn't
// cover them. Flushing the folder itself is what lets them survive a power loss. O_DIRECTORY makes
// the open fail on anything but a folder.
void flushTransactionFolder(const fs::path& folder) {
    platform::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor || ::fsync(descriptor.get()) != 0) transactionSystemFailure("flush", folder);
}

// A key that isn't valid UTF-8 counts as blank, just like an empty one or one made of spaces and
// newlines, and the validity test runs before the text is trimmed.
bool blankKey(const std::string& key) {
    return !platform::isValidUtf8(key) || platform::trimWhitespaceAndNewlines(key).empty();
}

} // namespace

// The target appears in a receipt only through its fingerprint, not through its path.
HostCompanionOperationReceipt syntheticReceipt(std::string operation, HostCompanionSyntheticInstallStatus status,
                                               std::string packageVersion, std::string sourceDigest,
                                               const HostCompanionSyntheticTarget& target, bool wouldWrite,
                                               std::map<std::string, std::int64_t> counts,
                                               std::optional<std::string> backupDigest) {
    HostCompanionOperationReceipt receipt;
    receipt.schemaVersion = "host-companion-synthetic-receipt.v1";
    receipt.operation = std::move(operation);
    receipt.status = status;
    receipt.packageVersion = std::move(packageVersion);
    receipt.sourceDigest = std::move(sourceDigest);
    receipt.destinationFingerprint = target.fingerprint;
    receipt.wouldWriteSyntheticTarget = wouldWrite;
    receipt.counts = std::move(counts);
    receipt.backupDigest = std::move(backupDigest);
    receipt.redactionPolicyVersion = "host-companion-synthetic-redaction.v1";
    return receipt;
}

// The bytes go to a staged file, are flushed, and are then renamed over the destination, so a
// reader sees the old content or the new content but not a partly written file. The destination's
// parent folder must already exist. A failed write, flush or rename removes the staged file before
// throwing.
void HostCompanionSyntheticInstaller::writeInTarget(const HostCompanionSyntheticTarget& target, const fs::path& url,
                                                    std::string_view bytes, unsigned mode) const {
    const auto staging = recoveryDirectory(target, true);
    const auto staged =
        staging / (std::string(kStagedPrefix) + platform::Uuid::random().lowercaseString() + std::string(kStagedSuffix));
    {
        // O_EXCL makes the open fail if the name exists, and O_NOFOLLOW refuses a symbolic link,
        // so the bytes land in a new file. The process umask can still clear bits of the mode.
        platform::UniqueFd file(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file) transactionSystemFailure("write", staged);
        std::size_t written = 0;
        // write may accept fewer bytes than offered, so the loop continues from the count reached.
        // An interrupted call is repeated.
        while (written < bytes.size()) {
            const auto count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                // A count of zero sets no errno, so EIO stands in for it. The value is taken
                // before unlink, which could overwrite errno.
                const int error = count < 0 ? errno : EIO;
                ::unlink(staged.c_str());
                transactionSystemFailure("write", staged, error);
            }
            written += static_cast<std::size_t>(count);
        }
        // The content must reach the disk before the rename. Otherwise a power loss could leave
        // the final name pointing at an empty or partial file.
        if (::fsync(file.get()) != 0) {
            const int error = errno;
            ::unlink(staged.c_str());
            transactionSystemFailure("write", staged, error);
        }
    }
    platform::faultPoint("hostCompanion.write.staged");
    // rename replaces an existing file in one step, and a symbolic link at the destination is
    // itself replaced rather than followed. If the process ends before this point, the staged file
    // stays behind for sweepStagedWrites.
    if (::rename(staged.c_str(), url.c_str()) != 0) {
        const int error = errno;
        ::unlink(staged.c_str());
        transactionSystemFailure("write", url, error);
    }
    platform::faultPoint("hostCompanion.write.moved");
    flushTransactionFolder(url.parent_path());
    // A rename changes two folders, so both are flushed. When writeRecovery stores a payload,
    // source and destination are the same folder and one flush is enough.
    if (url.parent_path() != staging) flushTransactionFolder(staging);
}

// Walks from the root one component at a time. For "a/b/c.txt" it checks or creates "a" and then
// "a/b", leaving the file itself to writeInTarget. A file directly in the root has an empty parent
// path, so the loop does nothing.
void HostCompanionSyntheticInstaller::createParentFolders(const HostCompanionSyntheticTarget& target,
                                                          const fs::path& url) const {
    const auto root = standardizedRoot(target);
    const auto relative = relativePath(url, root);
    auto folder = root;
    const auto parent = fs::path(relative).parent_path();
    for (const auto& piece : parent) {
        const auto next = folder / piece;
        struct stat status {};
        // lstat doesn't follow links, so a symbolic link in the path is refused even when it
        // points to a folder. A regular file in a folder's place gets the same refusal.
        if (::lstat(next.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) refuseTransaction(TransactionCase::symlinkEscape, relative);
        } else if (errno != ENOENT) {
            transactionSystemFailure("create", next);
        } else {
            // EEXIST is accepted because the folder may have appeared since the lstat. The umask
            // reduces the 0777.
            if (::mkdir(next.c_str(), 0777) != 0 && errno != EEXIST) transactionSystemFailure("create", next);
            // The new entry lives in the parent, so it is the parent that gets flushed, before the
            // walk descends.
            flushTransactionFolder(folder);
        }
        folder = next;
    }
}

void HostCompanionSyntheticInstaller::removeInTarget(const fs::path& url) const {
    files_.removeItem(url);
    flushTransactionFolder(url.parent_path());
}

// An absent marker gives nullopt, which callers can tell apart from a marker that is present but
// can't be decoded.
std::optional<HostCompanionManagedOwnershipMarker> HostCompanionSyntheticInstaller::currentMarker(
    const HostCompanionSyntheticTarget& target) const {
    const auto bytes = readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1);
    if (!bytes) return std::nullopt;
    return decodeMarker(*bytes);
}

// Clears staged files that an interrupted write left behind. transaction calls it with the lock
// held, so it doesn't pull a file away from another running apply. A staging path that is missing,
// is a link or can't be opened ends the sweep quietly, without failing the operation.
void HostCompanionSyntheticInstaller::sweepStagedWrites(const HostCompanionSyntheticTarget& target) const {
    const auto staging = target.rootURL / recoveryDirectoryName;
    struct stat status {};
    if (::lstat(staging.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
    DIR* folder = ::opendir(staging.c_str());
    if (folder == nullptr) return;
    // Names are collected first and unlinked after the folder is closed, because changing a folder
    // while readdir walks it leaves the listing unspecified.
    std::vector<std::string> leftovers;
    while (const auto* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(kStagedPrefix) && name.ends_with(kStagedSuffix)) leftovers.emplace_back(name);
    }
    ::closedir(folder);
    for (const auto& name : leftovers) ::unlink((staging / name).c_str());
    if (!leftovers.empty()) flushTransactionFolder(staging);
}

// Confirmation, key and target are checked before the lock is taken, so a refusal here leaves no
// lock behind. A blank key is reported with the same case as a wrong confirmation phrase.
HostCompanionOperationReceipt HostCompanionSyntheticInstaller::apply(const HostCompanionSyntheticSourceManifest& source,
                                                                     const HostCompanionSyntheticTarget& target,
                                                                     const std::string& confirmation,
                                                                     const std::string& idempotencyKey,
                                                                     const std::set<HostCompanionSyntheticFault>& faults) const {
    if (confirmation != HostCompanionSyntheticConfirmation::exactPhrase || blankKey(idempotencyKey)) {
        refuseTransaction(TransactionCase::missingSyntheticConfirmation);
    }
    validateTarget(target);
    // The lock is created exclusively: an existing one is the refusal of a
    // running transaction, unless its holder has ended.
    return withRecoveringLock(target, [&](bool staleLockReplaced) {
        return transaction(source, target, idempotencyKey, faults, staleLockReplaced);
    });
}

// Runs with the lock held. The backup is on disk before the first managed file changes, and the
// marker is written after the last one. A failure before the try block is thrown without a
// rollback, since the steps from createBackup up to there write only the recovery payload and the
// backup manifest.
HostCompanionOperationReceipt HostCompanionSyntheticInstaller::transaction(
    const HostCompanionSyntheticSourceManifest& source, const HostCompanionSyntheticTarget& target,
    const std::string& idempotencyKey, const std::set<HostCompanionSyntheticFault>& faults,
    bool staleLockReplaced) const {
    platform::faultPoint("hostCompanion.apply.locked");
    sweepStagedWrites(target);
    // A replaced stale lock means an earlier holder ended without releasing it. Recovery comes
    // before preflight, so the marker preflight returns describes the target after recovery.
    if (staleLockReplaced) recoverInterrupted(target);
    const auto previous = preflight(source, target);
    const std::map<std::string, std::int64_t> counts{{"managed", static_cast<std::int64_t>(source.resources.size())}};
    // The same source digest ends the apply here: no new backup is made, no managed file is
    // written, and the receipt carries the earlier backup's digest.
    if (previous && previous->sourceDigest == source.sourceDigest) {
        return syntheticReceipt("apply", HostCompanionSyntheticInstallStatus::unchanged, source.packageVersion,
                                source.sourceDigest, target, false, counts, previous->backupDigest);
    }
    const auto backup = createBackup(source, target, previous);
    // Raised after the backup is built in memory but before its first write, so there is nothing
    // to roll back.
    if (faults.contains(HostCompanionSyntheticFault::diskFull)) refuseTransaction(TransactionCase::diskFull);
    // The payload goes first. Once the manifest is on disk, the payload named by its digest is
    // there too.
    writeRecovery(backup, source, target);
    platform::faultPoint("hostCompanion.apply.recoveryPayload");
    writeBackup(backup, target);
    platform::faultPoint("hostCompanion.apply.backupManifest");
    // Managed files change from here on, so any exception, including the simulated crashes, leads
    // to rollbackInternal.
    try {
        if (faults.contains(HostCompanionSyntheticFault::crashBeforeMarker)) {
            refuseTransaction(TransactionCase::crashBeforeMarker);
        }
        // New content is written before stale files are removed, and the marker comes last. Until
        // it is replaced, the marker on disk still describes the previous installation.
        writeResources(source.resources, target);
        if (previous) removeStaleManagedFiles(*previous, source, target);
        HostCompanionManagedOwnershipMarker marker;
        marker.schemaVersion = std::string(HostCompanionManagedOwnershipMarker::currentSchemaVersion);
        marker.packageID = source.packageID;
        marker.packageVersion = source.packageVersion;
        marker.sourceDigest = source.sourceDigest;
        marker.installerVersion = std::string(HostCompanionManagedOwnershipMarker::installerVersionText);
        marker.destinationFingerprint = target.fingerprint;
        marker.installedFiles = source.resources;
        // This digest ties the marker to its recovery payload, whose file name is the same digest.
        marker.backupDigest = backup.digest;
        marker.idempotencyKey = idempotencyKey;
        marker.isStale = false;
        marker.redactionPolicyVersion = "host-companion-synthetic-redaction.v1";
        writeMarker(marker, target);
        platform::faultPoint("hostCompanion.apply.marker");
        if (faults.contains(HostCompanionSyntheticFault::crashAfterMarker)) {
            refuseTransaction(TransactionCase::crashAfterMarker);
        }
        // The finished installation must pass its own diagnosis. Any status other than healthy
        // undoes it, although the marker is already written.
        const auto report = doctor(target);
        platform::faultPoint("hostCompanion.apply.doctor");
        if (report.status != HostCompanionSyntheticInstallStatus::healthy) {
            refuseTransaction(TransactionCase::invalidSourceManifest);
        }
    } catch (...) {
        // The original failure is kept so that it can be thrown again after the rollback. If the
        // rollback fails too, rollbackFailed replaces it, telling the caller that the previous
        // state was not restored.
        const auto failure = std::current_exception();
        try {
            rollbackInternal(target, backup);
        } catch (...) {
            refuseTransaction(TransactionCase::rollbackFailed);
        }
        std::rethrow_exception(failure);
    }
    // A previous marker makes this an upgrade, its absence a first apply. The count is the number
    // of files in the new source, not the number that changed.
    return previous ? syntheticReceipt("upgrade", HostCompanionSyntheticInstallStatus::upgraded, source.packageVersion,
                                       source.sourceDigest, target, true, counts, backup.digest)
                    : syntheticReceipt("apply", HostCompanionSyntheticInstallStatus::applied, source.packageVersion,
                                       source.sourceDigest, target, true, counts, backup.digest);
}

// Builds the backup in memory and writes nothing. Each file the previous marker lists must still
// match its recorded size and digest, so a local edit stops the apply instead of being
// overwritten. Without a previous marker the backup has no files and no marker data.
HostCompanionBackupManifest HostCompanionSyntheticInstaller::createBackup(
    const HostCompanionSyntheticSourceManifest& source, const HostCompanionSyntheticTarget& target,
    const std::optional<HostCompanionManagedOwnershipMarker>& existing) const {
    checkedRecoveryPath(std::string(markerFileName), target);
    const auto markerBytes = readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1);
    std::optional<HostCompanionManagedOwnershipMarker> read;
    if (markerBytes) read = decodeMarker(*markerBytes);
    // The marker is read again and compared with the one preflight returned. The first test
    // catches a marker that appeared or vanished in between, the second one whose content changed.
    if (read.has_value() != existing.has_value() || (read && *read != *existing)) {
        refuseTransaction(TransactionCase::tamperedBackup);
    }
    if (read) validateRecoveryMarker(*read, target);
    std::vector<HostCompanionBackupFile> files;
    if (existing) {
        for (const auto& installed : existing->installedFiles) {
            checkedRecoveryPath(installed.relativePath, target);
            const auto bytes = readTargetFile(target, installed.relativePath, maximumMetadataSize + 1);
            // The size comparison comes before the hash, so a file of the wrong length is refused
            // without hashing. Valid UTF-8 is required because the content is later stored as text
            // in the JSON payload.
            if (!bytes || static_cast<std::int64_t>(bytes->size()) != installed.size ||
                HostCompanionSyntheticCoding::sha256Hex(*bytes) != installed.sha256 || !platform::isValidUtf8(*bytes)) {
                refuseTransaction(TransactionCase::unmanagedEdit, installed.relativePath);
            }
            validateSafeContent(*bytes, installed.relativePath);
            files.push_back({installed.relativePath, installed.sha256, installed.size, *bytes});
        }
    }
    std::optional<std::string> previousMarkerData;
    // The raw bytes are encoded, not the decoded marker, so the previous marker can be restored
    // byte for byte.
    if (markerBytes) previousMarkerData = platform::base64Encode(platform::asBytes(*markerBytes));
    // The digest passed here belongs to the source being installed, not to the one being backed
    // up.
    return HostCompanionBackupManifest::make(std::string(HostCompanionBackupManifest::currentSchemaVersion),
                                             "backup-" + platform::Uuid::random().uuidString(), source.sourceDigest,
                                             target.fingerprint, std::move(previousMarkerData), std::move(files));
}

// The payload combines the new source with the previous content of each backed-up file, keyed by
// relative path. All resource paths are checked before anything is written.
void HostCompanionSyntheticInstaller::writeRecovery(const HostCompanionBackupManifest& backup,
                                                    const HostCompanionSyntheticSourceManifest& source,
                                                    const HostCompanionSyntheticTarget& target) const {
    for (const auto& resource : source.resources) checkedRecoveryPath(resource.relativePath, target);
    const auto folder = recoveryDirectory(target, true);
    const auto path = folder / (backup.digest + ".json");
    struct stat status {};
    // writeInTarget would silently replace an existing file, so a taken name is refused first.
    // lstat also reports a dangling link as present.
    if (::lstat(path.c_str(), &status) == 0) refuseTransaction(TransactionCase::tamperedBackup);
    HostCompanionRecoveryPayload payload;
    payload.schemaVersion = std::string(HostCompanionRecoveryPayload::currentSchemaVersion);
    payload.backupDigest = backup.digest;
    payload.destinationFingerprint = target.fingerprint;
    payload.source = source;
    for (const auto& file : backup.files) {
        // A backup entry without content could not restore its file, so it is refused before the
        // payload is written.
        if (!file.content) refuseTransaction(TransactionCase::tamperedBackup);
        payload.contents[file.relativePath] = *file.content;
    }
    const auto bytes = HostCompanionSyntheticCoding::encode(payload.toJson());
    if (static_cast<std::int64_t>(bytes.size()) >
        (static_cast<std::int64_t>(backup.files.size()) + 1) * kRecoveryBytesPerFile) {
        refuseTransaction(TransactionCase::oversizedMetadata);
    }
    // Owner-only from its first byte: the payload holds the previous files' text.
    writeInTarget(target, path, bytes, 0600);
    // The umask can only remove bits from the mode given at creation; chmod sets exactly 0600
    // whatever the umask.
    if (::chmod(path.c_str(), 0600) != 0) transactionSystemFailure("permissions", path);
}

// The manifest has one fixed name, so each apply replaces the previous manifest, while recovery
// payloads keep separate names. The size is checked before the write, leaving the old manifest in
// place on refusal.
void HostCompanionSyntheticInstaller::writeBackup(const HostCompanionBackupManifest& backup,
                                                  const HostCompanionSyntheticTarget& target) const {
    const auto bytes = HostCompanionSyntheticCoding::encode(backup.toJson());
    if (static_cast<std::int64_t>(bytes.size()) > maximumMetadataSize) refuseTransaction(TransactionCase::oversizedMetadata);
    writeInTarget(target, standardizedRoot(target) / backupFileName, bytes, 0644);
}

// Each file is replaced atomically, but the set is not. If the third of five fails, two are
// already new, and the rollback in transaction has to undo them.
void HostCompanionSyntheticInstaller::writeResources(const std::vector<HostCompanionSyntheticManagedFile>& resources,
                                                     const HostCompanionSyntheticTarget& target) const {
    for (const auto& resource : resources) {
        const auto url = safeURL(resource.relativePath, target);
        // The rename in writeInTarget fails if the destination folder is missing, so the folders
        // come first.
        createParentFolders(target, url);
        writeInTarget(target, url, resource.content, 0644);
        platform::faultPoint("hostCompanion.apply.file");
    }
}

// Removes files the previous marker lists and the new source no longer has. With a, b and c
// installed and a, c and d in the source, only b goes. Paths still in the source must be skipped:
// writeResources has already replaced them.
void HostCompanionSyntheticInstaller::removeStaleManagedFiles(const HostCompanionManagedOwnershipMarker& previous,
                                                              const HostCompanionSyntheticSourceManifest& source,
                                                              const HostCompanionSyntheticTarget& target) const {
    std::set<std::string> sourcePaths;
    for (const auto& resource : source.resources) sourcePaths.insert(resource.relativePath);
    for (const auto& installed : previous.installedFiles) {
        if (sourcePaths.contains(installed.relativePath)) continue;
        const auto url = safeURL(installed.relativePath, target);
        const auto bytes = readTargetFile(target, installed.relativePath, maximumMetadataSize + 1);
        // A file that is already gone needs no removal and isn't an error.
        if (!bytes) continue;
        // Content is compared again just before removal, so a file edited since the backup is kept
        // and the apply fails into its rollback.
        if (static_cast<std::int64_t>(bytes->size()) != installed.size ||
            HostCompanionSyntheticCoding::sha256Hex(*bytes) != installed.sha256) {
            refuseTransaction(TransactionCase::unmanagedEdit, installed.relativePath);
        }
        removeInTarget(url);
        platform::faultPoint("hostCompanion.apply.staleRemoval");
    }
}

// An oversized marker is refused before the write, so the previous marker is still on disk when
// the rollback starts.
void HostCompanionSyntheticInstaller::writeMarker(const HostCompanionManagedOwnershipMarker& marker,
                                                  const HostCompanionSyntheticTarget& target) const {
    const auto bytes = HostCompanionSyntheticCoding::encode(marker.toJson());
    if (static_cast<std::int64_t>(bytes.size()) > maximumMetadataSize) refuseTransaction(TransactionCase::oversizedMetadata);
    writeInTarget(target, standardizedRoot(target) / markerFileName, bytes, 0644);
}

} // namespace tessory::hostcompanion
