/*
 * Computes the frame of a full module card and the sizes inside it, as plain arithmetic without
 * stored state. `workspaceCardFrame` comes first: it picks the title row, the actions' place, the
 * paddings and the body kind from the module and its expansion. The body height, content height
 * and notice width functions then take that frame, so they follow its choices instead of testing
 * the module again. The two music functions stand apart and need only sizes and row facts.
 */
#include "Dashboard/cards/WorkspaceCardFrame.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;

// Modules whose collapsed card has no title row, so that any actions have to lie over the body.
bool cornerModule(WorkspaceModule module) {
    switch (module) {
    case WorkspaceModule::user:
    case WorkspaceModule::music:
    case WorkspaceModule::weather:
    case WorkspaceModule::files:
    case WorkspaceModule::clipboard: return true;
    default: return false;
    }
}

double expandedMinimum(WorkspaceModule module) {
    switch (module) {
    case WorkspaceModule::user: return 620;
    case WorkspaceModule::music: return 360;
    case WorkspaceModule::weather:
    case WorkspaceModule::apps: return 420;
    default: return 0;
    }
}

} // namespace

WorkspaceCardFrame workspaceCardFrame(WorkspaceModule module, const WorkspaceCardFrameFacts& facts) {
    WorkspaceCardFrame frame;
    // The branch order matters: headed modules keep their heading when expanded, and accounts
    // never get a title row, so both must be settled before the general expanded case.
    const bool headed = module == WorkspaceModule::notes || module == WorkspaceModule::apps ||
                        module == WorkspaceModule::plugins;
    if (headed) {
        frame.titleRow = WorkspaceCardTitleRow::heading;
        frame.titleRowHeight = 16;
        frame.actions = WorkspaceCardActionsPlace::titleRow;
    } else if (module == WorkspaceModule::accounts) {
        // The accounts carry their actions (only the collapse, expanded) in
        // their own header row; collapsed they have none.
        frame.actions = facts.expanded ? WorkspaceCardActionsPlace::accountsHeader : WorkspaceCardActionsPlace::none;
    } else if (facts.expanded) {
        frame.titleRow = WorkspaceCardTitleRow::actions;
        frame.titleRowHeight = 18;
        frame.actions = WorkspaceCardActionsPlace::titleRow;
    } else if (cornerModule(module)) {
        frame.actions = WorkspaceCardActionsPlace::bodyCorner;
    }

    // Drives both the card's padding and the gap under the accounts header, so the two grow
    // together: 6 and 6, or 3 and 4 when collapsed with a known item count.
    const bool largerAccountSpacing = facts.expanded || facts.accountItemCountAbsent;
    switch (module) {
    case WorkspaceModule::apps:
    case WorkspaceModule::plugins: frame.verticalPadding = 6; break;
    case WorkspaceModule::accounts: frame.verticalPadding = largerAccountSpacing ? 6 : 3; break;
    default: frame.verticalPadding = 10; break;
    }

    // Only these two collapsed cards push their content below the corner actions. Other corner
    // modules let the actions overlap the body, and `workspaceCardNoticeTextWidth` narrows the
    // notice text for them.
    frame.topInset =
        !facts.expanded && (module == WorkspaceModule::files || module == WorkspaceModule::clipboard) ? 18 : 0;

    if (module == WorkspaceModule::accounts) {
        frame.body = WorkspaceCardBodyKind::accountsSplit;
        frame.accountsSpacing = largerAccountSpacing ? 6 : 4;
    } else if (module == WorkspaceModule::notes && !facts.expanded) {
        frame.body = WorkspaceCardBodyKind::fixed;
    } else {
        frame.body = WorkspaceCardBodyKind::scrolling;
    }
    frame.minimumContentHeight = facts.expanded ? expandedMinimum(module) : 0;
    frame.measuresContent = module == WorkspaceModule::notes;
    return frame;
}

