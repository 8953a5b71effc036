// The inventory against fake installations in temporary prefixes: where it
// looks, how each installation is classified, when a version is believed, and
// how versions carry over a failed probe.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/cli/CodexCLIPrefixFixtures.hpp"
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Channel = CodexCLIUpdateService::Channel;
using testing::FakeHomebrewPrefix;
using testing::FakeNpmPrefix;
using testing::writeLink;
using testing::writeScript;

// Builds installations under a temporary folder and inspects them through services from one shared
// fixture. Tests change the files, or the fixture's clock, between inspections to alter the
// outcome.
class CodexCLIInventoryTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"codex-cli-inventory"};
    testing::CodexCLIServiceFixture fixture;

    CodexCLIUpdateService::Inventory inventoryOf(std::vector<fs::path> folders,
                                                 std::optional<fs::path> bundled = std::nullopt) {
        return fixture.service(folder / "home", std::move(folders), std::move(bundled)).inspect();
    }
    // For folders expected to hold exactly one installation. EXPECT does not stop the function, so
    // an empty inventory yields a default installation, because `front()` on an empty list would
    // be undefined; the caller's own checks then fail by name.
    CodexCLIUpdateService::Installation onlyInstallation(const fs::path& bin) {
        const auto inventory = inventoryOf({bin});
        EXPECT_EQ(inventory.independent.size(), 1u);
        return inventory.independent.empty() ? CodexCLIUpdateService::Installation{} : inventory.independent.front();
    }
};

// Each part has one to five digits and no leading zero: 99999 passes, 123456 is too long, and 0 is
// fine where 00 and 02 are not. Nothing may surround the three numbers, not even a space.
TEST(CodexCLIVersionTest, AcceptsOnlyThreePlainNumbers) {
    const std::pair<const char*, bool> cases[] = {
        {"0.46.0", true},   {"0.0.0", true},    {"99999.1.2", true}, {"00.1.2", false},   {"1.2", false},
        {"1.2.3.4", false}, {"1..2", false},    {"123456.0.0", false}, {" 1.2.3", false}, {"v1.2.3", false},
        {"1.2.3-rc.1", false}, {"1.2.3+4", false}, {"", false},      {"1.2.", false},    {"1.02.3", false},
    };
    for (const auto& [text, accepted] : cases) {
        const auto version = CodexCLIVersion::parse(text);
        EXPECT_EQ(version.has_value(), accepted) << text;
        // EXPECT lets the loop go on after a mismatch, so the value is touched only when there is
        // one.
        if (version) {
            EXPECT_EQ(version->description(), text);
        }
    }
    // Numbers are compared, not text: as text, 0.10.0 would sort before 0.9.0.
    EXPECT_LT(*CodexCLIVersion::parse("0.9.0"), *CodexCLIVersion::parse("0.10.0"));
    EXPECT_LT(*CodexCLIVersion::parse("0.10.0"), *CodexCLIVersion::parse("1.0.0"));
}

// The answer must be the name `codex-cli` and one token, with whitespace allowed around and
// between them. The token may have up to 48 characters, so 48 ones pass and 49 do not. It is
// looser than `CodexCLIVersion`: a pre-release or a bare number is a token without being a version
// of three numbers.
TEST(CodexCLIVersionTokenTest, TakesTheTokenOnlyFromAnExactAnswer) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"codex-cli 0.46.0\n", "0.46.0"},
        {"  codex-cli\t0.46.0-alpha.2\r\n", "0.46.0-alpha.2"},
        {"codex-cli 0.46.0 extra", std::nullopt},
        {"codex 0.46.0", std::nullopt},
        {"codex-cli " + std::string(49, '1'), std::nullopt},
        {"codex-cli " + std::string(48, '1'), std::string(48, '1')},
        {"codex-cli 0_46", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, expected] : cases) EXPECT_EQ(codexCLIVersionToken(output), expected) << output;
}

