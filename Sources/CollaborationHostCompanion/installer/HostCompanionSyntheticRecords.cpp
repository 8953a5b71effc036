#include "CollaborationHostCompanion/installer/HostCompanionSyntheticRecords.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>
#include <array>

namespace tessory::hostcompanion {

namespace {

using ErrorCase = HostCompanionSyntheticInstallError::Case;

constexpr std::array<std::string_view, 11> kSyntheticStatuses{"preview",   "blocked",   "applied", "rolled_back",
                                                     "repaired",  "uninstalled", "upgraded", "unchanged",
                                                     "healthy",   "needs_repair", "not_installed"};
constexpr std::array<std::string_view, 5> kSyntheticDiffActions{"create", "update", "remove", "unchanged", "conflict"};
constexpr std::array<std::string_view, 3> kSyntheticFaults{"disk_full", "crash_before_marker", "crash_after_marker"};
constexpr std::array<std::string_view, 26> kSyntheticErrorCodes{
    "path_traversal:",   "casefold_collision:", "hidden_extra:",       "symlink_escape:",
    "root_escape:",      "unmanaged_collision:", "unmanaged_edit:",    "executable_resource:",
    "unsafe_content:",   "real_codex_target_unsupported", "missing_synthetic_confirmation", "unsupported_target",
    "invalid_source_manifest", "disk_full",     "crash_before_marker", "crash_after_marker",
    "concurrent_transaction", "tampered_backup", "rollback_failed",    "lock_cleanup_failed",
    "stale_marker",      "missing_marker",      "marker_destination_mismatch", "downgrade_blocked",
    "malformed_metadata", "oversized_metadata"};

template <typename Enum, std::size_t N>
std::optional<Enum> wordOf(const std::array<std::string_view, N>& table, std::string_view raw) {
    for (std::size_t index = 0; index < N; ++index) {
        if (table[index] == raw) return static_cast<Enum>(index);
    }
    return std::nullopt;
}

[[noreturn]] void undecodable(const char* what) { throw HostCompanionSyntheticDecodingError(what); }

const SyntheticJson& field(const SyntheticJson& json, const char* key) {
    if (!json.is_object()) undecodable("not an object");
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) undecodable(key);
    return *found;
}

std::string textField(const SyntheticJson& json, const char* key) {
    const auto& value = field(json, key);
    if (!value.is_string()) undecodable(key);
    return value.get<std::string>();
}

std::optional<std::string> optionalTextField(const SyntheticJson& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) undecodable(key);
    return found->get<std::string>();
}

std::int64_t integerField(const SyntheticJson& json, const char* key) {
    const auto& value = field(json, key);
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
        undecodable(key);
    }
    return value.get<std::int64_t>();
}

bool flagField(const SyntheticJson& json, const char* key) {
    const auto& value = field(json, key);
    if (!value.is_boolean()) undecodable(key);
    return value.get<bool>();
}

template <typename Item, typename Decode>
std::vector<Item> listField(const SyntheticJson& json, const char* key, Decode decode) {
    const auto& value = field(json, key);
    if (!value.is_array()) undecodable(key);
    std::vector<Item> items;
    for (const auto& element : value) items.push_back(decode(element));
    return items;
}

std::vector<std::string> textsField(const SyntheticJson& json, const char* key) {
    return listField<std::string>(json, key, [key](const SyntheticJson& element) {
        if (!element.is_string()) undecodable(key);
        return element.get<std::string>();
    });
}

std::map<std::string, std::int64_t> countsField(const SyntheticJson& json, const char* key) {
    const auto& value = field(json, key);
    if (!value.is_object()) undecodable(key);
    std::map<std::string, std::int64_t> counts;
    for (const auto& [name, count] : value.items()) {
        if (!count.is_number_integer()) undecodable(key);
        counts[name] = count.get<std::int64_t>();
    }
    return counts;
}

HostCompanionSyntheticInstallStatus statusField(const SyntheticJson& json) {
    const auto status = syntheticStatusFromRaw(textField(json, "status"));
    if (!status) undecodable("status");
    return *status;
}

// Paths in text order: code points after NFC; equal paths keep their order.
template <typename Item>
std::vector<const Item*> byPath(const std::vector<Item>& items) {
    std::vector<std::pair<std::string, const Item*>> keyed;
    for (const auto& item : items) {
        std::string key;
        try {
            key = platform::toNFC(item.relativePath);
        } catch (const std::exception&) {
            key = item.relativePath;
        }
        keyed.emplace_back(std::move(key), &item);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Item*> sorted;
    for (const auto& [key, item] : keyed) sorted.push_back(item);
    return sorted;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) text += '\n';
        text += lines[index];
    }
    return text;
}

} // namespace

