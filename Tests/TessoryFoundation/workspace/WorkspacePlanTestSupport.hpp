/*
 * Gives the planner's tests readable failures and one shared verdict on a plan. describe turns a
 * rectangle or a whole plan into text, expectNear compares two rectangles field by field, and
 * keepsPlanInvariants reports the first broken rule as an AssertionResult, to which a caller can
 * append the description. The verdict goes from structure to numbers to geometry to mode, since
 * each later step relies on the earlier ones.
 */
#pragma once
// Helpers shared by the planner's tests: a printable plan and a check of the
// invariants every plan keeps.

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace tessory::foundation::testing {

inline std::string describe(const WorkspaceRect& rect) {
    std::ostringstream out;
    out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
    return out.str();
}

inline std::string describe(const WorkspaceViewportPlan& plan) {
    // Both tables are indexed by the enum's numeric value, so they must list the names in
    // declaration order and grow with the enum; otherwise a wrong name is printed or the read runs
    // past the end.
    static const char* presentations[] = {"normal", "expanded", "compact", "icon"};
    static const char* modes[] = {"empty", "normal", "expanded", "smart", "insufficientSpace"};
    std::ostringstream out;
    out << "mode " << modes[static_cast<int>(plan.mode)] << ", required " << plan.requiredHeight << "\n";
    // Needs a frame and a presentation for each module in visualOrder, as both lookups are
    // dereferenced without a check.
    for (auto module : plan.visualOrder) {
        out << "  " << workspaceModuleRaw(module) << " " << describe(*plan.frames.find(module)) << " "
            << presentations[static_cast<int>(*plan.presentations.find(module))] << "\n";
    }
    if (plan.promotionFrame) out << "  promotion " << describe(*plan.promotionFrame) << "\n";
    if (plan.launcherShelf) out << "  shelf " << describe(*plan.launcherShelf) << "\n";
    return out.str();
}

// Non-fatal checks, so one failing rectangle reports all the fields that differ. The tolerance is
// absolute and does not grow with the size.
inline void expectNear(const WorkspaceRect& actual, const WorkspaceRect& expected, const std::string& what) {
    constexpr double tolerance = 0.01;
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.width, expected.width, tolerance) << what;
    EXPECT_NEAR(actual.height, expected.height, tolerance) << what;
}

// Every visible module has a frame and a presentation and nothing else has;
// numbers are finite; at most one card is expanded; cards do not overlap one
// another or the promotion band; the mode agrees with the presentations.
inline ::testing::AssertionResult keepsPlanInvariants(const WorkspaceViewportPlan& plan, WorkspaceModuleSet visible) {
    // These key comparisons come first because the loop below dereferences the frame and
    // presentation of every visible module.
    if (plan.frames.keys() != visible) return ::testing::AssertionFailure() << "frames are not the visible modules";
    if (plan.presentations.keys() != visible) return ::testing::AssertionFailure() << "presentations differ from frames";
    // Only the lengths are compared here, not which modules the order or the regions name.
    if (plan.visualOrder.size() != visible.size() || plan.regions.size() != visible.size())
        return ::testing::AssertionFailure() << "reading order or regions incomplete";
    if (!std::isfinite(plan.requiredHeight)) return ::testing::AssertionFailure() << "required height not finite";
    int expanded = 0;
    bool reduced = false;
    std::vector<WorkspaceRect> frames;
    for (auto module : visible.members()) {
        const auto frame = *plan.frames.find(module);
        for (double value : {frame.x, frame.y, frame.width, frame.height})
            if (!std::isfinite(value)) return ::testing::AssertionFailure() << "frame not finite";
        if (frame.width < 0 || frame.height < 0) return ::testing::AssertionFailure() << "negative frame size";
        const auto presentation = *plan.presentations.find(module);
        // The comparison adds 1 or 0, so this counts the expanded cards.
        expanded += presentation == WorkspaceViewportPlan::Presentation::expanded;
        reduced = reduced || presentation == WorkspaceViewportPlan::Presentation::compact ||
                  presentation == WorkspaceViewportPlan::Presentation::icon;
        frames.push_back(frame);
    }
    if (expanded > 1) return ::testing::AssertionFailure() << "two expanded cards";
    // Cards overlap only if they share more than a thousandth along both axes. Spans 0 to 100 and
    // 100 to 200 share 0 and pass, as does a rounding error of 0.0005. WorkspaceRect::intersects
    // would be stricter, since it accepts a zero-width meeting.
    const auto overlaps = [](const WorkspaceRect& a, const WorkspaceRect& b) {
        const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
        const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
        return w > 0.001 && h > 0.001;
    };
    // Starting j at i + 1 visits each pair once and never compares a card with itself.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            if (overlaps(frames[i], frames[j])) return ::testing::AssertionFailure() << "cards overlap";
        if (plan.promotionFrame && overlaps(frames[i], *plan.promotionFrame))
            return ::testing::AssertionFailure() << "a card overlaps the promotion";
    }
    using Mode = WorkspaceViewportPlan::Mode;
    switch (plan.mode) {
    case Mode::empty:
        if (!visible.empty()) return ::testing::AssertionFailure() << "empty with visible modules";
        break;
    case Mode::expanded:
        if (expanded != 1) return ::testing::AssertionFailure() << "expanded mode without an expanded card";
        // An expanded plan always asks for the fixed detail minimum, whatever its viewport. The
        // comparison is exact, so the plan must carry that very constant.
        if (plan.requiredHeight != WorkspaceViewportPlan::detailMinimum)
            return ::testing::AssertionFailure() << "expanded plan asks for another height";
        break;
    case Mode::insufficientSpace:
        // The negated form also fails when the height is NaN, which a plain less-or-equal test
        // would let through.
        if (!(plan.requiredHeight > plan.height())) return ::testing::AssertionFailure() << "asks for no more room";
        if (expanded != 0) return ::testing::AssertionFailure() << "insufficient plan with an expanded card";
        break;
    case Mode::normal:
    case Mode::smart:
        // One condition serves both modes: normal must have no compact or icon card, smart must
        // have at least one. Neither may hold an expanded card.
        if (expanded != 0 || reduced != (plan.mode == Mode::smart))
            return ::testing::AssertionFailure() << "mode disagrees with presentations";
        if (plan.requiredHeight != plan.height()) return ::testing::AssertionFailure() << "fitting plan asks for another height";
        break;
    }
    return ::testing::AssertionSuccess();
}

} // namespace tessory::foundation::testing