// Collapsed files in a region of 100 have an inset of 18, so available and content are 82 and
// scrolled is 100. An expanded user card in 400 gets content 620 and scrolls. A region smaller
// than the inset gives available 0, not a negative height.
WorkspaceCardBodyHeights workspaceCardBodyHeights(const WorkspaceCardFrame& frame, double regionHeight) {
    WorkspaceCardBodyHeights heights;
    heights.available = std::max(regionHeight - frame.topInset, 0.0);
    heights.content = std::max(heights.available, frame.minimumContentHeight);
    heights.accountsContent =
        std::max(heights.available - WorkspaceCardFrame::kAccountsHeaderHeight - frame.accountsSpacing, 0.0);
    heights.scrolled = frame.topInset + heights.content;
    return heights;
}

double workspaceCardContentHeight(WorkspaceModule, const WorkspaceCardFrame& frame, double available,
                                  std::optional<double> natural) noexcept {
    const double room = std::max(available, 0.0);
    double minimum = frame.minimumContentHeight;
    // Collapsed notes also set `measuresContent`, but their fixed body fails the last test, so a
    // measurement cannot stretch them past the room. A negative or NaN measurement is ignored too.
    // With 300 available, a natural height of 450 gives 450, while 200 gives 300.
    if (frame.measuresContent && natural && *natural >= 0 &&
        frame.body == WorkspaceCardBodyKind::scrolling) {
        // The expanded notes take at least the least their rows and browser
        // need, not exactly the body's room: framed to the room alone, a
        // kept draft, a notice line and the browser at its least ran past
        // the card's foot, the chosen note's Edit and Delete (or the
        // editor's Cancel editing and Save) cut off under it with no scroll
        // to reach them. The card scrolls through them instead.
        minimum = std::max(minimum, *natural);
    }
    return std::max(room, minimum);
}

WorkspaceMusicDetailHeights workspaceMusicDetailHeights(double room, double fixedRows, int shownRows,
                                                        bool listShown) noexcept {
    WorkspaceMusicDetailHeights heights;
    // Gaps lie between rows, so 4 rows have 3 gaps, 36 in total; zero rows must not yield a
    // negative gap. With `fixedRows` 120 and room 400, fixed is 156, the list gets 244 and the
    // least height is 262 with the list shown, 156 without.
    const double spacing = WorkspaceMusicDetailHeights::kSpacing * std::max(shownRows - 1, 0);
    const double fixed = std::max(fixedRows, 0.0) + spacing;
    heights.list = std::max(room - fixed, WorkspaceMusicDetailHeights::kLeastList);
    heights.least = fixed + (listShown ? WorkspaceMusicDetailHeights::kLeastList : 0);
    return heights;
}

WorkspaceMusicBodyLayout workspaceMusicBodyLayout(double width, double height) {
    WorkspaceMusicBodyLayout layout;
    // The floors of 1 keep both sides positive in an empty room. At 400 by 150, the height caps
    // the artwork at 150 instead of 168, leaving a column of 240: one row, play size 42. At 300 by
    // 200, the artwork is 126 and the column 164, so the play size is 36.
    layout.artworkSide = std::min(std::max(width * 0.42, 1.0), std::max(height, 1.0));
    layout.columnWidth = std::max(width - layout.artworkSide - 10, 1.0);
    layout.controlsInOneRow = layout.columnWidth >= WorkspaceMusicBodyLayout::kOneRowColumn;
    layout.playSize = layout.controlsInOneRow                                            ? 42
                      : layout.columnWidth >= WorkspaceMusicBodyLayout::kMiddlePlayColumn ? 36
                                                                                          : 28;
    layout.skipSymbol = 0.55 * layout.playSize;
    layout.skipFeedback = 0.6 * layout.playSize;
    return layout;
}

double workspaceCardNoticeTextWidth(const WorkspaceCardFrame& frame, double bodyWidth, double actionsWidth) noexcept {
    // A non-finite body width counts as 0. A missing or unmeasured actions width leaves the text
    // the full width; otherwise actions 20 wide in a body of 300 leave 276.
    const double width = std::isfinite(bodyWidth) ? std::max(bodyWidth, 0.0) : 0.0;
    if (frame.actions != WorkspaceCardActionsPlace::bodyCorner || !std::isfinite(actionsWidth) || actionsWidth <= 0)
        return width;
    return std::max(width - actionsWidth - 4, 0.0);
}

} // namespace tessory::app
