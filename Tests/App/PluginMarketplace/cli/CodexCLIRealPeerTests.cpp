// The inventory and the version probe against the Codex command line from
// npm, offline: the package laid out as a global npm installation in a private
// prefix (outside /tmp, as is the home the children get), and the package as
// installed for the tests standing in for a desktop application's copy.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"

#include <gtest/gtest.h>

#ifdef TESSORY_CODEX_CLI

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPeerVersion = "0.177.3";

// <prefix>/lib/node_modules/@openai/codex with the peer's own script and
// manifest, its binary package linked beside it, bin/codex and bin/node as
// npm would link them, and a stand-in npm inside the prefix.
fs::path layOutGlobalInstall(const fs::path& prefix) {
    const fs::path package = fs::path(TESSORY_CODEX_CLI).parent_path().parent_path();
    const fs::path modules = prefix / "lib/node_modules/@openai";
    fs::create_directories(modules / "codex/bin");
    fs::copy_file(package / "package.json", modules / "codex/package.json");
    fs::copy_file(package / "bin/codex.js", modules / "codex/bin/codex.js");
    for (const auto& sibling : fs::directory_iterator(package.parent_path())) {
        if (sibling.path().filename().native().starts_with("codex-linux-")) {
            fs::create_directory_symlink(sibling.path(), modules / sibling.path().filename());
        }
    }
    testing::writeLink(prefix / "bin/codex", "../lib/node_modules/@openai/codex/bin/codex.js");
    testing::writeLink(prefix / "bin/node", TESSORY_NODE);
    testing::writeScript(prefix / "lib/node_modules/npm/bin/npm-cli.js", "exit 0\n");
    testing::writeLink(prefix / "bin/npm", "../lib/node_modules/npm/bin/npm-cli.js");
    return prefix / "bin";
}

TEST(CodexCLIRealPeerTest, TheNpmPackageIsFoundClassifiedAndProbed) {
    testing::TemporaryDirectory folder{"codex-cli-peer", testing::Backing::privateChain};
    const fs::path home = folder / "home";
    fs::create_directories(home);
    const fs::path bin = layOutGlobalInstall(folder / "prefix");
    testing::CodexCLIServiceFixture fixture;

    const auto inventory = fixture.service(home, {bin, bin}, fs::path(TESSORY_CODEX_CLI)).inspect();

    ASSERT_EQ(inventory.independent.size(), 1u);
    const auto& npm = inventory.independent.front();
    EXPECT_EQ(npm.channel, CodexCLIUpdateService::Channel::npm);
    EXPECT_EQ(npm.version, kPeerVersion);
    EXPECT_EQ(npm.entry, bin / "codex");
    EXPECT_EQ(npm.prefix, fs::canonical(folder / "prefix"));
    EXPECT_TRUE(npm.managerIdentity.has_value());
    EXPECT_TRUE(npm.canUpgrade());

    ASSERT_TRUE(inventory.bundled.has_value());
    EXPECT_EQ(inventory.bundled->version, kPeerVersion);
    EXPECT_EQ(inventory.bundled->channel, CodexCLIUpdateService::Channel::other);
    // Nothing of the peer's reached the folders of the machine.
    EXPECT_FALSE(fs::exists(folder / "prefix/lib/node_modules/@openai/codex/node_modules"));
}

} // namespace
} // namespace tessory::app

#endif
