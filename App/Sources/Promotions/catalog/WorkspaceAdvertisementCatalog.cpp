/*
 * Turns a catalogue's JSON bytes into plain values, then judges those values in a separate step.
 * decode and its helpers check presence, type and integer range, but keep unexpected width keys
 * and negative sizes as they come. isValid then rejects the whole catalogue for one bad campaign.
 * Slots reach a campaign's two-level map through the strings of widthKey and languageKey, which
 * isValid spells out again, so a new slot form means changing both.
 */
#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

namespace tessory::app {

namespace {

using Catalog = WorkspaceAdvertisementCatalog;
using platform::JsonReadErrorCategory;
using platform::JsonValueReader;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isLowerLetter(c) || (c >= 'A' && c <= 'Z'); }
bool isLowerHexWorkspaceAdvertisementCatalog(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// A JSON number that converts exactly to a signed 64-bit integer: an integer
// token in range, or a double with no fraction in range ("1.0").
std::int64_t readExactInt64(const JsonValueReader& value) {
    const auto& json = value.json();
    // Unsigned tokens count as integers here too, so a value such as 2^63 is left to readInt64 to
    // refuse.
    if (json.is_number_integer()) return value.readInt64();
    if (json.is_number_float()) {
        const double number = json.get<double>();
        // 2^63 is the first double past the range; -2^63 is inside it.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
            // The range test has to come first, because casting a double outside the target's
            // range is undefined behaviour.
            return static_cast<std::int64_t>(number);
        }
        // Both 1.5 and 1e19 end here, so a fraction is reported as out of range and not as a wrong
        // type.
        value.fail(JsonReadErrorCategory::outOfRange);
    }
    value.fail(JsonReadErrorCategory::typeMismatch);
}

Catalog::Variant decodeVariant(const JsonValueReader& value) {
    auto object = value.object();
    Catalog::Variant variant;
    variant.poster = decodeAsset(object.required("poster"));
    // An absent video leaves the field empty, while a video that is present but malformed fails
    // the whole decode.
    if (auto video = object.optional("video")) variant.video = decodeAsset(*video);
    return variant;
}

Catalog::Campaign decodeCampaign(const JsonValueReader& value) {
    auto object = value.object();
    Catalog::Campaign campaign;
    campaign.id = object.required("id").readString();
    campaign.targetPluginID = object.required("targetPluginID").readString();
    object.required("variants").object().forEachMember([&](const std::string& width, JsonValueReader languages) {
        // Width and language names are stored unchecked. An extra "medium" beside "wide" and
        // "narrow" decodes, and isValid then refuses it because the map holds three keys.
        auto& inner = campaign.variants[width];
        languages.object().forEachMember([&](const std::string& language, JsonValueReader variant) {
            inner.emplace(language, decodeVariant(variant));
        });
    });
    return campaign;
}

bool hasExactKeys(const auto& map, std::initializer_list<std::string_view> keys) {
    // Equal size plus every listed key present proves there is no extra key, provided the list
    // itself has no repeats. {"wide", "medium"} passes the size test and fails on "narrow".
    if (map.size() != keys.size()) return false;
    for (const auto key : keys) {
        if (!map.contains(std::string(key))) return false;
    }
    return true;
}

} // namespace

