// Adopting measured card geometry only when it equals the model's projection,
// projecting a previewed order, hit testing and the insertion order of a drag.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

#include "Workspace/arrangement/WorkspaceModuleArrangementChange.hpp"
#include "Workspace/placement/WorkspaceModuleGridPlacement.hpp"

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspaceModuleMap;
using foundation::WorkspaceModuleOrder;
using foundation::WorkspaceModuleSet;
using foundation::WorkspacePoint;
using foundation::WorkspaceRect;

namespace {

// Finite checks come on top of the size test because an infinite width would pass width > 0, and a
// NaN origin would not be caught by the sizes at all.
bool usable(const WorkspaceRect& rect) {
    return !rect.isNull() && std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height) && rect.width > 0 && rect.height > 0;
}

// The bound is inclusive, and a NaN on either side makes the comparison false, so it counts as a
// difference.
bool near(double a, double b) { return std::fabs(a - b) <= WorkspaceModuleArrangement::geometryTolerance; }

// The same modules, each frame within the tolerance of the other's. A view
// measures its frames through its own sums of offsets, which may differ from
// the model's in the last bits; a fraction of a point still differs.
bool sameFrames(const WorkspaceModuleMap<WorkspaceRect>& measured, const WorkspaceModuleMap<WorkspaceRect>& expected) {
    // Equal key sets are what let the loop dereference both lookups without testing them for null.
    if (measured.keys() != expected.keys()) return false;
    for (auto module : measured.keys().members()) {
        const auto& a = *measured.find(module);
        const auto& b = *expected.find(module);
        if (!near(a.x, b.x) || !near(a.y, b.y) || !near(a.width, b.width) || !near(a.height, b.height)) return false;
    }
    return true;
}

} // namespace

// Without an adopted layout the answer is false, so clearing the geometry also drops the pin.
bool WorkspaceModuleArrangement::pinsNotes() const { return gridLayout_ && gridLayout_->pinsNotesToTrailingEdge; }

// Only frames, order and layout go; the rectangles, bounded height and enabled set keep their last
// values. The missing layout is enough to stop projectGeometry and pointerInsertionOrder, and
// hitTarget finds no frames to test.
void WorkspaceModuleArrangement::clearGeometry() {
    moduleFrames_.clear();
    geometryOrder_.reset();
    gridLayout_.reset();
}

std::optional<WorkspaceModuleMap<WorkspaceRect>>
WorkspaceModuleArrangement::projectedFrames(const foundation::WorkspaceLayout& layout, std::optional<double> boundedHeight,
                                            const WorkspaceModuleOrder& order, WorkspaceModuleSet enabled,
                                            const WorkspaceRect& canvas) const {
    // A bounded height selects the viewport plan, which also takes the enabled set; otherwise the
    // grid placement works from layout and order alone.
    WorkspaceModuleMap<WorkspaceRect> frames;
    if (boundedHeight)
        frames = foundation::WorkspaceViewportPlan(layout, *boundedHeight, order, enabled, std::nullopt).frames;
    else
        frames = WorkspaceModuleGridPlacement(layout, order).frames();
    // Both plans are shifted by the canvas origin so they can be compared with measured frames:
    // with the canvas at (16, 40), a frame at (0, 100) becomes (16, 140).
    for (auto module : frames.keys().members()) frames.set(module, frames.find(module)->offsetBy(canvas.minX(), canvas.minY()));
    return frames;
}

