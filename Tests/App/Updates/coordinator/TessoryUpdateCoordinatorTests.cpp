/*
 * Drives the update coordinator through its phases with a hand-held engine, a manual clock and a
 * lease the test can refuse. The coordinator gets its engine from the fixture's factory, and each
 * test then plays the engine's side by calling the coordinator's driver methods, such as an offer,
 * download progress or an install step. What comes back is read from the snapshot, from the logged
 * replies and from counters of lease and engine calls. No time passes unless a test advances the
 * scheduler, so delays can be checked to the second. Settings live in a temporary folder and
 * outlast a coordinator, which lets a test start a second one over the same stored values.
 */
#include "Updates/coordinator/TessoryUpdateCoordinator.hpp"

#include "coordinator/FakeUpdateFramework.hpp"
#include "support/UpdatesTestSupport.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::updates {
namespace {

using namespace std::chrono_literals;
using Phase = ProductUpdatePhase;
using platform::UserDefaultsValue;
using Keys = ProductUpdateInformationKeys;
using Preferences = ProductAutomaticCheckPreferences;
using Reason = UpdateInstallationWaitReason;
using testing::FakeUpdateFramework;

// Adds a public key to the built-in bundle, because a bundle without one is refused and start
// would leave updates disabled. The key has the right form but signs nothing here, since the fake
// engine verifies no signatures.
product::ProductBundle stableBundle() {
    auto bundle = ProductUpdateConfiguration::builtInBundle("tessory.mac.stable");
    bundle.infoDictionary.insert_or_assign(std::string(Keys::publicKey),
                                           UserDefaultsValue::string(platform::base64Encode(platform::Bytes(32, 9))));
    return bundle;
}

// One build string yields matching fields: "200" gives the title "Tessory 200", the build "200",
// the display version "200.0" and an archive named Tessory-200.tar.gz. The size and signature are
// fillers that the fake engine never looks at.
UpdateFeedItem feedItem(const std::string& build) {
    return {"Tessory " + build, build, build + ".0", false, testing::releaseURL("Tessory-" + build + ".tar.gz"), 10, "sig"};
}

// The coordinator is declared after the runtime, the settings and the lease counters, so it is
// destroyed before them and can still reach them while it answers pending replies.
class CoordinatorTest : public ::testing::Test {
protected:
    platform::ManualTaskRuntime rt;
    tessory::testing::TemporaryDirectory folder{"updates-coordinator"};
    platform::UserDefaults defaults{folder.path(), "tessory.mac.stable"};
    // When false, the synchronize callback returns before it touches the settings, so a value the
    // coordinator has set is not flushed through it.
    bool flushSucceeds = true;
    // Points into the engine the coordinator owns, so it may be used only while that coordinator
    // lives. It stays null when the coordinator never calls the factory.
    FakeUpdateFramework* framework = nullptr;
    // Runs inside the factory, before the coordinator receives the engine. Flags that matter
    // during start, such as a refused start, have to be set here because the test has no engine to
    // change earlier.
    std::function<void(FakeUpdateFramework&)> prepareFramework;
    std::vector<ProductUpdateSnapshot> published;
    // The answer to the next lease request. Changing it tells the coordinator nothing; a test
    // follows it with transactionStateChanged to have the lease asked for again.
    bool leaseGranted = true;
    // Counts requests for the lease, refused ones included.
    int acquires = 0;
    int releases = 0;
    // Left empty, the owner gives no reason and the coordinator falls back to its general waiting
    // text.
    std::optional<Reason> waitReason;
    std::unique_ptr<TessoryUpdateCoordinator> coordinator;

    // Builds a coordinator without starting it, so a test can look at the state before and after
    // start. The callbacks are attached here, ahead of start, and therefore see what start
    // publishes.
    void make(product::ProductBundle bundle = stableBundle()) {
        // The new coordinator is constructed before the assignment destroys an earlier one. Tests
        // that need the old one gone first, with its timer, reset the pointer themselves.
        coordinator = std::make_unique<TessoryUpdateCoordinator>(TessoryUpdateCoordinator::Dependencies{
            .runtime = rt.runtime,
            .defaults = defaults,
            .bundle = std::move(bundle),
            .makeFramework =
                [this](UpdateFrameworkDriver&, const ProductUpdateConfiguration&) {
                    auto made = std::make_unique<FakeUpdateFramework>();
                    // The raw pointer is taken before ownership moves to the caller with the
                    // return.
                    framework = made.get();
                    if (prepareFramework) prepareFramework(*made);
                    return made;
                },
            .diagnostics = nullptr,
            .synchronize = [this] { return flushSucceeds && defaults.synchronize(); },
        });
        coordinator->onChange = [this](const ProductUpdateSnapshot& snapshot) { published.push_back(snapshot); };
        coordinator->acquireInstallationLease = [this] {
            ++acquires;
            return leaseGranted;
        };
        coordinator->releaseInstallationLease = [this] { ++releases; };
        coordinator->installationWaitReason = [this] { return waitReason; };
    }

