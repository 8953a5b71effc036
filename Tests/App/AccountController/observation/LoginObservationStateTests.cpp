// The controller's record of the command line's and the desktop
// application's logins: when the command line's match is unavailable, which
// resolution a reader gets, and that invalidating and clearing renew the
// identities a late result is checked against.

#include "AccountController/observation/LoginObservationState.hpp"

#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using app::ZudoRerazSurfaceState;
using Match = boundary::CodexCLIAccountDisplayMatchResult;
using LoginObservationStatePhase = ZudoRerazSurfaceState::Phase;
using app::ChatGPTDisplayUnavailable;

// Sleeps for an hour on the runtime it is spawned on. No test here moves the manual clock that
// far, so a task made from it stays suspended and can end only by being cancelled, which is what
// the tests look for with isCancelled.
platform::Task<> waitLong() { co_await platform::sleepFor(std::chrono::hours(1)); }

// Each row changes at most one value of a baseline under which the match is available. The guards
// passed as plain values are decided first: when one of them fails, neither callback runs. Only
// then is the switcher asked about a recovery, and last whether the desktop application runs. In
// the "switcher recovery" row the first callback answers true, so the trace is just "recovery" and
// the second question is never put.
TEST(CLIDisplayMatchUnavailable, EachGuardMakesTheMatchUnavailableAndTheDesktopIsAskedLast) {
    // The defaults are the baseline in which every guard holds, so a row that makes the match
    // unavailable does so through the one value it sets.
    struct Values {
        bool enabled = true;
        bool locked = false;
        bool restored = true;
        std::optional<std::string> readNamespace = "primary";
        bool pending = false;
        bool desktopTask = false;
        LoginObservationStatePhase phase = LoginObservationStatePhase::idle;
        bool recovery = false;
        bool running = true;
    };
    struct Case {
        std::string name;
        std::function<void(Values&)> set;
        bool unavailable;
        // The callbacks in the order they were called; empty when neither was. The comma belongs
        // to the second callback's text, so asking in the wrong order would give
        // ",runningrecovery" and fail the comparison.
        std::string asked;
    };
    const std::vector<Case> cases = {
        {"everything holds", [](Values&) {}, false, "recovery,running"},
        {"observation off", [](Values& v) { v.enabled = false; }, true, ""},
        {"update lock", [](Values& v) { v.locked = true; }, true, ""},
        {"not restored", [](Values& v) { v.restored = false; }, true, ""},
        {"never read", [](Values& v) { v.readNamespace.reset(); }, true, ""},
        {"read in another namespace", [](Values& v) { v.readNamespace = "other"; }, true, ""},
        {"read pending", [](Values& v) { v.pending = true; }, true, ""},
        {"desktop task", [](Values& v) { v.desktopTask = true; }, true, ""},
        {"switching", [](Values& v) { v.phase = LoginObservationStatePhase::switching; }, true, ""},
        {"refreshing is no reason", [](Values& v) { v.phase = LoginObservationStatePhase::refreshing; }, false, "recovery,running"},
        {"switcher recovery", [](Values& v) { v.recovery = true; }, true, "recovery"},
        {"desktop not running", [](Values& v) { v.running = false; }, true, "recovery,running"},
    };
    // Equal to the default of readNamespace. Only the rows that reset that value or set it to
    // "other" therefore fail the namespace guard, and a namespace that was never read counts the
    // same as a different one.
    const std::string updateNamespace = "primary";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every row, so one row's change cannot reach the next.
        Values v;
        c.set(v);
        std::string asked;
        const app::CLIDisplayMatchGuards guards{
            .currentObservationEnabled = v.enabled,
            .updateInstallationLocked = v.locked,
            .restored = v.restored,
            .cliMetadataNamespace = v.readNamespace,
            .updateNamespace = updateNamespace,
            .officialCLIObservationPending = v.pending,
            .desktopTaskRunning = v.desktopTask,
            .phase = v.phase,
        };
        const bool unavailable = app::cliDisplayMatchUnavailable(
            guards,
            [&] {
                // Leaves a trace before answering, which lets the test check that the callback was
                // called as well as what its answer led to.
                asked += "recovery";
                return v.recovery;
            },
            [&] {
                asked += ",running";
                return v.running;
            });
        EXPECT_EQ(unavailable, c.unavailable);
        EXPECT_EQ(asked, c.asked);
    }
}

