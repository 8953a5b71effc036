#pragma once
// What a view shows about the running build: the channel label (a Chinese
// source text that views translate when they show it), the version and the
// build number. Read from a bundle description that the application fills in
// at start; values that are not texts count as missing.
// Pure values; any thread.

#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <optional>
#include <string>

namespace tessory::product {

// The running application's identity and information keys
// ("CFBundleShortVersionString", "CFBundleVersion", ...), typed as a
// property list keeps them.
struct ProductBundle {
    std::optional<std::string> bundleIdentifier;
    platform::UserDefaultsValue::Dictionary infoDictionary;
};

struct ProductBuildInfo {
    static constexpr std::string_view stableBundleIdentifier = "tessory.mac.stable";
    static constexpr std::string_view missingValue = "—";

    // "正式版" for the stable bundle identifier, "开发版" for any other or none.
    std::string channelLabel;
    std::string version;
    std::string build;

    explicit ProductBuildInfo(const ProductBundle& bundle);

    friend bool operator==(const ProductBuildInfo&, const ProductBuildInfo&) = default;
};

} // namespace tessory::product
