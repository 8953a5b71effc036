// The cached-failure maintenance task in the whole controller: a pass stopped
// while its duplicate choice waits on a worker (switching accounts off stops
// it) still ends, so the block it published goes and the next pass runs.

#include "App/AccountController/support/ControllerHarness.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "AccountController/authorizationupdate/AuthorizationUpdateSubmission.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

namespace fx = ledger;
using Mode = app::ZudoRerazRecovery430::Mode;

// A failed automatic import of the same login, each under a binding of its own.
app::ZudoRerazPendingImport cachedFailure(int number) {
    auto pending = fx::validRecoveryImport(Mode::cachedCLIImport);
    const auto binding = fx::uuid(0xb00 + number);
    pending.id = fx::uuid(0xa00 + number);
    pending.cancelled = true;
    auto& recovery = *pending.recovery430;
    recovery.operation.id = pending.id;
    recovery.operation.targetBindingID = binding;
    recovery.cachedCLISource->operationID = pending.id;
    recovery.stage = app::ZudoRerazRecovery430::Stage::revoked;
    recovery.preparedAt = platform::SwiftDate{fx::kPreparedAt + number};
    recovery.expected.queueBindingID = binding;
    recovery.proposed.queueBindingID = binding;
    pending.candidate = recovery.expected;
    pending.received = pending.candidate;
    return pending;
}

TEST(CachedFailureMaintenanceTask, APassStoppedDuringItsChoiceEndsAndTheNextPassRuns) {
    ControllerHarness harness;
    harness.seedLedger({{cachedFailure(1), cachedFailure(2), cachedFailure(3)}, {}});
    const auto controller = makeHarnessController(harness);
    const auto blocked = [&] {
        return controller->state().accountMaintenanceBlockReason ==
            std::optional<std::string>(app::kRecoveryMaintenanceBlockReason);
    };
    controller->setEnabled(true);
    // Main jobs, then the queued worker jobs, until the pass has begun: its
    // choice is then queued on a worker and not started.
    for (int round = 0; round < 100 && !blocked(); ++round) {
        if (harness.runtime.executor.runUntilIdle() > 0) continue;
        harness.runtime.workers.startQueued();
        harness.runtime.workers.settle();
    }
    ASSERT_TRUE(blocked()) << "the pass never began";
    ASSERT_EQ(harness.imports->contents().records.size(), 3u);

    controller->setEnabled(false);
    harness.drain();
    EXPECT_EQ(controller->state().accountMaintenanceBlockReason, std::nullopt);
    EXPECT_EQ(harness.imports->contents().records.size(), 3u);

    // Not left running: switched on again, the next pass removes the duplicates.
    controller->setEnabled(true);
    harness.drain();
    EXPECT_EQ(controller->state().accountMaintenanceBlockReason, std::nullopt);
    ASSERT_EQ(harness.imports->contents().records.size(), 1u);
    EXPECT_EQ(harness.imports->contents().records.front().id, cachedFailure(1).id);
}

} // namespace
} // namespace tessory::testing
