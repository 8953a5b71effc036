// The account presentation values produce Chinese source texts; these are the
// English texts the product shows for them.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryAppBoundary/accounts/CodexSavedAccountList.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

namespace tessory::product {
namespace {

using boundary::CodexAccountFacts;
using platform::SwiftDate;

// Takes the Chinese texts of the account presentation values and checks the English that
// ProductStrings gives for them. Fixed texts are looked up directly. Counted and timed texts are
// first produced by CodexAccountFacts and CodexSavedAccountList, so a wording changed on either
// side, in the value or in the lookup pattern, fails here. english() is the shared last step, and
// times are set relative to kNow, so no result depends on when the test runs.
constexpr SwiftDate kNow{700'000'000};

// Returns an owned string, so a caller may pass a temporary text and keep the result.
std::string english(std::string_view chinese) { return ProductStrings::text(chinese, ProductLanguage::english).str(); }

TEST(CodexAccountTextsTests, FixedTextsInBothLanguages) {
    // Texts must be matched whole, not by fragments: 未获取 has a row of its own and also ends 姓名未获取
    // and 账号列表未获取, which read differently.
    const std::pair<std::string_view, std::string_view> texts[] = {
        {"名称更新时间未获取", "Name update time unavailable"},
        {"套餐更新时间未获取", "Plan update time unavailable"},
        {"额度更新时间未获取", "Quota update time unavailable"},
        {"未获取", "Unavailable"},
        {"等待更新", "Awaiting update"},
        {"已登录", "Signed in"},
        {"切换", "Switch"},
        {"打开", "Open"},
        {"状态未确认", "Unconfirmed"},
        {"正在读取账号列表", "Loading accounts"},
        {"已保存账号未获取", "Saved accounts unavailable"},
        {"账号列表未获取", "Account list unavailable"},
        {"尚未添加登录态", "No saved sign-ins"},
        {"读取完成后显示已保存的账号。", "Saved accounts will appear when loading finishes."},
        {"尚未取得已保存账号列表。", "The saved account list is not available yet."},
        {"已读取账号列表，暂无保存的登录态。", "The list is loaded, with no saved sign-ins."},
        {"当前登录账号 · ChatGPT 已打开", "Current login · ChatGPT is open"},
        {"已绑定，连接正常", "Bound account; connection healthy"},
        {"最近一次资料连接失败", "The last account-data connection failed"},
        {"账号连接状态尚未核验", "Account connection not verified"},
        {"待更新", "Pending"},
        {"账号", "Account"},
        {"会员", "Plan"},
        {"额度", "Quota"},
        {"刷新", "Refresh"},
        {"重置", "Reset"},
        {"已识别 · 资料待获取", "Recognized · Details pending"},
        {"已识别 · 未绑定", "Recognized · Not added"},
        {"姓名未获取", "Name unavailable"},
        {"当前账号", "Current account"},
        {"CLI 未登录", "CLI signed out"},
        {"CLI 使用其他认证", "CLI uses other authentication"},
        {"CLI 当前无需登录", "CLI authentication not required"},
        {"桌面账号待确认", "Desktop account unconfirmed"},
    };
    for (const auto& [chinese, expected] : texts) {
        EXPECT_EQ(english(chinese), expected) << chinese;
        // The source text is itself the Chinese display text, so this lookup has to hand it back
        // unchanged.
        EXPECT_EQ(ProductStrings::text(chinese, ProductLanguage::simplifiedChinese).view(), chinese);
    }
}

TEST(CodexAccountTextsTests, CountedAndTimedTextsMatchThePatterns) {
    // Seconds until the reset and the text expected. Parts of a unit round up: 90'000 seconds are
    // 25 hours and read as 2 days, 90 seconds read as 2 minutes, while 3'600 is exactly 1 hour.
    // The unit word does not vary with the count. A reset already past, here by one second, has no
    // count and reads as waiting.
    const std::pair<double, std::string> resets[] = {
        {90'000, "in 2 days"}, {3'600, "in 1 hours"}, {90, "in 2 minutes"}, {-1, "Awaiting update"}};
    for (const auto& [ahead, expected] : resets) {
        CodexAccountFacts facts;
        facts.resetsAt = SwiftDate{kNow.secondsSinceReferenceDate + ahead};
        EXPECT_EQ(english(facts.resetLabel(kNow)), expected);
    }
    std::vector<CodexAccountFacts> three(3);
    EXPECT_EQ(english(boundary::CodexSavedAccountList::loaded(three).summary()), "3 saved accounts");
    // A list that was loaded and is empty is counted as 0; it must not read as unavailable.
    EXPECT_EQ(english(boundary::CodexSavedAccountList::loaded({}).summary()), "0 saved accounts");

    CodexAccountFacts read;
    read.profileObservedAt = kNow;
    // membershipFreshnessDescription() takes no clock, so "not refreshed" comes from this time
    // lying 60 seconds behind the other two. Moving it up to kNow below turns the same call into
    // "Plan updated".
    read.membershipObservedAt = SwiftDate{kNow.secondsSinceReferenceDate - 60};
    read.quotaObservedAt = kNow;
    // The expected texts use the same formatter as the values, so the test fixes the words around
    // the time and not the time's own format.
    const auto time = *boundary::codexMonthDayTime(kNow);
    const auto planTime = *boundary::codexMonthDayTime(*read.membershipObservedAt);
    EXPECT_EQ(english(read.profileFreshnessDescription()), "Name updated " + time);
    EXPECT_EQ(english(read.membershipFreshnessDescription()), "Plan not refreshed; last update " + planTime);
    EXPECT_EQ(english(read.quotaFreshnessDescription(kNow)), "Quota updated " + time);
    // The quota's age is measured against the time passed in: the same reading counts as updated
    // at age 0 and as not refreshed at 301 seconds.
    EXPECT_EQ(english(read.quotaFreshnessDescription(SwiftDate{kNow.secondsSinceReferenceDate + 301})),
              "Quota not refreshed; last update " + time);
    read.membershipObservedAt = kNow;
    EXPECT_EQ(english(read.membershipFreshnessDescription()), "Plan updated " + time);
}

TEST(CodexAccountTextsTests, LampLabelsAndCardActions) {
    using boundary::CodexAccountLampState;
    const std::pair<CodexAccountLampState, std::string_view> lamps[] = {
        {CodexAccountLampState::running, "Current login · ChatGPT is open"},
        {CodexAccountLampState::standby, "Bound account; connection healthy"},
        {CodexAccountLampState::connectionFailed, "The last account-data connection failed"},
        {CodexAccountLampState::unknown, "Account connection not verified"},
    };
    for (const auto& [state, expected] : lamps) EXPECT_EQ(english(boundary::label(state)), expected);
    // The actions are enumerated, not listed, so a new one is covered at once. Its raw value is
    // the source text, and getting it back unchanged means that it has no English.
    for (const auto action : platform::allCases<boundary::CodexAccountCardAction>()) {
        EXPECT_NE(english(platform::toRaw(action)), platform::toRaw(action));
    }
}

} // namespace
} // namespace tessory::product