// Empty and relative entries of the path are dropped, and the order of the rest is kept.
// Duplicates stay: `/opt/homebrew/bin` appears once from the path and once as a well-known folder,
// and it is the inspection that skips executables it has already seen. Two folders from the path
// and six well-known ones make eight; without a path the six remain.
TEST(CodexCLISearchFoldersTest, PathFoldersComeFirstThenTheWellKnownOnes) {
    const auto folders =
        CodexCLIUpdateService::searchDirectoriesFor("/h", std::string_view(":/usr/bin::relative/bin:/opt/homebrew/bin"));
    const std::vector<fs::path> expected{"/usr/bin",
                                         "/opt/homebrew/bin",
                                         "/h/.local/bin",
                                         "/h/.cargo/bin",
                                         "/h/.local/share/mise/installs/node/lts/bin",
                                         "/opt/homebrew/bin",
                                         "/home/linuxbrew/.linuxbrew/bin",
                                         "/usr/local/bin"};
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(CodexCLIUpdateService::searchDirectoriesFor("/h", std::nullopt).size(), 6u);
}

TEST_F(CodexCLIInventoryTest, ClassifiesEachLayoutByItsPackageManagersOwnRecords) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& root)> make; // returns the bin folder to search
        Channel channel;
        std::optional<std::string> version;
        // Whether the installation has a prefix, a manager and the manager's identity. The three
        // are expected together or not at all.
        bool managed;
        // Time limits pass at once (ten seconds of uptime per reading).
        bool deadlineClock = false;
    };
    // A channel is granted when the layout, the manager's records and the probe all fit. The cases
    // that break one of these fall back to `other` and lose their version too, even though the
    // executable still prints one. A probe that gives no answer contradicts nothing, so it costs
    // the version but not the channel.
    const Case cases[] = {
        {"global npm", [](const fs::path& root) { return FakeNpmPrefix::make(root / "npm", "0.46.0").bin(); },
         Channel::npm, "0.46.0", true},
        {"npm under mise",
         [](const fs::path& root) {
             // The same layout as a global npm installation; the location below mise's installs
             // folder is what turns the channel into `mise`.
             return FakeNpmPrefix::make(root / ".local/share/mise/installs/node/22.1.0", "0.46.0").bin();
         },
         Channel::mise, "0.46.0", true},
        {"manifest disagrees with the probe",
         [](const fs::path& root) {
             auto fake = FakeNpmPrefix::make(root / "npm", "0.46.0");
             // The probe still prints 0.46.0, so the manifest and the program now contradict each
             // other.
             fake.setManifestVersion("0.47.0");
             return fake.bin();
         },
         Channel::other, std::nullopt, false},
        {"manifest of another package",
         [](const fs::path& root) {
             auto fake = FakeNpmPrefix::make(root / "npm", "0.46.0");
             // Version and bin entry still fit; the package name alone makes the record unusable.
             testing::writeFixtureFile(fake.manifest(), R"({"name":"other","version":"0.46.0","bin":{"codex":"bin/codex.js"}})");
             return fake.bin();
         },
         Channel::other, std::nullopt, false},
        {"probe that hangs keeps the channel",
         [](const fs::path& root) { return FakeNpmPrefix::make(root / "npm", "0.46.0", "exec sleep 1000\n").bin(); },
         Channel::npm, std::nullopt, true, true},
        {"probe with a pre-release",
         [](const fs::path& root) {
             // The whole token is kept as the version, although `CodexCLIVersion` would refuse to
             // parse a pre-release.
             return FakeNpmPrefix::make(root / "npm", "0.46.0-alpha.2").bin();
         },
         Channel::npm, "0.46.0-alpha.2", true},
        {"npm outside the prefix",
         [](const fs::path& root) {
             auto fake = FakeNpmPrefix::make(root / "npm", "0.46.0");
             fs::remove(fake.bin() / "npm");
             writeScript(root / "elsewhere/npm", "exit 0\n");
             // The npm beside the command line now resolves to a file outside the prefix, so it
             // does not count as the manager of this installation.
             writeLink(fake.bin() / "npm", root / "elsewhere/npm");
             return fake.bin();
         },
         Channel::other, std::nullopt, false},
        {"no node beside npm",
         [](const fs::path& root) {
             auto fake = FakeNpmPrefix::make(root / "npm", "0.46.0");
             // The npm link and the manifest are intact, but without a node in the same folder the
             // installation is not treated as managed.
             fs::remove(fake.bin() / "node");
             return fake.bin();
         },
         Channel::other, std::nullopt, false},
        {"homebrew cask", [](const fs::path& root) { return FakeHomebrewPrefix::make(root / "brew", "0.46.0").bin(); },
         Channel::homebrew, "0.46.0", true},
        {"cask receipt from another tap",
         [](const fs::path& root) { return FakeHomebrewPrefix::make(root / "brew", "0.46.0", "someone/tap").bin(); },
         Channel::other, std::nullopt, false},
        {"cask binary directly in the version folder",
         [](const fs::path& root) {
             // The version folder holds the binary without the `bin` folder the cask fixture uses,
             // and there is neither a receipt nor a brew program here.
             writeScript(root / "brew/Caskroom/codex/0.46.0/codex-x86_64-unknown-linux-musl", "echo codex-cli 0.46.0\n");
             writeLink(root / "brew/bin/codex", "../Caskroom/codex/0.46.0/codex-x86_64-unknown-linux-musl");
             return root / "brew/bin";
         },
         Channel::other, std::nullopt, false},
        {"plain executable", [](const fs::path& root) {
             // The executable answers the probe, yet no version is expected: an independent
             // installation without a recognised manager reports none. The desktop copy in the
             // next test differs, being `other` with a version.
             writeScript(root / "plain/bin/codex", "echo codex-cli 0.46.0\n");
             return root / "plain/bin";
         },
         Channel::other, std::nullopt, false},
    };
    for (const Case& item : cases) {
        // A folder for each case keeps the installations apart. The names contain spaces, so paths
        // with spaces are exercised as well.
        const fs::path root = folder / item.name;
        const fs::path bin = item.make(root);
        // Ten seconds pass with each reading of this clock, so the hanging probe reaches its time
        // limit without a real wait. Its script uses `exec`, which makes `sleep` replace the
        // shell, so ending that process leaves no child behind.
        testing::SteppingClock steppingClock{std::chrono::seconds(10)};
        fixture.clock = item.deadlineClock ? &steppingClock : nullptr;
        const auto installation = onlyInstallation(bin);
        // The clock lives for one turn of the loop, and the fixture must not keep a pointer to it
        // beyond that.
        fixture.clock = nullptr;
        EXPECT_EQ(installation.channel, item.channel) << item.name;
        EXPECT_EQ(installation.version, item.version) << item.name;
        EXPECT_EQ(installation.entry, bin / "codex") << item.name;
        // The entry is the path as found in the searched folder, the executable is the file it
        // finally leads to. For the managed layouts the two differ, since `codex` is a link there.
        EXPECT_EQ(installation.executable, fs::canonical(bin / "codex")) << item.name;
        EXPECT_TRUE(installation.executableIdentity.has_value()) << item.name;
        EXPECT_EQ(installation.prefix.has_value(), item.managed) << item.name;
        EXPECT_EQ(installation.manager.has_value(), item.managed) << item.name;
        EXPECT_EQ(installation.managerIdentity.has_value(), item.managed) << item.name;
    }
}

