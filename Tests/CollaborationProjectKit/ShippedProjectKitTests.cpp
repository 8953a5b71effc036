// The bundle the application ships: the copy in the build tree that this
// test program finds as the application finds its own, and the copy an
// install made by scripts/install-user carries. Each validates with no issue
// and counts what its manifest declares, so a file changed without running
// scripts/project-kit-manifest fails here.

#include "CollaborationProjectKit/inventory/CollaborationProjectKitInventory.hpp"
#include "CollaborationProjectKit/verifier/CollaborationProjectKitResourceVerifier.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace tessory::collaboration {
namespace {

using Issues = std::vector<std::string>;

// Used for both copies. The bundle must have a folder, which the callers assert first, because it
// is dereferenced below.
void expectSoundShippedKit(const CollaborationProjectKitBundle& bundle) {
    const auto manifest = bundle.loadManifest();
    EXPECT_EQ(CollaborationProjectKitResourceVerifier::validateIncludedResources(manifest, bundle), Issues{});
    const CollaborationProjectKitInventory inventory(manifest);
    const auto& summary = manifest.includedSummary;
    // Each count is taken from the entries and compared with the number the manifest declares, so
    // a summary that was not updated with its entries is caught.
    EXPECT_EQ(inventory.totalIncluded(), summary.includedExact);
    EXPECT_EQ(inventory.projectKitCount, summary.includedProjectKit);
    EXPECT_EQ(inventory.templateCount, summary.includedTemplates);
    // No schema may be included; schemas appear only among the excluded candidates.
    EXPECT_EQ(inventory.schemaCount, 0);
    EXPECT_EQ(inventory.excludedSchemaCandidateCount, summary.schemaCandidatesExcluded);
    // The cast makes both sides signed, as the size of a vector is unsigned.
    EXPECT_EQ(static_cast<std::int64_t>(inventory.semanticReviewPaths.size()), summary.mismatchSemanticReview);
    EXPECT_FALSE(inventory.hasExecutableScripts);
    // Nothing but the manifest and the included files is shipped.
    std::set<std::filesystem::path> shipped;
    for (const auto& item : std::filesystem::recursive_directory_iterator(*bundle.folder())) {
        if (item.is_regular_file()) shipped.insert(item.path());
    }
    // The manifest does not list itself, so it is added by hand.
    std::set<std::filesystem::path> listed{bundle.manifestURL()};
    for (const auto& entry : manifest.includedResources()) listed.insert(*bundle.url(entry));
    // Comparing sets works both ways: a stray file shows up as shipped but not listed, a lost one
    // as listed but not shipped.
    EXPECT_EQ(shipped, listed);
}

TEST(ShippedProjectKitTests, TheBuildTreesBundleIsFoundBesideTheExecutableAndValidates) {
    // Nothing tells the bundle where to look, so this also tests the search that starts from the
    // running executable.
    const auto& bundle = CollaborationProjectKitResources::bundle();
    ASSERT_TRUE(bundle.folder()) << "no CollaborationProjectKit.bundle in the build tree's share/tessory";
    EXPECT_EQ(bundle.folder()->parent_path().filename(), "tessory");
    expectSoundShippedKit(bundle);
    EXPECT_EQ(CollaborationProjectKitResources::loadManifest().includedSummary.includedExact, 18);
    // Called without a bundle, the verifier has to find the shipped one itself and come to the
    // same result.
    EXPECT_EQ(CollaborationProjectKitResourceVerifier::validateIncludedResources(
                  CollaborationProjectKitResources::loadManifest()),
              Issues{});
}

TEST(ShippedProjectKitTests, AnInstallMadeByTheScriptCarriesABundleThatValidates) {
    const auto& built = CollaborationProjectKitResources::bundle();
    ASSERT_TRUE(built.folder());
    tessory::testing::TemporaryDirectory folder{"project-kit-install"};
    const auto executable = folder / "tessory";
    // A one-line shell script takes the place of the application, so the install can be tested
    // without a real executable.
    std::ofstream(executable) << "#!/bin/sh\n";
    const std::filesystem::path scripts = std::filesystem::path(TESSORY_TEST_SOURCE_DIR) / ".." / ".." / "scripts";
    platform::ProcessRequest request;
    request.executable = "/bin/bash";
    // The path is normalised because it was put together with two parent steps. The share folder
    // handed over is the one that holds the built bundle.
    request.arguments = {(scripts / "install-user").lexically_normal().string(), "--executable", executable.string(),
                         "--share", built.folder()->parent_path().string()};
    // The environment is spelled out: HOME and the install root both point into the temporary
    // folder, so what the script derives from them stays there and the user's own install is not
    // touched.
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.path().string()},
                           {"TESSORY_INSTALL_ROOT", (folder / "root").string()}};
    request.timeout = std::chrono::seconds(60);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    // On failure the script's error output is shown, and the test stops, as there would be nothing
    // to look at.
    ASSERT_TRUE(result.succeeded()) << platform::asText(result.standardError);
    // Starts from the installed executable, as the application would, and must end in the share
    // folder of the same install, not in the build tree.
    const auto installed = CollaborationProjectKitBundle::besideExecutable(folder / "root" / "current" / "bin" / "tessory");
    ASSERT_EQ(installed.folder(), folder / "root" / "current" / "share" / "tessory" / "CollaborationProjectKit.bundle");
    expectSoundShippedKit(installed);
    // HOME is the temporary folder, so a link made for the user would appear here.
    EXPECT_FALSE(std::filesystem::exists(folder / ".local")) << "an install into its own root links nothing";
}

} // namespace
} // namespace tessory::collaboration
