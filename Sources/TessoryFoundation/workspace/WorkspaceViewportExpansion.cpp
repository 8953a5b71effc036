// Enlarging the selected card in place: candidate rectangles in a few bands,
// the displaced cards re-packed into what is left, the least disturbing
// arrangement that still tiles the viewport without holes.

#include "TessoryFoundation/workspace/WorkspaceViewportSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tessory::foundation {
namespace {

// Slack for rounding in comparisons of edges, gaps and areas. It is also the size at or below
// which a leftover region counts as empty.
constexpr double kViewportExpansionTolerance = 0.001;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Presentation = WorkspaceViewportPlan::Presentation;

// Reads the signed width and height, so a region that comes out negative because the enlarged card
// covers that side is rejected along with a sliver.
bool hasArea(const WorkspaceRect& rect) { return rect.width > kViewportExpansionTolerance && rect.height > kViewportExpansionTolerance; }

} // namespace

// Squared difference of centres and sizes, measured in fractions of the viewport so that width and
// height weigh alike. A card moved sideways by half the content width scores 0.25. Dividing by at
// least 1 keeps an empty viewport from dividing by zero. For two frames inside the viewport each
// of the four terms is at most 1, so the sum stays at or below 4.
double WorkspaceViewportSolver::distance(const WorkspaceRect& a, const WorkspaceRect& b) const {
    const double w = std::max(contentWidth_, 1.0), h = std::max(height_, 1.0);
    const double dx = (a.midX() - b.midX()) / w, dy = (a.midY() - b.midY()) / h;
    const double dw = (a.absoluteWidth() - b.absoluteWidth()) / w, dh = (a.absoluteHeight() - b.absoluteHeight()) / h;
    return dx * dx + dy * dy + dw * dw + dh * dh;
}

// Adds up penalties in tiers far enough apart that a worse tier outweighs the ones below it: an
// icon, then any change of frame or presentation, then a compact card, then distance. A card that
// moved and became compact costs 101,000 plus its distance. Modules absent from the candidate or
// the base add nothing, so partial drafts can be scored too. Needs `base_` to be set, which
// `searchExpansion` does first.
double WorkspaceViewportSolver::changeCost(const Draft& candidate, std::optional<WorkspaceModule> excluded) const {
    double cost = 0;
    for (auto module : visible_) {
        if (excluded && module == *excluded) continue;
        const auto* frame = candidate.frames.find(module);
        const auto* baseFrame = base_->frames.find(module);
        if (!frame || !baseFrame) continue;
        const auto* presentation = candidate.presentations.find(module);
        const auto* basePresentation = base_->presentations.find(module);
        // Charged even when the base already showed an icon, so an arrangement that gets rid of an
        // icon scores better than one that leaves it alone.
        if (presentation && *presentation == Presentation::icon) cost += 10'000'000;
        const bool presentationsDiffer =
            (presentation == nullptr) != (basePresentation == nullptr) ||
            (presentation && basePresentation && *presentation != *basePresentation);
        if (!(*frame == *baseFrame) || presentationsDiffer) cost += 100'000;
        if (presentation && *presentation == Presentation::compact) cost += 1'000;
        cost += distance(*frame, *baseFrame);
    }
    return cost;
}