// A metadata reader whose only variable answer is whether it uses the shared local display. It is
// not final because a later test derives from it to change the domain answer.
class Reader : public app::CodexCLIAccountMetadataReading {
public:
    explicit Reader(bool shared) : shared_(shared) {}
    // Not a coroutine, since its body has no co_await or co_return: the exception leaves at the
    // call itself and not when the task is awaited. A function under test that started a read
    // would fail at once.
    platform::Task<boundary::CodexCLIAccountMetadata> read() override { throw std::logic_error("not read here"); }
    bool permitsScheduledRetry(const std::exception_ptr&) override { return true; }
    bool usesSharedLocalDisplay() const override { return shared_; }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata&) override { return true; }
    bool permitsHeldSourceRecovery() override { return true; }
    bool matchesCurrentDisplayCapture(const app::ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&) override {
        return false;
    }

private:
    bool shared_;
};

// Also answers true for the shared local display, just as Reader(true) does. Only its base type
// sets it apart, so the resolution test shows that the type is decided before the flag.
class DefaultReader final : public app::CodexDefaultCLIIdentityReading {
public:
    platform::Task<boundary::CodexCLIAccountMetadata> read() override { throw std::logic_error("not read here"); }
    bool permitsScheduledRetry(const std::exception_ptr&) override { return true; }
    bool usesSharedLocalDisplay() const override { return true; }
    bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata&) override { return true; }
    bool permitsHeldSourceRecovery() override { return true; }
    bool matchesCurrentDisplayCapture(const app::ZudoRerazAccount&, const boundary::CodexCLIAccountMetadata&) override {
        return false;
    }
};

// The order matters for a reader that fits two answers: defaultReader uses the shared display too,
// yet resolves to defaultIdentity. With no reader at all the result is the plain match and not an
// error.
TEST(CLIMatchResolution, TheDefaultReaderWinsThenTheSharedDisplayThenThePlainMatch) {
    const Reader plain(false);
    const Reader shared(true);
    const DefaultReader defaultReader;
    EXPECT_EQ(app::cliMatchResolution(nullptr), app::CLIMatchResolution::plain);
    EXPECT_EQ(app::cliMatchResolution(&plain), app::CLIMatchResolution::plain);
    EXPECT_EQ(app::cliMatchResolution(&shared), app::CLIMatchResolution::sharedLocal);
    EXPECT_EQ(app::cliMatchResolution(&defaultReader), app::CLIMatchResolution::defaultIdentity);
}

// The controller's observation groups, with a read in flight and a running discovery.
struct Observation {
    // Declared first and so destroyed last: the runtime outlives the task handles in the fields
    // below it.
    platform::ManualTaskRuntime rt;
    ZudoRerazSurfaceState state;
    app::CLIObservationFields cli;
    app::DiscoveryFields discovery;
    app::OperationFields operations;
    app::CachedCLIImportFields cachedCLIImport;
    app::GUIDisplayFields gui;
    int sharedDiscoveryUpdates = 0;

    // Gives a value to each thing an invalidation is expected to clear or reset, so that the later
    // checks see a change and not a default that was there all along.
    Observation() {
        cli.currentObservationEnabled = true;
        cli.cliMetadataTask = platform::spawnDetached(rt.runtime, waitLong());
        operations.discoveryTask = platform::spawnDetached(rt.runtime, waitLong());
        // Lets both tasks start and reach their sleep, so a later cancel meets work that is
        // suspended in the middle, as a read in flight would be.
        rt.runUntilIdle();
        // Lies in the future on purpose: a test can then tell a schedule that was kept from one
        // set back to kDistantPast.
        cli.nextCLIMetadataRead = rt.clock.wallNow() + 30s;
        cli.cliDisplayAcceptedCatalog = app::CLIDisplayAcceptedCatalog{};
        state.officialCLIAccount = boundary::CodexCLIAccountMetadata{};
        state.officialCLIObservationPending = true;
        state.cliDisplayMatch = Match::matched("a");
        cachedCLIImport.pendingCachedCLIImport = boundary::CodexCLIAccountMetadata{};
    }

    // The lambda counts requests to update the shared discovery instead of running one; a test
    // reads the count to learn whether the invalidation asked for it.
    void invalidate(bool preserving) {
        app::invalidateOfficialCLIObservation(
            app::CLIObservationScope{state, cli, discovery, operations, cachedCLIImport}, preserving,
            [this] { ++sharedDiscoveryUpdates; });
    }
};

