/*
 * Builds a rejection's message from its code alone, without clipboard contents, and bounds the
 * text's length.
 */
#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"

#include <string>

namespace tessory::foundation {

ClipboardCaptureRejection::ClipboardCaptureRejection(Code code)
    : std::runtime_error("clipboard capture: " + std::string(toString(code))), code_(code) {}

void ClipboardCapturePolicy::validateText(std::string_view text) {
    if (text.empty()) throw ClipboardCaptureRejection(ClipboardCaptureRejection::Code::empty);
    // size() counts bytes, not characters: 600,000 two-byte characters make 1,200,000 bytes and
    // are refused.
    if (text.size() > kMaximumTextBytes) throw ClipboardCaptureRejection(ClipboardCaptureRejection::Code::tooLarge);
}

} // namespace tessory::foundation
