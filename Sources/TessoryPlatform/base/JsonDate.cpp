/*
 * Converts the system clock's time points to and from seconds since 2001 as a double, whole
 * milliseconds since 1970, and ISO 8601 text. Work stays in integers as far as possible, because a
 * double cannot hold every nanosecond count of the clock. Formatting splits a time into day and
 * time of day; parsing checks each field from left to right, then the range, and only then builds
 * a time point.
 */
#include "TessoryPlatform/base/JsonDate.hpp"

#include <cmath>
#include <limits>

namespace tessory::platform {
namespace {

using std::chrono::nanoseconds;

// About 9.8e17, roughly a tenth of what 64 bits hold, so subtracting it overflows only near the
// clock's early end.
constexpr std::int64_t kReferenceDateUnixNanoseconds = 978'307'200LL * 1'000'000'000LL;

// Checks the length before reading, and takes ASCII digits only, so signs and spaces fail. After a
// failure value may hold a partial number and must not be used.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        const char character = text[index];
        if (character < '0' || character > '9') {
            return false;
        }
        value = value * 10 + (character - '0');
    }
    return true;
}

// Requires a value of zero or more. Digits are collected lowest first and written back in reverse;
// width is a minimum, so 7 at width 3 gives "007" and longer numbers are not cut.
void appendPadded(std::string& out, long long value, int width) {
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = length; pad < width; ++pad) {
        out.push_back('0');
    }
    while (length > 0) {
        out.push_back(buffer[--length]);
    }
}

} // namespace

