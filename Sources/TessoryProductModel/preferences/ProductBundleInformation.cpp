/*
 * Builds a bundle description from plain constants, in the same dictionary form that
 * ProductBuildInfo reads.
 */
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

namespace tessory::product {

// The identifier is moved in unchecked: an empty text stays an empty text and does not become
// "none".
ProductBundle productBundle(std::optional<std::string> bundleIdentifier, const ProductBuildConstants& constants) {
    ProductBundle bundle;
    bundle.bundleIdentifier = std::move(bundleIdentifier);
    // Key and value are copied into owned strings, so the bundle does not depend on the constants'
    // storage.
    const auto put = [&bundle](std::string_view key, std::string_view value) {
        if (!value.empty()) bundle.infoDictionary.emplace(std::string(key), platform::UserDefaultsValue::string(std::string(value)));
    };
    put("CFBundleDisplayName", constants.displayName);
    put("CFBundleShortVersionString", constants.version);
    put("CFBundleVersion", constants.buildNumber);
    put("TessoryCandidate", constants.candidate);
    put("TessoryBuildUTC", constants.buildTimeUTC);
    put("TessorySourceSHA256", constants.sourceSHA256);
    return bundle;
}

} // namespace tessory::product
