#pragma once
// Byte buffers as the platform layer passes them around. Every module uses
// these two aliases so that digests, codecs and files agree on one type.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline Bytes toBytes(std::string_view text) {
    const auto view = asBytes(text);
    return {view.begin(), view.end()};
}

inline std::string toString(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The bytes seen as text, without a copy; valid while they are.
inline std::string_view asText(ByteView bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace tessory::platform