std::string_view widthKey(AdvertisementSlot slot) noexcept {
    switch (slot) {
    case AdvertisementSlot::wideChinese:
    case AdvertisementSlot::wideEnglish:
        return "wide";
    case AdvertisementSlot::narrowChinese:
    case AdvertisementSlot::narrowEnglish:
        return "narrow";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new slot is not handled above.
    return {};
}

std::string_view languageKey(AdvertisementSlot slot) noexcept {
    switch (slot) {
    case AdvertisementSlot::wideChinese:
    case AdvertisementSlot::narrowChinese:
        return "zh-CN";
    case AdvertisementSlot::wideEnglish:
    case AdvertisementSlot::narrowEnglish:
        return "en";
    }
    return {};
}

std::string_view assetExtension(std::string_view contentType) noexcept {
    // The comparison is exact, so "image/JPEG" has no extension and Asset::isValid refuses it.
    if (contentType == "image/jpeg") return "jpg";
    if (contentType == "video/mp4") return "mp4";
    return {};
}

bool Catalog::validSlug(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    // A hyphen may stand inside or at the end but not first: "spring-24" passes, "-spring" and
    // "Spring" do not.
    if (!isDigit(text.front()) && !isLowerLetter(text.front())) return false;
    for (const char c : text) {
        if (!isDigit(c) && !isLowerLetter(c) && c != '-') return false;
    }
    return true;
}

bool Catalog::Asset::isValid(bool video) const {
    const std::string_view extension = assetExtension(contentType);
    if (extension.empty()) return false;
    // The type must also suit the role, so a well-formed MP4 record is refused as a poster and a
    // JPEG record as a video.
    if (contentType != (video ? "video/mp4" : "image/jpeg")) return false;
    if (bytes < 1 || bytes > kMaximumAssetBytes) return false;
    if (sha256.size() != 64) return false;
    for (const char c : sha256) {
        if (!isLowerHexWorkspaceAdvertisementCatalog(c)) return false;
    }
    // The digest is known to be 64 hex digits by now, so the prefix is 72 characters long (7 + 64
    // + 1).
    const std::string prefix = "assets/" + sha256 + "-";
    const std::string suffix = "." + std::string(extension);
    if (!path.starts_with(prefix) || !path.ends_with(suffix)) return false;
    // A path too short to hold prefix and suffix apart has an empty stem.
    if (path.size() < prefix.size() + suffix.size()) return false;
    // With a 72-character prefix and ".jpg", a path of 90 characters leaves a stem of 14. The
    // unsigned subtraction would wrap for a path shorter than the two parts together.
    const std::string_view stem = std::string_view(path).substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (stem.empty() || stem.size() > 80) return false;
    if (!isLetter(stem.front()) && !isDigit(stem.front())) return false;
    // No slash is allowed, so the path names a file directly under "assets/" and cannot reach
    // another folder.
    for (const char c : stem) {
        if (!isLetter(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool Catalog::Asset::matches(platform::ByteView data) const {
    // A negative size is refused before the cast, which would otherwise turn -1 into a huge
    // unsigned length.
    if (bytes < 0 || data.size() != static_cast<std::uint64_t>(bytes)) return false;
    // This compares text, so it relies on sha256Hex writing the same lower-case digits that
    // isValid demands.
    return platform::sha256Hex(data) == sha256;
}

std::optional<Catalog::Variant> Catalog::Campaign::variant(Slot slot) const {
    // The key is copied into a std::string because the map's default ordering offers no lookup by
    // string_view.
    const auto width = variants.find(std::string(widthKey(slot)));
    if (width == variants.end()) return std::nullopt;
    const auto language = width->second.find(std::string(languageKey(slot)));
    if (language == width->second.end()) return std::nullopt;
    return language->second;
}

bool Catalog::isValid() const {
    if (schemaVersion != 1) return false;
    if (!validSlug(revision)) return false;
    if (campaigns.size() > kMaximumCampaigns) return false;
    // The views point into the campaigns' own ids, which stay unchanged while this const method
    // runs.
    std::set<std::string_view> ids;
    for (const auto& campaign : campaigns) {
        if (!ids.insert(campaign.id).second) return false;
    }
    for (const auto& campaign : campaigns) {
        if (!validSlug(campaign.id) || !validSlug(campaign.targetPluginID)) return false;
        // Together with the language check below, this guarantees that variant finds an entry for
        // each of the four slots in a valid catalogue.
        if (!hasExactKeys(campaign.variants, {"wide", "narrow"})) return false;
        for (const auto& [width, languages] : campaign.variants) {
            if (!hasExactKeys(languages, {"zh-CN", "en"})) return false;
            for (const auto& [language, variant] : languages) {
                if (!variant.poster.isValid(false)) return false;
                if (variant.video && !variant.video->isValid(true)) return false;
            }
        }
    }
    return true;
}

Catalog Catalog::decode(platform::ByteView document) {
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumDocumentBytes;
    // The format itself nests seven levels, from the root object down to an asset record. The rest
    // is room for members that are ignored.
    options.maximumDepth = 16;
    const nlohmann::json tree = platform::parseStrictJson(platform::asText(document), options);
    auto object = JsonValueReader(tree).object();
    Catalog catalog;
    // Any version number decodes; a document with version 2 is turned away later, by isValid.
    catalog.schemaVersion = readExactInt64(object.required("schemaVersion"));
    catalog.revision = object.required("revision").readString();
    object.required("campaigns").array().forEach(
        [&](JsonValueReader campaign) { catalog.campaigns.push_back(decodeCampaign(campaign)); });
    return catalog;
}

Catalog::Asset decodeAsset(const JsonValueReader& value) {
    auto object = value.object();
    Catalog::Asset asset;
    asset.path = object.required("path").readString();
    asset.contentType = object.required("contentType").readString();
    asset.bytes = readExactInt64(object.required("bytes"));
    asset.sha256 = object.required("sha256").readString();
    return asset;
}

nlohmann::ordered_json assetJson(const Catalog::Asset& asset) {
    // ordered_json keeps the order of insertion, whereas plain nlohmann::json would sort the keys
    // by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["path"] = asset.path;
    json["contentType"] = asset.contentType;
    json["bytes"] = asset.bytes;
    json["sha256"] = asset.sha256;
    return json;
}

} // namespace tessory::app
