// Packing one strip of cards (groups, demotion to compact and icon, the
// spare width shared by weight) and the uniform grid used when strips fail.

#include "TessoryFoundation/workspace/WorkspaceViewportSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessory::foundation {
namespace {

constexpr double kViewportPackingTolerance = 0.001;
constexpr double kViewportPackingInfinity = std::numeric_limits<double>::infinity();

using Presentation = WorkspaceViewportPlan::Presentation;

const WorkspaceGeometryDemand& demand(WorkspaceModule module) { return WorkspaceGeometryDemand::forModule(module); }

Presentation presentationOf(int heightClass) {
    switch (heightClass) {
    case 0:
        return Presentation::normal;
    case 1:
        return Presentation::compact;
    default:
        return Presentation::icon;
    }
}

} // namespace

// Builds one row of columns in five steps: group, reserve, demote, share the spare width, place.
// Returns nullopt when widths or heights cannot be met, which packingSearch() treats as a rejected
// candidate; a half-filled draft is dropped with it.
std::optional<WorkspaceViewportSolver::Draft>
WorkspaceViewportSolver::strip(const ModuleList& modules, const WorkspaceRect& rect, bool protectUser,
                               bool reservesPromotion, bool fitsCenteredPromotion) const {
    // An empty list fits only a rect of practically no width. Leaving here also keeps groups
    // non-empty for modules.back() and groups.size() - 1 below.
    if (modules.empty()) {
        if (rect.width <= kViewportPackingTolerance) return Draft{};
        return std::nullopt;
    }
    // Negated comparisons also turn away NaN sizes, not just zero and negative ones.
    if (!(rect.width > 0) || !(rect.height > 0)) return std::nullopt;
    const double stripHeight = rect.height;

    struct StripGroup {
        Group group;
        int heightClass = 0; // 0 normal, 1 compact, 2 icon
        double reserve = 0;
    };
    std::vector<StripGroup> groups;
    groups.reserve(modules.size());
    for (std::size_t index = 0; index < modules.size(); ++index) {
        const auto module = modules[index];
        StripGroup entry;
        // Neighbours share a column when both allow stacking and the strip holds both at normal
        // height plus a gap: 44 and 138 with a gap of 8 need 190. Pairing is greedy from the left,
        // so the first two of three such cards pair and the third stands alone.
        if (index + 1 < modules.size()) {
            const auto next = modules[index + 1];
            if (demand(module).allowsVerticalStack && demand(next).allowsVerticalStack &&
                stripHeight >= gap_ + normalHeight(module) + normalHeight(next)) {
                entry.group.modules = {module, next};
                entry.group.count = 2;
                entry.heightClass = stripHeight >= gap_ + normalHeight(module) + normalHeight(next) ? 0 : 1;
                groups.push_back(entry);
                ++index;
                continue;
            }
        }
        entry.group.modules = {module, module};
        entry.group.count = 1;
        const double normal = module == WorkspaceModule::notes ? demand(module).minimumNormalHeight : normalHeight(module);
        // Height alone sets the starting class; the demotion loop below can reduce the card
        // further to save width.
        if (stripHeight >= normal)
            entry.heightClass = 0;
        else if (stripHeight >= demand(module).minimumCompactHeight)
            entry.heightClass = 1;
        else
            entry.heightClass = 2;
        groups.push_back(entry);
    }

    // Stacked cards share one column, so the wider minimum counts. The class is a parameter
    // because the demotion step prices classes the group does not have yet.
    const auto groupWidthIn = [&](const Group& group, int heightClass) {
        double width = 0;
        for (auto module : group) width = std::max(width, cardMinimum(module, presentationOf(heightClass), fitsCenteredPromotion));
        return width;
    };

    // The rail is taken off only when the strip touches both viewport edges. The floor of 1 keeps
    // usable positive if the rail is wider than the strip.
    const bool fullWidth = rect.minX() == bounds_.minX() && rect.maxX() == bounds_.maxX();
    const double rail = layout_.compactAppEntry && fullWidth ? layout_.dashboardRailSpaceRecovered : 0;
    const double usable = std::max(rect.width - rail, 1.0);

    // Holds room for a promotion beside pinned notes. It is granted only if every group still fits
    // at its current class, so a reserve never forces a demotion.
    if (reservesPromotion && reserveFlag_ && layout_.pinsNotesToTrailingEdge && rect.maxX() == bounds_.maxX() &&
        stripHeight >= 180 && modules.back() == WorkspaceModule::notes) {
        double sum = 0;
        for (const auto& entry : groups) sum += groupWidthIn(entry.group, entry.heightClass);
        // One gap per group: those between the groups plus one before the promotion. Minima of 500
        // in three groups, a gap of 8 and a promotion of 160 need 684.
        if (usable >= promotionMinimum_ + sum + gap_ * static_cast<double>(groups.size()))
            groups.back().reserve = gap_ + promotionMinimum_;
    }

    const auto requiredWidth = [&] {
        double sum = 0;
        for (const auto& entry : groups) sum += groupWidthIn(entry.group, entry.heightClass) + entry.reserve;
        return sum + gap_ * static_cast<double>(groups.size() - 1);
    };

    // Cards go compact first and to icon only if that is not enough; the second pass takes normal
    // and compact groups alike. With protectUser, a group holding the user card keeps the class
    // its height gave it.
    for (int target : {1, 2}) {
        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < groups.size(); ++index) {
            const auto& entry = groups[index];
            if (entry.heightClass == 2) continue;
            if (target == 1 && entry.heightClass != 0) continue;
            if (protectUser && entry.group.contains(WorkspaceModule::user)) continue;
            candidates.push_back(index);
        }
        if (candidates.empty()) continue;
        const double need = requiredWidth() - usable;
        std::vector<double> saving(groups.size(), 0);
        for (auto index : candidates) {
            const auto& entry = groups[index];
            saving[index] = groupWidthIn(entry.group, entry.heightClass) + entry.reserve - groupWidthIn(entry.group, target);
        }
        // Groups that cover the whole shortage alone come first, accounts last among them, then
        // larger savings, then list order. For a shortage of 50 and savings of 30, 90 (accounts)
        // and 60, the order is 60, 90, 30. Demoting the 60 is enough, and because the loop below
        // measures again before each step, the other two stay as they are.
        std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
            const bool aCovers = saving[a] >= need, bCovers = saving[b] >= need;
            if (aCovers != bCovers) return aCovers;
            if (aCovers) {
                const bool aAccounts = groups[a].group.contains(WorkspaceModule::accounts);
                const bool bAccounts = groups[b].group.contains(WorkspaceModule::accounts);
                if (aAccounts != bAccounts) return !aAccounts;
            }
            if (saving[a] != saving[b]) return saving[a] > saving[b];
            return a < b;
        });
        for (auto index : candidates)
            if (usable + kViewportPackingTolerance < requiredWidth()) groups[index].heightClass = target;
    }

    // The limit is rect.width, not usable, so a row that only reaches into the rail is accepted;
    // extra is then 0.
    const double required = requiredWidth();
    if (required > rect.width + kViewportPackingTolerance) return std::nullopt;

    // Spare width, shared by weight; a group whose content has a natural width
    // takes no more than that width plus its insets.
    const double extra = std::max(usable - required, 0.0);
    const std::size_t count = groups.size();
    std::vector<double> weight(count), cap(count, kViewportPackingInfinity), share(count, 0);
    std::vector<bool> capped(count, false);
    for (std::size_t index = 0; index < count; ++index) {
        const auto& group = groups[index].group;
        for (auto module : group) weight[index] = std::max(weight[index], demand(module).preferredWidthWeight);
        const bool launcherPair = group.contains(WorkspaceModule::apps) && group.contains(WorkspaceModule::plugins);
        if (group.count == 1 || launcherPair) {
            std::optional<double> largest;
            for (auto module : group)
                if (auto width = contentWidth(module)) largest = std::max(largest.value_or(*width), *width);
            if (largest) {
                capped[index] = true;
                // The cap is growth beyond the width the group already has. Four accounts have a
                // content width of 310; if the card's minimum is also 310, it may grow by 28.
                cap[index] = std::max(*largest + 28 - (groupWidthIn(group, groups[index].heightClass) + groups[index].reserve), 0.0);
            }
        }
    }
    // When every group is capped, leftover spare width would have no owner, so the first group
    // with apps takes it. With extra 100 and two caps of 28, the apps cap becomes 100 - 56 + 28 =
    // 72.
    if (std::all_of(capped.begin(), capped.end(), [](bool value) { return value; })) {
        double caps = 0;
        for (auto value : cap) caps += value;
        if (extra > caps) {
            for (std::size_t index = 0; index < count; ++index)
                if (groups[index].group.contains(WorkspaceModule::apps)) {
                    cap[index] = extra - caps + cap[index];
                    break;
                }
        }
    }
    {
        std::vector<bool> active(count, true);
        std::size_t activeCount = count;
        double remaining = extra;
        // Each round splits the remaining width by weight, fixes groups that would exceed their
        // cap at that cap, and splits the rest again. With extra 100, weights 1, 1, 2 and a cap of
        // 10 on the first, round one offers 25, 25, 50; the first keeps 10 and the others get 30
        // and 60.
        while (activeCount > 0) {
            double total = 0;
            for (std::size_t index = 0; index < count; ++index)
                if (active[index]) total += weight[index];
            std::vector<std::size_t> over;
            for (std::size_t index = 0; index < count; ++index)
                if (active[index] && capped[index] && cap[index] < remaining * weight[index] / total) over.push_back(index);
            // If all active groups are over their caps, no other group can take the excess, so the
            // caps are ignored and the row still fills.
            if (over.empty() || over.size() == activeCount) {
                for (std::size_t index = 0; index < count; ++index)
                    if (active[index]) share[index] = remaining * weight[index] / total;
                break;
            }
            for (auto index : over) {
                share[index] = cap[index];
                remaining -= cap[index];
                active[index] = false;
                --activeCount;
            }
        }
    }

    Draft draft;
    Row row;
    row.rect = rect;
    double x = rect.minX();
    for (std::size_t index = 0; index < count; ++index) {
        auto& entry = groups[index];
        const bool last = index + 1 == count;
        // The last column runs to rect.maxX(), absorbing rounding and the rail. pinnedNotesRect()
        // depends on this when it compares the notes card with the viewport's edge.
        const double width =
            last ? rect.maxX() - x : groupWidthIn(entry.group, entry.heightClass) + entry.reserve + share[index];
        const WorkspaceRect column{x, rect.minY(), width, stripHeight};
        const auto presentation = presentationOf(entry.heightClass);
        if (entry.group.count == 1) {
            const auto module = entry.group.modules[0];
            // A low strip can fail even as icon: an icon needs 52, so a strip 45 high is rejected
            // here.
            if (minimum(module, presentation, false).height > stripHeight + kViewportPackingTolerance) return std::nullopt;
            draft.frames.set(module, column);
        } else {
            const auto top = entry.group.modules[0], bottom = entry.group.modules[1];
            const double topMinimum = minimum(top, presentation, false).height;
            const double bottomMinimum = minimum(bottom, presentation, false).height;
            const double available = stripHeight - gap_;
            if (topMinimum + bottomMinimum > available + kViewportPackingTolerance) return std::nullopt;
            // With compactAppEntry, apps on top gets just its minimum; another top card takes all
            // that the bottom minimum leaves. Otherwise the split is even unless a minimum
            // prevents it: 300 available with minima of 120 and 180 gives 120 and 180.
            double topHeight;
            if (layout_.compactAppEntry)
                topHeight = top == WorkspaceModule::apps ? topMinimum : available - bottomMinimum;
            else
                topHeight = std::max(topMinimum, std::min(available - bottomMinimum, available / 2));
            draft.frames.set(top, {x, rect.minY(), width, topHeight});
            const double bottomY = rect.minY() + topHeight + gap_;
            draft.frames.set(bottom, {x, bottomY, width, rect.maxY() - bottomY});
        }
        for (auto module : entry.group) draft.presentations.set(module, presentation);
        entry.group.rect = column;
        // run() finds the cards beside a promotion through these rows, and bandWeight() sums over
        // their groups, so frames alone would not be enough.
        row.groups.push_back(entry.group);
        x += width + gap_;
    }
    draft.rows.push_back(std::move(row));
    return draft;
}

