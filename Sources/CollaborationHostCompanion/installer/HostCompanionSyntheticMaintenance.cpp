// Rollback of the last recorded transaction from its backup manifest and
// recovery payload, the recovery of a transaction whose process ended, and
// repair, uninstall and upgrade.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::hostcompanion {

namespace {

using MaintenanceCase = HostCompanionSyntheticInstallError::Case;
using Status = HostCompanionSyntheticInstallStatus;
namespace fs = std::filesystem;

// Scales the size limit for a recovery payload. readRecovery allows (files + 1) times this value,
// so a backup of no files may use 394240 bytes and one of two files 1182720. The extra share
// leaves room for the payload's own fields.
constexpr std::int64_t kPayloadBytesPerFile = 394240;

// Being noreturn, this lets callers write a plain guard such as "if (!marker)
// refuseMaintenance(...)" and dereference the optional on the next line.
[[noreturn]] void refuseMaintenance(MaintenanceCase errorCase, std::string path = {}) {
    throw HostCompanionSyntheticInstallError(errorCase, std::move(path));
}

// Uses lstat, so a symbolic link counts as present even when its target is gone. The removal and
// verification steps rely on this, because a leftover link must not pass for a deleted file. A
// failing lstat gives false.
bool existsNoFollow(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Reads the whole recovery payload, or refuses with tamperedBackup. The checks run on the open
// descriptor rather than on the path, so the file that was checked is the file that is read, even
// if the name is replaced in between.
std::string recoveryFileText(const fs::path& path, std::int64_t bound) {
    // O_NOFOLLOW makes open fail when the last component is a symbolic link, and O_NONBLOCK keeps
    // it from hanging if the name turns out to be a FIFO. The regular-file test below then refuses
    // such an item.
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // The mode must be exactly 0600, with the setuid, setgid and sticky bits included in the
    // comparison, and the owner must be the current user.
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 07777) != 0600 ||
        status.st_uid != platform::currentUserId() || status.st_size > bound) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) refuseMaintenance(MaintenanceCase::tamperedBackup);
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The size was checked before reading, but the file may grow meanwhile, so the bound is
        // applied again to the bytes actually collected.
        if (static_cast<std::int64_t>(bytes.size()) > bound) refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
    return bytes;
}