TEST_F(CodexCLIInventoryTest, SkipsShimsApplicationCopiesAndExecutablesAlreadySeen) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    writeScript(folder / "mise/bin/mise", "exit 0\n");
    // A `codex` that resolves to the mise program itself is a shim and not an installation.
    writeLink(folder / "shim/codex", folder / "mise/bin/mise");
    writeScript(folder / "Apps/Other.app/Contents/Resources/codex", "echo codex-cli 1.0.0\n");
    writeLink(folder / "app-link/codex", folder / "Apps/Other.app/Contents/Resources/codex");
    // Leads to the executable that the npm folder also offers. That folder is searched first, so
    // its entry is the one reported.
    writeLink(folder / "again/codex", npm.entry());
    writeScript(folder / "not-executable/codex", "exit 0\n");
    ::chmod((folder / "not-executable/codex").c_str(), 0644);
    const auto desktop = folder / "desktop/resources/codex-cli/codex";
    writeScript(desktop, "echo codex-cli 0.9.0\n");
    // A link to the desktop copy from a searched folder must not turn that copy into an
    // independent installation.
    writeLink(folder / "desktop-link/codex", desktop);

    // Only the npm folder adds an installation. It is listed twice, and the last folder does not
    // exist; neither may add an entry or make the inspection fail.
    const auto inventory = inventoryOf({folder / "shim", folder / "app-link", npm.bin(), folder / "again",
                                        folder / "not-executable", folder / "desktop-link", npm.bin(), folder / "none"},
                                       desktop);
    ASSERT_EQ(inventory.independent.size(), 1u);
    EXPECT_EQ(inventory.independent.front().entry, npm.entry());
    ASSERT_TRUE(inventory.bundled.has_value());
    EXPECT_EQ(inventory.bundled->entry, desktop);
    EXPECT_EQ(inventory.bundled->version, "0.9.0");
    EXPECT_EQ(inventory.bundled->channel, Channel::other);
    EXPECT_FALSE(inventory.bundled->prefix.has_value());
}

