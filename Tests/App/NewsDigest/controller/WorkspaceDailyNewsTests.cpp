// The daily controller: one summarising request an hour, judged on the
// persisted attempt (across restarts and a clock set back), one automatic
// refresh a day from the chosen hour, failures as statuses that keep the last
// edition, cancellation, and the key operations.

#include "App/NewsDigest/controller/DailyNewsFixture.hpp"

#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::DailyNewsFixture;
using testing::kMorning;
using Status = WorkspaceDailyNews::Status;

// Takes the fixture as a base so that the tests name its members directly. GoogleTest builds a new
// object for each test, so no key, attempt or edition carries over to the next.
class WorkspaceDailyNewsTests : public ::testing::Test, public DailyNewsFixture {};

TEST_F(WorkspaceDailyNewsTests, ARefreshRecordsTheAttemptThenStoresTheEdition) {
    storeKey();
    at(10s);
    std::vector<Status> seen;
    news->setObserver([&] { seen.push_back(news->status()); });
    refresh();
    EXPECT_EQ(news->status(), Status::ready);
    EXPECT_FALSE(news->busy());
    ASSERT_TRUE(news->edition());
    ASSERT_EQ(news->edition()->articles.size(), 1u);
    EXPECT_EQ(news->edition()->articles[0].summary, "One sentence.");
    EXPECT_EQ(keySeen, testing::kTestKey);
    EXPECT_EQ(news->edition()->generatedAt, platform::swiftDate(kMorning + 10s));
    EXPECT_EQ(recordedAttempt(), platform::swiftDate(kMorning + 10s));
    EXPECT_EQ(seen.front(), Status::checking);
    EXPECT_EQ(seen.back(), Status::ready);
    // A fresh start reads the same edition back.
    const auto edition = news->edition();
    restart();
    EXPECT_EQ(news->edition(), edition);
}

