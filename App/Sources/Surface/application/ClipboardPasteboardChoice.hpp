#pragma once
// Which pasteboard the clipboard history reads in this session: X11 whenever
// an X display is named (XWayland included, whose clipboard the X clients
// share), Wayland's command-line tools only on a Wayland session without
// one, and none otherwise (the history page then shows it unavailable). An
// empty variable names nothing.

#include <optional>
#include <string_view>

namespace tessory::app {

enum class ClipboardPasteboardBackend { x11, wayland, none };

ClipboardPasteboardBackend clipboardPasteboardBackend(std::optional<std::string_view> display,
                                                      std::optional<std::string_view> waylandDisplay);

} // namespace tessory::app
