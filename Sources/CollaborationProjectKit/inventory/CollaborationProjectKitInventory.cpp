/*
 * Counts a manifest's resources by kind and lists the paths that await semantic review. The
 * constructor makes separate passes over the included, the full and the review lists, and leaves
 * the manifest unchanged. The copy policy at the end is a shared constant that does not depend on
 * any manifest.
 */
#include "CollaborationProjectKit/inventory/CollaborationProjectKitInventory.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

// UTF-8 byte order is code point order; a path that is not UTF-8 is compared
// as its bytes.
std::string normalisedForOrder(const std::string& path) {
    // The fallback gives a path that cannot be normalised a sort key too, so it stays in the list.
    try {
        return platform::toNFC(path);
    } catch (const std::exception&) {
        return path;
    }
}

bool liesInScriptsFolder(const std::string& path) {
    // Matches "scripts/run.sh" and "kit/scripts/run.sh" but not "myscripts/run.sh"; the comparison
    // is case-sensitive.
    return path.starts_with("scripts/") || path.find("/scripts/") != std::string::npos;
}

} // namespace

CollaborationProjectKitInventory::CollaborationProjectKitInventory(const CollaborationManifest& manifest) {
    for (const auto& entry : manifest.includedResources()) {
        switch (entry.kind) {
        case CollaborationResourceKind::projectKit: ++projectKitCount; break;
        case CollaborationResourceKind::schema: ++schemaCount; break;
        case CollaborationResourceKind::template_: ++templateCount; break;
        }
        if (entry.executable || liesInScriptsFolder(entry.canonicalNormalizedPath)) hasExecutableScripts = true;
    }
    // Goes over the full resource list, since the included list cannot supply excluded entries.
    excludedSchemaCandidateCount = std::count_if(manifest.resources.begin(), manifest.resources.end(), [](const auto& entry) {
        return entry.kind == CollaborationResourceKind::schema && entry.inclusion == CollaborationResourceInclusion::excluded;
    });
    // Pairs each path with its key, so that normalisation runs once per path and the path is
    // output as it was spelled.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& entry : manifest.semanticReviewResources()) {
        keyed.emplace_back(normalisedForOrder(entry.canonicalNormalizedPath), entry.canonicalNormalizedPath);
    }
    // Only keys are compared; paths with equal keys keep their manifest order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, path] : keyed) semanticReviewPaths.push_back(std::move(path));
}

const CollaborationProjectKitPolicy& CollaborationProjectKitPolicy::batch1A() {
    // Filled by position, so the order must follow the struct's fields; swapping the two strings
    // would still compile.
    static const CollaborationProjectKitPolicy policy{false, true, "record_only_do_not_copy_batch1a",
                                                      "semantic_review_required_before_inclusion"};
    return policy;
}

} // namespace tessory::collaboration