TEST_F(WorkspaceDailyNewsTests, TheThrottleHoldsForAnHourAcrossRestartsAndAClockSetBack) {
    storeKey();
    refresh();
    ASSERT_EQ(summaryCalls, 1);
    struct Case {
        const char* name;
        std::chrono::seconds sinceAttempt;
        bool restartFirst;
        bool throttled;
    };
    // Offsets count from the recorded attempt at 07:59:00: 3'599 s gives 08:58:59 and is
    // throttled, 3'600 s gives 08:59:00 and runs. A clock set back makes the elapsed time
    // negative, which must also throttle. The case that runs has to stay last, since it records a
    // new attempt and takes summaryCalls to the 2 expected below.
    const Case cases[] = {
        {"one second short of the hour", 3'599s, false, true},
        {"one second short, after a restart", 3'599s, true, true},
        {"the clock set back a day", -86'400s, true, true},
        {"the clock set back a minute", -60s, false, true},
        {"the hour passed", 3'600s, true, false},
    };
    for (const auto& testCase : cases) {
        const auto attempt = recordedAttempt();
        ASSERT_TRUE(attempt) << testCase.name;
        rt.clock.setWall(platform::wallTime(*attempt) + testCase.sinceAttempt);
        if (testCase.restartFirst) restart();
        const auto editionBefore = news->edition();
        const int callsBefore = candidateCalls;
        refresh();
        if (testCase.throttled) {
            EXPECT_EQ(news->status(), Status::throttled) << testCase.name;
            // An unchanged count shows that the throttle is judged before the feeds are asked, not
            // just before the model.
            EXPECT_EQ(candidateCalls, callsBefore) << testCase.name;
            EXPECT_EQ(news->edition(), editionBefore) << testCase.name;
            EXPECT_EQ(recordedAttempt(), attempt) << testCase.name;
        } else {
            EXPECT_EQ(news->status(), Status::ready) << testCase.name;
            EXPECT_EQ(summaryCalls, 2) << testCase.name;
        }
        EXPECT_FALSE(news->busy());
    }
}

TEST_F(WorkspaceDailyNewsTests, FailuresBecomeStatusesAndOnlyThoseAfterTheFeedsStartTheHour) {
    struct Case {
        const char* name;
        std::function<void(DailyNewsFixture&)> arrange;
        Status expected;
        bool attemptRecorded;
        bool summarised;
        // The next refresh is throttled: after a recorded attempt, and after
        // one the disk refused, which this process still holds.
        bool throttledAfter;
    };
    const auto feedsFail = [](WorkspaceNewsError error) {
        return [error](DailyNewsFixture& fixture) {
            fixture.candidates = [error]() -> std::vector<WorkspaceNewsArticle> { throw WorkspaceNewsFailure(error); };
        };
    };
    const auto modelFails = [](std::function<void()> fail) {
        return [fail](DailyNewsFixture& fixture) {
            fixture.summaries = [fail](std::vector<WorkspaceNewsArticle>) -> std::vector<WorkspaceNewsArticle> {
                fail();
                return {};
            };
        };
    };
    // The flags follow the order of a refresh: feeds, then the attempt on disk, then the model. A
    // feed failure therefore records nothing and leaves the next refresh free, a refused write
    // stops the refresh before the model is asked, and a model failure costs the hour. The
    // transport error and the plain runtime_error must end as unavailable too, and not escape the
    // task.
    const std::vector<Case> cases{
        {"no key", [](DailyNewsFixture& fixture) { fixture.keychain.deleteMatching(WorkspaceNewsKeychain::query()); },
         Status::missingKey, false, false, false},
        {"keychain refuses", [](DailyNewsFixture& fixture) {
             fixture.keychain.failOperation(platform::KeychainOperation::copyMatching, platform::KeychainStatus::ioFailure);
         }, Status::storage, false, false, false},
        {"feeds unreachable", feedsFail(WorkspaceNewsError::unavailable), Status::unavailable, false, false, false},
        {"nothing recent", feedsFail(WorkspaceNewsError::noArticles), Status::noArticles, false, false, false},
        {"attempt not written", [](DailyNewsFixture& fixture) { fixture.news->defaults().failFlushesForTesting(true); },
         Status::storage, false, false, true},
        {"model selects none", modelFails([] { throw WorkspaceNewsFailure(WorkspaceNewsError::noArticles); }),
         Status::noArticles, true, true, true},
        {"model answer refused", modelFails([] { throw WorkspaceNewsFailure(WorkspaceNewsError::invalidResponse); }),
         Status::unavailable, true, true, true},
        {"model unreachable", modelFails([] {
             throw platform::HttpTransportError(platform::HttpTransportErrorKind::timedOut, "api.openai.com");
         }), Status::unavailable, true, true, true},
        {"malformed JSON", modelFails([] { throw std::runtime_error("decoding"); }), Status::unavailable, true, true, true},
    };
    for (const auto& testCase : cases) {
        DailyNewsFixture fixture;
        fixture.storeKey();
        // An earlier edition, which every failure keeps.
        fixture.refresh();
        ASSERT_EQ(fixture.news->status(), Status::ready);
        const auto edition = fixture.news->edition();
        // 09:59 is two hours after the first refresh, so the throttle has lapsed and the arranged
        // failure is what decides the status.
        fixture.at(2h);
        const auto attemptBefore = fixture.recordedAttempt();
        testCase.arrange(fixture);
        fixture.refresh();
        EXPECT_EQ(fixture.news->status(), testCase.expected) << testCase.name;
        EXPECT_FALSE(fixture.news->busy()) << testCase.name;
        EXPECT_EQ(fixture.news->edition(), edition) << testCase.name;
        // Writing works again before the last refresh, so the throttled status in the
        // refused-write case can only come from the attempt the controller kept in memory.
        fixture.news->defaults().failFlushesForTesting(false);
        EXPECT_EQ(fixture.recordedAttempt() != attemptBefore, testCase.attemptRecorded) << testCase.name;
        EXPECT_EQ(fixture.summaryCalls, testCase.summarised ? 2 : 1) << testCase.name;
        // Throttled straight after only when the attempt was recorded.
        fixture.keychain.failOperation(platform::KeychainOperation::copyMatching, std::nullopt);
        // The clock has not moved since the failure. With the keychain refusal cleared, that case
        // can now run instead of stopping at the keychain, which shows that nothing throttled it.
        fixture.refresh();
        EXPECT_EQ(fixture.news->status() == Status::throttled, testCase.throttledAfter) << testCase.name;
    }
}

TEST_F(WorkspaceDailyNewsTests, ACancelledRefreshEndsIdleWithTheOldEditionInPlace) {
    storeKey();
    refresh();
    const auto edition = news->edition();
    at(2h);
    const auto handle = platform::spawnDetached(rt.runtime, news->refresh());
    // The summarising request is on a worker: cancel it there.
    while (summaryCalls == 1) {
        // Runs one worker job at a time until the second summary call. The script has then
        // returned, but the executor has not yet resumed the refresh with its result, so it is
        // still busy. The break keeps a refresh that stops early from hanging the test.
        rt.executor.runUntilIdle();
        if (!rt.workers.runOne()) break;
    }
    EXPECT_TRUE(news->busy());
    handle.cancel();
    rt.runUntilIdle();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(news->status(), Status::idle);
    EXPECT_FALSE(news->busy());
    // A new edition would hold the same article and sentence; its generatedAt of 09:59 against
    // 07:59 is what would tell the two apart.
    EXPECT_EQ(news->edition(), edition);
}

TEST_F(WorkspaceDailyNewsTests, TheScheduleRefreshesOnceADayFromTheChosenHour) {
    storeKey();
    turnOn(8);
    news->startSchedule();
    rt.runUntilIdle(); // the first check, at 07:59
    EXPECT_EQ(candidateCalls, 0);
    rt.scheduler.advance(60s); // 08:00
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 1);
    EXPECT_EQ(news->status(), Status::ready);
    // Three hours of checks, up to 11:00. From 09:00 on the hourly throttle no longer holds, so
    // only the once-a-day rule keeps the count at 1.
    for (int minute = 0; minute < 180; ++minute) {
        rt.scheduler.advance(60s);
        rt.runUntilIdle();
    }
    EXPECT_EQ(candidateCalls, 1);
    // The next day, from 08:00 again.
    rt.scheduler.advance(std::chrono::hours(21));
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 2);
}

TEST_F(WorkspaceDailyNewsTests, TheScheduleStaysStillWhileTheDigestOrItsDailyRefreshIsOff) {
    storeKey();
    auto preferences = news->preferences();
    preferences.showsNews = true;
    preferences.automaticallyRefreshes = false;
    ASSERT_TRUE(writeWorkspaceNewsPreferences(*news, preferences));
    news->startSchedule();
    // Thirty hours from 07:59 reach 13:59 the next day, so every hour of the day comes up and the
    // setting alone keeps the schedule still.
    rt.scheduler.advance(std::chrono::hours(30));
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 0);
    preferences.showsNews = false;
    preferences.automaticallyRefreshes = true;
    ASSERT_TRUE(writeWorkspaceNewsPreferences(*news, preferences));
    rt.scheduler.advance(std::chrono::hours(30));
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 0);
    refresh(); // a manual refresh still runs
    EXPECT_EQ(news->status(), Status::ready);
}

