#pragma once
// The vocabulary of the synthetic installer, which writes the companion
// only into a fresh test folder in the temporary directory: its words, its
// one error with stable codes, the target, the source manifest with its
// digest and fixture, the three documents it writes into a target (ownership
// marker, backup manifest, recovery payload) and the three results it
// returns (preview, receipt, doctor), with their JSON. Every document is
// written compact with keys sorted at every level and "/" unescaped;
// decoders require the stored keys with their types, ignore unknown keys and
// refuse unknown words, and check nothing else. Plain values; any thread.

#include "CollaborationHostCompanion/bundle/HostCompanionFileManager.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/CanonicalRecordEquality.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion {

using SyntheticJson = nlohmann::json;

// Records are equal when every field is: texts when they are canonically
// equivalent, lists element by element, count maps by their keys read the
// same way.
namespace syntheticequality = platform::canonicalequality;

struct HostCompanionSyntheticConfirmation {
    static constexpr std::string_view exactPhrase = "WRITE THE HOST COMPANION INTO THE SYNTHETIC TEST TARGET ONLY OK";
};

enum class HostCompanionSyntheticInstallStatus {
    preview, blocked, applied, rolledBack, repaired, uninstalled, upgraded, unchanged, healthy, needsRepair, notInstalled,
};
enum class HostCompanionSyntheticDiffAction { create, update, remove, unchanged, conflict };
enum class HostCompanionSyntheticFault { diskFull, crashBeforeMarker, crashAfterMarker };

std::string_view rawValue(HostCompanionSyntheticInstallStatus status);
std::string_view rawValue(HostCompanionSyntheticDiffAction action);
std::string_view rawValue(HostCompanionSyntheticFault fault);
std::optional<HostCompanionSyntheticInstallStatus> syntheticStatusFromRaw(std::string_view raw);
std::optional<HostCompanionSyntheticDiffAction> diffActionFromRaw(std::string_view raw);
std::optional<HostCompanionSyntheticFault> faultFromRaw(std::string_view raw);

class HostCompanionSyntheticInstallError : public std::exception {
public:
    enum class Case {
        // With a path.
        pathTraversal, casefoldCollision, hiddenExtra, symlinkEscape, rootEscape, unmanagedCollision, unmanagedEdit,
        executableResource, unsafeContent,
        // Without.
        realCodexTargetUnsupported, missingSyntheticConfirmation, unsupportedTarget, invalidSourceManifest, diskFull,
        crashBeforeMarker, crashAfterMarker, concurrentTransaction, tamperedBackup, rollbackFailed, lockCleanupFailed,
        staleMarker, missingMarker, markerDestinationMismatch, downgradeBlocked, malformedMetadata, oversizedMetadata,
    };

    explicit HostCompanionSyntheticInstallError(Case errorCase, std::string path = {});
    Case errorCase() const noexcept { return case_; }
    const std::string& path() const noexcept { return path_; }
    static bool carriesPath(Case errorCase) noexcept { return errorCase <= Case::unsafeContent; }
    // The code: "path_traversal:" and the path as carried, "disk_full", ...
    const std::string& code() const noexcept { return code_; }
    const char* what() const noexcept override { return code_.c_str(); }
    // A known code without a colon, else a known prefix with the rest as its
    // path, else invalidSourceManifest: decoding a code never fails.
    static HostCompanionSyntheticInstallError fromCode(std::string_view code);

    friend bool operator==(const HostCompanionSyntheticInstallError& a, const HostCompanionSyntheticInstallError& b) {
        return a.case_ == b.case_ && syntheticequality::same(a.path_, b.path_);
    }

private:
    Case case_;
    std::string path_;
    std::string code_;
};

struct HostCompanionSyntheticTarget {
    std::filesystem::path rootURL;
    std::string fingerprint;

    // A fresh "tessory-1d-c-a-<UUID>" folder in the temporary directory,
    // its path with links resolved. Throws the file system's error.
    static HostCompanionSyntheticTarget create(const HostCompanionFileManager& fileManager);

