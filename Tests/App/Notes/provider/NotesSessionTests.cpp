// A session's admission of events: cancellation first, then the deadline,
// then the budget; an admitted event counts whatever it does.

#include "Notes/provider/NotesSession.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

namespace tessory::notes {
namespace {

// The deletion budget is taken from the constant, but the loop and both checks use the literal 80,
// so a changed limit fails here whichever way it moves.
TEST(NotesSessionTest, BudgetAdmitsItsLimitAndRefusesTheNext) {
    platform::ManualClock clock;
    NotesSession session(clock, {}, kDeletionEventLimit);
    for (int index = 0; index < 80; ++index) session.admit();
    try {
        session.admit();
        FAIL() << "the 81st event was admitted";
    } catch (const WorkspaceNotesError& error) {
        EXPECT_EQ(error.errorCase(), WorkspaceNotesError::Case::unavailable);
    }
    // The refused 81st event leaves the count at 80: only admitted events are counted.
    EXPECT_EQ(session.eventsAdmitted(), 80);

    NotesSession unbounded(clock, {}, std::nullopt);
    for (int index = 0; index < 500; ++index) unbounded.admit();
    EXPECT_EQ(unbounded.eventsAdmitted(), 500);
}

// No budget is given, so only the deadline can refuse an event here.
TEST(NotesSessionTest, DeadlineIsFixedAtOpeningOnTheContinuousClock) {
    platform::ManualClock clock;
    NotesSession session(clock, {}, std::nullopt);
    clock.sleep(std::chrono::milliseconds(29'900));
    EXPECT_TRUE(session.beforeDeadline()) << "sleep counts, and 29.9 s are still inside";
    session.admit();
    // 29,900 ms plus 100 ms is exactly 30 s, and that instant already counts as past the deadline.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(session.beforeDeadline());
    try {
        session.admit();
        FAIL() << "admitted after the deadline";
    } catch (const WorkspaceNotesPIDFailure& failure) {
        EXPECT_EQ(failure.errorCase(), WorkspaceNotesPIDFailure::Case::deadline);
    }
    EXPECT_EQ(session.eventsAdmitted(), 1);
}

TEST(NotesSessionTest, CancellationComesBeforeEverything) {
    platform::ManualClock clock;
    std::stop_source stop;
    // A budget of 0, a requested stop and 60 s on the clock each give admit() a reason to refuse.
    // The type of the exception therefore shows which one is looked at first.
    NotesSession session(clock, stop.get_token(), 0);
    stop.request_stop();
    clock.advance(std::chrono::seconds(60));
    EXPECT_THROW(session.admit(), platform::CancellationError);
    EXPECT_THROW(session.checkCancellation(), platform::CancellationError);
}

} // namespace
} // namespace tessory::notes