TEST_F(WorkspaceDailyNewsTests, AnAttemptLateLastNightThrottlesTheFirstRunAndNoOtherRunsThatDay) {
    storeKey();
    turnOn(0);
    at(15h + 31min); // 23:30
    refresh();
    ASSERT_EQ(summaryCalls, 1);
    at(16h + 11min); // 00:10 the next day
    // From 23:30 to 00:10 is forty minutes, so the throttle still holds although the attempt
    // belongs to yesterday and the new day is due from midnight.
    news->startSchedule();
    rt.runUntilIdle();
    EXPECT_EQ(news->status(), Status::throttled);
    // Runs on to 02:10, well past 00:30 when the throttle lapses. The throttled check has used up
    // the day's automatic run, so the model is not asked again.
    for (int minute = 0; minute < 120; ++minute) {
        rt.scheduler.advance(60s);
        rt.runUntilIdle();
    }
    EXPECT_EQ(summaryCalls, 1);
    EXPECT_EQ(news->status(), Status::throttled);
}

TEST_F(WorkspaceDailyNewsTests, ARestartRunsAnotherDailyRefreshOnlyWhenTheDayHasNoEditionOrAttempt) {
    storeKey();
    turnOn(8);
    // The day's automatic refresh fails at the feeds: no attempt recorded.
    candidates = []() -> std::vector<WorkspaceNewsArticle> {
        throw WorkspaceNewsFailure(WorkspaceNewsError::unavailable);
    };
    at(2h);
    news->startSchedule();
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 1);
    rt.scheduler.advance(10min);
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 1); // not retried while the process runs
    // After a restart the day is tried once more, and succeeds.
    candidates = DailyNewsFixture().candidates;
    // The memory of having checked today lives in the controller alone. The failed feeds left
    // neither attempt nor edition on disk, so the new controller finds the day still open.
    restart();
    news->startSchedule();
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 2);
    EXPECT_EQ(news->status(), Status::ready);
    // A later restart the same day finds the edition (and the attempt): nothing runs.
    rt.scheduler.advance(2h);
    // It is 12:09 and the edition dates from 10:09, so the throttle would allow a request; what
    // stops it is the edition or attempt of the same day.
    restart();
    news->startSchedule();
    rt.runUntilIdle();
    EXPECT_EQ(candidateCalls, 2);
}