    friend bool operator==(const HostCompanionSyntheticTarget&, const HostCompanionSyntheticTarget&) = default;
};

struct HostCompanionSyntheticManagedFile {
    std::string relativePath;
    std::string sha256;
    std::int64_t size = 0;
    std::string mode;
    std::string kind;
    std::string content; // never coded

    static HostCompanionSyntheticManagedFile make(std::string relativePath, std::string content, std::string kind);

    SyntheticJson toJson() const;
    static HostCompanionSyntheticManagedFile fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionSyntheticManagedFile& a, const HostCompanionSyntheticManagedFile& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionSyntheticManagedFile::relativePath, &HostCompanionSyntheticManagedFile::sha256,
            &HostCompanionSyntheticManagedFile::size, &HostCompanionSyntheticManagedFile::mode,
            &HostCompanionSyntheticManagedFile::kind, &HostCompanionSyntheticManagedFile::content);
    }
};

struct HostCompanionSyntheticSourceManifest {
    static constexpr std::string_view currentSchemaVersion = "host-companion-synthetic-source.v1";

    std::string schemaVersion;
    std::string packageID;
    std::string packageVersion;
    std::string sourceDigest;
    std::vector<HostCompanionSyntheticManagedFile> resources;
    bool executable = false;

    // The digest computed from the other fields.
    static HostCompanionSyntheticSourceManifest make(std::string schemaVersion, std::string packageID,
                                                     std::string packageVersion,
                                                     std::vector<HostCompanionSyntheticManagedFile> resources,
                                                     bool executable);
    // Lines "<packageID>", "<version>", then per resource by path
    // "<path>:<sha256>:<size>:<mode>", joined with line feeds, hashed.
    static std::string digest(std::string_view packageID, std::string_view version,
                              const std::vector<HostCompanionSyntheticManagedFile>& resources);
    static HostCompanionSyntheticSourceManifest fixture(std::string_view version, const std::vector<std::string>& paths);

    SyntheticJson toJson() const;
    static HostCompanionSyntheticSourceManifest fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionSyntheticSourceManifest& a,
                           const HostCompanionSyntheticSourceManifest& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionSyntheticSourceManifest::schemaVersion,
            &HostCompanionSyntheticSourceManifest::packageID, &HostCompanionSyntheticSourceManifest::packageVersion,
            &HostCompanionSyntheticSourceManifest::sourceDigest, &HostCompanionSyntheticSourceManifest::resources,
            &HostCompanionSyntheticSourceManifest::executable);
    }
};

struct HostCompanionSyntheticDiffEntry {
    HostCompanionSyntheticDiffAction action = HostCompanionSyntheticDiffAction::unchanged;
    std::string relativePath;
    std::string reason;

    SyntheticJson toJson() const;
    static HostCompanionSyntheticDiffEntry fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionSyntheticDiffEntry& a, const HostCompanionSyntheticDiffEntry& b) {
        return syntheticequality::sameFields(a, b, &HostCompanionSyntheticDiffEntry::action,
                                             &HostCompanionSyntheticDiffEntry::relativePath,
                                             &HostCompanionSyntheticDiffEntry::reason);
    }
};

struct HostCompanionInstallerPreview {
    HostCompanionSyntheticInstallStatus status = HostCompanionSyntheticInstallStatus::preview;
    std::string operation;
    std::string sourceDigest;
    std::string packageVersion;
    std::string destinationFingerprint;
    bool wouldWrite = false;
    bool wouldWriteSyntheticTarget = false;
    bool wouldWriteRealCodex = false;
    bool touchesConfig = false;
    bool requiresUserOptIn = true;
    std::map<std::string, std::int64_t> counts;
    std::vector<HostCompanionSyntheticDiffEntry> diffs;
    std::vector<HostCompanionSyntheticInstallError> blockedReasons;
    std::string nextAction;

