// The plugin catalogue's state machine with scripted collaborators on the
// manual runtime: admission, single flight with one queued refresh, the
// confirmation in Codex, the management page and the release pacing.
#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = CalvessaMarketplace::State::Case;
using Catalog = OfficialPluginCatalog;
using CalvessaMarketplace::Observation;
using CalvessaMarketplace::State;
using ReleaseStatus = CalvessaOfficialRelease::Status;

const fs::path kHost = "/opt/codex";
const DesktopBundleQualification::Generation kGeneration{{"", {}}};
const std::string kPageLink = "codex://plugins/brightloom?marketplacePath=/h/.codex/m/.agents/plugins/marketplace.json";

// An observation holding nothing but a state: no page link, no generation. The helpers below add
// those where a test needs the page opened or an installation recognised.
Observation observed(Kind kind) { return {State{kind, {}}, std::nullopt, std::nullopt, std::nullopt}; }
Observation readyWithLink() { return {State{Kind::ready, {}}, kPageLink, std::nullopt, kGeneration}; }
Observation confirmationWithLink() { return {State{Kind::confirmationRequired, {}}, kPageLink, std::nullopt, kGeneration}; }
Observation installed(const std::string& version) {
    return {State::installed(version), CalvessaMarketplace::nativeManagementLink(), true, kGeneration};
}

// Drives one catalogue on virtual time. The collaborators read the members below at the moment
// they are called, so a test can change `host`, `latest` or `openFails` between two actions.
// `published` is the exception: it is copied when the catalogue is made, and changing it takes
// another `make()`.
class OfficialPluginCatalogTest : public ::testing::Test {
protected:
    platform::ManualTaskRuntime rt;
    std::deque<Observation> observations;
    std::vector<CalvessaMarketplace::Action> inspections;
    std::optional<fs::path> host = kHost;
    // Hosts answered after the inspection began (the second resolution).
    std::optional<std::optional<fs::path>> hostAfterInspection;
    // Virtual time one inspection takes. It must be above zero for a test to act while an
    // operation is in flight, and `settle()` advances by exactly this much.
    std::chrono::seconds inspectionTime{1};
    std::vector<std::string> opened;
    bool openFails = false;
    // What the release check answers; nullopt stands for a check that found no release.
    std::optional<std::string> latest = "0.6.30";
    int releaseChecks = 0;
    std::shared_ptr<Catalog> catalog;

    // Whether the build pins a published release.
    bool published = true;

    void SetUp() override { make(); }
    void make() {
        Catalog::Collaborators collaborators;
        collaborators.releasePublished = published;
        collaborators.resolveHost = [this] { return host; };
        // This lambda is not a coroutine itself. The member coroutine it calls keeps `this` and
        // its own copy of `action` in its frame, so an inspection that is still sleeping does not
        // depend on the closure, which may go away together with the catalogue.
        collaborators.inspect = [this](fs::path, CalvessaMarketplace::Action action) {
            return inspect(action);
        };
        // Answers without sleeping, so a release check is over while the inspection started beside
        // it still waits for the clock.
        collaborators.latestRelease = [this]() -> platform::Task<std::optional<std::string>> {
            ++releaseChecks;
            co_return latest;
        };
        collaborators.openDetails = [this](fs::path, std::string link,
                                           std::optional<DesktopBundleQualification::Generation>) -> platform::Task<void> {
            // Throws before recording, so `opened` lists successful openings and a refused one
            // leaves no trace there.
            if (openFails) throw std::runtime_error("refused");
            opened.push_back(link);
            co_return;
        };
        catalog = Catalog::create(rt.runtime, rt.clock, std::move(collaborators));
    }

    // Scripted inspection. The action is recorded and the answer taken from the queue before the
    // sleep, so refilling `observations` during the sleep affects the next inspection and not this
    // one. With an empty queue the answer is `unavailable`, which makes an unplanned inspection
    // show up in the state.
    platform::Task<Observation> inspect(CalvessaMarketplace::Action action) {
        inspections.push_back(action);
        Observation next = observations.empty() ? observed(Kind::unavailable) : observations.front();
        if (!observations.empty()) observations.pop_front();
        co_await platform::sleepFor(inspectionTime);
        // Applied after the sleep, so the host resolved before the inspection and the one resolved
        // after it can differ.
        if (hostAfterInspection) host = *hostAfterInspection;
        co_return next;
    }

