/*
 * Turns a layout, a height and an ordered set of modules into a plan by scoring candidate
 * arrangements and keeping the lowest score. The constructor settles the inputs into fields that
 * the packing steps only read. run() gets a Draft from packingSearch(), sets the mode from how far
 * cards were reduced, deals with the module asked for in detail, and ends in finish(), which
 * builds the public plan. The same minimum sizes serve to pack the cards and to judge the result,
 * so the two agree.
 */
#include "TessoryFoundation/workspace/WorkspaceViewportSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tessory::foundation {
namespace {

constexpr double kViewportSolverTolerance = 0.001;
constexpr double kViewportSolverInfinity = std::numeric_limits<double>::infinity();

using Presentation = WorkspaceViewportPlan::Presentation;

const WorkspaceGeometryDemand& demandViewportSolver(WorkspaceModule module) { return WorkspaceGeometryDemand::forModule(module); }

// The height an insufficient plan asks for: more than the viewport it had,
// even where adding one point to a huge height changes nothing.
double askingMoreThan(double height, double needed) {
    // A height of 100 that needs 136 asks for 136, and 300 asks for 301. At 1e17 adding 1 rounds
    // away, and nextafter gives the next larger double.
    const double asked = std::max(height + 1, needed);
    return asked > height ? asked : std::nextafter(height, kViewportSolverInfinity);
}

} // namespace

// The solver builds its result from the private default constructor, so this assignment does not
// call this constructor again.
WorkspaceViewportPlan::WorkspaceViewportPlan(const WorkspaceLayout& layout, double availableHeight,
                                             const WorkspaceModuleOrder& order, WorkspaceModuleSet enabledModules,
                                             std::optional<WorkspaceModule> expandedModule) {
    *this = WorkspaceViewportSolver(layout, availableHeight, order, enabledModules, expandedModule, true).run();
}

WorkspaceViewportPlan WorkspaceViewportPlan::home(const HomeRequest& request) {
    const WorkspaceLayout shell(request.availableWidth, request.preferredWidth, true, request.counts,
                                request.pinsNotesToTrailingEdge);
    const auto layout = WorkspaceLayout::dashboard(
        WorkspaceLayout::dashboardWidth(shell.panelWidth), request.counts,
        {request.pinsNotesToTrailingEdge, request.compactAppEntry, request.inlineChatGPTPlugins, true});
    // NaN would pass through std::min, so it becomes 0 here; an infinite height is cut to the body
    // height below. An offer of 600 with a body of 427 hands 417 to canvasHeight().
    double height = std::isnan(request.availableHeight) ? 0 : request.availableHeight;
    const double body = std::isfinite(request.bodyHeight) ? std::max(request.bodyHeight, 0.0)
                                                          : WorkspaceLauncherDock::homeBodyHeight;
    height = WorkspaceLauncherDock::canvasHeight(std::min(height, body) - 10);
    return WorkspaceViewportSolver(layout, height, request.order, request.enabledModules, request.expandedModule, true)
        .run();
}

