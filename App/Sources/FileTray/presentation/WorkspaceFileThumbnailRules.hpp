#pragma once
// When a staged file's picture is asked for, how large it may be, and which
// file type its icon stands for until then.
//
// Bounds: the picture is 64 by 64 points at the display's scale (the scale
// taken between 1 and 4); a source larger than `kMaximumSourceBytes` or
// whose image is wider or higher than `kMaximumSourceSide` pixels is not
// decoded and keeps its icon, so a dropped file can never make the panel
// allocate without bound. Pure values; any thread.

#include "FileTray/item/SurfaceTrayItem.hpp"

#include <cstdint>
#include <string>

namespace tessory::filetray {

class WorkspaceFileThumbnailRules {
public:
    WorkspaceFileThumbnailRules() = delete;

    static constexpr double kSidePoints = 64;
    static constexpr std::int64_t kMaximumSourceBytes = 64ll * 1024 * 1024;
    static constexpr int kMaximumSourceSide = 16384;

    enum class IconType { folder, genericData, byFileName };

    // The type the icon stands for: a folder, a file without a path (generic
    // data), or what the file name's extension names.
    static IconType iconType(const SurfaceTrayItem& item) noexcept;
    // A request is made only while the expanded panel is visible, once per
    // picture, and only for an item with a file.
    static bool requests(bool isVisible, bool holdsThumbnail, const SurfaceTrayItem& item) noexcept;
    // The side of the requested picture in pixels.
    static int pixelSide(double displayScale) noexcept;
    // Whether a source of that size and those pixel dimensions may be decoded.
    static bool decodes(std::int64_t bytes, int width, int height) noexcept;
};

} // namespace tessory::filetray