// Turns one dot-separated part into a number. "12" gives 12 and "-3" gives -3, while an empty
// part, a part with other characters such as "2b", or a number too large for 64 bits gives 0
// instead of an error.
std::int64_t versionPiece(std::string_view piece) {
    std::string_view digits = piece;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    else if (digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::int64_t value = 0;
    // std::from_chars accepts a leading minus but not a plus, so only the plus is cut off before
    // parsing.
    const auto text = piece.starts_with('+') ? digits : piece;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Splits at dots and drops empty parts instead of counting them as zero: "1..2" and "1.2." both
// give {1, 2}, and an empty string gives no parts.
std::vector<std::int64_t> versionPieces(std::string_view version) {
    std::vector<std::int64_t> pieces;
    std::size_t start = 0;
    // The bound is inclusive because start equals size after a trailing dot. The substr call is
    // still valid there and yields an empty part, which is skipped.
    while (start <= version.size()) {
        const auto dot = version.find('.', start);
        const auto piece = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) pieces.push_back(versionPiece(piece));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces;
}

} // namespace

// Reads the backup manifest and proves that its fields still match the digest stored in it. A
// missing, oversized, unparsable or altered manifest ends as tamperedBackup, while install errors
// raised by the helpers keep their own case.
HostCompanionBackupManifest HostCompanionSyntheticInstaller::loadBackup(const HostCompanionSyntheticTarget& target) const {
    try {
        // The limit is one above the maximum, so a file of exactly the maximum size passes and the
        // comparison below can recognise a larger one.
        const auto bytes = readTargetFile(target, std::string(backupFileName), maximumMetadataSize + 1);
        if (!bytes || static_cast<std::int64_t>(bytes->size()) > maximumMetadataSize) {
            refuseMaintenance(MaintenanceCase::tamperedBackup);
        }
        auto backup = HostCompanionBackupManifest::fromJson(HostCompanionSyntheticCoding::parse(*bytes));
        if (HostCompanionBackupManifest::digestOf(backup.backupID, backup.sourceDigest, backup.destinationFingerprint,
                                                  backup.previousMarkerData, backup.files) != backup.digest) {
            refuseMaintenance(MaintenanceCase::tamperedBackup);
        }
        return backup;
    } catch (const HostCompanionSyntheticInstallError&) {
        // Rethrown first so that a more precise case is not flattened into tamperedBackup by the
        // general handler after it.
        throw;
    } catch (const std::exception&) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
}

// Finds the description of the installed source and the old file contents that rollbackInternal
// needs. The payload is looked up by the backup's digest, which ties it to one transaction. The
// result is not yet proven here: rollbackInternal compares it with the backup and the target.
HostCompanionRecoveryPayload HostCompanionSyntheticInstaller::readRecovery(
    const HostCompanionBackupManifest& backup, const std::optional<HostCompanionManagedOwnershipMarker>& current,
    const HostCompanionSyntheticTarget& target) const {
    const auto file = target.rootURL / recoveryDirectoryName / (backup.digest + ".json");
    // The payload is rebuilt only when no recovery file exists, the backup lists no files and no
    // earlier marker, and a current marker is there to supply the file list. Otherwise the file
    // must be readable, and failure is refused.
    if (!existsNoFollow(file) && backup.files.empty() && !backup.previousMarkerData && current) {
        // A first install keeps nothing to restore: its payload follows from the marker.
        HostCompanionRecoveryPayload payload;
        payload.schemaVersion = std::string(HostCompanionRecoveryPayload::currentSchemaVersion);
        payload.backupDigest = backup.digest;
        payload.destinationFingerprint = target.fingerprint;
        payload.source.schemaVersion = std::string(HostCompanionSyntheticSourceManifest::currentSchemaVersion);
        payload.source.packageID = current->packageID;
        payload.source.packageVersion = current->packageVersion;
        // Computed from the marker's own fields, so the later comparison with backup.sourceDigest
        // tests whether the marker still lists what the transaction installed.
        payload.source.sourceDigest = HostCompanionSyntheticSourceManifest::digest(
            current->packageID, current->packageVersion, current->installedFiles);
        payload.source.resources = current->installedFiles;
        payload.source.executable = false;
        return payload;
    }
    try {
        recoveryDirectory(target, false);
        const auto bound = (static_cast<std::int64_t>(backup.files.size()) + 1) * kPayloadBytesPerFile;
        return HostCompanionRecoveryPayload::fromJson(HostCompanionSyntheticCoding::parse(recoveryFileText(file, bound)));
    } catch (const std::exception&) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
}

// Accepts a path when nothing is there or when its content matches an allowed entry in path, size
// and SHA-256. Other content counts as an edit by someone else and is refused, so a rollback does
// not overwrite or delete it.
void HostCompanionSyntheticInstaller::validateRecoveryDestination(const std::string& path,
                                                                  const std::vector<HostCompanionSyntheticManagedFile>& allowed,
                                                                  const HostCompanionSyntheticTarget& target) const {
    checkedRecoveryPath(path, target);
    const auto bytes = readTargetFile(target, path, maximumMetadataSize + 1);
    if (!bytes) return;
    const auto digest = HostCompanionSyntheticCoding::sha256Hex(*bytes);
    for (const auto& file : allowed) {
        if (file.relativePath == path && file.size == static_cast<std::int64_t>(bytes->size()) && file.sha256 == digest) {
            return;
        }
    }
    refuseMaintenance(MaintenanceCase::unmanagedEdit, path);
}

// Undoes one transaction in four stages: prove the records, decide whether anything differs,
// restore, and verify. Returns false when the target is already in its earlier state and true
// after a verified restore. Failed proofs throw before the first write, and a failed verification
// throws rollbackFailed after the writes.
bool HostCompanionSyntheticInstaller::rollbackInternal(const HostCompanionSyntheticTarget& target,
                                                       const HostCompanionBackupManifest& backup) const {
    // Proving the records; nothing changes on disk before every proof held.
    if (backup.schemaVersion != HostCompanionBackupManifest::currentSchemaVersion ||
        HostCompanionBackupManifest::digestOf(backup.backupID, backup.sourceDigest, backup.destinationFingerprint,
                                              backup.previousMarkerData, backup.files) != backup.digest) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
    if (backup.destinationFingerprint != target.fingerprint) refuseMaintenance(MaintenanceCase::markerDestinationMismatch);
    const auto root = standardizedRoot(target);
    const auto markerURL = root / markerFileName;
    const auto currentBytes = readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1);
    std::optional<HostCompanionManagedOwnershipMarker> current;
    if (currentBytes) current = decodeMarker(*currentBytes);
    // Both the raw bytes and the decoded marker are kept. The decoded form serves the comparisons
    // of content, and the bytes let the old marker be written back exactly as it was.
    std::optional<std::string> previousBytes;
    std::optional<HostCompanionManagedOwnershipMarker> previous;
    if (backup.previousMarkerData) {
        const auto decoded = platform::tryBase64Decode(*backup.previousMarkerData);
        if (!decoded) refuseMaintenance(MaintenanceCase::tamperedBackup);
        previousBytes = platform::toString(*decoded);
        previous = decodeMarker(*previousBytes);
    }
    if (current) validateRecoveryMarker(*current, target);
    if (previous) validateRecoveryMarker(*previous, target);
    // Two states are accepted. Either the marker equals the earlier one, because the transaction
    // stopped before writing its own or a rollback already put the old one back, or it carries
    // this backup's digest and source digest. A marker from another transaction must not be rolled
    // back with these records.
    if (current != previous &&
        (!current || current->backupDigest != backup.digest || current->sourceDigest != backup.sourceDigest)) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
    const std::vector<HostCompanionSyntheticManagedFile> previousFiles =
        previous ? previous->installedFiles : std::vector<HostCompanionSyntheticManagedFile>{};
    // Equal counts, unique paths and a match for each entry together make the backup and the
    // earlier marker describe the same set. Without the uniqueness test, a backup of {a, a} would
    // pass against a marker of {a, b}.
    if (backup.files.size() != previousFiles.size()) refuseMaintenance(MaintenanceCase::tamperedBackup);
    std::set<std::string> backupPaths;
    for (const auto& file : backup.files) {
        if (!backupPaths.insert(file.relativePath).second) refuseMaintenance(MaintenanceCase::tamperedBackup);
        const auto match = std::find_if(previousFiles.begin(), previousFiles.end(),
                                        [&](const auto& candidate) { return candidate.relativePath == file.relativePath; });
        if (match == previousFiles.end() || match->sha256 != file.sha256 || match->size != file.size) {
            refuseMaintenance(MaintenanceCase::tamperedBackup);
        }
    }
    // With no marker before or now, no saved files and no recovery directory, there is nothing to
    // undo. Returning here avoids asking readRecovery for a payload that it could neither read nor
    // rebuild.
    if (!current && !previous && backup.files.empty() && !existsNoFollow(target.rootURL / recoveryDirectoryName)) {
        return false;
    }

    const auto payload = readRecovery(backup, current, target);
    validateRecoveryFiles(payload.source.resources);
    // The source digest is recomputed from the payload's package and resources as well as compared
    // as stored, so a changed resource list cannot pass by keeping the old digest text.
    if (payload.schemaVersion != HostCompanionRecoveryPayload::currentSchemaVersion ||
        payload.backupDigest != backup.digest || payload.destinationFingerprint != target.fingerprint ||
        payload.source.schemaVersion != HostCompanionSyntheticSourceManifest::currentSchemaVersion ||
        payload.source.executable ||
        HostCompanionSyntheticSourceManifest::digest(payload.source.packageID, payload.source.packageVersion,
                                                     payload.source.resources) != backup.sourceDigest ||
        payload.source.sourceDigest != backup.sourceDigest) {
        refuseMaintenance(MaintenanceCase::tamperedBackup);
    }
    std::set<std::string> contentPaths;
    for (const auto& [path, text] : payload.contents) contentPaths.insert(path);
    // The content keys must equal the backup's paths exactly. This rules out stray contents and
    // guarantees that the at() lookups below find their entry.
    if (contentPaths != backupPaths) refuseMaintenance(MaintenanceCase::tamperedBackup);
    std::vector<std::pair<std::string, std::string>> restore;
    for (const auto& file : backup.files) {
        const auto& text = payload.contents.at(file.relativePath);
        if (static_cast<std::int64_t>(text.size()) != file.size || HostCompanionSyntheticCoding::sha256Hex(text) != file.sha256) {
            refuseMaintenance(MaintenanceCase::tamperedBackup);
        }
        validateSafeContent(text, file.relativePath);
        restore.emplace_back(file.relativePath, text);
    }
    // A marker written by this transaction must list exactly the resources in the payload, since
    // those decide which files are deleted later.
    if (current && current != previous) {
        if (current->installedFiles != payload.source.resources) refuseMaintenance(MaintenanceCase::tamperedBackup);
    }

    // Deciding whether anything must be undone.
    auto allowed = previousFiles;
    allowed.insert(allowed.end(), payload.source.resources.begin(), payload.source.resources.end());
    std::set<std::string> allowedPaths;
    for (const auto& file : allowed) allowedPaths.insert(file.relativePath);
    for (const auto& path : allowedPaths) validateRecoveryDestination(path, allowed, target);
    bool previousDiffers = false;
    for (const auto& file : previousFiles) {
        checkedRecoveryPath(file.relativePath, target);
        const auto bytes = readTargetFile(target, file.relativePath, maximumMetadataSize + 1);
        if (!bytes || static_cast<std::int64_t>(bytes->size()) != file.size ||
            HostCompanionSyntheticCoding::sha256Hex(*bytes) != file.sha256) {
            previousDiffers = true;
            break;
        }
    }
    // Files that the transaction added have no earlier version and must be deleted. With earlier
    // files {a, b} and installed files {b, c}, a and b are restored and only c lands here.
    std::vector<HostCompanionSyntheticManagedFile> newOnly;
    bool newOnlyPresent = false;
    for (const auto& resource : payload.source.resources) {
        if (backupPaths.contains(resource.relativePath)) continue;
        newOnly.push_back(resource);
        if (existsNoFollow(target.rootURL / resource.relativePath)) newOnlyPresent = true;
    }
    // Makes a repeated rollback harmless: when the marker bytes, the old files and the absence of
    // added files already match, nothing is written and the caller reports unchanged.
    if (currentBytes == previousBytes && !previousDiffers && !newOnlyPresent) return false;

    // Restoring: each step is whole, so a pass that ends early is finished by the next.
    for (const auto& [path, text] : restore) {
        // Checked again right before the write, since the file may have changed after the first
        // round of checks.
        validateRecoveryDestination(path, allowed, target);
        const auto url = checkedRecoveryPath(path, target);
        createParentFolders(target, url);
        writeInTarget(target, url, text, 0644);
        platform::faultPoint("hostCompanion.rollback.restore");
    }
    for (const auto& file : newOnly) {
        // Only the installed versions are allowed here, as these paths do not occur among the
        // earlier files.
        validateRecoveryDestination(file.relativePath, payload.source.resources, target);
        const auto url = checkedRecoveryPath(file.relativePath, target);
        if (existsNoFollow(url)) {
            removeInTarget(url);
            platform::faultPoint("hostCompanion.rollback.restore");
        }
    }
    if (previousBytes) {
        writeInTarget(target, markerURL, *previousBytes, 0644);
        platform::faultPoint("hostCompanion.rollback.restore");
    } else if (existsNoFollow(markerURL)) {
        removeInTarget(markerURL);
        platform::faultPoint("hostCompanion.rollback.restore");
    }

    // Verifying every effect on disk.
    for (const auto& [path, text] : restore) {
        checkedRecoveryPath(path, target);
        if (readTargetFile(target, path, maximumMetadataSize + 1) != text) refuseMaintenance(MaintenanceCase::rollbackFailed);
    }
    for (const auto& file : newOnly) {
        if (existsNoFollow(checkedRecoveryPath(file.relativePath, target))) refuseMaintenance(MaintenanceCase::rollbackFailed);
    }
    checkedRecoveryPath(std::string(markerFileName), target);
    // Compares optionals, so this covers both outcomes: the old marker is back byte for byte, or
    // there was none and none remains.
    if (readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1) != previousBytes) {
        refuseMaintenance(MaintenanceCase::rollbackFailed);
    }
    return true;
}