    SyntheticJson toJson() const;
    static HostCompanionInstallerPreview fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionInstallerPreview& a, const HostCompanionInstallerPreview& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionInstallerPreview::status, &HostCompanionInstallerPreview::operation,
            &HostCompanionInstallerPreview::sourceDigest, &HostCompanionInstallerPreview::packageVersion,
            &HostCompanionInstallerPreview::destinationFingerprint, &HostCompanionInstallerPreview::wouldWrite,
            &HostCompanionInstallerPreview::wouldWriteSyntheticTarget,
            &HostCompanionInstallerPreview::wouldWriteRealCodex, &HostCompanionInstallerPreview::touchesConfig,
            &HostCompanionInstallerPreview::requiresUserOptIn, &HostCompanionInstallerPreview::counts,
            &HostCompanionInstallerPreview::diffs, &HostCompanionInstallerPreview::blockedReasons,
            &HostCompanionInstallerPreview::nextAction);
    }
};

struct HostCompanionBackupFile {
    std::string relativePath;
    std::string sha256;
    std::int64_t size = 0;
    std::optional<std::string> content; // never coded

    SyntheticJson toJson() const;
    static HostCompanionBackupFile fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionBackupFile& a, const HostCompanionBackupFile& b) {
        return syntheticequality::sameFields(a, b, &HostCompanionBackupFile::relativePath,
                                             &HostCompanionBackupFile::sha256, &HostCompanionBackupFile::size,
                                             &HostCompanionBackupFile::content);
    }
};

struct HostCompanionBackupManifest {
    static constexpr std::string_view currentSchemaVersion = "host-companion-synthetic-backup.v1";

    std::string schemaVersion;
    std::string backupID;
    std::string sourceDigest;
    std::string destinationFingerprint;
    std::optional<std::string> previousMarkerData; // base64 of the marker file's bytes
    std::vector<HostCompanionBackupFile> files;
    std::string digest;

    static HostCompanionBackupManifest make(std::string schemaVersion, std::string backupID, std::string sourceDigest,
                                            std::string destinationFingerprint,
                                            std::optional<std::string> previousMarkerData,
                                            std::vector<HostCompanionBackupFile> files);
    static std::string digestOf(std::string_view backupID, std::string_view sourceDigest,
                                std::string_view destinationFingerprint,
                                const std::optional<std::string>& previousMarkerData,
                                const std::vector<HostCompanionBackupFile>& files);

    SyntheticJson toJson() const;
    static HostCompanionBackupManifest fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionBackupManifest& a, const HostCompanionBackupManifest& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionBackupManifest::schemaVersion, &HostCompanionBackupManifest::backupID,
            &HostCompanionBackupManifest::sourceDigest, &HostCompanionBackupManifest::destinationFingerprint,
            &HostCompanionBackupManifest::previousMarkerData, &HostCompanionBackupManifest::files,
            &HostCompanionBackupManifest::digest);
    }
};

struct HostCompanionManagedOwnershipMarker {
    static constexpr std::string_view currentSchemaVersion = "host-companion-synthetic-marker.v1";
    static constexpr std::string_view installerVersionText = "1d-c-a.synthetic.v1";

    std::string schemaVersion;
    std::string packageID;
    std::string packageVersion;
    std::string sourceDigest;
    std::string installerVersion;
    std::string destinationFingerprint;
    std::vector<HostCompanionSyntheticManagedFile> installedFiles;
    std::optional<std::string> backupDigest;
    std::string idempotencyKey;
    bool isStale = false;
    std::string redactionPolicyVersion;

    SyntheticJson toJson() const;
    static HostCompanionManagedOwnershipMarker fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionManagedOwnershipMarker& a, const HostCompanionManagedOwnershipMarker& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionManagedOwnershipMarker::schemaVersion, &HostCompanionManagedOwnershipMarker::packageID,
            &HostCompanionManagedOwnershipMarker::packageVersion, &HostCompanionManagedOwnershipMarker::sourceDigest,
            &HostCompanionManagedOwnershipMarker::installerVersion,
            &HostCompanionManagedOwnershipMarker::destinationFingerprint,
            &HostCompanionManagedOwnershipMarker::installedFiles, &HostCompanionManagedOwnershipMarker::backupDigest,
            &HostCompanionManagedOwnershipMarker::idempotencyKey, &HostCompanionManagedOwnershipMarker::isStale,
            &HostCompanionManagedOwnershipMarker::redactionPolicyVersion);
    }
};

