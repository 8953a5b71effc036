/*
 * Runs the console against bundles in the source tree, boards written to disk and executors
 * stepped by hand. The preview tests start from shippedSources and swap single loaders to see what
 * each one contributes. The bootstrap tests check which console a project folder or a command line
 * leads to, with the time passed in as kNow so that a board's age is exact. The lifecycle tests
 * follow a refresh from the main executor to a worker and back.
 */
#include "CollaborationControlCenter/console/CollaborationConsoleRefresh.hpp"
#include "CollaborationStatusBoardTestFolders.hpp"

#include "CollaborationHostCompanion/bundle/HostCompanionResources.hpp"
#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"
#include "CollaborationProjectKit/inventory/CollaborationProjectKitInventory.hpp"
#include "CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"
#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::collaboration::consoleRefreshTests {
namespace {

using namespace statusboardtest;
using State = CollaborationConsoleState;
using Source = CollaborationConsoleSource;
namespace Bootstrap = CollaborationLocalMetadataBootstrap;

const std::filesystem::path kSources = std::filesystem::path(TESSORY_TEST_SOURCE_DIR) / ".." / ".." / "Sources";

// The loaders are given by position: manifest, companion validation, installer answer. Each does
// its work when called and not here, so a test can replace one and keep the other two.
CollaborationLayerSources shippedSources() {
    return {[] {
                return CollaborationProjectKitBundle(kSources / "CollaborationProjectKit" /
                                                     "CollaborationProjectKit.bundle")
                    .loadManifest();
            },
            [] {
                return hostcompanion::HostCompanionResources::validate(
                    kSources / "CollaborationHostCompanion" / "HostCompanion.bundle" / "HostCompanion",
                    hostcompanion::HostCompanionFileManager::standard());
            },
            [] {
                return hostcompanion::HostCompanionSyntheticInstaller(hostcompanion::HostCompanionFileManager::standard())
                    .realCodexTargetPreview();
            }};
}

// The id must be one the projection has, and the projection must outlive the returned reference.
const CollaborationConsoleMetric& metric(const CollaborationConsoleProjection& projection, std::string_view id) {
    return *std::ranges::find(projection.metrics, id, &CollaborationConsoleMetric::id);
}

TEST(CollaborationLocalPreviewTest, TheShippedLayersGiveTheReadOnlyPreview) {
    const auto sources = shippedSources();
    const auto manifest = sources.loadManifest();
    const CollaborationControlCenterSnapshot snapshot(manifest, sources);
    EXPECT_EQ(snapshot.bridgeSummary, "只读 Bridge projection：无 pending action，真实 host integration deferred");
    EXPECT_EQ(snapshot.hostActionSummary, "Batch 1D-A model-ready: HostActionPlan/HostReceipt staging is read-only, "
                                          "installer not_installed, next gate requires independent review");
    // The companion line is checked in pieces around the value after installState, so that value
    // is not fixed by this test.
    EXPECT_TRUE(snapshot.hostCompanionSummary.starts_with("Batch 1D-B bundled resources 15, installState "))
        << snapshot.hostCompanionSummary;
    EXPECT_NE(snapshot.hostCompanionSummary.find("synthetic installer blocked, wouldWriteRealCodex false"),
              std::string::npos);
    EXPECT_NE(snapshot.hostCompanionSummary.find("package tessory.collaboration.host-companion, evidence local_observed"),
              std::string::npos);
    EXPECT_EQ(snapshot.boundarySummary.size(), 10u);

    const auto preview = collaborationLocalPreview(sources);
    EXPECT_EQ(preview.source, Source::localPreview);
    // The shipped manifest states both read-only stop lines and has no
    // validation issue: the preview is degraded, never blocked.
    EXPECT_TRUE(snapshot.isReadOnlyBaseline());
    EXPECT_TRUE(manifest.validationIssues().empty());
    EXPECT_EQ(preview.state, State::degraded);
    EXPECT_EQ(preview.quickSummary, snapshot.bridgeSummary);
    EXPECT_EQ(metric(preview, "actions").state, State::empty);
    EXPECT_EQ(metric(preview, "bridge").value, "无待发送");
    EXPECT_EQ(metric(preview, "host").value, "not_installed");
    // The host metric is blocked while the preview as a whole is degraded: the overall state is
    // not simply the worst metric.
    EXPECT_EQ(metric(preview, "host").state, State::blocked);
    // The expected number comes from the inventory, so it follows the bundle. The plain to_string
    // form matches as long as the total is at most 99, since metric values above that read "99+".
    EXPECT_EQ(metric(preview, "resources").value, std::to_string(CollaborationProjectKitInventory(manifest).totalIncluded()));
    EXPECT_EQ(preview.highestPriorityNotice, "暂无协作对象");
    EXPECT_EQ(preview.deliverySummary, "无待发送");
}

TEST(CollaborationLocalPreviewTest, TheCompanionLineSaysWhatTheInstallerAnswersForTheRealTarget) {
    auto sources = shippedSources();
    const auto manifest = sources.loadManifest();
    // The real answer is taken and two of its fields are changed, so the new text can come only
    // from the installer's answer. The ASSERT makes sure the starting status differs from the one
    // substituted.
    auto answer = sources.realCodexTargetPreview();
    ASSERT_EQ(answer.status, hostcompanion::HostCompanionSyntheticInstallStatus::blocked);
    answer.status = hostcompanion::HostCompanionSyntheticInstallStatus::preview;
    answer.wouldWriteRealCodex = true;
    sources.realCodexTargetPreview = [answer] { return answer; };
    const CollaborationControlCenterSnapshot snapshot(manifest, sources);
    EXPECT_NE(snapshot.hostCompanionSummary.find("synthetic installer preview, wouldWriteRealCodex true"),
              std::string::npos)
        << snapshot.hostCompanionSummary;
}

TEST(CollaborationLocalPreviewTest, AMissingStopLineOrManifestOrCompanionIsSaidSo) {
    auto sources = shippedSources();
    auto manifest = sources.loadManifest();
    // Stating a stop line again does no harm: the manifest still has no validation issues and the
    // preview stays degraded.
    manifest.stopLines.push_back("no_real_statusboard_write");
    manifest.stopLines.push_back("host_bridge_deferred_to_collaboration_bridge");
    sources.loadManifest = [manifest] { return manifest; };
    ASSERT_TRUE(manifest.validationIssues().empty());
    const auto readOnly = collaborationLocalPreview(sources);
    EXPECT_EQ(readOnly.state, State::degraded);
    EXPECT_EQ(metric(readOnly, "boundary").state, State::degraded);
    // std::erase removes every equal entry, so no duplicate keeps this stop line in place. The
    // loader has to be set again because its lambda holds a copy of the earlier manifest.
    std::erase(manifest.stopLines, "host_bridge_deferred_to_collaboration_bridge");
    sources.loadManifest = [manifest] { return manifest; };
    const auto blocked = collaborationLocalPreview(sources);
    EXPECT_EQ(blocked.state, State::blocked);
    EXPECT_EQ(metric(blocked, "boundary").state, State::blocked);
    // Equality takes stopLines into account, but an unrelated extra line leaves the read-only
    // verdict as it was.
    auto copy = CollaborationControlCenterSnapshot(manifest, sources);
    const auto original = copy;
    copy.stopLines.push_back("another");
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy.isReadOnlyBaseline(), original.isReadOnlyBaseline());

