// The termination barrier calls the reply exactly once, after the last
// participant and only once armed; and the quit confirmation's three states.

#include "Surface/decisions/SurfaceTerminationBarrier.hpp"
#include "Surface/decisions/UserQuitConfirmation.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using B = SurfaceTerminationBarrier;

// Once all three participants have finished, armOrDrop() has nothing left to wait for and returns
// true, which tells the caller to go on by itself. The callback is then never used, and
// hasCompletion() is false because the barrier no longer holds it.
TEST(SurfaceTerminationBarrierTests, AllIdleTerminatesAtOnceWithoutTheReply) {
    int replies = 0;
    B barrier([&] { ++replies; });
    barrier.finish(B::kFiles);
    barrier.finish(B::kClipboard);
    barrier.finish(B::kDiagnostics);
    EXPECT_TRUE(barrier.armOrDrop());
    EXPECT_FALSE(barrier.hasCompletion());
    // A finish that comes in late, after the drop, must not bring the reply back, so replies stays
    // at 0.
    barrier.finish(B::kFiles);
    EXPECT_EQ(replies, 0);
}

TEST(SurfaceTerminationBarrierTests, TheLastFinishAfterArmingRepliesOnce) {
    struct Row {
        const char* name;
        // beforeArming has to leave at least one participant open, because each row expects
        // armOrDrop() to return false. afterArming must not be empty, because its last entry is
        // the call that brings the reply.
        std::vector<std::string> beforeArming, afterArming;
    };
    const Row rows[] = {
        {"one before, two after", {B::kFiles}, {B::kClipboard, B::kDiagnostics}},
        {"all after", {}, {B::kDiagnostics, B::kFiles, B::kClipboard}},
        {"twice and a stranger", {B::kClipboard, B::kClipboard}, {"printer", B::kFiles, B::kFiles, B::kDiagnostics}},
    };
    for (const auto& row : rows) {
        int replies = 0;
        B barrier([&] { ++replies; });
        for (const auto& name : row.beforeArming) barrier.finish(name);
        EXPECT_FALSE(barrier.armOrDrop()) << row.name;
        // This stops one short of the end. In the third row the names at indices 0 to 2
        // ("printer", then kFiles twice) must leave replies at 0, since kDiagnostics is still
        // open; index 3 closes it.
        for (std::size_t index = 0; index + 1 < row.afterArming.size(); ++index) {
            barrier.finish(row.afterArming[index]);
            EXPECT_EQ(replies, 0) << row.name;
        }
        barrier.finish(row.afterArming.back());
        EXPECT_EQ(replies, 1) << row.name;
        // Names that have already finished may be reported again after the reply without a second
        // call.
        barrier.finish(B::kDiagnostics);
        barrier.finish(B::kFiles);
        EXPECT_EQ(replies, 1) << row.name;
    }
}

TEST(SurfaceTerminationBarrierTests, QuitConfirmationStepsOnlyFromItsState) {
    using State = UserQuitConfirmation::State;
    struct Row {
        State from;
        bool request, cancel, confirm;
    };
    const Row rows[] = {
        {State::inactive, true, false, false},
        {State::confirming, false, true, true},
        {State::committed, false, false, false},
    };
    for (const auto& row : rows) {
        // Each step gets an object of its own, since a step that succeeds changes the state and
        // would alter the answer of the next one.
        UserQuitConfirmation a{row.from}, b{row.from}, c{row.from};
        EXPECT_EQ(a.request(), row.request);
        EXPECT_EQ(b.cancel(), row.cancel);
        EXPECT_EQ(c.confirm(), row.confirm);
        EXPECT_EQ(UserQuitConfirmation{row.from}.holdsSurface(), row.from != State::inactive);
        EXPECT_EQ(UserQuitConfirmation{row.from}.isPresented(), row.from == State::confirming);
    }
    UserQuitConfirmation confirmation;
    confirmation.request();
    confirmation.confirm();
    EXPECT_EQ(confirmation.state, State::committed);
    // From committed there is no way back: cancel() returns false and leaves the state as it was.
    EXPECT_FALSE(confirmation.cancel());
    EXPECT_EQ(confirmation.state, State::committed);
}

} // namespace
} // namespace tessory::app
