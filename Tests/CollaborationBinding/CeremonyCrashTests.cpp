// The ceremony across processes: two processes racing to begin the same
// ceremony, and a kill at every fault point of begin followed by recovery.

#include "BindingTestSupport.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::binding::testing {
namespace {

using Runtime = ChatGPTAccountBindingCeremonyRuntime;
using ProjectionState = ChatGPTAccountBindingCeremonyProjectionState;
using CeremonyState = ChatGPTAccountBindingCeremonyState;
using CeremonyError = ChatGPTAccountBindingCeremonyError;

// The clock lambda captures `now` by value, so every reading gives the same instant, in the parent
// and in a forked child alike. Journal times and expiry then don't depend on how long a process
// was held or when it was killed.
Runtime runtimeAt(const BindingWorld& world, FoundationDate now) {
    return Runtime(world.session(), world.profile(), std::make_shared<ChatGPTUnavailableAccountBindingCeremonyHostClient>(),
                   [now] { return now; });
}

// Absence and damage are kept apart: no file gives nullopt, but a file that doesn't load as an
// envelope throws. A kill that left an unreadable journal therefore fails the test instead of
// passing for one that wrote nothing.
std::optional<Runtime::Journal> journalOf(const BindingWorld& world, const ChatGPTAcceptedAccountBindingOperation& accepted) {
    const auto id = Runtime::recordID(accepted.artifact().artifactID);
    if (!fs::exists(world.seatRoot() / "records" / (id.rawValue() + ".json"))) return std::nullopt;
    const auto outcome = world.session().store().load<Runtime::Journal>(id);
    if (const auto* envelope = outcome.loaded()) return envelope->payload();
    throw std::runtime_error("the journal needs recovery");
}

// Stops at the point between begin's read and its first write until the
// parent writes a byte to `go`, after telling it through `ready`.
class HoldBeforeFirstWrite final : public platform::FaultHandler {
public:
    // The handler borrows both descriptors and never closes them; the test closes the pipes at its
    // end.
    HoldBeforeFirstWrite(int ready, int go) : ready_(ready), go_(go) {}
    void reached(std::string_view name) override {
        // Other fault points return at once, so a racer is held at this one place and otherwise
        // runs straight through.
        if (name != CeremonyConstants::beforePreparedSaveFaultPoint) return;
        char byte = 'r';
        // The read blocks until the parent releases this racer. Anything but one byte written and
        // one byte read ends the child with 90, a value outside `RacerExit`, so pipe trouble can't
        // be taken for a ceremony result.
        if (::write(ready_, &byte, 1) != 1 || ::read(go_, &byte, 1) != 1) ::_exit(90);
    }

private:
    int ready_;
    int go_;
};

// The exit status is how a child reports its result to the parent, so each outcome that matters
// has its own small number.
enum RacerExit { racerDeferred = 0, racerRevisionConflict = 1, racerOtherProjection = 2, racerOtherError = 3 };

// Both racers must have read the store before either writes; only then does the second writer act
// on a stale view. The pipes force that order, so the test doesn't rest on the scheduler.
TEST(CeremonyCrashTests, OfTwoProcessesThatBothFoundNoJournalTheSecondWriterGetsARevisionConflict) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    BindingWorld world;
    const auto accepted = world.accepted(world.manualInput());
    const auto now = world.times().consumed + FoundationMilliseconds(1000);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t racers[2];
    int go[2][2];
    for (int index = 0; index < 2; ++index) {
        // Each racer gets its own `go` pipe, made before its fork so that the child inherits it.
        // With a shared one the parent couldn't choose which racer continues. The `ready` pipe can
        // be shared, because only the number of arrivals counts.
        ASSERT_EQ(::pipe(go[index]), 0);
        racers[index] = ::fork();
        ASSERT_GE(racers[index], 0);
        if (racers[index] == 0) {
            // The writer lease and its authorization came with the fork.
            HoldBeforeFirstWrite hold(ready[1], go[index][0]);
            // Installed after the fork and inside the child, so the parent's own calls never stop
            // at the fault point.
            platform::ScopedFaultHandler scoped(hold);
            // Starts as the catch-all result: an exception that isn't a revision conflict leaves
            // it unchanged.
            int code = racerOtherError;
            try {
                const auto projection = runtimeAt(world, now).begin(accepted, world.operationAuthorization(), world.write());
                code = projection.state == ProjectionState::deferred ? racerDeferred : racerOtherProjection;
            } catch (const CeremonyError& error) {
                if (error.errorCase() == CeremonyError::Case::revisionConflict) code = racerRevisionConflict;
            } catch (...) {
            }
            ::_exit(code);
        }
    }
    char byte = 0;
    // Two bytes mean that both racers are past their read and found no journal. Releasing one
    // earlier could let the other find a finished journal and report it, with no conflict to
    // observe.
    for (int arrived = 0; arrived < 2; ++arrived) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int exits[2];
    for (int index = 0; index < 2; ++index) {
        ASSERT_EQ(::write(go[index][1], "g", 1), 1);
        int status = 0;
        // Waiting here before the next release lets racer 0 finish both of its writes first, which
        // makes the winner certain: racer 0 defers and racer 1 conflicts.
        ASSERT_EQ(::waitpid(racers[index], &status, 0), racers[index]);
        ASSERT_TRUE(WIFEXITED(status));
        exits[index] = WEXITSTATUS(status);
    }
    EXPECT_EQ(exits[0], racerDeferred);
    EXPECT_EQ(exits[1], racerRevisionConflict);
    const auto journal = journalOf(world, accepted);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->state(), CeremonyState::deferred) << "the first writer's journal is kept";
    // The prepared save is revision 1 and the deferred one revision 2, so any write by the loser
    // would show as another number or state.
    EXPECT_EQ(journal->revision(), 2u);
    for (int descriptor : {ready[0], ready[1], go[0][0], go[0][1], go[1][0], go[1][1]}) ::close(descriptor);
}