    // Runs the queued tasks but does not move the clock, so even an automatic check due in one
    // millisecond is still pending when this returns.
    void started() {
        make();
        coordinator->start();
        rt.runUntilIdle();
    }

    const ProductUpdateSnapshot& snapshot() const { return coordinator->snapshot(); }
    platform::WallTime now() const { return rt.clock.wallNow(); }
    // Call this before started(), since the first timer is computed from the stored time. It
    // returns void because gtest's fatal assertions compile only in functions that do.
    void storeLastRequest(platform::WallTime when) {
        defaults.set(Preferences::kLastRequestKey, UserDefaultsValue::date(platform::swiftDate(when)));
        ASSERT_TRUE(defaults.synchronize());
    }

    // An offered update at `stage`, confirmed by the user.
    testing::ReplyLog offerReplies;
    // The stage decides what confirming does. At notDownloaded the engine is told to install at
    // once and no lease is asked for; at installing the reply is held until the lease is granted.
    void offeredAndConfirmed(UpdateStage stage) {
        coordinator->updateFound(feedItem("200"), stage, offerReplies.reply());
        ASSERT_EQ(snapshot().phase, Phase::available);
        coordinator->installOfferedUpdate();
    }
    // Confirmed at stage 0, downloaded and extracted.
    void downloadedAndValidating() {
        // Stops just short of readyToInstall, the step at which the lease is first requested, so a
        // test can set leaseGranted and waitReason after this call.
        offeredAndConfirmed(UpdateStage::notDownloaded);
        coordinator->downloadStarted([] {});
        coordinator->extractionStarted();
        ASSERT_EQ(snapshot().phase, Phase::validating);
    }
};

// ---- start ----

TEST_F(CoordinatorTest, aRefusedConfigurationLeavesUpdatesDisabled) {
    // Each row changes one thing in a bundle that would otherwise be accepted, so the refusal can
    // only come from that change.
    const std::pair<const char*, std::function<void(product::ProductBundle&)>> refused[] = {
        {"development identifier", [](auto& bundle) { bundle.bundleIdentifier = "tessory.mac.dev2"; }},
        {"no key", [](auto& bundle) { bundle.infoDictionary.erase(std::string(Keys::publicKey)); }},
        {"signed feed off",
         [](auto& bundle) {
             bundle.infoDictionary.insert_or_assign(std::string(Keys::requireSignedFeed), UserDefaultsValue::boolean(false));
         }},
    };
    for (const auto& [name, change] : refused) {
        SCOPED_TRACE(name);
        auto bundle = stableBundle();
        change(bundle);
        framework = nullptr;
        make(bundle);
        coordinator->start();
        EXPECT_EQ(snapshot().phase, Phase::disabled);
        EXPECT_EQ(snapshot().detail, "更新配置未就绪。");
        EXPECT_EQ(framework, nullptr); // no engine is made
        coordinator->start(); // a second start does nothing
        EXPECT_EQ(framework, nullptr);
        // A manual check must not bring a disabled coordinator to life, as there is no engine to
        // pass it to.
        coordinator->check();
        EXPECT_EQ(snapshot().phase, Phase::disabled);
    }
}

// The fake's own flag starts out on. Start copies that choice into the stored setting and then
// turns the engine's flag off, so that only one of the two schedules runs.
TEST_F(CoordinatorTest, startingTakesOverTheScheduleFromTheEngine) {
    started();
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "尚未检查更新。");
    EXPECT_TRUE(coordinator->ownsAutomaticSchedule());
    EXPECT_FALSE(framework->automaticFlag);
    EXPECT_TRUE(snapshot().automaticChecks); // migrated from the engine's flag
    EXPECT_EQ(defaults.boolean(Preferences::kEnabledKey), true);
    // Stays false although automatic checks are on, because the schedule now belongs to the
    // coordinator and not to the engine.
    EXPECT_FALSE(coordinator->automaticChecksPermission());
    auto* first = framework;
    coordinator->start();
    EXPECT_EQ(framework, first);
}

