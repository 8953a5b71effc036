// The companion's bundle as it ships: in the sources, in the build tree that
// this test program finds as the application finds its own, and in an
// install made by scripts/install-user. Each validates with the summary the
// console reads, so a file changed without scripts/host-companion-manifest
// fails here. The manifest's records survive their own JSON.

#include "HostCompanionTestSupport.hpp"

#include "TessoryPlatform/files/ResourceBundleLocation.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;

fs::path shippedSource() { return test::sourceResourceRoot(TESSORY_TEST_SOURCE_DIR); }

// The expected figures for the shipped bundle, shared by the tests of all three places. Adding or
// removing a resource means changing the count here and in the manifest check below. One entry in
// the state counts means that all resources share a single install state.
void expectConsoleSummary(const HostCompanionValidationSummary& summary) {
    EXPECT_EQ(summary.resourceCount, 15);
    EXPECT_EQ(summary.executableCount, 0);
    EXPECT_EQ(summary.installStateCounts.size(), 1u);
    EXPECT_EQ(summary.installStateCounts.begin()->first, "not_installed");
}

TEST(ShippedHostCompanionTests, TheSourcesAndTheBuildTreesBundleValidate) {
    // The first call is given its root, while validateBundle finds the root by itself. Comparing
    // the two summaries as a whole also catches a build tree whose copy has fallen behind the
    // sources.
    const auto fromSources = HostCompanionResources::validate(shippedSource(), HostCompanionFileManager::standard());
    expectConsoleSummary(fromSources);
    const auto built = HostCompanionResources::validateBundle();
    EXPECT_EQ(built, fromSources);
    EXPECT_EQ(HostCompanionResources::loadManifest().resources.size(), 15u);
}

TEST(ShippedHostCompanionTests, AnInstallMadeByTheScriptCarriesABundleThatValidates) {
    const auto executable = platform::runningExecutable();
    ASSERT_TRUE(executable);
    // In the layout checked further down, the resource root ends in
    // HostCompanion.bundle/HostCompanion. Two steps up therefore give the folder that holds the
    // bundle, which is what the script is handed as its share.
    const auto share = HostCompanionResources::resourceRootBeside(*executable).parent_path().parent_path();
    tessory::testing::TemporaryDirectory folder{"host-companion-install"};
    // A one-line shell script serves as the executable, since the checks below look only at the
    // installed resources.
    test::writeText(folder / "tessory", "#!/bin/sh\n");
    platform::ProcessRequest request;
    request.executable = "/bin/bash";
    request.arguments = {(fs::path(TESSORY_TEST_SOURCE_DIR) / "../../scripts/install-user").lexically_normal().string(),
                         std::string("--executable"), (folder / "tessory").string(), "--share", share.string()};
    // The home and the install root both lie in the temporary folder, so the install lands there
    // and the paths checked below can be built from that folder.
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.path().string()},
                           {"TESSORY_INSTALL_ROOT", (folder / "root").string()}};
    request.timeout = std::chrono::seconds(60);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    // Stops here if the script failed and shows its error output, as the checks that follow would
    // only report missing files.
    ASSERT_TRUE(result.succeeded()) << platform::asText(result.standardError);
    // The lookup starts from the executable's place: from root/current/bin/tessory it goes to
    // root/current/share/tessory and the bundle inside.
    const auto root = HostCompanionResources::resourceRootBeside(folder / "root/current/bin/tessory");
    EXPECT_EQ(root, folder / "root/current/share/tessory/HostCompanion.bundle/HostCompanion");
    expectConsoleSummary(HostCompanionResources::validate(root, HostCompanionFileManager::standard()));
}

