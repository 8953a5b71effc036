#pragma once
// The running application's bundle description on Linux, where no bundle
// exists: its information keys come from the build tree's configuration
// (display name, version, build number, candidate, build time in UTC, source
// digest) and its identifier from the channel identity. An empty constant
// leaves its key out, so readers show their own "missing" text.
// Pure values; any thread.

#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::product {

struct ProductBuildConstants {
    std::string_view displayName{};
    std::string_view version{};
    std::string_view buildNumber{};
    std::string_view candidate{};
    std::string_view buildTimeUTC{}; // "2026-12-19T07:30:00Z"
    std::string_view sourceSHA256{}; // 64 lower-case hexadecimal digits
};

// The constants written when the build tree was configured.
const ProductBuildConstants& configuredBuildConstants() noexcept;

// "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion",
// "TessoryCandidate", "TessoryBuildUTC" and "TessorySourceSHA256" from
// `constants`, each as text and only when not empty.
ProductBundle productBundle(std::optional<std::string> bundleIdentifier, const ProductBuildConstants& constants);

// The running build's bundle under the channel's identifier.
inline ProductBundle mainProductBundle(std::optional<std::string> bundleIdentifier) {
    return productBundle(std::move(bundleIdentifier), configuredBuildConstants());
}

} // namespace tessory::product
