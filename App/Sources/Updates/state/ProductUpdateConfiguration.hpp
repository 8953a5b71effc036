#pragma once
// The update configuration of the stable channel: the feed, the public key
// that signs the feed and every archive, and the rule for where an archive
// may come from.
//
// The hosts and the key are settings of the build. A build without a key (or
// with one that is not 32 bytes of Base64) has no configuration at all, so
// updates stay disabled: there is no unsigned path to fall back to.
// Pure values; any thread.

#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::updates {

// The information keys the application's bundle description carries.
struct ProductUpdateInformationKeys {
    static constexpr std::string_view feedURL = "TessoryUpdateFeedURL";
    static constexpr std::string_view publicKey = "TessoryUpdatePublicEDKey";
    static constexpr std::string_view verifyBeforeExtraction = "TessoryUpdateVerifyBeforeExtraction";
    static constexpr std::string_view requireSignedFeed = "TessoryUpdateRequireSignedFeed";
    static constexpr std::string_view allowsAutomaticUpdates = "TessoryUpdateAllowsAutomaticUpdates";
    static constexpr std::string_view automaticallyUpdate = "TessoryUpdateAutomaticallyUpdate";
    static constexpr std::string_view sendsSystemProfile = "TessoryUpdateSendsSystemProfile";
};

struct ProductUpdateConfiguration {
    static constexpr std::string_view kChannelBundleIdentifier = "tessory.mac.stable";
    static constexpr std::string_view kFeedPath = "/updates/stable/appcast-v2.xml";

    std::string feed;
    std::string publicKey; // Base64, 32 bytes once decoded

    platform::Bytes publicKeyBytes() const;

    static std::string_view webHost() noexcept;
    static std::string_view releaseHost() noexcept;
    // "https://<web host>/updates/stable/appcast-v2.xml".
    static const std::string& stableFeed();
    // The build's own key; empty when the build has none.
    static std::string_view builtInPublicKey() noexcept;

    // https on the release host, no user, password, port, query or fragment,
    // and a path that names something below the root.
    static bool acceptsDownload(std::string_view url);

    // The configuration when the bundle passes every check (identifier,
    // feed, a 32-byte key, verification and signed feed required, automatic
    // installation and profile off); nothing otherwise.
    static std::optional<ProductUpdateConfiguration> verify(const product::ProductBundle& bundle);

    // The bundle description of this build, as the application fills it in.
    static product::ProductBundle builtInBundle(std::string bundleIdentifier);

    friend bool operator==(const ProductUpdateConfiguration&, const ProductUpdateConfiguration&) = default;
};

} // namespace tessory::updates
