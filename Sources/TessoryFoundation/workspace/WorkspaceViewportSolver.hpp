/*
 * Declares a solver that turns one layout, height and module order into a plan through run().
 * Packing, expansion and promotion steps pass their work along as Draft values, and the scoring
 * methods return one number for a draft. The const steps read only the inputs and measures held as
 * members, while the expansion search also keeps state in the last group of fields. An empty
 * optional from a step means it has no result to offer.
 */
#pragma once
// The computation behind WorkspaceViewportPlan: one solver object per plan,
// living for one run. Internal to the planner; its steps are split over
// WorkspaceViewportSolver.cpp (measures, scores, the search, finishing),
// WorkspaceViewportPacking.cpp (a strip, the grid),
// WorkspaceViewportExpansion.cpp (enlarging the selected card) and
// WorkspacePromotionBand.cpp (the promotion band). Every rectangle it makes
// lies in the viewport's space. Not thread-safe; it is never shared.

#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>

namespace tessory::foundation {

class WorkspaceViewportSolver {
public:
    using Presentation = WorkspaceViewportPlan::Presentation;
    using Mode = WorkspaceViewportPlan::Mode;
    using ModuleList = std::vector<WorkspaceModule>;

    // One or two modules that share a rectangle. Only the first count slots are meaningful: with
    // count 1, iteration visits modules[0] and stops. The array has two slots, so a larger count
    // would send end() past it.
    struct Group {
        std::array<WorkspaceModule, 2> modules{};
        std::uint8_t count = 0;
        WorkspaceRect rect;
        const WorkspaceModule* begin() const { return modules.data(); }
        const WorkspaceModule* end() const { return modules.data() + count; }
        // Searches through begin() and end(), so the value-initialised module in an unused slot is
        // not mistaken for a member.
        bool contains(WorkspaceModule module) const {
            for (auto m : *this)
                if (m == module) return true;
            return false;
        }
    };
    struct Row {
        WorkspaceRect rect;
        std::vector<Group> groups;
    };
    // A candidate arrangement, held by value so that alternatives can be changed and compared
    // independently. Geometry appears twice, by module in frames and by row and group in rows, so
    // a step that moves a card has both views to consider.
    struct Draft {
        WorkspaceModuleMap<WorkspaceRect> frames;
        WorkspaceModuleMap<Presentation> presentations;
        std::vector<Row> rows;
    };

    WorkspaceViewportSolver(const WorkspaceLayout& layout, double availableHeight, const WorkspaceModuleOrder& order,
                            WorkspaceModuleSet enabledModules, std::optional<WorkspaceModule> expandedModule,
                            bool canUsePromotionBand);

    WorkspaceViewportPlan run();

private:
    enum class HeightClass : std::uint8_t { normal, compact, icon };

    // Identifies one strip request by its modules and rectangle. Equality compares the doubles
    // exactly, so widths 300 and 300.0001 are different keys. Because 0.0 equals -0.0, the hash
    // has to treat those two alike as well.
    struct StripKey {
        std::uint64_t modules;
        double x, y, w, h;
        friend bool operator==(const StripKey&, const StripKey&) = default;
    };
    struct StripKeyHash {
        std::size_t operator()(const StripKey& key) const noexcept;
    };

    // Measures.
    double normalHeight(WorkspaceModule module) const;
    std::optional<double> contentWidth(WorkspaceModule module) const;
    double cardMinimum(WorkspaceModule module, Presentation presentation, bool fitsCenteredPromotion) const;
    WorkspaceSize minimum(WorkspaceModule module, Presentation presentation, bool fitsCenteredPromotion) const;

