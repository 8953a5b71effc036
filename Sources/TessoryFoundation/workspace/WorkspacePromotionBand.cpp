// The promotion band: beside the narrowed notes card, centred under the
// panel's middle, or in a band of its own below the modules when an
// expansion needs the room.

#include "TessoryFoundation/workspace/WorkspacePromotionGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportSolver.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::foundation {
namespace {

// Absorbs floating-point rounding when edges are compared.
constexpr double kTolerance = 0.001;
using Presentation = WorkspaceViewportPlan::Presentation;

} // namespace

namespace promotion_band {

// Shrinks notes towards its right edge and offers the freed left part as a band. It refuses notes
// already narrower than the target or not flush with the bounds. Notes from 500 to 1000, cut to
// 300 with a gap of 12, starts at 700 and frees 188. If that is too narrow or too low, the
// narrowed notes are still returned, without a band.
std::optional<NotesNarrowing> narrowPinnedNotes(const WorkspaceRect& notes, double boundsMaxX, double notesWidth,
                                                double gap, double promotionMinimum) noexcept {
    if (!(notesWidth <= notes.absoluteWidth()) || !(std::fabs(notes.maxX() - boundsMaxX) < kTolerance))
        return std::nullopt;
    NotesNarrowing result{{boundsMaxX - notesWidth, notes.minY(), notesWidth, notes.absoluteHeight()}, std::nullopt};
    const double free = result.notes.minX() - notes.minX() - gap;
    if (free >= promotionMinimum && result.notes.absoluteHeight() >= minimumHeight)
        result.band = WorkspaceRect{notes.minX(), result.notes.minY(), free, result.notes.absoluteHeight()};
    return result;
}

// Uses the wide ratio from max(2 * height, 360) upwards, so the result can jump: at height 200, a
// width of 400 stays 400, while 390 shrinks to 300.
double aspectWidth(double width, double height) noexcept {
    const bool wide = 2 * height >= 360 ? width >= 2 * height : width >= 360;
    return wide ? std::min(width, 4 * height) : std::min(width, 1.5 * height);
}

std::optional<SeparateHeights> separateHeights(double earlyBandHeight, double viewportHeight, double gap,
                                               double modulesMinimum) noexcept {
    // The band takes half its earlier height within fixed limits, and the modules get the rest.
    // Band, gap and modules add up to the viewport height exactly.
    const double band = std::clamp(earlyBandHeight * 0.5, separateMinimumHeight, separateMaximumHeight);
    const double modules = viewportHeight - band - gap;
    if (!(modules >= modulesMinimum)) return std::nullopt;
    return SeparateHeights{band, modules};
}

} // namespace promotion_band

std::optional<WorkspaceRect> WorkspaceViewportSolver::placePromotion(Draft& draft) const {
    // The centred route is final: when it finds no place, the narrowing below is not tried.
    if (layout_.inlineChatGPTPlugins && layout_.centersDashboardPromotion) return centerPromotion(draft);
    if (!layout_.pinsNotesToTrailingEdge) return std::nullopt;
    const auto* notes = draft.frames.find(WorkspaceModule::notes);
    const auto* presentation = draft.presentations.find(WorkspaceModule::notes);
    if (!notes || !presentation || *presentation != Presentation::normal) return std::nullopt;
    const auto narrowing =
        promotion_band::narrowPinnedNotes(*notes, bounds_.maxX(), notesWidth_, gap_, promotionMinimum_);
    if (!narrowing) return std::nullopt;
    // Applied even when no band results, so the draft can change although nullopt is returned.
    draft.frames.set(WorkspaceModule::notes, narrowing->notes);
    return narrowing->band;
}

// The room between the pinned notes card and its neighbour in the same rows,
// when a card expanded and left one that nothing covers.
std::optional<WorkspaceRect> WorkspaceViewportSolver::roomBesidePinnedNotes(const Draft& draft) const {
    if (!layout_.pinsNotesToTrailingEdge) return std::nullopt;
    const auto* notes = draft.frames.find(WorkspaceModule::notes);
    const auto* presentation = draft.presentations.find(WorkspaceModule::notes);
    if (!notes || !presentation || *presentation != Presentation::normal) return std::nullopt;
    // Starts at the bounds and moves right past each neighbour. A card ending at 400 with a gap of
    // 12 and notes starting at 700 leaves a room from 412 to 688.
    double left = bounds_.minX();
    for (auto module : draft.frames.keys().members()) {
        if (module == WorkspaceModule::notes) continue;
        const WorkspaceRect frame = *draft.frames.find(module);
        // The tolerance keeps cards that merely touch the top or bottom edge of notes from
        // counting as neighbours.
        const bool besideNotes =
            frame.maxY() > notes->minY() + kTolerance && frame.minY() < notes->maxY() - kTolerance;
        if (besideNotes && frame.minX() < notes->minX()) left = std::max(left, frame.maxX() + gap_);
    }
    const WorkspaceRect room{left, notes->minY(), notes->minX() - gap_ - left, notes->absoluteHeight()};
    if (!(room.width > kTolerance)) return std::nullopt;
    // The left edge came only from cards starting left of notes within its rows, so the finished
    // room is tested against every frame.
    for (auto module : draft.frames.keys().members())
        if (draft.frames.find(module)->intersects(room)) return std::nullopt;
    return room;
}