std::string_view rawValue(HostCompanionSyntheticInstallStatus status) { return kSyntheticStatuses[static_cast<std::size_t>(status)]; }
std::string_view rawValue(HostCompanionSyntheticDiffAction action) { return kSyntheticDiffActions[static_cast<std::size_t>(action)]; }
std::string_view rawValue(HostCompanionSyntheticFault fault) { return kSyntheticFaults[static_cast<std::size_t>(fault)]; }
std::optional<HostCompanionSyntheticInstallStatus> syntheticStatusFromRaw(std::string_view raw) {
    return wordOf<HostCompanionSyntheticInstallStatus>(kSyntheticStatuses, raw);
}
std::optional<HostCompanionSyntheticDiffAction> diffActionFromRaw(std::string_view raw) {
    return wordOf<HostCompanionSyntheticDiffAction>(kSyntheticDiffActions, raw);
}
std::optional<HostCompanionSyntheticFault> faultFromRaw(std::string_view raw) {
    return wordOf<HostCompanionSyntheticFault>(kSyntheticFaults, raw);
}

HostCompanionSyntheticInstallError::HostCompanionSyntheticInstallError(Case errorCase, std::string path)
    : case_(errorCase), path_(carriesPath(errorCase) ? std::move(path) : std::string()),
      code_(std::string(kSyntheticErrorCodes[static_cast<std::size_t>(errorCase)]) + path_) {}

HostCompanionSyntheticInstallError HostCompanionSyntheticInstallError::fromCode(std::string_view code) {
    for (std::size_t index = static_cast<std::size_t>(ErrorCase::realCodexTargetUnsupported); index < kSyntheticErrorCodes.size(); ++index) {
        if (code == kSyntheticErrorCodes[index]) return HostCompanionSyntheticInstallError(static_cast<ErrorCase>(index));
    }
    for (std::size_t index = 0; index <= static_cast<std::size_t>(ErrorCase::unsafeContent); ++index) {
        if (code.starts_with(kSyntheticErrorCodes[index])) {
            return HostCompanionSyntheticInstallError(static_cast<ErrorCase>(index),
                                                      std::string(code.substr(kSyntheticErrorCodes[index].size())));
        }
    }
    return HostCompanionSyntheticInstallError(ErrorCase::invalidSourceManifest);
}

std::string HostCompanionSyntheticCoding::encode(const SyntheticJson& json) { return json.dump(); }

SyntheticJson HostCompanionSyntheticCoding::parse(std::string_view bytes) {
    try {
        return SyntheticJson::parse(bytes);
    } catch (const SyntheticJson::exception&) {
        undecodable("not JSON");
    }
}