// The fake throws from start. The exception ends as the failed phase with a general text that
// leaves out the exception's own message, and checking stays possible so the user can try again.
TEST_F(CoordinatorTest, anEngineThatWillNotStartFails) {
    prepareFramework = [](FakeUpdateFramework& fake) { fake.refuseStart = true; };
    started();
    EXPECT_EQ(snapshot().phase, Phase::failed);
    EXPECT_EQ(snapshot().detail, "更新未完成，请稍后重试。");
    EXPECT_TRUE(snapshot().canCheck());
}

TEST_F(CoordinatorTest, aSettingThatCannotBeMigratedLeavesTheEnginesScheduleInCharge) {
    // An integer where a boolean belongs is a value the migration will not interpret or overwrite.
    defaults.set(Preferences::kEnabledKey, UserDefaultsValue::integer(1));
    ASSERT_TRUE(defaults.synchronize());
    // With the engine's flag off, the false expected below can only come from the engine; reading
    // the stored 1 as "on" would give true.
    prepareFramework = [](FakeUpdateFramework& fake) { fake.automaticFlag = false; };
    started();
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "自动检查设置迁移未完成。");
    EXPECT_FALSE(coordinator->ownsAutomaticSchedule());
    EXPECT_FALSE(snapshot().automaticChecks);
    EXPECT_EQ(defaults.integer(Preferences::kEnabledKey), 1); // left in place
    // The toggle tries the switch-over again, and is refused while it fails.
    coordinator->setAutomaticChecks(true);
    EXPECT_FALSE(coordinator->ownsAutomaticSchedule());
    EXPECT_EQ(snapshot().detail, "自动检查设置迁移未完成。");

    // With the odd value gone there is nothing left to block the migration, so the same toggle
    // call now succeeds.
    defaults.removeObject(Preferences::kEnabledKey);
    ASSERT_TRUE(defaults.synchronize());
    coordinator->setAutomaticChecks(true);
    EXPECT_TRUE(coordinator->ownsAutomaticSchedule());
    EXPECT_TRUE(snapshot().automaticChecks);
}

// The engine ignores the write that turns its flag off. The coordinator has to notice that the
// flag is still on and leave the schedule to the engine, or both would check.
TEST_F(CoordinatorTest, anEngineFlagThatStaysOnKeepsItsSchedule) {
    prepareFramework = [](FakeUpdateFramework& fake) { fake.flagStuckOn = true; };
    started();
    EXPECT_FALSE(coordinator->ownsAutomaticSchedule());
    EXPECT_EQ(snapshot().detail, "自动检查设置迁移未完成。");
    EXPECT_TRUE(snapshot().automaticChecks);
}

// ---- the automatic schedule ----

TEST_F(CoordinatorTest, theTimerIsArmedForWhatIsLeftOfFifteenMinutes) {
    struct Row {
        const char* name;
        std::optional<std::chrono::seconds> lastRequestAgo; // negative: in the future
        std::chrono::seconds delay;
    };
    // The delay is 900 s less the time since the last request: 600 s ago leaves 300 s, and 1200 s
    // ago leaves nothing. A time in the future counts as no elapsed time, so the wait is 900 s and
    // not 1500 s, and a clock that was set back cannot stretch it.
    const Row rows[] = {
        {"never requested", std::nullopt, 0s},
        {"ten minutes ago", 600s, 300s},
        {"twenty minutes ago", 1200s, 0s},
        {"ten minutes in the future", -600s, 900s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the previous row's time, which the first kind of row, with no request at all,
        // depends on.
        defaults.removeObject(Preferences::kLastRequestKey);
        if (row.lastRequestAgo) defaults.set(Preferences::kLastRequestKey, UserDefaultsValue::date(platform::swiftDate(now() - *row.lastRequestAgo)));
        ASSERT_TRUE(defaults.synchronize());
        started();
        ASSERT_TRUE(coordinator->automaticCheckScheduled());
        const auto delay = *coordinator->automaticCheckDelay();
        // A check that is already due is still armed one millisecond ahead, hence the lower bound
        // of 0.001 s.
        EXPECT_NEAR(std::chrono::duration<double>(delay).count(),
                    std::max(0.001, std::chrono::duration<double>(row.delay).count()), 0.01);
        // Drops this row's coordinator and its timer before the next row changes the stored time
        // and starts another.
        coordinator.reset();
    }
}

TEST_F(CoordinatorTest, theTimerChecksInTheBackgroundAndRecordsTheRequest) {
    // 600 of the 900 s are used up, so the timer is due after 300 s: nothing at 299 s, one check a
    // second later.
    storeLastRequest(now() - 600s);
    started();
    rt.scheduler.advance(299s);
    EXPECT_EQ(framework->backgroundChecks, 0);
    rt.scheduler.advance(1s);
    EXPECT_EQ(framework->backgroundChecks, 1);
    EXPECT_EQ(snapshot().phase, Phase::checking);
    EXPECT_EQ(snapshot().detail, "正在检查更新…");
    EXPECT_NEAR(std::chrono::duration<double>(*Preferences(defaults).lastRequest() - now()).count(), 0, 1e-3);
    // The cycle ends with nothing new: the next check is 900 s away.
    coordinator->cycleFinished(UpdateFrameworkError{std::string(UpdateFrameworkError::kEngineDomain), 1001});
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "暂无可安装的新版本。");
    EXPECT_NEAR(std::chrono::duration<double>(*coordinator->automaticCheckDelay()).count(), 900, 0.01);
}