SwiftDate SwiftDate::fromSystemTime(SystemTime time) noexcept {
    const auto sinceEpoch = std::chrono::duration_cast<nanoseconds>(time.time_since_epoch()).count();
    if (sinceEpoch < std::numeric_limits<std::int64_t>::min() + kReferenceDateUnixNanoseconds) {
        // Before about 1708 the difference below would not fit in 64 bits:
        // whole seconds first, the fraction after.
        const std::int64_t epochSeconds = sinceEpoch / 1'000'000'000;
        const std::int64_t fraction = sinceEpoch % 1'000'000'000;
        return {static_cast<double>(epochSeconds - kReferenceDateUnixNanoseconds / 1'000'000'000) +
                static_cast<double>(fraction) / 1e9};
    }
    // Subtract in integers first so the double keeps the sub-second digits.
    const std::int64_t sinceReference = sinceEpoch - kReferenceDateUnixNanoseconds;
    // Division truncates toward zero, so both parts carry the same sign: 1.5 seconds before 2001
    // splits into -1 and -500,000,000, which add up to -1.5.
    const std::int64_t wholeSeconds = sinceReference / 1'000'000'000;
    const std::int64_t remainder = sinceReference % 1'000'000'000;
    return {static_cast<double>(wholeSeconds) + static_cast<double>(remainder) / 1e9};
}

SystemTime SwiftDate::systemTime() const noexcept {
    // Floor keeps the fraction from going negative: -1.5 becomes -2 and 500,000,000 ns. A fraction
    // that rounds up to a full 1,000,000,000 simply carries into the next second in the sum below.
    const double wholeSeconds = std::floor(secondsSinceReferenceDate);
    const auto fraction = std::llround((secondsSinceReferenceDate - wholeSeconds) * 1e9);
    // Seconds since 1970 first: the same sum, without a step outside 64 bits
    // for the clock's earliest years.
    const auto unixSeconds = static_cast<std::int64_t>(wholeSeconds) + kReferenceDateUnixNanoseconds / 1'000'000'000;
    return SystemTime(
        std::chrono::duration_cast<SystemTime::duration>(nanoseconds(unixSeconds * 1'000'000'000 + fraction)));
}

std::int64_t unixMilliseconds(SystemTime time) noexcept {
    // A plain duration_cast would truncate toward zero; with floor, 1 ns before 1970 gives -1, not
    // 0.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

SystemTime fromUnixMilliseconds(std::int64_t milliseconds) noexcept {
    // The count must lie within the clock's range, as the conversion to finer ticks multiplies
    // without a check.
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::milliseconds(milliseconds)));
}

std::string formatIso8601(SystemTime time, Iso8601Fraction fraction) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    // Flooring to the day keeps the time of day from going negative before 1970: -1 ms falls on
    // 1969-12-31 and leaves 86,399,999 ms, written 23:59:59.999.
    const auto day = floor<days>(milliseconds);
    const year_month_day date(day);
    const hh_mm_ss clock(milliseconds - day);
    std::string out;
    out.reserve(24);
    appendPadded(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    appendPadded(out, clock.hours().count(), 2);
    out.push_back(':');
    appendPadded(out, clock.minutes().count(), 2);
    out.push_back(':');
    appendPadded(out, clock.seconds().count(), 2);
    if (fraction == Iso8601Fraction::milliseconds) {
        out.push_back('.');
        appendPadded(out, clock.subseconds().count(), 3);
    }
    out.push_back('Z');
    return out;
}

std::optional<SystemTime> parseIso8601(std::string_view text, const Iso8601ParseOptions& options) {
    using namespace std::chrono;
    int yearValue = 0, monthValue = 0, dayValue = 0, hour = 0, minute = 0, second = 0;
    // Twenty characters is the shortest accepted form, with "Z" and no fraction, so the fixed
    // positions up to 18 can be indexed freely.
    if (text.size() < 20 || !readDigits(text, 0, 4, yearValue) || text[4] != '-' ||
        !readDigits(text, 5, 2, monthValue) || text[7] != '-' || !readDigits(text, 8, 2, dayValue) || text[10] != 'T' ||
        !readDigits(text, 11, 2, hour) || text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' ||
        !readDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    const year_month_day date{year{yearValue}, month{static_cast<unsigned>(monthValue)},
                              day{static_cast<unsigned>(dayValue)}};
    // date.ok() knows month lengths and leap years, so 2023-02-29 fails; year 0 is valid to chrono
    // and needs its own test.
    if (yearValue == 0 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t fractionNanoseconds = 0;
    if (at < text.size() && text[at] == '.') {
        if (options.fraction == Iso8601ParseOptions::FractionRule::forbidden) {
            return std::nullopt;
        }
        ++at;
        // The first digit is worth 100,000,000 ns and each later one a tenth of that: ".25" adds
        // 200,000,000 and 50,000,000.
        std::int64_t scale = 100'000'000;
        const std::size_t firstDigit = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // A tenth digit is below a nanosecond, so the text is refused rather than silently
            // shortened.
            if (at - firstDigit >= 9) {
                return std::nullopt;
            }
            fractionNanoseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A point with no digit after it is refused.
        if (at == firstDigit) {
            return std::nullopt;
        }
    } else if (options.fraction == Iso8601ParseOptions::FractionRule::required) {
        return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (options.allowOffset && at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offsetHours = 0, offsetMinutes = 0;
        // The offset takes six characters, sign included. The length test must come before text[at
        // + 3] is read, since the text may end right after the hours.
        if (!readDigits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !readDigits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // Local time is ahead of UTC for "+", so the offset is subtracted below: 12:30 at +08:00
        // gives 28,800 seconds and becomes 04:30 UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == '+' ? 1 : -1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Rejects anything left after the zone.
    if (at != text.size()) {
        return std::nullopt;
    }
    const auto instant = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - seconds(offsetSeconds);
    // The clock counts nanoseconds in 64 bits (1677-09-21 to 2262-04-11): a year
    // outside that would wrap around to another date, so it is refused here in
    // whole seconds, before any conversion can overflow.
    constexpr auto kLastWholeSecond = duration_cast<seconds>(SystemTime::duration::max()) - seconds(1);
    // The limit is 9,223,372,035 seconds either way; the second held back leaves room for the
    // fraction added below.
    if (instant.time_since_epoch() > kLastWholeSecond || instant.time_since_epoch() < -kLastWholeSecond) {
        return std::nullopt;
    }
    // The fraction always counts forward from the whole second, also before 1970: 23:59:59.5 on
    // 1969-12-31 is -1 s plus 0.5 s.
    return SystemTime(
        duration_cast<SystemTime::duration>(instant.time_since_epoch() + nanoseconds(fractionNanoseconds)));
}

} // namespace tessory::platform
