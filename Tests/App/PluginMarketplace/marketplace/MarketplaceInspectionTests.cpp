// The marketplace inspection against a fake desktop application whose command
// line lists, registers and clones a fixture release: the states it reports,
// the receipt of a started install, and the lock between inspections.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/marketplace/MarketplaceReleaseFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/marketplace/CalvessaMarketplaceInspection.hpp"

#include "TessoryAppStorageRuntime/protected/CalvessaOperationReceipt.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <thread>

namespace tessory::app::CalvessaMarketplace {
namespace {

namespace fs = std::filesystem;
using Kind = State::Case;
using Receipt = storage::CalvessaOperationReceipt;

// Drives inspect from start to finish with a fake command line, a fake host and a fixture release,
// and checks the reported state, the commands run and the receipt left behind. FakeHost answers
// for the desktop application, while FakeMarketplaceCli runs as a real child process, logs its
// calls and is steered by files in its state folder. Tests prepare the Codex home and the lists
// before they call inspect. An install writes a receipt before it adds the marketplace and clears
// it once the checkout is verified, so a receipt still present means that the outcome is unknown.
class FakeHost final : public HostVerifier {
public:
    DesktopApplicationResolver::Application installation;
    bool resolves = true;
    bool verified = true;
    std::optional<DesktopBundleQualification::Generation> snapshot = DesktopBundleQualification::Generation{{"", {}}};
    // From this many snapshots on, the application reads as changed.
    std::optional<int> changesAfter;
    int snapshots = 0;

    std::optional<DesktopApplicationResolver::Application> application(const fs::path&) override {
        if (!resolves) return std::nullopt;
        return installation;
    }
    bool identityVerified(const DesktopApplicationResolver::Application&) override { return verified; }
    std::optional<DesktopBundleQualification::Generation> generation(const fs::path&) override {
        ++snapshots;
        // With changesAfter at 2, the first two calls return the snapshot and the third is the
        // first to show a new file.
        if (changesAfter && snapshots > *changesAfter) {
            auto changed = snapshot;
            if (changed) changed->emplace("new-file", DesktopBundleQualification::Node{});
            return changed;
        }
        return snapshot;
    }
};

// Members build on one another: folder comes first, as the command line, the release and the Codex
// home lie below it. The Codex home is not created here, so a test that needs one calls makeHome.
class MarketplaceInspectionTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"marketplace-inspection", testing::Backing::privateChain};
    testing::FakeMarketplaceCli cli = testing::FakeMarketplaceCli::make(folder.path());
    // This release serves to obtain the pins; it lies outside the Codex home, and tests that need
    // a checkout write another one at checkout().
    ReleasePins release = testing::writeRelease(folder / "expected-release");
    platform::SystemClock clock;
    platform::SystemProcessRunner runner{clock};
    FakeHost host;
    fs::path codexHome = folder / "home/.codex";

    void SetUp() override {
        fs::create_directories(folder / "home");
        fs::create_directory(folder / "support");
        ::chmod((folder / "support").c_str(), 0700);
        host.installation.bundleURL = folder / "desktop";
        host.installation.bundledCLIURL = cli.executable;
    }

    // The result holds pointers to the runner and to host, so both have to outlive the inspection.
    // release is read on each call, so a test can change the pins up to then.
    InspectionEnvironment environment(platform::ProcessRunner& using_) {
        return {folder / "home", codexHome, folder / "support", release, &using_, &host, {}};
    }
    Observation inspectNow(Action action) {
        const auto settings = environment(runner);
        return inspect(folder / "desktop", action, settings);
    }
    void makeHome(mode_t mode = 0700) {
        fs::create_directories(codexHome);
        ::chmod(codexHome.c_str(), mode);
    }
    std::optional<Receipt> receipt() { return Receipt::read(Receipt::Scope::stable, folder / "support"); }
    fs::path checkout() const { return codexHome / "marketplaces/calvessa"; }
    std::string expectedLink() const { return pluginPageLink((checkout() / kMarketplaceManifest).native()); }
};

TEST_F(MarketplaceInspectionTest, AnApplicationThatDoesNotQualifyIsAMissingHost) {
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> change;
        Action action;
    };
    const Case cases[] = {
        {"not resolved", [](FakeHost& h) { h.resolves = false; }, Action::read},
        {"foreign code identity", [](FakeHost& h) { h.verified = false; }, Action::read},
        {"no command line inside", [](FakeHost& h) { h.installation.bundledCLIURL.reset(); }, Action::read},
        {"install without a generation", [](FakeHost& h) { h.snapshot.reset(); }, Action::install},
    };
    for (const Case& item : cases) {
        // host is restored after each case, as the changes would otherwise add up and a later row
        // could pass for an earlier reason.
        FakeHost saved = host;
        item.change(host);
        EXPECT_EQ(inspectNow(item.action).state.kind, Kind::missingHost) << item.name;
        host = saved;
    }
    EXPECT_EQ(cli.calls(), "");
}