WorkspaceViewportSolver::WorkspaceViewportSolver(const WorkspaceLayout& layout, double availableHeight,
                                                 const WorkspaceModuleOrder& order, WorkspaceModuleSet enabledModules,
                                                 std::optional<WorkspaceModule> expandedModule,
                                                 bool canUsePromotionBand)
    : layout_(layout),
      order_(order),
      enabledModules_(enabledModules),
      expandedModule_(expandedModule),
      canUsePromotionBand_(canUsePromotionBand) {
    contentWidth_ = layout.contentWidth();
    gap_ = layout.gap;
    // Infinite, NaN and negative heights all count as no height.
    height_ = std::isfinite(availableHeight) && availableHeight >= 0 ? availableHeight : 0;
    bandHeight_ = std::max(height_ - gap_, 0.0);
    bounds_ = {0, 0, contentWidth_, height_};
    // The presence of pluginCount decides, not its value, so a known count of 0 takes the second
    // branch.
    if (!layout.pluginCount) {
        notesWidth_ = 260;
        promotionMinimum_ = 340;
    } else {
        notesWidth_ = layout.notesWidthTierContentWidth() < 1100 ? 220 : 260;
        promotionMinimum_ = 160;
    }
    reserveFlag_ = layout.pluginCount.has_value();

    // The first occurrence of a module wins, so visible_ holds distinct, enabled modules.
    WorkspaceModuleSet seen;
    for (auto module : order.modules) {
        if (!enabledModules.contains(module) || seen.contains(module)) continue;
        seen.insert(module);
        visible_.push_back(module);
    }
    // The rotation moves notes to the end and keeps the others in order: apps, notes, plugins
    // becomes apps, plugins, notes. It has to precede the adjacency test below, which then sees
    // apps and plugins as neighbours.
    if (layout.pinsNotesToTrailingEdge) {
        auto notes = std::find(visible_.begin(), visible_.end(), WorkspaceModule::notes);
        if (notes != visible_.end()) std::rotate(notes, notes + 1, visible_.end());
    }
    for (std::size_t index = 0; index + 1 < visible_.size(); ++index) {
        const auto a = visible_[index], b = visible_[index + 1];
        if ((a == WorkspaceModule::apps && b == WorkspaceModule::plugins) ||
            (a == WorkspaceModule::plugins && b == WorkspaceModule::apps))
            appsPluginsAdjacent_ = true;
    }
    // A request for a module that is disabled or absent from the order is ignored.
    if (expandedModule && seen.contains(*expandedModule)) selected_ = expandedModule;
}

// The 320 test uses the whole viewport's height, not the strip's, so both bands get the same
// answer.
double WorkspaceViewportSolver::normalHeight(WorkspaceModule module) const {
    if (layout_.compactAppEntry && module == WorkspaceModule::apps) return 44;
    if (layout_.inlineChatGPTPlugins && module == WorkspaceModule::accounts && height_ < 320) return 206;
    return demandViewportSolver(module).minimumNormalHeight;
}

// An empty result means no natural width is known: cardMinimum() falls back to the demand's width,
// and strip() sets no cap from this card.
std::optional<double> WorkspaceViewportSolver::contentWidth(WorkspaceModule module) const {
    // Three tiles give 174 + 12 + 24 = 210; one or two come to less than 152 and get that floor.
    const auto tiles = [](int n) { return std::max(58.0 * n + 6.0 * (n - 1) + 24, 152.0); };
    switch (module) {
    case WorkspaceModule::plugins:
        if (!layout_.pluginCount) return std::nullopt;
        return tiles(std::clamp(*layout_.pluginCount, 1, 3));
    case WorkspaceModule::apps:
        if (layout_.compactAppEntry) return 144;
        if (!layout_.pinnedAppCount) return std::nullopt;
        return tiles(layout_.pluginCount ? 3 : std::max(*layout_.pinnedAppCount, 1));
    case WorkspaceModule::accounts: {
        if (!layout_.accountItemCount) return std::nullopt;
        if (layout_.inlineChatGPTPlugins == true) return 364;
        const int count = *layout_.accountItemCount;
        // Up to four items get a column each. Beyond that the columns are half the count, rounded
        // up, and at least four: 5 and 8 items give 4, 9 give 5. Four columns are 310 wide; two
        // would be 162 and get the floor of 220.
        const int columns = count <= 4 ? count : std::max(count + 1, 8) / 2;
        return std::max(74.0 * columns + 14, 220.0);
    }
    default:
        return std::nullopt;
    }
}

