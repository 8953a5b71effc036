/*
 * Turns one account's facts, the current login and a caller-given time into the finished texts and
 * numbers of an account tile, and picks the lamp state of a card. The constructor does the tile's
 * work once, putting fixed fallbacks where a fact is absent and settling staleness before the
 * fraction that depends on it. The two colour methods work later from the stored texts, so they
 * need neither the facts nor the time again.
 */
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tessory::boundary {

namespace {

constexpr std::string_view kDash = "\u2014";
// This is 2^63, the first double beyond the int64 range. Converting a value at or above it would
// be undefined, hence the >= test in countdown.
constexpr double kCodexAccountTilePresentationInt64Limit = 9'223'372'036'854'775'808.0;

// Rounds up within the largest unit that fits: 90,000 s is about 1.04 days and gives "2D", 86,399
// s gives "24H" and 3,599 s gives "60M".
std::string countdown(const std::optional<platform::SwiftDate>& resetsAt, platform::SwiftDate now) {
    if (!resetsAt) return std::string(kDash);
    const double remaining = resetsAt->secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    // A NaN would fail each comparison below and reach the integer cast for minutes.
    if (!std::isfinite(remaining)) return std::string(kDash);
    if (remaining <= 0) return "待更新";
    if (remaining >= 86'400) {
        const double days = std::ceil(remaining / 86'400);
        if (days >= kCodexAccountTilePresentationInt64Limit) return std::string(kDash);
        return std::to_string(static_cast<std::int64_t>(days)) + "D";
    }
    if (remaining >= 3'600) return std::to_string(static_cast<std::int64_t>(std::ceil(remaining / 3'600))) + "H";
    return std::to_string(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(remaining / 60)), 1)) + "M";
}

} // namespace

CodexAccountLampState resolveCodexAccountLampState(std::string_view accountID, std::optional<bool> hostRunning,
                                                   const CodexCurrentLogin& desktopLogin, bool connectionFailed,
                                                   bool bindingHealthy) {
    if (connectionFailed) return CodexAccountLampState::connectionFailed;
    if (hostRunning.value_or(false) && desktopLogin.isSignedIn(accountID)) return CodexAccountLampState::running;
    if (bindingHealthy) return CodexAccountLampState::standby;
    return CodexAccountLampState::unknown;
}

bool emitsLight(CodexAccountLampState state) noexcept {
    return state == CodexAccountLampState::running || state == CodexAccountLampState::standby;
}

std::string_view label(CodexAccountLampState state) noexcept {
    switch (state) {
    case CodexAccountLampState::running: return "当前登录账号 · ChatGPT 已打开";
    case CodexAccountLampState::standby: return "已绑定，连接正常";
    case CodexAccountLampState::connectionFailed: return "最近一次资料连接失败";
    case CodexAccountLampState::unknown: break;
    }
    return "账号连接状态尚未核验";
}

CodexAccountTilePresentation::CodexAccountTilePresentation(const CodexAccountFacts& account,
                                                           const CodexCurrentLogin& current, platform::SwiftDate now) {
    if (auto plan = account.membershipPresentation()) {
        membership = std::move(plan->fullName);
        membershipShortLabel = std::move(plan->shortName);
        membershipStyle = plan->style;
    } else {
        membership = std::string(kDash);
        membershipShortLabel = std::string(kDash);
        membershipStyle = CodexPlanStyle::unknown;
    }
    quota = account.remainingQuota.value_or("未获取");
    isStale = account.hasStaleQuota(now);
    freshnessDescription = account.freshnessDescription(now);
    profileFreshnessDescription = account.profileFreshnessDescription();
    membershipFreshnessDescription = account.membershipFreshnessDescription();
    quotaFreshnessDescription = account.quotaFreshnessDescription(now);
    // isStale must already be set here. A stale quota keeps its text but gets no fraction; a fresh
    // one read as 43 gives 0.43.
    if (account.remainingQuota && !isStale) {
        if (const auto percent = codexPercentValue(*account.remainingQuota)) remainingFraction = *percent / 100.0;
    }
    resetCount = account.quotaRefreshCount ? std::to_string(*account.quotaRefreshCount) : std::string(kDash);
    resetCountdown = countdown(account.resetsAt, now);
    isCurrent = current.isSignedIn(account.id);
}

std::optional<CodexAccountMetricColor> CodexAccountTilePresentation::quotaColor() const {
    return CodexAccountMetricColor::quota(quota);
}

std::optional<CodexAccountMetricColor> CodexAccountTilePresentation::resetColor() const {
    std::string_view digits = resetCount;
    // from_chars accepts a minus but no plus, so the plus is stripped by hand: "+3" gives 3, while
    // "+-3" is refused instead of turning into -3.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return std::nullopt;
    }
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // The whole text must be one number in range, so the dash stored for an absent count ends here
    // without a tint.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return CodexAccountMetricColor::resetCount(count);
}

} // namespace tessory::boundary