TEST_F(MarketplaceInspectionTest, AMissingCodexHomeIsReadyToReadAndCreatedPrivateForAnInstall) {
    const auto read = inspectNow(Action::read);
    // Observation lists the state, the link, whether the installed plugin is enabled and the host
    // generation. With no home the read ends early, so the last three are empty.
    EXPECT_EQ(read, (Observation{State{Kind::ready, {}}, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(fs::exists(codexHome));
    EXPECT_EQ(cli.calls(), "");

    cli.setPlugins(testing::offeredPlugins());
    const auto install = inspectNow(Action::install);
    struct stat status {};
    ASSERT_EQ(::stat(codexHome.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(install.state.kind, Kind::confirmationRequired);
}

TEST_F(MarketplaceInspectionTest, AnInstallRegistersThePinnedRevisionVerifiesItAndAsksForConfirmation) {
    makeHome();
    cli.setPlugins(testing::offeredPlugins());
    const auto observation = inspectNow(Action::install);

    EXPECT_EQ(observation.state.kind, Kind::confirmationRequired);
    EXPECT_EQ(observation.managementLink, expectedLink());
    EXPECT_FALSE(observation.installedEnabled.has_value());
    EXPECT_EQ(observation.hostGeneration, host.snapshot);
    EXPECT_FALSE(receipt().has_value()) << "the verified install confirmed its receipt";
    const std::string home = codexHome.native();
    // Each logged line starts with the Codex home. Both lists are read before the add and again
    // after it, so the result rests on what the command line reports afterwards, not just on the
    // add having succeeded.
    EXPECT_EQ(cli.calls(), home + " plugin marketplace list --json\n" + home +
                               " plugin list --marketplace calvessa-distribution --available --json\n" + home +
                               " plugin marketplace add " + testing::kFixtureRepository + " --ref " +
                               testing::kFixtureRevision + " --json\n" + home + " plugin marketplace list --json\n" +
                               home + " plugin list --marketplace calvessa-distribution --available --json\n");

    const auto read = inspectNow(Action::read);
    EXPECT_EQ(read, (Observation{State{Kind::ready, {}}, expectedLink(), std::nullopt, host.snapshot}));
}

// Pins that name no published release are never installed: nothing is
// added to the Codex home, as no checkout could be verified.
TEST_F(MarketplaceInspectionTest, AnInstallWithoutAPublishedReleaseAddsNothing) {
    makeHome();
    cli.setPlugins(testing::offeredPlugins());
    release = acceptedRelease();
    ASSERT_FALSE(release.published());
    EXPECT_EQ(inspectNow(Action::install).state.kind, Kind::sourceConflict);
    EXPECT_EQ(cli.calls(), "");
    EXPECT_FALSE(fs::exists(checkout()));
}

TEST(ReleasePinsTest, OnlyAWholeSetNamesAPublishedRelease) {
    // published() goes by form: a revision of 40 lower-case hexadecimal digits, two digests of 64
    // and counts above zero. Repeated letters pass, though they name no real commit.
    const ReleasePins whole{"https://example.invalid/Calvessa/Calvessa-Releases.git", std::string(40, 'a'),
                            std::string(64, 'b'), std::string(64, 'c'), 2, 10};
    EXPECT_TRUE(whole.published());
    struct Case {
        const char* name;
        std::function<void(ReleasePins&)> change;
    };
    const Case cases[] = {
        {"a short revision", [](ReleasePins& p) { p.revision.pop_back(); }},
        {"an upper-case revision", [](ReleasePins& p) { p.revision[0] = 'A'; }},
        {"no tree digest", [](ReleasePins& p) { p.treeDigest.clear(); }},
        {"a manifest digest not hexadecimal", [](ReleasePins& p) { p.manifestDigest[3] = 'g'; }},
        {"no files", [](ReleasePins& p) { p.fileCount = 0; }},
        {"an empty manifest", [](ReleasePins& p) { p.manifestLength = 0; }},
    };
    for (const auto& c : cases) {
        ReleasePins pins = whole;
        c.change(pins);
        EXPECT_FALSE(pins.published()) << c.name;
    }
    EXPECT_FALSE(acceptedRelease().published()) << "no release is published to pin";
}

TEST_F(MarketplaceInspectionTest, TheInstalledPluginIsReportedOnlyInCanonicalFormFromTheRelease) {
    makeHome();
    testing::writeRelease(checkout());
    cli.setMarketplaces(testing::marketplaceList(checkout()));
    // The canonical form is three numbers joined by dots. 1.2 has two, 01.2.0 has a leading zero
    // and -beta is a suffix, so none of these is reported as a version and the state becomes
    // unavailable.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"1.2.0", "1.2.0"}, {"1.2", std::nullopt}, {"01.2.0", std::nullopt}, {"1.2.0-beta", std::nullopt}};
    for (const auto& [version, installed] : cases) {
        cli.setPlugins(testing::installedPlugins(version));
        const auto observation = inspectNow(Action::read);
        if (installed) {
            EXPECT_EQ(observation,
                      (Observation{State::installed(*installed), nativeManagementLink(), false, host.snapshot}));
        } else {
            EXPECT_EQ(observation.state.kind, Kind::unavailable) << version;
        }
    }
}

TEST_F(MarketplaceInspectionTest, ForeignSourcesAndCheckoutsAreConflicts) {
    makeHome();
    struct Case {
        const char* name;
        std::string marketplaces;
        std::string plugins;
    };
    // .codex-other begins with the same letters as .codex, so a comparison of path strings by
    // prefix would take it as lying inside the Codex home. It holds a complete release, which
    // leaves its place as the reason for the conflict.
    const fs::path sibling = folder / "home/.codex-other/calvessa";
    testing::writeRelease(sibling);
    testing::writeRelease(checkout());
    const std::string entry = testing::marketplaceList(checkout());
    const std::string prefix = R"({"marketplaces":[)";
    // Cuts the single entry out of the list: prefix comes off the front and the closing ]} off the
    // end. A list of 100 characters with the 17 of prefix gives substr(17, 81). This relies on
    // marketplaceList writing exactly that prefix and nothing after the closing ]}.
    const std::string one = entry.substr(prefix.size(), entry.size() - prefix.size() - 2);
    const std::string twice = prefix + one + "," + one + "]}";
    const Case cases[] = {
        {"another repository", testing::marketplaceList(checkout(), "https://git.test/someone/else.git"),
         testing::offeredPlugins()},
        {"checkout outside the Codex home", testing::marketplaceList(sibling), testing::offeredPlugins()},
        {"two marketplaces of that name", twice, testing::offeredPlugins()},
        {"plugin installed from elsewhere while no marketplace is registered", R"({"marketplaces":[]})",
         R"({"available":[],"installed":[{"pluginId":"brightloom@calvessa-distribution","installed":true}]})"},
    };
    for (const Case& item : cases) {
        cli.setMarketplaces(item.marketplaces);
        cli.setPlugins(item.plugins);
        EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::sourceConflict) << item.name;
    }
    // The registered source is the right one again, so the conflict comes from the changed
    // README.md. This case runs last, as it damages the checkout the others share.
    cli.setMarketplaces(entry);
    testing::writeFixtureFile(checkout() / "plugins/brightloom/README.md", "changed\n");
    cli.setPlugins(testing::offeredPlugins());
    EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::sourceConflict) << "checkout not matching the pins";
}

TEST_F(MarketplaceInspectionTest, TheMarketplaceMustOfferExactlyThePinnedVersion) {
    makeHome();
    testing::writeRelease(checkout());
    cli.setMarketplaces(testing::marketplaceList(checkout()));
    std::string other = testing::offeredPlugins();
    other.replace(other.find("0.6.29"), 6, "0.6.30");
    for (const std::string& plugins : {other, std::string(R"({"installed":[],"available":[]})")}) {
        cli.setPlugins(plugins);
        EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::unavailable) << plugins;
    }
}

TEST_F(MarketplaceInspectionTest, AnAddThatFailedAfterItsLaunchStaysUnconfirmedUntilAnInstallVerifiesIt) {
    makeHome();
    cli.setPlugins(testing::offeredPlugins());
    testing::writeFixtureFile(cli.state / "add-fails", "");
    EXPECT_EQ(inspectNow(Action::install).state.kind, Kind::unconfirmed);
    // The add was launched, so it may have changed the Codex home even though it failed; the
    // receipt stays for that reason.
    const auto pending = receipt();
    ASSERT_TRUE(pending.has_value());
    struct stat status {};
    ::stat(codexHome.c_str(), &status);
    // The home's path, device and inode and the pinned revision all go into the receipt, which
    // ties it to this very folder and release and not just to a path.
    EXPECT_EQ(pending->source, receiptIdentity(codexHome, status.st_dev, status.st_ino, testing::kFixtureRevision));

    EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::unconfirmed);
    EXPECT_EQ(receipt(), pending) << "a read never confirms";
    fs::remove(cli.state / "add-fails");
    const auto install = inspectNow(Action::install);
    EXPECT_EQ(install.state.kind, Kind::confirmationRequired);
    EXPECT_FALSE(receipt().has_value());
}

TEST_F(MarketplaceInspectionTest, AnAddThatTimesOutLeavesItsReceiptAndEndsTheChild) {
    makeHome();
    testing::writeFixtureFile(cli.state / "add-hangs", "");
    // Only the add command's time runs out at once.
    struct AddTimesOut final : platform::ProcessRunner {
        platform::ProcessRunner& usual;
        testing::SteppingClock steppingClock{std::chrono::seconds(10)};
        platform::SystemProcessRunner deadlineRunner{steppingClock};
        explicit AddTimesOut(platform::ProcessRunner& runner) : usual(runner) {}
        platform::ProcessResult run(const platform::ProcessRequest& request, std::stop_token stop) override {
            // The subcommand is the third argument: plugin marketplace add has add at index 2,
            // while plugin list has --marketplace there. The size check comes first, as shorter
            // requests would be read past their end.
            const bool add = request.arguments.size() > 2 && request.arguments[2] == "add";
            return (add ? deadlineRunner : usual).run(request, stop);
        }
    } timing(runner);
    const auto settings = environment(timing);
    EXPECT_EQ(inspect(folder / "desktop", Action::install, settings).state.kind, Kind::unconfirmed);
    EXPECT_TRUE(receipt().has_value());
}

TEST_F(MarketplaceInspectionTest, AStepBeforeTheAddFailingRemovesTheReceiptAgain) {
    makeHome();
    // The application reads as changed after the snapshots before the receipt.
    host.changesAfter = 2;
    // The third snapshot differs and stops the install after its receipt is written but before the
    // add is launched. Nothing can have been registered, so the state is installFailed, not
    // unconfirmed, and the receipt goes.
    EXPECT_EQ(inspectNow(Action::install).state.kind, Kind::installFailed);
    EXPECT_FALSE(receipt().has_value());
    EXPECT_EQ(cli.calls().find("marketplace add"), std::string::npos);
}

TEST_F(MarketplaceInspectionTest, AnUnsafeCodexHomeEndsInTheFailureHandling) {
    makeHome(0770);
    ASSERT_EQ(::chown(codexHome.c_str(), static_cast<uid_t>(-1), 65534), 0);
    EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::unavailable);
    EXPECT_EQ(inspectNow(Action::install).state.kind, Kind::installFailed);
    // The receipt's source is made up and does not describe this home, yet its presence is enough
    // to turn the failure from unavailable into unconfirmed.
    Receipt::replace(std::nullopt, Receipt(std::string(64, 'a')), Receipt::Scope::stable, folder / "support");
    EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::unconfirmed);
    EXPECT_EQ(cli.calls(), "");
}