// The marker must name this very backup and doctor must find each listed file unchanged. A healthy
// marker from an earlier install is not enough, because it says nothing about the transaction that
// was cut short.
bool HostCompanionSyntheticInstaller::interruptedInstallIsWhole(const HostCompanionSyntheticTarget& target,
                                                                const HostCompanionBackupManifest& backup) const {
    const auto marker = currentMarker(target);
    return marker && marker->backupDigest == backup.digest && doctor(target).status == Status::healthy;
}

// Used by repair and uninstall after a stale lock was replaced, while they hold the lock
// themselves. A refusal from loadBackup or rollbackInternal passes through and stops the caller,
// so neither goes on from a half-finished state.
void HostCompanionSyntheticInstaller::recoverInterrupted(const HostCompanionSyntheticTarget& target) const {
    // The ended transaction either never wrote its backup manifest (the
    // target is as before it), finished its marker (the install is whole),
    // or stopped between: only then is it undone.
    if (!existsNoFollow(standardizedRoot(target) / backupFileName)) return;
    const auto backup = loadBackup(target);
    if (!interruptedInstallIsWhole(target, backup)) rollbackInternal(target, backup);
}

HostCompanionOperationReceipt HostCompanionSyntheticInstaller::rollback(const HostCompanionSyntheticTarget& target) const {
    validateTarget(target);
    // After a crash, too, rollback undoes the install the backup manifest
    // records, whole or not: that is what the caller asked for.
    return withRecoveringLock(target, [&](bool) {
        sweepStagedWrites(target);
        const auto root = standardizedRoot(target);
        if (existsNoFollow(root / backupFileName)) {
            const auto backup = loadBackup(target);
            // The flag separates a real restore from a target that already matched, and the
            // receipt carries it as both the status and the written flag. The manifest stays in
            // place.
            const bool restored = rollbackInternal(target, backup);
            return syntheticReceipt("rollback", restored ? Status::rolledBack : Status::unchanged, "unknown", "unknown",
                                    target, restored, {}, backup.digest);
        }
        // A marker without a backup manifest means an install whose way back is gone, so it is
        // refused. With neither of them there is nothing to roll back.
        if (currentMarker(target)) refuseMaintenance(MaintenanceCase::tamperedBackup);
        return syntheticReceipt("rollback", Status::unchanged, "unknown", "unknown", target, false, {}, std::nullopt);
    });
}