// An expansion that keeps no band can leave the room the band had, between
// the pinned notes card and its neighbour, empty: the band takes it again
// rather than leaving a hole in the mosaic; a room the band cannot use (too
// narrow or too low for it, or no band allowed) goes back to notes, which
// then reaches its neighbour.
std::optional<WorkspaceRect> WorkspaceViewportSolver::fillBesidePinnedNotes(Draft& draft, bool bandAllowed) const {
    const auto room = roomBesidePinnedNotes(draft);
    if (!room) return std::nullopt;
    // Here the draft stays as it is; the caller gets the room as the band.
    if (bandAllowed && room->width >= promotionMinimum_ && room->height >= promotion_band::minimumHeight) return room;
    // Copied because the slot is overwritten next. The right edge stays put: notes from 700 to
    // 1000 with a room starting at 412 becomes 588 wide.
    const WorkspaceRect notes = *draft.frames.find(WorkspaceModule::notes);
    draft.frames.set(WorkspaceModule::notes,
                     WorkspaceRect{room->minX(), notes.minY(), notes.maxX() - room->minX(), notes.absoluteHeight()});
    return std::nullopt;
}

// Gives the least width one side of a centred band needs. Cards within a group share its width, so
// the widest minimum counts; a module without a presentation is measured as normal.
double WorkspaceViewportSolver::sideMinimum(const Draft& draft, const std::vector<Group>& groups,
                                            bool fitsCenteredPromotion) const {
    double total = 0;
    for (const auto& group : groups) {
        double largest = 0;
        for (auto module : group) {
            const auto* presentation = draft.presentations.find(module);
            largest = std::max(largest, cardMinimum(module, presentation ? *presentation : Presentation::normal,
                                                    fitsCenteredPromotion));
        }
        // Each group brings a gap, the one nearest the band included: minimums of 200 and 128 with
        // gaps of 12 need 352. No groups need 0.
        total += largest + gap_;
    }
    return total;
}