TEST(CeremonyCrashTests, AKillAnywhereInBeginLeavesNothingOrAPreparedJournalThatRecoveryDefers) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    BindingWorld world;
    const auto accepted = world.accepted(world.manualInput());
    const auto now = world.times().consumed + FoundationMilliseconds(1000);
    const auto runtime = runtimeAt(world, now);
    // Counts the rounds that really reached the prepared branch, since `verify` would also accept
    // a run in which no kill ever left such a journal.
    std::size_t preparedSeen = 0;
    const auto points = tessory::testing::crashAtEveryFaultPoint({
        .prepare = [&] { fs::remove_all(world.seatRoot() / "records"); },
        .scenario = [&] { runtime.begin(accepted, world.operationAuthorization(), world.write()); },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                const auto where = outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal);
                const auto journal = journalOf(world, accepted);
                // A prepared journal means the kill fell between the two saves. Calling begin
                // again must only report it; recover is the call that moves it on to deferred.
                if (journal && journal->state() == CeremonyState::prepared) {
                    ++preparedSeen;
                    EXPECT_EQ(runtime.begin(accepted, world.operationAuthorization(), world.write()).state,
                              ProjectionState::recoveryRequired)
                        << where;
                    EXPECT_EQ(runtime.recover(accepted, world.operationAuthorization(), world.write()).state,
                              ProjectionState::deferred)
                        << where;
                } else {
                    // With no journal, begin runs the ceremony from the start; with a deferred one
                    // it reports the stored end. Both answers are deferred, so one expectation
                    // serves both.
                    EXPECT_TRUE(!journal || journal->state() == CeremonyState::deferred) << where;
                    EXPECT_EQ(runtime.begin(accepted, world.operationAuthorization(), world.write()).state,
                              ProjectionState::deferred)
                        << where;
                }
                const auto settled = journalOf(world, accepted);
                ASSERT_TRUE(settled) << where;
                EXPECT_EQ(settled->state(), CeremonyState::deferred) << where;
                // Whichever way the round went, the journal settles at revision 2: one prepared
                // save and one ending save, with no extra write from the repeated calls.
                EXPECT_EQ(settled->revision(), 2u) << where;
            },
        .options = {},
    });
    // Without a lower bound, a scenario that hit no fault points would pass with nothing verified.
    EXPECT_GE(points, 5u);
    EXPECT_GE(preparedSeen, 1u) << "some kill fell between the prepared and the deferred journal";
}

} // namespace
} // namespace tessory::binding::testing
