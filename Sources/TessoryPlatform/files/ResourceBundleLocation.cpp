/*
 * Derives an ordered list of bundle folders from the executable's path by text alone, then asks
 * the file system for the first that is a directory.
 */
#include "TessoryPlatform/files/ResourceBundleLocation.hpp"

#include <string>
#include <system_error>

namespace tessory::platform {

namespace {
// Levels beyond the first, so the loop makes at most five turns.
constexpr int kFurtherAncestors = 4;
} // namespace

std::vector<std::filesystem::path> resourceBundleCandidates(const std::filesystem::path& executable,
                                                            std::string_view bundleName) {
    const std::string folderName = std::string(bundleName) + ".bundle";
    const auto own = executable.lexically_normal().parent_path();
    std::vector<std::filesystem::path> candidates;
    auto ancestor = own.parent_path();
    for (int step = 0; step <= kFurtherAncestors; ++step) {
        candidates.push_back(ancestor / "share" / "tessory" / folderName);
        // The root is its own parent; stopping there avoids repeats. For /opt/bin/tool the
        // ancestors tried are /opt and /.
        if (ancestor == ancestor.parent_path()) break;
        ancestor = ancestor.parent_path();
    }
    candidates.push_back(own / folderName);
    return candidates;
}

std::optional<std::filesystem::path> findResourceBundle(const std::filesystem::path& executable,
                                                        std::string_view bundleName) {
    for (const auto& candidate : resourceBundleCandidates(executable, bundleName)) {
        // With an error code, a candidate that cannot be examined counts as absent and the search
        // goes on.
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> runningExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return executable;
}

} // namespace tessory::platform
