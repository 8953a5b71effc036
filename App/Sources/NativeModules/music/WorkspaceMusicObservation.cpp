/*
 * Turns a provider's snapshot into a title fit for one line. currentSystemTitle() checks access,
 * then the snapshot, and passes its text to title(), which also stands alone for other titles.
 */
#include "NativeModules/music/WorkspaceMusicObservation.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Utf8.hpp"

namespace tessory::app {
namespace {

// The newline characters that split a title, as UTF-8.
constexpr std::string_view kBreaks[] = {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"};

} // namespace

std::optional<std::string> WorkspaceMusicObservation::title(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text->data());
    // Text that is not well-formed UTF-8 gives no title, so the byte-wise copying below can't hand
    // on a broken sequence.
    if (!platform::utf8::isWellFormed(bytes, text->size())) return std::nullopt;
    std::string joined;
    std::string piece;
    // Empty pieces add no space, so "A\r\nB" becomes "A B". A piece of one space is not empty:
    // "A\n \nB" keeps three spaces, as only the ends are trimmed.
    const auto flush = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += piece;
        piece.clear();
    };
    for (std::size_t index = 0; index < text->size();) {
        bool broke = false;
        for (const auto mark : kBreaks) {
            if (std::string_view(*text).substr(index, mark.size()) == mark) {
                flush();
                index += mark.size();
                broke = true;
                break;
            }
        }
        if (!broke) piece += (*text)[index++];
    }
    flush();
    std::string trimmed(platform::trimWhitespaceAndNewlines(joined));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> WorkspaceMusicObservation::currentSystemTitle(const WorkspaceMusicProviding& provider) {
    if (provider.authorizationStatus() != WorkspaceMusicAuthorizationStatus::authorized) return std::nullopt;
    const auto playback = provider.playback();
    // An idle snapshot carries placeholder text as its title; the current-entry test keeps that
    // from passing for a track.
    if (!playback.isPlaying || !playback.hasCurrentEntry) return std::nullopt;
    return title(playback.title);
}

WorkspaceMusicObservation::Access WorkspaceMusicObservation::requestPermission(const WorkspaceMusicProviding& provider) {
    return provider.authorizationStatus() == WorkspaceMusicAuthorizationStatus::authorized ? Access::allowed
                                                                                           : Access::needsMusicRunning;
}

} // namespace tessory::app
