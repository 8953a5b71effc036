/*
 * Checks a CLI account reading and its usage data: which values survive construction, how long
 * they may be shown, and how they become account facts, rows and a plan style. The helpers build a
 * complete reading and attach usage to it, and the tests then change single fields directly.
 * Results depend on the source of the reading, as file readings have tighter age limits for usage
 * than query readings. The last test fixes which differences make two readings count as different
 * accounts.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::boundary {
namespace {

using platform::SwiftDate;
using Mode = CodexCLIAccountMetadata::Mode;
using Source = CodexCLIAccountMetadata::IdentitySource;

constexpr SwiftDate kCodexCLIAccountMetadataNow{700'000'000};

SwiftDate afterCodexCLIAccountMetadata(double seconds) { return {kCodexCLIAccountMetadataNow.secondsSinceReferenceDate + seconds}; }

// Reading and workspace proof share one age in seconds. No display name is set, so rows show the
// generic account text until a test supplies a name.
CodexCLIAccountMetadata chatGPTReading(Source source, double observedAgo = 10) {
    CodexCLIAccountMetadata reading;
    reading.mode = Mode::chatGPT;
    reading.email = "ada@example.com";
    reading.plan = "team";
    reading.workspaceID = "ws";
    reading.observedAt = afterCodexCLIAccountMetadata(-observedAgo);
    reading.identitySource = source;
    reading.verifiedUserID = "user";
    reading.workspaceVerified = true;
    reading.workspaceProofObservedAt = afterCodexCLIAccountMetadata(-observedAgo);
    return CodexCLIAccountMetadata::make(std::move(reading));
}

// Usage and its time are assigned without going through make, so the given age is used as it is.
// The reading is taken by value, which leaves the caller's copy unchanged.
CodexCLIAccountMetadata withUsage(CodexCLIAccountMetadata reading, CodexCLIUsageMetadata usage, double usageAgo) {
    reading.usage = std::move(usage);
    reading.usageObservedAt = afterCodexCLIAccountMetadata(-usageAgo);
    return reading;
}

// The percentage must lie within 0 to 100, both ends included. Values outside, NaN and infinity
// become nullopt instead of being clamped.
TEST(CodexCLIAccountMetadataTests, UsageKeepsOnlyValuesInRange) {
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double kept : {0.0, 42.5, 100.0}) {
        EXPECT_EQ(CodexCLIUsageMetadata({}, kept, {}, {}).remainingPercent, kept);
    }
    for (const double dropped : {100.5, -1.0, nan, infinity}) {
        EXPECT_EQ(CodexCLIUsageMetadata({}, dropped, {}, {}).remainingPercent, std::nullopt) << dropped;
    }
    // A negative count is dropped, but zero is kept, since "none left" differs from "unknown".
    EXPECT_EQ(CodexCLIUsageMetadata({}, {}, -1, {}).resetCount, std::nullopt);
    EXPECT_EQ(CodexCLIUsageMetadata({}, {}, 0, {}).resetCount, 0);
}

// make copies observedAt into a missing usage time only when the source is officialQuery and usage
// is present. Usage in a file reading keeps an empty time, so its age stays unknown.
TEST(CodexCLIAccountMetadataTests, UsageTimeIsFilledOnlyForQueryReadingsWithUsage) {
    auto query = chatGPTReading(Source::officialQuery);
    query.usage = CodexCLIUsageMetadata("plus", 50, 1, {});
    EXPECT_EQ(CodexCLIAccountMetadata::make(query).usageObservedAt, query.observedAt);
    EXPECT_EQ(CodexCLIAccountMetadata::make(chatGPTReading(Source::officialQuery)).usageObservedAt, std::nullopt);
    auto file = chatGPTReading(Source::fileUserInfo);
    file.usage = query.usage;
    EXPECT_EQ(CodexCLIAccountMetadata::make(file).usageObservedAt, std::nullopt);
}

// For a fileUserInfo reading the usage must be 0 to 90 s old, so 91 s and a time one second ahead
// both fail. An officialQuery reading still shows usage at 91 s. Without usage the answer is false
// whatever the source.
TEST(CodexCLIAccountMetadataTests, DisplayUsageAndNames) {
    const CodexCLIUsageMetadata usage("plus", 50, 1, {});
    EXPECT_FALSE(withUsage(chatGPTReading(Source::fileUserInfo), usage, 91).hasDisplayUsage(kCodexCLIAccountMetadataNow));
    EXPECT_TRUE(withUsage(chatGPTReading(Source::officialQuery), usage, 91).hasDisplayUsage(kCodexCLIAccountMetadataNow));
    EXPECT_FALSE(withUsage(chatGPTReading(Source::fileUserInfo), usage, -1).hasDisplayUsage(kCodexCLIAccountMetadataNow));
    EXPECT_TRUE(withUsage(chatGPTReading(Source::fileUserInfo), usage, 90).hasDisplayUsage(kCodexCLIAccountMetadataNow));
    EXPECT_FALSE(chatGPTReading(Source::officialQuery).hasDisplayUsage(kCodexCLIAccountMetadataNow));

    // Outer whitespace is trimmed, but an inner tab rejects the name. So do "@" and a length of
    // 129, while 128 passes. The last row keeps the letter and its combining accent as two code
    // points; the name is not composed.
    const std::pair<std::optional<std::string>, std::optional<std::string>> names[] = {
        {"  Ada Lovelace \n", "Ada Lovelace"},
        {"ada@example.com", std::nullopt},
        {std::string(129, 'x'), std::nullopt},
        {std::string(128, 'x'), std::string(128, 'x')},
        {"Ada\tL", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"e\u0301", "e\u0301"},
    };
    for (const auto& [name, expected] : names) {
        auto reading = chatGPTReading(Source::officialQuery);
        reading.displayName = name;
        EXPECT_EQ(reading.safeDisplayName(), expected) << name.value_or("<none>");
    }
}

// The usage's plan comes first, but "unknown" does not count as a plan, so the reading's "plus" is
// used. When both are unknown there is no presentation, and outside chatGPT mode a known plan is
// ignored.
TEST(CodexCLIAccountMetadataTests, PlanPresentation) {
    auto reading = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata("unknown", 5, {}, {}), 1);
    reading.plan = "plus";
    EXPECT_EQ(reading.planPresentation()->style, CodexPlanStyle::plus);
    reading.plan = "unknown";
    EXPECT_EQ(reading.planPresentation(), std::nullopt);
    reading.usage->plan = "pro";
    EXPECT_EQ(reading.planPresentation()->style, CodexPlanStyle::proMore);
    reading.mode = Mode::otherAuthentication;
    EXPECT_EQ(reading.planPresentation(), std::nullopt);
}

// displayAccount starts from the saved facts and lays the reading's usage over them. The name is
// kept, while plan, quota, refresh count and reset time are taken from the usage, and the times of
// plan and quota become the usage time, -10.
TEST(CodexCLIAccountMetadataTests, DisplayAccount) {
    CodexAccountFacts saved;
    saved.id = "seat";
    saved.name = "Ada";
    saved.membership = "team";
    saved.membershipObservedAt = afterCodexCLIAccountMetadata(-1000);
    // Set so that the test can see it removed: once the reading supplies the quota, the saved
    // window no longer goes with it.
    saved.quotaWindow = "primary";
    const auto reading = withUsage(chatGPTReading(Source::officialQuery, 90),
                                   CodexCLIUsageMetadata("plus", 42.5, 3, afterCodexCLIAccountMetadata(3'600)), 10);

    const auto shown = reading.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->name, "Ada");
    EXPECT_EQ(shown->membership, "plus");
    EXPECT_EQ(shown->membershipObservedAt, afterCodexCLIAccountMetadata(-10));
    EXPECT_EQ(shown->remainingQuota, "43%");
    EXPECT_EQ(shown->quotaRefreshCount, 3);
    EXPECT_EQ(shown->resetsAt, afterCodexCLIAccountMetadata(3'600));
    EXPECT_EQ(shown->quotaObservedAt, afterCodexCLIAccountMetadata(-10));
    EXPECT_EQ(shown->quotaWindow, std::nullopt);
    EXPECT_FALSE(shown->quotaIsStale);

    EXPECT_EQ(reading.displayAccount(saved, "other", kCodexCLIAccountMetadataNow), std::nullopt);
    EXPECT_EQ(reading.displayAccount(saved, std::nullopt, kCodexCLIAccountMetadataNow), std::nullopt);
    // The reading is exactly 90 s old at the fixed instant, so a single millisecond more puts it
    // over the limit.
    EXPECT_EQ(reading.displayAccount(saved, "seat", afterCodexCLIAccountMetadata(0.001)), std::nullopt);

    // Halves round up: 0.5 gives 1% and 42.5 above gives 43%, where rounding to even would give 0%
    // and 42%.
    const std::pair<double, std::string> roundings[] = {{0.5, "1%"}, {99.4, "99%"}, {0.49, "0%"}};
    for (const auto& [percent, text] : roundings) {
        const auto rounded = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata({}, percent, {}, {}), 1);
        EXPECT_EQ(rounded.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow)->remainingQuota, text);
    }
    const auto old = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata({}, 5, {}, {}), 61);
    EXPECT_TRUE(old.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow)->quotaIsStale);
    // A reset time equal to the current time counts as reached, so the quota is stale although the
    // usage is just 1 s old.
    const auto reset = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata({}, 5, {}, kCodexCLIAccountMetadataNow), 1);
    EXPECT_TRUE(reset.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow)->quotaIsStale);
    // Without a plan in the usage, the saved membership stays together with its own time, -1000;
    // taking the usage time would make an old plan look new.
    const auto noPlan = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata({}, 5, {}, {}), 1);
    EXPECT_EQ(noPlan.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow)->membership, "team");
    EXPECT_EQ(noPlan.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow)->membershipObservedAt, afterCodexCLIAccountMetadata(-1000));

    auto unverified = withUsage(chatGPTReading(Source::fileUserInfo), CodexCLIUsageMetadata({}, 5, {}, {}), 1);
    EXPECT_TRUE(unverified.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow).has_value());
    // The reading and its usage are still recent; moving the proof alone to 91 s is enough to
    // withhold the account.
    unverified.workspaceProofObservedAt = afterCodexCLIAccountMetadata(-91);
    EXPECT_EQ(unverified.displayAccount(saved, "seat", kCodexCLIAccountMetadataNow), std::nullopt);
}

// The first flag adds the "⟳" mark to the account row and the second admits usage. Without usage
// the plan row falls back from "Plus" to the reading's "Biz". Signed-out and other modes give a
// single row and ignore both flags.
TEST(CodexCLIAccountMetadataTests, CompactFacts) {
    using Pairs = std::vector<CodexFactPair>;
    auto signedOut = chatGPTReading(Source::officialQuery);
    signedOut.mode = Mode::signedOut;
    EXPECT_EQ(signedOut.compactFacts(kCodexCLIAccountMetadataNow, true, true), (Pairs{{"账号", "CLI 未登录"}}));
    signedOut.mode = Mode::otherAuthentication;
    EXPECT_EQ(signedOut.compactFacts(kCodexCLIAccountMetadataNow, false, false), (Pairs{{"账号", "CLI 使用其他认证"}}));
    signedOut.mode = Mode::authenticationNotRequired;
    EXPECT_EQ(signedOut.compactFacts(kCodexCLIAccountMetadataNow, false, false), (Pairs{{"账号", "CLI 当前无需登录"}}));

    auto reading = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata("plus", 63, 2, afterCodexCLIAccountMetadata(7'200)), 10);
    EXPECT_EQ(reading.compactFacts(kCodexCLIAccountMetadataNow, true, false), (Pairs{{"账号", "当前账号 ⟳"}, {"会员", "Biz"}}));
    EXPECT_EQ(reading.compactFacts(kCodexCLIAccountMetadataNow, false, true), (Pairs{{"账号", "当前账号"},
                                                             {"会员", "Plus"},
                                                             {"额度", "63%"},
                                                             {"刷新", "Reset 2"},
                                                             {"重置", "2 小时后"}}));
    reading.displayName = "Ada";
    reading.usageObservedAt = afterCodexCLIAccountMetadata(-301);
    EXPECT_EQ(reading.compactFacts(kCodexCLIAccountMetadataNow, false, true), (Pairs{{"账号", "Ada"},
                                                             {"会员", "Plus"},
                                                             {"额度", "63% ⟳"},
                                                             {"刷新", "Reset 2 ⟳"},
                                                             {"重置", "2 小时后 ⟳"}}));
    // For a file reading the quota is already marked at 61 s. Its usage has no plan, count or
    // reset time, so the plan comes from the reading and the other two rows are left out.
    auto fileReading = withUsage(chatGPTReading(Source::fileUserInfo), CodexCLIUsageMetadata({}, 63, {}, {}), 61);
    EXPECT_EQ(fileReading.compactFacts(kCodexCLIAccountMetadataNow, false, true), (Pairs{{"账号", "当前账号"}, {"会员", "Biz"}, {"额度", "63% ⟳"}}));
}

// The instance id and observedAt may differ between two readings of the same account, but the
// usage time may not.
TEST(CodexCLIAccountMetadataTests, SameAccountIgnoresInstanceAndObservationTime) {
    const auto first = withUsage(chatGPTReading(Source::officialQuery), CodexCLIUsageMetadata("plus", 5, {}, {}), 1);
    auto second = first;
    second.sourceInstance = platform::Uuid::random();
    second.observedAt = afterCodexCLIAccountMetadata(5);
    EXPECT_TRUE(first.sameAccount(second));
    // An accent written as a separate combining character equals its composed form, so the two
    // spellings are the same address here even though their bytes differ.
    second.email = "ade\u0301@example.com";
    auto composed = first;
    composed.email = "ad\u00e9@example.com";
    EXPECT_TRUE(composed.sameAccount(second));
    second = first;
    second.usageObservedAt = afterCodexCLIAccountMetadata(1);
    EXPECT_FALSE(first.sameAccount(second));
    second = first;
    // Letter case does count in this comparison, unlike in the normalised e-mail used for matching
    // seats.
    second.email = "ADA@example.com";
    EXPECT_FALSE(first.sameAccount(second));
}

} // namespace
} // namespace tessory::boundary
