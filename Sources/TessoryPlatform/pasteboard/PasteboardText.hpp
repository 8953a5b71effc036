#pragma once
// The one rule every backend applies to the bytes an owner hands over: over
// the limit is tooLarge, not UTF-8 is no text.

#include "TessoryPlatform/pasteboard/Pasteboard.hpp"

#include <string>

namespace tessory::platform {

PasteboardText pasteboardTextOf(std::string bytes, std::size_t limitBytes);

} // namespace tessory::platform