TEST_F(WorkspaceDailyNewsTests, TheDueCheckFollowsItsRulesInOrder) {
    const WorkspaceNewsFixedOffsetCalendar utc(0s);
    const WorkspaceNewsFixedOffsetCalendar tokyo(9h);
    WorkspaceNewsDueInputs base;
    base.preferences.showsNews = true;
    base.preferences.hour = 8;
    base.now = kMorning + 1min; // 08:00 UTC, 17:00 in Tokyo
    struct Case {
        const char* name;
        std::function<void(WorkspaceNewsDueInputs&)> change;
        const WorkspaceNewsCalendar* calendar;
        bool due;
    };
    // Each case after the first changes one input of a base that is due. Days are judged by the
    // calendar and not by elapsed time: 7 hours before 08:00 is 01:00 today and blocks, 9 hours
    // before is 23:00 yesterday and does not. In Tokyo the same 9 hours lead from 17:00 back to
    // 08:00, so that attempt is today's and blocks. The hour arrives unclamped here, so 30 is
    // later than any hour of the day. An attempt at 1e300 falls on no day the calendar could match
    // and must not stop the daily refresh for good.
    const std::vector<Case> cases{
        {"at the hour", [](auto&) {}, &utc, true},
        {"a minute before", [](auto& in) { in.now -= 1min; }, &utc, false},
        {"hour 30 never comes", [](auto& in) { in.preferences.hour = 30; }, &utc, false},
        {"digest off", [](auto& in) { in.preferences.showsNews = false; }, &utc, false},
        {"daily refresh off", [](auto& in) { in.preferences.automaticallyRefreshes = false; }, &utc, false},
        {"busy", [](auto& in) { in.busy = true; }, &utc, false},
        {"checking the connection", [](auto& in) { in.checkingConnection = true; }, &utc, false},
        {"attempt today", [](auto& in) { in.lastAttempt = platform::swiftDate(in.now - 7h); }, &utc, false},
        {"attempt yesterday", [](auto& in) { in.lastAttempt = platform::swiftDate(in.now - 9h); }, &utc, true},
        {"attempt later today (clock set back)", [](auto& in) { in.lastAttempt = platform::swiftDate(in.now + 5h); },
         &utc, false},
        {"attempt far in the future", [](auto& in) { in.lastAttempt = platform::SwiftDate{1e300}; }, &utc, true},
        {"edition today", [](auto& in) { in.editionGeneratedAt = platform::swiftDate(in.now - 1h); }, &utc, false},
        {"edition yesterday", [](auto& in) { in.editionGeneratedAt = platform::swiftDate(in.now - 9h); }, &utc, true},
        {"automatic check today", [](auto& in) { in.lastAutomaticCheck = in.now - 1min; }, &utc, false},
        {"yesterday in UTC is today in Tokyo", [](auto& in) { in.lastAttempt = platform::swiftDate(in.now - 9h); },
         &tokyo, false},
    };
    for (const auto& testCase : cases) {
        auto inputs = base;
        testCase.change(inputs);
        EXPECT_EQ(workspaceNewsRefreshDue(inputs, *testCase.calendar), testCase.due) << testCase.name;
    }
}

TEST_F(WorkspaceDailyNewsTests, KeyOperationsReportThroughTheConnectionStatusOnly) {
    news->removeKey();
    EXPECT_FALSE(news->hasKey());
    EXPECT_EQ(news->connectionStatus(), Status::missingKey);
    // A key of the wrong form is not stored and shows as unavailable, the same status that a 401
    // from the server gives further down.
    news->saveKey("sk-proj-short");
    EXPECT_EQ(news->connectionStatus(), Status::unavailable);
    EXPECT_FALSE(news->hasKey());
    storeKey();
    EXPECT_EQ(news->connectionStatus(), Status::idle);

    run(news->checkConnection());
    EXPECT_EQ(news->connectionStatus(), Status::ready);
    EXPECT_EQ(http->lastAuthorization, "Bearer " + std::string(testing::kTestKey));
    http->status = 401;
    run(news->checkConnection());
    EXPECT_EQ(news->connectionStatus(), Status::unavailable);
    EXPECT_EQ(news->status(), Status::idle);
    EXPECT_FALSE(recordedAttempt()); // the check never counts as an attempt

    keychain.failOperation(platform::KeychainOperation::copyMatching, platform::KeychainStatus::interactionNotAllowed);
    // With the keychain refusing to read, the controller can't tell whether a key is there: it
    // reports none, with storage to set this apart from missingKey. The key itself is still
    // stored, as the next check shows.
    news->checkKeyPresence();
    EXPECT_FALSE(news->hasKey());
    EXPECT_EQ(news->connectionStatus(), Status::storage);
    keychain.failOperation(platform::KeychainOperation::copyMatching, std::nullopt);
    news->checkKeyPresence();
    EXPECT_TRUE(news->hasKey());
    keychain.failOperation(platform::KeychainOperation::deleteMatching, platform::KeychainStatus::ioFailure);
    // A refused deletion must leave hasKey() true, or the key would seem gone while it is still in
    // the keychain.
    news->removeKey();
    EXPECT_TRUE(news->hasKey());
    EXPECT_EQ(news->connectionStatus(), Status::storage);
    keychain.failOperation(platform::KeychainOperation::deleteMatching, std::nullopt);
    news->removeKey();
    run(news->checkConnection());
    EXPECT_EQ(news->connectionStatus(), Status::missingKey);
}

