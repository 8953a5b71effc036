/*
 * Lists the bare names of a directory's direct entries, sorted because the directory iterator
 * promises no order, so tests can compare lists.
 */
#include "FoundationTestSupport.hpp"

#include <algorithm>

namespace tessory::foundation::testing {

std::vector<std::string> entryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tessory::foundation::testing
