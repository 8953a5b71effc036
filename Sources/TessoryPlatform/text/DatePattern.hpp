#pragma once
// Dates read with a fixed pattern, as a date formatter with a set locale and
// format reads them (ICU's SimpleDateFormat, not lenient): the whole text must
// match the pattern, or there is no date.
//
// Thread-safe: each call builds its own formatter, so a formatter is never
// shared between threads.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

// Parses `text` with the ICU date pattern in the locale (for example
// "EEE, dd MMM yyyy HH:mm:ss Z" in "en_US_POSIX"). A time without a zone in
// the pattern is read in the process's time zone. Nothing for a text that does
// not match whole, invalid UTF-8 included, and for a date more than about
// 250 years from 1970; throws TextError only when ICU
// cannot build the formatter.
std::optional<WallTime> parseDateWithPattern(std::string_view text, std::string_view pattern,
                                             std::string_view locale);

} // namespace tessory::platform

namespace tessory::platform {

// The moment in the process's time zone, written in the locale's own order
// for the fields a skeleton names ("MMMdjmm": abbreviated month, day, hour in
// the locale's cycle with its AM/PM marker where it uses one, minute). An
// empty locale is ICU's default, the process's messages locale (LC_ALL, else
// LC_MESSAGES, else LANG), which need not be its time locale (TimeLocale.hpp).
// Throws TextError only when ICU cannot build the formatter.
std::string formatDateWithSkeleton(WallTime moment, std::string_view skeleton, std::string_view locale = {});
// The same in the named time zone (an Olson name such as "Asia/Shanghai";
// empty: the process's), with its daylight-saving rules.
std::string formatDateWithSkeleton(WallTime moment, std::string_view skeleton, std::string_view locale,
                                   std::string_view timeZone);

} // namespace tessory::platform
