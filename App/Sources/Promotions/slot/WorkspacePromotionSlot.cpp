/*
 * Holds the slot's decisions as functions of their arguments alone, without stored state. Size and
 * language pick a slot, the slot fixes the proportions of the artwork, and a result is filtered by
 * slot and by the allowed campaigns before it is drawn.
 */
#include "Promotions/slot/WorkspacePromotionSlot.hpp"

#include <algorithm>

namespace tessory::app {

AdvertisementSlot WorkspacePromotionSlot::slotFor(double width, double height, bool english) noexcept {
    // A 400 x 180 area is wide since 400 reaches max(360, 360); at 400 x 210 the bound is 420 and
    // it is narrow.
    const bool wide = width >= std::max(360.0, 2 * height);
    if (wide) return english ? AdvertisementSlot::wideEnglish : AdvertisementSlot::wideChinese;
    return english ? AdvertisementSlot::narrowEnglish : AdvertisementSlot::narrowChinese;
}

bool WorkspacePromotionSlot::tapShapeContains(double width, double height, double x, double y) noexcept {
    // The comparisons are negated so that a NaN fails them too.
    if (!(width > 0) || !(height > 0) || !(x >= 0 && x <= width) || !(y >= 0 && y <= height)) return false;
    // The nearest point of the rectangle shrunk by the radius: inside the
    // rounding when the press lies within the radius of it.
    const double radius = std::min({tapCornerRadius, width / 2, height / 2});
    // Capping the radius at half of each side keeps the clamp bounds in order. In a 100 x 40 area,
    // (2, 2) gives 100 + 100 > 144 and misses, while (4, 4) gives 128 and hits.
    const double dx = x - std::clamp(x, radius, width - radius);
    const double dy = y - std::clamp(y, radius, height - radius);
    return dx * dx + dy * dy <= radius * radius;
}

WorkspacePromotionSlot::ArtworkSize WorkspacePromotionSlot::artworkSize(double width, double height,
                                                                        AdvertisementSlot slot) noexcept {
    const double ratio = widthKey(slot) == "wide" ? 4.0 : 1.5;
    // A wide slot in 300 x 100 is limited by its width and gives 300 x 75; a narrow one is limited
    // by height and gives 150 x 100.
    const double w = std::min(height * ratio, width);
    return {w, w / ratio};
}

WorkspacePromotionSlot::Presentation WorkspacePromotionSlot::shown(const Presentation& result,
                                                                   const std::optional<AdvertisementSlot>& resultSlot,
                                                                   AdvertisementSlot slot) {
    if (!resultSlot || *resultSlot != slot) return Presentation::hidden();
    return result;
}

WorkspacePromotionSlot::Presentation WorkspacePromotionSlot::afterAcceptedCatalogue(const Presentation& result,
                                                                                    const std::set<std::string>& ids) {
    // Media stays only while its own campaign is allowed. Other results turn hidden when no
    // campaign is left, and a hidden result stays hidden here even when ids has entries.
    if (result.kind == Presentation::Kind::media) {
        return ids.contains(result.campaignID) ? result : Presentation::hidden();
    }
    return ids.empty() ? Presentation::hidden() : result;
}

} // namespace tessory::app