// A copy that exists without execute permission and one that does not exist are treated alike: the
// inventory has no bundled entry.
TEST_F(CodexCLIInventoryTest, ADesktopCopyThatCannotRunIsLeftOut) {
    writeScript(folder / "desktop/codex", "exit 0\n");
    ::chmod((folder / "desktop/codex").c_str(), 0644);
    EXPECT_FALSE(inventoryOf({}, folder / "desktop/codex").bundled.has_value());
    EXPECT_FALSE(inventoryOf({}, folder / "desktop/absent").bundled.has_value());
}

TEST_F(CodexCLIInventoryTest, VersionsCarryOverOnlyToTheSameUnchangedExecutable) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    const auto before = inventoryOf({npm.bin()});
    ASSERT_EQ(before.independent.front().version, "0.46.0");

    // The command line now fails, so the next inspection has no version of its own to report.
    npm.setProbe("exit 3\n");
    // The probe script is the executable: rewriting it changes its identity.
    const auto changed = inventoryOf({npm.bin()});
    // The earlier 0.46.0 belongs to a different file identity, so nothing is carried over.
    EXPECT_EQ(changed.retainingVersions(before), changed);

    const auto unreadable = inventoryOf({npm.bin()});
    auto earlier = unreadable;
    // Written in by hand, as if an earlier probe of this same failing file had succeeded. The
    // identity matches, so this time the version may carry over.
    earlier.independent.front().version = "0.46.0";
    const auto carried = unreadable.retainingVersions(earlier);
    EXPECT_EQ(carried.independent.front().version, "0.46.0");
    // A carried version is not fresh evidence: the manager's identity is withheld and no upgrade
    // is offered from it.
    EXPECT_FALSE(carried.independent.front().managerIdentity.has_value());
    EXPECT_FALSE(carried.independent.front().canUpgrade());
    EXPECT_EQ(unreadable.retainingVersions(std::nullopt), unreadable);

    // The same executable is placed in both roles, while the earlier inventory knows its version
    // in the bundled role alone. The version returns to the bundled entry and the independent one
    // stays without, so the roles are matched separately.
    auto withBundled = unreadable;
    withBundled.bundled = unreadable.independent.front();
    auto previousBundled = earlier;
    previousBundled.bundled = earlier.independent.front();
    previousBundled.independent.clear();
    const auto carriedBundled = withBundled.retainingVersions(previousBundled);
    EXPECT_EQ(carriedBundled.bundled->version, "0.46.0");
    EXPECT_FALSE(carriedBundled.independent.front().version.has_value());
}

} // namespace
} // namespace tessory::app
