#pragma once
// The preferred HTTP date form (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
//
// Strict: exactly that layout, English day and month names as written, two-digit
// day, four-digit year, every field range-checked (no leap second), and the
// day name must be the date's own. The obsolete RFC 850 and asctime forms are
// not read, and a date after 2262 (beyond the
// nanosecond clock) gives nothing. Pure; any thread.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <optional>
#include <string_view>

namespace tessory::platform {

std::optional<SystemTime> parseHttpDate(std::string_view text) noexcept;

} // namespace tessory::platform
