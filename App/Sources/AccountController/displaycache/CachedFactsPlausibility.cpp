/*
 * Judges cached card facts member by member and accepts them only when each present member passes.
 * validCachedFacts checks the three observation times first, then name, plan, refresh count,
 * window and reset time, and leaves the quota to plausibleQuota at the end; the first failure ends
 * the check. The helpers keep no state and the current time comes from the caller.
 */
#include "AccountController/displaycache/CachedFactsPlausibility.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tessory::app {

namespace {

constexpr std::size_t kMaximumPlanCharacters = 128;

// An absent time passes here, because the caller separately requires that at least one is present.
// With now at 1000, a time of 1005 passes and 1005.5 fails.
bool plausibleObservation(const std::optional<platform::SwiftDate>& time, platform::SwiftDate now) {
    if (!time) return true;
    const double unix = time->unixSeconds();
    return std::isfinite(unix) && unix > 0 && unix <= now.unixSeconds() + kCachedFactsClockSkewSeconds;
}

bool plausiblePlan(const std::string& plan) {
    if (!platform::isValidUtf8(plan)) return false;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(plan);
    // The length is counted on the trimmed text, so 128 characters with blanks around them still
    // pass, while a plan of blanks alone is refused.
    return !trimmed.empty() && platform::characterCount(trimmed) <= kMaximumPlanCharacters &&
        !platform::containsControl(trimmed);
}

// The whole text as one finite number, as a strict reader of decimal and
// exponent forms takes it: no blanks, an optional sign.
std::optional<double> wholeNumber(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so one plus sign is taken off by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: from_chars reports success after reading the number in "42x", and
    // only the end pointer shows that text was left over.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool plausibleQuota(const boundary::CodexAccountFacts& facts) {
    if (!facts.remainingQuota) return true;
    std::string_view quota = *facts.remainingQuota;
    if (!quota.ends_with('%')) return false;
    quota.remove_suffix(1);
    const auto percent = wholeNumber(quota);
    // from_chars also reads "inf" and "nan", which isfinite turns away. "42.5%" gives 42.5 and
    // passes if the quota has its observation time; "101%" fails.
    return percent && std::isfinite(*percent) && *percent >= 0 && *percent <= 100 && facts.quotaObservedAt;
}

} // namespace

bool validCachedFacts(const boundary::CodexAccountFacts& facts, platform::SwiftDate now) {
    const std::array observations{facts.profileObservedAt, facts.membershipObservedAt, facts.quotaObservedAt};
    bool observed = false;
    for (const auto& time : observations) {
        observed = observed || time.has_value();
        if (!plausibleObservation(time, now)) return false;
    }
    if (!observed) return false;
    if (facts.name && !ZudoRerazTokenClaims::cleanProfileName(facts.name)) return false;
    if (facts.membership && !plausiblePlan(*facts.membership)) return false;
    if (facts.quotaRefreshCount && *facts.quotaRefreshCount < 0) return false;
    if (facts.quotaWindow && *facts.quotaWindow != "primary" && *facts.quotaWindow != "secondary") return false;
    if (facts.resetsAt) {
        const double reset = facts.resetsAt->unixSeconds();
        if (!std::isfinite(reset) || reset <= 0 || reset > kLatestCachedResetUnixSeconds) return false;
    }
    return plausibleQuota(facts);
}

} // namespace tessory::app
