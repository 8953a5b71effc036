/*
 * Sorts an owner's bytes into tooLarge, none or text.
 */
#include "TessoryPlatform/pasteboard/PasteboardText.hpp"

#include "TessoryPlatform/text/Utf8.hpp"

namespace tessory::platform {

PasteboardText pasteboardTextOf(std::string bytes, std::size_t limitBytes) {
    // Comes first, so oversized bytes are never scanned; exactly limitBytes still passes.
    if (bytes.size() > limitBytes) return {PasteboardText::Status::tooLarge, {}};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // An offset equal to the size means no invalid byte was found.
    if (utf8::firstInvalidOffset(data, bytes.size()) != bytes.size()) return {};
    return {PasteboardText::Status::text, std::move(bytes)};
}

} // namespace tessory::platform
