#pragma once
// The published advertisement catalogue: up to twenty campaigns, each with a
// poster (and optionally a video) for every one of the four slot forms, every
// file named by and checked against its SHA-256 digest.
//
// Immutable values with pure predicates: nothing here reads or writes a file.
// `decode` reads a document through the strict JSON reader (at most
// kMaximumDocumentBytes); a document that decodes may still fail `isValid`,
// and then none of it is used. Members the format does not name are ignored.
// Thread-safe: values may be shared between threads once made.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::app {

struct WorkspaceAdvertisementCatalog {
    static constexpr std::size_t kMaximumDocumentBytes = 262'144;
    static constexpr std::size_t kMaximumCampaigns = 20;
    static constexpr std::int64_t kMaximumAssetBytes = 26'214'400;
    // The one plugin whose campaigns are shown.
    static constexpr std::string_view kEligiblePluginID = "calvessa";

    enum class Slot { wideChinese, wideEnglish, narrowChinese, narrowEnglish };

    struct Asset {
        std::string path;
        std::string contentType;
        std::int64_t bytes = 0;
        std::string sha256;

        // The record's form only (never a file): kind, size bound, digest
        // text and the digest-named path.
        bool isValid(bool video) const;
        // The length first (no digest for a wrong length), then the digest.
        bool matches(platform::ByteView data) const;

        friend bool operator==(const Asset&, const Asset&) = default;
    };

    struct Variant {
        Asset poster;
        std::optional<Asset> video;

        friend bool operator==(const Variant&, const Variant&) = default;
    };

    struct Campaign {
        std::string id;
        std::string targetPluginID;
        // Width key, then language key.
        std::map<std::string, std::map<std::string, Variant>> variants;

        // Exactly the slot's width and language; nothing else is tried.
        std::optional<Variant> variant(Slot slot) const;

        friend bool operator==(const Campaign&, const Campaign&) = default;
    };

    std::int64_t schemaVersion = 0;
    std::string revision;
    std::vector<Campaign> campaigns;

    bool isValid() const;
    static bool validSlug(std::string_view text);

    // Throws platform::JsonReadError for a document that does not decode
    // (too large, malformed, a member missing or of another type).
    static WorkspaceAdvertisementCatalog decode(platform::ByteView document);

    friend bool operator==(const WorkspaceAdvertisementCatalog&, const WorkspaceAdvertisementCatalog&) = default;
};

using AdvertisementSlot = WorkspaceAdvertisementCatalog::Slot;

std::string_view widthKey(AdvertisementSlot slot) noexcept;
std::string_view languageKey(AdvertisementSlot slot) noexcept;

// The asset record as JSON (the catalogue's keys, in declaration order), and
// back; decoding throws platform::JsonReadError.
nlohmann::ordered_json assetJson(const WorkspaceAdvertisementCatalog::Asset& asset);
WorkspaceAdvertisementCatalog::Asset decodeAsset(const platform::JsonValueReader& value);

// "jpg" for "image/jpeg", "mp4" for "video/mp4", empty for anything else.
std::string_view assetExtension(std::string_view contentType) noexcept;

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::AdvertisementSlot> {
    static constexpr std::array<std::pair<tessory::app::AdvertisementSlot, std::string_view>, 4> entries{{
        {tessory::app::AdvertisementSlot::wideChinese, "wide-zh-CN"},
        {tessory::app::AdvertisementSlot::wideEnglish, "wide-en"},
        {tessory::app::AdvertisementSlot::narrowChinese, "narrow-zh-CN"},
        {tessory::app::AdvertisementSlot::narrowEnglish, "narrow-en"},
    }};
};