double WorkspaceViewportSolver::cardMinimum(WorkspaceModule module, Presentation presentation,
                                            bool fitsCenteredPromotion) const {
    const auto& d = demandViewportSolver(module);
    switch (presentation) {
    case Presentation::compact:
        return d.minimumCompactWidth;
    case Presentation::icon:
        // The user card has no smaller icon form and keeps its normal width; minimum() does the
        // same for its height.
        return module == WorkspaceModule::user ? d.minimumNormalWidth : WorkspaceViewportPlan::iconMinimum;
    case Presentation::expanded:
        return WorkspaceViewportPlan::normalMinimumWidth;
    case Presentation::normal:
        break;
    }
    if (module == WorkspaceModule::notes) return notesWidth_;
    double width = contentWidth(module).value_or(d.minimumNormalWidth);
    if (module == WorkspaceModule::accounts) {
        if (fitsCenteredPromotion)
            width = std::min(width, 244.0);
        else if (layout_.compactAppEntry && std::max(layout_.panelWidth - 4, 1.0) < 825)
            width = std::min(width, 136.0);
    }
    // Apps may start narrower than its content; strip() can then widen it from the spare width.
    if (module == WorkspaceModule::apps) width = std::min(width, d.minimumNormalWidth);
    return width;
}

WorkspaceSize WorkspaceViewportSolver::minimum(WorkspaceModule module, Presentation presentation,
                                               bool fitsCenteredPromotion) const {
    const auto& d = demandViewportSolver(module);
    switch (presentation) {
    case Presentation::compact:
        return {d.minimumCompactWidth, d.minimumCompactHeight};
    case Presentation::icon:
        if (module == WorkspaceModule::user) return {d.minimumNormalWidth, d.minimumNormalHeight};
        return {WorkspaceViewportPlan::iconMinimum, WorkspaceViewportPlan::iconMinimum};
    case Presentation::expanded:
        return {WorkspaceViewportPlan::normalMinimumWidth, WorkspaceViewportPlan::detailMinimum};
    case Presentation::normal:
        break;
    }
    return {cardMinimum(module, Presentation::normal, fitsCenteredPromotion), normalHeight(module)};
}

// The tolerance absorbs rounding from divided widths and heights, which could otherwise report a
// layout that fits exactly as insufficientSpace.
bool WorkspaceViewportSolver::fitsMinimum(WorkspaceModule module, const WorkspaceRect& frame,
                                          Presentation presentation) const {
    const auto needed = minimum(module, presentation, false);
    return !(frame.absoluteWidth() + kViewportSolverTolerance < needed.width) && !(needed.height > frame.absoluteHeight() + kViewportSolverTolerance);
}

// Entries of second replace those of first for the same module. Rows are appended, so the upper
// band has to be passed first to keep them in top-down order.
WorkspaceViewportSolver::Draft WorkspaceViewportSolver::joined(Draft first, const Draft& second) {
    for (auto module : second.frames.keys().members()) first.frames.set(module, *second.frames.find(module));
    for (auto module : second.presentations.keys().members())
        first.presentations.set(module, *second.presentations.find(module));
    first.rows.insert(first.rows.end(), second.rows.begin(), second.rows.end());
    return first;
}

// Cost of the reductions, which packingScore() multiplies by 100000. A compact accounts card and
// one compact files card come to 30 + 10 = 40, or 4,000,000 in the score.
double WorkspaceViewportSolver::loss(const Draft& draft) const {
    double total = 0;
    for (auto module : allWorkspaceModules()) {
        const auto* presentation = draft.presentations.find(module);
        if (!presentation) continue;
        if (*presentation == Presentation::compact)
            total += module == WorkspaceModule::user ? 40 : module == WorkspaceModule::accounts ? 30 : 10;
        else if (*presentation == Presentation::icon)
            total += 100;
    }
    return total;
}

// The smallest reduction adds 1,000,000 to the score, so this 2000 alone never makes a reduction
// worthwhile.
double WorkspaceViewportSolver::launcherPlacementPenalty(const Draft& draft) const {
    if (appsPluginsAdjacent_ && draft.frames.contains(WorkspaceModule::apps) &&
        draft.frames.contains(WorkspaceModule::plugins) && !launcherShelf(draft))
        return 2000;
    return 0;
}