    // An exception from the companion check does not leave the snapshot's constructor. It becomes
    // one fixed line, and the snapshot is still built.
    sources.validateHostCompanion = []() -> hostcompanion::HostCompanionValidationSummary {
        throw std::runtime_error("no bundle");
    };
    EXPECT_EQ(CollaborationControlCenterSnapshot(manifest, sources).hostCompanionSummary,
              "Batch 1D-B not loaded: HostCompanion resources unavailable; fail closed");
    // A bundle without a path yields no manifest, and then the whole preview is replaced by the
    // unavailable projection.
    sources.loadManifest = []() -> CollaborationManifest {
        return CollaborationProjectKitBundle(std::nullopt).loadManifest();
    };
    EXPECT_EQ(collaborationLocalPreview(sources), CollaborationConsoleProjection::unavailable());
}

// Board timestamps are set relative to this fixed instant, and the same instant is handed to the
// code under test, so ages do not depend on how long a test runs.
const platform::SystemTime kNow = platform::fromUnixMilliseconds(1'746'088'200'000);

// The console the start shows for each state a project's board can be in.
TEST(CollaborationConsoleBootstrapTest, EachBoardOnDiskGivesItsConsole) {
    using namespace std::chrono;
    testing::TemporaryDirectory folder("console-boards");
    const auto fresh = boardJson(kNow - seconds(60));
    // make receives a folder path that does not exist yet, sets up the project there and returns
    // the root to open.
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        Source source;
        State state;
    };
    // Age decides the state of a readable board: 60 seconds is active, 10 minutes degraded, 2
    // hours stale. A timestamp one hour ahead gives the unavailable state, yet the source remains
    // localStatusBoard, unlike the cases below where the board itself is refused.
    const std::vector<Case> cases{
        {"fresh", [&](const auto& root) { return projectWithBoard(root, fresh); }, Source::localStatusBoard,
         State::active},
        {"degraded", [&](const auto& root) { return projectWithBoard(root, boardJson(kNow - minutes(10))); },
         Source::localStatusBoard, State::degraded},
        {"stale", [&](const auto& root) { return projectWithBoard(root, boardJson(kNow - hours(2))); },
         Source::localStatusBoard, State::stale},
        {"from the future", [&](const auto& root) { return projectWithBoard(root, boardJson(kNow + hours(1))); },
         Source::localStatusBoard, State::unavailable},
        {"at the size limit",
         [&](const auto& root) {
             // The size limit is inclusive: a board of exactly maximumBytes is shown, and one more
             // byte turns the same content into the unavailable console.
             return projectWithBoard(root, paddedTo(fresh, CollaborationLocalStatusBoardParser::maximumBytes));
         },
         Source::localStatusBoard, State::active},
        {"one byte over",
         [&](const auto& root) {
             return projectWithBoard(root, paddedTo(fresh, CollaborationLocalStatusBoardParser::maximumBytes + 1));
         },
         Source::unavailable, State::unavailable},
        {"missing",
         [&](const auto& root) {
             std::filesystem::create_directories(root);
             return root;
         },
         Source::unavailable, State::unavailable},
        {"FIFO",
         [&](const auto& root) {
             // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
             // here. A reader that opened it that way would hang this test instead of failing it.
             std::filesystem::create_directories(root / ".veltrane");
             ::mkfifo((root / ".veltrane" / "status-board.json").c_str(), 0600);
             return root;
         },
         Source::unavailable, State::unavailable},
        {"link",
         [&](const auto& root) {
             // The link points to a valid, fresh board in a sibling folder, so the refusal is due
             // to the link and not to the content.
             const auto real = projectWithBoard(root.string() + "-real", fresh);
             std::filesystem::create_directories(root / ".veltrane");
             std::filesystem::create_symlink(real / ".veltrane" / "status-board.json",
                                             root / ".veltrane" / "status-board.json");
             return root;
         },
         Source::unavailable, State::unavailable},
        {"malformed", [&](const auto& root) { return projectWithBoard(root, "{"); }, Source::unavailable,
         State::unavailable},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        // The index gives each case a folder of its own, so no case can pick up a board left by
        // another.
        const auto root = testCase.make(folder / ("project-" + std::to_string(index++)));
        const std::vector<std::string> arguments{"tessory", "--collaboration-project-root", root.string()};
        const auto console = Bootstrap::projection(arguments, kNow, shippedSources());
        EXPECT_EQ(console.source, testCase.source) << testCase.name;
        EXPECT_EQ(console.state, testCase.state) << testCase.name;
        // Both overloads must give equal projections: once the arguments name a root, the layer
        // sources have no influence on the result.
        EXPECT_EQ(Bootstrap::projection(root.string(), kNow), console) << testCase.name;
    }
}