// Accepts a draft when each visible module has a frame, the frames lie inside the viewport,
// neighbours keep the gap, and no hole wider than a gap is left. The first three tests compare
// frames directly; the last cuts the viewport into horizontal slices.
bool WorkspaceViewportSolver::validMosaic(const Draft& draft) const {
    std::vector<WorkspaceRect> frames;
    frames.reserve(visible_.size());
    for (auto module : visible_) {
        const auto* frame = draft.frames.find(module);
        if (!frame) return false;
        frames.push_back(*frame);
    }
    for (const auto& frame : frames) {
        if (frame.minX() < -kViewportExpansionTolerance || frame.maxX() > contentWidth_ + kViewportExpansionTolerance || frame.minY() < -kViewportExpansionTolerance ||
            frame.maxY() > height_ + kViewportExpansionTolerance)
            return false;
    }
    const double spacing = gap_ - kViewportExpansionTolerance;
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            const auto& a = frames[i];
            const auto& b = frames[j];
            if (a.intersects(b)) return false;
            // Two cards sharing some horizontal extent must be a gap apart vertically, and the
            // reverse. With a gap of 10, a card ending at y 100 and one below it starting at 108
            // fail, as 8 is under 9.999. Cards that are diagonal to each other share neither
            // extent and are not measured.
            const bool xOverlap = a.minX() < b.maxX() && b.minX() < a.maxX();
            const bool yOverlap = a.minY() < b.maxY() && b.minY() < a.maxY();
            if (xOverlap && std::max(b.minY() - a.maxY(), a.minY() - b.maxY()) < spacing) return false;
            if (yOverlap && std::max(b.minX() - a.maxX(), a.minX() - b.maxX()) < spacing) return false;
        }
    // Collecting the top and bottom of each card, plus the viewport's own, gives slices in which
    // no card starts or ends. One sample at the middle therefore stands for the whole slice.
    std::vector<double> ys{0, height_};
    for (const auto& frame : frames) {
        ys.push_back(frame.minY());
        ys.push_back(frame.maxY());
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<const WorkspaceRect*> across;
    for (std::size_t index = 0; index + 1 < ys.size(); ++index) {
        // A slice no taller than the gap is taken as the gutter between rows, where no card is
        // expected. This also skips the hairline slices left by edges that differ only by
        // rounding, since `unique` removes exact duplicates alone.
        if (!(ys[index + 1] - ys[index] > gap_ + kViewportExpansionTolerance)) continue;
        const double middle = (ys[index] + ys[index + 1]) / 2;
        across.clear();
        for (const auto& frame : frames)
            if (frame.minY() <= middle && middle < frame.maxY()) across.push_back(&frame);
        std::sort(across.begin(), across.end(), [](const WorkspaceRect* a, const WorkspaceRect* b) { return a->minX() < b->minX(); });
        // Sweeps from the left edge, remembering how far the cards reach. Starting at 0 applies
        // the same one-gap allowance to the left margin. With a gap of 10, a card ending at 490
        // lets the next start at 500 but not at 510.
        double covered = 0;
        for (const auto* frame : across) {
            if (frame->minX() > covered + gap_ + kViewportExpansionTolerance) return false;
            covered = std::max(covered, frame->maxX());
        }
        // Repeats the test for the right margin. It also catches a slice crossed by no card, where
        // `covered` is still 0, as long as the content is wider than a gap.
        if (covered < contentWidth_ - (gap_ + kViewportExpansionTolerance)) return false;
    }
    return true;
}

// True when the candidate leaves the promotion row as it is in the base and keeps the other cards
// a gap away from the early band. Without an early band or a promotion row there is nothing to
// retain, and the answer is false.
bool WorkspaceViewportSolver::retainsPromotionBand(const Draft& candidate) const {
    if (!earlyBand_ || promotionRow_.empty()) return false;
    for (auto module : promotionRow_.members()) {
        const auto* frame = candidate.frames.find(module);
        const auto* baseFrame = base_->frames.find(module);
        if ((frame == nullptr) != (baseFrame == nullptr)) return false;
        if (frame && !(*frame == *baseFrame)) return false;
        const auto* presentation = candidate.presentations.find(module);
        const auto* basePresentation = base_->presentations.find(module);
        const bool same = (presentation == nullptr && basePresentation == nullptr) ||
                          (presentation && basePresentation && *presentation == *basePresentation);
        if (!same) {
            const auto* early = earlyDraft_.frames.find(module);
            // A changed presentation is tolerated in one case: the selected module becoming
            // expanded, when its frame in the early draft was already large enough for that. Its
            // frame must still equal the base frame, as tested above.
            const bool excused = selected_ && module == *selected_ && presentation &&
                                 *presentation == Presentation::expanded && early &&
                                 early->absoluteWidth() >= WorkspaceViewportPlan::normalMinimumWidth &&
                                 early->absoluteHeight() >= WorkspaceViewportPlan::detailMinimum;
            if (!excused) return false;
        }
    }
    // A negative inset grows the band. Stopping a tolerance short of the full gap lets a card
    // exactly one gap away pass.
    const auto grown = earlyBand_->insetBy(-(gap_ - kViewportExpansionTolerance), -(gap_ - kViewportExpansionTolerance));
    for (auto module : candidate.frames.keys().members()) {
        const WorkspaceRect* frame = candidate.frames.find(module);
        if (promotionRow_.contains(module)) {
            // Members of the promotion row are measured where the early draft put them, not where
            // the candidate has them. One without an early frame is skipped.
            frame = earlyDraft_.frames.find(module);
            if (!frame) continue;
        }
        if (frame->intersects(grown)) return false;
    }
    return true;
}

