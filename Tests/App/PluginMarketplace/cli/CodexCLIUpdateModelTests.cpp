// The update model on the manual runtime over fake installations and a
// scripted registry: the check's throttle and verdicts, and the upgrade.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/cli/CodexCLIPrefixFixtures.hpp"
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/cli/CodexCLIUpdateModel.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = CodexCLIUpdateModel::Phase;
using UpdateModelKind = Phase::Kind;
using testing::FakeNpmPrefix;

// Shared setup for driving the model by hand: tasks run when a test calls `rt.runUntilIdle()`, and
// time passes when it advances the scheduler. That lets a test look at the phase between starting
// an operation and finishing it.
class CodexCLIUpdateModelTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"codex-cli-model"};
    testing::CodexCLIServiceFixture fixture;
    platform::ManualTaskRuntime rt;
    // The version the scripted registry reports. Tests change it to move the registry on.
    std::string published = "0.47.0";
    std::shared_ptr<CodexCLIUpdateModel> model;

    void SetUp() override {
        // Reads `published` through `this` at each request, so a new value takes effect at once,
        // even for a model that already exists.
        fixture.http->answer = [this](const platform::HttpRequest& request) {
            return testing::jsonReply(request, R"({"name":"@openai/codex","version":")" + published + R"("})");
        };
    }
    // Replaces any earlier model, while the HTTP client stays the same. Its request log therefore
    // keeps growing across models, and tests that build several compare counts rather than totals.
    void makeModel(std::vector<fs::path> folders, std::optional<fs::path> bundled = std::nullopt) {
        model = CodexCLIUpdateModel::create(rt.runtime, rt.clock,
                                            fixture.service(folder / "home", std::move(folders), std::move(bundled)), {});
    }
    // `check` only starts the work, so the runtime has to be drained before the phase is a verdict
    // instead of `checking`. Forced by default, so that repeated calls in a test are not held back
    // by the throttle.
    Phase checked(bool force = true) {
        model->check(force);
        rt.runUntilIdle();
        return model->phase();
    }
};

TEST_F(CodexCLIUpdateModelTest, AutomaticChecksRunOncePerFifteenMinutes) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.47.0");
    makeModel({npm.bin()});
    model->check(false);
    EXPECT_EQ(model->phase().kind, UpdateModelKind::checking);
    // Even a forced check does not start a second run while one is in progress, so the log holds
    // one request after both calls.
    model->check(true);
    rt.runUntilIdle();
    EXPECT_EQ(fixture.http->requests().size(), 1u) << "a check while checking is ignored";
    EXPECT_EQ(model->phase().kind, UpdateModelKind::idle);

    // Ten minutes after the first check the automatic one is skipped: the phase stays idle and the
    // count stays at 1.
    rt.scheduler.advance(10min);
    EXPECT_EQ(checked(false).kind, UpdateModelKind::idle);
    EXPECT_EQ(fixture.http->requests().size(), 1u);
    // Together with the ten above this makes exactly fifteen minutes, which is already enough for
    // a new request.
    rt.scheduler.advance(5min);
    checked(false);
    EXPECT_EQ(fixture.http->requests().size(), 2u);
    // No time has passed since the last check, so it is the force flag alone that gets the third
    // request through.
    checked(true);
    EXPECT_EQ(fixture.http->requests().size(), 3u);
}