// Yields a draft for any list. The first loop scores column counts and the second places cards
// with the winner; both compute cell widths the same way and must stay in step, or the score would
// describe a different grid.
WorkspaceViewportSolver::Draft WorkspaceViewportSolver::grid(const ModuleList& modules, const WorkspaceRect& rect) const {
    if (modules.empty()) return Draft{};
    const std::size_t count = modules.size();
    // Largest column count that leaves each cell at least 1 wide: a gap of 8 and a width of 100
    // give 108 / 9 = 12. The comparison with count comes before the cast because converting a
    // double too large for size_t is undefined.
    const double rawColumns = std::floor(std::max((gap_ + rect.width) / (gap_ + 1), 0.0));
    const std::size_t maximumColumns =
        std::clamp<std::size_t>(rawColumns >= static_cast<double>(count) ? count : static_cast<std::size_t>(rawColumns), 1, count);

    struct Layout {
        std::size_t columns = 1;
        double rowHeight = 0;
        double rowGap = 0;
    };
    std::optional<Layout> best;
    double bestScore = kViewportPackingInfinity;
    for (std::size_t columns = 1; columns <= maximumColumns; ++columns) {
        const std::size_t rows = (count + columns - 1) / columns;
        // The gap shrinks before a row drops below 1: a height of 10 with three rows and a gap of
        // 8 gives gaps of 3.5 and rows 1 high.
        double rowGap = (rect.height - static_cast<double>(rows)) / static_cast<double>(std::max<std::size_t>(rows - 1, 1));
        rowGap = std::min(rowGap, gap_);
        if (rowGap < 0) rowGap = 0;
        const double rowHeight = std::max((rect.height - rowGap * static_cast<double>(rows - 1)) / static_cast<double>(rows), 0.0);
        int icons = 0, violations = 0;
        double smallest = kViewportPackingInfinity;
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t rowIndex = index / columns;
            // A short last row divides the full width among fewer cells, so its cards are wider.
            const std::size_t inRow = std::min(columns, count - rowIndex * columns);
            const double cellWidth = std::max((rect.width - gap_ * static_cast<double>(inRow - 1)) / static_cast<double>(inRow), 0.0);
            smallest = std::min({smallest, cellWidth, rowHeight});
            const auto module = modules[index];
            WorkspaceSize needed;
            // The user card is not reduced, so a cell below its normal size is a violation. Other
            // cards fall to icon first.
            if (module == WorkspaceModule::user) {
                needed = {contentWidth(module).value_or(demand(module).minimumNormalWidth), demand(module).minimumNormalHeight};
            } else if (cellWidth >= demand(module).minimumCompactWidth && rowHeight >= demand(module).minimumCompactHeight) {
                needed = {demand(module).minimumCompactWidth, demand(module).minimumCompactHeight};
            } else {
                needed = {WorkspaceViewportPlan::iconMinimum, WorkspaceViewportPlan::iconMinimum};
                ++icons;
            }
            if (cellWidth < needed.width || rowHeight < needed.height) ++violations;
        }
        // Lower is better. One violation weighs as much as a hundred icons, and the smallest cell
        // edge decides between equals. Two icons with an edge of 60 score 1940; one icon with an
        // edge of 30 scores 970 and wins.
        const double score = icons * 1000.0 + violations * 100000.0 - smallest;
        if (score < bestScore) {
            bestScore = score;
            best = Layout{columns, rowHeight, rowGap};
        }
    }
    if (!best) best = Layout{1, 0, 0};

    Draft draft;
    const std::size_t columns = best->columns;
    const std::size_t rows = (count + columns - 1) / columns;
    for (std::size_t rowIndex = 0; rowIndex < rows; ++rowIndex) {
        Row row;
        const double y = rect.minY() + (best->rowHeight + best->rowGap) * static_cast<double>(rowIndex);
        row.rect = {rect.minX(), y, rect.width, best->rowHeight};
        const std::size_t first = rowIndex * columns;
        const std::size_t inRow = std::min(columns, count - first);
        const double cellWidth = std::max((rect.width - gap_ * static_cast<double>(inRow - 1)) / static_cast<double>(inRow), 0.0);
        for (std::size_t cell = 0; cell < inRow; ++cell) {
            const auto module = modules[first + cell];
            const WorkspaceRect frame{rect.minX() + (gap_ + cellWidth) * static_cast<double>(cell), y, cellWidth, best->rowHeight};
            // Cards other than user are at most compact here, however large the cell, so run()
            // does not report Mode::normal for a grid that holds one.
            Presentation presentation = Presentation::normal;
            if (module != WorkspaceModule::user)
                presentation = cellWidth >= demand(module).minimumCompactWidth && best->rowHeight >= demand(module).minimumCompactHeight
                                   ? Presentation::compact
                                   : Presentation::icon;
            draft.frames.set(module, frame);
            draft.presentations.set(module, presentation);
            Group group;
            group.modules = {module, module};
            group.count = 1;
            group.rect = frame;
            row.groups.push_back(group);
        }
        draft.rows.push_back(std::move(row));
    }
    return draft;
}

} // namespace tessory::foundation
