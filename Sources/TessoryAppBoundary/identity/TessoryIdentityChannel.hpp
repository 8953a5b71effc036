#pragma once
// The build channel the application runs as. Each channel owns one fixed
// identity namespace (TessoryIdentityDescriptor); the caller decides which
// channel it is, nothing here reads the running build.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tessory::boundary {

enum class TessoryIdentityChannel { final, preview, stable };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::TessoryIdentityChannel> {
    static constexpr std::array<std::pair<boundary::TessoryIdentityChannel, std::string_view>, 3> entries{{
        {boundary::TessoryIdentityChannel::final, "final"},
        {boundary::TessoryIdentityChannel::preview, "preview"},
        {boundary::TessoryIdentityChannel::stable, "stable"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// "final", "preview", "stable": the channel's text in JSON and everywhere else.
inline std::string_view toRaw(TessoryIdentityChannel channel) noexcept { return platform::toRaw(channel); }
// Exact, case-sensitive match of a raw value; anything else gives no channel.
inline std::optional<TessoryIdentityChannel> identityChannelFromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<TessoryIdentityChannel>(raw);
}

inline constexpr std::array<TessoryIdentityChannel, 3> allIdentityChannels = {
    TessoryIdentityChannel::final, TessoryIdentityChannel::preview, TessoryIdentityChannel::stable};

} // namespace tessory::boundary
