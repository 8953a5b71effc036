#pragma once
// Internal to the text helpers: conversions between checked UTF-8 and ICU's
// UTF-16 strings, and ICU status checks. Not for use outside Text*.cpp, so the
// ICU headers stay out of the widely included Text*.hpp.

#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <string>
#include <string_view>

namespace tessory::platform::icu_support {

// Throws TextError(unicodeFailure) when the status is a failure.
void check(UErrorCode status, const char* operation);

// Requires valid UTF-8 (throws TextError(invalidUtf8)).
icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

} // namespace tessory::platform::icu_support
