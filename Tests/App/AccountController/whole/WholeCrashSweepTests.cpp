// The whole controller killed at each durable write of a change that spans
// several stores (an import's record and keychain write, a rebind's queue
// change and its confirmation), with the write landing or lost: the next process converges on the change
// and no write that landed is made again.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using Stage = app::ZudoRerazRecovery430::Stage;

std::string labelOf(std::size_t write, CrashLanding landing) {
    return "write " + std::to_string(write) + (landing == CrashLanding::writeLands ? " (landed)" : " (lost)");
}

// How many writes to `store`, from write `from` of all stores on, took
// effect in a process killed at write `crashAt`.
std::size_t landedWrites(const StoreFaultInjector& faults, StoreKind store, std::size_t from, std::size_t crashAt,
                         CrashLanding landing) {
    std::size_t ordinal = 0;
    std::size_t landed = 0;
    for (const auto& access : faults.accesses()) {
        if (!access.write) continue;
        ++ordinal;
        if (ordinal > crashAt) break;
        const bool lands = ordinal < crashAt || landing == CrashLanding::writeLands;
        if (access.store == store && ordinal >= from && lands) ++landed;
    }
    return landed;
}

// Every record that says it committed has its account in the keychain store.
void expectCommittedRecordsSaved(const ControllerHarness& harness, const std::string& label) {
    const auto stored = harness.accounts->contents().accounts;
    for (const auto& record : harness.imports->contents().records) {
        if (!record.recovery430 || record.recovery430->stage != Stage::committed) continue;
        const auto& proposed = record.recovery430->proposed;
        const auto found = stored.find(proposed.seatID());
        ASSERT_NE(found, stored.end()) << label;
        EXPECT_EQ(found->second.refreshToken, proposed.refreshToken) << label;
    }
}

// ---- the import confirmation ----

struct ImportRun {
    std::string document = nlohmann::json::array({savedLogin(1).authFile(), savedLogin(2).authFile()}).dump();
    std::vector<std::string> seats{savedAccount(1).seatID(), savedAccount(2).seatID()};

    void seed(ControllerHarness& harness) const { harness.seedAccounts({savedAccount(3)}); }
    void run(app::ZudoRerazAccountController& controller, ControllerHarness& harness) const {
        if (!controller.jsonImport().prepareAccountJSON(document)) return;
        controller.jsonImport().confirmAccountImport();
        answerReads(harness);
    }
};

TEST(WholeCrashSweepTests, AnImportKilledAtEachWriteIsSavedOnceWhenPastedAgainAfterARestart) {
    const ImportRun import;
    std::size_t firstWrite = 0;
    std::size_t lastWrite = 0;
    {
        ControllerHarness harness;
        import.seed(harness);
        auto controller = startController(harness);
        firstWrite = harness.faults->writeCount() + 1;
        import.run(*controller, harness);
        lastWrite = harness.faults->writeCount();
        ASSERT_EQ(harness.accounts->contents().accounts.size(), 3u) << controller->state().notice.value_or("");
    }
    ASSERT_GE(lastWrite, firstWrite);

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const auto label = labelOf(write, landing);
            ControllerHarness harness;
            import.seed(harness);
            {
                auto dying = startController(harness);
                harness.faults->crashAtWrite({std::nullopt, write}, landing);
                import.run(*dying, harness);
            }
            const auto firstKeychainWrites =
                landedWrites(*harness.faults, StoreKind::accounts, firstWrite, write, landing);
            harness.restart();
            auto restarted = startController(harness);
            EXPECT_EQ(cardSeats(*restarted), storedSeats(harness)) << label;
            expectCommittedRecordsSaved(harness, label);
            const auto savedBefore = harness.accounts->contents().accounts.size();

            // The user pastes the same text again.
            import.run(*restarted, harness);
            const auto stored = harness.accounts->contents().accounts;
            ASSERT_EQ(stored.size(), 3u) << label << ": " << restarted->state().notice.value_or("");
            for (int number : {1, 2}) {
                const auto found = stored.find(savedAccount(number).seatID());
                ASSERT_NE(found, stored.end()) << label;
                EXPECT_EQ(found->second.refreshToken, savedLogin(number).refreshToken) << label;
            }
            EXPECT_EQ(cardSeats(*restarted), storedSeats(harness)) << label;
            // Each account went into the keychain once, across both processes.
            EXPECT_EQ(firstKeychainWrites + harness.faults->writeCount(StoreKind::accounts), 2u) << label;
            EXPECT_EQ(harness.faults->writeCount(StoreKind::accounts), 3u - savedBefore) << label;
            expectCommittedRecordsSaved(harness, label);
        }
    }
}

// ---- the rebind's queue change ----