TEST(InvalidateOfficialCLIObservation, ALateReadIsDroppedAndTheNextReadIsDueAtOnce) {
    Observation o;
    // A copy taken before the invalidation, the way a read keeps the epoch it began under. The
    // invalidation renews the field, so the copy no longer matches and the read's late result can
    // be told apart.
    const platform::Uuid readEpoch = o.cli.cliMetadataEpoch;
    ASSERT_TRUE(app::cliMetadataReadIsCurrent(o.cli, readEpoch));

    o.invalidate(false);

    EXPECT_FALSE(app::cliMetadataReadIsCurrent(o.cli, readEpoch));
    // The cancelled task's handle stays in its field; the invalidation does not empty it.
    ASSERT_TRUE(o.cli.cliMetadataTask);
    EXPECT_TRUE(o.cli.cliMetadataTask->isCancelled());
    EXPECT_FALSE(o.state.officialCLIAccount);
    EXPECT_FALSE(o.cli.cliDisplayAcceptedCatalog);
    EXPECT_FALSE(o.state.officialCLIObservationPending);
    EXPECT_EQ(o.state.cliDisplayMatch, Match::unavailable());
    EXPECT_FALSE(o.cachedCLIImport.pendingCachedCLIImport);
    // A due time in the distant past is already reached at any clock value, so the next read need
    // not wait out the 30 seconds set in the fixture.
    EXPECT_EQ(o.cli.nextCLIMetadataRead, app::kDistantPast);
    // No cached import of the discovery's attempt: the discovery runs on.
    EXPECT_FALSE(o.operations.discoveryTask->isCancelled());
    EXPECT_EQ(o.sharedDiscoveryUpdates, 0);
}

TEST(InvalidateOfficialCLIObservation, StopsTheCachedImportTheDiscoveryBeganAndUpdatesASharedDiscovery) {
    Observation o;
    o.state.usesSharedLocalDisplay = true;
    // The entry is stored under the current discovery attempt and is otherwise empty. Its presence
    // under that key is enough to mark the cached import as begun by this discovery, and so to
    // have the discovery task cancelled.
    o.cachedCLIImport.cachedCLIImportContexts[o.discovery.discoveryAttempt] = {};
    o.invalidate(false);
    ASSERT_TRUE(o.operations.discoveryTask);
    EXPECT_TRUE(o.operations.discoveryTask->isCancelled());
    EXPECT_EQ(o.sharedDiscoveryUpdates, 1);
}

TEST(InvalidateOfficialCLIObservation, ClosesTheRecoveryDiagnosticUnlessPreserved) {
    platform::ManualClock clock;
    const auto diagnostics = storage::ProductDiagnostics::create(16, 1024, clock);
    for (const bool preserving : {false, true}) {
        SCOPED_TRACE(preserving);
        Observation o;
        // The test keeps a second shared pointer, so emptying the field cannot destroy the scope.
        // If isOpen turns false, the scope was closed explicitly.
        auto scope = std::make_shared<storage::DiagnosticScope>(
            diagnostics->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::recoverImports,
                               storage::DiagnosticSource::user));
        o.cli.cliRecoveryDiagnostic = scope;
        o.invalidate(preserving);
        // Comparing with the flag covers both rounds: preserved, the field still holds this scope
        // and it is open; not preserved, the field has let go of it and it is closed.
        EXPECT_EQ(o.cli.cliRecoveryDiagnostic == scope, preserving);
        EXPECT_EQ(scope->isOpen(), preserving);
    }
}

// A command line reading of Ada's workspace, and the controller ready to match it.
struct MatchFixture : Observation {
    std::string updateNamespace = "primary";
    // This and the next two members are the answers of the callbacks in update(). They are read
    // through the fixture at each call, so a test may change them between two updates.
    bool catalogAgrees = true;
    bool desktopRuns = true;
    std::optional<platform::Uuid> promptAfterDiscovery;
    Reader reader{false};

    // Turns the base's state into one that can match: the read is no longer pending, the
    // namespaces agree, and the one subject, "a", has the same email and workspace as the reading.
    // The base has already set the match to "a", so a test that wants to see a match arise must
    // first set it to unavailable.
    MatchFixture() {
        const auto now = rt.clock.wallNow();
        state.usesOfficialCLIObservation = true;
        state.officialCLIObservationPending = false;
        state.desktopHostIsRunning = true;
        cli.cliMetadataNamespace = "primary";
        boundary::CodexCLIAccountMetadata reading;
        reading.mode = boundary::CodexCLIAccountMetadata::Mode::chatGPT;
        reading.email = "ada@example.com";
        reading.workspaceID = "ws-1";
        reading.observedAt = platform::swiftDate(now);
        state.officialCLIAccount = reading;
        cli.cliDisplaySubjects = {
            boundary::CodexCLIAccountDisplaySubject{"a", "ada@example.com", "ws-1", std::nullopt}};
    }

