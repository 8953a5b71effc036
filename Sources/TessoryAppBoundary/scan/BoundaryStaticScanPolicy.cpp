/*
 * Answers path questions by text comparison against the policy tables. Source paths and table
 * stems are both reduced to one ungrouped form before they are compared, so a file keeps its table
 * entry when it moves between grouping folders. The marker lookup and the denylist check rely on
 * that reduction, while the remaining path rules compare the raw text.
 */
#include "TessoryAppBoundary/scan/BoundaryStaticScanPolicy.hpp"

#include "TessoryAppBoundary/base/BoundaryText.hpp"

namespace tessory::boundary {

const std::vector<BoundaryDenylistScope>& BoundaryStaticScanPolicy::productionDenylistScopes() {
    static const std::vector<BoundaryDenylistScope> scopes(allDenylistScopes.begin(), allDenylistScopes.end());
    return scopes;
}

std::string BoundaryStaticScanPolicy::ungroupedStem(std::string_view stem) {
    // A slash before rootLength is the root's own, so nothing lies between root and name and the
    // stem comes back unchanged. Otherwise the middle is cut: "Sources/TessoryAppBoundary/scan/X"
    // has a 27-character root and its last slash at 31, giving "Sources/TessoryAppBoundary/X".
    const auto keepRootAndName = [stem](std::size_t rootLength) {
        const std::size_t lastSlash = stem.rfind('/');
        if (lastSlash == std::string_view::npos || lastSlash < rootLength) return std::string(stem);
        return std::string(stem.substr(0, rootLength)) + std::string(stem.substr(lastSlash + 1));
    };
    constexpr std::string_view applicationRoot = "App/Sources/";
    if (stem.starts_with(applicationRoot)) return keepRootAndName(applicationRoot.size());
    constexpr std::string_view modulesRoot = "Sources/";
    if (stem.starts_with(modulesRoot)) {
        const std::size_t moduleEnd = stem.find('/', modulesRoot.size());
        if (moduleEnd != std::string_view::npos) return keepRootAndName(moduleEnd + 1);
    }
    return std::string(stem);
}

std::optional<std::string> BoundaryStaticScanPolicy::sourceStem(std::string_view path) {
    for (const auto extension : sourceFileExtensions) {
        // The strict comparison denies a stem to a path that is nothing but an extension. A .cpp
        // and its .hpp yield the same stem and so share one entry.
        if (path.size() > extension.size() && path.ends_with(extension)) {
            return ungroupedStem(path.substr(0, path.size() - extension.size()));
        }
    }
    return std::nullopt;
}

bool BoundaryStaticScanPolicy::namesSourceFile(std::string_view path, std::string_view stem) {
    const auto pathStem = sourceStem(path);
    return pathStem && *pathStem == ungroupedStem(stem);
}

std::vector<BoundaryForbiddenAPIMarker> BoundaryStaticScanPolicy::forbiddenProductionAPIMarkers(std::string_view path) {
    // Null means no entry, and every marker is returned. The pointer outlives the lookup block
    // because the map is static. The digest-bound adapters are not consulted here.
    const std::set<std::string>* exempt = nullptr;
    if (const auto stem = sourceStem(path)) {
        const auto& reviewed = reviewedAdapterAPICodes();
        const auto entry = reviewed.find(*stem);
        if (entry != reviewed.end()) exempt = &entry->second;
    }
    std::vector<BoundaryForbiddenAPIMarker> markers;
    for (const auto& marker : forbiddenProductionAPIMarkers()) {
        if (exempt && exempt->contains(marker.code)) continue;
        markers.push_back(marker);
    }
    return markers;
}

BoundaryScanClassification BoundaryStaticScanPolicy::classification(std::string_view path) {
    std::string_view fileName;
    std::size_t end = path.size();
    // Finds the last non-empty component, stepping over trailing slashes: "a/b//" moves end from 5
    // to 4 to 3 and yields "b". A path of slashes alone leaves the name empty.
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (start < end) {
            fileName = path.substr(start, end - start);
            break;
        }
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    const std::string lowerName = text::lowercased(fileName);

    // The evidence rules must precede the "Sources/" rule below, which would otherwise claim the
    // denylist source as activeValue.
    if (namesSourceFile(path, denylistSourceStem)) return BoundaryScanClassification::evidenceOnly;
    if (path.starts_with("Tests/TessoryAppBoundary/")) return BoundaryScanClassification::evidenceOnly;
    if (path == "README.md") return BoundaryScanClassification::evidenceOnly;
    for (const std::string_view evidence :
         {"0pb-implementation-report", "0pb-implementation-review", "0pb-delta-review"}) {
        // Matches anywhere in the lower-cased file name, whatever the folder.
        if (lowerName.find(evidence) != std::string::npos) return BoundaryScanClassification::evidenceOnly;
    }
    if (path == packageManifestPath) return BoundaryScanClassification::activeValue;
    if (path.starts_with("Sources/") || path.starts_with("App/Sources/"))
        return BoundaryScanClassification::activeValue;
    if (path == applicationProjectPath || path == applicationProjectSettingsPath) {
        return BoundaryScanClassification::activeValue;
    }
    return BoundaryScanClassification::ignored;
}

// Narrower than activeValue: under "Sources/" only two modules count. It also ignores the evidence
// rules, so the denylist source is included.
bool BoundaryStaticScanPolicy::isForbiddenAPIProductionPath(std::string_view path) {
    return path == packageManifestPath || path.starts_with("Sources/TessoryAppBoundary/") ||
        path.starts_with("Sources/TessoryNextPreviewCLI/") || path.starts_with("App/Sources/") ||
        path == applicationProjectPath || path == applicationProjectSettingsPath;
}

} // namespace tessory::boundary
