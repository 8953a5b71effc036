/*
 * Translates channels to their raw text and back, with the reverse lookup going through the
 * forward one so both use the same spellings.
 */
#include "TessoryAppBoundary/identity/TessoryIdentityChannel.hpp"

namespace tessory::boundary {

std::string_view toRaw(TessoryIdentityChannel channel) noexcept {
    switch (channel) {
    case TessoryIdentityChannel::final: return "final";
    case TessoryIdentityChannel::preview: return "preview";
    case TessoryIdentityChannel::stable: return "stable";
    }
    // A value outside the enumerators gives an empty view.
    return {};
}

std::optional<TessoryIdentityChannel> identityChannelFromRaw(std::string_view raw) noexcept {
    for (const auto channel : allIdentityChannels) {
        if (toRaw(channel) == raw) return channel;
    }
    return std::nullopt;
}

} // namespace tessory::boundary