    // Returns whether the update changed something a reader of the state would notice. The manual
    // clock stands still between calls, so the reading does not age and a second call with the
    // same inputs must return false.
    bool update() {
        const app::CLIDisplayMatchContext context{
            .restored = true,
            .updateNamespace = updateNamespace,
            .reader = &reader,
            .now = rt.clock.wallNow(),
            .catalogMatches = [this](const app::CLIDisplayAcceptedCatalog&) { return catalogAgrees; },
            .switcherHoldsRecovery = [] { return false; },
            .desktopApplicationRuns = [this] { return desktopRuns; },
            .updateSharedDesktopDiscovery =
                [this] {
                    // Writes the prompt chosen by the test, as a finished discovery would. With
                    // the default nullopt it leaves no prompt behind.
                    ++sharedDiscoveryUpdates;
                    state.localLoginDiscoveryPromptID = promptAfterDiscovery;
                },
        };
        return app::updateCLIDisplayMatch(app::CLIObservationScope{state, cli, discovery, operations, cachedCLIImport},
                                          context);
    }
};

// Both directions are checked twice: unavailable to matched, then matched to unavailable. The
// repeated call returns false because the result equals what the state already holds.
TEST(UpdateCLIDisplayMatch, MatchesTheReadingAndReportsAChangeOnce) {
    MatchFixture f;
    f.state.cliDisplayMatch = Match::unavailable();
    EXPECT_TRUE(f.update());
    EXPECT_EQ(f.state.cliDisplayMatch, Match::matched("a"));
    EXPECT_FALSE(f.update());

    // The desktop application quit: unavailable, reported once.
    f.desktopRuns = false;
    EXPECT_TRUE(f.update());
    EXPECT_EQ(f.state.cliDisplayMatch, Match::unavailable());
    EXPECT_FALSE(f.update());
}

TEST(UpdateCLIDisplayMatch, TheCommandLineHostsLoginMatchesWithNoApplicationRunning) {
    struct Case {
        const char* name;
        bool commandLineHost;
        // An empty value means it is not known whether the desktop application runs. For a command
        // line host neither false nor unknown hinders the match; for a desktop host both do.
        std::optional<bool> desktopRunning;
        bool matched;
    };
    for (const auto& c : {Case{"commandLineHost", true, false, true}, Case{"commandLineHostUnknown", true, {}, true},
                          Case{"desktopClosed", false, false, false}, Case{"desktopUnknown", false, {}, false}}) {
        SCOPED_TRACE(c.name);
        MatchFixture f;
        f.state.cliDisplayMatch = Match::unavailable();
        f.state.loginHostIsCommandLine = c.commandLineHost;
        f.state.desktopHostIsRunning = c.desktopRunning;
        // What the controller's predicate answers for these hosts.
        f.desktopRuns = c.commandLineHost;
        // The return value is left unused because it differs by row: where the match stays
        // unavailable, nothing changes. The resulting match is what counts.
        f.update();
        EXPECT_EQ(f.state.cliDisplayMatch == Match::matched("a"), c.matched);
    }
}

TEST(UpdateCLIDisplayMatch, NothingHappensWithoutTheOfficialObservation) {
    MatchFixture f;
    f.state.usesOfficialCLIObservation = false;
    // With the observation on, this alone would turn the match unavailable. That "a" stays shows
    // the update returned before looking at the guards.
    f.desktopRuns = false;
    EXPECT_FALSE(f.update());
    EXPECT_EQ(f.state.cliDisplayMatch, Match::matched("a"));
}

TEST(UpdateCLIDisplayMatch, ACatalogThatNoLongerAgreesForgetsTheReadingButKeepsTheReadSchedule) {
    MatchFixture f;
    // Still the fixture's time 30 seconds ahead. The disagreeing catalog renews the epoch and
    // drops the account as an invalidation does, but must leave this time alone, so the next read
    // comes when it was planned.
    const auto nextRead = f.cli.nextCLIMetadataRead;
    const platform::Uuid epoch = f.cli.cliMetadataEpoch;
    f.catalogAgrees = false;
    EXPECT_TRUE(f.update());
    EXPECT_FALSE(f.state.officialCLIAccount);
    EXPECT_NE(f.cli.cliMetadataEpoch, epoch);
    EXPECT_EQ(f.cli.nextCLIMetadataRead, nextRead);
    EXPECT_NE(f.state.cliDisplayMatch, Match::matched("a"));
}

