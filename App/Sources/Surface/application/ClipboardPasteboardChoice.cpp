/*
 * Picks the backend by fixed precedence: display ":0" with waylandDisplay "wayland-0" gives x11,
 * an empty display with "wayland-0" gives wayland, and two missing values give none.
 */
#include "Surface/application/ClipboardPasteboardChoice.hpp"

namespace tessory::app {

ClipboardPasteboardBackend clipboardPasteboardBackend(std::optional<std::string_view> display,
                                                      std::optional<std::string_view> waylandDisplay) {
    const auto named = [](const std::optional<std::string_view>& value) { return value && !value->empty(); };
    if (named(display)) return ClipboardPasteboardBackend::x11;
    if (named(waylandDisplay)) return ClipboardPasteboardBackend::wayland;
    return ClipboardPasteboardBackend::none;
}

} // namespace tessory::app
