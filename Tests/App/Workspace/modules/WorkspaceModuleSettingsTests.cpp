// The panel's module switches, arrangement mode and account paging: writes
// that must read back, a stored value that needs recovery, the order of the
// gates, and pages of six accounts.

#include "WorkspaceTestSupport.hpp"

#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace tessory::app {
namespace {

using foundation::WorkspaceModuleEnablement;
using foundation::WorkspaceModuleSet;
using M = foundation::WorkspaceModule;
using Facts = WorkspaceModuleSettings::Facts;

// Tests the module settings against an in-memory store and this recording host, whose facts and
// permissions a test sets directly. A switch goes through the host's gates, then to the store or
// to the live plugin, and its effect is read back from the settings, the stored value and the
// host's records. Permission requests are coroutines, run on a manual runtime whose clock moves
// only when a test advances it, so a request can be held asleep while the gates are examined.
class FixtureHost final : public WorkspaceModuleSettings::Host {
public:
    // Handed out by value from current, so a test that edits current after building the settings
    // changes what they read the next time they ask.
    Facts facts() const override { return current; }
    bool collapseExpandedCard() override {
        // Counted before the permission check, so refused attempts are included.
        ++collapses;
        if (!permitsCollapse) return false;
        // A granted collapse also clears the expanded module in the facts, so the settings find
        // the card closed if they ask again. A refusal leaves the facts as they were.
        current.expandedModule.reset();
        return true;
    }
    // Only records the request: the plugin facts in current stay as the test set them.
    void setLivePluginEnabled(bool enabled) override { livePlugin.push_back(enabled); }
    void workspaceChanged() override { ++changes; }
    std::optional<std::string> productNotice() const override { return notice; }
    void setProductNotice(std::optional<std::string> next) override { notice = std::move(next); }
    // A language of the fixture's own: a notice left in its source text is seen.
    std::string localisedText(std::string_view source) const override { return "shown: " + std::string(source); }
    void accountPageChanged() override { ++pageChanges; }

