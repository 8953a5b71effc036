#include "TessoryAppBoundary/surface/SurfaceDisplayAdapter.hpp"

#include <algorithm>

namespace tessory::boundary {

namespace {

std::optional<SurfaceDisplayRect> reportedArea(const std::optional<SurfaceDisplayRect>& area) {
    if (!area || !(area->width > 0) || !(area->height > 0)) return std::nullopt;
    return area;
}

} // namespace

std::optional<std::string> SurfaceDisplayAdapter::sessionDisplayID(const std::optional<SurfaceScreenRecord>& screen) {
    if (!screen || !screen->displayNumber) return std::nullopt;
    return "nsscreen-" + std::to_string(*screen->displayNumber);
}

SurfaceDisplayInventory SurfaceDisplayAdapter::inventory(const std::vector<SurfaceScreenRecord>& screens,
                                                         const std::optional<SurfaceScreenRecord>& mainScreen) {
    generation_ += 1;
    const auto mainID = sessionDisplayID(mainScreen);
    SurfaceDisplayInventory result{generation_, {}};
    for (const auto& screen : screens) {
        auto id = sessionDisplayID(screen);
        if (!id) continue;
        SurfaceDisplayDescriptor descriptor;
        descriptor.isMain = mainID.has_value() && *id == *mainID;
        descriptor.sessionDisplayID = std::move(*id);
        descriptor.frame = screen.frame;
        descriptor.visibleFrame = screen.visibleFrame;
        descriptor.safeInsets = screen.safeAreaInsets;
        descriptor.auxiliaryTopLeftArea = reportedArea(screen.auxiliaryTopLeftArea);
        descriptor.auxiliaryTopRightArea = reportedArea(screen.auxiliaryTopRightArea);
        descriptor.scale = screen.backingScaleFactor;
        descriptor.name = screen.localizedName.empty() ? kUnnamedDisplayName : screen.localizedName;
        result.displays.push_back(std::move(descriptor));
    }
    return result;
}

std::optional<std::string> SurfaceDisplayAdapter::displayID(const SurfaceDisplayPoint& point,
                                                            const SurfaceDisplayInventory& inventory) {
    std::vector<const SurfaceDisplayDescriptor*> displays;
    for (const auto& display : inventory.displays) displays.push_back(&display);
    std::stable_sort(displays.begin(), displays.end(),
                     [](const auto* left, const auto* right) { return surfaceDisplayPrecedes(*left, *right); });
    for (const auto* display : displays) {
        if (display->frame.contains(point)) return display->sessionDisplayID;
    }
    return std::nullopt;
}

std::optional<PreviewSurfaceDisplayLaunchSelection> PreviewSurfaceDisplayLaunchSelection::resolve(
    const std::vector<std::string>& arguments) {
    (void)arguments;
    return std::nullopt;
}

std::optional<SurfaceMotionPreference> PreviewSurfaceMotionLaunchSelection::resolve(
    const std::vector<std::string>& arguments) {
    (void)arguments;
    return std::nullopt;
}

} // namespace tessory::boundary