struct HostCompanionOperationReceipt {
    std::string schemaVersion;
    std::string operation;
    HostCompanionSyntheticInstallStatus status = HostCompanionSyntheticInstallStatus::unchanged;
    std::string packageVersion;
    std::string sourceDigest;
    std::string destinationFingerprint;
    bool wouldWriteRealCodex = false;
    bool wouldWriteSyntheticTarget = false;
    bool touchesConfig = false;
    std::map<std::string, std::int64_t> counts;
    std::optional<std::string> backupDigest;
    std::optional<std::string> safeErrorCode;
    std::string redactionPolicyVersion;

    SyntheticJson toJson() const;
    static HostCompanionOperationReceipt fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionOperationReceipt& a, const HostCompanionOperationReceipt& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionOperationReceipt::schemaVersion, &HostCompanionOperationReceipt::operation,
            &HostCompanionOperationReceipt::status, &HostCompanionOperationReceipt::packageVersion,
            &HostCompanionOperationReceipt::sourceDigest, &HostCompanionOperationReceipt::destinationFingerprint,
            &HostCompanionOperationReceipt::wouldWriteRealCodex,
            &HostCompanionOperationReceipt::wouldWriteSyntheticTarget, &HostCompanionOperationReceipt::touchesConfig,
            &HostCompanionOperationReceipt::counts, &HostCompanionOperationReceipt::backupDigest,
            &HostCompanionOperationReceipt::safeErrorCode, &HostCompanionOperationReceipt::redactionPolicyVersion);
    }
};

struct HostCompanionPostflightDoctor {
    HostCompanionSyntheticInstallStatus status = HostCompanionSyntheticInstallStatus::notInstalled;
    bool wouldWriteRealCodex = false;
    bool touchesConfig = false;
    std::int64_t checkedCount = 0;
    std::vector<std::string> issues;

    SyntheticJson toJson() const;
    static HostCompanionPostflightDoctor fromJson(const SyntheticJson& json);
    friend bool operator==(const HostCompanionPostflightDoctor& a, const HostCompanionPostflightDoctor& b) {
        return syntheticequality::sameFields(
            a, b, &HostCompanionPostflightDoctor::status, &HostCompanionPostflightDoctor::wouldWriteRealCodex,
            &HostCompanionPostflightDoctor::touchesConfig, &HostCompanionPostflightDoctor::checkedCount,
            &HostCompanionPostflightDoctor::issues);
    }
};

struct HostCompanionRecoveryPayload {
    static constexpr std::string_view currentSchemaVersion = "host-companion-synthetic-recovery.v1";

    std::string schemaVersion;
    std::string backupDigest;
    std::string destinationFingerprint;
    HostCompanionSyntheticSourceManifest source;
    std::map<std::string, std::string> contents;

    SyntheticJson toJson() const;
    static HostCompanionRecoveryPayload fromJson(const SyntheticJson& json);
};

// Thrown by the decoders above; the operations that read documents turn it
// into their own error.
class HostCompanionSyntheticDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HostCompanionSyntheticCoding {
    // Compact, keys sorted at every level, "/" unescaped, UTF-8.
    static std::string encode(const SyntheticJson& json);
    // Throws HostCompanionSyntheticDecodingError.
    static SyntheticJson parse(std::string_view bytes);
    // 64 lower-case hexadecimal digits.
    static std::string sha256Hex(platform::ByteView bytes);
    static std::string sha256Hex(std::string_view text) { return sha256Hex(platform::asBytes(text)); }
    // "synthetic-" and the first 16 digits of the path text's digest.
    static std::string syntheticFingerprint(const std::filesystem::path& root);
};

} // namespace tessory::hostcompanion
