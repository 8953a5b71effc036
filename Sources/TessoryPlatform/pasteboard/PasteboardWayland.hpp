#pragma once
// The Wayland clipboard through wl-clipboard's programs, for sessions
// without X11.
//
// The change count follows one long-lived `wl-paste --watch`, which prints
// a line at every new selection (the program it runs for each change, echo,
// reads none of the content); at each line its thread offers the new
// owner's content to the content listener (read then, with wl-paste) and
// tells the change listener. Types and texts are read by `wl-paste` and a
// write is made by `wl-copy`, each bounded by the answer time: a child that
// has not finished by then is ended with its whole process group (SIGTERM,
// then SIGKILL) and the call answers timedOut. Text is passed on standard
// input, never on a command line, which other users can read.
//
// Guarantees: those of Pasteboard, except that a concealed write is refused
// (written false): wl-copy offers one type per copy, so the password
// managers' hint cannot travel with the text. The watcher ends with this
// object. Does not guarantee: a change count on compositors without the
// data-control protocol (the watcher then exits and the count stays still).
// Thread-safe.

#include "TessoryPlatform/pasteboard/Pasteboard.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tessory::platform {

class ProcessRunner;

class PasteboardWayland final : public Pasteboard {
public:
    struct Options {
        std::filesystem::path wlPaste;
        std::filesystem::path wlCopy;
        // Run for every change by the watcher; prints one line.
        std::filesystem::path echo = "/bin/echo";
        // The children's whole environment (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, ...).
        std::map<std::string, std::string> environment;
        std::chrono::milliseconds answerTimeout{1'000};
    };

    // Requires: the runner outlives the pasteboard. Throws PasteboardError
    // unavailable when the watcher cannot start.
    PasteboardWayland(Options options, ProcessRunner& runner);
    ~PasteboardWayland() override;
    PasteboardWayland(const PasteboardWayland&) = delete;
    PasteboardWayland& operator=(const PasteboardWayland&) = delete;

    std::int64_t changeCount() override;
    void setChangeListener(std::function<void()> listener) override;
    void setContentListener(ContentListener listener) override;
    std::vector<std::string> types() override;
    PasteboardText text(std::string_view type, std::size_t limitBytes) override;
    PasteboardWrite writeText(std::string text, const PasteboardWriteOptions& options) override;

    struct Watcher;

private:
    Options options_;
    ProcessRunner& runner_;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace tessory::platform
