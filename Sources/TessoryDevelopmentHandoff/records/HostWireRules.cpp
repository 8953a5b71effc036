#include "TessoryDevelopmentHandoff/records/HostWireRules.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>

namespace tessory::dev2 {

HostWireError::HostWireError(Case code) : CaseError(code, "development host record: invalid data") {}

namespace HostWire {
namespace {

[[noreturn]] void refuseWireText() { throw HostWireError(HostWireErrorCase::invalidData); }

bool isLowerHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

bool isUuid(std::string_view text) noexcept {
    if (text.size() != 36 || text[14] != '4') return false;
    if (text[19] != '8' && text[19] != '9' && text[19] != 'a' && text[19] != 'b') return false;
    const auto parsed = platform::Uuid::parse(text);
    return parsed && parsed->lowercaseString() == text;
}

void uuid(std::string_view text) {
    if (!isUuid(text)) refuseWireText();
}

bool isHash(std::string_view text) noexcept {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHex);
}

void hash(std::string_view text) {
    if (!isHash(text)) refuseWireText();
}

std::string formatTime(platform::WallTime time) {
    return platform::formatIso8601(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time),
                                   platform::Iso8601Fraction::milliseconds);
}

platform::WallTime time(std::string_view text) {
    if (text.size() != 24 || text.back() != 'Z' || text[19] != '.') refuseWireText();
    const auto parsed = platform::parseIso8601(text, {.fraction = platform::Iso8601ParseOptions::FractionRule::required});
    if (!parsed || *parsed <= platform::SystemTime{}) refuseWireText();
    const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(*parsed);
    if (formatTime(wall) != text) refuseWireText();
    return wall;
}

std::string digest(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

platform::Bytes frame(std::string_view label, const std::vector<std::string>& parts, std::size_t limit) {
    platform::Bytes out(label.begin(), label.end());
    for (const auto& part : parts) {
        if (part.size() > 4096) refuseWireText();
        const auto size = static_cast<std::uint32_t>(part.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
        out.insert(out.end(), part.begin(), part.end());
        if (out.size() > limit) refuseWireText();
    }
    return out;
}

} // namespace HostWire
} // namespace tessory::dev2
