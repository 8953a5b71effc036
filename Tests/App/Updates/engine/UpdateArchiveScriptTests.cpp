// scripts/update-archive packs a build as an update carries it, and the
// update's installation stages and switches it in with its resource bundles
// byte for byte.

#include "Updates/engine/UpdateInstallation.hpp"

#include "support/UpdatesTestSupport.hpp"
#include "TessoryPlatform/files/ResourceBundleLocation.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessory::updates {
namespace {

namespace fs = std::filesystem;

// Opens in binary so that the comparison covers the exact bytes. A file that cannot be opened
// reads as an empty string instead of throwing.
std::string wholeFileOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

TEST(UpdateArchiveScript, thePackedBuildInstallsWithItsBundlesByteForByte) {
    // The bundle comes from the build tree of the running test; its parent folder goes to the
    // script as --share, and its manifest is the reference for the comparison at the end.
    const auto bundle = platform::findResourceBundle(*platform::runningExecutable(), "CollaborationProjectKit");
    ASSERT_TRUE(bundle) << "no bundle in the build tree's share/tessory";
    tessory::testing::TemporaryDirectory sandbox{"update-archive"};
    const auto executable = sandbox / "tessory";
    // The temporary stream closes at the end of the statement, so the script finds the full
    // content on disk.
    std::ofstream(executable) << "#!/bin/sh\n";
    const auto archive = sandbox / "update.tar.gz";
    platform::ProcessRequest request;
    request.executable = "/bin/bash";
    request.arguments = {(fs::path(TESSORY_TEST_SOURCE_DIR) / "../../../scripts/update-archive").lexically_normal().string(),
                         "--executable", executable.string(), "--share", bundle->parent_path().string(),
                         "--build", "200", archive.string()};
    // TMPDIR points into the sandbox, so scratch files that follow it disappear together with the
    // sandbox.
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"TMPDIR", sandbox.path().string()}};
    request.timeout = std::chrono::seconds(60);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    // An assertion, because without an archive the steps below have nothing to install; the
    // script's error output explains the failure.
    ASSERT_TRUE(result.succeeded()) << platform::asText(result.standardError);

    const auto root = sandbox / "lib/tessory";
    // Build 100 goes in first, so the switch has to replace an existing build.
    testing::installBuild(root, "100");
    const UpdateInstallation installation(root);
    // The "200" must match the --build value given to the script, since staging refuses an archive
    // whose own build differs.
    installation.switchTo(installation.stage(platform::toBytes(wholeFileOf(archive)), "200"));
    EXPECT_EQ(installation.installedBuild(), "200");
    const auto manifest = fs::path("Collaboration") / "manifest.json";
    const auto installed = platform::findResourceBundle(installation.executable(), "CollaborationProjectKit");
    // The lookup starts from the newly installed executable and must end inside the current
    // folder, not in the build tree's share folder. It is an assertion because the path is
    // dereferenced next.
    ASSERT_EQ(installed, installation.currentFolder() / "share/tessory/CollaborationProjectKit.bundle");
    EXPECT_EQ(wholeFileOf(*installed / manifest), wholeFileOf(*bundle / manifest));
    EXPECT_EQ(wholeFileOf(installation.executable()), "#!/bin/sh\n");
}

} // namespace
} // namespace tessory::updates
