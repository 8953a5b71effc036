#include "FileTray/presentation/WorkspaceFileThumbnailRules.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::filetray {

WorkspaceFileThumbnailRules::IconType WorkspaceFileThumbnailRules::iconType(const SurfaceTrayItem& item) noexcept {
    if (item.thumbnailSymbol == "folder") return IconType::folder;
    if (!item.shareURL) return IconType::genericData;
    return IconType::byFileName;
}

bool WorkspaceFileThumbnailRules::requests(bool isVisible, bool holdsThumbnail, const SurfaceTrayItem& item) noexcept {
    return isVisible && !holdsThumbnail && item.shareURL.has_value();
}

int WorkspaceFileThumbnailRules::pixelSide(double displayScale) noexcept {
    const double scale = std::isfinite(displayScale) ? std::clamp(displayScale, 1.0, 4.0) : 1.0;
    return static_cast<int>(std::lround(kSidePoints * scale));
}

bool WorkspaceFileThumbnailRules::decodes(std::int64_t bytes, int width, int height) noexcept {
    return bytes >= 0 && bytes <= kMaximumSourceBytes && width > 0 && height > 0 && width <= kMaximumSourceSide &&
        height <= kMaximumSourceSide;
}

} // namespace tessory::filetray