TEST_F(CoordinatorTest, aManualCheckStopsTheScheduleAndItsOldTimerNeverFires) {
    storeLastRequest(now() - 600s);
    started();
    coordinator->check();
    EXPECT_EQ(framework->userChecks, 1);
    EXPECT_FALSE(coordinator->automaticCheckScheduled());
    // Runs well past the 300 s at which the cancelled timer was due. The check has not finished,
    // so no new timer may have been armed either.
    rt.scheduler.advance(2000s);
    EXPECT_EQ(framework->backgroundChecks, 0);
    // While checking, another manual check does nothing.
    coordinator->check();
    EXPECT_EQ(framework->userChecks, 1);
}

// A check the user asks for goes ahead even if its time cannot be written, unlike an automatic
// one, which is put off.
TEST_F(CoordinatorTest, aManualCheckRecordsTheRequestEvenWhenItCannotBeSaved) {
    started();
    flushSucceeds = false;
    coordinator->check();
    EXPECT_EQ(framework->userChecks, 1);
    // The cycle's end is what arms the next timer. The clock has not moved since the check, so the
    // full 900 s remain.
    coordinator->cycleFinished(std::nullopt);
    // The in-memory time keeps the next automatic check 900 s away.
    flushSucceeds = true;
    ASSERT_TRUE(coordinator->automaticCheckScheduled());
    EXPECT_NEAR(std::chrono::duration<double>(*coordinator->automaticCheckDelay()).count(), 900, 0.01);
}

// An automatic check runs only once its request time has been saved. Otherwise a relaunch would
// find no record of it and could check again right away.
TEST_F(CoordinatorTest, anUnsavedRequestTimePostponesTheAutomaticCheck) {
    started();
    flushSucceeds = false;
    // With no earlier request the timer is due after one millisecond, so this step fires it.
    rt.scheduler.advance(1ms);
    EXPECT_EQ(framework->backgroundChecks, 0);
    EXPECT_EQ(snapshot().detail, "自动检查时间未保存，将在 15 分钟后重试。");
    EXPECT_NEAR(std::chrono::duration<double>(*coordinator->automaticCheckDelay()).count(), 900, 0.01);
    flushSucceeds = true;
    // The retry is an ordinary timer for the full interval, and this time the save succeeds and
    // the check goes out.
    rt.scheduler.advance(900s);
    EXPECT_EQ(framework->backgroundChecks, 1);
}

