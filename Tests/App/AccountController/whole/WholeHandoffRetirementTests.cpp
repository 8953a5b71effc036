// Switches in a row over the command-line host, with the accounts and the
// import ledger in keychain files: each acknowledged switch takes the
// finished handoffs before it out of the ledger, so the ledger and the
// keychain stay at the record of the switch that runs and the one before it,
// and the ledger never reaches its limit; killed at each ledger write of the
// second switch, the next start and the next two switches leave no finished
// handoff but the last one.

#include "App/AccountController/whole/WholeSwitchFixture.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/HandoffRetirement.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tessory::testing {
namespace {

using Phase = app::ZudoRerazSurfaceState::Phase;

// The sanitizer trees are many times slower: they run a few switches, the
// others more than the ledger holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSwitchesInARow = 12;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSwitchesInARow = 12;
#else
constexpr int kSwitchesInARow = 140;
#endif
#else
constexpr int kSwitchesInARow = 140;
#endif

// A second keychain over the world's folder, for what the test reads and
// saves beside the controller.
std::shared_ptr<platform::Keychain> keychainAt(const std::filesystem::path& folder) {
    platform::KeychainEnvironment environment;
    environment.folders.home = folder.string();
    environment.secretServiceWait = std::chrono::milliseconds::zero();
    const auto selection = platform::selectUserKeychain(environment);
    if (!selection.available()) throw std::runtime_error("no file keychain: " + selection.fallbackReason);
    return selection.keychain;
}

std::vector<app::ZudoRerazPendingImport> storedLedger(const std::filesystem::path& folder) {
    return app::ZudoRerazImportStore(keychainAt(folder)).load();
}

std::size_t ledgerItems(const std::filesystem::path& folder) {
    const app::ZudoRerazImportStore ledger(nullptr);
    const auto found = keychainAt(folder)->copyMatching(
        {.service = ledger.service(), .account = std::nullopt, .generic = std::nullopt},
        platform::KeychainMatchLimit::all, false);
    return found.status == platform::KeychainStatus::success ? found.items.size() : 0;
}

// The finished handoffs of the ledger other than `last`.
// (The owner and namespace are the last one's.)
std::vector<platform::Uuid> finishedBefore(const std::vector<app::ZudoRerazPendingImport>& records,
                                           const platform::Uuid& last) {
    const auto held = std::ranges::find(records, last, &app::ZudoRerazPendingImport::id);
    if (held == records.end() || !held->recovery430) return {};
    const app::LedgerOwnership ownership{held->recovery430->owner, held->recovery430->namespace_};
    std::vector<platform::Uuid> found;
    for (const auto& record : records)
        if (record.id != last && app::finishedHandoff(record, ownership)) found.push_back(record.id);
    return found;
}

// The record the last switch added: the one of the ledger after it that
// was not there before it.
std::optional<platform::Uuid> addedBy(const std::vector<app::ZudoRerazPendingImport>& before,
                                      const std::vector<app::ZudoRerazPendingImport>& after) {
    for (const auto& record : after)
        if (std::ranges::find(before, record.id, &app::ZudoRerazPendingImport::id) == before.end()) return record.id;
    return std::nullopt;
}

struct Alternating {
    app::ZudoRerazAccount other;

    const app::ZudoRerazAccount& next(const WholeSwitch& world, int index) const {
        return index % 2 == 0 ? world.target : other;
    }