// Packs the modules into one rectangle and remembers the outcome, failures included, because the
// search asks for the same runs and regions repeatedly. The results depend on `base_` through
// `changeCost`, so they hold for a single base draft.
std::optional<WorkspaceViewportSolver::Draft> WorkspaceViewportSolver::cachedStrip(const ModuleList& modules,
                                                                                   const WorkspaceRect& rect) {
    const StripKey key{packModules(modules), rect.x, rect.y, rect.width, rect.height};
    if (auto found = stripCache_.find(key); found != stripCache_.end()) return found->second;
    if (stripFailures_.contains(key)) return std::nullopt;

    auto laid = strip(modules, rect, true, true, false);
    bool showsIcon = false;
    if (laid)
        for (auto module : laid->presentations.keys().members())
            showsIcon = showsIcon || *laid->presentations.find(module) == Presentation::icon;
    // The grid is tried when the strip fails, or when it succeeds by reducing a card to an icon,
    // the costliest outcome in `changeCost`.
    if (!laid || showsIcon) {
        Draft gridded = grid(modules, rect);
        bool usable = true;
        for (auto module : modules) {
            const auto* frame = gridded.frames.find(module);
            const auto* presentation = gridded.presentations.find(module);
            if (!frame || !presentation) {
                usable = false;
                break;
            }
            // The grid returns a draft whether or not the cards fit, so each card is checked here
            // against the minimum for the presentation it was given.
            const auto needed = minimum(module, *presentation, false);
            if (frame->absoluteWidth() + kViewportExpansionTolerance < needed.width || frame->absoluteHeight() + kViewportExpansionTolerance < needed.height) {
                usable = false;
                break;
            }
        }
        if (usable) {
            // On equal cost the strip is kept. When the grid is unusable but a strip exists,
            // neither branch runs and the strip with its icon is stored.
            if (!laid || changeCost(gridded, selected_) < changeCost(*laid, selected_)) laid = std::move(gridded);
        } else if (!laid) {
            stripFailures_.insert(key);
            return std::nullopt;
        }
    }
    stripCache_.emplace(key, *laid);
    return laid;
}

// Splits the modules, in their given order, into consecutive non-empty runs, one for each region,
// and returns the cheapest split in which each run packs. Four modules over two regions are tried
// as 1+3, 2+2 and 3+1. Absent when no split works.
std::optional<WorkspaceViewportSolver::Draft>
WorkspaceViewportSolver::allocate(const ModuleList& modules, const std::vector<WorkspaceRect>& regions,
                                  WorkspaceModule excluded) {
    std::optional<Draft> best;
    double bestCost = kInfinity;
    const std::size_t moduleCount = modules.size();
    const std::size_t regionCount = regions.size();
    // The lambda receives itself as `self` because it cannot name itself in order to recurse.
    auto visit = [&](auto& self, std::size_t region, std::size_t start, const Draft& accumulated) -> void {
        if (region == regionCount) {
            // The last region may have been given a run that stops short of the final module; such
            // a split would drop cards and is discarded.
            if (start != moduleCount) return;
            const double cost = changeCost(accumulated, excluded);
            if (cost < bestCost) {
                bestCost = cost;
                best = accumulated;
            }
            return;
        }
        const std::size_t remainingRegions = regionCount - region - 1;
        // Leaves when there are too few modules to give each remaining region one. This must come
        // before the next subtraction, which is unsigned and would wrap around.
        if (moduleCount < start + 1 + remainingRegions) return;
        const std::size_t lastEnd = moduleCount - remainingRegions - 1;
        for (std::size_t end = start; end <= lastEnd; ++end) {
            const ModuleList run(modules.begin() + static_cast<std::ptrdiff_t>(start),
                                 modules.begin() + static_cast<std::ptrdiff_t>(end + 1));
            auto laid = cachedStrip(run, regions[region]);
            if (!laid) continue;
            self(self, region + 1, end + 1, joined(accumulated, *laid));
        }
    };
    visit(visit, 0, 0, Draft{});
    return best;
}

