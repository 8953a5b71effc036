// The checkout against its pins: which differences answer false, which make
// the check throw, and how the Codex home folder itself is judged.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/marketplace/MarketplaceReleaseFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/marketplace/CalvessaCheckoutVerification.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app::CalvessaMarketplace {
namespace {

namespace fs = std::filesystem;

// Builds a small release in a temporary folder, changes one thing and checks how payloadMatches,
// readPinned and directoryIdentity judge it. verdictOf folds the ways payloadMatches can end, a
// plain answer or a MarketplaceCommandError, into one value that a table can hold. The pins come
// from writeRelease and describe the unchanged release, so a change has to come after that call.
// The last test turns from the checkout to the Codex home and varies its type, mode and owner.
enum class Verdict { matches, differs, throws };

Verdict verdictOf(const fs::path& root, const ReleasePins& pins) {
    try {
        return payloadMatches(root, pins) ? Verdict::matches : Verdict::differs;
    } catch (const MarketplaceCommandError&) {
        return Verdict::throws;
    }
}

TEST(CheckoutVerificationTest, OnlyTheExactReleasePasses) {
    testing::TemporaryDirectory folder{"checkout", testing::Backing::privateChain};
    struct Case {
        const char* name;
        std::function<void(const fs::path& plugin, const fs::path& root)> change;
        Verdict expected;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&, const fs::path&) {}, Verdict::matches},
        {"one file more", [](const fs::path& plugin, const fs::path&) { testing::writeFixtureFile(plugin / "extra", "x"); },
         Verdict::differs},
        {"one file less", [](const fs::path& plugin, const fs::path&) { fs::remove(plugin / "README.md"); },
         Verdict::differs},
        {"changed contents",
         [](const fs::path& plugin, const fs::path&) { testing::writeFixtureFile(plugin / "README.md", "Brightloon\n"); },
         Verdict::differs},
        {"permission bits 755", [](const fs::path& plugin, const fs::path&) { ::chmod((plugin / "README.md").c_str(), 0755); },
         Verdict::differs},
        {"symbolic link inside the folder",
         [](const fs::path& plugin, const fs::path&) { fs::create_symlink("README.md", plugin / "link.md"); },
         Verdict::differs},
        {"file replaced by a link to an equal file",
         [](const fs::path& plugin, const fs::path&) {
             fs::rename(plugin / "README.md", plugin / ".codex-plugin/README.md");
             // README.md still opens and yields the same bytes through the link, so reading that
             // path alone would not show the change.
             fs::create_symlink(".codex-plugin/README.md", plugin / "README.md");
         },
         Verdict::differs},
        {"a second hard link",
         [](const fs::path& plugin, const fs::path& root) { fs::create_hard_link(plugin / "README.md", root / "README.copy"); },
         Verdict::throws},
        {"manifest of another length",
         [](const fs::path&, const fs::path& root) {
             testing::writeFixtureFile(root / ".agents/plugins/marketplace.json", "{}");
         },
         Verdict::throws},
        {"manifest behind a link",
         [](const fs::path&, const fs::path& root) {
             fs::rename(root / ".agents/plugins/marketplace.json", root / "real.json");
             // The manifest's bytes are still the pinned ones, reached through an absolute link;
             // it is the link that is refused.
             fs::create_symlink(root / "real.json", root / ".agents/plugins/marketplace.json");
         },
         Verdict::throws},
        {"file over 512 KiB with the same count",
         [](const fs::path& plugin, const fs::path&) {
             // One byte over the limit. The number of files is unchanged, so the file count cannot
             // settle the answer as false before the size is looked at.
             testing::writeFixtureFile(plugin / "README.md", std::string(kPluginFileLimit + 1, 'a'));
         },
         Verdict::throws},
        {"tab in a path",
         [](const fs::path& plugin, const fs::path&) {
             fs::rename(plugin / "README.md", plugin / "READ\tME.md");
         },
         Verdict::throws},
        {"no plugin folder", [](const fs::path& plugin, const fs::path&) { fs::remove_all(plugin); }, Verdict::throws},
    };
    for (const Case& item : cases) {
        // Each case gets its own folder, named after the case, so one change cannot reach the next
        // release.
        const fs::path root = folder / item.name;
        const ReleasePins pins = testing::writeRelease(root);
        item.change(root / kPluginFolder, root);
        EXPECT_EQ(verdictOf(root, pins), item.expected) << item.name;
    }
}