    // Clicks the account and waits for the switch; false with a test failure
    // when it did not end on that account.
    bool click(WholeSwitch& world, const app::ZudoRerazAccount& account) const {
        answerReadsFor(world, account);
        world.controller->switchDesktopAccount(account.seatID());
        if (!world.runUntilIdle()) {
            ADD_FAILURE() << "the switch did not end";
            return false;
        }
        const auto notice = world.controller->state().notice.value_or("");
        EXPECT_EQ(notice, app::kHandedOffToCommandLineNotice);
        EXPECT_EQ(world.authGrant(), account.loginGrant());
        return notice == app::kHandedOffToCommandLineNotice && world.authGrant() == account.loginGrant();
    }
};

TEST(WholeHandoffRetirementTests, SwitchesInARowKeepTheLedgerAtTheLastHandoffsAndAllSucceed) {
    TemporaryDirectory keychainHome("tessory-handoff-retirement");
    WholeSwitch world(keychainHome.path(), WholeSwitchHost::commandLine);
    const Alternating accounts{desktopLoginAccount("acct-other", "rt_other", world.harness.runtime.clock.wallNow())};
    app::ZudoRerazAccountStore(keychainAt(keychainHome.path()), std::nullopt, std::nullopt).save(accounts.other);
    answerReadsFor(world, world.target);
    world.start();
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));

    for (int index = 0; index < kSwitchesInARow; ++index) {
        SCOPED_TRACE("switch " + std::to_string(index + 1));
        const auto before = storedLedger(keychainHome.path());
        ASSERT_TRUE(accounts.click(world, accounts.next(world, index)));
        const auto records = storedLedger(keychainHome.path());
        ASSERT_LE(records.size(), 2u) << "finished handoffs pile up in the ledger";
        ASSERT_LE(ledgerItems(keychainHome.path()), 2u) << "and in the keychain";
        const auto last = addedBy(before, records);
        ASSERT_TRUE(last);
        EXPECT_TRUE(finishedBefore(records, *last).empty());
    }

    // What the ledger keeps is whole: a restart loads it and the next switch goes through.
    world.restart();
    EXPECT_TRUE(world.controller->state().loaded);
    EXPECT_FALSE(world.controller->state().desktopRecoveryAvailable);
    EXPECT_TRUE(accounts.click(world, accounts.next(world, kSwitchesInARow)));
}

// ---- the second switch killed at each write of the ledger ----

constexpr const char* kSecondClickPoint = "test.handoffRetirement.secondClick";

TEST(WholeHandoffRetirementTests, KilledAtEachLedgerWriteOfTheNextSwitchTheLedgerRecovers) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not support fork in a process with threads here: each killed switch "
                    "starts worker threads in its forked child; the sweep runs whole under ASan";
#endif
    std::unique_ptr<TemporaryDirectory> keychainHome;
    std::unique_ptr<WholeSwitch> world;
    std::optional<Alternating> accounts;
    // In the parent, before the fork: nothing here starts a thread.
    const auto prepare = [&] {
        world.reset();
        keychainHome = std::make_unique<TemporaryDirectory>("tessory-handoff-retirement-killed");
        world = std::make_unique<WholeSwitch>(keychainHome->path(), WholeSwitchHost::commandLine);
        accounts = Alternating{desktopLoginAccount("acct-other", "rt_other", world->harness.runtime.clock.wallNow())};
        app::ZudoRerazAccountStore(keychainAt(keychainHome->path()), std::nullopt, std::nullopt).save(accounts->other);
        answerReadsFor(*world, world->target);
    };
    // In the child: two switches, the second one retiring the first's record.
    const auto scenario = [&] {
        world->start();
        if (!world->runUntil([&] { return world->controller->state().phase == Phase::idle; }))
            throw std::runtime_error("the first refresh did not end");
        if (!accounts->click(*world, world->target)) throw std::runtime_error("the first switch failed");
        platform::faultPoint(kSecondClickPoint);
        if (!accounts->click(*world, accounts->other)) throw std::runtime_error("the second switch failed");
    };

    prepare();
    std::vector<CrashPoint> steps;
    {
        std::map<std::string, std::size_t> seen;
        bool clicked = false;
        for (const auto& name : enumerateFaultPoints(scenario)) {
            const auto occurrence = ++seen[name];
            if (name == kSecondClickPoint) clicked = true;
            if (clicked && name.starts_with("importStore.")) steps.push_back(CrashPoint::named(name, occurrence));
        }
    }
    ASSERT_FALSE(steps.empty());
    std::set<std::string> visited;
    for (const auto& step : steps) {
        SCOPED_TRACE("killed at \"" + step.name + "\" #" + std::to_string(step.occurrence));
        prepare();
        const auto killed = runCrashScenario(scenario, step);
        ASSERT_TRUE(killed.crashedAtPoint()) << killed.exceptionMessage;
        visited.insert(step.name);
        world->restart();
        ASSERT_TRUE(world->controller->state().loaded) << "the next start loads what the kill left";

        // The next two switches go through and leave no finished handoff but their last.
        ASSERT_TRUE(accounts->click(*world, world->target));
        const auto before = storedLedger(keychainHome->path());
        ASSERT_TRUE(accounts->click(*world, accounts->other));
        const auto records = storedLedger(keychainHome->path());
        const auto last = addedBy(before, records);
        ASSERT_TRUE(last);
        EXPECT_TRUE(finishedBefore(records, *last).empty());
    }
    // The retirement's own writes: the rewrite of the kept record and the removal.
    for (const char* point : {"importStore.update", "importStore.delete"})
        EXPECT_TRUE(visited.contains(point)) << point;
}

} // namespace
} // namespace tessory::testing