std::string HostCompanionSyntheticCoding::sha256Hex(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

std::string HostCompanionSyntheticCoding::syntheticFingerprint(const std::filesystem::path& root) {
    return "synthetic-" + sha256Hex(root.string()).substr(0, 16);
}

HostCompanionSyntheticTarget HostCompanionSyntheticTarget::create(const HostCompanionFileManager& fileManager) {
    const auto folder = fileManager.temporaryDirectory() / ("tessory-1d-c-a-" + platform::Uuid::random().uuidString());
    std::filesystem::create_directories(folder);
    auto root = std::filesystem::canonical(folder).lexically_normal();
    auto fingerprint = HostCompanionSyntheticCoding::syntheticFingerprint(root);
    return {std::move(root), std::move(fingerprint)};
}

HostCompanionSyntheticManagedFile HostCompanionSyntheticManagedFile::make(std::string relativePath, std::string content,
                                                                          std::string kind) {
    HostCompanionSyntheticManagedFile file;
    file.relativePath = std::move(relativePath);
    file.sha256 = HostCompanionSyntheticCoding::sha256Hex(content);
    file.size = static_cast<std::int64_t>(content.size());
    file.mode = "0644";
    file.kind = std::move(kind);
    file.content = std::move(content);
    return file;
}

SyntheticJson HostCompanionSyntheticManagedFile::toJson() const {
    return {{"relativePath", relativePath}, {"sha256", sha256}, {"size", size}, {"mode", mode}, {"kind", kind}};
}

HostCompanionSyntheticManagedFile HostCompanionSyntheticManagedFile::fromJson(const SyntheticJson& json) {
    return {textField(json, "relativePath"), textField(json, "sha256"), integerField(json, "size"),
            textField(json, "mode"), textField(json, "kind"), std::string()};
}

std::string HostCompanionSyntheticSourceManifest::digest(std::string_view packageID, std::string_view version,
                                                         const std::vector<HostCompanionSyntheticManagedFile>& resources) {
    std::vector<std::string> lines{std::string(packageID), std::string(version)};
    for (const auto* resource : byPath(resources)) {
        lines.push_back(resource->relativePath + ":" + resource->sha256 + ":" + std::to_string(resource->size) + ":" +
                        resource->mode);
    }
    return HostCompanionSyntheticCoding::sha256Hex(joinedLines(lines));
}

HostCompanionSyntheticSourceManifest HostCompanionSyntheticSourceManifest::make(
    std::string schemaVersion, std::string packageID, std::string packageVersion,
    std::vector<HostCompanionSyntheticManagedFile> resources, bool executable) {
    auto sourceDigest = digest(packageID, packageVersion, resources);
    return {std::move(schemaVersion), std::move(packageID), std::move(packageVersion), std::move(sourceDigest),
            std::move(resources), executable};
}

HostCompanionSyntheticSourceManifest HostCompanionSyntheticSourceManifest::fixture(std::string_view version,
                                                                                   const std::vector<std::string>& paths) {
    std::vector<HostCompanionSyntheticManagedFile> resources;
    for (const auto& path : paths) {
        resources.push_back(HostCompanionSyntheticManagedFile::make(
            path, "synthetic Host Companion resource " + std::string(version) + " " + path + "\n", "template"));
    }
    return make(std::string(currentSchemaVersion), "tessory-collaboration-host-companion", std::string(version),
                std::move(resources), false);
}

SyntheticJson HostCompanionSyntheticSourceManifest::toJson() const {
    auto list = SyntheticJson::array();
    for (const auto& resource : resources) list.push_back(resource.toJson());
    return {{"schemaVersion", schemaVersion}, {"packageID", packageID},   {"packageVersion", packageVersion},
            {"sourceDigest", sourceDigest},   {"resources", list},        {"executable", executable}};
}

HostCompanionSyntheticSourceManifest HostCompanionSyntheticSourceManifest::fromJson(const SyntheticJson& json) {
    return {textField(json, "schemaVersion"), textField(json, "packageID"), textField(json, "packageVersion"),
            textField(json, "sourceDigest"),
            listField<HostCompanionSyntheticManagedFile>(json, "resources", HostCompanionSyntheticManagedFile::fromJson),
            flagField(json, "executable")};
}

SyntheticJson HostCompanionSyntheticDiffEntry::toJson() const {
    return {{"action", std::string(rawValue(action))}, {"relativePath", relativePath}, {"reason", reason}};
}

HostCompanionSyntheticDiffEntry HostCompanionSyntheticDiffEntry::fromJson(const SyntheticJson& json) {
    const auto action = diffActionFromRaw(textField(json, "action"));
    if (!action) undecodable("action");
    return {*action, textField(json, "relativePath"), textField(json, "reason")};
}

SyntheticJson HostCompanionInstallerPreview::toJson() const {
    auto diffList = SyntheticJson::array();
    for (const auto& diff : diffs) diffList.push_back(diff.toJson());
    auto reasons = SyntheticJson::array();
    for (const auto& reason : blockedReasons) reasons.push_back(reason.code());
    return {{"status", std::string(rawValue(status))},
            {"operation", operation},
            {"sourceDigest", sourceDigest},
            {"packageVersion", packageVersion},
            {"destinationFingerprint", destinationFingerprint},
            {"wouldWrite", wouldWrite},
            {"wouldWriteSyntheticTarget", wouldWriteSyntheticTarget},
            {"wouldWriteRealCodex", wouldWriteRealCodex},
            {"touchesConfig", touchesConfig},
            {"requiresUserOptIn", requiresUserOptIn},
            {"counts", counts},
            {"diffs", diffList},
            {"blockedReasons", reasons},
            {"nextAction", nextAction}};
}

HostCompanionInstallerPreview HostCompanionInstallerPreview::fromJson(const SyntheticJson& json) {
    HostCompanionInstallerPreview preview;
    preview.status = statusField(json);
    preview.operation = textField(json, "operation");
    preview.sourceDigest = textField(json, "sourceDigest");
    preview.packageVersion = textField(json, "packageVersion");
    preview.destinationFingerprint = textField(json, "destinationFingerprint");
    preview.wouldWrite = flagField(json, "wouldWrite");
    preview.wouldWriteSyntheticTarget = flagField(json, "wouldWriteSyntheticTarget");
    preview.wouldWriteRealCodex = flagField(json, "wouldWriteRealCodex");
    preview.touchesConfig = flagField(json, "touchesConfig");
    preview.requiresUserOptIn = flagField(json, "requiresUserOptIn");
    preview.counts = countsField(json, "counts");
    preview.diffs = listField<HostCompanionSyntheticDiffEntry>(json, "diffs", HostCompanionSyntheticDiffEntry::fromJson);
    preview.blockedReasons = listField<HostCompanionSyntheticInstallError>(json, "blockedReasons", [](const SyntheticJson& code) {
        if (!code.is_string()) undecodable("blockedReasons");
        return HostCompanionSyntheticInstallError::fromCode(code.get<std::string>());
    });
    preview.nextAction = textField(json, "nextAction");
    return preview;
}

SyntheticJson HostCompanionBackupFile::toJson() const {
    return {{"relativePath", relativePath}, {"sha256", sha256}, {"size", size}};
}

HostCompanionBackupFile HostCompanionBackupFile::fromJson(const SyntheticJson& json) {
    return {textField(json, "relativePath"), textField(json, "sha256"), integerField(json, "size"), std::nullopt};
}

std::string HostCompanionBackupManifest::digestOf(std::string_view backupID, std::string_view sourceDigest,
                                                  std::string_view destinationFingerprint,
                                                  const std::optional<std::string>& previousMarkerData,
                                                  const std::vector<HostCompanionBackupFile>& files) {
    std::vector<std::string> lines{std::string(backupID), std::string(sourceDigest), std::string(destinationFingerprint),
                                   previousMarkerData.value_or("none")};
    for (const auto* file : byPath(files)) {
        lines.push_back(file->relativePath + ":" + file->sha256 + ":" + std::to_string(file->size));
    }
    return HostCompanionSyntheticCoding::sha256Hex(joinedLines(lines));
}

HostCompanionBackupManifest HostCompanionBackupManifest::make(std::string schemaVersion, std::string backupID,
                                                              std::string sourceDigest, std::string destinationFingerprint,
                                                              std::optional<std::string> previousMarkerData,
                                                              std::vector<HostCompanionBackupFile> files) {
    auto digest = digestOf(backupID, sourceDigest, destinationFingerprint, previousMarkerData, files);
    return {std::move(schemaVersion), std::move(backupID), std::move(sourceDigest), std::move(destinationFingerprint),
            std::move(previousMarkerData), std::move(files), std::move(digest)};
}

SyntheticJson HostCompanionBackupManifest::toJson() const {
    auto list = SyntheticJson::array();
    for (const auto& file : files) list.push_back(file.toJson());
    SyntheticJson json{{"schemaVersion", schemaVersion}, {"backupID", backupID}, {"sourceDigest", sourceDigest},
                       {"destinationFingerprint", destinationFingerprint}, {"files", list}, {"digest", digest}};
    if (previousMarkerData) json["previousMarkerData"] = *previousMarkerData;
    return json;
}

HostCompanionBackupManifest HostCompanionBackupManifest::fromJson(const SyntheticJson& json) {
    return {textField(json, "schemaVersion"), textField(json, "backupID"), textField(json, "sourceDigest"),
            textField(json, "destinationFingerprint"), optionalTextField(json, "previousMarkerData"),
            listField<HostCompanionBackupFile>(json, "files", HostCompanionBackupFile::fromJson), textField(json, "digest")};
}

SyntheticJson HostCompanionManagedOwnershipMarker::toJson() const {
    auto list = SyntheticJson::array();
    for (const auto& file : installedFiles) list.push_back(file.toJson());
    SyntheticJson json{{"schemaVersion", schemaVersion},
                       {"packageID", packageID},
                       {"packageVersion", packageVersion},
                       {"sourceDigest", sourceDigest},
                       {"installerVersion", installerVersion},
                       {"destinationFingerprint", destinationFingerprint},
                       {"installedFiles", list},
                       {"idempotencyKey", idempotencyKey},
                       {"isStale", isStale},
                       {"redactionPolicyVersion", redactionPolicyVersion}};
    if (backupDigest) json["backupDigest"] = *backupDigest;
    return json;
}

HostCompanionManagedOwnershipMarker HostCompanionManagedOwnershipMarker::fromJson(const SyntheticJson& json) {
    HostCompanionManagedOwnershipMarker marker;
    marker.schemaVersion = textField(json, "schemaVersion");
    marker.packageID = textField(json, "packageID");
    marker.packageVersion = textField(json, "packageVersion");
    marker.sourceDigest = textField(json, "sourceDigest");
    marker.installerVersion = textField(json, "installerVersion");
    marker.destinationFingerprint = textField(json, "destinationFingerprint");
    marker.installedFiles =
        listField<HostCompanionSyntheticManagedFile>(json, "installedFiles", HostCompanionSyntheticManagedFile::fromJson);
    marker.backupDigest = optionalTextField(json, "backupDigest");
    marker.idempotencyKey = textField(json, "idempotencyKey");
    marker.isStale = flagField(json, "isStale");
    marker.redactionPolicyVersion = textField(json, "redactionPolicyVersion");
    return marker;
}

SyntheticJson HostCompanionOperationReceipt::toJson() const {
    SyntheticJson json{{"schemaVersion", schemaVersion},
                       {"operation", operation},
                       {"status", std::string(rawValue(status))},
                       {"packageVersion", packageVersion},
                       {"sourceDigest", sourceDigest},
                       {"destinationFingerprint", destinationFingerprint},
                       {"wouldWriteRealCodex", wouldWriteRealCodex},
                       {"wouldWriteSyntheticTarget", wouldWriteSyntheticTarget},
                       {"touchesConfig", touchesConfig},
                       {"counts", counts},
                       {"redactionPolicyVersion", redactionPolicyVersion}};
    if (backupDigest) json["backupDigest"] = *backupDigest;
    if (safeErrorCode) json["safeErrorCode"] = *safeErrorCode;
    return json;
}

HostCompanionOperationReceipt HostCompanionOperationReceipt::fromJson(const SyntheticJson& json) {
    HostCompanionOperationReceipt receipt;
    receipt.schemaVersion = textField(json, "schemaVersion");
    receipt.operation = textField(json, "operation");
    receipt.status = statusField(json);
    receipt.packageVersion = textField(json, "packageVersion");
    receipt.sourceDigest = textField(json, "sourceDigest");
    receipt.destinationFingerprint = textField(json, "destinationFingerprint");
    receipt.wouldWriteRealCodex = flagField(json, "wouldWriteRealCodex");
    receipt.wouldWriteSyntheticTarget = flagField(json, "wouldWriteSyntheticTarget");
    receipt.touchesConfig = flagField(json, "touchesConfig");
    receipt.counts = countsField(json, "counts");
    receipt.backupDigest = optionalTextField(json, "backupDigest");
    receipt.safeErrorCode = optionalTextField(json, "safeErrorCode");
    receipt.redactionPolicyVersion = textField(json, "redactionPolicyVersion");
    return receipt;
}

SyntheticJson HostCompanionPostflightDoctor::toJson() const {
    return {{"status", std::string(rawValue(status))}, {"wouldWriteRealCodex", wouldWriteRealCodex},
            {"touchesConfig", touchesConfig},          {"checkedCount", checkedCount},
            {"issues", issues}};
}

HostCompanionPostflightDoctor HostCompanionPostflightDoctor::fromJson(const SyntheticJson& json) {
    return {statusField(json), flagField(json, "wouldWriteRealCodex"), flagField(json, "touchesConfig"),
            integerField(json, "checkedCount"), textsField(json, "issues")};
}

SyntheticJson HostCompanionRecoveryPayload::toJson() const {
    return {{"schemaVersion", schemaVersion}, {"backupDigest", backupDigest},
            {"destinationFingerprint", destinationFingerprint}, {"source", source.toJson()}, {"contents", contents}};
}

HostCompanionRecoveryPayload HostCompanionRecoveryPayload::fromJson(const SyntheticJson& json) {
    HostCompanionRecoveryPayload payload;
    payload.schemaVersion = textField(json, "schemaVersion");
    payload.backupDigest = textField(json, "backupDigest");
    payload.destinationFingerprint = textField(json, "destinationFingerprint");
    payload.source = HostCompanionSyntheticSourceManifest::fromJson(field(json, "source"));
    const auto& contents = field(json, "contents");
    if (!contents.is_object()) undecodable("contents");
    for (const auto& [path, text] : contents.items()) {
        if (!text.is_string()) undecodable("contents");
        payload.contents[path] = text.get<std::string>();
    }
    return payload;
}

} // namespace tessory::hostcompanion
