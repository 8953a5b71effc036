/*
 * Builds small media bytes and catalogue JSON in memory for the promotion tests. Byte writers
 * append big-endian numbers, text, JPEG segments and MP4 boxes to a buffer, and the fixture
 * functions combine them from the inside out, because a length can be written only once its body
 * is finished. Asset records are derived from finished bytes, so a test that changes the bytes
 * afterwards has a record whose digest no longer agrees. No function keeps state between calls.
 */
#include "App/Promotions/PromotionsTestSupport.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tessory::testing {

namespace {

// High byte first, as JPEG and MP4 both store numbers. Bits above the low sixteen are dropped;
// 2048 becomes 08 00.
void put16(platform::Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(platform::Bytes& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void putText(platform::Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// The length counts its own two bytes but not the marker, so the 14-byte JFIF body gives 16. A
// body above 65533 bytes does not fit the field.
void segment(platform::Bytes& out, std::uint8_t marker, const platform::Bytes& body) {
    out.push_back(0xFF);
    out.push_back(marker);
    put16(out, static_cast<std::uint32_t>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

platform::Bytes box(const char* type, const platform::Bytes& body, bool largeSize = false) {
    platform::Bytes out;
    if (largeSize) {
        // A 32-bit size of 1 tells the reader that the real size follows the type as 64 bits,
        // which makes the header 16 bytes long instead of 8.
        put32(out, 1);
        putText(out, type);
        const std::uint64_t size = body.size() + 16;
        put32(out, static_cast<std::uint32_t>(size >> 32));
        put32(out, static_cast<std::uint32_t>(size));
    } else {
        // The size covers the header too: the 32-byte media body gives 40.
        put32(out, static_cast<std::uint32_t>(body.size() + 8));
        putText(out, type);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

platform::Bytes concat(std::initializer_list<platform::Bytes> parts) {
    platform::Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Signed 16.16 fixed point in two's complement: 2048 becomes 0x08000000, and the -1 of a quarter
// turn becomes 0xFFFF0000.
std::uint32_t fixed16(double value) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536))); }

platform::Bytes fullBoxHead(int version) { return {static_cast<std::uint8_t>(version), 0, 0, 0}; }

platform::Bytes trackBox(const Mp4Fixture& fixture, bool video) {
    platform::Bytes tkhd = fullBoxHead(fixture.headerVersion);
    // Version 1 stores both times and the duration as 64 bits, version 0 as 32. With the track id
    // and a reserved word that makes 32 or 20 bytes; a wrong count would shift the matrix and the
    // size behind it.
    const std::size_t times = fixture.headerVersion == 1 ? 32 : 20;
    // The matrix's last column is in 2.30 format, so its 1.0 is 0x40000000 and not the 0x00010000
    // that fixed16 would give.
    tkhd.resize(tkhd.size() + times + 16, 0);
    const std::array<std::uint32_t, 9> matrix{fixed16(fixture.matrix[0]), fixed16(fixture.matrix[1]), 0,
                                              fixed16(fixture.matrix[2]), fixed16(fixture.matrix[3]), 0,
                                              0, 0, 0x40000000};
    for (const auto value : matrix) put32(tkhd, value);
    put32(tkhd, video ? fixed16(fixture.width) : 0);
    put32(tkhd, video ? fixed16(fixture.height) : 0);

    platform::Bytes hdlr = fullBoxHead(0);
    put32(hdlr, 0);
    putText(hdlr, video ? "vide" : "soun");
    // Twelve reserved bytes and the terminator of an empty name.
    hdlr.resize(hdlr.size() + 13, 0);

    // Width and height sit 24 bytes into a visual sample entry, and 50 more bytes complete it. The
    // audio track reuses this layout under its own type.
    platform::Bytes entry(8 + 16, 0);
    put16(entry, fixture.width);
    put16(entry, fixture.height);
    entry.resize(entry.size() + 50, 0);
    platform::Bytes stsd = fullBoxHead(0);
    put32(stsd, 1);
    const auto entryBox = box(video ? "avc1" : "mp4a", entry);
    stsd.insert(stsd.end(), entryBox.begin(), entryBox.end());

    // A data handler inside "minf", as QuickTime writes one: not the track's kind.
    platform::Bytes dataHandler = fullBoxHead(0);
    // These four bytes are zero in the media handler above; alis then sits where a reader looks
    // for vide or soun.
    putText(dataHandler, "dhlr");
    putText(dataHandler, "alis");
    dataHandler.resize(dataHandler.size() + 13, 0);

    const auto minf = box("minf", concat({box("hdlr", dataHandler), box("stbl", box("stsd", stsd))}));
    return box("trak", concat({box("tkhd", tkhd), box("mdia", concat({box("hdlr", hdlr), minf}))}));
}

} // namespace

platform::Bytes jpegBytes(const JpegFixture& fixture) {
    platform::Bytes out{0xFF, 0xD8};
    platform::Bytes app0;
    putText(app0, "JFIF");
    app0.push_back(0);
    app0.insert(app0.end(), {1, 1, 0, 0, 1, 0, 1, 0, 0});
    segment(out, 0xE0, app0);
    if (fixture.multiPicture) {
        platform::Bytes mpf;
        putText(mpf, "MPF");
        mpf.push_back(0);
        mpf.insert(mpf.end(), 8, 0);
        segment(out, 0xE2, mpf);
    }
    // A frame header stores height before width. A second frame repeats the first one exactly,
    // marker included.
    const auto frame = [&] {
        platform::Bytes sof{8};
        put16(sof, fixture.height);
        put16(sof, fixture.width);
        sof.insert(sof.end(), {1, 1, 0x11, 0});
        segment(out, fixture.frameMarker, sof);
    };
    frame();
    if (fixture.secondFrame) frame();
    if (fixture.scan) {
        segment(out, 0xDA, platform::Bytes{1, 1, 0, 0, 63, 0});
        // Entropy-coded bytes, with a stuffed 0xFF 0x00 and a restart marker.
        for (std::size_t index = 0; index < fixture.payload; ++index) out.push_back(static_cast<std::uint8_t>(index * 37));
        out.insert(out.end(), {0xFF, 0x00, 0xFF, 0xD0, 0x12});
    }
    if (fixture.endMarker) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

platform::Bytes pngBytes(std::uint32_t width, std::uint32_t height) {
    platform::Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 13 counts the IHDR fields alone: two 4-byte sizes and five single bytes.
    put32(out, 13);
    putText(out, "IHDR");
    put32(out, width);
    put32(out, height);
    out.insert(out.end(), {8, 2, 0, 0, 0});
    put32(out, 0); // CRC, not checked by a header probe
    return out;
}

platform::Bytes mp4Bytes(const Mp4Fixture& fixture) {
    platform::Bytes ftyp;
    putText(ftyp, "isom");
    put32(ftyp, 512);
    putText(ftyp, "isomiso2avc1mp41");

    platform::Bytes mvhd = fullBoxHead(fixture.headerVersion);
    if (fixture.headerVersion == 1) {
        mvhd.resize(mvhd.size() + 16, 0);
        put32(mvhd, fixture.timescale);
        // The duration is 64 bits wide in this version, and the fixture's value fills the low
        // half.
        put32(mvhd, 0);
        put32(mvhd, fixture.duration);
    } else {
        mvhd.resize(mvhd.size() + 8, 0);
        put32(mvhd, fixture.timescale);
        put32(mvhd, fixture.duration);
    }
    mvhd.resize(mvhd.size() + 80, 0);

    platform::Bytes tracks;
    // This flag is the only source of an audio track; with it off and no video track, the movie
    // holds just its header.
    if (fixture.audioTrackFirst) tracks = trackBox(fixture, false);
    if (fixture.videoTrack) {
        const auto video = trackBox(fixture, true);
        tracks.insert(tracks.end(), video.begin(), video.end());
    }
    const auto moov = box("moov", concat({box("mvhd", mvhd), tracks}), fixture.largeSizeMovie);
    platform::Bytes out = concat({box("ftyp", ftyp), moov});
    if (fixture.mediaData) {
        const auto mdat = box("mdat", platform::Bytes(32, 0x5A));
        out.insert(out.end(), mdat.begin(), mdat.end());
    }
    return out;
}

app::WorkspaceAdvertisementCatalog::Asset assetFor(const platform::Bytes& bytes, bool video, const std::string& stem) {
    app::WorkspaceAdvertisementCatalog::Asset asset;
    asset.sha256 = platform::sha256Hex(bytes);
    asset.contentType = video ? "video/mp4" : "image/jpeg";
    asset.bytes = static_cast<std::int64_t>(bytes.size());
    asset.path = "assets/" + asset.sha256 + "-" + stem + (video ? ".mp4" : ".jpg");
    return asset;
}

nlohmann::json assetObject(const app::WorkspaceAdvertisementCatalog::Asset& asset) {
    return {{"path", asset.path}, {"contentType", asset.contentType}, {"bytes", asset.bytes}, {"sha256", asset.sha256}};
}

nlohmann::json variantJson(const app::WorkspaceAdvertisementCatalog::Asset& poster,
                           const std::optional<app::WorkspaceAdvertisementCatalog::Asset>& video) {
    nlohmann::json variant = {{"poster", assetObject(poster)}};
    // Without a video the key is left out, not set to null.
    if (video) variant["video"] = assetObject(*video);
    return variant;
}

nlohmann::json campaignJson(const std::string& id, const nlohmann::json& wide, const nlohmann::json& narrow,
                            const std::string& plugin) {
    return {{"id", id},
            {"targetPluginID", plugin},
            {"variants", {{"wide", {{"zh-CN", wide}, {"en", wide}}}, {"narrow", {{"zh-CN", narrow}, {"en", narrow}}}}}};
}

nlohmann::json catalogJson(const std::string& revision, std::vector<nlohmann::json> campaigns) {
    return {{"schemaVersion", 1}, {"revision", revision}, {"campaigns", std::move(campaigns)}};
}

platform::Bytes documentBytes(const nlohmann::json& document) { return platform::toBytes(document.dump()); }

platform::Bytes readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty bytes, not as an error.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace tessory::testing
