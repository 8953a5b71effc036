#pragma once
// Where a resource bundle ("<Name>.bundle", a folder of read-only files that
// ships with the application) lies beside the running executable:
//   1. <exe folder>/../share/tessory/<Name>.bundle      an installation
//   2. <ancestor>/share/tessory/<Name>.bundle, for up to four further
//      ancestors of the executable's folder              the build tree
//   3. <exe folder>/<Name>.bundle                        a copy run from a folder
// The first existing folder wins. Nothing here reads the environment: a
// bundle cannot be swapped in from outside. Thread-safe: no state.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessory::platform {

// The candidates in the order above, for an absolute executable path.
std::vector<std::filesystem::path> resourceBundleCandidates(const std::filesystem::path& executable,
                                                            std::string_view bundleName);

// The first candidate that is a folder (a link to a folder counts, as an
// installation may link its share folder); nothing when none is.
std::optional<std::filesystem::path> findResourceBundle(const std::filesystem::path& executable,
                                                        std::string_view bundleName);

// The running executable's path (/proc/self/exe); nothing when unreadable.
std::optional<std::filesystem::path> runningExecutable();

} // namespace tessory::platform
