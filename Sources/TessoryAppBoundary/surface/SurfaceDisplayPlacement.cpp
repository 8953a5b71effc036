#include "TessoryAppBoundary/surface/SurfaceDisplayPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::boundary {

namespace {

using Reason = SurfaceDisplaySelectionReason;

std::vector<const SurfaceDisplayDescriptor*> ordered(const SurfaceDisplayInventory& inventory) {
    std::vector<const SurfaceDisplayDescriptor*> displays;
    displays.reserve(inventory.displays.size());
    for (const auto& display : inventory.displays) displays.push_back(&display);
    std::stable_sort(displays.begin(), displays.end(),
                     [](const auto* left, const auto* right) { return surfaceDisplayPrecedes(*left, *right); });
    return displays;
}

const SurfaceDisplayDescriptor* display(const std::optional<std::string>& id,
                                        const std::vector<const SurfaceDisplayDescriptor*>& displays) {
    if (!id) return nullptr;
    for (const auto* candidate : displays) {
        if (candidate->sessionDisplayID == *id) return candidate;
    }
    return nullptr;
}

std::optional<SurfaceDisplaySelection> chosen(const SurfaceDisplayDescriptor* descriptor, Reason reason,
                                              const SurfaceDisplayInventory& inventory) {
    if (descriptor == nullptr) return std::nullopt;
    return SurfaceDisplaySelection{*descriptor, reason, inventory.generation};
}

std::optional<SurfaceDisplaySelection> mainOrFirst(const std::vector<const SurfaceDisplayDescriptor*>& displays,
                                                   const SurfaceDisplayInventory& inventory) {
    for (const auto* candidate : displays) {
        if (candidate->isMain) return chosen(candidate, Reason::main, inventory);
    }
    return chosen(displays.empty() ? nullptr : displays.front(), Reason::stableFirst, inventory);
}

// The displays are in the stable order, so keeping the first of equal scores
// breaks ties by x, then y, then identifier.
std::optional<SurfaceDisplaySelection>
recoverRemovedDisplay(const std::vector<const SurfaceDisplayDescriptor*>& displays,
                      const SurfaceDisplayInventory& inventory, const SurfaceDisplaySelectionContext& context) {
    if (displays.empty()) return std::nullopt;
    if (!context.panelFrame) return mainOrFirst(displays, inventory);
    const SurfaceDisplayRect& panel = *context.panelFrame;

    const SurfaceDisplayDescriptor* largest = nullptr;
    double largestArea = 0;
    for (const auto* candidate : displays) {
        const auto overlap = candidate->frame.intersection(panel);
        if (overlap && overlap->area() > largestArea) {
            largest = candidate;
            largestArea = overlap->area();
        }
    }
    if (largest != nullptr) return chosen(largest, Reason::maximumIntersection, inventory);

    const SurfaceDisplayPoint panelCenter = panel.center();
    const SurfaceDisplayDescriptor* nearest = nullptr;
    double nearestDistance = 0;
    for (const auto* candidate : displays) {
        const double distance = candidate->frame.squaredDistance(panelCenter);
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return chosen(nearest, Reason::nearestCenter, inventory);
}

} // namespace

std::optional<SurfaceDisplaySelection> SurfaceDisplaySelector::select(const SurfaceDisplayInventory& inventory,
                                                                      const SurfaceDisplaySelectionContext& context) {
    if (inventory.displays.empty() || !inventory.isValid()) return std::nullopt;
    const auto displays = ordered(inventory);

    // A remembered display that has gone decides alone: the invocation and
    // pointer displays are not consulted.
    if (context.rememberedDisplayID && display(context.rememberedDisplayID, displays) == nullptr) {
        return recoverRemovedDisplay(displays, inventory, context);
    }
    if (context.panelFrame) {
        const SurfaceDisplayPoint panelCenter = context.panelFrame->center();
        for (const auto* candidate : displays) {
            if (candidate->frame.contains(panelCenter)) return chosen(candidate, Reason::panelCenter, inventory);
        }
    }
    if (const auto* remembered = display(context.rememberedDisplayID, displays)) {
        return chosen(remembered, Reason::remembered, inventory);
    }
    if (const auto* invocation = display(context.invocationDisplayID, displays)) {
        return chosen(invocation, Reason::invocation, inventory);
    }
    if (const auto* mouse = display(context.mouseDisplayID, displays)) {
        return chosen(mouse, Reason::mouse, inventory);
    }
    return mainOrFirst(displays, inventory);
}

std::optional<SurfaceDisplayPlacement> SurfaceDisplayPlacementEngine::place(const SurfaceDisplaySize& panelSize,
                                                                            const SurfaceDisplayDescriptor& display,
                                                                            double gap, bool attachToScreenEdge) {
    if (!panelSize.isValid() || !display.isValid() || !std::isfinite(gap) || gap < 0) return std::nullopt;

    const SurfaceDisplayRect usable = display.usableFrame();
    const double availableHeight = attachToScreenEdge ? display.frame.maxY() - usable.y : usable.height;
    const double availableWidth = usable.width - 2 * horizontalMargin;
    if (!(availableWidth > 0) || !(availableHeight - gap > 0)) return std::nullopt;

    const double scale = display.scale;
    const auto floorToPixel = [scale](double value) { return std::floor(value * scale) / scale; };
    const auto ceilToPixel = [scale](double value) { return std::ceil(value * scale) / scale; };

    const double width = floorToPixel(std::min(availableWidth, panelSize.width));
    const double height = floorToPixel(std::min(availableHeight - gap, panelSize.height));
    if (!(width > 0) || !(height > 0)) return std::nullopt;

    const double minX = ceilToPixel(usable.x + horizontalMargin);
    const double maxX = floorToPixel(usable.maxX() - horizontalMargin - width);
    if (minX > maxX) return std::nullopt;

    const double center = attachToScreenEdge ? display.frame.midX() : usable.midX();
    // std::round rounds halves away from zero.
    const double x = std::clamp(std::round((center - width / 2) * scale) / scale, minX, maxX);

    const double baseline = usable.y + availableHeight;
    const double y = std::max(floorToPixel(baseline - gap) - height, ceilToPixel(usable.y));

    if (x < usable.x || x + width > usable.maxX() || y < usable.y || y + height > baseline) return std::nullopt;

    return SurfaceDisplayPlacement{{x, y, width, height},
                                   display.sessionDisplayID,
                                   baseline,
                                   width != panelSize.width || height != panelSize.height};
}

} // namespace tessory::boundary
