#pragma once
// Small media and catalogue fixtures for the advertisement tests: JPEG and PNG
// headers of any size, MP4 files made of the boxes a movie check reads, and
// catalogue documents whose assets name real digests.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {

struct JpegFixture {
    std::uint16_t width = 2048;
    std::uint16_t height = 512;
    std::uint8_t frameMarker = 0xC0; // baseline
    bool secondFrame = false;
    bool multiPicture = false;
    bool endMarker = true;
    bool scan = true;
    // Bytes of entropy-coded data after the scan header.
    std::size_t payload = 16;
};
platform::Bytes jpegBytes(const JpegFixture& fixture = {});
platform::Bytes pngBytes(std::uint32_t width, std::uint32_t height);

struct Mp4Fixture {
    std::uint16_t width = 2048;
    std::uint16_t height = 512;
    // (a, b, c, d) of the track header's matrix; a quarter turn is (0, 1, -1, 0).
    std::array<double, 4> matrix{1, 0, 0, 1};
    std::uint32_t timescale = 600;
    std::uint32_t duration = 6000;
    bool videoTrack = true;
    bool audioTrackFirst = false;
    bool mediaData = true;
    bool largeSizeMovie = false; // write "moov" with the 64-bit size form
    int headerVersion = 0;       // of mvhd and tkhd
};
platform::Bytes mp4Bytes(const Mp4Fixture& fixture = {});

// An asset record for these bytes, under assets/<digest>-<stem>.<ext>.
app::WorkspaceAdvertisementCatalog::Asset assetFor(const platform::Bytes& bytes, bool video,
                                                    const std::string& stem = "a");

nlohmann::json variantJson(const app::WorkspaceAdvertisementCatalog::Asset& poster,
                           const std::optional<app::WorkspaceAdvertisementCatalog::Asset>& video = std::nullopt);
// A campaign with one variant for both wide slots and one for both narrow slots.
nlohmann::json campaignJson(const std::string& id, const nlohmann::json& wide, const nlohmann::json& narrow,
                            const std::string& plugin = "calvessa");
nlohmann::json catalogJson(const std::string& revision, std::vector<nlohmann::json> campaigns);
nlohmann::json assetObject(const app::WorkspaceAdvertisementCatalog::Asset& asset);
platform::Bytes documentBytes(const nlohmann::json& document);
platform::Bytes readFile(const std::filesystem::path& path);

} // namespace tessory::testing
