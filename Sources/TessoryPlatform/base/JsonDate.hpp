#pragma once
// The date forms JSON records use, as Foundation's date strategies write them.
//
//   - SwiftDate: Foundation's default, seconds since 2001-01-01 00:00:00 UTC as a
//     double. Kept as that double so a decoded date re-encodes bit for bit (the
//     writer's shortest round-trip form reads back to the identical double).
//   - milliseconds since 1970-01-01 00:00:00 UTC as a JSON number: whole
//     milliseconds as an integer, fractions of a millisecond kept in a double.
//   - ISO 8601 internet date-time text in UTC ("2024-05-01T12:30:00Z", or with
//     three fractional digits "2024-05-01T12:30:00.250Z").
// Pure functions; thread-safe.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

using SystemTime = std::chrono::system_clock::time_point;

struct SwiftDate {
    // 2001-01-01 00:00:00 UTC in seconds since 1970.
    static constexpr double kReferenceDateUnixSeconds = 978'307'200.0;

    double secondsSinceReferenceDate = 0;

    // Same arithmetic as Foundation's Date(timeIntervalSince1970:).
    static SwiftDate fromUnixSeconds(double seconds) noexcept { return {seconds - kReferenceDateUnixSeconds}; }
    double unixSeconds() const noexcept { return secondsSinceReferenceDate + kReferenceDateUnixSeconds; }
    // Foundation's millisecondsSince1970 strategy: timeIntervalSince1970 * 1000.
    double millisecondsSince1970() const noexcept { return unixSeconds() * 1000.0; }

    static SwiftDate fromSystemTime(SystemTime time) noexcept;
    // Rounded to the nearest nanosecond. Requires: finite and within the clock's range.
    SystemTime systemTime() const noexcept;

    friend constexpr auto operator<=>(const SwiftDate&, const SwiftDate&) noexcept = default;
};

// Whole milliseconds since 1970, rounded toward negative infinity.
std::int64_t unixMilliseconds(SystemTime time) noexcept;
SystemTime fromUnixMilliseconds(std::int64_t milliseconds) noexcept;

enum class Iso8601Fraction {
    // "…:SSZ": whole seconds, the fraction truncated.
    none,
    // "…:SS.mmmZ": three digits, truncated.
    milliseconds,
};

// Requires: a year from 0001 to 9999.
std::string formatIso8601(SystemTime time, Iso8601Fraction fraction);

struct Iso8601ParseOptions {
    enum class FractionRule { forbidden, required, optional };
    FractionRule fraction = FractionRule::optional;
    // "+08:00" style offsets besides "Z".
    bool allowOffset = false;
};

// Reads YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|±HH:MM) with every field range-checked
// (no leap second, no lower-case "t" or "z"); nullopt for anything else, and
// for an instant the clock cannot hold (it counts 64-bit nanoseconds: only
// about 1677-09-22 to 2262-04-10 fit, so "1012-…" is refused, not wrapped).
std::optional<SystemTime> parseIso8601(std::string_view text, const Iso8601ParseOptions& options = {});

} // namespace tessory::platform
