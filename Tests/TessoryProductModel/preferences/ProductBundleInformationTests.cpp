// The bundle description that stands in for the application bundle: which
// keys the configured constants fill, that empty constants leave their key
// out (so the readers' "missing" texts show), and that the constants this
// tree was configured with have the forms the views rely on.

#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tessory::product {
namespace {

// Passes a full and an empty set of constants through productBundle and reads both bundles with
// ProductBuildInfo, so the keys written and the keys read are checked against each other. The
// second test takes the constants this build was configured with. Apart from the display name,
// their values vary between builds, so it checks their form instead of exact texts.
TEST(ProductBundleInformationTests, ConstantsFillTheirKeysAndEmptyOnesAreLeftOut) {
    const ProductBuildConstants full{.displayName = "Tessory",
                                     .version = "1.2.3",
                                     .buildNumber = "42",
                                     .candidate = "1.2.3+gabc",
                                     .buildTimeUTC = "2026-12-19T07:30:00Z",
                                     .sourceSHA256 = "00ff"};
    const auto bundle = productBundle("tessory.mac.stable", full);
    EXPECT_EQ(bundle.bundleIdentifier, "tessory.mac.stable");
    const std::pair<const char*, const char*> expected[] = {
        {"CFBundleDisplayName", "Tessory"}, {"CFBundleShortVersionString", "1.2.3"},
        {"CFBundleVersion", "42"},          {"TessoryCandidate", "1.2.3+gabc"},
        {"TessoryBuildUTC", "2026-12-19T07:30:00Z"}, {"TessorySourceSHA256", "00ff"},
    };
    // Looking up the expected keys would not reveal a surplus one, so the sizes are compared
    // first.
    ASSERT_EQ(bundle.infoDictionary.size(), std::size(expected));
    for (const auto& [key, value] : expected) {
        const auto found = bundle.infoDictionary.find(key);
        // ASSERT_NE leaves the test on failure, which keeps the end iterator and a null text from
        // being dereferenced below.
        ASSERT_NE(found, bundle.infoDictionary.end()) << key;
        ASSERT_NE(found->second.asString(), nullptr) << key;
        EXPECT_EQ(*found->second.asString(), value) << key;
    }
    const ProductBuildInfo info(bundle);
    EXPECT_EQ(info.version, "1.2.3");
    EXPECT_EQ(info.build, "42");
    EXPECT_EQ(info.channelLabel, "正式版");

    // With neither identifier nor constants, the reader shows a dash for version and build and
    // uses the development label.
    const auto bare = productBundle(std::nullopt, ProductBuildConstants{});
    EXPECT_TRUE(bare.infoDictionary.empty());
    const ProductBuildInfo bareInfo(bare);
    EXPECT_EQ(bareInfo.version, "—");
    EXPECT_EQ(bareInfo.build, "—");
    EXPECT_EQ(bareInfo.channelLabel, "开发版");
}

TEST(ProductBundleInformationTests, TheConfiguredConstantsHaveTheirForms) {
    const auto& constants = configuredBuildConstants();
    EXPECT_EQ(constants.displayName, "Tessory");
    EXPECT_FALSE(constants.version.empty());
    // regex_match has to cover the whole text, so the patterns need no anchors.
    EXPECT_TRUE(std::regex_match(std::string(constants.buildTimeUTC),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")))
        << constants.buildTimeUTC;
    EXPECT_TRUE(std::regex_match(std::string(constants.sourceSHA256), std::regex("[0-9a-f]{64}")))
        << constants.sourceSHA256;
    if (!constants.candidate.empty()) {
        // For version 1.2.3 the first 5 + 2 characters must be 1.2.3+g. A shorter candidate is no
        // error for substr; it just compares unequal.
        EXPECT_EQ(constants.candidate.substr(0, constants.version.size() + 2), std::string(constants.version) + "+g");
    }
}

} // namespace
} // namespace tessory::product