// Rewrites files that are missing or whose hash differs from the source, leaving the marker as it
// is. An interrupted install is settled first. If that was a first install and it is undone, no
// marker is left and repair ends with missingMarker.
HostCompanionOperationReceipt HostCompanionSyntheticInstaller::repair(const HostCompanionSyntheticSourceManifest& source,
                                                                      const HostCompanionSyntheticTarget& target) const {
    validateTarget(target);
    return withRecoveringLock(target, [&](bool staleLockReplaced) {
        sweepStagedWrites(target);
        if (staleLockReplaced) recoverInterrupted(target);
        const auto marker = currentMarker(target);
        if (!marker) refuseMaintenance(MaintenanceCase::missingMarker);
        if (marker->destinationFingerprint != target.fingerprint) {
            refuseMaintenance(MaintenanceCase::markerDestinationMismatch);
        }
        if (const auto hidden = firstHiddenExtra(target)) refuseMaintenance(MaintenanceCase::hiddenExtra, *hidden);
        // The source passes the checks apply makes, and repair writes only
        // paths the marker owns: never a control file, never another file.
        validateSource(source);
        std::set<std::string> owned;
        for (const auto& file : marker->installedFiles) owned.insert(file.relativePath);
        // Ownership is checked for the whole source before the next loop writes, so one foreign
        // path stops the repair before any file is rewritten. The source may list fewer files than
        // the marker, and those left out are not touched.
        for (const auto& resource : source.resources) {
            if (!owned.contains(resource.relativePath)) {
                refuseMaintenance(MaintenanceCase::unmanagedCollision, resource.relativePath);
            }
        }
        for (const auto& resource : source.resources) {
            const auto url = checkedRecoveryPath(resource.relativePath, target);
            const auto bytes = readTargetFile(target, resource.relativePath, maximumMetadataSize + 1);
            if (bytes && HostCompanionSyntheticCoding::sha256Hex(*bytes) == resource.sha256) continue;
            createParentFolders(target, url);
            writeInTarget(target, url, resource.content, 0644);
        }
        // The managed count is the number of source resources, including those that already
        // matched and were skipped.
        return syntheticReceipt("repair", Status::repaired, source.packageVersion, source.sourceDigest, target, true,
                                {{"managed", static_cast<std::int64_t>(source.resources.size())}}, marker->backupDigest);
    });
}