TEST_F(CodexCLIUpdateModelTest, TheCheckDecidesFromTheFreshInventory) {
    struct Case {
        const char* name;
        // Gets a folder of its own for the row, creates the installations there and returns the
        // folders to search.
        std::function<std::vector<fs::path>(const fs::path&)> make;
        std::string published;
        Phase expected;
        // Requests made by this row's check alone; 0 means that the local inventory settled it.
        std::size_t requests;
    };
    const Case cases[] = {
        {"nothing installed", [](const fs::path&) { return std::vector<fs::path>{}; }, "0.47.0", Phase::of(UpdateModelKind::idle), 0},
        {"two standalone installations",
         [](const fs::path& root) {
             return std::vector{FakeNpmPrefix::make(root / "a", "0.46.0").bin(),
                                FakeNpmPrefix::make(root / "b", "0.46.0").bin()};
         },
         "0.47.0", Phase::of(UpdateModelKind::idle), 0},
        {"unreadable npm version",
         [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.46.0", "exit 1\n").bin()}; },
         "0.47.0", Phase::failed(CodexCLIFailure::localVersionUnavailable), 0},
        {"pre-release installed",
         [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.46.0-alpha.2").bin()}; }, "0.47.0",
         Phase::of(UpdateModelKind::idle), 0},
        {"at the latest version", [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.47.0").bin()}; },
         "0.47.0", Phase::of(UpdateModelKind::idle), 1},
        {"newer than published", [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.48.0").bin()}; },
         "0.47.0", Phase::of(UpdateModelKind::idle), 1},
        {"older", [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.46.0").bin()}; }, "0.47.0",
         Phase::available(CodexCLIVersion(0, 47, 0), true), 1},
        {"registry answer unusable",
         [](const fs::path& root) { return std::vector{FakeNpmPrefix::make(root, "0.46.0").bin()}; }, "latest",
         Phase::failed(CodexCLIFailure::unavailable), 1},
    };
    for (const Case& item : cases) {
        // The log is shared by all rows, so only the difference belongs to this one.
        const auto before = fixture.http->requests().size();
        published = item.published;
        makeModel(item.make(folder / item.name));
        EXPECT_EQ(checked(), item.expected) << item.name;
        EXPECT_EQ(fixture.http->requests().size() - before, item.requests) << item.name;
    }
}

// The desktop copy reports 0.9.0, far below the published 0.47.0, and still no update is offered:
// it is listed in the inventory as `bundled` but does not take part in the comparison.
TEST_F(CodexCLIUpdateModelTest, OnlyTheDesktopCopyLeavesTheModelIdleWithItsEntry) {
    const fs::path desktop = folder / "desktop/codex";
    testing::writeScript(desktop, "echo codex-cli 0.9.0\n");
    makeModel({}, desktop);
    EXPECT_EQ(checked(), Phase::of(UpdateModelKind::idle));
    // Has to stop the test on failure, because the next line dereferences `bundled`.
    ASSERT_TRUE(model->inventory()->bundled.has_value());
    EXPECT_EQ(model->inventory()->bundled->version, "0.9.0");
}

TEST_F(CodexCLIUpdateModelTest, AnUnreadableVersionOfAnOtherInstallationCountsOnlyWhenReadBefore) {
    const fs::path bin = folder / "plain/bin";
    testing::writeScript(bin / "codex", "echo codex-cli 0.47.0\n");
    makeModel({bin});
    EXPECT_EQ(checked(), Phase::of(UpdateModelKind::idle)) << "never read";

    // Read once as an npm installation; then npm's manifest disagrees, so the
    // same unchanged executable falls back to `other` without a version.
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.47.0");
    // The good reading has to come from this same model, since the next check falls back on what
    // it remembers.
    makeModel({npm.bin()});
    ASSERT_EQ(checked(), Phase::of(UpdateModelKind::idle));
    // The manifest now says 0.48.0 while the executable is still the one read as 0.47.0, so the
    // two no longer agree.
    npm.setManifestVersion("0.48.0");
    EXPECT_EQ(checked(), Phase::failed(CodexCLIFailure::localVersionUnavailable));
    EXPECT_EQ(model->inventory()->independent.front().channel, CodexCLIUpdateService::Channel::other);
    // The remembered 0.47.0 is kept beside the failure; the manifest's 0.48.0 is not taken over.
    EXPECT_EQ(model->inventory()->independent.front().version, "0.47.0");
}

TEST_F(CodexCLIUpdateModelTest, AnOfferedUpgradeRunsAndPublishesTheVerifiedInstallation) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    const fs::path desktop = folder / "desktop/codex";
    testing::writeScript(desktop, "echo codex-cli 0.9.0\n");
    makeModel({npm.bin()}, desktop);
    ASSERT_EQ(checked(), Phase::available(CodexCLIVersion(0, 47, 0), true));
    // Starts the upgrade only. The phase is already `upgrading` here, and the commands run once
    // the runtime is drained.
    model->upgrade();
    EXPECT_EQ(model->phase().kind, UpdateModelKind::upgrading);
    rt.runUntilIdle();
    EXPECT_EQ(model->phase().kind, UpdateModelKind::updated);
    ASSERT_EQ(model->inventory()->independent.size(), 1u);
    EXPECT_EQ(model->inventory()->independent.front().version, "0.47.0");
    // The inventory published after the upgrade still carries the desktop copy, which the upgrade
    // did not concern.
    EXPECT_EQ(model->inventory()->bundled->entry, desktop);
}

// The upgrade asks the registry again instead of relying on the earlier check. The offer was for
// 0.47.0 but the answer is now 0.48.0, so it installs neither and asks for a new check through
// `sourceChanged`.
TEST_F(CodexCLIUpdateModelTest, AVersionThatMovedOnFailsTheUpgradeAndRereadsTheInventory) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    makeModel({npm.bin()});
    ASSERT_EQ(checked(), Phase::available(CodexCLIVersion(0, 47, 0), true));
    published = "0.48.0";
    model->upgrade();
    rt.runUntilIdle();
    EXPECT_EQ(model->phase(), Phase::failed(CodexCLIFailure::sourceChanged));
    EXPECT_EQ(model->inventory()->independent.front().version, "0.46.0");
    EXPECT_FALSE(fs::exists(npm.npmLog())) << "nothing downloaded";
}

TEST_F(CodexCLIUpdateModelTest, UpgradeDoesNothingUnlessAnInstallableVersionIsOffered) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.47.0");
    makeModel({npm.bin()});
    // No check has run yet, so there is no offer. The phase is compared without draining the
    // runtime, which shows that `upgrading` was not even entered.
    model->upgrade();
    EXPECT_EQ(model->phase(), Phase::of(UpdateModelKind::idle));
    // After this check the installed 0.47.0 equals the published one, so the second call has
    // nothing to install either.
    checked();
    model->upgrade();
    rt.runUntilIdle();
    EXPECT_EQ(model->phase(), Phase::of(UpdateModelKind::idle));
    EXPECT_FALSE(fs::exists(npm.npmLog()));
}

} // namespace
} // namespace tessory::app
