/*
 * Reads a date purely by position and returns nothing at the first check that fails. Layout is
 * tested first, which makes the later `substr` calls valid inside a `noexcept` function; names,
 * digits, ranges and the calendar follow, each relying on the step before.
 */
#include "TessoryPlatform/http/HttpDate.hpp"

#include <array>
#include <chrono>

namespace tessory::platform {

namespace {

// Order matters: a day's index is compared with `c_encoding()`, where Sunday is 0, and a month's
// index plus one is its number.
constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Refuses signs and blanks, so ` 6` is no day. Callers pass at most four characters, which keeps
// `value` far from overflow.
std::optional<int> digits(std::string_view text) noexcept {
    int value = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') return std::nullopt;
        value = value * 10 + (character - '0');
    }
    return value;
}

} // namespace

std::optional<SystemTime> parseHttpDate(std::string_view text) noexcept {
    // "Sun, 06 Nov 1994 08:49:37 GMT": 29 bytes, separators at fixed places.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    int weekday = -1;
    for (std::size_t index = 0; index < kDays.size(); ++index) {
        if (text.substr(0, 3) == kDays[index]) weekday = static_cast<int>(index);
    }
    int month = -1;
    for (std::size_t index = 0; index < kMonths.size(); ++index) {
        if (text.substr(8, 3) == kMonths[index]) month = static_cast<int>(index) + 1;
    }
    const auto day = digits(text.substr(5, 2));
    const auto year = digits(text.substr(12, 4));
    const auto hour = digits(text.substr(17, 2));
    const auto minute = digits(text.substr(20, 2));
    const auto second = digits(text.substr(23, 2));
    if (weekday < 0 || month < 0 || !day || !year || !hour || !minute || !second) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses dates such as 31 Feb or day 00 before the conversion to days, which would otherwise
    // give a date that was not written.
    if (!date.ok()) return std::nullopt;
    const std::chrono::sys_days days(date);
    // 06 Nov 1994 was a Sunday, so the same date marked `Mon` is refused.
    if (std::chrono::weekday(days).c_encoding() != static_cast<unsigned>(weekday)) return std::nullopt;
    // Kept in whole seconds until the range is checked; the year 9999 fits here but would overflow
    // as nanoseconds.
    const auto seconds = std::chrono::sys_seconds(days) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
        std::chrono::seconds(*second);
    // SystemTime counts nanoseconds in 64 bits: dates before 1678 or after 2262
    // cannot be held.
    if (seconds > std::chrono::time_point_cast<std::chrono::seconds>(SystemTime::max()) ||
        seconds < std::chrono::time_point_cast<std::chrono::seconds>(SystemTime::min())) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<SystemTime::duration>(seconds);
}

} // namespace tessory::platform
