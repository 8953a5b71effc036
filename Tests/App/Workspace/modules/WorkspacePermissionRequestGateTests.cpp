// The permission request's gate as a state machine: one request at a time,
// none while an update installs, every request answered exactly once, and an
// end that is not the running request's (late, repeated, from before) never
// releases the gate.

#include "Workspace/modules/WorkspacePermissionRequestGate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::app {
namespace {

using Answer = WorkspacePermissionAnswer;
using Ending = WorkspacePermissionEnding;

// One step of a scenario: a begin (with the update lock) or the end of the
// request begun at step `request` (its ticket, whether it was granted or not).
struct Step {
    enum class Kind { begin, end } kind;
    bool updateLocked = false;
    int request = -1;
    Ending ending = Ending::completed;
    // What the step answers: "ticket" for a granted begin, an answer's raw
    // text, or "" for nothing.
    std::string answers;
    bool inFlightAfter = false;
};

Step begin(bool locked, std::string answers, bool inFlight) {
    return {Step::Kind::begin, locked, -1, Ending::completed, std::move(answers), inFlight};
}
Step end(int request, Ending ending, std::string answers, bool inFlight) {
    return {Step::Kind::end, false, request, ending, std::move(answers), inFlight};
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

TEST(WorkspacePermissionRequestGateTests, EachRequestIsAnsweredOnceAndOnlyItsOwnEndReleasesTheGate) {
    const Scenario scenarios[] = {
        {"a request runs and completes", {begin(false, "ticket", true), end(0, Ending::completed, "completed", false)}},
        {"one at a time: the second is refused and holds nothing",
         {begin(false, "ticket", true), begin(false, "refused_in_flight", true),
          end(0, Ending::completed, "completed", false), begin(false, "ticket", true)}},
        {"none while an update installs", {begin(true, "refused_update_installing", false), begin(false, "ticket", true)}},
        {"a running request is refused first, the lock second",
         {begin(false, "ticket", true), begin(true, "refused_in_flight", true)}},
        {"a failed operation releases the gate", {begin(false, "ticket", true), end(0, Ending::failed, "failed", false)}},
        {"a cancelled one too", {begin(false, "ticket", true), end(0, Ending::cancelled, "cancelled", false)}},
        {"a second end answers nothing", {begin(false, "ticket", true), end(0, Ending::completed, "completed", false),
                                          end(0, Ending::cancelled, "", false)}},
        {"a late end of an older request leaves the newer one running",
         {begin(false, "ticket", true), end(0, Ending::completed, "completed", false), begin(false, "ticket", true),
          end(0, Ending::failed, "", true), end(2, Ending::completed, "completed", false)}},
        {"the end of a refused request answers nothing",
         {begin(false, "ticket", true), begin(false, "refused_in_flight", true), end(1, Ending::completed, "", true)}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        WorkspacePermissionRequestGate gate;
        std::vector<WorkspacePermissionRequestGate::Ticket> tickets;
        for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index));
            const auto& step = scenario.steps[index];
            std::string answered;
            if (step.kind == Step::Kind::begin) {
                const auto result = gate.begin(step.updateLocked);
                if (const auto* ticket = std::get_if<WorkspacePermissionRequestGate::Ticket>(&result)) {
                    answered = "ticket";
                    tickets.push_back(*ticket);
                } else {
                    answered = std::string(toRaw(std::get<Answer>(result)));
                    tickets.push_back({}); // a refused request has no ticket of the gate's
                }
            } else {
                const auto answer = gate.end(tickets.at(static_cast<std::size_t>(step.request)), step.ending);
                answered = answer ? std::string(toRaw(*answer)) : std::string();
                tickets.push_back({});
            }
            EXPECT_EQ(answered, step.answers);
            EXPECT_EQ(gate.inFlight(), step.inFlightAfter);
        }
    }
}

TEST(WorkspacePermissionRequestGateTests, TicketsAreNeverReused) {
    WorkspacePermissionRequestGate gate;
    std::vector<std::uint64_t> seen;
    for (int round = 0; round < 3; ++round) {
        const auto ticket = std::get<WorkspacePermissionRequestGate::Ticket>(gate.begin(false));
        EXPECT_NE(ticket.id, 0u) << "the empty ticket a refused request holds never matches";
        for (const auto earlier : seen) EXPECT_NE(ticket.id, earlier);
        seen.push_back(ticket.id);
        ASSERT_TRUE(gate.end(ticket, Ending::completed));
    }
}

} // namespace
} // namespace tessory::app