TEST(ShippedHostCompanionTests, TheBundleLookupFailsAsAMissingRootAndAnEmptyRootAsAMissingManifest) {
    tessory::testing::TemporaryDirectory folder{"host-companion-none"};
    // Caught by hand because the error's text matters here, and EXPECT_THROW would check the type
    // alone.
    try {
        HostCompanionResources::resourceRootBeside(folder / "bin/tessory");
        FAIL() << "found";
    } catch (const HostCompanionValidationError& error) {
        EXPECT_STREQ(error.what(), "missing_bundle_root");
    }
    // Now the root exists but holds nothing, which moves the failure one step on, from the root to
    // the manifest.
    fs::create_directories(folder / "HostCompanion");
    EXPECT_THROW(
        {
            try {
                // The inner handler looks at the error's case and throws it again; without that,
                // EXPECT_THROW would see no exception and fail.
                HostCompanionResources::validate(folder / "HostCompanion", HostCompanionFileManager::standard());
            } catch (const HostCompanionValidationError& error) {
                EXPECT_EQ(error.errorCase(), HostCompanionValidationError::Case::missingManifest);
                throw;
            }
        },
        HostCompanionValidationError);
}

TEST(ShippedHostCompanionTests, TheManifestsJsonIsLenientOnUnknownKeysAndStrictOnTypes) {
    const auto text = test::fileText(shippedSource() / HostCompanionResources::manifestRelativePath);
    const auto manifest = HostCompanionManifest::decode(text);
    // Compares records and not texts, so the encoder is free to lay out its JSON differently from
    // the shipped file.
    EXPECT_EQ(HostCompanionManifest::decode(manifest.encode()), manifest);
    auto document = nlohmann::json::parse(text);
    // Unknown keys are tried at three depths: the manifest, one resource and that resource's
    // source.
    document["extra"] = 1;
    document["resources"][0]["extra"] = true;
    document["resources"][0]["source"]["extra"] = "x";
    // Two ways of leaving out an optional field, a null and an absent key. Both decode to no
    // value, and encoding then omits the key instead of writing a null.
    document["digest"] = nullptr;
    document["resources"][0].erase("executionOwner");
    auto decoded = HostCompanionManifest::decode(document.dump());
    EXPECT_EQ(decoded.digest, std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(decoded.encode()).contains("digest"), false);
    EXPECT_EQ(nlohmann::json::parse(decoded.encode())["resources"][0].contains("executionOwner"), false);

    // Every case breaks a single rule of type, presence or spelling, and all of them must end in
    // the same malformed_manifest error, so that no JSON library exception reaches the caller.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    } malformed[] = {
        {"digest a number", [](auto& d) { d["digest"] = 3; }},
        {"no semantic review", [](auto& d) { d["resources"][0].erase("semanticReview"); }},
        {"install state upper case", [](auto& d) { d["resources"][0]["installState"] = "NOT_INSTALLED"; }},
        {"fractional size", [](auto& d) { d["resources"][0]["size"] = 12.5; }},
        {"executable as text", [](auto& d) { d["resources"][0]["executable"] = "false"; }},
        {"null required", [](auto& d) { d["resourceRoot"] = nullptr; }},
        {"source without name", [](auto& d) { d["resources"][0]["source"].erase("name"); }},
        {"not an object", [](auto& d) { d = nlohmann::json::array(); }},
    };
    for (const auto& test : malformed) {
        // Parsed anew from the shipped text, so the cases do not build on one another.
        auto changed = nlohmann::json::parse(text);
        test.change(changed);
        try {
            HostCompanionManifest::decode(changed.dump());
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << test.name << " decoded";
        } catch (const HostCompanionValidationError& error) {
            EXPECT_STREQ(error.what(), "malformed_manifest") << test.name;
        }
    }
    EXPECT_EQ(installStateFromRaw("not_installed"), HostCompanionInstallState::notInstalled);
    EXPECT_EQ(installStateFromRaw("NOT_INSTALLED"), std::nullopt);
    // The message is put together from the expected and the actual count, in that order; a
    // negative count is printed with its sign.
    EXPECT_STREQ(HostCompanionValidationError::manifestEntryCount(15, -2).what(), "manifest_entry_count:expected_15_actual_-2");
}

} // namespace
} // namespace tessory::hostcompanion