    // Packing.
    std::optional<Draft> strip(const ModuleList& modules, const WorkspaceRect& rect, bool protectUser,
                               bool reservesPromotion, bool fitsCenteredPromotion) const;
    // Returns a plain Draft where strip returns an optional, so a caller gets no failure signal
    // from the grid.
    Draft grid(const ModuleList& modules, const WorkspaceRect& rect) const;
    // Takes the first draft by value, so a caller that no longer needs it can move it in and avoid
    // a copy.
    static Draft joined(Draft first, const Draft& second);
    double loss(const Draft& draft) const;
    double launcherPlacementPenalty(const Draft& draft) const;
    double notesPlacementPenalty(const Draft& draft) const;
    double bandWeight(const Draft& draft) const;
    double packingScore(const Draft& draft) const;
    Draft packingSearch() const;
    std::optional<WorkspaceRect> launcherShelf(const Draft& draft) const;
    std::optional<WorkspaceRect> pinnedNotesRect(const Draft& draft) const;
    // Edits the draft in place, unlike the scoring methods and pinnedNotesRect, which leave theirs
    // untouched.
    void pinnedNotesFrame(Draft& draft) const;
    bool fitsMinimum(WorkspaceModule module, const WorkspaceRect& frame, Presentation presentation) const;

    // Expansion.
    struct ExpansionResult {
        std::optional<Draft> best;
        bool keepsBand = false;
    };
    ExpansionResult searchExpansion(const Draft& base);
    std::optional<Draft> refit(const WorkspaceRect& selectedRect, WorkspaceModule module);
    std::optional<Draft> allocate(const ModuleList& modules, const std::vector<WorkspaceRect>& regions,
                                  WorkspaceModule excluded);
    // Not const, unlike strip, because the lookup state below can change. It takes none of strip's
    // three flags and the key has no field for them, so results stored under one key must come
    // from the same flag values.
    std::optional<Draft> cachedStrip(const ModuleList& modules, const WorkspaceRect& rect);
    double changeCost(const Draft& candidate, std::optional<WorkspaceModule> excluded) const;
    double distance(const WorkspaceRect& first, const WorkspaceRect& second) const;
    bool validMosaic(const Draft& draft) const;
    bool retainsPromotionBand(const Draft& candidate) const;

    // Promotion band.
    std::optional<WorkspaceRect> placePromotion(Draft& draft) const;
    std::optional<WorkspaceRect> centerPromotion(Draft& draft) const;
    std::optional<WorkspaceRect> roomBesidePinnedNotes(const Draft& draft) const;
    // May change the draft as well as return a rectangle; a caller that still needs the earlier
    // arrangement has to keep a copy.
    std::optional<WorkspaceRect> fillBesidePinnedNotes(Draft& draft, bool bandAllowed) const;
    double sideMinimum(const Draft& draft, const std::vector<Group>& groups, bool fitsCenteredPromotion) const;
    struct SeparateBand {
        WorkspaceViewportPlan modules;
        WorkspaceRect promotion;
    };
    std::optional<SeparateBand> fitSeparatePromotionBand(const WorkspaceRect& overview) const;

    WorkspaceViewportPlan finish(const Draft& draft, Mode mode, double requiredHeight,
                                 std::optional<WorkspaceRect> promotionFrame) const;
    static std::uint64_t packModules(const ModuleList& modules);

    // The layout and the order are held by reference, so the caller's objects must outlive the
    // solver.
    const WorkspaceLayout& layout_;
    const WorkspaceModuleOrder& order_;
    WorkspaceModuleSet enabledModules_;
    std::optional<WorkspaceModule> expandedModule_;
    bool canUsePromotionBand_;

    // The plain numbers and reserveFlag_ have no default initialiser, so the constructor must set
    // each before anything reads it.
    double contentWidth_;
    double gap_;
    double height_;
    double bandHeight_;
    WorkspaceRect bounds_;
    double notesWidth_;
    double promotionMinimum_;
    bool reserveFlag_;
    bool appsPluginsAdjacent_ = false;
    ModuleList visible_;
    std::optional<WorkspaceModule> selected_;

    // State of one expansion search.
    const Draft* base_ = nullptr;
    std::optional<WorkspaceRect> earlyBand_;
    Draft earlyDraft_;
    WorkspaceModuleSet promotionRow_;
    std::unordered_map<StripKey, Draft, StripKeyHash> stripCache_;
    // Keys whose strip did not fit. A separate set lets a known failure be told from a request not
    // tried yet, without storing an empty draft.
    std::unordered_set<StripKey, StripKeyHash> stripFailures_;
};

} // namespace tessory::foundation