double WorkspaceViewportSolver::notesPlacementPenalty(const Draft& draft) const {
    if (!reserveFlag_ || !layout_.pinsNotesToTrailingEdge) return 0;
    const auto* frame = draft.frames.find(WorkspaceModule::notes);
    if (!frame) return 0;
    const auto* presentation = draft.presentations.find(WorkspaceModule::notes);
    // In units of loss() these two penalties are 50 and 31. Three compact cards at 10 each are
    // therefore cheaper than notes without room for the promotion, while four are not.
    if (!presentation || *presentation != Presentation::normal) return 5'000'000;
    if (frame->absoluteWidth() + kViewportSolverTolerance < notesWidth_ + gap_ + promotionMinimum_) return 3'100'000;
    return 0;
}

// A stacked pair counts once, with its larger weight, as when strip() shares out spare width.
// packingSearch() uses the difference between the bands to favour an even split.
double WorkspaceViewportSolver::bandWeight(const Draft& draft) const {
    double total = 0;
    for (const auto& row : draft.rows)
        for (const auto& group : row.groups) {
            double largest = 0;
            for (auto module : group) largest = std::max(largest, demandViewportSolver(module).preferredWidthWeight);
            total += largest;
        }
    return total;
}

double WorkspaceViewportSolver::packingScore(const Draft& draft) const {
    return loss(draft) * 100000 + launcherPlacementPenalty(draft) + notesPlacementPenalty(draft);
}

// Tries one strip for up to three cards, then two bands at each allowed split with several
// heights. Candidates that strip() rejects are skipped, and a grid is used only when none is left.
WorkspaceViewportSolver::Draft WorkspaceViewportSolver::packingSearch() const {
    if (visible_.empty()) return Draft{};
    std::optional<Draft> best;
    double bestScore = kViewportSolverInfinity;
    const std::size_t count = visible_.size();
    if (count <= 3) {
        if (auto single = strip(visible_, bounds_, true, true, false)) {
            bestScore = packingScore(*single);
            best = std::move(single);
        }
    }
    if (count >= 2) {
        const bool defaultOrder = order_.modules == WorkspaceModuleOrder::defaultModules();
        const double preferredTop = bandHeight_ * 150 / 390;
        for (std::size_t split = 1; split < count; ++split) {
            if (split == 1 && visible_.front() == WorkspaceModule::user && count >= 4) continue;
            ModuleList top(visible_.begin(), visible_.begin() + static_cast<std::ptrdiff_t>(split));
            ModuleList bottom(visible_.begin() + static_cast<std::ptrdiff_t>(split), visible_.end());
            // Brings apps directly followed by plugins to the front of the bottom band. A custom
            // order is left as given. begin() is fetched anew for insert() because erase()
            // invalidates iterators from the erased point on.
            if (layout_.compactAppEntry && defaultOrder) {
                auto apps = std::find(bottom.begin(), bottom.end(), WorkspaceModule::apps);
                if (apps != bottom.end() && apps != bottom.begin() && apps + 1 != bottom.end() &&
                    *(apps + 1) == WorkspaceModule::plugins) {
                    bottom.erase(apps, apps + 2);
                    bottom.insert(bottom.begin(), {WorkspaceModule::apps, WorkspaceModule::plugins});
                }
            }
            double topTallest = 0, bottomTallest = 0;
            for (auto module : top) topTallest = std::max(topTallest, normalHeight(module));
            for (auto module : bottom) bottomTallest = std::max(bottomTallest, normalHeight(module));
            // Top heights to try: the preferred share, the tallest top card, and what the tallest
            // bottom card leaves over. A band height of 390 with tallest cards of 138 and 206
            // gives 138, 150 and 184. The set drops duplicates.
            const std::set<double> heights{preferredTop, std::min(topTallest, bandHeight_),
                                           std::max(bandHeight_ - bottomTallest, 0.0)};
            for (double h : heights) {
                if (!(h > 0 && h < bandHeight_)) continue;
                auto upper = strip(top, {0, 0, contentWidth_, h}, true, true, false);
                if (!upper) continue;
                auto lower = strip(bottom, {0, gap_ + h, contentWidth_, bandHeight_ - h}, true, true, false);
                if (!lower) continue;
                // The weights have to be read before the next line moves from upper.
                const double weights = std::fabs(bandWeight(*upper) - bandWeight(*lower));
                Draft candidate = joined(std::move(*upper), *lower);
                // The height term stays below 0.1, so it only separates candidates that are
                // otherwise nearly equal: being 39 off the preferred top in a viewport of 390 adds
                // 0.01.
                const double score =
                    std::fabs(h - preferredTop) / std::max(height_, 1.0) * 0.1 + weights + packingScore(candidate);
                if (score < bestScore) {
                    bestScore = score;
                    best = std::move(candidate);
                }
            }
        }
    }
    if (best) return std::move(*best);
    // No strip arrangement worked. A leading user card still gets a strip of 138 if at least 52,
    // one icon's height, remains for a grid of the others. If that strip fails too, all cards
    // share one grid.
    if (visible_.front() == WorkspaceModule::user && count >= 2 && contentWidth_ >= 220 && height_ >= gap_ + 138 + 52) {
        auto user = strip({WorkspaceModule::user}, {0, 0, contentWidth_, 138}, true, true, false);
        ModuleList rest(visible_.begin() + 1, visible_.end());
        Draft others = grid(rest, {0, gap_ + 138, contentWidth_, height_ - 138 - gap_});
        if (user) return joined(std::move(*user), others);
    }
    return grid(visible_, bounds_);
}