TEST_F(WorkspaceDailyNewsTests, WhileARefreshRunsKeyChangesChecksAndPreferenceWritesAreDropped) {
    storeKey();
    at(1min);
    // Spawned without run(), which would carry the refresh to its end. Draining only the executor
    // leaves the feed job waiting on a worker, and that keeps the controller busy for the calls
    // that follow.
    platform::spawnDetached(rt.runtime, news->refresh());
    rt.executor.runUntilIdle(); // started; the feeds wait on a worker
    ASSERT_TRUE(news->busy());
    news->saveKey("sk-proj-REPLACEMENTreplacement0");
    news->removeKey();
    auto preferences = news->preferences();
    preferences.topic = "dropped";
    EXPECT_FALSE(writeWorkspaceNewsPreferences(*news, preferences));
    platform::spawnDetached(rt.runtime, news->checkConnection());
    platform::spawnDetached(rt.runtime, news->refresh());
    rt.runUntilIdle();
    // No HTTP call means the connection check was dropped, and the single candidate call means the
    // second refresh was; neither was queued for later.
    EXPECT_EQ(http->calls, 0);
    EXPECT_EQ(candidateCalls, 1);
    EXPECT_EQ(WorkspaceNewsKeychain(keychain).load()->view(), testing::kTestKey);
    EXPECT_EQ(news->preferences().topic, "");
    EXPECT_EQ(news->connectionStatus(), Status::idle);
    restart();
    EXPECT_EQ(news->preferences().topic, "");
}

TEST_F(WorkspaceDailyNewsTests, PreferenceWritesAreClampedStoredAndReadAtTheNextStart) {
    auto preferences = news->preferences();
    // Values out of range are cut rather than refused: hour 30 becomes 23, 150 characters of topic
    // become 100 and 60 of region become 40. The hour is checked at once and the others after a
    // restart, which covers both the copy in memory and the stored one.
    preferences.hour = 30;
    preferences.topic = std::string(150, 't');
    preferences.region = std::string(60, 'r');
    preferences.sources = {WorkspaceNewsPreferences::Source::guardian};
    ASSERT_TRUE(writeWorkspaceNewsPreferences(*news, preferences));
    EXPECT_EQ(news->preferences().hour, 23);
    restart();
    EXPECT_EQ(news->preferences().topic.size(), 100u);
    EXPECT_EQ(news->preferences().region.size(), 40u);
    EXPECT_EQ(news->preferences().sources, std::set{WorkspaceNewsPreferences::Source::guardian});
    // A stored document that does not decode gives every default.
    defaults()->set(WorkspaceNewsPreferences::kStorageKey, platform::UserDefaultsValue::data(platform::toBytes("{}")));
    restart();
    EXPECT_EQ(news->preferences(), WorkspaceNewsPreferences{});
}

TEST_F(WorkspaceDailyNewsTests, TheScheduleEndsWithItsController) {
    news->startSchedule();
    news->startSchedule(); // one loop only
    rt.runUntilIdle();
    // A pending timer shows that the loop is waiting for its next check; without this the last
    // line would pass even if the schedule had never started.
    ASSERT_TRUE(rt.scheduler.timeUntilNextTimer());
    news.reset();
    rt.scheduler.advance(60s);
    rt.runUntilIdle();
    EXPECT_FALSE(rt.scheduler.timeUntilNextTimer());
}

TEST_F(WorkspaceDailyNewsTests, TheControllersEndStopsItsTasksInFlight) {
    storeKey();
    // Started through the controller's own spawn() and not spawnDetached(), so that the controller
    // can cancel the task when it goes.
    const auto handle = news->spawn(news->refresh());
    rt.executor.runUntilIdle(); // the feeds wait on a worker
    ASSERT_TRUE(news->busy());
    news.reset();
    // The controller's end requests the cancellation itself, before the runtime runs again; the
    // task still needs the run below to wind up, and must do so without asking the model.
    EXPECT_TRUE(handle.isCancelled());
    rt.runUntilIdle();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(summaryCalls, 0);
}

} // namespace
} // namespace tessory::app
