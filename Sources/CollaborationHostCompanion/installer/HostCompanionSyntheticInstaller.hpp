#pragma once
// The synthetic installer, which writes the companion only into synthetic
// target folders, and the building blocks its operations share: the rules
// for relative paths, a relative path placed below the target root and
// back, the check of an existing link, the bounded marker decoding, the lock
// file that keeps two transactions on one target apart, the walk that
// refuses links and wrong file types along a path, the owner-only recovery
// folder, and the checks of recorded files and of a marker.
//
// The lock is taken by creating the file exclusively (O_CREAT|O_EXCL), so
// two transactions started together cannot both proceed; it holds "locked",
// a line feed and the holder's process identifier, so a lock whose holder
// has ended (a crash) is recognised and replaced instead of blocking the
// target for good. Created folders and removals are flushed. Errors are
// HostCompanionSyntheticInstallError cases; the file system's errors pass
// through as std::filesystem::filesystem_error. Thread-compatible: all state
// lives in the target.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticRecords.hpp"

#include <functional>

namespace tessory::hostcompanion {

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
    // The process that holds the target's lock; nothing without a lock or
    // for a lock that names none.
    static std::optional<long> lockHolder(const HostCompanionSyntheticTarget& target);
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

private:
    const HostCompanionFileManager& files_;
};

} // namespace tessory::hostcompanion