// A measurement passes three gates: it must be complete, match the model's own projection, and
// belong to the current order. Failing either of the first two ends a running drag and clears the
// geometry; failing the third normally leaves the held geometry as it was.
void WorkspaceModuleArrangement::setGeometry(const WorkspaceModuleGeometry& measured) {
    ChangeScope scope(*this);
    // A missing enabled set becomes an empty one, which the next test rejects.
    const auto enabled = measured.enabledModules.value_or(WorkspaceModuleSet{});
    bool valid = !enabled.empty() && measured.frames.keys() == enabled && usable(measured.viewport) &&
                 usable(measured.root) && usable(measured.canvas) && measured.layoutOrder && measured.layout;
    WorkspaceModuleMap<WorkspaceRect> measuredMap;
    if (valid)
        for (auto module : enabled.members()) {
            // The lookup is dereferenced directly because the frame keys were already found equal
            // to the enabled set. No frame, or two frames, for one module refuses the whole
            // measurement.
            const auto& reported = *measured.frames.find(module);
            if (reported.size() != 1 || !usable(reported.front())) {
                valid = false;
                break;
            }
            measuredMap.set(module, reported.front());
        }
    if (!valid) {
        // The drag is finished before the geometry is cleared, an order the later branches keep
        // too.
        if (pointerToken_) finishPointer(*pointerToken_, false);
        clearGeometry();
        moduleViewport_ = moduleCanvas_ = hostingRootRect_ = WorkspaceRect::null();
        return;
    }
    // Hit testing must not reach past the root: a viewport 900 high in a root 800 high, both
    // starting at 0, is held as 800.
    const auto viewport = measured.viewport.intersection(measured.root);
    const auto projected =
        projectedFrames(*measured.layout, measured.boundedHeight, *measured.layoutOrder, enabled, measured.canvas);
    if (!projected || !sameFrames(measuredMap, *projected)) {
        if (pointerToken_) finishPointer(*pointerToken_, false);
        // Unlike the incomplete case above, the viewport, canvas and root held from before stay in
        // place.
        clearGeometry();
        return;
    }
    if (pointerToken_) {
        // A running drag relies on the inputs held so far, so they are compared exactly, without
        // tolerance. After a change ends the drag, control goes on, and the new measurement can
        // still be adopted below.
        const bool sameInputs = viewport == moduleViewport_ && measured.root == hostingRootRect_ &&
                                measured.canvas == moduleCanvas_ && gridLayout_ && *gridLayout_ == *measured.layout &&
                                measured.boundedHeight == gridBoundedHeight_ && enabled == gridEnabledModules_;
        if (!sameInputs) {
            finishPointer(*pointerToken_, false);
            clearGeometry();
        }
    }
    // A view may report frames for an order that is no longer current. If the order has moved from
    // A, B, C to B, A, C, a late report for A, B, C matches its own projection but is dropped
    // here, and the drag goes on.
    if (!(*measured.layoutOrder == order_)) return;
    if (pointerToken_ && geometryOrder_ == measured.layoutOrder && !sameFrames(measuredMap, moduleFrames_)) {
        finishPointer(*pointerToken_, false);
        clearGeometry();
        // The order is compared again because the drag has just been ended since the first
        // comparison.
        if (!(*measured.layoutOrder == order_)) return;
    }
    // The model's own frames: a later projection of a previewed order then
    // starts from the same numbers as the view's layout.
    moduleFrames_ = *projected;
    // Frames, order and inputs are replaced together, since later projections and the insertion
    // order assume they describe one layout.
    geometryOrder_ = measured.layoutOrder;
    gridLayout_ = measured.layout;
    gridBoundedHeight_ = measured.boundedHeight;
    gridEnabledModules_ = enabled;
    moduleViewport_ = viewport;
    moduleCanvas_ = measured.canvas;
    hostingRootRect_ = measured.root;
}

// Recomputes the frames for another order from the adopted inputs, without waiting for the view to
// measure again. The viewport is untouched, and without a layout or canvas nothing changes.
void WorkspaceModuleArrangement::projectGeometry(const WorkspaceModuleOrder& order) {
    if (!gridLayout_ || moduleCanvas_.isNull()) return;
    if (auto frames = projectedFrames(*gridLayout_, gridBoundedHeight_, order, gridEnabledModules_, moduleCanvas_)) {
        moduleFrames_ = std::move(*frames);
        geometryOrder_ = order;
    }
}

// Exactly one card must contain the point. Where two frames overlap there, the count reaches 2 and
// the answer is empty rather than an arbitrary choice.
std::optional<WorkspaceModule> WorkspaceModuleArrangement::hitTarget(WorkspacePoint point) const {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !moduleViewport_.contains(point)) return std::nullopt;
    std::optional<WorkspaceModule> hit;
    int hits = 0;
    for (auto module : moduleFrames_.keys().members())
        if (moduleFrames_.find(module)->intersection(moduleViewport_).contains(point)) {
            hit = module;
            ++hits;
        }
    return hits == 1 ? hit : std::nullopt;
}

// Gives the enabled modules in reading order, taken from where the cards lie. It answers only when
// the frames cover the enabled set and were made for the current order.
std::optional<std::vector<WorkspaceModule>> WorkspaceModuleArrangement::pointerInsertionOrder(WorkspaceModule module) const {
    if (module == WorkspaceModule::user) return std::nullopt;
    if (module == WorkspaceModule::notes && pinsNotes()) return std::nullopt;
    if (source_) return std::nullopt;
    if (!gridEnabledModules_.contains(module) || gridEnabledModules_.empty()) return std::nullopt;
    // This equality also guarantees that the sort below finds a frame for each module it compares.
    if (moduleFrames_.keys() != gridEnabledModules_) return std::nullopt;
    if (!geometryOrder_ || !(*geometryOrder_ == order_)) return std::nullopt;
    if (!gridLayout_) return std::nullopt;
    std::vector<WorkspaceModule> modules;
    WorkspaceModuleSet seen;
    for (auto candidate : order_.modules)
        if (gridEnabledModules_.contains(candidate)) {
            modules.push_back(candidate);
            seen.insert(candidate);
        }
    // An enabled module absent from the stored order would be lost from the result, so the request
    // is refused instead.
    if (seen != gridEnabledModules_) return std::nullopt;
    if (pinsNotes()) std::erase(modules, WorkspaceModule::notes);
    // Rows come first, then columns: A at (0, 0), B at (200, 0) and C at (0, 120) give A, B, C
    // even if the stored order is A, C, B. Exact comparison keeps the ordering consistent, which a
    // tolerance would not, and equal origins keep their stored sequence.
    std::stable_sort(modules.begin(), modules.end(), [&](WorkspaceModule a, WorkspaceModule b) {
        const auto& fa = *moduleFrames_.find(a);
        const auto& fb = *moduleFrames_.find(b);
        if (fa.minY() != fb.minY()) return fa.minY() < fb.minY();
        return fa.minX() < fb.minX();
    });
    return modules;
}

} // namespace tessory::app