TEST(UpdateCLIDisplayMatch, AReadingOutsideTheSharedDisplayIsForgottenAndReadAgainAtOnce) {
    class OutsideDomain final : public Reader {
    public:
        // The true flag selects the shared local resolution, in which the reader's domain answer
        // counts.
        OutsideDomain() : Reader(true) {}
        bool matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata&) override { return false; }
    };
    MatchFixture f;
    OutsideDomain reader;
    // With no accepted catalog, and a catalogMatches that agrees, the reader's domain answer is
    // left as the one objection to the reading.
    f.cli.cliDisplayAcceptedCatalog.reset();
    const app::CLIDisplayMatchContext context{
        .restored = true,
        .updateNamespace = f.updateNamespace,
        .reader = &reader,
        .now = f.rt.clock.wallNow(),
        .catalogMatches = [](const app::CLIDisplayAcceptedCatalog&) { return true; },
        .switcherHoldsRecovery = [] { return false; },
        .desktopApplicationRuns = [] { return true; },
        .updateSharedDesktopDiscovery = {},
    };
    app::updateCLIDisplayMatch(app::CLIObservationScope{f.state, f.cli, f.discovery, f.operations, f.cachedCLIImport},
                               context);
    EXPECT_FALSE(f.state.officialCLIAccount);
    // Unlike the catalog case above, the schedule is set back here, so the replacement reading is
    // due at once.
    EXPECT_EQ(f.cli.nextCLIMetadataRead, app::kDistantPast);
    EXPECT_NE(f.state.cliDisplayMatch, Match::matched("a"));
}

TEST(UpdateCLIDisplayMatch, ANewDiscoveryPromptIsAChangeEvenWhenTheMatchStays) {
    MatchFixture f;
    f.state.usesSharedLocalDisplay = true;
    f.state.cliDisplayMatch = Match::matched("a");
    // The first update moves the prompt from none to this identity, which is reported although the
    // match remains "a". The second writes the same identity again, so nothing differs and it
    // returns false.
    f.promptAfterDiscovery = platform::Uuid::random();
    EXPECT_TRUE(f.update());
    EXPECT_EQ(f.sharedDiscoveryUpdates, 1);
    EXPECT_FALSE(f.update());
}