    // Completes one inspection. The first pass brings the started task to its sleep; without it
    // there would be no timer for the clock to reach. The last pass runs what follows the sleep. A
    // refresh queued behind an operation begins its own sleep only then and needs a second call.
    void settle() {
        rt.runUntilIdle();
        rt.scheduler.advance(inspectionTime);
        rt.runUntilIdle();
    }
    // Queues the answer at the back, then starts the action that is to consume it. Use it for
    // actions that are admitted: a refused one would leave its answer in the queue for the next
    // inspection. Tests of refused actions call `start` directly for that reason.
    void run(Catalog::Action action, Observation observation, bool manual = false) {
        observations.push_back(std::move(observation));
        catalog->start(action, manual);
        settle();
    }
};

TEST_F(OfficialPluginCatalogTest, ActionsAreAdmittedOnlyFromTheirStates) {
    // Before the first refresh the state is `checking`, from which neither install nor confirm may
    // start.
    EXPECT_EQ(catalog->state().kind, Kind::checking);
    catalog->start(Catalog::Action::install, false);
    catalog->start(Catalog::Action::confirm, false);
    settle();
    EXPECT_TRUE(inspections.empty()) << "install and confirm need ready and a pending confirmation";

    run(Catalog::Action::refresh, installed("0.6.29"));
    catalog->start(Catalog::Action::install, false);
    settle();
    EXPECT_EQ(inspections.size(), 1u);

    // Ready admits an install but not a confirm, since no install has left a confirmation pending.
    // The count of 2 is the two refreshes.
    run(Catalog::Action::refresh, readyWithLink());
    catalog->start(Catalog::Action::confirm, false);
    settle();
    EXPECT_EQ(inspections.size(), 2u);
}

// Without a published release to pin, an install is never started: the
// card reads the state and says why.
TEST_F(OfficialPluginCatalogTest, WithoutAPublishedReleaseAnInstallNeverStarts) {
    published = false;
    // The catalogue from `SetUp` was made with a published release, so it has to be replaced.
    make();
    run(Catalog::Action::refresh, observed(Kind::ready));
    ASSERT_EQ(catalog->state().kind, Kind::ready);
    EXPECT_FALSE(catalog->releasePublished());
    catalog->start(Catalog::Action::install, false);
    settle();
    EXPECT_EQ(inspections.size(), 1u) << "only the refresh inspected";
    EXPECT_FALSE(catalog->progress().has_value());
}

TEST_F(OfficialPluginCatalogTest, RefreshesDuringAnOperationCollapseIntoOneAndOtherActionsAreDropped) {
    run(Catalog::Action::refresh, readyWithLink());
    // The first answer is for the install, the second for the one refresh expected after it. A
    // second queued refresh would find the queue empty and end in `unavailable`.
    observations = {confirmationWithLink(), readyWithLink()};
    catalog->start(Catalog::Action::install, false);
    rt.runUntilIdle();
    // The install is asleep in its inspection here: progress exists with its default value, and an
    // install does not count as reading the installation.
    EXPECT_EQ(catalog->progress(), Catalog::Progress{});
    EXPECT_FALSE(catalog->isReadingInstallation());
    catalog->start(Catalog::Action::refresh, false);
    catalog->start(Catalog::Action::refresh, false);
    catalog->start(Catalog::Action::manage, false);
    // One call finishes the install, the next finishes the queued refresh. The recorded actions
    // are then read, install, read: two refreshes became one and the manage request vanished.
    settle();
    settle();
    EXPECT_EQ(inspections, (std::vector{CalvessaMarketplace::Action::read, CalvessaMarketplace::Action::install,
                                        CalvessaMarketplace::Action::read}));
    EXPECT_FALSE(catalog->progress().has_value());
    EXPECT_FALSE(catalog->operationRunning());

    // A refresh during a refresh is served by it.
    observations = {readyWithLink()};
    catalog->start(Catalog::Action::refresh, false);
    rt.runUntilIdle();
    EXPECT_TRUE(catalog->isReadingInstallation());
    catalog->start(Catalog::Action::refresh, false);
    // The second call gives a wrongly queued refresh time to appear; the count goes from 3 to 4
    // and stays there.
    settle();
    settle();
    EXPECT_EQ(inspections.size(), 4u);
}