std::optional<WorkspaceRect> WorkspaceViewportSolver::launcherShelf(const Draft& draft) const {
    if (!appsPluginsAdjacent_) return std::nullopt;
    const auto* apps = draft.frames.find(WorkspaceModule::apps);
    const auto* plugins = draft.frames.find(WorkspaceModule::plugins);
    const auto* appsPresentation = draft.presentations.find(WorkspaceModule::apps);
    const auto* pluginsPresentation = draft.presentations.find(WorkspaceModule::plugins);
    if (!apps || !plugins || !appsPresentation || !pluginsPresentation) return std::nullopt;
    if (*appsPresentation != Presentation::normal || *pluginsPresentation != Presentation::normal) return std::nullopt;
    if (!(std::fabs(apps->minX() - plugins->minX()) < kViewportSolverTolerance)) return std::nullopt;
    if (!(std::fabs(apps->absoluteWidth() - plugins->absoluteWidth()) < kViewportSolverTolerance)) return std::nullopt;
    // Works whichever card is on top: apps from 0 to 44 and plugins from 52 to 190 give 52 - 44 =
    // 8, which matches a gap of 8.
    const double between = std::max(apps->minY(), plugins->minY()) - std::min(apps->maxY(), plugins->maxY());
    if (!(std::fabs(between - gap_) <= kViewportSolverTolerance)) return std::nullopt;
    return apps->unionWith(*plugins);
}

// Cuts notes down to notesWidth_ at the trailing edge. In a viewport 800 wide with notesWidth_
// 260, a column from 380 to 800 becomes 540 to 800, which frees the space to its left.
std::optional<WorkspaceRect> WorkspaceViewportSolver::pinnedNotesRect(const Draft& draft) const {
    if (!layout_.pinsNotesToTrailingEdge) return std::nullopt;
    const auto* frame = draft.frames.find(WorkspaceModule::notes);
    const auto* presentation = draft.presentations.find(WorkspaceModule::notes);
    if (!frame || !presentation || *presentation != Presentation::normal) return std::nullopt;
    if (frame->absoluteWidth() < notesWidth_) return std::nullopt;
    if (!(std::fabs(frame->maxX() - bounds_.maxX()) <= kViewportSolverTolerance)) return std::nullopt;
    return WorkspaceRect{bounds_.maxX() - notesWidth_, frame->minY(), notesWidth_, frame->absoluteHeight()};
}