TEST_F(CoordinatorTest, noCheckIsScheduledWhileAnUpdateIsOfferedAndSessionEndOrWakeSchedulesAgain) {
    storeLastRequest(now() - 100s);
    started();
    testing::ReplyLog log;
    coordinator->updateFound(feedItem("200"), UpdateStage::notDownloaded, log.reply());
    // The end of a cycle normally arms the next timer, but not while an offer still waits for the
    // user.
    coordinator->cycleFinished(std::nullopt);
    EXPECT_FALSE(coordinator->automaticCheckScheduled());
    coordinator->dismissInstallation();
    EXPECT_EQ(log.replies(), std::vector{UpdateReply::dismiss});
    EXPECT_EQ(snapshot().detail, "尚未检查更新。");
    EXPECT_FALSE(coordinator->automaticCheckScheduled());

    // Dismissing the offer was not enough to arm the timer; the engine's session going from active
    // to inactive is. The coordinator reacts in a queued task, hence the run that follows.
    framework->setSession(true);
    framework->setSession(false);
    rt.runUntilIdle();
    EXPECT_TRUE(coordinator->automaticCheckScheduled());
    coordinator->setAutomaticChecks(false);
    EXPECT_FALSE(coordinator->automaticCheckScheduled());
    coordinator->setAutomaticChecks(true);
    EXPECT_TRUE(coordinator->automaticCheckScheduled());
    // Waking computes the delay afresh from the stored time: 900 s less the 100 s already passed
    // leaves 800 s.
    coordinator->systemDidWake();
    rt.runUntilIdle();
    EXPECT_NEAR(std::chrono::duration<double>(*coordinator->automaticCheckDelay()).count(), 800, 0.01);
}

// The user's wish to stop is honoured for this run even if it cannot be written. The stored
// setting keeps its old value, and the detail text says that it will apply again after reopening.
TEST_F(CoordinatorTest, turningChecksOffWhenItCannotBeSavedStopsThemForThisRun) {
    started();
    flushSucceeds = false;
    coordinator->setAutomaticChecks(false);
    EXPECT_FALSE(snapshot().automaticChecks);
    EXPECT_EQ(snapshot().detail, "自动检查已停止，但关闭设置未保存；重新打开后沿用原设置。");
    EXPECT_FALSE(coordinator->automaticCheckScheduled());
    flushSucceeds = true;
    // A "false" left in the settings would be written by this flush, so reading true afterwards
    // shows that the failed change was taken back.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.boolean(Preferences::kEnabledKey), true); // the next launch checks again

    coordinator->setAutomaticChecks(true);
    flushSucceeds = false;
    coordinator->setAutomaticChecks(false);
    flushSucceeds = true;
    // A second coordinator over the same settings stands for the next launch and has to begin with
    // checks on.
    coordinator.reset();
    started();
    EXPECT_TRUE(snapshot().automaticChecks);
}

TEST_F(CoordinatorTest, cycleEndings) {
    started();
    coordinator->check();
    // During a check, an error from outside the engine's own domain is a real failure.
    coordinator->cycleFinished(UpdateFrameworkError{"network", 7});
    EXPECT_EQ(snapshot().phase, Phase::failed);

    coordinator->noUpdateFound({});
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "暂无可安装的更新。");
    // The engine may report the end of a cycle after its result is already shown. Counting the
    // snapshots proves that such a late report neither replaces the result nor publishes it again.
    const auto before = published.size();
    coordinator->cycleFinished(UpdateFrameworkError{"network", 7}); // while idle: nothing but diagnostics
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(published.size(), before);
}

// ---- offer, download, installation ----

