#pragma once
// The synthetic installer, which writes the companion only into synthetic
// target folders, and the building blocks its operations share: the rules
// for relative paths, a relative path placed below the target root and
// back, the check of an existing link, the bounded marker decoding, the lock
// file that keeps two transactions on one target apart, the walk that
// refuses links and wrong file types along a path, the owner-only recovery
// folder, and the checks of recorded files and of a marker.
//
// The lock is taken by linking a file written aside into place, which fails
// when a lock exists, so two transactions started together cannot both
// proceed and a power loss never leaves an empty lock; it holds "locked",
// the holder's process identifier and the boot's identity, a line each. The
// holder keeps the file locked (flock) while it holds it, so a lock whose
// holder has ended (a crash) is recognised by that lock being free, whatever
// process now has the identifier, and replaced instead of blocking the
// target for good. Created folders and removals are flushed. Errors are
// HostCompanionSyntheticInstallError cases; the file system's errors pass
// through as std::filesystem::filesystem_error. Thread-compatible: all state
// lives in the target.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticRecords.hpp"

#include <functional>
#include <set>

namespace tessory::hostcompanion {

// A receipt with the fields every operation sets alike.
HostCompanionOperationReceipt syntheticReceipt(std::string operation, HostCompanionSyntheticInstallStatus status,
                                               std::string packageVersion, std::string sourceDigest,
                                               const HostCompanionSyntheticTarget& target, bool wouldWrite,
                                               std::map<std::string, std::int64_t> counts,
                                               std::optional<std::string> backupDigest);

class HostCompanionSyntheticInstaller {
public:
    static constexpr std::string_view markerFileName = "tessory-host-companion-marker.json";
    static constexpr std::string_view backupFileName = "tessory-host-companion-backup.json";
    static constexpr std::string_view lockFileName = "tessory-host-companion.lock";
    static constexpr std::string_view recoveryDirectoryName = "tessory-host-companion-recovery";
    static constexpr std::string_view targetNamePrefix = "tessory-1d-c-a-";
    static constexpr std::int64_t maximumMetadataSize = 65536;
    static const std::vector<std::string>& forbiddenPublicMarkers();

    explicit HostCompanionSyntheticInstaller(const HostCompanionFileManager& fileManager);
    const HostCompanionFileManager& fileManager() const noexcept { return files_; }

    // The operations' building blocks.
    static const std::string& canonicalRelativePath(const std::string& path);
    static bool isInstallerControlPath(std::string_view path);
    static std::filesystem::path standardizedRoot(const HostCompanionSyntheticTarget& target);
    static std::filesystem::path safeURL(const std::string& path, const HostCompanionSyntheticTarget& target);
    static std::string relativePath(const std::filesystem::path& url, const std::filesystem::path& root);
    static void validateExistingFileSafety(const std::filesystem::path& url, const std::string& relativePath,
                                           const HostCompanionSyntheticTarget& target);
    static HostCompanionManagedOwnershipMarker decodeMarker(std::string_view bytes);
    HostCompanionOperationReceipt withLock(const HostCompanionSyntheticTarget& target,
                                           const std::function<HostCompanionOperationReceipt()>& body) const;
    // The same; the body learns whether it replaced the lock of a process
    // that ended during a transaction, which it must then recover first.
    HostCompanionOperationReceipt withRecoveringLock(
        const HostCompanionSyntheticTarget& target,
        const std::function<HostCompanionOperationReceipt(bool staleLockReplaced)>& body) const;
    // The process that holds the target's lock; nothing without a lock or
    // for a lock that names none.
    static std::optional<long> lockHolder(const HostCompanionSyntheticTarget& target);
    // Replaces a stale lock by the staged one; false when the lock is held,
    // not stale, or was replaced by someone else first.
    static bool takeOverStaleLock(const HostCompanionSyntheticTarget& target, const std::function<bool()>& linkOwn);
    std::filesystem::path checkedRecoveryPath(const std::string& path, const HostCompanionSyntheticTarget& target) const;
    std::filesystem::path recoveryDirectory(const HostCompanionSyntheticTarget& target, bool create) const;
    static void validateRecoveryFiles(const std::vector<HostCompanionSyntheticManagedFile>& files);
    static void validateRecoveryMarker(const HostCompanionManagedOwnershipMarker& marker,
                                       const HostCompanionSyntheticTarget& target);

    // Preview and preflight: the checks before any write.
    static HostCompanionInstallerPreview realCodexTargetPreview();
    HostCompanionInstallerPreview preview(const HostCompanionSyntheticSourceManifest& source,
                                          const HostCompanionSyntheticTarget& target,
                                          const std::optional<std::string>& confirmation) const;
    std::optional<HostCompanionManagedOwnershipMarker> preflight(const HostCompanionSyntheticSourceManifest& source,
                                                                 const HostCompanionSyntheticTarget& target) const;
    void validateTarget(const HostCompanionSyntheticTarget& target) const;
    static void validateSource(const HostCompanionSyntheticSourceManifest& source);
    static void validateSafeContent(std::string_view content, const std::string& path);
    std::optional<std::string> firstHiddenExtra(const HostCompanionSyntheticTarget& target) const;
    static std::vector<HostCompanionSyntheticDiffEntry> diff(const HostCompanionSyntheticSourceManifest& source,
                                                             const std::optional<HostCompanionManagedOwnershipMarker>& marker);