// Splits the last row around the panel's middle and lays out both sides again. It requires normal
// notes, flush right and alone in the row's last group. The draft is written only once a split has
// won, so a failure leaves it unchanged.
std::optional<WorkspaceRect> WorkspaceViewportSolver::centerPromotion(Draft& draft) const {
    if (!layout_.pinsNotesToTrailingEdge || draft.rows.empty()) return std::nullopt;
    const auto* notes = draft.frames.find(WorkspaceModule::notes);
    const auto* presentation = draft.presentations.find(WorkspaceModule::notes);
    if (!notes || !presentation || *presentation != Presentation::normal) return std::nullopt;
    const WorkspaceRect frame = *notes;
    if (!(notesWidth_ <= frame.absoluteWidth()) || !(std::fabs(frame.maxX() - bounds_.maxX()) < kTolerance))
        return std::nullopt;
    const Row row = draft.rows.back();
    const double h = row.rect.absoluteHeight();
    if (!promotion_band::rowHoldsCenteredBand(h) || row.groups.empty()) return std::nullopt;
    const auto& lastGroup = row.groups.back();
    if (lastGroup.count != 1 || lastGroup.modules[0] != WorkspaceModule::notes) return std::nullopt;

    // Subtracting the padding moves the middle into content coordinates: a panel of 1000 with
    // padding 7 gives 518 - 7 = 511.
    const double centre = (layout_.panelWidth + 36) * 0.5 - layout_.horizontalPadding();
    // The width notes would release if narrowed to its target, as in narrowPinnedNotes.
    const double free = (bounds_.maxX() - notesWidth_) - frame.minX() - gap_;
    double largest;
    // Aims for the narrowest wide band, or the minimum if the released width can't hold it: at
    // height 200 that takes 400 of free width.
    if (2 * h >= 360)
        largest = free >= 2 * h ? 2 * h : promotionMinimum_;
    else
        largest = free >= 360 ? 360 : promotionMinimum_;
    const double half = largest / 2;

    struct Best {
        double stepWidth;
        WorkspaceRect band;
        std::optional<Draft> left;
        Draft right;
    };
    std::optional<Best> best;
    const std::size_t groupCount = row.groups.size();
    // The left side keeps at least one group unless notes is the only one. The split stays below
    // the group count, so notes is always on the right.
    const std::size_t firstSplit = groupCount == 1 ? 0 : 1;
    for (std::size_t split = firstSplit; split < std::max<std::size_t>(groupCount, 1); ++split) {
        const std::vector<Group> left(row.groups.begin(), row.groups.begin() + static_cast<std::ptrdiff_t>(split));
        const std::vector<Group> right(row.groups.begin() + static_cast<std::ptrdiff_t>(split), row.groups.end());
        // The band grows equally both ways from the centre, so the tighter side decides: 299 on
        // the left and 165 on the right allow a band of 330.
        const double room = std::min(centre - row.rect.minX() - sideMinimum(draft, left, false),
                                     row.rect.maxX() - centre - sideMinimum(draft, right, false));
        // A second estimate with the centred minimums, capped at half the target width. It counts
        // only when notes could release enough room for a band.
        const double roomCentered = std::min({centre - row.rect.minX() - sideMinimum(draft, left, true),
                                              row.rect.maxX() - centre - sideMinimum(draft, right, true), half});
        const double stepWidth = 2 * (free >= promotionMinimum_ ? std::max(room, roomCentered) : room);
        // Only a strictly larger step replaces the best, so the earlier split wins a tie.
        if (!(stepWidth >= promotionMinimum_) || (best && !(stepWidth > best->stepWidth))) continue;
        const double width = promotion_band::aspectWidth(stepWidth, h);
        // Checked again because the aspect limit can shrink a step that passed.
        if (width < promotionMinimum_) continue;
        const WorkspaceRect band{centre - width / 2, row.rect.minY(), width, h};
        // True when the ordinary minimums can't make room for this width; the strips must then be
        // laid out with the centred ones.
        const bool fitsCentered = room < width / 2;
        const auto modulesOf = [](const std::vector<Group>& groups) {
            ModuleList modules;
            for (const auto& group : groups)
                for (auto module : group) modules.push_back(module);
            return modules;
        };
        std::optional<Draft> leftStrip;
        if (!left.empty()) {
            leftStrip = strip(modulesOf(left), {row.rect.minX(), row.rect.minY(), band.minX() - gap_ - row.rect.minX(), h},
                              true, false, fitsCentered);
            if (!leftStrip) continue;
        }
        auto rightStrip = strip(modulesOf(right), {band.maxX() + gap_, row.rect.minY(), row.rect.maxX() - band.maxX() - gap_, h},
                                true, false, fitsCentered);
        if (!rightStrip) continue;
        // A split is dropped if any card would change its presentation, so the draft's
        // presentations stay valid when only frames are copied back below.
        bool kept = true;
        for (const Draft* side : {leftStrip ? &*leftStrip : nullptr, &*rightStrip}) {
            if (!side) continue;
            for (auto module : side->presentations.keys().members()) {
                const auto* before = draft.presentations.find(module);
                if (!before || *before != *side->presentations.find(module)) kept = false;
            }
        }
        if (!kept) continue;
        best = Best{stepWidth, band, std::move(leftStrip), std::move(*rightStrip)};
    }
    if (!best) return std::nullopt;
    for (const Draft* side : {best->left ? &*best->left : nullptr, &best->right}) {
        if (!side) continue;
        for (auto module : side->frames.keys().members()) draft.frames.set(module, *side->frames.find(module));
    }
    return best->band;
}

// Gives the band its own strip under the modules, at the cost of their height. The current draft
// is not touched; the result carries a complete new plan.
std::optional<WorkspaceViewportSolver::SeparateBand>
WorkspaceViewportSolver::fitSeparatePromotionBand(const WorkspaceRect& overview) const {
    const auto heights = promotion_band::separateHeights(overview.absoluteHeight(), height_, gap_,
                                                         WorkspaceViewportPlan::detailMinimum);
    if (!heights) return std::nullopt;
    const double bandHeight = heights->band;
    const double modulesHeight = heights->modules;
    const double centre = (layout_.panelWidth + 36) * 0.5 - layout_.horizontalPadding();
    // Twice the shorter distance from the centre to a content edge keeps the band centred and
    // inside: content 988 with centre 511 allows 954 before the other limits.
    const double width = promotion_band::aspectWidth(
        std::min(2 * std::min(contentWidth_ - centre, centre), overview.absoluteWidth()), bandHeight);
    if (width < promotionMinimum_) return std::nullopt;
    // The modules are solved afresh at the reduced height, and the plan is accepted only if the
    // expansion survives there.
    auto plan = WorkspaceViewportSolver(layout_, modulesHeight, order_, enabledModules_, expandedModule_, false).run();
    if (plan.mode != Mode::expanded) return std::nullopt;
    return SeparateBand{std::move(plan), {centre - width / 2, gap_ + modulesHeight, width, bandHeight}};
}

} // namespace tessory::foundation
