// The coordinator over the real engine against a local HTTPS feed signed by
// a key made in the test: an update is found, downloaded with progress,
// verified, installed under the lease and relaunched into the new build; and
// each refused feed or archive ends in the phase the user is shown, with the
// installed build left whole.

#include "Updates/coordinator/TessoryUpdateCoordinator.hpp"
#include "Updates/engine/UpdateEngineFramework.hpp"

#include "support/UpdatesTestSupport.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace tessory::updates {
namespace {

using Phase = ProductUpdatePhase;
using testing::runInstalled;
using testing::TestHttpReply;
using platform::UserDefaultsValue;

// Members are built in the order written, so root and defaults may use folder. The coordinator
// comes last and is destroyed first, while the server and the runtime its engine uses still exist.
class UpdateEndToEndTest : public ::testing::Test {
protected:
    platform::ManualTaskRuntime rt;
    // Kept across rebuild(), so the public key in each new bundle matches whatever the test signs
    // later.
    testing::TestSigningKey key;
    std::unique_ptr<testing::UpdateServer> serverOwner;
    tessory::testing::TemporaryDirectory folder{"updates-end-to-end"};
    std::filesystem::path root = folder.path() / "lib/tessory";
    platform::UserDefaults defaults{folder.path() / "config", "tessory.mac.stable"};
    std::vector<ProductUpdateSnapshot> published;
    // Counts requests, not grants; a refused one is included.
    int acquires = 0;
    bool leaseGranted = true;
    int releases = 0;
    // Holds the output of the installed program, run at the moment of the relaunch. It therefore
    // shows which build the "current" path led to then, and not just that a relaunch was asked
    // for.
    std::vector<std::string> relaunchedInto;
    std::unique_ptr<TessoryUpdateCoordinator> coordinator;

    void SetUp() override {
        testing::installBuild(root, "100");
        rebuild();
    }

    // A fresh server and coordinator over the same installation.
    void rebuild() {
        // The old coordinator goes first because its engine holds a client of the server replaced
        // on the next line.
        coordinator.reset();
        serverOwner = std::make_unique<testing::UpdateServer>();
        // Cleared after the old coordinator is gone, so that nothing reported during its
        // destruction counts for the new one. leaseGranted is not reset and keeps what the test
        // chose.
        published.clear();
        acquires = releases = 0;
        relaunchedInto.clear();
        auto bundle = ProductUpdateConfiguration::builtInBundle("tessory.mac.stable");
        bundle.infoDictionary.insert_or_assign(std::string(ProductUpdateInformationKeys::publicKey),
                                               UserDefaultsValue::string(key.publicKeyBase64()));
        auto http = serverOwner->client();
        coordinator = std::make_unique<TessoryUpdateCoordinator>(TessoryUpdateCoordinator::Dependencies{
            .runtime = rt.runtime,
            .defaults = defaults,
            .bundle = bundle,
            .makeFramework = UpdateEngineFramework::factory([this, http] {
                return UpdateEngineFrameworkOptions{
                    .runtime = rt.runtime,
                    .http = http,
                    .installation = UpdateInstallation(root),
                    .relaunch = [this] { relaunchedInto.push_back(runInstalled(root / "current/bin/tessory")); },
                    .relaunchArguments = {},
                };
            }),
            .diagnostics = nullptr,
            .synchronize = {},
        });
        coordinator->onChange = [this](const ProductUpdateSnapshot& snapshot) { published.push_back(snapshot); };
        // The comma counts the request first and then returns leaseGranted as the answer.
        coordinator->acquireInstallationLease = [this] { return ++acquires, leaseGranted; };
        coordinator->releaseInstallationLease = [this] { ++releases; };
        coordinator->start();
        rt.runUntilIdle();
        // A refused configuration would be disabled and an engine that fails to start would be
        // failed, so idle shows that the real engine accepted the bundle and is running.
        ASSERT_EQ(coordinator->snapshot().phase, Phase::idle);
    }

    // The signature covers exactly the text that is served, so the text is built once and used for
    // both.
    void publish(const std::vector<testing::TestFeedItem>& items) {
        const auto feed = testing::appcastText(items);
        server().publishFeed(feed, key.sign(feed));
    }
    testing::UpdateServer& server() { return *serverOwner; }
    // The build goes into the file name, which has to match the archive URL in the feed item.
    void publishArchive(const platform::Bytes& archive, const std::string& build = "200") {
        server().publishArchive("Tessory-" + build + ".tar.gz",
                              TestHttpReply::text(200, std::string(archive.begin(), archive.end())));
    }

