// When a card is live and what its gates open, and the pointer boundary that
// collapses an expanded card, under a manual clock: a card that collapses
// before its settle time, one the pointer never entered that collapses, a
// stale check that still fires after an update, or a probe without an answer
// that collapses the card would each take the card away from under the user.

#include "Surface/accounts/CodexCardLivePolicy.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessory::app {
namespace {

using boundary::SurfaceRenderedChromeValue;
using boundary::SurfaceStage;

// Live needs an eligible page and a visible control centre stage, but not admission: the
// "interaction not admitted" row stays live while both of its other gates shut. The collapsed card
// row shuts the actions alone.
TEST(CodexCardLivePolicyTests, ActivityAndGatesFollowTheRenderedChrome) {
    struct Case {
        const char* name;
        SurfaceStage stage;
        bool visible;
        bool admitted;
        bool eligible;
        bool expanded;
        bool ready;
        bool live;
        bool interactive;
        bool actionsOpen;
    };
    const std::vector<Case> cases{
        {"open and admitted", SurfaceStage::controlCenter, true, true, true, true, true, true, true, true},
        {"not ready yet", SurfaceStage::controlCenter, true, true, true, true, false, true, true, false},
        {"interaction not admitted", SurfaceStage::controlCenter, true, false, true, true, true, true, false, false},
        {"hidden panel", SurfaceStage::controlCenter, false, true, true, true, true, false, false, false},
        {"quick stage", SurfaceStage::quick, true, true, true, true, true, false, false, false},
        {"page not eligible", SurfaceStage::controlCenter, true, true, false, true, true, false, false, false},
        {"collapsed card", SurfaceStage::controlCenter, true, true, true, false, true, true, true, false},
    };
    for (const auto& c : cases) {
        SurfaceRenderedChromeValue chrome;
        chrome.targetStage = c.stage;
        chrome.isVisible = c.visible;
        chrome.interactionAdmitted = c.admitted;
        // The initialiser is positional: eligibility, activity, expansion, readiness. The three
        // bools would swap without a compile error, so a reordered struct shows up here as wrong
        // rows.
        const CodexCardLiveGates gates{c.eligible, SurfaceAccountActivity::of(chrome), c.expanded, c.ready};
        EXPECT_EQ(gates.live(), c.live) << c.name;
        EXPECT_EQ(gates.collapsedInteractive(), c.interactive) << c.name;
        EXPECT_EQ(gates.actionsOpen(), c.actionsOpen) << c.name;
        // Opaque whenever expanded, open or not.
        EXPECT_EQ(gates.actionsOpacity(), c.expanded ? 1 : 0) << c.name;
    }

    // Expanded starts false and the three trailing flags are true, so hover shows although the
    // actions are not ready. Changing expanded alone must then put the hover light out.
    CodexCardLiveGates face{true, {true, true}, false, false, true, true, true};
    EXPECT_TRUE(face.faceHovered());
    EXPECT_FALSE(face.faceLampMoves()) << "an obscured card's lamp stands still";
    face.expanded = true;
    EXPECT_FALSE(face.faceHovered()) << "an expanded card shows no hover light";
    // A true argument removes the wait altogether; 0.25 has an exact binary form, so plain
    // equality holds.
    EXPECT_EQ(codexCardReadinessDelay(false), 0.25);
    EXPECT_EQ(codexCardReadinessDelay(true), 0);
}

TEST(CodexCardLivePolicyTests, TheCollapsedAndActionGatesOpenByTheFiveInputs) {
    struct Case {
        const char* name;
        bool eligible;
        bool live;
        bool accepts;
        bool expanded;
        bool ready;
        bool parentMotion;
        bool collapsedInteractive;
        bool actionsOpen;
        bool iconsMove;
    };
    // The icons move where the actions are open and the parent allows motion. The second row
    // differs from the first in parentMotion alone and loses just the icons; the collapsed card
    // row has parent motion but shut actions, so its icons stand still too.
    const std::vector<Case> cases{
        {"all five", true, true, true, true, true, true, true, true, true},
        {"all five, the parent keeps icons still", true, true, true, true, true, false, true, true, false},
        {"expansion below the pointer's threshold", true, true, false, true, true, true, false, false, false},
        {"panel not showing the control centre", true, false, true, true, true, true, false, false, false},
        {"page not eligible", false, true, true, true, true, true, false, false, false},
        {"actions not ready yet", true, true, true, true, false, true, true, false, false},
        {"collapsed card", true, true, true, false, true, true, true, false, false},
        {"collapsed card, not admitted", true, true, false, false, false, true, false, false, false},
        {"nothing", false, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Activity is set directly here instead of through SurfaceAccountActivity::of, so live and
        // accepts vary independently: accepting without being live must still open nothing.
        const CodexCardLiveGates gates{.pageEligible = c.eligible,
                                       .activity = {.isLive = c.live, .acceptsInteraction = c.accepts},
                                       .expanded = c.expanded,
                                       .actionsReady = c.ready};
        EXPECT_EQ(CodexCollapsedLiveGate::of(gates), CodexCollapsedLiveGate{c.collapsedInteractive}) << c.name;
        // Drawn whenever expanded; open, and its icons moving, only as the gates say.
        EXPECT_EQ(CodexActionsLiveGate::of(gates, c.parentMotion),
                  (CodexActionsLiveGate{c.actionsOpen, c.expanded ? 1.0 : 0.0, c.iconsMove}))
            << c.name;
    }
}

// A manual main queue: deferred actions run when the clock passes their time.
class ManualQueue {
public:
    double now = 100;
    // Three answers: inside, outside, and nullopt for a probe that cannot tell. The environment
    // reads it at call time, so a test can change it between scheduling a check and running it.
    std::optional<bool> pointerInside = false;
    int exits = 0;

    // The lambdas capture this, so the queue must stay in place and outlive their use. There is no
    // way to cancel an action: a superseded one stays queued until its time and has to recognise
    // by itself that it is stale.
    CodexCardPointerBoundary::Environment environment() {
        return {[this] { return now; },
                [this](double delay, std::function<void()> action) {
                    pending_.emplace(now + delay, std::move(action));
                },
                [this] { return pointerInside; }};
    }

    // Runs due actions in time order, including those queued by an action on the way. An action
    // that requeues itself with zero delay would keep this from returning.
    void advance(double seconds) {
        const double until = now + seconds;
        // The small tolerance keeps an action due exactly at the end from being missed through
        // rounding of the added delays.
        while (!pending_.empty() && pending_.begin()->first <= until + 1e-9) {
            // The entry leaves the map before it runs, so the action can queue its successor
            // freely.
            auto entry = pending_.extract(pending_.begin());
            // The clock stands at the action's due time while it runs, so a poll requeued with
            // 0.08 counts from there and several polls fit in one advance.
            now = std::max(now, entry.key());
            entry.mapped()();
        }
        now = until;
    }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    std::multimap<double, std::function<void()>> pending_;
};

class CodexCardPointerBoundaryTests : public ::testing::Test {
protected:
    // Declared before the boundary, so it exists when environment() is called and is destroyed
    // after it.
    ManualQueue queue;
    std::shared_ptr<CodexCardPointerBoundary> boundary = CodexCardPointerBoundary::make(queue.environment());

    void expand(bool reduceMotion = false) {
        boundary->update(1, true, reduceMotion, [this] { ++queue.exits; });
    }
};

TEST_F(CodexCardPointerBoundaryTests, APointerInsideArmsAtOnceAndLeavingCollapsesAfterTheSettleTime) {
    // Set before expand(), because arming is expected straight from the update, with no time
    // passed.
    queue.pointerInside = true;
    expand();
    EXPECT_TRUE(boundary->armed());
    queue.pointerInside = false;
    queue.advance(0.24);
    EXPECT_EQ(queue.exits, 0) << "no check runs before the settle time";
    // Brings the total to 0.26, just past the 0.25 settle time.
    queue.advance(0.02);
    EXPECT_EQ(queue.exits, 1);
    queue.advance(1);
    EXPECT_EQ(queue.exits, 1) << "the exit fires once and polling stops";
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(CodexCardPointerBoundaryTests, ACardThePointerNeverEnteredStaysOpen) {
    expand();
    queue.advance(5);
    EXPECT_EQ(queue.exits, 0);
    EXPECT_FALSE(boundary->armed());
    // Entering arms it; leaving collapses it within one poll.
    queue.pointerInside = true;
    // No hover event is sent, so only a poll can notice the entry: polling has to survive the five
    // seconds outside.
    queue.advance(0.08);
    EXPECT_TRUE(boundary->armed());
    queue.pointerInside = false;
    queue.advance(0.081);
    EXPECT_EQ(queue.exits, 1);
}

TEST_F(CodexCardPointerBoundaryTests, ReducedMotionChecksAtOnce) {
    queue.pointerInside = true;
    expand(true);
    queue.pointerInside = false;
    // Zero seconds still runs what is due now. The pointer left after expand(), so the exit relies
    // on arming having happened during the update.
    queue.advance(0);
    EXPECT_EQ(queue.exits, 1);
}

TEST_F(CodexCardPointerBoundaryTests, NoAnswerPausesPollingUntilTheNextTrigger) {
    queue.pointerInside = true;
    expand();
    queue.pointerInside = std::nullopt;
    queue.advance(2);
    EXPECT_EQ(queue.exits, 0);
    EXPECT_EQ(queue.pendingCount(), 0u) << "polling paused";
    queue.pointerInside = false;
    // The card stayed armed through the pause and its settle time is long past, so the resumed
    // check can collapse it at once.
    boundary->hoverEvent();
    queue.advance(0);
    EXPECT_EQ(queue.exits, 1) << "the hover event resumed polling";
}

TEST_F(CodexCardPointerBoundaryTests, UpdatesAndResetsMakeEarlierChecksNoOps) {
    struct Case {
        const char* name;
        std::function<void(CodexCardPointerBoundary&)> change;
    };
    const std::vector<Case> cases{
        {"collapsed", [](auto& b) { b.update(1, false, false, [] {}); }},
        {"reset", [](auto& b) { b.reset(); }},
    };
    for (const auto& c : cases) {
        queue.exits = 0;
        queue.pointerInside = true;
        expand();
        queue.pointerInside = false;
        // The check queued by expand() is still pending here, with the pointer outside; without
        // the change it would fire the exit.
        c.change(*boundary);
        queue.advance(1);
        EXPECT_EQ(queue.exits, 0) << c.name;
        EXPECT_FALSE(boundary->expanded()) << c.name;
        EXPECT_FALSE(boundary->armed()) << c.name;
    }
    // A new probe view re-arms from scratch: the pointer is outside now.
    queue.exits = 0;
    queue.pointerInside = true;
    expand();
    queue.pointerInside = false;
    // Still expanded, but under another view number. Both callbacks raise the same counter, so an
    // exit from either the old check or the new one would show.
    boundary->update(2, true, false, [this] { ++queue.exits; });
    queue.advance(1);
    EXPECT_EQ(queue.exits, 0) << "the new view was never entered";
}

TEST_F(CodexCardPointerBoundaryTests, ABoundaryGoneBeforeItsCheckIsIgnored) {
    queue.pointerInside = true;
    expand();
    queue.pointerInside = false;
    // This drops the shared pointer, unlike the boundary's own reset() above. The queued action
    // still runs in advance(), so it must neither keep the boundary alive nor touch it once
    // destroyed.
    boundary.reset();
    queue.advance(1);
    EXPECT_EQ(queue.exits, 0);
}

} // namespace
} // namespace tessory::app
