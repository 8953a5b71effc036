/*
 * Turns plain snapshots of dashboard state into decisions: which services may run, whether the
 * dock picker closes, whether a card may be lit and which card is. Apart from the router these are
 * stateless functions of their arguments. The router remembers the last light, so its results
 * report changes rather than states. It does not consult workspaceAllowsCardLight itself, so a
 * caller has to combine the two.
 */
#include "Dashboard/cards/WorkspaceDashboardServices.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;

bool workspaceServicesVisible(const WorkspaceDashboardServiceFacts& facts) {
    return facts.panelVisible && facts.controlCentreTarget;
}

WorkspaceDashboardServices workspaceDashboardServices(const WorkspaceDashboardServiceFacts& facts) {
    const bool visible = workspaceServicesVisible(facts);
    // The three flags are filled by position, in the order applications, music, weather. They are
    // all bool, so a reordering of the struct's fields would compile and silently swap services.
    return {visible && facts.enabledModules.contains(WorkspaceModule::apps),
            visible && facts.enabledModules.contains(WorkspaceModule::music),
            visible && facts.enabledModules.contains(WorkspaceModule::weather)};
}

// Apart from the expansion, where any difference counts, only one direction of each change closes
// the picker. An arrangement that was already unlocked in `before` does not close it, nor does
// locking it again.
bool workspaceDockPickerCloses(const WorkspaceDockPickerFacts& before, const WorkspaceDockPickerFacts& after) {
    return before.acceptedExpandedModule != after.acceptedExpandedModule ||
           (before.showsAddButton && !after.showsAddButton) ||
           (!before.arrangementUnlocked && after.arrangementUnlocked) ||
           (!before.utilityActionsDisabled && after.utilityActionsDisabled) || (before.shown && !after.shown);
}

bool workspaceAllowsCardLight(const WorkspaceCardLightFacts& facts) {
    return !(facts.reduceMotion || facts.systemReduceMotion || facts.productReduceMotion || facts.reduceTransparency ||
             facts.utilityActionsDisabled || facts.arrangementUnlocked || facts.dragInFlight ||
             facts.fileDropTargeted || facts.noteEditing || facts.noteCreating);
}

bool workspaceCardContourContains(const foundation::WorkspaceRect& frame, foundation::WorkspacePoint point) {
    // The right and bottom edges are excluded, so cards that share an edge never both hold a
    // point. Written as a negated conjunction, the test also rejects NaN coordinates. A frame of
    // zero or negative size is rejected here too, before std::clamp could get a lower bound above
    // its upper one.
    if (!(point.x >= frame.x && point.x < frame.x + frame.width && point.y >= frame.y &&
          point.y < frame.y + frame.height)) {
        return false;
    }
    const double radius = std::min({kWorkspaceCardCornerRadius, frame.width / 2, frame.height / 2});
    // Distance from the inner rectangle the corners round off.
    const double innerX = std::clamp(point.x, frame.x + radius, frame.x + frame.width - radius);
    const double innerY = std::clamp(point.y, frame.y + radius, frame.y + frame.height - radius);
    const double dx = point.x - innerX;
    const double dy = point.y - innerY;
    // In a 100 by 60 card at the origin the radius is 18. Point (2, 2) clamps to (18, 18), and 256
    // + 256 = 512 exceeds 324, so it is outside; (6, 6) gives 288 and is inside. Away from the
    // corners at least one difference is 0.
    return dx * dx + dy * dy <= radius * radius;
}

bool WorkspaceCardLightRouter::track(foundation::WorkspacePoint point,
                                     const foundation::WorkspaceModuleMap<foundation::WorkspaceRect>& frames) {
    for (const auto module : foundation::allWorkspaceModules()) {
        const auto* frame = frames.find(module);
        if (frame == nullptr || !workspaceCardContourContains(*frame, point)) continue;
        // The first module in allWorkspaceModules order whose contour holds the point wins. The
        // location is relative to the card, so moving inside one card counts as a change, while a
        // card that moves along with the pointer does not.
        const Light next{module, {point.x - frame->x, point.y - frame->y}};
        if (light_ == next) return false;
        light_ = next;
        return true;
    }
    return clear();
}

bool WorkspaceCardLightRouter::clear() {
    const bool lit = light_.has_value();
    light_.reset();
    return lit;
}

} // namespace tessory::app