TEST_F(CoordinatorTest, aConfirmedUpdateGoesThroughEveryPhaseWithProgressAndTheLease) {
    started();
    offeredAndConfirmed(UpdateStage::notDownloaded);
    EXPECT_EQ(offerReplies.replies(), std::vector{UpdateReply::install});
    EXPECT_EQ(acquires, 0); // downloading needs no lease
    EXPECT_EQ(snapshot().phase, Phase::downloading);
    bool cancelled = false;
    coordinator->downloadStarted([&] { cancelled = true; });
    EXPECT_TRUE(snapshot().canCancel);
    // 50 of 200 bytes gives the fraction 0.25.
    coordinator->expectedContentLength(200);
    coordinator->downloadReceived(50);
    EXPECT_EQ(snapshot().downloadFraction(), 0.25);
    // Added to the 50 bytes already counted, this would wrap around to 49. The count has to stop
    // at the largest value instead.
    coordinator->downloadReceived(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(snapshot().receivedBytes, std::numeric_limits<std::uint64_t>::max());
    coordinator->extractionStarted();
    EXPECT_EQ(snapshot().detail, "正在验证并解压更新…");
    EXPECT_FALSE(snapshot().canCancel);
    coordinator->downloadReceived(5); // ignored while validating
    EXPECT_EQ(snapshot().receivedBytes, std::numeric_limits<std::uint64_t>::max());

    testing::ReplyLog ready;
    coordinator->readyToInstall(ready.reply());
    EXPECT_EQ(ready.replies(), std::vector{UpdateReply::install});
    EXPECT_EQ(acquires, 1);
    EXPECT_EQ(snapshot().phase, Phase::installing);
    EXPECT_TRUE(snapshot().hasGlow());
    bool relaunched = false;
    // False lets the engine go on by itself because the lease is already held. The closure is then
    // not the coordinator's to call.
    EXPECT_FALSE(coordinator->shouldPostponeRelaunch(feedItem("200"), [&] { relaunched = true; }));
    coordinator->willRelaunch();
    EXPECT_EQ(snapshot().phase, Phase::relaunching);
    EXPECT_EQ(snapshot().detail, "正在重新打开 Tessory…");
    EXPECT_EQ(acquires, 1); // taken once per installation
    EXPECT_EQ(releases, 0); // kept through the relaunch
    // Neither callback may run on the successful path: nobody cancelled, and the engine does its
    // own relaunch.
    EXPECT_FALSE(cancelled || relaunched);
}

// While the lease is refused the engine's reply is held back, and that is what keeps the
// installation from starting. Each transactionStateChanged asks again and refreshes the reason
// shown.
TEST_F(CoordinatorTest, aRefusedLeaseAtTheInstallStepWaitsAndSaysWhy) {
    started();
    downloadedAndValidating();
    leaseGranted = false;
    waitReason = Reason::of(Reason::Case::fileOperation);
    testing::ReplyLog ready;
    coordinator->readyToInstall(ready.reply());
    EXPECT_TRUE(ready.replies().empty());
    EXPECT_EQ(snapshot().phase, Phase::waiting);
    EXPECT_EQ(snapshot().detail, "等待更新：文件操作尚未完成。");
    EXPECT_TRUE(snapshot().canCancel);

    waitReason = Reason::of(Reason::Case::accountRecovery);
    coordinator->transactionStateChanged(); // still refused: only the detail changes
    EXPECT_EQ(snapshot().detail, "等待更新：账号操作仍需恢复。");
    EXPECT_TRUE(snapshot().waitsForAccountRecovery);
    // After 30 s of waiting, the hint is appended to the current reason, and nothing is forced.
    rt.scheduler.advance(30s);
    EXPECT_EQ(snapshot().detail, "等待更新：账号操作仍需恢复。等待已超过 30 秒；不会强行中断操作。可取消此次更新，处理当前操作后重新检查。");

    leaseGranted = true;
    coordinator->transactionStateChanged();
    EXPECT_EQ(ready.replies(), std::vector{UpdateReply::install});
    EXPECT_EQ(snapshot().phase, Phase::installing);
    EXPECT_EQ(snapshot().detail, "正在安装更新…");
    EXPECT_FALSE(snapshot().waitsForAccountRecovery);
}

// For an update the engine is already installing, the first reply would let it proceed, so the
// lease is needed before that reply and not at a later step.
TEST_F(CoordinatorTest, anUpdateAlreadyInstallingWaitsForTheLeaseAndCanBeCancelled) {
    started();
    leaseGranted = false;
    waitReason = Reason::of(Reason::Case::clipboard);
    offeredAndConfirmed(UpdateStage::installing);
    EXPECT_TRUE(offerReplies.replies().empty());
    EXPECT_EQ(snapshot().phase, Phase::waiting);
    EXPECT_EQ(snapshot().detail, "等待更新：剪贴板操作正在收尾。");
    rt.scheduler.advance(30s);
    EXPECT_EQ(snapshot().detail, "等待更新：剪贴板操作正在收尾。等待已超过 30 秒；不会强行中断操作。可取消此次更新，处理当前操作后重新检查。");
    EXPECT_TRUE(snapshot().canCancel);
    coordinator->cancel();
    // A confirmed update that is cancelled is answered with skip; an offer that is merely closed
    // gets dismiss.
    EXPECT_EQ(offerReplies.replies(), std::vector{UpdateReply::skip});
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "已取消更新。");
}

TEST_F(CoordinatorTest, anOwnerWithoutAReasonShowsTheUnknownOne) {
    started();
    downloadedAndValidating();
    leaseGranted = false;
    coordinator->readyToInstall([](UpdateReply) {});
    EXPECT_EQ(snapshot().detail, "等待更新：当前操作尚未完成。");
}

