/*
 * Converts between text and WallTime through ICU, whose UDate counts milliseconds from 1970 in a
 * double. Parsing matches the text, checks the range and scales to nanoseconds; formatting first
 * turns a skeleton into the locale's best pattern. ICU setup failures go through check and throw,
 * while unmatched text gives an empty result.
 */
#include "TessoryPlatform/text/DatePattern.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextIcu.hpp"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace tessory::platform {

std::optional<WallTime> parseDateWithPattern(std::string_view text, std::string_view pattern,
                                             std::string_view locale) {
    // Checked first because fromUtf8 throws on ill-formed input, which here must mean no date.
    if (!isValidUtf8(text) || text.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu_support::fromUtf8(pattern), icu::Locale(std::string(locale).c_str()),
                                    status);
    icu_support::check(status, "date formatter");
    formatter.setLenient(false);
    const auto unicode = icu_support::fromUtf8(text);
    icu::ParsePosition position(0);
    const UDate milliseconds = formatter.parse(unicode, position);
    // ICU's parse can succeed on a leading part: "2024-01-02x" with yyyy-MM-dd stops at index 10
    // of 11, so the end is compared too.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    if (!std::isfinite(milliseconds)) return std::nullopt;
    // Well inside what 64-bit nanoseconds hold (about 1677 to 2262), so that
    // arithmetic on the result (a reference date subtracted, a window added)
    // cannot overflow: about 1717 to 2223.
    if (std::fabs(milliseconds) > 8.0e12) return std::nullopt;
    // At the limit, 8.0e12 ms becomes 8.0e18 ns, below the 64-bit maximum of about 9.22e18.
    const auto nanoseconds = static_cast<std::int64_t>(std::llround(milliseconds * 1'000'000.0));
    return WallTime(std::chrono::nanoseconds(nanoseconds));
}

std::string formatDateWithSkeleton(WallTime moment, std::string_view skeleton, std::string_view locale) {
    return formatDateWithSkeleton(moment, skeleton, locale, {});
}

std::string formatDateWithSkeleton(WallTime moment, std::string_view skeleton, std::string_view locale,
                                   std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(chosen, status));
    icu_support::check(status, "date pattern generator");
    const auto pattern = generator->getBestPattern(icu_support::fromUtf8(skeleton), status);
    icu_support::check(status, "date pattern");
    icu::SimpleDateFormat formatter(pattern, chosen, status);
    icu_support::check(status, "date formatter");
    // The formatter takes ownership of the zone, so it is not freed here.
    if (!timeZone.empty()) formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu_support::fromUtf8(timeZone)));
    // The cast drops what is below a millisecond: 1,999,999 ns is formatted as 1 ms.
    const auto milliseconds =
        static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
    icu::UnicodeString text;
    formatter.format(milliseconds, text);
    return icu_support::toUtf8(text);
}

} // namespace tessory::platform