// Follows a pending confirmation through its life. Each confirm inspects again before it opens
// anything, and the pending confirmation outlives refreshes that report `ready`, a successful
// opening and a failed one. Seeing the plugin installed ends it.
TEST_F(OfficialPluginCatalogTest, AnInstallAwaitsConfirmationAndOpensThePageOnlyWhenNothingChanged) {
    run(Catalog::Action::refresh, readyWithLink());
    run(Catalog::Action::install, confirmationWithLink());
    EXPECT_EQ(catalog->state().kind, Kind::confirmationRequired);

    // A later refresh that still sees the plugin not installed keeps asking.
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_EQ(catalog->state().kind, Kind::confirmationRequired);

    run(Catalog::Action::confirm, readyWithLink());
    EXPECT_EQ(opened, std::vector<std::string>{kPageLink});
    EXPECT_EQ(catalog->state().kind, Kind::confirmationRequired);

    openFails = true;
    run(Catalog::Action::confirm, readyWithLink());
    EXPECT_EQ(catalog->state().kind, Kind::openFailed);
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_EQ(catalog->state().kind, Kind::confirmationRequired) << "a refresh returns to the pending confirmation";

    openFails = false;
    run(Catalog::Action::confirm, installed("0.6.29"));
    EXPECT_EQ(catalog->state(), State::installed("0.6.29"));
    // The one entry is from the first confirm; the refused opening was not recorded.
    EXPECT_EQ(opened.size(), 1u) << "the installation changed: nothing opened";
}

TEST_F(OfficialPluginCatalogTest, AnApplicationThatChangesDuringTheInspectionLeavesItUnconfirmed) {
    // The refresh starts with `/opt/codex` and finds another application when it resolves the host
    // again, so an answer of `installed` may not be attributed to either.
    hostAfterInspection = std::optional<fs::path>("/opt/other-codex");
    run(Catalog::Action::refresh, installed("0.6.29"));
    EXPECT_EQ(catalog->state().kind, Kind::unconfirmed);
    host.reset();
    // Cleared as well, or an inspection could put a host back while the test expects none.
    hostAfterInspection.reset();
    run(Catalog::Action::refresh, installed("0.6.29"));
    EXPECT_EQ(catalog->state().kind, Kind::missingHost);
}

TEST_F(OfficialPluginCatalogTest, AFailedManagementOpeningIsRememberedForTheSameApplicationOnly) {
    openFails = true;
    // Manage is admitted straight from `checking`. Its inspection still updates the state, and the
    // failed opening is kept in a flag beside that state and does not replace it.
    run(Catalog::Action::manage, installed("0.6.29"));
    EXPECT_TRUE(catalog->managementOpenFailed());
    EXPECT_EQ(catalog->state(), State::installed("0.6.29"));

    run(Catalog::Action::refresh, installed("0.6.29"));
    EXPECT_TRUE(catalog->managementOpenFailed()) << "same application, installed: kept";
    run(Catalog::Action::refresh, observed(Kind::sourceConflict));
    EXPECT_FALSE(catalog->managementOpenFailed()) << "a state of the clearing list";

    run(Catalog::Action::manage, installed("0.6.29"));
    EXPECT_TRUE(catalog->managementOpenFailed());
    host = fs::path("/opt/another");
    run(Catalog::Action::refresh, installed("0.6.29"));
    EXPECT_FALSE(catalog->managementOpenFailed()) << "another application";

    openFails = false;
    run(Catalog::Action::manage, installed("0.6.29"));
    EXPECT_FALSE(catalog->managementOpenFailed());
    EXPECT_EQ(opened, std::vector<std::string>{CalvessaMarketplace::nativeManagementLink()});
}

