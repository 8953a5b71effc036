/*
 * Turns an accounts snapshot and a caller-given time into display facts. The snapshot's display
 * account is asked first, and a recent official CLI reading fills the gaps it leaves. notchFacts
 * takes the list made by facts and reworks it for the narrow strip, relying on the account fact
 * being first. nextRefreshDate picks the reset time by the same preference and repeats the unit
 * thresholds of countdown, so a change to either must be made in both. Nothing is kept between
 * calls.
 */
#include "TessoryAppBoundary/accounts/CompactAccountPresentation.hpp"

#include <cmath>
#include <cstdint>

namespace tessory::boundary {

namespace {

using Mode = CodexCLIAccountMetadata::Mode;
using IdentitySource = CodexCLIAccountMetadata::IdentitySource;

constexpr double kCompactAccountPresentationFreshSeconds = 90;
// 2 to the power 63, one more than the largest std::int64_t, so a count must be strictly below it
// to be cast.
constexpr double kCompactAccountPresentationInt64Limit = 9'223'372'036'854'775'808.0;

// The views point at string literals, which live as long as the program. Both tables below fill
// the fields by position, so a new field needs its text at the same place in each.
struct Words {
    std::string_view unavailable;
    std::string_view currentAccount;
    std::string_view plan;
    std::string_view quota;
    std::string_view credits;
    std::string_view creditsDetail;
    std::string_view resetTime;
    std::string_view pending;
    std::string_view waiting;
};

constexpr Words kEnglish{"Unavailable", "Current account", "Plan", "Quota", "Reset credits", "Reset credits: ",
                         "Reset time", "Pending", "Waiting for update"};
constexpr Words kChinese{"未获取", "当前账号", "会员", "额度", "重置次数", "重置次数：", "重置时间", "待更新", "等待更新"};

const Words& wordsFor(CompactAccountLanguage language) {
    return language == CompactAccountLanguage::english ? kEnglish : kChinese;
}

std::string mark() { return std::string(CodexAccountFacts::pendingRefreshMark); }

// notchFacts checks this before it adds or cuts a mark, so a text does not get a second mark and a
// cut cannot remove other bytes.
bool endsWithMark(std::string_view text) { return text.ends_with(CodexAccountFacts::pendingRefreshMark); }

// Null stands for every reason to ignore the reading: observation not in use or still pending, no
// reading, another mode, or a failed 90-second age check. The pointer is borrowed, so the callers
// here use it only during their own call.
const CodexCLIAccountMetadata* freshMetadata(const CodexAccountsDisplaySnapshot& snapshot, platform::SwiftDate at) {
    if (!snapshot.usesOfficialCLIObservation() || snapshot.officialCLIObservationPending()) return nullptr;
    const auto& reading = snapshot.officialCLIAccount();
    if (!reading || reading->mode != Mode::chatGPT) return nullptr;
    if (!codexObservedWithin(reading->observedAt, at, kCompactAccountPresentationFreshSeconds)) return nullptr;
    return &*reading;
}

// A fresh reading from another identity source may still supply the name in facts, but plan,
// quota, credits and reset time are taken from a reading only if it passes this stricter check.
const CodexCLIAccountMetadata* officialQueryMetadata(const CodexAccountsDisplaySnapshot& snapshot,
                                                     platform::SwiftDate at) {
    const auto* reading = freshMetadata(snapshot, at);
    if (reading == nullptr || reading->identitySource != IdentitySource::officialQuery) return nullptr;
    return reading;
}

// For three days the English texts are "3d", "Resets in 3 days" and "in 3 days"; the Chinese ones
// are "3天", "3 天后重置" and "3 天后".
struct Countdown {
    std::string value;
    std::string detail;
    std::string notchValue;
};

// Shows a single unit, rounded up: 90,000 seconds is about 1.04 days and gives "2d", 86,399
// seconds is just under the day threshold and gives "24h", and 30 seconds gives "1m".
Countdown countdown(const std::optional<platform::SwiftDate>& resetsAt, platform::SwiftDate at,
                    CompactAccountLanguage language) {
    const auto& words = wordsFor(language);
    const std::string unavailable(words.unavailable);
    if (!resetsAt) return {unavailable, unavailable, unavailable};
    const double remaining = resetsAt->secondsSinceReferenceDate - at.secondsSinceReferenceDate;
    // Must come before the cast below, because converting a non-finite or too large double to an
    // integer is undefined behaviour.
    if (!std::isfinite(remaining) || std::fabs(remaining / 86'400) >= kCompactAccountPresentationInt64Limit) {
        return {unavailable, unavailable, unavailable};
    }
    // A reset time that is now or past is still a known one, so these texts differ from the
    // unavailable text and facts reports the reset as available.
    if (remaining <= 0) return {std::string(words.pending), std::string(words.waiting), std::string(words.waiting)};
    struct Unit {
        double seconds;
        std::string_view englishShort, englishLong, chineseShort, chineseLong;
    };
    static constexpr Unit kDays{86'400, "d", "days", "天", "天"};
    static constexpr Unit kHours{3'600, "h", "hours", "时", "小时"};
    static constexpr Unit kMinutes{60, "m", "minutes", "分", "分钟"};
    const Unit& unit = remaining >= 86'400 ? kDays : remaining >= 3'600 ? kHours : kMinutes;
    const auto count = std::to_string(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(remaining / unit.seconds)), 1));
    if (language == CompactAccountLanguage::english) {
        const std::string spelled = count + " " + std::string(unit.englishLong);
        return {count + std::string(unit.englishShort), "Resets in " + spelled, "in " + spelled};
    }
    const std::string spelled = count + " " + std::string(unit.chineseLong);
    return {count + std::string(unit.chineseShort), spelled + "后重置", spelled + "后"};
}

} // namespace

CompactAccountFact CompactAccountFact::make(std::string id, std::string title, std::string value, std::string detail,
                                            std::optional<std::string> symbol, std::optional<std::string> notchValue,
                                            Ink ink, bool isAvailable) {
    CompactAccountFact fact;
    fact.id = std::move(id);
    fact.title = std::move(title);
    // Copies value while it is still intact; the next statement moves it away, so the two must not
    // be swapped.
    fact.notchValue = notchValue ? std::move(*notchValue) : value;
    fact.value = std::move(value);
    fact.detail = std::move(detail);
    fact.symbol = std::move(symbol);
    fact.ink = ink;
    fact.isAvailable = isAvailable;
    return fact;
}

namespace CompactAccountPresentation {

// Each field falls back on its own, so one line can combine the account's plan with the quota of
// the official reading.
std::vector<CompactAccountFact> facts(const CodexAccountsDisplaySnapshot& snapshot, platform::SwiftDate at,
                                      CompactAccountLanguage language) {
    const auto& words = wordsFor(language);
    const std::string unavailable(words.unavailable);
    const auto account = snapshot.compactDisplayAccount(at);
    const auto* fresh = freshMetadata(snapshot, at);
    const auto* official = officialQueryMetadata(snapshot, at);
    const CodexCLIUsageMetadata* officialUsage = official != nullptr && official->usage ? &*official->usage : nullptr;

    // Takes the account's name, then the display name of a fresh reading, then the generic
    // "current account" words. Without any of these the name stays empty and the fact is
    // unavailable.
    std::optional<std::string> name;
    if (account && account->name) {
        name = account->name;
    } else if (fresh != nullptr) {
        name = fresh->safeDisplayName().value_or(std::string(words.currentAccount));
    }

    std::optional<CodexPlanPresentation> plan;
    if (account) plan = CodexPlanPresentation::resolve(account->membership);
    // Tried also when there is an account whose membership does not resolve to a plan.
    if (!plan && official != nullptr) plan = official->planPresentation();

    std::optional<std::string> quota;
    if (account && account->remainingQuota) {
        quota = account->remainingQuota;
    } else if (officialUsage != nullptr && officialUsage->remainingPercent) {
        quota = codexRoundedPercentText(*officialUsage->remainingPercent);
    }
    // The quota is text and may itself be a placeholder in either language. Clearing it here keeps
    // it from getting a suffix, or from being reported as available below.
    if (quota && (*quota == "未获取" || *quota == "Unavailable")) quota.reset();

    std::optional<std::int64_t> count = account ? account->quotaRefreshCount : std::nullopt;
    if (!count && officialUsage != nullptr) count = officialUsage->resetCount;
    std::optional<platform::SwiftDate> resetsAt = account ? account->resetsAt : std::nullopt;
    if (!resetsAt && officialUsage != nullptr) resetsAt = officialUsage->resetsAt;

    // One suffix is shared by quota, credits and reset time, so they are marked as outdated
    // together. A snapshot with a current account and no CLI observation gets no mark, whatever
    // the age of its quota. An official reading is marked from the very moment of its reset time.
    std::string suffix;
    if (!snapshot.usesOfficialCLIObservation() && snapshot.currentAccount()) {
        suffix.clear();
    } else if (account) {
        if (account->hasStaleQuota(at)) suffix = mark();
    } else if (officialUsage != nullptr && officialUsage->resetsAt && *officialUsage->resetsAt <= at) {
        suffix = mark();
    }

    std::vector<CompactAccountFact> facts;
    facts.reserve(5);
    const std::string accountValue = name.value_or(unavailable);
    facts.push_back(CompactAccountFact::make("account", "ChatGPT", accountValue, accountValue, std::nullopt,
                                             std::nullopt, CompactAccountFact::Ink::neutral(), name.has_value()));

    facts.push_back(CompactAccountFact::make(
        "membership", std::string(words.plan), plan ? plan->fullName : unavailable, plan ? plan->fullName : unavailable,
        "crown", plan ? plan->shortName : unavailable,
        plan ? CompactAccountFact::Ink::plan(plan->style) : CompactAccountFact::Ink::neutral(), plan.has_value()));

    // The suffix goes only on a real quota, and the colour is worked out from the quota without
    // it.
    const std::string quotaValue = quota ? *quota + suffix : unavailable;
    const auto quotaColour = CodexAccountMetricColor::quota(quota);
    facts.push_back(CompactAccountFact::make(
        "quota", std::string(words.quota), quotaValue, quotaValue, "chart.pie", std::nullopt,
        quotaColour ? CompactAccountFact::Ink::metric(*quotaColour) : CompactAccountFact::Ink::neutral(),
        quota.has_value()));

    // Tests for presence, not for a positive number: a count of 0 is shown as "0" and is
    // available. The colour is dereferenced unchecked, so resetCount must give one for every count
    // that is present.
    if (count) {
        const std::string digits = std::to_string(*count);
        facts.push_back(CompactAccountFact::make(
            "count", std::string(words.credits), digits + suffix, std::string(words.creditsDetail) + digits + suffix,
            "arrow.clockwise", "Reset " + digits + suffix,
            CompactAccountFact::Ink::metric(*CodexAccountMetricColor::resetCount(count)), true));
    } else {
        facts.push_back(CompactAccountFact::make("count", std::string(words.credits), unavailable, unavailable,
                                                 "arrow.clockwise", unavailable, CompactAccountFact::Ink::neutral(),
                                                 false));
    }

    auto reset = countdown(resetsAt, at, language);
    // Availability is read from the text, so the comparison has to run before the suffix is
    // appended.
    const bool resetAvailable = reset.value != unavailable;
    if (resetAvailable) {
        reset.value += suffix;
        reset.detail += suffix;
        reset.notchValue += suffix;
    }
    facts.push_back(CompactAccountFact::make("reset", std::string(language == CompactAccountLanguage::english
                                                                      ? "Reset time"
                                                                      : "重置时间"),
                                             reset.value, reset.detail, "clock", reset.notchValue,
                                             CompactAccountFact::Ink::neutral(), resetAvailable));
    return facts;
}

std::vector<CompactAccountFact> notchFacts(std::vector<CompactAccountFact> facts,
                                           const CodexAccountsDisplaySnapshot& snapshot, platform::SwiftDate at,
                                           const LocalizeIdentity& localizeIdentity) {
    // The first fact is about to be replaced by the identity, so a list that does not start with
    // the account is returned unchanged.
    if (facts.empty() || facts.front().id != "account") return facts;
    const auto presentation = snapshot.compactPresentation(at);
    const CodexFactPair* accountPair = nullptr;
    for (const auto& pair : presentation.facts) {
        if (pair.title == "账号") {
            accountPair = &pair;
            break;
        }
    }
    if (accountPair == nullptr) return facts;
    const std::string& accountValue = accountPair->value;
    // The callback must hold a function, since calling an empty std::function throws
    // std::bad_function_call.
    const std::string identity = localizeIdentity(accountValue, presentation.userProvidedAccountName);
    std::string identityDetail = identity;
    // While the observation is pending only the detail loses its mark; the notch value keeps it.
    // The mark's size is in bytes, as resize needs.
    if (snapshot.officialCLIObservationPending() && endsWithMark(identityDetail)) {
        identityDetail.resize(identityDetail.size() - CodexAccountFacts::pendingRefreshMark.size());
    }
    // Id, title and value are kept from the old fact. Availability comes from the raw account
    // value, because the localized identity no longer matches the Chinese placeholder reliably.
    const auto& first = facts.front();
    auto identityFact = CompactAccountFact::make(first.id, first.title, first.value, identityDetail, std::nullopt,
                                                 identity, CompactAccountFact::Ink::neutral(), accountValue != "未获取");

    const auto& reading = snapshot.officialCLIAccount();
    // Without a settled ChatGPT reading the strip shows the identity alone, even if the other
    // facts hold values.
    if (snapshot.usesOfficialCLIObservation() &&
        (snapshot.officialCLIObservationPending() || !reading || reading->mode != Mode::chatGPT)) {
        return {std::move(identityFact)};
    }

    // Maps fact ids to the titles used in the snapshot's presentation. An id without a title, such
    // as "membership", gets an empty view and so is never given a mark here.
    const auto compactTitle = [](std::string_view id) -> std::string_view {
        if (id == "quota") return "额度";
        if (id == "count") return "刷新";
        if (id == "reset") return "重置";
        return {};
    };
    std::vector<CompactAccountFact> adapted;
    adapted.push_back(std::move(identityFact));
    for (std::size_t index = 1; index < facts.size(); ++index) {
        auto fact = std::move(facts[index]);
        const auto title = compactTitle(fact.id);
        // facts may already have added a mark, hence the test on the notch value. The plain value
        // is left as it was.
        if (fact.isAvailable && !endsWithMark(fact.notchValue) && !title.empty()) {
            for (const auto& pair : presentation.facts) {
                if (pair.title == title && endsWithMark(pair.value)) {
                    fact.detail += mark();
                    fact.notchValue += mark();
                    break;
                }
            }
        }
        adapted.push_back(std::move(fact));
    }

    // The first unavailable id wins and later ones with another id are dropped. With plan, quota
    // and reset time unavailable, the strip keeps account, plan and credits.
    std::optional<std::string> firstUnavailable;
    std::vector<CompactAccountFact> kept;
    for (auto& fact : adapted) {
        if (!fact.isAvailable) {
            if (!firstUnavailable) firstUnavailable = fact.id;
            if (fact.id != *firstUnavailable) continue;
        }
        kept.push_back(std::move(fact));
    }
    return kept;
}

// Answers for one change only, so it has to be asked again with the new time after each rebuild.
std::optional<platform::SwiftDate> nextRefreshDate(const CodexAccountsDisplaySnapshot& snapshot,
                                                   platform::SwiftDate after) {
    std::optional<platform::SwiftDate> resetsAt;
    if (const auto account = snapshot.compactDisplayAccount(after); account && account->resetsAt) {
        resetsAt = account->resetsAt;
    } else if (const auto* official = officialQueryMetadata(snapshot, after); official != nullptr && official->usage) {
        resetsAt = official->usage->resetsAt;
    }
    if (!resetsAt) return std::nullopt;
    const double remaining = resetsAt->secondsSinceReferenceDate - after.secondsSinceReferenceDate;
    if (!std::isfinite(remaining) || remaining <= 0) return std::nullopt;
    // The floor is the remaining time at which the unit changes. It matters at exactly 86,400
    // seconds, where the step formula alone would give 0 and miss the change from "1d" to "24h".
    double floor = 0;
    double step = 60;
    if (remaining >= 86'400) {
        floor = step = 86'400;
    } else if (remaining >= 3'600) {
        floor = step = 3'600;
    }
    // The rounded-up number drops when the remaining time reaches the next lower multiple of the
    // step. With 200,000 seconds left, "3d" is shown, the boundary is 172,800, and the result lies
    // 27,200 seconds ahead.
    const double boundary = std::max(floor, step * (std::ceil(remaining / step) - 1));
    // On a boundary the difference is 0; the extra millisecond keeps the candidate after the given
    // time, and the next line caps it at the reset.
    const platform::SwiftDate candidate{after.secondsSinceReferenceDate + std::max(remaining - boundary, 0.001)};
    return candidate < *resetsAt ? candidate : *resetsAt;
}

} // namespace CompactAccountPresentation

} // namespace tessory::boundary
