#pragma once
// The build channel the application runs as. Each channel owns one fixed
// identity namespace (TessoryIdentityDescriptor); the caller decides which
// channel it is, nothing here reads the running build.

#include <array>
#include <optional>
#include <string_view>

namespace tessory::boundary {

enum class TessoryIdentityChannel { final, preview, stable };

// "final", "preview", "stable": the channel's text in JSON and everywhere else.
std::string_view toRaw(TessoryIdentityChannel channel) noexcept;
// Exact, case-sensitive match of a raw value; anything else gives no channel.
std::optional<TessoryIdentityChannel> identityChannelFromRaw(std::string_view raw) noexcept;

inline constexpr std::array<TessoryIdentityChannel, 3> allIdentityChannels = {
    TessoryIdentityChannel::final, TessoryIdentityChannel::preview, TessoryIdentityChannel::stable};

} // namespace tessory::boundary