TEST_F(CoordinatorTest, anInstallationWithoutRelaunchGivesTheLeaseBackAndTheNextTakesItAgain) {
    started();
    downloadedAndValidating();
    coordinator->readyToInstall([](UpdateReply) {});
    // False means the app was not relaunched. Since it keeps running, the lease has to go back and
    // the candidate is forgotten, which also makes room for the next offer.
    coordinator->installed(false, {});
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "更新已安装，尚未重启。");
    EXPECT_EQ(snapshot().candidate, std::nullopt);

    downloadedAndValidating();
    coordinator->readyToInstall([](UpdateReply) {});
    EXPECT_EQ(acquires, 2);
    int relaunches = 0;
    // The same candidate with the lease in hand: no new request is made, and the answer is not to
    // postpone.
    EXPECT_FALSE(coordinator->shouldPostponeRelaunch(feedItem("200"), [&] { ++relaunches; }));
    EXPECT_EQ(acquires, 2); // still held
    EXPECT_EQ(relaunches, 0); // proceeding now is the engine's to do
}

TEST_F(CoordinatorTest, aRelaunchWaitingForTheLeaseSaysTheInstallerHasTakenOver) {
    started();
    offeredAndConfirmed(UpdateStage::notDownloaded);
    coordinator->downloadStarted([] {});
    coordinator->extractionStarted();
    // The engine asks for the relaunch before the lease was ever granted.
    leaseGranted = false;
    int relaunches = 0;
    // True holds the engine back, and the coordinator keeps the closure to call once the lease is
    // granted. By now the installer is at work, so this wait cannot be cancelled.
    EXPECT_TRUE(coordinator->shouldPostponeRelaunch(feedItem("200"), [&] { ++relaunches; }));
    EXPECT_EQ(snapshot().phase, Phase::waiting);
    EXPECT_FALSE(snapshot().canCancel);
    rt.scheduler.advance(30s);
    EXPECT_EQ(snapshot().detail, "等待更新：当前操作尚未完成。等待已超过 30 秒；不会强行中断操作。安装器已接手，当前不能取消；操作结束后会继续。");
    coordinator->cancel(); // not cancellable
    EXPECT_EQ(snapshot().phase, Phase::waiting);
    leaseGranted = true;
    coordinator->transactionStateChanged();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(snapshot().phase, Phase::installing);
    // The kept closure is used up by the first grant; a further notice must not relaunch twice.
    coordinator->transactionStateChanged();
    EXPECT_EQ(relaunches, 1);
}

TEST_F(CoordinatorTest, aRelaunchForAnotherCandidateNeverHappensAndGivesTheLeaseBack) {
    started();
    downloadedAndValidating();
    coordinator->readyToInstall([](UpdateReply) {});
    ASSERT_EQ(acquires, 1);
    auto changed = feedItem("200");
    // Only the version differs from the confirmed item, and that is enough to make it another
    // candidate.
    changed.version = "201";
    int relaunches = 0;
    // True stops the engine here too, but the closure is dropped, so a later notice with the lease
    // available cannot bring the relaunch back.
    EXPECT_TRUE(coordinator->shouldPostponeRelaunch(changed, [&] { ++relaunches; }));
    EXPECT_EQ(snapshot().phase, Phase::failed);
    EXPECT_EQ(snapshot().detail, "更新候选不一致，已暂停重启。");
    EXPECT_EQ(releases, 1); // the clipboard and account work may go on
    leaseGranted = true;
    coordinator->transactionStateChanged();
    EXPECT_EQ(relaunches, 0);
}

TEST_F(CoordinatorTest, retryingTheQuitIsHeldForOneSecond) {
    started();
    downloadedAndValidating();
    coordinator->readyToInstall([](UpdateReply) {});
    int retries = 0;
    coordinator->installing(false, [&] { ++retries; });
    EXPECT_EQ(snapshot().detail, "等待 Tessory 退出以完成更新…");
    EXPECT_TRUE(snapshot().canRetryRelaunch);
    // The first call runs the engine's retry and blocks further ones for a second, so a double
    // click asks the app to quit only once.
    coordinator->retryRelaunch();
    coordinator->retryRelaunch();
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(snapshot().canRetryRelaunch);
    rt.scheduler.advance(1s);
    EXPECT_TRUE(snapshot().canRetryRelaunch);
    coordinator->retryRelaunch();
    EXPECT_EQ(retries, 2);
}