    Facts current;
    bool permitsCollapse = true;
    int collapses = 0, changes = 0, pageChanges = 0;
    std::vector<bool> livePlugin;
    std::optional<std::string> notice;
};

class WorkspaceModuleSettingsTests : public ::testing::Test {
protected:
    std::optional<std::vector<std::string>> stored() const {
        const auto value = store.object(WorkspaceModuleEnablement::preferenceKey);
        // A missing key gives nullopt, which differs from a stored empty list. The check after a
        // reset depends on that difference.
        if (!value) return std::nullopt;
        return value->asStringArray();
    }
    // The store and the host outlive the settings that the tests build over them as locals, and a
    // second settings object over the same store can stand for the next start.
    testing::MemoryPreferenceStore store;
    FixtureHost host;
};

TEST_F(WorkspaceModuleSettingsTests, ASwitchIsStoredInCaseOrderAndAppliedOnlyWhenItReadsBack) {
    WorkspaceModuleSettings settings(store, host);
    // The stored list names the modules that are off. The two are switched here in the reverse of
    // the order in which they are expected back.
    settings.setModuleEnabled(M::plugins, false);
    settings.setModuleEnabled(M::music, false);
    EXPECT_EQ(stored(), (std::vector<std::string>{"music", "plugins"}));
    EXPECT_FALSE(settings.enabledModules().contains(M::music));
    EXPECT_EQ(host.changes, 2);
    // Already off: nothing written.
    const int writes = store.writes;
    settings.setModuleEnabled(M::music, false);
    EXPECT_EQ(store.writes, writes);

    // Whatever is written now lands as weather, so the read back after switching notes does not
    // match. The settings then ask for recovery, keep notes on and refuse further switches, as the
    // check on files shows.
    store.replaceWrites = platform::UserDefaultsValue::stringArray({"weather"});
    settings.setModuleEnabled(M::notes, false);
    EXPECT_TRUE(settings.preferencesNeedRecovery());
    EXPECT_TRUE(settings.enabledModules().contains(M::notes)); // the previous selection stays
    EXPECT_FALSE(settings.canChangeModule(M::files));
    // Lifted before the reset, so that the reset's empty list can land and read back as written.
    store.replaceWrites.reset();
    settings.resetPreferences();
    EXPECT_FALSE(settings.preferencesNeedRecovery());
    // The reset leaves an empty list in the store, not a missing key: nothing is off, so the
    // enabled set equals the managed modules.
    EXPECT_EQ(stored(), std::vector<std::string>{});
    EXPECT_EQ(settings.enabledModules(), WorkspaceModuleEnablement::managedModules());
}

TEST_F(WorkspaceModuleSettingsTests, AnUnreadableStoredValueIsKeptUntilARepairedReload) {
    // This is a well-formed list of strings, so it is the name in it that is not accepted:
    // accounts is switched through the live plugin and not through this list.
    store.values.insert_or_assign(std::string(WorkspaceModuleEnablement::preferenceKey),
                                  platform::UserDefaultsValue::stringArray({"accounts"}));
    WorkspaceModuleSettings settings(store, host);
    EXPECT_TRUE(settings.preferencesNeedRecovery());
    // Nothing of a damaged value is trusted: every managed module is off.
    EXPECT_EQ(settings.configuration().disabled(), WorkspaceModuleEnablement::managedModules());
    EXPECT_TRUE(settings.enabledModules().empty());
    // While recovery is pending even switching a module on is ignored. A write here would replace
    // the damaged value with one derived from it.
    settings.setModuleEnabled(M::music, true);
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(stored(), std::vector<std::string>{"accounts"}) << "the stored value is kept as it was";
    store.values.insert_or_assign(std::string(WorkspaceModuleEnablement::preferenceKey),
                                  platform::UserDefaultsValue::stringArray({"files"}));
    // The repair was made directly in the store, and the reload brings it in: files is now off,
    // and music, which the damaged value had kept off, is on again.
    settings.reloadPreferences();
    EXPECT_FALSE(settings.preferencesNeedRecovery());
    EXPECT_FALSE(settings.enabledModules().contains(M::files));
    EXPECT_TRUE(settings.enabledModules().contains(M::music));
}

TEST_F(WorkspaceModuleSettingsTests, GatesRefuseChangesWhileOtherWorkHoldsThePanel) {
    // Each entry raises a single fact, so a refusal can be put down to that fact alone.
    const std::vector<std::pair<const char*, std::function<void(Facts&)>>> holds{
        {"update installing", [](Facts& f) { f.updateInstallationLocked = true; }},
        {"departure blocked", [](Facts& f) { f.departureBlocked = true; }},
        {"text entry", [](Facts& f) { f.textEntryOpen = true; }},
        {"adding an account", [](Facts& f) { f.accountAddPresented = true; }},
        {"importing", [](Facts& f) { f.accountImportPresented = true; }},
        {"removal pending", [](Facts& f) { f.accountRemovalPending = true; }},
        {"quit confirmation", [](Facts& f) { f.quitConfirmationActive = true; }},
    };
    for (const auto& [name, hold] : holds) {
        host.current = {};
        // The plugin's own gate is opened first. Otherwise the refusal for accounts could come
        // from that gate and would say nothing about the hold being tested.
        host.current.canChangeLivePlugin = true;
        hold(host.current);
        WorkspaceModuleSettings settings(store, host);
        EXPECT_FALSE(settings.canChangeModule(M::music)) << name;
        EXPECT_FALSE(settings.canChangeModule(M::accounts)) << name;
        // A text entry leaves the account pages free.
        EXPECT_EQ(settings.accountPageNavigationAvailable(), std::string(name) == "text entry") << name;
    }
}

TEST_F(WorkspaceModuleSettingsTests, AccountsFollowsThePluginAndTheExpandedCardIsCollapsedFirst) {
    host.current.canChangeLivePlugin = true;
    WorkspaceModuleSettings settings(store, host);
    // Accounts takes a different path from the other modules: the switch is passed to the host's
    // plugin, and the store sees no write.
    settings.setModuleEnabled(M::accounts, true);
    EXPECT_EQ(host.livePlugin, std::vector<bool>{true});
    EXPECT_EQ(store.writes, 0);

    host.current.expandedModule = M::music;
    // With the card open and the host refusing to collapse it, the whole switch is dropped and
    // music stays on.
    host.permitsCollapse = false;
    settings.setModuleEnabled(M::music, false);
    EXPECT_TRUE(settings.enabledModules().contains(M::music));
    host.permitsCollapse = true;
    // The same call now gets its collapse, which clears the expanded module, and only then can
    // music go off.
    settings.setModuleEnabled(M::music, false);
    EXPECT_FALSE(settings.enabledModules().contains(M::music));
    EXPECT_FALSE(host.current.expandedModule);
}

TEST_F(WorkspaceModuleSettingsTests, ArrangementModeAndDragPresenceClearTheirNotices) {
    WorkspaceModuleSettings settings(store, host);
    host.current.expandedModule = M::music;
    // An expanded card blocks the arrangement: the mode stays off and the host receives the
    // refusal notice in its localised form. The notices set by hand below use that form too, so
    // that the settings can recognise them as their own.
    settings.toggleArrangement();
    EXPECT_EQ(host.notice, host.localisedText(WorkspaceModuleSettings::arrangementRefusedNotice));
    EXPECT_FALSE(settings.arrangementUnlocked());
    host.current.expandedModule.reset();
    settings.toggleArrangement();
    EXPECT_TRUE(settings.arrangementUnlocked());
    EXPECT_TRUE(settings.permitsArrangementDragStart());
    // While arranging, the stored switches are not reloaded and the pages do not move.
    EXPECT_FALSE(settings.accountPageNavigationAvailable());
    // While a drag is present no further one may start, although the arrangement stays unlocked.
    // When the presence ends, the arrangement notice is withdrawn.
    settings.setModuleDragPresence(true);
    EXPECT_FALSE(settings.permitsArrangementDragStart());
    host.notice = host.localisedText(WorkspaceModuleSettings::arrangementNotice);
    settings.setModuleDragPresence(false);
    EXPECT_EQ(host.notice, std::nullopt);
    // Ending the arrangement takes either arrangement notice back, and no other.
    for (const auto source : {WorkspaceModuleSettings::arrangementNotice, WorkspaceModuleSettings::arrangementRefusedNotice}) {
        // Each round needs the mode on, because it is the toggle to off that clears the notice.
        // The second toggle in the round restores the mode for the next notice and for the check
        // that follows the loop.
        ASSERT_TRUE(settings.arrangementUnlocked());
        host.notice = host.localisedText(source);
        settings.toggleArrangement();
        EXPECT_FALSE(settings.arrangementUnlocked());
        EXPECT_EQ(host.notice, std::nullopt) << source;
        settings.toggleArrangement();
    }
    host.notice = "another notice";
    settings.toggleArrangement();
    EXPECT_FALSE(settings.arrangementUnlocked());
    EXPECT_EQ(host.notice, "another notice");
}

TEST_F(WorkspaceModuleSettingsTests, TheAccountGridPagesSixAtATime) {
    host.current.accountsPluginEnabled = true;
    WorkspaceModuleSettings settings(store, host);
    struct Case {
        int accounts, by, page;
    };
    // Pages count from 0. Thirteen accounts fill pages 0, 1 and 2, so moving 5 on from the first
    // stops at 2 and moving 9 back stops at 0. Six accounts still fit on one page, and a seventh
    // opens page 1.
    for (auto c : std::vector<Case>{{0, 1, 0}, {6, 1, 0}, {7, 1, 1}, {13, 5, 2}, {13, -9, 0}, {13, 2, 2}}) {
        host.current.savedAccountCount = c.accounts;
        // The page index carries over between cases, so a far move back brings it to the first
        // page before the move under test.
        settings.moveAccountPage(-100);
        settings.moveAccountPage(c.by);
        EXPECT_EQ(settings.accountPageIndex(), c.page) << c.accounts << " " << c.by;
    }
    host.current.accountsPluginEnabled = false;
    // With the plugin off the move is ignored: the index stays at 2, where the last case left it,
    // instead of dropping to 1.
    settings.moveAccountPage(-1);
    EXPECT_EQ(settings.accountPageIndex(), 2);
}

// The move every paged grid uses: a stored page past the last counts as the
// last, and a move that cannot go on leaves the stored page as it is (no new
// page), with six accounts a page or as many as the grid's room holds.
TEST(WorkspaceAccountPageMoveTests, AMoveStartsFromTheStoredPageWithinThePagesThereAre) {
    struct Case {
        int stored, by, accounts, perPage;
        std::optional<int> next;
    };
    for (const auto& c : std::vector<Case>{
             {0, 1, 0, 6, std::nullopt},
             {0, 1, 6, 6, std::nullopt},
             {0, 1, 7, 6, 1},
             {0, 5, 13, 6, 2},
             {2, -9, 13, 6, 0},
             {5, 1, 12, 6, std::nullopt},  // past the last page, which it counts as: kept
             {5, -1, 12, 6, 0},            // one back from the last page shown
             {-3, 1, 12, 6, 1},            // a negative page counts as the first
             {0, 2, 7, 3, 2},
             {1, 1, 4, 0, 2},              // no slots count as one a page
         }) {
        // Twelve accounts at six a page make pages 0 and 1, so a stored 5 counts as 1 and one back
        // gives 0, while one forward gives no new page. Four accounts with no slots count as four
        // pages, so 1 moves on to 2.
        EXPECT_EQ(WorkspaceModuleSettings::movedAccountPage(c.stored, c.by, c.accounts, c.perPage), c.next)
            << "page " << c.stored << " by " << c.by << ", " << c.accounts << " accounts, " << c.perPage << " a page";
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST_F(WorkspaceModuleSettingsTests, ThePermissionGuideIsFinishedOnceAndRequestsRunOneAtATime) {
    store.values.insert_or_assign(std::string(WorkspaceModuleSettings::permissionsFirstLaunchPendingKey),
                                  platform::UserDefaultsValue::boolean(true));
    WorkspaceModuleSettings settings(store, host);
    EXPECT_FALSE(settings.permissionGuideDismissed());
    // Finishing changes two keys: the seen mark is written and the first-launch mark is removed.
    // The second settings object below shares nothing with the first but the store and the host,
    // so its answer shows that the dismissal outlasts the object that made it.
    settings.finishPermissionGuide();
    EXPECT_TRUE(settings.permissionGuideDismissed());
    EXPECT_EQ(store.object(WorkspaceModuleSettings::permissionsSeenKey), platform::UserDefaultsValue::boolean(true));
    EXPECT_FALSE(store.object(WorkspaceModuleSettings::permissionsFirstLaunchPendingKey));
    EXPECT_TRUE(WorkspaceModuleSettings(store, host).permissionGuideDismissed()) << "read back at the next start";

    // A true answer takes the flag and has to be matched by an end call. A false one takes
    // nothing, so the two begin calls here need a single end.
    EXPECT_TRUE(settings.beginPermissionRequest());
    EXPECT_FALSE(settings.beginPermissionRequest()) << "one at a time";
    settings.endPermissionRequest();
    // The earlier request has ended by now, so only the update can be the reason for this refusal,
    // and the flag must stay down after it.
    host.current.updateInstallationLocked = true;
    EXPECT_FALSE(settings.beginPermissionRequest()) << "not while an update installs";
    EXPECT_FALSE(settings.permissionRequestInFlight());
}

// A permission request as a task: how its operation ends, and what the
// request answers, with the flag down afterwards and the panel told twice.
platform::Task<> permissionOperation(std::string how, int* ran) {
    // Counted before the first wait, so the number tells how many operations started, even when
    // one later throws or is cancelled.
    ++*ran;
    // Holds the request in flight until the test advances the manual clock by a second. A
    // cancellation arrives during this wait, which is why the cancelled case needs no branch of
    // its own below.
    co_await platform::sleepFor(std::chrono::seconds(1));
    if (how == "throws") throw std::runtime_error("the system refused");
}

// Owns the request for as long as it runs and reports through the two pointers, so their targets
// must still exist when the request ends. If the frame is destroyed while it waits, neither line
// after the wait runs and the count stays as it was.
platform::Task<> keepAnswer(platform::Task<WorkspacePermissionAnswer> request,
                            std::optional<WorkspacePermissionAnswer>* answer, int* answers) {
    *answer = co_await std::move(request);
    ++*answers;
}

TEST_F(WorkspaceModuleSettingsTests, APermissionRequestAnswersOnceHoweverItsOperationEnds) {
    struct Case {
        const char* name;
        const char* how; // "returns", "throws", "cancelled"
        WorkspacePermissionAnswer answer;
    };
    const Case cases[] = {
        {"the operation returns", "returns", WorkspacePermissionAnswer::completed},
        {"the operation throws", "throws", WorkspacePermissionAnswer::failed},
        {"the request is cancelled while it waits", "cancelled", WorkspacePermissionAnswer::cancelled},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::ManualTaskRuntime runtime;
        // A new host for each case lets its change count start from zero.
        FixtureHost fresh;
        WorkspaceModuleSettings settings(store, fresh);
        int ran = 0, answers = 0;
        std::optional<WorkspacePermissionAnswer> answer;
        // Building the request neither runs the operation nor raises the flag. Both happen once
        // the runtime runs the task.
        auto request = settings.requestPermission(permissionOperation(testCase.how, &ran));
        EXPECT_FALSE(settings.permissionRequestInFlight()) << "nothing is held before the task starts";
        const auto handle = platform::spawnDetached(runtime.runtime, keepAnswer(std::move(request), &answer, &answers));
        runtime.runUntilIdle();
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(settings.permissionRequestInFlight());
        // The first change is reported as the flag goes up. The second, checked at the end of the
        // case, comes when it goes down, whichever way the operation ended.
        EXPECT_EQ(fresh.changes, 1);
        // Cancelled while the operation sleeps. The clock is advanced afterwards in all three
        // cases, so they end through the same steps.
        if (std::string(testCase.how) == "cancelled") handle.cancel();
        runtime.scheduler.advance(std::chrono::seconds(1));
        runtime.runUntilIdle();
        EXPECT_TRUE(handle.isFinished());
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, testCase.answer);
        EXPECT_FALSE(settings.permissionRequestInFlight());
        EXPECT_EQ(fresh.changes, 2);
    }
}

TEST_F(WorkspaceModuleSettingsTests, APermissionRequestIsRefusedWithoutRunningWhileOneRunsOrAnUpdateInstalls) {
    platform::ManualTaskRuntime runtime;
    WorkspaceModuleSettings settings(store, host);
    int ran = 0, answers = 0;
    std::optional<WorkspacePermissionAnswer> first, second, third;
    (void)platform::spawnDetached(runtime.runtime,
                                  keepAnswer(settings.requestPermission(permissionOperation("returns", &ran)), &first, &answers));
    // Runs the first request up to its sleep and no further, since the clock has not moved. The
    // second then finds the flag held.
    runtime.runUntilIdle();
    (void)platform::spawnDetached(runtime.runtime,
                                  keepAnswer(settings.requestPermission(permissionOperation("returns", &ran)), &second, &answers));
    runtime.runUntilIdle();
    // The refusal arrives without any time passing, because the gate is checked before the
    // operation could start its wait.
    EXPECT_EQ(second, WorkspacePermissionAnswer::refusedInFlight);
    EXPECT_EQ(ran, 1) << "the refused operation never starts";
    EXPECT_FALSE(settings.beginPermissionRequest()) << "the untracked form sees the same gate";
    EXPECT_TRUE(settings.permissionRequestInFlight()) << "a refusal leaves the running request alone";
    runtime.scheduler.advance(std::chrono::seconds(1));
    runtime.runUntilIdle();
    EXPECT_EQ(first, WorkspacePermissionAnswer::completed);

    // The first request has completed, so the update is the only gate left to refuse the third.
    // All three requests have answered by the end, yet just one operation ran.
    host.current.updateInstallationLocked = true;
    (void)platform::spawnDetached(runtime.runtime,
                                  keepAnswer(settings.requestPermission(permissionOperation("returns", &ran)), &third, &answers));
    runtime.runUntilIdle();
    EXPECT_EQ(third, WorkspacePermissionAnswer::refusedUpdateInstalling);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(settings.permissionRequestInFlight());
}

TEST_F(WorkspaceModuleSettingsTests, APermissionRequestLostWithItsRuntimeOrDroppedUnstartedHoldsNothing) {
    WorkspaceModuleSettings settings(store, host);
    int ran = 0, answers = 0;
    std::optional<WorkspacePermissionAnswer> answer;
    {
        // Lives in an inner scope so that it is destroyed before the settings, with the request
        // still waiting.
        platform::ManualTaskRuntime runtime;
        (void)platform::spawnDetached(runtime.runtime,
                                      keepAnswer(settings.requestPermission(permissionOperation("returns", &ran)), &answer, &answers));
        runtime.runUntilIdle();
        // Without this check the lowered flag after the scope would prove nothing, as it might
        // never have been raised.
        ASSERT_TRUE(settings.permissionRequestInFlight());
        // The runtime goes with the request asleep: its frames are destroyed unresumed.
    }
    EXPECT_FALSE(settings.permissionRequestInFlight()) << "otherwise the guide and the quit stay held for good";
    EXPECT_EQ(answers, 0) << "a task destroyed unresumed answers nobody";

    { auto dropped = settings.requestPermission(permissionOperation("returns", &ran)); }
    EXPECT_FALSE(settings.permissionRequestInFlight());
    // Still 1 from the request lost above: the one dropped before its start never ran its
    // operation.
    EXPECT_EQ(ran, 1);

    // The settings go first: the request ends without reaching them.
    platform::ManualTaskRuntime runtime;
    // Held by pointer so that the settings can be destroyed while their request is still asleep.
    auto gone = std::make_unique<WorkspaceModuleSettings>(store, host);
    (void)platform::spawnDetached(runtime.runtime,
                                  keepAnswer(gone->requestPermission(permissionOperation("returns", &ran)), &answer, &answers));
    runtime.runUntilIdle();
    // From here the sleeping request must not touch the settings when it wakes. Its operation
    // still finishes and the answer is still delivered, which takes the count from 0 to 1.
    gone.reset();
    runtime.scheduler.advance(std::chrono::seconds(1));
    runtime.runUntilIdle();
    EXPECT_EQ(answer, WorkspacePermissionAnswer::completed);
    EXPECT_EQ(answers, 1);
}

} // namespace
} // namespace tessory::app