// The epoch is renewed when a source, a session, a generation or an observation was held. With
// none of them it stays, so clearing an already clear state does not outdate work that checks
// against it.
TEST(ClearCLIObservation, RenewsTheObservationEpochOnlyWhenSomethingWasObserved) {
    struct Case {
        std::string name;
        std::function<void(Observation&)> observe;
        bool renewed;
    };
    const std::vector<Case> cases = {
        {"nothing observed", [](Observation&) {}, false},
        {"a source",
         [](Observation& o) { o.state.currentSource = ZudoRerazSurfaceState::CurrentSource::cliSharedAuth; }, true},
        {"a session", [](Observation& o) { o.state.cliSessionState = boundary::CodexCurrentLogin::signedOut(); }, true},
        {"a generation", [](Observation& o) { o.cli.cliGeneration = "g1"; }, true},
        {"an observation",
         [](Observation& o) { o.state.currentObservation = boundary::CodexCurrentAccountObservation{}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Observation o;
        c.observe(o);
        // This and the observation time are set in every row, including "nothing observed", which
        // shows that they are cleared but do not by themselves renew the epoch.
        o.cli.cliObservationNamespace = "primary";
        o.state.cliObservedAt = platform::SwiftDate{1};
        const platform::Uuid epoch = o.state.cliObservationEpoch;
        app::clearCLIObservation(o.cli, o.state);
        EXPECT_EQ(o.state.cliObservationEpoch != epoch, c.renewed);
        EXPECT_EQ(o.state.cliSessionState, boundary::CodexCurrentLogin::unknown());
        EXPECT_FALSE(o.state.currentSource);
        EXPECT_FALSE(o.state.currentObservation);
        EXPECT_FALSE(o.state.cliObservedAt);
        EXPECT_FALSE(o.cli.cliGeneration);
        EXPECT_FALSE(o.cli.cliObservationNamespace);
    }
}

TEST(ClearGUIDisplayMatch, TheSameReasonTwiceChangesNothingTheSecondTime) {
    Observation o;
    o.state.guiDisplayMatchedSeatID = "a";
    o.state.guiDisplayObservedAt = platform::SwiftDate{5};
    o.gui.guiDisplayExpiryTask = platform::spawnDetached(o.rt.runtime, waitLong());
    // A second handle to the same task. The clear empties the field, and the cancellation can then
    // be seen only through this one.
    const auto expiry = o.gui.guiDisplayExpiryTask;
    const platform::Uuid freshness = o.gui.guiDisplayFreshness;

    EXPECT_TRUE(app::clearGUIDisplayMatch(o.gui, o.state, ChatGPTDisplayUnavailable::staleObservation));
    EXPECT_NE(o.gui.guiDisplayFreshness, freshness);
    EXPECT_TRUE(expiry->isCancelled());
    EXPECT_FALSE(o.gui.guiDisplayExpiryTask);
    EXPECT_FALSE(o.state.guiDisplayMatchedSeatID);
    EXPECT_FALSE(o.state.guiDisplayObservedAt);
    EXPECT_EQ(o.state.guiDisplayUnavailable, ChatGPTDisplayUnavailable::staleObservation);

    const platform::Uuid second = o.gui.guiDisplayFreshness;
    // The return value and the freshness part ways here: the same reason again is no visible
    // change, yet the freshness is renewed, so whatever was started under the previous one is
    // outdated all the same.
    EXPECT_FALSE(app::clearGUIDisplayMatch(o.gui, o.state, ChatGPTDisplayUnavailable::staleObservation));
    EXPECT_NE(o.gui.guiDisplayFreshness, second);
    // Nothing matched was left to clear, but a different reason is itself a change.
    EXPECT_TRUE(app::clearGUIDisplayMatch(o.gui, o.state, ChatGPTDisplayUnavailable::hostUnavailable));
}

// Counts the requests to qualify again and fails at the call if a stop should try to observe.
class DisplayObserver final : public app::ChatGPTAccountDisplayObserving {
public:
    platform::Task<app::ChatGPTDisplayRead> observe(platform::Uuid, platform::WallTime) override {
        throw std::logic_error("not read here");
    }
    bool instanceIsCurrent(const app::ChatGPTDisplayInstance&) override { return true; }
    void invalidateQualification() override { ++resets; }
    int resets = 0;
};

TEST(StopGUIDisplayObservation, ALoopOfTheOldGenerationIsNoLongerCurrentAndTheObserverQualifiesAgain) {
    Observation o;
    DisplayObserver observer;
    o.gui.guiDisplayTask = platform::spawnDetached(o.rt.runtime, waitLong());
    const auto loop = o.gui.guiDisplayTask;
    // Kept as a loop would keep it. Stopping renews the generation, so a loop that wakes after its
    // cancellation finds its own no longer current.
    const platform::Uuid generation = o.gui.guiDisplayGeneration;
    ASSERT_TRUE(app::guiDisplayReadIsCurrent(o.gui, generation));
    o.gui.guiDisplayProfiles["a"] = {};
    o.gui.nextDisplayEmailRead["a"] = o.rt.clock.wallNow();
    o.gui.displayProfileFailures["a"] = app::DisplayProfileReadFailure::held;
    // Set to a reason other than notObserved, so that the first stop has a change to report. The
    // second stop finds notObserved already there and returns false; it also passes no observer,
    // which is allowed.
    o.state.guiDisplayUnavailable = ChatGPTDisplayUnavailable::hostUnavailable;

    EXPECT_TRUE(app::stopGUIDisplayObservation(o.gui, o.state, &observer));

    EXPECT_FALSE(app::guiDisplayReadIsCurrent(o.gui, generation));
    EXPECT_TRUE(loop->isCancelled());
    EXPECT_FALSE(o.gui.guiDisplayTask);
    EXPECT_EQ(observer.resets, 1);
    EXPECT_TRUE(o.gui.guiDisplayProfiles.empty());
    EXPECT_TRUE(o.gui.nextDisplayEmailRead.empty());
    EXPECT_TRUE(o.gui.displayProfileFailures.empty());
    EXPECT_EQ(o.state.guiDisplayUnavailable, ChatGPTDisplayUnavailable::notObserved);
    // Stopped again: already not observed, nothing to deliver.
    EXPECT_FALSE(app::stopGUIDisplayObservation(o.gui, o.state, nullptr));
}

} // namespace
} // namespace tessory::testing
