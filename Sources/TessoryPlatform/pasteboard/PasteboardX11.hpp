#pragma once
// The X11 CLIPBOARD selection on a connection of its own.
//
// One thread owns the xcb connection and runs its event loop: XFixes
// selection-owner notices move a synthesised change count (no content is
// read for it unless a content listener reads it, between the loop's jobs),
// selection requests for our own writes are answered there,
// and reads and writes are posted to it and waited for. The GUI thread's
// connection is never used, so a slow or dead owner cannot stall the views.
//
// Guarantees: a read waits for the owner at most `answerTimeout` (then
// PasteboardError timedOut); large texts sent in increments (INCR) are read
// up to the caller's limit and no further; bytes that are not UTF-8 read as
// no text; a write takes the selection with the new text already in hand
// and answers requests for UTF8_STRING, text/plain, text/plain;charset=utf-8,
// TARGETS and TIMESTAMP (and the password managers' hint when concealed) as
// long as it owns the selection.
// Does not guarantee: serving a write after this object is destroyed (the
// selection then has no owner, as when any X11 client exits), or serving a
// text larger than the server's request size to another client.
// Thread-safe.

#include "TessoryPlatform/pasteboard/Pasteboard.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tessory::platform {

class PasteboardX11 final : public Pasteboard {
public:
    struct Options {
        // The display to open; none: $DISPLAY.
        std::optional<std::string> display;
        std::chrono::milliseconds answerTimeout{1'000};
    };

    // Throws PasteboardError unavailable when the display cannot be opened or
    // has no XFixes extension.
    explicit PasteboardX11(Options options);
    ~PasteboardX11() override;
    PasteboardX11(const PasteboardX11&) = delete;
    PasteboardX11& operator=(const PasteboardX11&) = delete;

    std::int64_t changeCount() override;
    void setChangeListener(std::function<void()> listener) override;
    void setContentListener(ContentListener listener) override;
    std::vector<std::string> types() override;
    PasteboardText text(std::string_view type, std::size_t limitBytes) override;
    PasteboardWrite writeText(std::string text, const PasteboardWriteOptions& options) override;

    struct Loop;

private:
    std::unique_ptr<Loop> loop_;
};

} // namespace tessory::platform