// Puts the selected module at `selectedRect` and repacks, row by row, the groups it runs into,
// leaving other cards at their base frames. Absent as soon as one touched row cannot be repacked,
// or when the combined result is not a valid mosaic.
std::optional<WorkspaceViewportSolver::Draft> WorkspaceViewportSolver::refit(const WorkspaceRect& selectedRect,
                                                                             WorkspaceModule module) {
    // One gap less the tolerance, so a card already standing exactly one gap away does not count
    // as hit and stays put.
    const double reach = gap_ - kViewportExpansionTolerance;
    const auto grown = selectedRect.insetBy(-reach, -reach);
    const auto* userFrame = base_->frames.find(WorkspaceModule::user);
    // The user card is not moved to make room for another module, so a rectangle that reaches it
    // is given up before any packing.
    if (module != WorkspaceModule::user && userFrame && userFrame->intersects(grown)) return std::nullopt;

    Draft result;
    result.frames = base_->frames;
    result.presentations = base_->presentations;
    const auto grownVertically = selectedRect.insetBy(0, -reach);
    for (const auto& row : base_->rows) {
        if (!row.rect.intersects(grownVertically)) continue;
        std::vector<std::size_t> hits;
        for (std::size_t index = 0; index < row.groups.size(); ++index)
            if (row.groups[index].rect.intersects(grown)) hits.push_back(index);
        if (hits.empty()) continue;

        std::optional<Draft> chosen;
        double chosenCost = kInfinity;
        std::size_t chosenFirst = 0, chosenLast = 0;
        // Tries each contiguous range of groups that covers the hits, since drawing in an
        // untouched neighbour may give the displaced cards room. If group 1 of three is hit, the
        // ranges are 1, 1–2, 0–1 and 0–2. The cost of changed cards favours the narrower ranges.
        for (std::size_t first = 0; first <= hits.front(); ++first)
            for (std::size_t last = hits.back(); last < row.groups.size(); ++last) {
                ModuleList displaced;
                for (std::size_t index = first; index <= last; ++index)
                    for (auto member : row.groups[index])
                        if (member != module) displaced.push_back(member);
                if (module != WorkspaceModule::user &&
                    std::find(displaced.begin(), displaced.end(), WorkspaceModule::user) != displaced.end())
                    continue;
                const double spanX = row.groups[first].rect.minX();
                const WorkspaceRect span{spanX, row.rect.minY(), row.groups[last].rect.maxX() - spanX,
                                         row.rect.absoluteHeight()};
                std::vector<WorkspaceRect> regions;
                // What remains of the span is cut so that left and right take the full row height,
                // and above and below just the part over or under the card. With a span from 0 to
                // 600, a gap of 10 and a card from 200 to 400, left is 0 to 190 and right is 410
                // to 600.
                const WorkspaceRect left{span.minX(), span.minY(), selectedRect.minX() - gap_ - span.minX(),
                                         span.absoluteHeight()};
                if (hasArea(left)) regions.push_back(left);
                const double rightX = std::max(span.minX(), selectedRect.maxX() + gap_);
                const WorkspaceRect right{rightX, span.minY(), span.maxX() - rightX, span.absoluteHeight()};
                if (hasArea(right)) regions.push_back(right);
                const double overX0 = std::max(span.minX(), selectedRect.minX());
                const double overX1 = std::min(span.maxX(), selectedRect.maxX());
                if (overX0 < overX1) {
                    const WorkspaceRect above{overX0, span.minY(), overX1 - overX0, selectedRect.minY() - gap_ - span.minY()};
                    if (hasArea(above)) regions.push_back(above);
                    const double belowY = std::max(span.minY(), selectedRect.maxY() + gap_);
                    const WorkspaceRect below{overX0, belowY, overX1 - overX0, span.maxY() - belowY};
                    if (hasArea(below)) regions.push_back(below);
                }
                // Reading order, top to bottom and then left to right. `allocate` deals the
                // modules out in sequence, so this order decides which cards land in which region.
                std::sort(regions.begin(), regions.end(), [](const WorkspaceRect& a, const WorkspaceRect& b) {
                    if (a.minY() != b.minY()) return a.minY() < b.minY();
                    return a.minX() < b.minX();
                });
                std::optional<Draft> candidate;
                if (!regions.empty()) {
                    // A region without a card would be a hole, so there must be at least one
                    // displaced module for each.
                    if (displaced.size() < regions.size()) continue;
                    candidate = allocate(displaced, regions, module);
                    if (!candidate) continue;
                } else {
                    // The enlarged card fills the whole span. That works only if no other card
                    // stood there, and the row then contributes an empty draft.
                    if (!displaced.empty()) continue;
                    candidate = Draft{};
                }
                const double cost = changeCost(*candidate, module);
                if (cost < chosenCost) {
                    chosenCost = cost;
                    chosen = std::move(candidate);
                    chosenFirst = first;
                    chosenLast = last;
                }
            }
        if (!chosen) return std::nullopt;
        // The old entries of the chosen range go before the new ones are written, so none of the
        // replaced placements can linger in the result.
        for (std::size_t index = chosenFirst; index <= chosenLast; ++index)
            for (auto member : row.groups[index]) {
                result.frames.erase(member);
                result.presentations.erase(member);
            }
        result.frames.erase(module);
        result.presentations.erase(module);
        for (auto member : chosen->frames.keys().members()) result.frames.set(member, *chosen->frames.find(member));
        for (auto member : chosen->presentations.keys().members())
            result.presentations.set(member, *chosen->presentations.find(member));
    }
    result.frames.set(module, selectedRect);
    result.presentations.set(module, Presentation::expanded);
    // Rows were repacked independently of each other, so gaps and holes across the whole viewport
    // can be judged only now.
    if (!validMosaic(result)) return std::nullopt;
    // Copied unchanged from the base: they describe the grouping before the expansion, not the new
    // frames.
    result.rows = base_->rows;
    return result;
}

