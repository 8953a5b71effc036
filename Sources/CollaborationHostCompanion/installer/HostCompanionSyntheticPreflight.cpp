// Preview, preflight and the postflight doctor of the synthetic installer.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "CollaborationHostCompanion/bundle/RelativePathText.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <array>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::hostcompanion {

namespace {

using PreflightCase = HostCompanionSyntheticInstallError::Case;
namespace fs = std::filesystem;

[[noreturn]] void refusePreflight(PreflightCase errorCase, std::string path = {}) {
    throw HostCompanionSyntheticInstallError(errorCase, std::move(path));
}

// The scan's markers in their normalised form; the last two are the opening
// lines of PEM private-key blocks (RSA and EC) run together.
constexpr std::array<std::string_view, 17> kContentMarkers{
    "accesstoken", "refreshtoken", "authorizationbearer", "bearertoken", "cookie",     "apikey",
    "password",    "clientsecret", "authjson",            "codexhome",   "detailsref", "artifactref",
    "accountid",   "accountname",  "privatekey",          "beginrsaprivatekey", "beginecprivatekey"};

// Drops the empty pieces left by doubled or trailing separators, so readBelow gets only real path
// components.
std::vector<std::string> nonEmptyPieces(std::string_view path) {
    std::vector<std::string> pieces;
    for (auto& piece : pathtext::splitKeepingEmpty(path)) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace

// Reads a file of the target by its relative path and returns nothing when it does not exist,
// which callers treat as a normal state. The other methods use it for markers, manifests and
// managed files alike, so a change here affects every hash check.
std::optional<std::string> HostCompanionSyntheticInstaller::readTargetFile(const HostCompanionSyntheticTarget& target,
                                                                           const std::string& relative,
                                                                           std::size_t limit) const {
    const auto root = standardizedRoot(target);
    const auto url = safeURL(relative, target);
    if (!files_.itemExists(url)) return std::nullopt;
    auto components = nonEmptyPieces(relative);
    if (files_.attributes(url).type == HostCompanionItemAttributes::Type::symbolicLink) {
        const auto destination = files_.destinationOfSymbolicLink(url);
        // A relative link destination is taken from the folder that holds the link. For a link
        // sub/a pointing to ../b, the path root/sub/../b becomes root/b, and the read starts again
        // from the root with the single component b.
        const auto resolved = (destination.is_absolute() ? destination : url.parent_path() / destination).lexically_normal();
        components = nonEmptyPieces(relativePath(resolved, root));
    }
    return files_.readBelow(root, components, limit);
}

// A fixed refusal that looks at no disk state. The digest, version and fingerprint hold
// placeholder words, so the reply reveals nothing about a real destination.
HostCompanionInstallerPreview HostCompanionSyntheticInstaller::realCodexTargetPreview() {
    HostCompanionInstallerPreview preview;
    preview.status = HostCompanionSyntheticInstallStatus::blocked;
    preview.operation = "preview";
    preview.sourceDigest = "not_applicable";
    preview.packageVersion = "not_applicable";
    preview.destinationFingerprint = "redacted";
    preview.blockedReasons = {HostCompanionSyntheticInstallError(PreflightCase::realCodexTargetUnsupported)};
    preview.nextAction = "manual_guidance";
    return preview;
}

// Accepts only a folder directly inside the temporary directory whose name has the expected prefix
// and whose fingerprint matches its resolved path. The call also creates the folder when it is
// missing, so even a preview can leave an empty target behind.
void HostCompanionSyntheticInstaller::validateTarget(const HostCompanionSyntheticTarget& target) const {
    std::error_code error;
    // weakly_canonical works for a root that does not exist yet. Resolving both paths matters
    // where the temporary directory is itself reached through a link, because the parent
    // comparison would otherwise fail for a valid target.
    const auto resolvedRoot = fs::weakly_canonical(target.rootURL, error).lexically_normal();
    const auto resolvedTemporary = fs::weakly_canonical(files_.temporaryDirectory(), error).lexically_normal();
    if (error || target.fingerprint != HostCompanionSyntheticCoding::syntheticFingerprint(resolvedRoot) ||
        resolvedRoot.parent_path() != resolvedTemporary ||
        !resolvedRoot.filename().string().starts_with(targetNamePrefix) || !target.rootURL.is_absolute()) {
        refusePreflight(PreflightCase::unsupportedTarget);
    }
    // Tested on the path as given, because the resolved path above no longer shows that the root
    // itself is a link.
    if (files_.itemExists(target.rootURL) &&
        files_.attributes(target.rootURL).type == HostCompanionItemAttributes::Type::symbolicLink) {
        refusePreflight(PreflightCase::unsupportedTarget);
    }
    fs::create_directories(target.rootURL);
    // Comes after the creation so that there is an item whose owner can be read. An existing
    // folder of another user is refused here.
    if (files_.attributes(target.rootURL).owner != platform::currentUserId()) {
        refusePreflight(PreflightCase::unsupportedTarget);
    }
    for (const auto name : {markerFileName, backupFileName, lockFileName}) checkedRecoveryPath(std::string(name), target);
}

// Refuses text that is empty, too large, not valid UTF-8 or that looks like it holds credentials,
// local paths or log references. Both source resources and contents restored by rollbackInternal
// pass through it, so a stricter rule here can also block the rollback of files installed earlier.
void HostCompanionSyntheticInstaller::validateSafeContent(std::string_view content, const std::string&) {
    if (content.empty() || static_cast<std::int64_t>(content.size()) > maximumMetadataSize ||
        !platform::isValidUtf8(content)) {
        refusePreflight(PreflightCase::invalidSourceManifest);
    }
    static const platform::RegularExpression separators("[\\s_\\-.:/=\"']+");
    auto lower = platform::lowercased(content);
    std::replace(lower.begin(), lower.end(), '\\', '/');
    // Removing case and separators lets one marker cover many spellings: "Access_Token",
    // "access-token" and "ACCESS TOKEN" all become "accesstoken". It also joins neighbouring
    // words, so a marker can be found across a word or line break.
    const auto normalised = separators.replacingMatches(lower, "");
    for (const auto marker : kContentMarkers) {
        if (normalised.find(marker) != std::string::npos) refusePreflight(PreflightCase::invalidSourceManifest);
    }
    platform::RegularExpressionOptions caseless;
    caseless.caseInsensitive = true;
    // These run on the original text because they need the word boundaries and separators removed
    // above. "token:" matches the first and "tokens:" does not. In "see /etc/hosts" the second
    // matches " /etc/", while the relative "see a/b/c" passes. The third matches "run.log" but not
    // "run.login".
    static const platform::RegularExpression patterns[] = {
        platform::RegularExpression("\\b(token|secret|password|cookie|authorization|bearer)\\b\\s*[:=]", caseless),
        platform::RegularExpression("(^|[\\s:=\"'])/[A-Za-z0-9._-]+/", caseless),
        platform::RegularExpression("\\.(log|stderr|stdout)\\b", caseless)};
    for (const auto& pattern : patterns) {
        if (pattern.containsMatch(content)) refusePreflight(PreflightCase::invalidSourceManifest);
    }
}

// Proves a source manifest from its own contents, without looking at the target. The stated sizes,
// hashes and overall digest are all recomputed, so later steps can compare against the manifest's
// values instead of hashing the source again.
void HostCompanionSyntheticInstaller::validateSource(const HostCompanionSyntheticSourceManifest& source) {
    if (source.schemaVersion != HostCompanionSyntheticSourceManifest::currentSchemaVersion || source.resources.empty() ||
        source.executable) {
        refusePreflight(PreflightCase::invalidSourceManifest);
    }
    std::set<std::string> paths, lowered;
    for (const auto& resource : source.resources) {
        const auto& path = canonicalRelativePath(resource.relativePath);
        // A resource may not take the path of one of the installer's own control files, since
        // installing it would overwrite the records that rollback and uninstall depend on.
        if (isInstallerControlPath(path) || resource.size != static_cast<std::int64_t>(resource.content.size()) ||
            resource.sha256 != HostCompanionSyntheticCoding::sha256Hex(resource.content)) {
            refusePreflight(PreflightCase::invalidSourceManifest);
        }
        if (!paths.insert(path).second) refusePreflight(PreflightCase::pathTraversal, path);
        // "Docs/a" and "docs/A" differ as text but name one file on a case-insensitive file
        // system, where the second write would replace the first. Exact duplicates were already
        // refused just before.
        if (!lowered.insert(platform::lowercased(path)).second) refusePreflight(PreflightCase::casefoldCollision, path);
        if (resource.mode != "0644") refusePreflight(PreflightCase::executableResource, path);
        validateSafeContent(resource.content, path);
    }
    if (source.sourceDigest != HostCompanionSyntheticSourceManifest::digest(source.packageID, source.packageVersion,
                                                                            source.resources)) {
        refusePreflight(PreflightCase::invalidSourceManifest);
    }
}

// Returns the first regular file or symbolic link with a path component that starts with a dot.
// Folders are not reported themselves: an empty .x passes, while .x/a is found through its first
// component. A missing root gives nothing.
std::optional<std::string> HostCompanionSyntheticInstaller::firstHiddenExtra(const HostCompanionSyntheticTarget& target) const {
    const auto root = standardizedRoot(target);
    std::error_code error;
    if (!fs::is_directory(root, error)) return std::nullopt;
    for (const auto& item : files_.listRecursively(root)) {
        if (!item.isRegularFile && !item.isSymbolicLink) continue;
        const auto relative = relativePath(item.path, root);
        for (const auto& piece : pathtext::splitKeepingEmpty(relative)) {
            if (piece.starts_with('.')) return relative;
        }
    }
    return std::nullopt;
}

// Runs every check that can be made before an install and returns the current marker, or nothing
// on a fresh target, so that preview can build its diff from it. Problems are thrown, and the
// first one found ends the check.
std::optional<HostCompanionManagedOwnershipMarker> HostCompanionSyntheticInstaller::preflight(
    const HostCompanionSyntheticSourceManifest& source, const HostCompanionSyntheticTarget& target) const {
    validateTarget(target);
    validateSource(source);
    if (const auto hidden = firstHiddenExtra(target)) refusePreflight(PreflightCase::hiddenExtra, *hidden);
    std::optional<HostCompanionManagedOwnershipMarker> marker;
    // Holds pointers into marker->installedFiles, so the marker must not be reassigned or its list
    // changed while this map is in use.
    std::map<std::string, const HostCompanionSyntheticManagedFile*> managed;
    const auto markerBytes = readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1);
    if (markerBytes) {
        marker = decodeMarker(*markerBytes);
        if (marker->isStale) refusePreflight(PreflightCase::staleMarker);
        validateRecoveryMarker(*marker, target);
        for (const auto& file : marker->installedFiles) managed[file.relativePath] = &file;
    }
    std::set<std::string> sourcePaths;
    for (const auto& resource : source.resources) {
        sourcePaths.insert(resource.relativePath);
        const auto url = safeURL(resource.relativePath, target);
        validateExistingFileSafety(url, resource.relativePath, target);
        const auto bytes = readTargetFile(target, resource.relativePath, maximumMetadataSize + 1);
        if (!bytes) continue;
        const auto owned = managed.find(resource.relativePath);
        if (owned == managed.end()) refusePreflight(PreflightCase::unmanagedCollision, resource.relativePath);
        // The file on disk is compared with the hash in the marker, not with the new source. An
        // upgrade normally differs from the source, and only a difference from what was installed
        // shows a later edit.
        if (HostCompanionSyntheticCoding::sha256Hex(*bytes) != owned->second->sha256) {
            refusePreflight(PreflightCase::unmanagedEdit, resource.relativePath);
        }
    }
    if (marker) {
        // Covers files that the marker owns and the source no longer has. diff marks them for
        // removal, so an edited one is refused here before it could be lost. One that is already
        // gone is accepted.
        for (const auto& file : marker->installedFiles) {
            if (sourcePaths.contains(file.relativePath)) continue;
            const auto url = safeURL(file.relativePath, target);
            if (!files_.itemExists(url)) continue;
            validateExistingFileSafety(url, file.relativePath, target);
            const auto bytes = readTargetFile(target, file.relativePath, maximumMetadataSize + 1);
            if (bytes && (static_cast<std::int64_t>(bytes->size()) != file.size ||
                          HostCompanionSyntheticCoding::sha256Hex(*bytes) != file.sha256)) {
                refusePreflight(PreflightCase::unmanagedEdit, file.relativePath);
            }
        }
    }
    return marker;
}

// Compares the marker's hashes with those of the source and does not read the disk. With installed
// files a and b and a source of a changed b and a new c, it gives remove a, update b and create c.
// The set keeps the entries in path order, and without a marker every entry is a create.
std::vector<HostCompanionSyntheticDiffEntry> HostCompanionSyntheticInstaller::diff(
    const HostCompanionSyntheticSourceManifest& source, const std::optional<HostCompanionManagedOwnershipMarker>& marker) {
    std::map<std::string, std::string> installed, wanted;
    if (marker) {
        for (const auto& file : marker->installedFiles) installed[file.relativePath] = file.sha256;
    }
    for (const auto& resource : source.resources) wanted[resource.relativePath] = resource.sha256;
    std::set<std::string> paths;
    for (const auto& [path, digest] : installed) paths.insert(path);
    for (const auto& [path, digest] : wanted) paths.insert(path);
    using Action = HostCompanionSyntheticDiffAction;
    std::vector<HostCompanionSyntheticDiffEntry> entries;
    for (const auto& path : paths) {
        const auto was = installed.find(path);
        const auto now = wanted.find(path);
        if (was != installed.end() && now != wanted.end()) {
            entries.push_back(was->second == now->second ? HostCompanionSyntheticDiffEntry{Action::unchanged, path, "hash_match"}
                                                         : HostCompanionSyntheticDiffEntry{Action::update, path, "hash_changed"});
        } else if (now != wanted.end()) {
            entries.push_back({Action::create, path, "manifest_new"});
        } else {
            entries.push_back({Action::remove, path, "marker_owned_not_in_source"});
        }
    }
    return entries;
}

// Shows what an install would do after the full preflight, so it throws for the same reasons. The
// confirmation changes only the two write flags and the next action, and no resource is written
// either way.
HostCompanionInstallerPreview HostCompanionSyntheticInstaller::preview(const HostCompanionSyntheticSourceManifest& source,
                                                                       const HostCompanionSyntheticTarget& target,
                                                                       const std::optional<std::string>& confirmation) const {
    const auto marker = preflight(source, target);
    HostCompanionInstallerPreview preview;
    preview.status = HostCompanionSyntheticInstallStatus::preview;
    preview.operation = "preview";
    preview.sourceDigest = source.sourceDigest;
    preview.packageVersion = source.packageVersion;
    preview.destinationFingerprint = target.fingerprint;
    preview.diffs = diff(source, marker);
    // Only actions that occur get an entry, so a missing key means zero.
    for (const auto& entry : preview.diffs) ++preview.counts[std::string(rawValue(entry.action))];
    const bool confirmed = confirmation && *confirmation == HostCompanionSyntheticConfirmation::exactPhrase;
    preview.wouldWrite = confirmed;
    preview.wouldWriteSyntheticTarget = confirmed;
    preview.nextAction = confirmed ? "synthetic_apply_allowed" : "enter_exact_synthetic_confirmation";
    return preview;
}

// Gathers problems with the installed files as issue strings instead of stopping at the first.
// interruptedInstallIsWhole depends on the healthy status to decide whether an interrupted install
// may stay, so a new issue added here can also cause one to be undone.
HostCompanionPostflightDoctor HostCompanionSyntheticInstaller::doctor(const HostCompanionSyntheticTarget& target) const {
    HostCompanionPostflightDoctor report;
    const auto markerBytes = readTargetFile(target, std::string(markerFileName), maximumMetadataSize + 1);
    if (!markerBytes) return report; // not installed
    const auto marker = decodeMarker(*markerBytes);
    report.checkedCount = static_cast<std::int64_t>(marker.installedFiles.size());
    report.status = HostCompanionSyntheticInstallStatus::needsRepair;
    // A marker made for another destination says nothing about the files here, so the check ends
    // with this single issue.
    if (marker.destinationFingerprint != target.fingerprint) {
        report.issues = {"marker_destination_mismatch"};
        return report;
    }
    if (marker.isStale) report.issues.emplace_back("stale_marker");
    if (const auto hidden = firstHiddenExtra(target)) report.issues.push_back("hidden_extra:" + *hidden);
    for (const auto& file : marker.installedFiles) {
        const auto bytes = readTargetFile(target, file.relativePath, maximumMetadataSize + 1);
        if (!bytes) {
            // The prefix tells the kinds of issue apart and the path follows it: an absent docs/a
            // gives "missing:docs/a", and one with another size or hash gives "tampered:docs/a".
            report.issues.push_back("missing:" + file.relativePath);
        } else if (static_cast<std::int64_t>(bytes->size()) != file.size ||
                   HostCompanionSyntheticCoding::sha256Hex(*bytes) != file.sha256) {
            report.issues.push_back("tampered:" + file.relativePath);
        }
    }
    // The status was set to needsRepair above and is raised only when no check added an issue.
    if (report.issues.empty()) report.status = HostCompanionSyntheticInstallStatus::healthy;
    return report;
}

} // namespace tessory::hostcompanion