    // The postflight doctor: the target against its marker; changes nothing.
    HostCompanionPostflightDoctor doctor(const HostCompanionSyntheticTarget& target) const;

    // At most `limit` bytes of a file below the target root, opened without
    // blocking and without following links (a link that stays inside the
    // root is read as the file it names there); nothing when no item is
    // there. The file system's errors pass through.
    std::optional<std::string> readTargetFile(const HostCompanionSyntheticTarget& target, const std::string& relativePath,
                                              std::size_t limit) const;

    // The transaction: installs a source as one step, undone on any failure
    // after its backup was written. Fault points after the lock, the recovery
    // payload, the backup manifest, each file, each stale removal, the marker
    // and the doctor, and in rollback after each restore.
    HostCompanionOperationReceipt apply(const HostCompanionSyntheticSourceManifest& source,
                                        const HostCompanionSyntheticTarget& target, const std::string& confirmation,
                                        const std::string& idempotencyKey,
                                        const std::set<HostCompanionSyntheticFault>& faults = {}) const;
    // Undoes the last transaction recorded in the target; after a process
    // ended during one, undoes that one only when it left the target between
    // the previous and the new install.
    HostCompanionOperationReceipt rollback(const HostCompanionSyntheticTarget& target) const;

    // Maintenance, each under the target check and the lock.
    HostCompanionOperationReceipt repair(const HostCompanionSyntheticSourceManifest& source,
                                         const HostCompanionSyntheticTarget& target) const;
    HostCompanionOperationReceipt uninstall(const HostCompanionSyntheticTarget& target) const;
    HostCompanionOperationReceipt upgrade(const HostCompanionSyntheticSourceManifest& source,
                                          const HostCompanionSyntheticTarget& target, const std::string& confirmation,
                                          const std::string& idempotencyKey,
                                          const std::set<HostCompanionSyntheticFault>& faults = {}) const;
    // Negative: the first is lower; zero: the same; positive: the first is higher.
    static int compareVersion(std::string_view first, std::string_view second);

    static HostCompanionManagedOwnershipMarker decodeMarkerForTests(std::string_view bytes) { return decodeMarker(bytes); }
    void writeStaleMarkerForTests(const HostCompanionSyntheticTarget& target) const;
    void writeMarkerWithDestinationMismatchForTests(const HostCompanionSyntheticTarget& target) const;

private:
    HostCompanionOperationReceipt transaction(const HostCompanionSyntheticSourceManifest& source,
                                              const HostCompanionSyntheticTarget& target,
                                              const std::string& idempotencyKey,
                                              const std::set<HostCompanionSyntheticFault>& faults,
                                              bool staleLockReplaced) const;
    HostCompanionBackupManifest createBackup(const HostCompanionSyntheticSourceManifest& source,
                                             const HostCompanionSyntheticTarget& target,
                                             const std::optional<HostCompanionManagedOwnershipMarker>& existing) const;
    void writeRecovery(const HostCompanionBackupManifest& backup, const HostCompanionSyntheticSourceManifest& source,
                       const HostCompanionSyntheticTarget& target) const;
    void writeBackup(const HostCompanionBackupManifest& backup, const HostCompanionSyntheticTarget& target) const;
    void writeResources(const std::vector<HostCompanionSyntheticManagedFile>& resources,
                        const HostCompanionSyntheticTarget& target) const;
    void removeStaleManagedFiles(const HostCompanionManagedOwnershipMarker& previous,
                                 const HostCompanionSyntheticSourceManifest& source,
                                 const HostCompanionSyntheticTarget& target) const;
    void writeMarker(const HostCompanionManagedOwnershipMarker& marker, const HostCompanionSyntheticTarget& target) const;
    // Replaces the file at `url` below the root: staged in the recovery
    // folder (so a crash leaves no hidden file in the target) with `mode`
    // from its first byte, moved into place, the folder flushed.
    void writeInTarget(const HostCompanionSyntheticTarget& target, const std::filesystem::path& url,
                       std::string_view bytes, unsigned mode) const;
    void createParentFolders(const HostCompanionSyntheticTarget& target, const std::filesystem::path& url) const;
    void removeInTarget(const std::filesystem::path& url) const;
    std::optional<HostCompanionManagedOwnershipMarker> currentMarker(const HostCompanionSyntheticTarget& target) const;
    void recoverInterrupted(const HostCompanionSyntheticTarget& target) const;
    bool interruptedInstallIsWhole(const HostCompanionSyntheticTarget& target,
                                   const HostCompanionBackupManifest& backup) const;
    // Removes what a write that ended before its move left staged.
    void sweepStagedWrites(const HostCompanionSyntheticTarget& target) const;

    HostCompanionBackupManifest loadBackup(const HostCompanionSyntheticTarget& target) const;
    bool rollbackInternal(const HostCompanionSyntheticTarget& target, const HostCompanionBackupManifest& backup) const;
    HostCompanionRecoveryPayload readRecovery(const HostCompanionBackupManifest& backup,
                                              const std::optional<HostCompanionManagedOwnershipMarker>& current,
                                              const HostCompanionSyntheticTarget& target) const;
    void validateRecoveryDestination(const std::string& path, const std::vector<HostCompanionSyntheticManagedFile>& allowed,
                                     const HostCompanionSyntheticTarget& target) const;
    void rewriteMarkerForTests(const HostCompanionSyntheticTarget& target, bool stale) const;

    const HostCompanionFileManager& files_;
};

} // namespace tessory::hostcompanion
