#pragma once
// Numbers written as a locale writes them by default (NumberFormatter's
// decimal style: grouping, the locale's separators, at most three fraction
// digits). Thread-safe: each call builds its own formatter.

#include <string>
#include <string_view>

namespace tessory::platform {

// An empty locale is the process's (LANG, LC_ALL). Throws TextError only when
// ICU cannot build the formatter.
std::string formatDecimalNumber(double value, std::string_view locale = {});

} // namespace tessory::platform