TEST(CollaborationConsoleBootstrapTest, ABoardTheUserMayNotReadGivesTheUnavailableConsole) {
    // Another account has to reach the file, so every parent folder must be traversable. The
    // folder name is fixed, hence the removal before use, which clears leftovers of an interrupted
    // run, and again at the end.
    const auto root = testing::traversableFolderChain() / "unreadable-console";
    std::filesystem::remove_all(root);
    projectWithBoard(root, boardJson(kNow));
    // The modes are set explicitly so that the umask has no say. With both folders open to
    // everyone, the file's 0600 is the one thing set here that keeps another account out.
    std::filesystem::permissions(root, std::filesystem::perms(0755));
    std::filesystem::permissions(root / ".veltrane", std::filesystem::perms(0755));
    std::filesystem::permissions(root / ".veltrane" / "status-board.json", std::filesystem::perms(0600));
    // The owner reads the board first, which proves it valid; the refusal below is then a matter
    // of the account.
    EXPECT_EQ(Bootstrap::projection(root.string(), kNow).source, Source::localStatusBoard);
    std::string why;
    const auto outcome = testing::runAs(
        testing::systemAccounts().privateGroup,
        [&] {
            // A mismatch is signalled by throwing, which keeps the outcome from being accepted.
            if (Bootstrap::projection(root.string(), kNow) != CollaborationConsoleProjection::unavailable())
                throw std::runtime_error("the board was shown");
        },
        &why);
    EXPECT_EQ(outcome, testing::CheckOutcome::accepted) << why;
    std::filesystem::remove_all(root);
}

