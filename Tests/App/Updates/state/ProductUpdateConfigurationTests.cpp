/*
 * Checks which download URLs and which bundle settings the update configuration accepts. URL tests
 * build their input from the configured release host, so they follow a change of host. Bundle
 * tests start from goodBundle(), which must pass verify(), and then alter one setting at a time,
 * so that a refusal can be put down to that setting. The last test takes the built-in bundle as it
 * is, and its expectation depends on whether the build carries a public key.
 */
#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

namespace tessory::updates {
namespace {

using platform::UserDefaultsValue;
using Keys = ProductUpdateInformationKeys;

// The argument is appended directly after the host, so it must bring its own leading slash; an
// empty one gives a URL with no path.
std::string release(std::string_view rest) {
    return "https://" + std::string(ProductUpdateConfiguration::releaseHost()) + std::string(rest);
}

TEST(ProductUpdateConfiguration, archivesComeOnlyFromTheReleaseHostOverHttps) {
    const std::string host(ProductUpdateConfiguration::releaseHost());
    struct Row {
        std::string url;
        bool accepted;
    };
    // The match is strict rather than normalizing: an upper-case scheme, the default port 443
    // written out, or a bare colon after the host is refused, though a URL parser could treat them
    // as equivalent. The host must match as a whole, not as a prefix, and a path of just "/" names
    // no archive.
    const Row rows[] = {
        {release("/tessory/2.0/Tessory-2.0.tar.gz"), true},
        {"http://" + host + "/a.tar.gz", false},
        {"HTTPS://" + host + "/a.tar.gz", false},
        {"https://other.example/a.tar.gz", false},
        {"https://" + host + ".evil.example/a.tar.gz", false},
        {"https://user@" + host + "/a.tar.gz", false},
        {"https://user:secret@" + host + "/a.tar.gz", false},
        {"https://" + host + ":443/a.tar.gz", false},
        {"https://" + host + ":/a.tar.gz", false},
        {release("/a.tar.gz?x=1"), false},
        {release("/a.tar.gz#part"), false},
        {release("/"), false},
        {release(""), false},
        {"not a url", false},
    };
    for (const auto& row : rows) EXPECT_EQ(ProductUpdateConfiguration::acceptsDownload(row.url), row.accepted) << row.url;
}

TEST(ProductUpdateConfiguration, theStableFeedIsOnTheWebHost) {
    EXPECT_EQ(ProductUpdateConfiguration::stableFeed(),
              "https://" + std::string(ProductUpdateConfiguration::webHost()) + "/updates/stable/appcast-v2.xml");
}

product::ProductBundle goodBundle() {
    auto bundle = ProductUpdateConfiguration::builtInBundle("tessory.mac.stable");
    // Puts in a well-formed key, Base64 of 32 bytes of value 7, whether or not the build has one.
    // Tests using this bundle therefore give the same result in both kinds of build.
    bundle.infoDictionary.insert_or_assign(
        std::string(Keys::publicKey), UserDefaultsValue::string(platform::base64Encode(platform::Bytes(32, 7))));
    return bundle;
}

TEST(ProductUpdateConfiguration, aBundleIsAcceptedOnlyWhenEveryKeyHolds) {
    const auto accepted = ProductUpdateConfiguration::verify(goodBundle());
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->feed, ProductUpdateConfiguration::stableFeed());
    EXPECT_EQ(accepted->publicKeyBytes(), platform::Bytes(32, 7));

    using Change = std::function<void(product::ProductBundle&)>;
    // The returned function keeps the string_view, not a copy of its text, so the key must outlive
    // it. The value is copied.
    auto set = [](std::string_view key, UserDefaultsValue value) -> Change {
        return [key, value](product::ProductBundle& bundle) {
            bundle.infoDictionary.insert_or_assign(std::string(key), value);
        };
    };
    auto remove = [](std::string_view key) -> Change {
        return [key](product::ProductBundle& bundle) { bundle.infoDictionary.erase(std::string(key)); };
    };
    // Keys of 31 and 33 bytes sit on either side of the accepted 32. Type counts as well as
    // content: raw data is no substitute for a Base64 string, nor integer 1 for true. A missing
    // switch is refused too, including those that must be false, so absence is not read as a
    // default.
    const std::pair<const char*, Change> refused[] = {
        {"another identifier", [](auto& bundle) { bundle.bundleIdentifier = "tessory.mac.dev2"; }},
        {"no identifier", [](auto& bundle) { bundle.bundleIdentifier.reset(); }},
        {"another feed", set(Keys::feedURL, UserDefaultsValue::string("https://example.com/appcast.xml"))},
        {"feed missing", remove(Keys::feedURL)},
        {"key of 31 bytes", set(Keys::publicKey, UserDefaultsValue::string(platform::base64Encode(platform::Bytes(31, 1))))},
        {"key of 33 bytes", set(Keys::publicKey, UserDefaultsValue::string(platform::base64Encode(platform::Bytes(33, 1))))},
        {"key not Base64", set(Keys::publicKey, UserDefaultsValue::string("not base64!"))},
        {"key missing", remove(Keys::publicKey)},
        {"key as data", set(Keys::publicKey, UserDefaultsValue::data(platform::Bytes(32, 7)))},
        {"verification off", set(Keys::verifyBeforeExtraction, UserDefaultsValue::boolean(false))},
        {"verification missing", remove(Keys::verifyBeforeExtraction)},
        {"verification as number", set(Keys::verifyBeforeExtraction, UserDefaultsValue::integer(1))},
        {"signed feed off", set(Keys::requireSignedFeed, UserDefaultsValue::boolean(false))},
        {"signed feed missing", remove(Keys::requireSignedFeed)},
        {"automatic updates allowed", set(Keys::allowsAutomaticUpdates, UserDefaultsValue::boolean(true))},
        {"automatic updates missing", remove(Keys::allowsAutomaticUpdates)},
        {"automatic install on", set(Keys::automaticallyUpdate, UserDefaultsValue::boolean(true))},
        {"automatic install missing", remove(Keys::automaticallyUpdate)},
        {"profile on", set(Keys::sendsSystemProfile, UserDefaultsValue::boolean(true))},
        {"profile missing", remove(Keys::sendsSystemProfile)},
    };
    for (const auto& [name, change] : refused) {
        // A fresh bundle per row keeps one change from carrying over into the next.
        auto bundle = goodBundle();
        change(bundle);
        EXPECT_EQ(ProductUpdateConfiguration::verify(bundle), std::nullopt) << name;
    }
}

TEST(ProductUpdateConfiguration, aBuildWithoutAKeyHasNoConfiguration) {
    // With a built-in key the unmodified bundle must verify; without one, the same call must yield
    // no configuration.
    if (!ProductUpdateConfiguration::builtInPublicKey().empty()) {
        EXPECT_TRUE(ProductUpdateConfiguration::verify(ProductUpdateConfiguration::builtInBundle("tessory.mac.stable")));
        return;
    }
    EXPECT_EQ(ProductUpdateConfiguration::verify(ProductUpdateConfiguration::builtInBundle("tessory.mac.stable")),
              std::nullopt);
}

} // namespace
} // namespace tessory::updates
