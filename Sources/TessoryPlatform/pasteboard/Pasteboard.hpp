#pragma once
// The desktop's clipboard, as the clipboard history reads and writes it.
//
// A pasteboard has a change count that moves whenever another owner takes
// the clipboard (or this process writes it), the list of types the owner
// offers, the text of one type, and one write of plain text.
//
// Guarantees every backend gives:
// - changeCount() never reads content and never waits on another client;
// - text() hands over valid UTF-8 only: bytes that are not UTF-8 read as no
//   text, and a text longer than the caller's limit is never held whole in
//   memory (it reads as tooLarge);
// - writeText() replaces the clipboard in one step: the old content stays
//   until the new one is offered, so a failed write loses nothing;
// - a concealed write is offered with the password managers' hint
//   ("x-kde-passwordManagerHint" = "secret"), which keeps it out of every
//   clipboard history that honours the hint, this one included.
// Does not guarantee: that a slow owner answers in time. Reads block the
// calling thread for at most the backend's own bound; callers that must not
// block (the GUI thread) never call them.
// Thread-safe: every operation may be called from any thread.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

enum class PasteboardErrorCase { unavailable, timedOut };

class PasteboardError : public CaseError<PasteboardErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

struct PasteboardText {
    enum class Status { text, none, tooLarge };
    Status status = Status::none;
    std::string text; // valid UTF-8; empty unless status is text
};

struct PasteboardWriteOptions {
    bool concealed = false;
};

struct PasteboardWrite {
    bool written = false;
    // The change count of the write itself, and the count read right after
    // it; they differ when another owner took the clipboard in between.
    std::int64_t preparedChangeCount = 0;
    std::int64_t observedChangeCount = 0;
};

// What a new owner offers, read at once on the backend's own thread; valid
// only during the content listener's call. Throws PasteboardError.
class PasteboardContent {
public:
    virtual std::vector<std::string> types() = 0;
    virtual PasteboardText text(std::string_view type, std::size_t limitBytes) = 0;
    // The change count as the owner's last answer came: another count than
    // the listener's says a later owner may have answered.
    virtual std::int64_t answeredChangeCount() = 0;

protected:
    ~PasteboardContent() = default;
};

class Pasteboard {
public:
    using ContentListener = std::function<void(std::int64_t changeCount, PasteboardContent& content)>;

    virtual ~Pasteboard() = default;

    virtual std::int64_t changeCount() = 0;
    // Called on a thread of the backend's own at each change of the
    // clipboard's owner it hears (after the change count moved, and after
    // the content listener had the change); a backend that hears none never
    // calls it. Nothing in the application reads the clipboard through it:
    // automatic saving samples the change count and reads only the copy a
    // sample finds. An empty one stops the calls: none runs once this
    // returns.
    virtual void setChangeListener(std::function<void()> listener) { (void)listener; }
    // Called on the backend's thread at each change of owner it hears (not
    // for this process's own writes), with the change count and the new
    // owner's content, before the next change can replace it. Nothing is
    // read unless the listener reads it, and the application sets none.
    // An empty one stops the calls: none runs once this returns.
    virtual void setContentListener(ContentListener listener) { (void)listener; }
    // The types the current owner offers; empty when nobody owns the clipboard.
    // Throws PasteboardError.
    virtual std::vector<std::string> types() = 0;
    // The owner's text of one type, at most `limitBytes` bytes. Throws PasteboardError.
    virtual PasteboardText text(std::string_view type, std::size_t limitBytes) = 0;
    virtual PasteboardWrite writeText(std::string text, const PasteboardWriteOptions& options) = 0;
};

} // namespace tessory::platform
