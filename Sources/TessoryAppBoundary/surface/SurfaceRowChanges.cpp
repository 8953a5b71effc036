#include "TessoryAppBoundary/surface/SurfaceRowChanges.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessory::boundary {

namespace {

SurfaceRowChanges madeAnew() {
    SurfaceRowChanges changes;
    changes.reset = true;
    return changes;
}

} // namespace

std::vector<std::string> uniqueRowKeys(std::vector<std::string> keys) {
    std::unordered_map<std::string, int> seen;
    for (auto& key : keys) {
        const int repeat = seen[key]++;
        // A byte no key of a row holds: the repeat cannot meet another key.
        if (repeat > 0) key += '\x1f' + std::to_string(repeat);
    }
    return keys;
}

SurfaceRowChanges surfaceRowChanges(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::unordered_set<std::string> was(before.begin(), before.end());
    const std::unordered_set<std::string> now(after.begin(), after.end());
    if (was.size() != before.size() || now.size() != after.size()) return madeAnew();
    SurfaceRowChanges changes;
    std::vector<std::string> keptBefore;
    std::vector<std::string> keptAfter;
    for (int index = static_cast<int>(before.size()) - 1; index >= 0; --index) {
        if (now.contains(before[index])) keptBefore.push_back(before[index]);
        else changes.removed.push_back(index);
    }
    std::reverse(keptBefore.begin(), keptBefore.end());
    for (int index = 0; index < static_cast<int>(after.size()); ++index) {
        if (was.contains(after[index])) keptAfter.push_back(after[index]);
        else changes.inserted.push_back(index);
    }
    if (keptBefore != keptAfter) return madeAnew();
    // Another list altogether (the next page, or back to the newest): it is
    // read from its top.
    if (keptAfter.empty() && !before.empty() && !after.empty()) return madeAnew();
    return changes;
}

} // namespace tessory::boundary
