// Which pasteboard the clipboard history reads, by the session's display variables.

#include "Surface/application/ClipboardPasteboardChoice.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(ClipboardPasteboardChoiceTest, TheDisplayVariablesPickTheBackend) {
    using enum ClipboardPasteboardBackend;
    const struct {
        std::optional<std::string_view> display, wayland;
        ClipboardPasteboardBackend backend;
    } cases[] = {
        {":0", std::nullopt, x11},
        {":1", "wayland-0", x11}, // XWayland: the X clipboard is shared
        {std::nullopt, "wayland-0", wayland},
        {"", "wayland-0", wayland},
        {std::nullopt, std::nullopt, none},
        {"", "", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipboardPasteboardBackend(c.display, c.wayland), c.backend)
            << c.display.value_or("(unset)") << " " << c.wayland.value_or("(unset)");
    }
}

} // namespace
} // namespace tessory::app