// Looks for the best enlarged placement of the selected module. It builds candidate bands, derives
// a width for each, tries several horizontal positions, and hands each rectangle to `refit`.
// `selected_` must hold a module, and `base` must stay alive while the helpers read it through
// `base_`. The result has no `best` when the module has no base frame or nothing fits.
WorkspaceViewportSolver::ExpansionResult WorkspaceViewportSolver::searchExpansion(const Draft& base) {
    base_ = &base;
    // Packings cached for an earlier base were chosen by their cost against that base, so they
    // must go before the search starts.
    stripCache_.clear();
    stripFailures_.clear();
    const auto module = *selected_;
    ExpansionResult result;
    double bestScore = kInfinity;

    const auto* baseFrame = base.frames.find(module);
    if (!baseFrame) return result;
    WorkspaceRect current = *baseFrame;
    if (module == WorkspaceModule::notes)
        if (auto pinned = pinnedNotesRect(base)) current = *pinned;

    // One cell of a grid five columns wide and two rows high, with the gaps taken out. For content
    // 1040 by 810 and a gap of 10, that is 200 by 400, or 80,000. The inner and outer limits keep
    // it positive in a tiny viewport.
    const double unit = std::max((height_ - gap_) * 0.5, 1.0) * std::max((contentWidth_ - 4 * gap_) / 5, 1.0);
    const double currentArea = current.absoluteWidth() * current.absoluteHeight();
    // Notes aim for four cells, 320,000 in that example. Notes already larger than that, and the
    // other modules, take their current area as the target, so an expansion does not shrink a
    // card.
    const bool notesGrow = module == WorkspaceModule::notes && 4 * unit >= currentArea;
    const double targetArea = notesGrow ? 4 * unit : currentArea;

    struct Band {
        double y, h;
    };
    // Candidate vertical extents: the full height, the row holding the module, the space under the
    // user card, and for notes some free-standing heights.
    std::vector<Band> bands{{0, height_}};
    for (const auto& row : base.rows) {
        const bool holds = std::any_of(row.groups.begin(), row.groups.end(), [&](const Group& g) { return g.contains(module); });
        if (holds) {
            bands.push_back({row.rect.minY(), row.rect.absoluteHeight()});
            break;
        }
    }
    if (const auto* user = base.frames.find(WorkspaceModule::user); user && height_ > gap_ + user->maxY())
        bands.push_back({gap_ + user->maxY(), height_ - user->maxY() - gap_});
    if (module == WorkspaceModule::notes) {
        // The height that reaches the target area at the current width, counted as at least 220.
        // It is kept between 136 and the viewport height.
        const double tall = std::min(std::max(targetArea / std::max(current.absoluteWidth(), 220.0), 136.0), height_);
        for (double h : {136.0, tall}) {
            if (!(h <= height_)) continue;
            // Each height is tried aligned with the card's top, its bottom and its middle, then
            // pushed back inside the viewport.
            for (double y : {current.minY(), current.maxY() - h, current.midY() - h / 2})
                bands.push_back({std::clamp(y, 0.0, std::max(height_ - h, 0.0)), h});
        }
    }

    const WorkspacePoint centre{current.midX(), current.midY()};
    for (const auto& band : bands) {
        if (!(band.h >= WorkspaceViewportPlan::detailMinimum)) continue;
        // The band must contain the card's centre, so that the card grows where it stands. The
        // same is asked of the finished rectangle below.
        if (!(band.y <= centre.y && centre.y < band.y + band.h)) continue;
        double width;
        switch (module) {
        case WorkspaceModule::notes:
            width = targetArea / std::max(band.h, 1.0);
            break;
        case WorkspaceModule::music:
        case WorkspaceModule::apps:
            width = std::max(current.absoluteWidth(), 440.0);
            break;
        case WorkspaceModule::user:
            width = std::max(current.absoluteWidth(), 400.0);
            break;
        default:
            width = std::max(current.absoluteWidth(), 360.0);
        }
        const double w = std::min(std::max(width, 220.0), contentWidth_);
        // The first test fails when the content itself is narrower than 220. The second drops
        // bands too flat for the target: at height 136, a target of 320,000 needs a width of about
        // 2,353, but content of 1040 yields just 141,440.
        if (!(w >= 220) || !(targetArea <= band.h * w + kViewportExpansionTolerance)) continue;
        // Raising the width to 220 can overshoot the target in a tall band, so growing notes are
        // held to four and a half cells.
        if (module == WorkspaceModule::notes && 4 * unit > currentArea && !(band.h * w <= 4.5 * unit)) continue;

        std::set<double> xs;
        const double highest = std::max(contentWidth_ - w, 0.0);
        const auto clampX = [&](double x) { return std::clamp(x, 0.0, highest); };
        if (module == WorkspaceModule::user) {
            // The user card stays in the top left corner, so it takes bands starting at 0 and the
            // single position x = 0.
            if (band.y != 0) continue;
            xs.insert(0);
        } else {
            // Positions keep the card's centre, left or right edge, or line up with an edge of a
            // visible card. The set drops those that coincide, which clamping makes common.
            xs.insert(clampX(current.midX() - w / 2));
            xs.insert(clampX(current.minX()));
            xs.insert(clampX(current.maxX() - w));
            for (auto other : visible_)
                if (const auto* frame = base.frames.find(other)) {
                    xs.insert(clampX(frame->minX()));
                    xs.insert(clampX(frame->maxX() - w));
                }
        }
        for (double x : xs) {
            const WorkspaceRect selectedRect{x, band.y, w, band.h};
            if (!selectedRect.contains(centre)) continue;
            auto candidate = refit(selectedRect, module);
            if (!candidate) continue;
            // The selected card's own movement adds at most 400 inside the viewport, less than the
            // 1,000 for one compact card, so it mainly separates otherwise similar arrangements.
            const double score = changeCost(*candidate, module) + 100 * distance(selectedRect, current);
            const bool keeps = retainsPromotionBand(*candidate);
            // Keeping the promotion band outranks any score. Scores decide between candidates that
            // agree on the band, and the earlier one wins a tie.
            const bool better = !result.best || (keeps && !result.keepsBand) ||
                                (keeps == result.keepsBand && score < bestScore);
            if (better) {
                result.best = std::move(candidate);
                result.keepsBand = keeps;
                bestScore = score;
            }
        }
    }

    // Last resort for modules other than user and notes when no rectangle worked and the layout
    // has `compactAppEntry` set. The card takes the space to the right of the user card at that
    // card's height, and the other modules are packed together below, regardless of their old
    // rows.
    if (!result.best && layout_.compactAppEntry && module != WorkspaceModule::user && module != WorkspaceModule::notes) {
        const auto* user = base.frames.find(WorkspaceModule::user);
        if (user && user->minX() == 0 && user->minY() == 0 && height_ > gap_ + user->maxY()) {
            const WorkspaceRect column{user->maxX() + gap_, 0, contentWidth_ - user->maxX() - gap_, user->absoluteHeight()};
            // The column must be large enough for an expanded card and still contain the old
            // centre, as in the main search.
            if (column.width >= 220 && column.height >= WorkspaceViewportPlan::detailMinimum && column.contains(centre)) {
                ModuleList rest;
                for (auto other : visible_)
                    if (other != WorkspaceModule::user && other != module) rest.push_back(other);
                auto below = cachedStrip(rest, {0, gap_ + user->maxY(), contentWidth_, height_ - gap_ - user->maxY()});
                if (below) {
                    Draft candidate = std::move(*below);
                    candidate.frames.set(WorkspaceModule::user, *user);
                    candidate.presentations.set(WorkspaceModule::user, *base.presentations.find(WorkspaceModule::user));
                    candidate.frames.set(module, column);
                    candidate.presentations.set(module, Presentation::expanded);
                    if (validMosaic(candidate)) {
                        // The band is checked before the candidate is moved into the result, since
                        // the move empties it.
                        result.keepsBand = retainsPromotionBand(candidate);
                        result.best = std::move(candidate);
                    }
                }
            }
        }
    }
    return result;
}

} // namespace tessory::foundation
