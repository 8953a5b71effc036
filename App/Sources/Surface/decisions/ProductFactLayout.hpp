#pragma once
// How the product facts lay out: the number of fact columns of the quick
// stage and its height, the prefix drawn before a fact's value, the width a
// compact fact takes in the strip, and when the strip must be redrawn because
// a quota it shows turns stale.
//
// Pure; any thread. Widths are points; text widths come measured (rounded up
// to whole points) from the caller.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace tessory::app {

class ProductFactLayout {
public:
    ProductFactLayout() = delete;

    static constexpr double kQuickExtraWidth = 64;
    static constexpr double kFactRowHeight = 44;
    static constexpr double kQuickVerticalAllowance = 20;
    static constexpr double kFactColumnPitch = 180;
    static constexpr double kFactColumnAllowance = 44;
    static constexpr double kAccountIconAllowance = 18;
    static constexpr double kCompactFactPadding = 4;
    // Just past the 300 s after which a quota reading counts as stale.
    static constexpr double kQuotaStalenessMargin = 300.001;

    // 1 to 3 columns for the quick stage's width.
    static int factColumnCount(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept;
    // The quick stage's height for that many rows in that many columns.
    static double quickHeight(std::size_t rowCount, int columnCount, double maximumSurfaceHeight) noexcept;
    // Empty for the titles whose value speaks for itself, else the title.
    static std::string_view factPrefix(std::string_view title) noexcept;
    // A compact fact's width from its value's measured width.
    static double compactFactWidth(double measuredValueWidth, std::string_view factID) noexcept;
    // The earliest moment after `now` at which a displayed quota turns stale
    // or resets; nothing when no account shows a fresh quota.
    static std::optional<platform::SwiftDate>
    nextDisplayedQuotaExpiry(const std::vector<boundary::CodexAccountFacts>& accounts, platform::SwiftDate now);
    // Seconds until the strip's one refresh: the earlier of the next reset
    // shown and the next quota expiry, measured against the clock (not the
    // displayed time), at least 0.001 s; nothing when neither is due.
    static std::optional<double> compactRefreshDelay(std::optional<platform::SwiftDate> reset,
                                                     std::optional<platform::SwiftDate> quotaExpiry,
                                                     platform::SwiftDate clockNow) noexcept;
};

} // namespace tessory::app