// Deletes the files listed in the marker, then the marker and the backup manifest. Without a
// marker it reports unchanged and deletes nothing. A file that cannot be removed does not stop the
// others: the first failure is kept and thrown once the rest have been tried.
HostCompanionOperationReceipt HostCompanionSyntheticInstaller::uninstall(const HostCompanionSyntheticTarget& target) const {
    validateTarget(target);
    return withRecoveringLock(target, [&](bool staleLockReplaced) {
        sweepStagedWrites(target);
        if (staleLockReplaced) recoverInterrupted(target);
        const auto marker = currentMarker(target);
        if (!marker) return syntheticReceipt("uninstall", Status::unchanged, "unknown", "unknown", target, false, {}, std::nullopt);
        if (marker->destinationFingerprint != target.fingerprint) {
            refuseMaintenance(MaintenanceCase::markerDestinationMismatch);
        }
        std::exception_ptr failure;
        // Collects filesystem errors instead of throwing them, while other exceptions still leave
        // at once. An absent path counts as done, so a second run gets past files removed by the
        // first.
        const auto remove = [&](const fs::path& url) {
            try {
                if (existsNoFollow(url)) removeInTarget(url);
            } catch (const fs::filesystem_error&) {
                if (!failure) failure = std::current_exception();
            }
            // Looks again after the removal, so an item that is still there becomes a failure even
            // when no error was raised.
            if (!failure && existsNoFollow(url)) {
                failure = std::make_exception_ptr(fs::filesystem_error(
                    "remove", url, std::error_code(EEXIST, std::generic_category())));
            }
        };
        for (const auto& file : marker->installedFiles) {
            fs::path url;
            try {
                url = checkedRecoveryPath(file.relativePath, target);
            } catch (const HostCompanionSyntheticInstallError&) {
                continue; // not a path of ours: left as it is
            }
            remove(url);
        }
        // The marker stays while a listed file does, so the uninstall can be run again.
        if (failure) std::rethrow_exception(failure);
        const auto root = standardizedRoot(target);
        remove(root / markerFileName);
        remove(root / backupFileName);
        if (failure) std::rethrow_exception(failure);
        return syntheticReceipt("uninstall", Status::uninstalled, "unknown", "unknown", target, true, {}, std::nullopt);
    });
}