TEST(CollaborationConsoleBootstrapTest, TheArgumentsChooseTheConsole) {
    testing::TemporaryDirectory folder("console-arguments");
    const auto root = projectWithBoard(folder / "p", boardJson(kNow)).string();
    const auto preview = collaborationLocalPreview(shippedSources());
    const auto unavailable = CollaborationConsoleProjection::unavailable();
    using Arguments = std::vector<std::string>;
    // The option counts only as a separate argument followed by exactly one value. Joined with
    // "=", left without a value, repeated even with the same root, given an empty value or
    // followed by another option, it gives the unavailable console and never the preview. A
    // different letter case makes it an unknown argument, which is ignored, so the preview
    // appears.
    const std::vector<std::pair<Arguments, Source>> cases{
        {{"tessory"}, Source::localPreview},
        {{"tessory", "--collaboration-project-root", root}, Source::localStatusBoard},
        {{"tessory", "--collaboration-project-root=" + root}, Source::unavailable},
        {{"tessory", "--collaboration-project-root"}, Source::unavailable},
        {{"tessory", "--collaboration-project-root", root, "--collaboration-project-root", root}, Source::unavailable},
        {{"tessory", "--collaboration-project-root", ""}, Source::unavailable},
        {{"tessory", "--collaboration-project-root", "--other"}, Source::unavailable},
        {{"tessory", "--Collaboration-Project-Root", root}, Source::localPreview},
    };
    for (const auto& [arguments, source] : cases) {
        const auto console = Bootstrap::projection(arguments, kNow, shippedSources());
        EXPECT_EQ(console.source, source) << arguments.back();
        if (source == Source::localPreview) {
            EXPECT_EQ(console, preview);
        }
        // Comparing the whole projection shows that a refused argument leaves no trace, such as a
        // project name, in the console.
        if (source == Source::unavailable) {
            EXPECT_EQ(console, unavailable);
        }
    }
    // Without a selection there is nothing to replace, so the result is an empty optional. A
    // selected folder that does not exist does replace the console, with the unavailable one.
    EXPECT_FALSE(CollaborationProjectSelectionResolver::replacement({std::nullopt}, kNow));
    EXPECT_EQ(CollaborationProjectSelectionResolver::replacement({(folder / "none").string()}, kNow), unavailable);
}

TEST(CollaborationLocalRefreshLifecycleTest, OneFlightAtATimeDeliveredOnTheMainExecutor) {
    testing::TemporaryDirectory folder("console-refresh");
    const auto root = projectWithBoard(folder / "p", boardJson(kNow)).string();
    // Neither queue moves until the test runs it, so each hop of a flight can be observed
    // separately.
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    const auto lifecycle =
        CollaborationLocalRefreshLifecycle::make(main, CollaborationLocalRefreshWorker::refresh(workers, [] { return kNow; }));
    std::vector<CollaborationLocalRefreshResult> results;
    bool refusedInside = false;
    EXPECT_TRUE(lifecycle->begin(root, [&](CollaborationLocalRefreshResult result) {
        results.push_back(std::move(result));
        // This begin runs inside the delivery and must be refused, which means the flight still
        // counts as running until the callback has returned.
        refusedInside = !lifecycle->begin(root, [](auto) { ADD_FAILURE() << "a refused begin delivered"; });
    }));
    EXPECT_TRUE(lifecycle->isInFlight());
    // A refused begin returns false and drops its callback; it is not queued for later.
    EXPECT_FALSE(lifecycle->begin(root, [](auto) { ADD_FAILURE() << "a second flight delivered"; }));
    EXPECT_EQ(workers.pendingCount(), 0u); // the flight waits for this turn to end
    // The first main turn hands the job to the worker pool, and the worker then finds exactly one
    // job.
    main.runAll();
    EXPECT_EQ(workers.runAll(), 1u);
    // The worker has finished but nothing is delivered yet: the result waits on the main executor
    // and is not passed on from the worker.
    EXPECT_TRUE(results.empty());
    main.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(refusedInside);
    EXPECT_EQ(results[0].collaboration.source, Source::localStatusBoard);
    EXPECT_FALSE(lifecycle->isInFlight());
    // A finished flight leaves the lifecycle ready for another, which needs the same three steps:
    // main, workers, main.
    EXPECT_TRUE(lifecycle->begin(root, [&](auto result) { results.push_back(std::move(result)); }));
    main.runUntilIdle();
    workers.runAll();
    main.runUntilIdle();
    EXPECT_EQ(results.size(), 2u);
}

TEST(CollaborationLocalRefreshLifecycleTest, AReleasedLifecycleDeliversNothing) {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    auto lifecycle = CollaborationLocalRefreshLifecycle::make(main, CollaborationLocalRefreshWorker::refresh(workers));
    // What "/nowhere" yields does not matter, since the callback must not run at all.
    EXPECT_TRUE(lifecycle->begin("/nowhere", [](auto) { ADD_FAILURE() << "delivered after release"; }));
    // The flight has to reach the worker pool before the release, so that a running refresh is
    // abandoned and not one that never started.
    main.runUntilIdle();
    lifecycle.reset();
    // The job still runs after its lifecycle is gone, so neither it nor the step it posts to the
    // main executor may rely on the lifecycle being alive.
    workers.runAll();
    main.runUntilIdle();
}

} // namespace
} // namespace tessory::collaboration::consoleRefreshTests