TEST(CheckoutVerificationTest, ACheckoutOfAnotherReleaseDiffersWithoutReadingItsFiles) {
    testing::TemporaryDirectory folder{"checkout-count", testing::Backing::privateChain};
    ReleasePins pins = testing::writeRelease(folder.path());
    // The fixture holds another number of files than 3, so the pins no longer fit although the
    // files are as written.
    pins.fileCount = 3;
    // Unreadable contents would throw if read; the count decides first.
    ::chmod((folder / "plugins/brightloom/README.md").c_str(), 0);
    EXPECT_EQ(verdictOf(folder.path(), pins), Verdict::differs);
}

TEST(CheckoutVerificationTest, ReadPinnedRefusesAFileReplacedSinceItsSnapshot) {
    testing::TemporaryDirectory folder{"checkout-replaced", testing::Backing::privateChain};
    testing::writeRelease(folder.path());
    const fs::path plugin = folder / "plugins/brightloom";
    // The snapshot is taken before the file is replaced and is keyed by the path below the plugin
    // folder, hence README.md.
    const auto generation = DesktopBundleQualification::generation(plugin);
    const fs::path readme = plugin / "README.md";
    fs::remove(readme);
    // The new file has the same path and the expected 11 bytes (ten letters and a line end), so
    // the length gives nothing away and the snapshot is what tells the two files apart.
    testing::writeFixtureFile(readme, "Brightloom\n");
    ::chmod(readme.c_str(), 0644);
    EXPECT_THROW(readPinned(readme, 11, generation.at("README.md")), MarketplaceCommandError);
    // Without a snapshot the length is still checked: for the same file, 11 is accepted and 10 is
    // refused.
    EXPECT_EQ(readPinned(readme, 11, std::nullopt).size(), 11u);
    EXPECT_THROW(readPinned(readme, 10, std::nullopt), MarketplaceCommandError);
}

TEST(CodexHomeIdentityTest, AHomeThatOthersCouldChangeIsRefused) {
    testing::TemporaryDirectory folder{"codex-home-identity", testing::Backing::privateChain};
    const fs::path home = folder / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    struct stat status {};
    ::stat(home.c_str(), &status);
    EXPECT_EQ(directoryIdentity(home), (DirectoryIdentity{status.st_dev, status.st_ino}));
    // A missing home has an error type of its own, as it is a normal starting point: the
    // inspection reports it as ready.
    EXPECT_THROW(directoryIdentity(folder / "absent"), MarketplaceFolderMissing);

    fs::create_directory_symlink(home, folder / "link");
    EXPECT_THROW(directoryIdentity(folder / "link"), MarketplaceCommandError);
    testing::writeFixtureFile(folder / "file", "");
    EXPECT_THROW(directoryIdentity(folder / "file"), MarketplaceCommandError);

    ::chmod(home.c_str(), 0702);
    EXPECT_THROW(directoryIdentity(home), MarketplaceCommandError);
    // Group write counts unless the group is the owner's own private group:
    // the group "nogroup" (65534) is nobody's.
    ::chmod(home.c_str(), 0770);
    // An owner of -1 leaves the owner as it is. Giving the folder to a foreign group can need
    // privileges, so the check is made if the change took effect.
    if (::chown(home.c_str(), static_cast<uid_t>(-1), 65534) == 0) {
        EXPECT_THROW(directoryIdentity(home), MarketplaceCommandError);
    }
    // Changing the owner needs root. Mode 0700 shuts out group and others, which leaves the
    // foreign owner 65534 as the reason for the refusal.
    if (::geteuid() == 0) {
        ::chmod(home.c_str(), 0700);
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        EXPECT_THROW(directoryIdentity(home), MarketplaceCommandError);
        ASSERT_EQ(::chown(home.c_str(), 0, 0), 0);
    }
}

} // namespace
} // namespace tessory::app::CalvessaMarketplace
