// The diagnostics session's description of a run: the build's own version
// and number (not fixed texts), and the desktop application's version only
// when exactly one installation of it is found.

#include "Surface/application/TessoryPreviewApplication.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessory::app {
namespace {

TEST(StartupDiagnosticsEnvironmentTests, TheSessionCarriesTheBuildsVersionAndTheStableChannel) {
    const product::ProductBuildConstants build{.version = "2.4.1", .buildNumber = "317"};
    const auto environment = TessoryPreviewApplication::diagnosticEnvironment(
        build, "6.1.0", storage::DiagnosticVersion::parse(std::nullopt));
    EXPECT_EQ(environment.appVersion, storage::DiagnosticVersion::parse("2.4.1"));
    EXPECT_EQ(environment.appBuild, storage::DiagnosticVersion::parse("317"));
    EXPECT_EQ(environment.operatingSystem, storage::DiagnosticVersion::parse("6.1.0"));
    EXPECT_EQ(environment.channel, storage::DiagnosticEnvironment::Channel::stable);
    EXPECT_EQ(environment.cliVersion, storage::DiagnosticVersion::parse(std::nullopt));

    const auto unknown = TessoryPreviewApplication::diagnosticEnvironment({}, "", storage::DiagnosticVersion::parse(std::nullopt));
    EXPECT_EQ(unknown.appVersion, storage::DiagnosticVersion::parse(std::nullopt)) << "no version: no components";
    EXPECT_EQ(unknown.appBuild, storage::DiagnosticVersion::parse(std::nullopt));

    // The running build's constants, whatever they are, reach the session.
    const auto& configured = product::configuredBuildConstants();
    const auto running = TessoryPreviewApplication::diagnosticEnvironment(configured, "6.1.0",
                                                                          storage::DiagnosticVersion::parse(std::nullopt));
    EXPECT_EQ(running.appVersion, storage::DiagnosticVersion::parse(
                                      configured.version.empty() ? std::nullopt : std::optional(configured.version)));
}

TEST(StartupDiagnosticsEnvironmentTests, TheHostVersionCountsOnlyForExactlyOneInstallation) {
    const auto none = storage::DiagnosticVersion::parse(std::nullopt);
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({}), none);
    const auto root = std::filesystem::path(::testing::TempDir()) / "host-version";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "one");
    std::filesystem::create_directories(root / "two");
    // Two places (however they read) are no one version; a folder that is
    // no installation has none either.
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({root / "one", root / "two"}), none);
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({root / "one", root / "one"}), none);
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({root / "missing"}), none);

    // One installation: its version.
    const auto installation = root / "var.erizoz.avodu";
    std::filesystem::create_directories(installation / "resources");
    std::ofstream(installation / "info.json") << R"({"identifier":"var.erizoz.avodu","packageType":"APPL",)"
                                                  R"("executable":"chatgpt","version":"1.2025.7","build":"45"})";
    std::ofstream(installation / "chatgpt") << "#!/bin/sh\n";
    std::filesystem::permissions(installation / "chatgpt", std::filesystem::perms::owner_all);
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({installation}),
              storage::DiagnosticVersion::parse("1.2025.7"));
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({installation, root / "var.erizoz.avodu/."}),
              storage::DiagnosticVersion::parse("1.2025.7"))
        << "the same place named twice is one";
    EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion({installation, root / "one"}), none);

    // The running copies join the installed ones: one running from where it
    // is installed counts once, one running from elsewhere is a second copy.
    const auto unpacked = root / "unpacked";
    std::filesystem::create_directories(unpacked / "resources");
    std::filesystem::copy_file(installation / "info.json", unpacked / "info.json");
    std::filesystem::copy_file(installation / "chatgpt", unpacked / "chatgpt");
    const struct {
        const char* name;
        std::vector<std::filesystem::path> installed, running;
        bool hasVersion;
    } joined[] = {
        {"installed and running", {installation}, {installation}, true},
        {"running only", {}, {unpacked}, true},
        {"installed, another running elsewhere", {installation}, {unpacked}, false},
        {"running through a link to the installation", {installation}, {root / "var.erizoz.avodu/resources/.."}, true},
    };
    for (const auto& entry : joined) {
        EXPECT_EQ(TessoryPreviewApplication::uniquePublicHostVersion(entry.installed, entry.running),
                  entry.hasVersion ? storage::DiagnosticVersion::parse("1.2025.7") : none)
            << entry.name;
    }

    // A process runs a copy when its executable is the one its folder names.
    EXPECT_EQ(TessoryPreviewApplication::runningDesktopApplications(
                  {"/bin/sh", installation / "chatgpt", root / "one" / "chatgpt", unpacked / "resources" / "chatgpt",
                   unpacked / "chatgpt", installation / "chatgpt"}),
              (std::vector<std::filesystem::path>{installation, unpacked}));
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace tessory::app