TEST_F(CoordinatorTest, dismissalKeepsAnInstallationGoingAndEndsAnythingElse) {
    started();
    downloadedAndValidating();
    coordinator->readyToInstall([](UpdateReply) {});
    // Once installing, closing the engine's window must not end the installation or release a
    // lease it still needs.
    coordinator->dismissInstallation();
    EXPECT_EQ(snapshot().phase, Phase::installing);
    EXPECT_EQ(releases, 0);

    // Ends the installation first, because an offer is accepted only when none is in progress.
    coordinator->installed(false, {});
    testing::ReplyLog log;
    coordinator->updateFound(feedItem("300"), UpdateStage::downloaded, log.reply());
    coordinator->dismissInstallation();
    EXPECT_EQ(log.replies(), std::vector{UpdateReply::dismiss});
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "尚未检查更新。");
}

TEST_F(CoordinatorTest, aSecondOfferWhileOneIsPendingIsDismissedAtOnce) {
    started();
    testing::ReplyLog first;
    testing::ReplyLog second;
    coordinator->updateFound(feedItem("200"), UpdateStage::notDownloaded, first.reply());
    // The first offer keeps its unanswered reply and its candidate. The second still gets an
    // answer, so the engine is not left waiting for one.
    coordinator->updateFound(feedItem("300"), UpdateStage::notDownloaded, second.reply());
    EXPECT_EQ(second.replies(), std::vector{UpdateReply::dismiss});
    EXPECT_TRUE(first.replies().empty());
    EXPECT_EQ(snapshot().candidate->build, "200");
}

// The same rule is applied at mayProceed and again at updateFound, so an item that reaches the
// offer step anyway is dismissed and never becomes the candidate.
TEST_F(CoordinatorTest, itemsThatMayNotBeDownloadedAreRefusedTwice) {
    started();
    auto informational = feedItem("200");
    informational.informationOnly = true;
    auto elsewhere = feedItem("200");
    elsewhere.archiveURL = "https://example.com/Tessory-200.tar.gz";
    auto noArchive = feedItem("200");
    noArchive.archiveURL.reset();
    for (const auto& item : {informational, elsewhere, noArchive}) {
        EXPECT_EQ(coordinator->mayProceed(item), (UpdateFrameworkError{"TessoryUpdate", 1}));
        testing::ReplyLog log;
        coordinator->updateFound(item, UpdateStage::notDownloaded, log.reply());
        EXPECT_EQ(log.replies(), std::vector{UpdateReply::dismiss});
        EXPECT_EQ(snapshot().phase, Phase::failed);
        EXPECT_EQ(snapshot().candidate, std::nullopt);
    }
    // The unchanged item passes, which ties each refusal above to the one field that was altered.
    EXPECT_EQ(coordinator->mayProceed(feedItem("200")), std::nullopt);
}

TEST_F(CoordinatorTest, aFailureAnswersEveryPendingReplyAndGivesTheLeaseBack) {
    started();
    downloadedAndValidating();
    leaseGranted = false;
    testing::ReplyLog ready;
    coordinator->readyToInstall(ready.reply());
    // Fails while the install reply is still held for the lease. That reply has to be answered,
    // here with skip, or the engine would wait on it forever.
    coordinator->updaterError({});
    EXPECT_EQ(ready.replies(), std::vector{UpdateReply::skip});
    EXPECT_EQ(snapshot().phase, Phase::failed);
    EXPECT_EQ(snapshot().detail, "更新未完成，请稍后重试。");
    // A download reported for no confirmed candidate is cancelled at once.
    bool cancelled = false;
    coordinator->downloadStarted([&] { cancelled = true; });
    EXPECT_TRUE(cancelled);
}

TEST_F(CoordinatorTest, cancellingADownloadStopsIt) {
    started();
    offeredAndConfirmed(UpdateStage::notDownloaded);
    bool stopped = false;
    coordinator->downloadStarted([&] { stopped = true; });
    // Cancelling runs the callback the engine handed over with downloadStarted, which is the only
    // way the coordinator can stop the transfer.
    coordinator->cancel();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "已取消更新。");
}

TEST_F(CoordinatorTest, destroyingTheCoordinatorAnswersWhatIsPending) {
    started();
    testing::ReplyLog log;
    coordinator->updateFound(feedItem("200"), UpdateStage::notDownloaded, log.reply());
    // The offer was never confirmed, so destruction answers it with dismiss.
    coordinator.reset();
    EXPECT_EQ(log.replies(), std::vector{UpdateReply::dismiss});
    rt.scheduler.advance(2000s); // its timers are gone
}

} // namespace
} // namespace tessory::updates
