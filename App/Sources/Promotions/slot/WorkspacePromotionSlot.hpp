#pragma once
// The promotion slot's decisions, as pure functions the slot's view model
// calls: which of the four slots a size and language pick, how large the
// artwork is drawn, what the slot shows before and after an answer, how an
// accepted catalogue changes what is shown, and which load of a visit moves
// the campaign rotation on. Thread-safe: values and pure functions.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include <optional>
#include <set>
#include <string>

namespace tessory::app {

struct WorkspacePromotionSlot {
    using Presentation = WorkspaceAdvertisementStore::Presentation;

    // Narrow when the width is below 360 or below twice the height.
    static AdvertisementSlot slotFor(double width, double height, bool english) noexcept;

    struct ArtworkSize {
        double width = 0;
        double height = 0;
        friend bool operator==(const ArtworkSize&, const ArtworkSize&) = default;
    };
    // The largest 4:1 (wide) or 3:2 (narrow) rectangle that fits the area.
    static ArtworkSize artworkSize(double width, double height, AdvertisementSlot slot) noexcept;

    // The slot's button takes a tap only inside its rounded rectangle (corner
    // radius 12, edges included): a press in a corner past the rounding
    // misses it. An empty area takes none.
    static constexpr double tapCornerRadius = 12;
    static bool tapShapeContains(double width, double height, double x, double y) noexcept;

    // What the slot draws: nothing until an answer for this very slot came.
    static Presentation shown(const Presentation& result, const std::optional<AdvertisementSlot>& resultSlot,
                              AdvertisementSlot slot);

    // The result after the store accepted a catalogue allowing `ids`.
    static Presentation afterAcceptedCatalogue(const Presentation& result, const std::set<std::string>& ids);

    // A visit of the workspace: begins when loading starts while the panel
    // admits interaction, ends when loading runs while it does not. Only the
    // first load of a visit may move the rotation on.
    class Visit {
    public:
        // Nothing when nothing may be loaded; else whether the load advances.
        std::optional<bool> start(bool interactionAdmitted) noexcept {
            if (!interactionAdmitted) {
                visible_ = false;
                return std::nullopt;
            }
            const bool wasVisible = visible_;
            visible_ = true;
            return !wasVisible;
        }
        bool underWay() const noexcept { return visible_; }

    private:
        bool visible_ = false;
    };
};

} // namespace tessory::app
