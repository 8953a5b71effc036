/*
 * Compares the included resources of a manifest with the bundle's files by hash and size, and
 * returns the differences as text. The manifest's own issues come first, then each included entry
 * passes through checks that end at the first obstacle; only the hash and size checks can both
 * report. The overload without a bundle passes on the process's own.
 */
#include "CollaborationProjectKit/verifier/CollaborationProjectKitResourceVerifier.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileBelowRoot.hpp"

namespace tessory::collaboration {

namespace {

// At most size + 1 bytes of the resource; nothing when it cannot be read.
std::optional<std::string> readResourcePrefix(const CollaborationProjectKitBundle& bundle,
                                              const std::vector<std::string>& components, std::int64_t size) {
    // Refuses a negative size before the cast below would turn it into a huge unsigned one; the
    // upper bound also keeps size + 1 from overflowing.
    if (size < 0 || size > CollaborationProjectKitResourceVerifier::kMaximumResourceBytes) return std::nullopt;
    std::vector<std::string> folders{std::string(CollaborationProjectKitBundle::kSubdirectory)};
    // All components but the last are folders. The list must not be empty, which holds for any
    // list pathComponents returns; the caller must also have checked that the bundle has a folder.
    folders.insert(folders.end(), components.begin(), components.end() - 1);
    try {
        // The extra byte exposes a longer file: with a recorded size of 10, a file of 25 bytes
        // yields 11.
        return platform::readFileBelowRootAtMost(*bundle.resourceFolder(), folders, components.back(),
                                                 static_cast<std::size_t>(size) + 1);
    } catch (const platform::FileBelowRootError&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<std::string> CollaborationProjectKitResourceVerifier::validateIncludedResources(
    const CollaborationManifest& manifest) {
    return validateIncludedResources(manifest, CollaborationProjectKitResources::bundle());
}

std::vector<std::string> CollaborationProjectKitResourceVerifier::validateIncludedResources(
    const CollaborationManifest& manifest, const CollaborationProjectKitBundle& bundle) {
    auto issues = manifest.validationIssues();
    for (const auto& entry : manifest.includedResources()) {
        const auto& path = entry.canonicalNormalizedPath;
        if (!entry.bundledPath || !bundle.resourceFolder()) {
            issues.push_back("included_resource_missing_bundle_url:" + path);
            continue;
        }
        if (!entry.sha256 || !entry.size) {
            issues.push_back("included_resource_missing_hash_or_size:" + path);
            continue;
        }
        // A malformed bundled path and a failed read both end as empty bytes, and so as the same
        // issue.
        const auto components = CollaborationProjectKitBundle::pathComponents(*entry.bundledPath);
        const auto bytes = components ? readResourcePrefix(bundle, *components, *entry.size) : std::nullopt;
        if (!bytes) {
            issues.push_back("included_resource_unreadable:" + path);
            continue;
        }
        // The digests are compared as text, so the recorded one must be spelled just as sha256Hex
        // writes it.
        if (platform::sha256Hex(*bytes) != *entry.sha256) issues.push_back("included_resource_hash_mismatch:" + path);
        // A truncated file shows here as well: 7 bytes read against a recorded 10.
        if (static_cast<std::int64_t>(bytes->size()) != *entry.size) {
            issues.push_back("included_resource_size_mismatch:" + path);
        }
    }
    return issues;
}

} // namespace tessory::collaboration
