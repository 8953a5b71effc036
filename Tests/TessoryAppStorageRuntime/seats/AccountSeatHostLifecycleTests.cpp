// Host lifecycle plans per seat and task.

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include "TessoryAppStorageRuntime/seats/AccountSeatHostLifecycleSupervisor.hpp"

#include <gtest/gtest.h>

namespace tessory::storage {
namespace {

using namespace seattesting;
using Action = AccountSeatHostLifecycleAction;
using Plan = AccountSeatHostLifecyclePlan;
using Error = AccountSeatStorageRuntimeError;

// Asks a supervisor for start and stop plans and checks how they depend on the tasks already
// prepared for the seat. Each request passes the registry, which says where a task is bound, and
// the session, which stands for one opened seat and root; a plan is given only if they agree. The
// supervisor keeps its counts between calls, so the order of calls within a test matters.
// GoogleTest builds a new fixture for each test, so every test begins with nothing prepared.
class AccountSeatHostLifecycleTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    foundation::AccountSeatRegistry registry = bound();
    // Declared after `directory` because its initializer uses that path. It is for seat a with
    // root-a, matching the registry below.
    AccountSeatStorageSession session =
        AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-a"), directory.path());
    AccountSeatHostLifecycleSupervisor supervisor;

    // Binds t1, t2 and t3 to seat a and tb to seat b, all in project p, so tb can serve as a task
    // that exists but belongs to another seat.
    static foundation::AccountSeatRegistry bound() {
        auto value = registryWith({{"a", "root-a"}, {"b", "root-b"}});
        for (const char* task : {"t1", "t2", "t3"})
            value.bindTask(taskID(task), projectID("p"), seatID("a"), millis(1000));
        value.bindTask(taskID("tb"), projectID("p"), seatID("b"), millis(1000));
        return value;
    }
    Plan start(const char* task, const char* project = "p") {
        return supervisor.prepareStart(taskID(task), projectID(project), registry, session);
    }
    Plan stop(const char* task, const char* project = "p") {
        return supervisor.prepareStop(taskID(task), projectID(project), registry, session);
    }
};

TEST_F(AccountSeatHostLifecycleTests, PlansFollowThePreparedTasks) {
    EXPECT_EQ(supervisor.projection(), (AccountSeatHostLifecycleProjection{0, 0}));
    // The first task on a seat requires a start and the second reuses it. Repeating t1 is a
    // duplicate and leaves the count at 2.
    EXPECT_EQ(start("t1"), (Plan{Action::startRequired, 1}));
    EXPECT_EQ(start("t2"), (Plan{Action::reusePreparedSeat, 2}));
    EXPECT_EQ(start("t1"), (Plan{Action::duplicate, 2}));
    EXPECT_EQ(supervisor.projection(), (AccountSeatHostLifecycleProjection{1, 2}));
    // Stopping runs the other way: with t1 still prepared the seat is kept alive, and stopping
    // that last task requires a real stop. A repeated stop stays at 0 instead of going negative.
    EXPECT_EQ(stop("t2"), (Plan{Action::keepAlive, 1}));
    EXPECT_EQ(stop("t1"), (Plan{Action::stopRequired, 0}));
    EXPECT_EQ(stop("t1"), (Plan{Action::duplicate, 0}));
    EXPECT_EQ(supervisor.projection().preparedSeatCount, 0);
    EXPECT_EQ(
        Plan({Action::reusePreparedSeat, 2}).toJson().dump(),
        R"({"action":"reuse_prepared_seat","liveAdapterDeferred":true,"preparedTaskCount":2,"readOnly":true,"willExecute":false})");
}

TEST_F(AccountSeatHostLifecycleTests, AdmissionChecks) {
    const struct {
        // Each case breaks one link: a task with no binding, the wrong project, a task of seat b
        // used with a session for seat a, and the right seat opened on a root the registry does
        // not give it.
        const char* name;
        std::function<void()> attempt;
        Error expected;
    } cases[] = {
        {"unbound task", [&] { start("none"); }, Error(Error::Case::taskBindingMismatch)},
        {"other project", [&] { stop("t1", "q"); }, Error(Error::Case::taskBindingMismatch)},
        {"other seat", [&] { start("tb"); }, Error(Error::Case::taskBindingMismatch)},
        {"other root",
         [&] {
             supervisor.prepareStart(
                 taskID("t1"), projectID("p"), registry,
                 AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-b"), directory.path()));
         },
         Error(Error::Case::rootBindingMismatch)},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf<Error>(c.attempt), c.expected) << c.name;

    // Still the first start with a count of 1, so none of the refused attempts above left a task
    // prepared.
    ASSERT_EQ(start("t1"), (Plan{Action::startRequired, 1}));
    // Retiring a seat blocks new starts, even for a bound task such as t2, while t1, prepared
    // earlier, can still be stopped; otherwise its count could never return to 0.
    registry.retireSeat(seatID("a"), millis(2000));
    EXPECT_EQ(errorOf<Error>([&] { start("t2"); }), Error(Error::Case::retiredSeat));
    EXPECT_EQ(stop("t1"), (Plan{Action::stopRequired, 0})) << "a stop on a retired seat is planned";
}

} // namespace
} // namespace tessory::storage