std::optional<platform::Uuid> queuedBinding(const ControllerHarness& harness, const std::string& seat) {
    const auto storage =
        std::make_shared<MemoryQueueStorage>(std::make_shared<StoreFaultInjector>(), harness.queue->contents());
    for (const auto& member : foundation::AccountQueueSettingsRepository(storage).load().settings.members)
        if (member.accountID == seat) return member.bindingID;
    return std::nullopt;
}

struct RebindRun {
    RebindRun() {
        saved.queueBindingID = platform::Uuid::random();
        saved.desktopOwnershipBindingID = saved.queueBindingID;
    }
    app::ZudoRerazAccount saved = savedAccount(1);
    app::ZudoRerazAccount signedIn = rotatedAccount(1, 1);

    void seed(ControllerHarness& harness) const {
        harness.seedAccounts({saved});
        const foundation::AccountQueueSettings queue(
            {foundation::AccountQueueMember(saved.seatID(), *saved.queueBindingID)},
            foundation::AccountQueueMode::automatic);
        harness.queue = std::make_shared<MemoryQueueStorage>(harness.faults,
                                                             foundation::AccountQueueSettingsRepository::encode(queue));
    }
    // The card's rebind: the browser sign-in returns new tokens of the same login.
    void run(app::ZudoRerazAccountController& controller, ControllerHarness& harness) const {
        if (!controller.rebindAccount(saved.seatID())) return;
        harness.drain();
        if (harness.transport->callCount(TransportCall::exchange) == 0) return;
        harness.transport->release(TransportCall::exchange, TransportAnswer::account(signedIn));
        answerReads(harness);
    }
};

TEST(WholeCrashSweepTests, ARebindKilledAtEachWriteLeavesTheQueueOnTheSavedLoginAfterARestart) {
    const RebindRun rebind;
    const auto seat = rebind.saved.seatID();
    std::size_t firstWrite = 0;
    std::size_t lastWrite = 0;
    std::size_t queueWrites = 0;
    std::size_t keychainWrites = 0;
    {
        ControllerHarness harness;
        rebind.seed(harness);
        auto controller = startController(harness);
        firstWrite = harness.faults->writeCount() + 1;
        const auto queueBefore = harness.faults->writeCount(StoreKind::queue);
        const auto keychainBefore = harness.faults->writeCount(StoreKind::accounts);
        rebind.run(*controller, harness);
        lastWrite = harness.faults->writeCount();
        queueWrites = harness.faults->writeCount(StoreKind::queue) - queueBefore;
        keychainWrites = harness.faults->writeCount(StoreKind::accounts) - keychainBefore;
        const auto stored = harness.accounts->contents().accounts.at(seat);
        ASSERT_EQ(stored.refreshToken, rebind.signedIn.refreshToken) << controller->state().notice.value_or("");
        ASSERT_NE(stored.queueBindingID, rebind.saved.queueBindingID);
        ASSERT_EQ(queuedBinding(harness, seat), stored.queueBindingID);
    }
    ASSERT_GE(lastWrite, firstWrite);
    ASSERT_EQ(queueWrites, 1u);

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const auto label = labelOf(write, landing);
            ControllerHarness harness;
            rebind.seed(harness);
            {
                auto dying = startController(harness);
                harness.faults->crashAtWrite({std::nullopt, write}, landing);
                rebind.run(*dying, harness);
            }
            const auto firstQueueWrites = landedWrites(*harness.faults, StoreKind::queue, firstWrite, write, landing);
            const auto firstKeychainWrites =
                landedWrites(*harness.faults, StoreKind::accounts, firstWrite, write, landing);
            harness.restart();
            auto restarted = startController(harness);
            // A rebind whose outcome the first process did not confirm is checked by the user.
            if (restarted->state().rebindRecoverySeatIDs.contains(seat)) {
                restarted->reconcileRebindResult(seat);
                answerReads(harness);
            }

            const auto& state = restarted->state();
            EXPECT_TRUE(state.rebindRecoverySeatIDs.empty()) << label << ": " << state.notice.value_or("");
            const auto stored = harness.accounts->contents().accounts;
            ASSERT_EQ(stored.size(), 1u) << label;
            const auto& account = stored.at(seat);
            const bool old = app::ZudoRerazProtectedValue::same(account, rebind.saved);
            const bool rebound = account.refreshToken == rebind.signedIn.refreshToken;
            EXPECT_TRUE(old || rebound) << label;
            // The queue follows the login the keychain holds.
            EXPECT_EQ(queuedBinding(harness, seat), account.queueBindingID) << label;
            EXPECT_EQ(cardSeats(*restarted), std::vector<std::string>{seat}) << label;
            // No write that landed was made again.
            EXPECT_LE(firstQueueWrites + harness.faults->writeCount(StoreKind::queue), queueWrites) << label;
            EXPECT_LE(firstKeychainWrites + harness.faults->writeCount(StoreKind::accounts), keychainWrites) << label;
            expectCommittedRecordsSaved(harness, label);
        }
    }
}

} // namespace
} // namespace tessory::testing