// Requires an installed marker and a strictly higher version, then leaves the whole installation
// to apply. Equal versions are refused too: with 1.2 installed, a source of 1.2.0 compares as 0
// and is blocked.
HostCompanionOperationReceipt HostCompanionSyntheticInstaller::upgrade(const HostCompanionSyntheticSourceManifest& source,
                                                                       const HostCompanionSyntheticTarget& target,
                                                                       const std::string& confirmation,
                                                                       const std::string& idempotencyKey,
                                                                       const std::set<HostCompanionSyntheticFault>& faults) const {
    const auto marker = currentMarker(target);
    if (!marker) refuseMaintenance(MaintenanceCase::missingMarker);
    if (compareVersion(source.packageVersion, marker->packageVersion) <= 0) {
        refuseMaintenance(MaintenanceCase::downgradeBlocked);
    }
    return apply(source, target, confirmation, idempotencyKey, faults);
}

// Compares part by part as numbers, with missing parts read as 0. "1.10" is above "1.9" because 10
// > 9, whereas a text comparison would order them the other way, and "1.2" equals "1.2.0".
int HostCompanionSyntheticInstaller::compareVersion(std::string_view first, std::string_view second) {
    const auto a = versionPieces(first);
    const auto b = versionPieces(second);
    for (std::size_t index = 0; index < std::max(a.size(), b.size()); ++index) {
        const auto left = index < a.size() ? a[index] : 0;
        const auto right = index < b.size() ? b[index] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

// Alters one field of the installed marker and keeps the rest. A stale marker makes preflight
// refuse and doctor report stale_marker, while a foreign fingerprint makes repair and uninstall
// refuse with markerDestinationMismatch.
void HostCompanionSyntheticInstaller::rewriteMarkerForTests(const HostCompanionSyntheticTarget& target, bool stale) const {
    auto marker = currentMarker(target);
    if (!marker) refuseMaintenance(MaintenanceCase::missingMarker);
    if (stale) marker->isStale = true;
    else marker->destinationFingerprint = "synthetic-mismatch";
    writeMarker(*marker, target);
}

void HostCompanionSyntheticInstaller::writeStaleMarkerForTests(const HostCompanionSyntheticTarget& target) const {
    rewriteMarkerForTests(target, true);
}

void HostCompanionSyntheticInstaller::writeMarkerWithDestinationMismatchForTests(
    const HostCompanionSyntheticTarget& target) const {
    rewriteMarkerForTests(target, false);
}

} // namespace tessory::hostcompanion
