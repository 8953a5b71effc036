// Links are opened only for the genuine, unchanged application and, for a
// plugin page, only when its checkout is the verified release; the
// application itself gets the link as one argument.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/marketplace/MarketplaceReleaseFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/catalog/CodexLinkOpening.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Code = CodexLinkRefused::Case;

// Answers the questions about the host application from two fields a test can change, without
// looking at the disk. Each check can so be made to fail by itself.
class StaticHost final : public CalvessaMarketplace::HostVerifier {
public:
    bool verified = true;
    DesktopBundleQualification::Generation current{{"", {}}};
    std::optional<DesktopApplicationResolver::Application> application(const fs::path& host) override {
        DesktopApplicationResolver::Application found;
        found.bundleURL = host;
        // The tests write their script to this same name inside the host folder, which makes that
        // script the program to be started.
        found.executableURL = host / "codex-desktop";
        return found;
    }
    bool identityVerified(const DesktopApplicationResolver::Application&) override { return verified; }
    std::optional<DesktopBundleQualification::Generation> generation(const fs::path&) override { return current; }
};

class CodexLinkOpeningTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"codex-link", testing::Backing::privateChain};
    // The order of these members matters: the root is built from the folder, and the release is
    // written under the root while its pins are taken.
    fs::path root = folder / "home/.codex/marketplaces/calvessa";
    CalvessaMarketplace::ReleasePins release = testing::writeRelease(root);
    StaticHost host;
    // What was seen earlier. It starts equal to the host's `current`, so the application counts as
    // unchanged until a test alters one of them.
    DesktopBundleQualification::Generation seen{{"", {}}};

    // Gives the case of the refusal, or nothing when the link is accepted. An exception of another
    // type is not caught and fails the test.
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
    // The faults are added one after another and never undone, so each step also shows which check
    // comes before the others.
    const std::string page = CalvessaMarketplace::pluginPageLink((root / ".agents/plugins/marketplace.json").native());
    EXPECT_EQ(refusalOf(page), std::nullopt);
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), std::nullopt) << "no query: no checkout check";
    // The checkout is still intact here. Only the place of the catalogue file within it is wrong,
    // and that is enough for a refusal.
    EXPECT_EQ(refusalOf(CalvessaMarketplace::pluginPageLink((root / "plugins/marketplace.json").native())),
              Code::checkoutMismatch);
    EXPECT_EQ(refusalOf(CalvessaMarketplace::pluginPageLink("relative/.agents/plugins/marketplace.json")),
              Code::checkoutMismatch);

    // The link is the one accepted above; only a file of the checkout differs from the release's
    // pins now.
    testing::writeFixtureFile(root / "plugins/brightloom/README.md", "tampered\n");
    EXPECT_EQ(refusalOf(page), Code::checkoutMismatch);

    // An extra entry makes the earlier generation differ from the current one. The management link
    // is used because it needs no checkout, so the changed file above cannot be the cause.
    seen.emplace("bin", DesktopBundleQualification::Node{});
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), Code::applicationChanged);
    // The generation still differs, yet the refusal names the configuration: the identity is
    // checked before the generation.
    host.verified = false;
    EXPECT_EQ(refusalOf(CalvessaMarketplace::nativeManagementLink()), Code::unsupportedConfiguration);
}

// The link goes to the verified application's own executable, as its one
// argument, and to no handler the desktop would pick for its scheme.
TEST_F(CodexLinkOpeningTest, TheApplicationItselfGetsTheLinkAsItsOnlyArgument) {
    const fs::path log = folder / "opened.log";
    const fs::path handled = folder / "handler.log";
    const fs::path application = folder / "desktop/codex-desktop";
    CodexLinkOpener opener;
    // A desktop URL handler on the path, which must never be asked.
    testing::writeScript(folder / "bin/xdg-open", "echo called > '" + handled.native() + "'\n");
    // The fake handler's folder comes first, so a lookup of xdg-open by name would find it and
    // leave a trace in its log.
    opener.environment = {{"PATH", (folder / "bin").native() + ":/usr/bin:/bin"}};
    // printf repeats its format for each argument, so the log holds the number of arguments and
    // then each of them, closed by a bar. A link split in two would begin with "2|".
    testing::writeScript(application, "printf '%s|' \"$#\" \"$@\" > '" + log.native() + "'\n");
    // Spaces, a semicolon and a command substitution would be split or run if the link passed
    // through a shell. The log must show them unchanged.
    const std::string link = CalvessaMarketplace::nativeManagementLink() + "; touch /nonexistent $(id)";
    openVerifiedCodexLink(folder / "desktop", link, seen, host, release, opener);
    EXPECT_EQ(testing::readFixtureFile(log), "1|" + link + "|");
    EXPECT_FALSE(fs::exists(handled)) << "no other handler stood in for the application";

    // The application starts but ends at once with status 4, which must be reported as a failed
    // opening.
    testing::writeScript(application, "exit 4\n");
    try {
        openVerifiedCodexLink(folder / "desktop", link, seen, host, release, opener);
        ADD_FAILURE() << "an application that failed at once was taken as success";
    } catch (const CodexLinkRefused& error) {
        EXPECT_EQ(error.errorCase(), Code::openFailed);
    }

    // Nothing is started for an application that is not the publisher's.
    fs::remove(log);
    testing::writeScript(application, "printf x > '" + log.native() + "'\n");
    host.verified = false;
    EXPECT_THROW(openVerifiedCodexLink(folder / "desktop", link, seen, host, release, opener), CodexLinkRefused);
    EXPECT_FALSE(fs::exists(log));
}

} // namespace
} // namespace tessory::app