TEST_F(MarketplaceInspectionTest, ACommandThatExitsNonZeroAfterValidOutputIsAFailure) {
    makeHome();
    testing::writeScript(cli.executable, "echo '{\"marketplaces\":[]}'; exit 1\n");
    EXPECT_EQ(inspectNow(Action::read).state.kind, Kind::unavailable);
}

TEST_F(MarketplaceInspectionTest, ASecondInspectionWhileOneRunsIsUnconfirmedAtOnce) {
    makeHome();
    testing::writeFixtureFile(cli.state / "list-waits", "");
    // The second inspection's host is copied before the first one runs, which
    // counts its snapshots on its own thread.
    FakeHost second = host;
    Observation first;
    std::thread running([&] { first = inspectNow(Action::read); });
    // A logged call shows that the first inspection has reached its command and is held there. The
    // wait is bounded at 1000 rounds of 5 ms, about 5 s, so a call that never comes cannot keep
    // the loop going forever.
    for (int attempt = 0; attempt < 1000 && cli.calls().empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const InspectionEnvironment other{folder / "home", codexHome, folder / "support", release, &runner, &second, {}};
    // The first inspection is still held by list-waits, so this call has to return without waiting
    // for it.
    EXPECT_EQ(inspect(folder / "desktop", Action::read, other).state.kind, Kind::unconfirmed);
    // list-go has to be written before join, which would otherwise wait for a thread that is
    // itself waiting. That thread writes first, so the test reads it after join.
    testing::writeFixtureFile(cli.state / "list-go", "");
    running.join();
    EXPECT_EQ(first.state.kind, Kind::ready);
}

} // namespace
} // namespace tessory::app::CalvessaMarketplace
