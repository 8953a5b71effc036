/*
 * Builds and checks the bundle description that says where updates come from and which key signs
 * them. builtInBundle fills the dictionary from the build's settings; verify reads it back entry
 * by entry and returns the feed and key only if each test passes. Both take the feed from
 * stableFeed, so a change there reaches the two sides together. acceptsDownload stands apart and
 * judges an archive's URL against the release host, which is a separate setting from the feed's
 * web host.
 */
#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/text/Base64.hpp"

namespace tessory::updates {

using platform::UserDefaultsValue;
using Keys = ProductUpdateInformationKeys;

namespace {

constexpr std::size_t kEd25519PublicKeyBytes = 32;

// The length is tested on the decoded bytes, not on the text: 32 bytes make 44 Base64 characters
// with padding.
std::optional<platform::Bytes> decodedKey(std::string_view base64) {
    auto bytes = platform::tryBase64Decode(base64);
    if (!bytes || bytes->size() != kEd25519PublicKeyBytes) return std::nullopt;
    return bytes;
}

// The pointer refers into the bundle's own dictionary, so it is good only while that bundle lives
// and the entry stays in place.
const UserDefaultsValue* entry(const product::ProductBundle& bundle, std::string_view key) {
    const auto found = bundle.infoDictionary.find(key);
    return found == bundle.infoDictionary.end() ? nullptr : &found->second;
}

// A missing entry and one of another type both give nothing, so a string "true" does not count as
// true.
std::optional<bool> boolean(const product::ProductBundle& bundle, std::string_view key) {
    const auto* value = entry(bundle, key);
    if (value == nullptr || value->type() != UserDefaultsValue::Type::boolean) return std::nullopt;
    return value->asBoolean();
}

std::optional<std::string> text(const product::ProductBundle& bundle, std::string_view key) {
    const auto* value = entry(bundle, key);
    if (value == nullptr || value->type() != UserDefaultsValue::Type::string) return std::nullopt;
    return *value->asString();
}

} // namespace

// Expects a key that decodes. verify has tested this for the configurations it returns; one filled
// in by hand has had no such test.
platform::Bytes ProductUpdateConfiguration::publicKeyBytes() const { return platform::base64Decode(publicKey); }

std::string_view ProductUpdateConfiguration::webHost() noexcept { return TESSORY_UPDATE_WEB_HOST; }

std::string_view ProductUpdateConfiguration::releaseHost() noexcept { return TESSORY_UPDATE_RELEASE_HOST; }

std::string_view ProductUpdateConfiguration::builtInPublicKey() noexcept { return TESSORY_UPDATE_PUBLIC_KEY; }

const std::string& ProductUpdateConfiguration::stableFeed() {
    // Built on the first call and kept for the process, so the returned reference stays valid; C++
    // makes this initialisation thread-safe.
    static const std::string feed = "https://" + std::string(webHost()) + std::string(kFeedPath);
    return feed;
}

bool ProductUpdateConfiguration::acceptsDownload(std::string_view url) {
    const auto parts = platform::UrlComponents::parse(url);
    if (!parts) return false;
    if (parts->scheme != "https") return false;
    // The whole host must be equal, so a subdomain of the release host is refused.
    if (!parts->host || *parts->host != releaseHost()) return false;
    if (parts->user || parts->password) return false;
    if (parts->port) return false;
    if (parts->query || parts->fragment) return false;
    return !parts->path.empty() && parts->path != "/";
}

std::optional<ProductUpdateConfiguration> ProductUpdateConfiguration::verify(const product::ProductBundle& bundle) {
    if (bundle.bundleIdentifier != kChannelBundleIdentifier) return std::nullopt;
    const auto feed = text(bundle, Keys::feedURL);
    if (!feed || *feed != stableFeed()) return std::nullopt;
    const auto key = text(bundle, Keys::publicKey);
    if (!key || !decodedKey(*key)) return std::nullopt;
    // Compares an optional with a bool: an absent entry differs from true and is refused.
    if (boolean(bundle, Keys::verifyBeforeExtraction) != true) return std::nullopt;
    if (boolean(bundle, Keys::requireSignedFeed) != true) return std::nullopt;
    // Not the same as testing for true: an absent entry also differs from false, so these three
    // switches must be present and written as off. Shortening the test to a plain truth check
    // would let a bundle without them pass.
    if (boolean(bundle, Keys::allowsAutomaticUpdates) != false) return std::nullopt;
    if (boolean(bundle, Keys::automaticallyUpdate) != false) return std::nullopt;
    if (boolean(bundle, Keys::sendsSystemProfile) != false) return std::nullopt;
    return ProductUpdateConfiguration{*feed, *key};
}

product::ProductBundle ProductUpdateConfiguration::builtInBundle(std::string bundleIdentifier) {
    product::ProductBundle bundle;
    // The identifier is the caller's and is not tested here; a bundle for another identifier is
    // filled in completely, and verify then refuses it.
    bundle.bundleIdentifier = std::move(bundleIdentifier);
    auto& info = bundle.infoDictionary;
    info.emplace(Keys::feedURL, UserDefaultsValue::string(stableFeed()));
    // Without a built-in key the entry is left out, and verify stops at its key test.
    if (!builtInPublicKey().empty()) info.emplace(Keys::publicKey, UserDefaultsValue::string(std::string(builtInPublicKey())));
    info.emplace(Keys::verifyBeforeExtraction, UserDefaultsValue::boolean(true));
    info.emplace(Keys::requireSignedFeed, UserDefaultsValue::boolean(true));
    info.emplace(Keys::allowsAutomaticUpdates, UserDefaultsValue::boolean(false));
    info.emplace(Keys::automaticallyUpdate, UserDefaultsValue::boolean(false));
    info.emplace(Keys::sendsSystemProfile, UserDefaultsValue::boolean(false));
    return bundle;
}

} // namespace tessory::updates
