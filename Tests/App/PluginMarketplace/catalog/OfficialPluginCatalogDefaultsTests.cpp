// Finding the Codex application for the plugin catalogue: two qualified
// installations in private data folders, with the process census given. A
// running copy decides; copies of two installations leave no answer.
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/catalog/OfficialPluginCatalogDefaults.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the permissions are set or a digest is taken. Executable files get mode 0744.
void writeCatalogHostFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// An installation of the application's layout; its pin.
DesktopInstallationPin installCatalogHost(const fs::path& bundle, const std::string& version) {
    // The version goes into this file, both programs and the archive, so two installations of
    // different versions share none of their three digests.
    writeCatalogHostFile(bundle / "info.json",
                         R"({"identifier":"var.erizoz.avodu","packageType":"APPL","executable":"ChatGPT","version":")" +
                             version + R"(","build":"4021"})");
    writeCatalogHostFile(bundle / "resources/codex-cli/info.json",
                         R"({"identifier":"var.erizoz.avodu.cli","executable":"ChatGPT"})");
    writeCatalogHostFile(bundle / "ChatGPT", "#!/bin/sh\n# application " + version + "\n", true);
    writeCatalogHostFile(bundle / "resources/codex-cli/ChatGPT", "#!/bin/sh\n# command line " + version + "\n", true);
    writeCatalogHostFile(bundle / "resources/app.asar", "asar archive of " + version);
    // Taken after all files are written, in the order application, command line, archive. A file
    // changed later would no longer match its pin.
    return {DesktopBundleQualification::fileDigest(bundle / "ChatGPT"),
            DesktopBundleQualification::fileDigest(bundle / "resources/codex-cli/ChatGPT"),
            DesktopBundleQualification::fileDigest(bundle / "resources/app.asar")};
}

TEST(OfficialPluginCatalogHost, ARunningCopyDecidesAndCopiesOfTwoInstallationsLeaveNone) {
    testing::TemporaryDirectory folder{"catalog-host", testing::Backing::privateChain};
    // The paths are compared literally below, so links in the temporary folder's own path are
    // resolved first.
    const auto root = fs::canonical(folder.path());
    const auto first = root / "first/var.erizoz.avodu";
    const auto second = root / "second/var.erizoz.avodu";
    auto settings = std::make_shared<OfficialPluginCatalogSettings>();
    settings->folders.dataFolders = {root / "first", root / "second"};
    settings->pins.team = "T3SSORYFIX";
    // Both installations are accepted, so a missing answer below comes from the choice between
    // them and not from a failed qualification.
    settings->pins.accepted = {installCatalogHost(first, "1.0.0"), installCatalogHost(second, "2.0.0")};
    std::vector<fs::path> census;
    std::vector<fs::path> asked;
    // The function holds references to both lists: a case sets what is running without building
    // the collaborators again, and the candidates it was asked about can be checked afterwards.
    settings->runningInstallations = [&](const std::vector<fs::path>& candidates) {
        asked = candidates;
        return census;
    };
    const auto collaborators = defaultCatalogCollaborators(settings);

    struct Case {
        const char* name;
        std::vector<fs::path> running;
        std::optional<fs::path> host;
    };
    // Copies are counted by installation, not by process: {first, first} still names one
    // installation and gives it, while {first, second} names two and gives nothing. With nothing
    // running, two qualified installations are just as undecided, and the first data folder gets
    // no preference.
    const std::vector<Case> cases{
        {"nothing runs and both qualify", {}, std::nullopt},
        {"one copy runs", {second}, second},
        {"two processes of one installation", {first, first}, first},
        {"copies of two installations", {first, second}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        census = testCase.running;
        // Emptied for each case, so that candidates left from the case before cannot satisfy the
        // check below.
        asked.clear();
        EXPECT_EQ(collaborators.resolveHost(), testCase.host) << testCase.name;
        // Both installations are put to the census in every case, in the order of the data
        // folders, even when only one of them runs.
        EXPECT_EQ(asked, (std::vector<fs::path>{first, second})) << testCase.name;
    }
}

} // namespace
} // namespace tessory::app