void WorkspaceViewportSolver::pinnedNotesFrame(Draft& draft) const {
    if (auto pinned = pinnedNotesRect(draft)) draft.frames.set(WorkspaceModule::notes, *pinned);
}

WorkspaceViewportPlan WorkspaceViewportSolver::finish(const Draft& draft, Mode mode, double requiredHeight,
                                                      std::optional<WorkspaceRect> promotionFrame) const {
    WorkspaceViewportPlan plan;
    plan.bounds = bounds_;
    plan.frames = draft.frames;
    plan.presentations = draft.presentations;
    // Both maps carry exactly the visible modules that kept a frame.
    for (auto module : allWorkspaceModules()) {
        const bool visible = std::find(visible_.begin(), visible_.end(), module) != visible_.end();
        if (!visible || !plan.frames.contains(module) || !plan.presentations.contains(module)) {
            plan.frames.erase(module);
            plan.presentations.erase(module);
        }
    }
    // regions keeps the order of visible_ while visualOrder is sorted next, so one index must not
    // be used for both.
    for (auto module : visible_)
        if (const auto* frame = plan.frames.find(module)) {
            plan.visualOrder.push_back(module);
            plan.regions.push_back(*frame);
        }
    // The raw module value settles frames with the same origin, so the order is fixed. The lookups
    // cannot fail because only modules with a frame were added.
    std::sort(plan.visualOrder.begin(), plan.visualOrder.end(), [&](WorkspaceModule a, WorkspaceModule b) {
        const auto& fa = *plan.frames.find(a);
        const auto& fb = *plan.frames.find(b);
        if (fa.minY() != fb.minY()) return fa.minY() < fb.minY();
        if (fa.minX() != fb.minX()) return fa.minX() < fb.minX();
        return workspaceModuleRaw(a) < workspaceModuleRaw(b);
    });
    plan.promotionFrame = promotionFrame;
    if (reserveFlag_ && !selected_ && !layout_.compactAppEntry) {
        // The shelf is worked out from the filtered maps, so it describes cards the plan really
        // holds.
        Draft final;
        final.frames = plan.frames;
        final.presentations = plan.presentations;
        plan.launcherShelf = launcherShelf(final);
    }
    plan.mode = mode;
    plan.requiredHeight = requiredHeight;
    return plan;
}

