/*
 * Pins down how one account's facts are stored as JSON, aged and worded for display. Times are
 * seconds since the start of 2001, and the age rules get their current moment as an argument, so
 * no test depends on the real clock. Texts that show a read time also depend on the time zone,
 * which the fixture sets to UTC before each test and puts back afterwards. Staleness feeds the
 * freshness wording, so a changed limit shows up in both tests.
 */
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tessory::boundary {
namespace {

using platform::SwiftDate;

constexpr SwiftDate kNow{800'000'000};

SwiftDate after(double seconds) { return {kNow.secondsSinceReferenceDate + seconds}; }

// The read-time texts format in the system's time zone; these tests pin it.
class CodexAccountFactsTests : public ::testing::Test {
protected:
    // The value is copied into a string because setenv may invalidate the pointer getenv returned.
    // tzset makes the C library take up the new zone.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things to the C library, so an unset
        // variable is removed again, not set to an empty text.
        if (savedZone_) {
            ::setenv("TZ", savedZone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

// The reader refers to the parsed tree, so the tree is kept in a local that outlives the
// conversion.
CodexAccountFacts decode(const std::string& text) {
    const auto tree = platform::parseStrictJson(text);
    return CodexAccountFacts::fromJson(platform::JsonValueReader(tree));
}

TEST_F(CodexAccountFactsTests, JsonLeavesAbsentFieldsOutAndReadsSecondsSince2001) {
    CodexAccountFacts bare;
    bare.id = "seat-1";
    EXPECT_EQ(platform::canonicalJson(bare.toJson()), R"({"id":"seat-1","quotaIsStale":false})");
    EXPECT_EQ(decode(R"({"id":"seat-1","quotaIsStale":false})"), bare);
    // An explicit null for an optional field reads the same as an absent key, and an unknown key
    // is ignored.
    EXPECT_EQ(decode(R"({"id":"seat-1","name":null,"quotaIsStale":false,"extra":[1]})"), bare);

    // The four dates are, in order, the reset and the reads of profile, membership and quota.
    // Their values differ so that two swapped fields would show in the text below.
    CodexAccountFacts full{"seat-2", "Ada", "ada@example.com", "plus", "63%", 2, SwiftDate{0}, SwiftDate{1.5},
                           SwiftDate{2.25}, SwiftDate{3}, "primary", true};
    const auto text = platform::canonicalJson(full.toJson());
    EXPECT_EQ(text,
              R"({"email":"ada@example.com","id":"seat-2","membership":"plus","membershipObservedAt":2.25,)"
              R"("name":"Ada","profileObservedAt":1.5,"quotaIsStale":true,"quotaObservedAt":3,)"
              R"("quotaRefreshCount":2,"quotaWindow":"primary","remainingQuota":"63%","resetsAt":0})");
    const auto decoded = decode(text);
    EXPECT_EQ(decoded, full);
    // 0 is the first instant of 2001, not of 1970.
    EXPECT_EQ(decoded.resetsAt->unixSeconds(), 978'307'200.0);
}

TEST_F(CodexAccountFactsTests, JsonRefusesMissingRequiredKeysAndWrongTypes) {
    // The first text has everything but quotaIsStale, the second lacks id. Null is refused for
    // these two, though it is accepted for optional fields. 0 does not pass for false, nor "2" for
    // a number.
    for (const char* text : {
             R"({"id":"a","name":"Ada","email":"e","membership":"m","remainingQuota":"1%","quotaRefreshCount":1})",
             R"({"quotaIsStale":false})",
             R"({"id":null,"quotaIsStale":false})",
             R"({"id":"a","quotaIsStale":null})",
             R"({"id":"a","quotaIsStale":0})",
             R"({"id":"a","quotaIsStale":false,"name":5})",
             R"({"id":"a","quotaIsStale":false,"quotaRefreshCount":"2"})",
             R"({"id":"a","quotaIsStale":false,"resetsAt":"2024-01-01"})",
             R"(["a"])",
         }) {
        EXPECT_THROW(decode(text), platform::JsonReadError) << text;
    }
}

// A quota goes stale in three ways: its read is more than 300 seconds old, its reset time has
// come, or it was marked. Exactly 300 seconds is still fresh, while a reset at exactly now is
// already stale. Facts with neither time are not stale.
TEST_F(CodexAccountFactsTests, StaleQuota) {
    CodexAccountFacts facts;
    facts.quotaObservedAt = after(-300);
    EXPECT_FALSE(facts.hasStaleQuota(kNow));
    facts.quotaObservedAt = after(-301);
    EXPECT_TRUE(facts.hasStaleQuota(kNow));
    facts.quotaObservedAt = after(-10);
    facts.resetsAt = kNow;
    EXPECT_TRUE(facts.hasStaleQuota(kNow));
    facts.resetsAt = after(1);
    EXPECT_FALSE(facts.hasStaleQuota(kNow));
    // The mark wins over times that would make the quota fresh: read 10 seconds ago, reset 1
    // second ahead.
    EXPECT_TRUE(facts.markingQuotaStale().hasStaleQuota(kNow));
    EXPECT_FALSE(CodexAccountFacts{}.hasStaleQuota(kNow));
}

TEST_F(CodexAccountFactsTests, ResetLabel) {
    struct Case {
        std::optional<double> ahead;
        std::string expected;
    };
    // The unit is chosen from the unrounded seconds, then the count is rounded up. 3'599 is below
    // an hour and gives 60 minutes, not 1 hour; 90'000 / 86'400 is about 1.04 and gives 2 days.
    // Zero or a past time reads as waiting for the update, and a span as large as 1e300 as not
    // obtained.
    const Case cases[] = {
        {std::nullopt, "未获取"}, {30, "1 分钟后"},       {90, "2 分钟后"},       {3'599, "60 分钟后"},
        {3'600, "1 小时后"},      {86'399, "24 小时后"},  {86'400, "1 天后"},     {90'000, "2 天后"},
        {0, "等待更新"},          {-5, "等待更新"},       {1e300, "未获取"},      {0.001, "1 分钟后"},
    };
    for (const auto& testCase : cases) {
        CodexAccountFacts facts;
        if (testCase.ahead) facts.resetsAt = after(*testCase.ahead);
        EXPECT_EQ(facts.resetLabel(kNow), testCase.expected) << testCase.ahead.value_or(-1);
    }
    // NaN fails every ordered comparison, so it needs its own case to end up as not obtained.
    CodexAccountFacts notANumber;
    notANumber.resetsAt = SwiftDate{std::nan("")};
    EXPECT_EQ(notANumber.resetLabel(kNow), "未获取");
}

TEST_F(CodexAccountFactsTests, FreshnessDescriptions) {
    CodexAccountFacts facts;
    // The combined text is absent when there is nothing to describe, while the single texts still
    // say that the time was not obtained.
    EXPECT_EQ(facts.freshnessDescription(kNow), std::nullopt);
    EXPECT_EQ(facts.profileFreshnessDescription(), "名称更新时间未获取");
    EXPECT_EQ(facts.membershipFreshnessDescription(), "套餐更新时间未获取");
    EXPECT_EQ(facts.quotaFreshnessDescription(kNow), "额度更新时间未获取");

    facts.name = "Ada";
    facts.remainingQuota = "40%";
    // Here a name without a read time is mentioned, but a quota without one adds nothing.
    EXPECT_EQ(facts.freshnessDescription(kNow), "名称更新时间未获取");

    // 2026-05-09 06:13:20 UTC.
    const SwiftDate read{800'000'000};
    facts.profileObservedAt = read;
    facts.membership = "plus";
    facts.membershipObservedAt = read;
    facts.quotaObservedAt = read;
    EXPECT_EQ(facts.profileFreshnessDescription(), "名称上次更新 05-09 06:13");
    // Read at the same instant: not retained.
    EXPECT_EQ(facts.membershipFreshnessDescription(), "套餐上次更新 05-09 06:13");
    // A membership read 60 seconds before the other facts counts as kept from an earlier read, so
    // the wording changes although now plays no part in it.
    facts.membershipObservedAt = SwiftDate{read.secondsSinceReferenceDate - 60};
    EXPECT_EQ(facts.membershipFreshnessDescription(), "套餐暂未更新；上次更新 05-09 06:12");
    EXPECT_EQ(facts.quotaFreshnessDescription(after(10)), "额度上次更新 05-09 06:13");
    // 301 seconds after the read the quota is past the 300-second limit and gets the not-updated
    // wording; after 10 seconds it does not.
    EXPECT_EQ(facts.quotaFreshnessDescription(after(301)), "额度暂未更新；上次更新 05-09 06:13");
    EXPECT_EQ(facts.freshnessDescription(after(10)),
              "名称上次更新 05-09 06:13；套餐暂未更新；上次更新 05-09 06:12；额度上次更新 05-09 06:13");
}

TEST_F(CodexAccountFactsTests, CardInformationPlanAndCopies) {
    CodexAccountFacts facts{"seat", "Ada", "ada@x.com", "team", "63%", 2, after(60), after(-1), after(-2), after(-3),
                            "primary", false};
    EXPECT_TRUE(facts.hasRequiredCardInformation());
    EXPECT_EQ(facts.membershipLabel(), "Business");
    EXPECT_EQ(facts.membershipPresentation()->shortName, "Biz");

    // A name of blanks alone counts as missing, as does an empty membership.
    auto blankName = facts;
    blankName.name = " ";
    EXPECT_FALSE(blankName.hasRequiredCardInformation());
    auto emptyPlan = facts;
    emptyPlan.membership = "";
    EXPECT_FALSE(emptyPlan.hasRequiredCardInformation());
    EXPECT_EQ(emptyPlan.membershipLabel(), std::nullopt);

    // The name, the email and the time of their read go together; id, membership and quota facts
    // stay as they were.
    const auto legacy = facts.discardingLegacyIdentity();
    auto expected = facts;
    expected.name.reset();
    expected.email.reset();
    expected.profileObservedAt.reset();
    EXPECT_EQ(legacy, expected);
}

} // namespace
} // namespace tessory::boundary