    const ProductUpdateSnapshot& snapshot() const { return coordinator->snapshot(); }

    // Returns early when no update is offered, leaving the phase of the refused check for the
    // caller to inspect. Otherwise it confirms and runs until the engine is done or waits for the
    // lease.
    void checkAndInstall() {
        coordinator->check();
        rt.runUntilIdle();
        if (snapshot().phase != Phase::available) return;
        coordinator->installOfferedUpdate();
        rt.runUntilIdle();
    }

    // Joins neighbouring snapshots of the same phase, since a download publishes many of them. A
    // phase that comes back later is listed again, so an unexpected return would show.
    std::vector<Phase> phases() const {
        std::vector<Phase> seen;
        for (const auto& snapshot : published) {
            if (seen.empty() || seen.back() != snapshot.phase) seen.push_back(snapshot.phase);
        }
        return seen;
    }
};

TEST_F(UpdateEndToEndTest, anUpdateIsInstalledUnderTheLeaseAndRelaunchedIntoTheNewBuild) {
    const auto archive = testing::buildArchive("200");
    publish({testing::signedItem(key, "200", archive)});
    publishArchive(archive);

    coordinator->check();
    rt.runUntilIdle();
    ASSERT_EQ(snapshot().phase, Phase::available);
    EXPECT_EQ(snapshot().candidate, (ProductUpdateCandidate{"200.0", "200", testing::releaseURL("Tessory-200.tar.gz")}));
    // Finding and offering an update must not ask for the lease.
    EXPECT_EQ(acquires, 0);
    coordinator->installOfferedUpdate();
    rt.runUntilIdle();

    EXPECT_EQ(phases(), (std::vector{Phase::idle, Phase::checking, Phase::available, Phase::downloading,
                                     Phase::validating, Phase::installing, Phase::relaunching}));
    // The byte count may never fall between snapshots and has to end at the archive's full size.
    // At least one snapshot must also show the expected total together with some bytes received,
    // or the user would see no progress.
    std::uint64_t lastReceived = 0;
    bool progressed = false;
    for (const auto& seen : published) {
        if (seen.phase != Phase::downloading) continue;
        EXPECT_GE(seen.receivedBytes, lastReceived);
        lastReceived = seen.receivedBytes;
        if (seen.expectedBytes == archive.size() && seen.receivedBytes > 0) progressed = true;
    }
    EXPECT_TRUE(progressed);
    EXPECT_EQ(lastReceived, archive.size());
    EXPECT_EQ(acquires, 1);
    // The output names build 200, so the switch was complete before the relaunch ran.
    EXPECT_EQ(relaunchedInto, std::vector<std::string>{"200 200\n"});
    EXPECT_EQ(testing::installedBuildState(root), "200");
    EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
}

TEST_F(UpdateEndToEndTest, theSwitchWaitsUntilTheOwnerGrantsTheLease) {
    const auto archive = testing::buildArchive("200");
    publish({testing::signedItem(key, "200", archive)});
    publishArchive(archive);
    leaseGranted = false;
    checkAndInstall();
    EXPECT_EQ(snapshot().phase, Phase::waiting);
    EXPECT_EQ(testing::installedBuildState(root), "100"); // nothing switched while refused
    // A notice while the lease is still refused only asks again; build 100 has to stay in place.
    coordinator->transactionStateChanged();
    rt.runUntilIdle();
    EXPECT_EQ(testing::installedBuildState(root), "100");
    // Granting alone changes nothing until the notice below makes the coordinator ask once more
    // and release the held reply.
    leaseGranted = true;
    coordinator->transactionStateChanged();
    rt.runUntilIdle();
    EXPECT_EQ(snapshot().phase, Phase::relaunching);
    EXPECT_EQ(relaunchedInto, std::vector<std::string>{"200 200\n"});
}

// The wait begins after the archive has been verified and unpacked, so cancelling has to remove
// files as well as end the phase.
TEST_F(UpdateEndToEndTest, cancellingTheWaitRemovesTheStagedBuild) {
    const auto archive = testing::buildArchive("200");
    publish({testing::signedItem(key, "200", archive)});
    publishArchive(archive);
    leaseGranted = false;
    checkAndInstall();
    ASSERT_EQ(snapshot().phase, Phase::waiting);
    EXPECT_EQ(testing::leftoversBelow(root).size(), 1u); // the staged build
    coordinator->cancel();
    rt.runUntilIdle();
    EXPECT_EQ(snapshot().phase, Phase::idle);
    EXPECT_EQ(snapshot().detail, "已取消更新。");
    EXPECT_EQ(testing::installedBuildState(root), "100");
    EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
}

TEST_F(UpdateEndToEndTest, refusedFeedsAndArchivesEndInThePhaseShownAndLeaveTheBuildWhole) {
    const auto archive = testing::buildArchive("200");
    const std::string archiveText(archive.begin(), archive.end());
    const auto good = testing::signedItem(key, "200", archive);
    // The row publishes to the server it is handed, because rebuild() replaces the server before
    // each row.
    struct Row {
        const char* name;
        std::function<void(testing::UpdateServer&)> publishAll;
        Phase phase;
        const char* detail;
    };
    const Row rows[] = {
        {"wrong feed signature",
         [&](testing::UpdateServer& to) {
             // A well-formed signature from a key other than the one in the bundle.
             const testing::TestSigningKey other;
             const auto feed = testing::appcastText({good});
             to.publishFeed(feed, other.sign(feed));
         },
         Phase::failed, "更新未完成，请稍后重试。"},
        {"missing feed signature",
         [&](testing::UpdateServer& to) { to.publishFeed(testing::appcastText({good}), std::nullopt); }, Phase::failed,
         "更新未完成，请稍后重试。"},
        {"wrong archive signature",
         [&](testing::UpdateServer& to) {
             // The feed itself is signed correctly, so it is accepted and only the check of the
             // archive can fail.
             auto item = good;
             item.signature = key.sign(std::string_view("other bytes"));
             const auto feed = testing::appcastText({item});
             to.publishFeed(feed, key.sign(feed));
             to.publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText));
         },
         Phase::failed, "更新未完成，请稍后重试。"},
        {"truncated archive",
         [&](testing::UpdateServer& to) {
             // The item describes and signs the full archive, but the server sends just the first
             // half.
             const auto feed = testing::appcastText({good});
             to.publishFeed(feed, key.sign(feed));
             to.publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText.substr(0, archiveText.size() / 2)));
         },
         Phase::failed, "更新未完成，请稍后重试。"},
        {"archive from another host",
         [&](testing::UpdateServer& to) {
             // No archive is published for this row: the item is refused for its URL before
             // anything is downloaded.
             auto item = good;
             item.archiveURL = "https://elsewhere.example/Tessory-200.tar.gz";
             const auto feed = testing::appcastText({item});
             to.publishFeed(feed, key.sign(feed));
         },
         Phase::failed, "更新未完成，请稍后重试。"},
        {"older build",
         [&](testing::UpdateServer& to) {
             // Correctly signed, but 90 is below the installed 100. That is no failure, so the row
             // ends in idle.
             const auto feed = testing::appcastText({testing::signedItem(key, "90", testing::buildArchive("90"))});
             to.publishFeed(feed, key.sign(feed));
         },
         // The engine's "no update" ends the cycle with its own code.
         Phase::idle, "暂无可安装的新版本。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new server and coordinator over the same installation, so damage done by
        // one row would also show in the rows after it.
        rebuild();
        row.publishAll(server());
        checkAndInstall();
        EXPECT_EQ(snapshot().phase, row.phase);
        EXPECT_EQ(snapshot().detail, row.detail);
        EXPECT_FALSE(snapshot().candidate);
        // Rows that fail before the install step pass with zero on both sides; a row that got as
        // far as the lease has to have returned it.
        EXPECT_EQ(acquires, releases); // no lease left held
        EXPECT_TRUE(relaunchedInto.empty());
        EXPECT_EQ(testing::installedBuildState(root), "100");
        EXPECT_EQ(testing::leftoversBelow(root), std::vector<std::string>{});
        EXPECT_FALSE(coordinator->snapshot().canCancel);
    }
}

} // namespace
} // namespace tessory::updates
