// Links are opened only for the genuine, unchanged application and, for a
// plugin page, only when its checkout is the verified release; the opener
// gets the link as one argument.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/marketplace/MarketplaceReleaseFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/catalog/CodexLinkOpening.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Code = CodexLinkRefused::Case;

class StaticHost final : public CalvessaMarketplace::HostVerifier {
public:
    bool verified = true;
    DesktopBundleQualification::Generation current{{"", {}}};
    std::optional<DesktopApplicationResolver::Application> application(const fs::path& host) override {
        DesktopApplicationResolver::Application found;
        found.bundleURL = host;
        return found;
    }
    bool identityVerified(const DesktopApplicationResolver::Application&) override { return verified; }
    std::optional<DesktopBundleQualification::Generation> generation(const fs::path&) override { return current; }
};

class CodexLinkOpeningTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"codex-link", testing::Backing::privateChain};
    fs::path root = folder / "home/.codex/marketplaces/calvessa";
    CalvessaMarketplace::ReleasePins release = testing::writeRelease(root);
    StaticHost host;
    DesktopBundleQualification::Generation seen{{"", {}}};

    std::optional<Code> refusalOf(const std::string& link) {
        try {
            verifyCodexLink(folder / "desktop", link, seen, host, release);
        } catch (const CodexLinkRefused& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST_F(CodexLinkOpeningTest, EachCheckRefusesItsOwnFault) {
    const std::string page = CalvessaMarketplace::pluginPageLink((root / ".agents/plugins/marketplace.json").native());
    EXPECT_EQ(refusalOf(page), std::nullopt);
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), std::nullopt) << "no query: no checkout check";
    EXPECT_EQ(refusalOf(CalvessaMarketplace::pluginPageLink((root / "plugins/marketplace.json").native())),
              Code::checkoutMismatch);
    EXPECT_EQ(refusalOf(CalvessaMarketplace::pluginPageLink("relative/.agents/plugins/marketplace.json")),
              Code::checkoutMismatch);

    testing::writeFixtureFile(root / "plugins/brightloom/README.md", "tampered\n");
    EXPECT_EQ(refusalOf(page), Code::checkoutMismatch);

    seen.emplace("bin", DesktopBundleQualification::Node{});
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), Code::applicationChanged);
    host.verified = false;
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), Code::unsupportedConfiguration);
}

TEST_F(CodexLinkOpeningTest, TheOpenerGetsTheLinkAsItsOnlyArgument) {
    const fs::path log = folder / "opened.log";
    CodexLinkOpener opener;
    opener.executable = folder / "bin/xdg-open";
    opener.environment = {{"PATH", "/usr/bin:/bin"}};
    testing::writeScript(opener.executable, "printf '%s|' \"$#\" \"$@\" > '" + log.native() + "'\n");
    platform::SystemClock clock;
    platform::SystemProcessRunner runner(clock);
    const std::string link = CalvessaMarketplace::nativeManagementLink() + "; touch /nonexistent $(id)";
    openVerifiedCodexLink(folder / "desktop", link, seen, host, release, runner, opener);
    EXPECT_EQ(testing::readFixtureFile(log), "1|" + link + "|");

    testing::writeScript(opener.executable, "exit 4\n");
    try {
        openVerifiedCodexLink(folder / "desktop", link, seen, host, release, runner, opener);
        ADD_FAILURE() << "a failing opener was taken as success";
    } catch (const CodexLinkRefused& error) {
        EXPECT_EQ(error.errorCase(), Code::openFailed);
    }
}

} // namespace
} // namespace tessory::app