TEST_F(OfficialPluginCatalogTest, TheReleaseComparisonNeedsAnInstalledPluginAndAVerifiedRelease) {
    EXPECT_FALSE(catalog->releaseComparison().has_value());
    observations = {installed("0.6.29")};
    // Started by hand and not through `run`, to stop between the two results: the release is
    // already verified while the inspection sleeps. After `settle()` the installed 0.6.29 is
    // compared with 0.6.30 and found older.
    catalog->start(Catalog::Action::refresh, false);
    rt.runUntilIdle();
    EXPECT_EQ(catalog->releaseStatus(), ReleaseStatus::verified("0.6.30"));
    EXPECT_FALSE(catalog->releaseComparison().has_value()) << "still reading";
    settle();
    EXPECT_EQ(catalog->releaseComparison(), CalvessaOfficialRelease::Comparison::older);
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_FALSE(catalog->releaseComparison().has_value());
}

// Each `run` itself moves the clock by 1 s. Counted from the first refresh, the manual one comes
// at 11 s and is too early, the automatic one at 42 s is short of 300 s, and the manual one at 43
// s is past the 20 s and checks again.
TEST_F(OfficialPluginCatalogTest, AVerifiedReleaseExpiresAndChecksArePaced) {
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_EQ(releaseChecks, 1);
    EXPECT_EQ(catalog->releaseStatus(), ReleaseStatus::verified("0.6.30"));

    rt.scheduler.advance(10s);
    run(Catalog::Action::refresh, readyWithLink(), true);
    EXPECT_EQ(releaseChecks, 1) << "within 20 s, even by hand";
    rt.scheduler.advance(30s);
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_EQ(releaseChecks, 1) << "automatic checks wait 300 s after a success";
    run(Catalog::Action::refresh, readyWithLink(), true);
    EXPECT_EQ(releaseChecks, 2);

    latest.reset();
    // Takes the clock from 44 s to 344 s, one second past the expiry of the release verified at 43
    // s. The status keeps 0.6.30 as the last known version, and the next automatic refresh is due
    // for a check, which finds nothing and leaves that version in place.
    rt.scheduler.advance(300s);
    rt.runUntilIdle();
    EXPECT_EQ(catalog->releaseStatus(), ReleaseStatus::unknown("0.6.30")) << "expired after 300 s";
    run(Catalog::Action::refresh, readyWithLink());
    EXPECT_EQ(releaseChecks, 3);
    EXPECT_EQ(catalog->releaseStatus(), ReleaseStatus::unknown("0.6.30"));
}

TEST_F(OfficialPluginCatalogTest, SuspendingCancelsAnInstallButLeavesARefreshAlone) {
    observations = {readyWithLink()};
    catalog->start(Catalog::Action::refresh, false);
    // Brings the refresh into its inspection, so that `suspend()` meets a running operation.
    rt.runUntilIdle();
    catalog->suspend();
    settle();
    EXPECT_EQ(catalog->state().kind, Kind::ready) << "the refresh finished";

    observations = {confirmationWithLink()};
    catalog->start(Catalog::Action::install, false);
    rt.runUntilIdle();
    // Queued behind the install to show that suspending drops it along with the operation it waits
    // for.
    catalog->start(Catalog::Action::refresh, false);
    catalog->suspend();
    settle();
    settle();
    EXPECT_EQ(catalog->state().kind, Kind::ready) << "the cancelled install changed nothing";
    EXPECT_EQ(inspections.size(), 2u) << "the queued refresh was dropped";
    EXPECT_FALSE(catalog->operationRunning());

    // Suspending is not final: the catalogue accepts new actions afterwards.
    run(Catalog::Action::refresh, installed("0.6.29"));
    observations = {installed("0.6.29")};
    catalog->start(Catalog::Action::manage, false);
    rt.runUntilIdle();
    catalog->suspend();
    settle();
    // Unlike the cancelled install, which left `ready` standing, a cancelled manage replaces the
    // earlier `installed` state.
    EXPECT_EQ(catalog->state().kind, Kind::unconfirmed) << "a cancelled manage";
}

TEST_F(OfficialPluginCatalogTest, TheCatalogueGoneMidOperationEndsTheTasksWithoutEffect) {
    observations = {readyWithLink()};
    catalog->start(Catalog::Action::refresh, false);
    // The inspection must be asleep before the catalogue goes, so that its continuation in
    // `settle()` runs with the catalogue destroyed. There is no state left to read; the test shows
    // that the continuation ends quietly and starts no further inspection.
    rt.runUntilIdle();
    catalog.reset();
    settle();
    EXPECT_EQ(inspections.size(), 1u);
}

} // namespace
} // namespace tessory::app
