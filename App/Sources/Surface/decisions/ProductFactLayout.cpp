/*
 * Turns surface sizes, row counts and quota times into layout numbers, with no state kept between
 * calls. The column count and the height share one grid: quickHeight needs the number of columns
 * that factColumnCount settles. For the compact strip, nextDisplayedQuotaExpiry finds a moment
 * that compactRefreshDelay can merge with a reset time into one delay.
 */
#include "Surface/decisions/ProductFactLayout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessory::app {

// The extra 64 points are added before the maximum caps the width. A compact width of 400 under a
// maximum of 1000 gives (464 - 44) / 180 = 2.33, so 2 columns. The range is settled on the double,
// so the cast sees just 2 or 3.
int ProductFactLayout::factColumnCount(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept {
    const double quotient =
        (std::min(compactSurfaceWidth + kQuickExtraWidth, maximumSurfaceWidth) - kFactColumnAllowance) /
        kFactColumnPitch;
    if (!std::isfinite(quotient)) return 1;
    const double columns = std::trunc(quotient);
    if (columns < 2) return 1;
    if (columns > 3) return 3;
    return static_cast<int>(columns);
}

// Five facts in 2 columns need 3 rows: 3 * 44 + 20 = 152, unless the maximum is lower. A column
// count below 1 is taken as 1, so the division stays defined.
double ProductFactLayout::quickHeight(std::size_t rowCount, int columnCount, double maximumSurfaceHeight) noexcept {
    const double rows = std::ceil(static_cast<double>(rowCount) / std::max(columnCount, 1));
    return std::min(rows * kFactRowHeight + kQuickVerticalAllowance, maximumSurfaceHeight);
}

// The result borrows the caller's characters, so the title must outlive it. Titles are matched in
// their source wording, before any translation.
std::string_view ProductFactLayout::factPrefix(std::string_view title) noexcept {
    static constexpr std::array<std::string_view, 7> bare{"剪贴板", "更新", "账号", "会员", "额度", "刷新", "重置"};
    for (const auto candidate : bare) {
        if (candidate == title) return {};
    }
    return title;
}

double ProductFactLayout::compactFactWidth(double measuredValueWidth, std::string_view factID) noexcept {
    return measuredValueWidth + (factID == "account" ? kAccountIconAllowance : 0) + kCompactFactPadding;
}

std::optional<platform::SwiftDate>
ProductFactLayout::nextDisplayedQuotaExpiry(const std::vector<boundary::CodexAccountFacts>& accounts,
                                            platform::SwiftDate now) {
    std::optional<platform::SwiftDate> earliest;
    for (const auto& facts : accounts) {
        if (facts.hasStaleQuota(now) || !facts.quotaObservedAt) continue;
        if (!facts.remainingQuota && !facts.quotaRefreshCount && !facts.resetsAt) continue;
        platform::SwiftDate candidate{facts.quotaObservedAt->secondsSinceReferenceDate + kQuotaStalenessMargin};
        if (facts.resetsAt) candidate = std::min(*facts.resetsAt, candidate);
        // With a reading at 1000 and now at 1100, a reset at 1200 wins over 1300.001. A reset
        // already past drops the account here, staleness moment included.
        if (!(candidate > now)) continue;
        if (!earliest || candidate < *earliest) earliest = candidate;
    }
    return earliest;
}

std::optional<double> ProductFactLayout::compactRefreshDelay(std::optional<platform::SwiftDate> reset,
                                                            std::optional<platform::SwiftDate> quotaExpiry,
                                                            platform::SwiftDate clockNow) noexcept {
    auto candidate = reset;
    if (quotaExpiry) candidate = candidate ? std::min(*candidate, *quotaExpiry) : *quotaExpiry;
    if (!candidate) return std::nullopt;
    // A moment already past fires almost at once, and the refreshes catch up.
    return std::max(candidate->secondsSinceReferenceDate - clockNow.secondsSinceReferenceDate, 0.001);
}

} // namespace tessory::app