WorkspaceViewportPlan WorkspaceViewportSolver::run() {
    Draft draft = packingSearch();

    Mode mode;
    double required = height_;
    if (visible_.empty()) {
        mode = Mode::empty;
    } else {
        // Compact and icon cards that fit give smart; a card below the minimum of its own
        // presentation overrides that with insufficientSpace.
        bool reduced = false;
        for (auto module : visible_)
            if (const auto* presentation = draft.presentations.find(module))
                reduced = reduced || *presentation == Presentation::compact || *presentation == Presentation::icon;
        mode = reduced ? Mode::smart : Mode::normal;
        for (auto module : visible_) {
            const auto* frame = draft.frames.find(module);
            const auto* presentation = draft.presentations.find(module);
            if (!frame || !presentation) continue;
            if (!fitsMinimum(module, *frame, *presentation)) {
                mode = Mode::insufficientSpace;
                required = askingMoreThan(height_, minimum(module, *presentation, false).height);
            }
        }
    }

    // An empty viewport also ends here, since selected_ is set only for a visible module.
    if (!selected_) {
        std::optional<WorkspaceRect> promotion;
        if (!(layout_.inlineChatGPTPlugins && layout_.centersDashboardPromotion && mode == Mode::insufficientSpace))
            promotion = placePromotion(draft);
        return finish(draft, mode, required, promotion);
    }

    const auto module = *selected_;
    // Accounts does not go through the expansion search: it only has to fit at its normal minimum,
    // and a plan that fits stays normal or smart.
    if (module == WorkspaceModule::accounts) {
        if (const auto* frame = draft.frames.find(module); frame && !fitsMinimum(module, *frame, Presentation::normal)) {
            mode = Mode::insufficientSpace;
            required = askingMoreThan(height_, minimum(module, Presentation::normal, false).height);
        }
        pinnedNotesFrame(draft);
        if (mode == Mode::insufficientSpace) return finish(draft, mode, required, std::nullopt);
        const auto band = fillBesidePinnedNotes(draft, canUsePromotionBand_);
        return finish(draft, mode, required, band);
    }
    // Without a plugin count the plugins card is not enlarged and the packed mode stands. A draft
    // that already lacks space is not searched either.
    if ((module == WorkspaceModule::plugins && !layout_.pluginCount) || mode == Mode::insufficientSpace) {
        pinnedNotesFrame(draft);
        return finish(draft, mode, required, std::nullopt);
    }

    // The expansion search; the early band is tried for the modules that sit
    // beside the promotion.
    if ((module == WorkspaceModule::weather || module == WorkspaceModule::files) && canUsePromotionBand_) {
        // The promotion is tried on a copy, so the search below still starts from the packed
        // draft.
        earlyDraft_ = draft;
        earlyBand_ = placePromotion(earlyDraft_);
        if (earlyBand_) {
            for (const auto& row : draft.rows)
                if (row.rect.minY() == earlyBand_->minY()) {
                    for (const auto& group : row.groups)
                        for (auto member : group) promotionRow_.insert(member);
                    break;
                }
        }
    }
    auto outcome = searchExpansion(draft);
    if (outcome.best) {
        Draft expanded = std::move(*outcome.best);
        // Cards in the band's row go back to their frames from earlyDraft_, so they match the
        // band. One with no frame there is erased, and finish() then drops its presentation too.
        if (earlyBand_ && outcome.keepsBand) {
            for (auto member : promotionRow_.members()) {
                if (const auto* early = earlyDraft_.frames.find(member))
                    expanded.frames.set(member, *early);
                else
                    expanded.frames.erase(member);
            }
            return finish(expanded, Mode::expanded, WorkspaceViewportPlan::detailMinimum, earlyBand_);
        }
        // If the band cannot stay where it was, a separate arrangement is tried. Failing that,
        // notes is pinned and the space beside it offered, as for accounts.
        if (earlyBand_) {
            if (auto separate = fitSeparatePromotionBand(*earlyBand_)) {
                Draft moved;
                moved.frames = separate->modules.frames;
                moved.presentations = separate->modules.presentations;
                return finish(moved, Mode::expanded, WorkspaceViewportPlan::detailMinimum, separate->promotion);
            }
        }
        pinnedNotesFrame(expanded);
        const auto band = fillBesidePinnedNotes(expanded, canUsePromotionBand_);
        return finish(expanded, Mode::expanded, WorkspaceViewportPlan::detailMinimum, band);
    }
    // No expansion was found, so the packed cards are kept and the plan asks for at least 136 and
    // for more than the present height.
    pinnedNotesFrame(draft);
    return finish(draft, Mode::insufficientSpace, askingMoreThan(height_, WorkspaceViewportPlan::detailMinimum),
                  std::nullopt);
}

// The length comes first, then four bits per module: one module of value 0 gives 0x10, two give
// 0x200. Codes are unique while values stay below 16 and a list has at most 15 modules; beyond
// that the leading bits shift out.
std::uint64_t WorkspaceViewportSolver::packModules(const ModuleList& modules) {
    std::uint64_t code = modules.size();
    for (auto module : modules) code = (code << 4) | static_cast<std::uint64_t>(module);
    return code;
}

std::size_t WorkspaceViewportSolver::StripKeyHash::operator()(const StripKey& key) const noexcept {
    // Each field is mixed with shifted copies of the running hash, so the order of x, y, w and h
    // affects the result.
    std::size_t hash = std::hash<std::uint64_t>{}(key.modules);
    for (double value : {key.x, key.y, key.w, key.h})
        hash ^= std::hash<double>{}(value) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

} // namespace tessory::foundation
