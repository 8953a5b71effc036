// The product facts' layout: columns by width, the quick height, which titles
// lose their prefix, the account fact's icon room, and when a displayed quota
// turns stale.

#include "Surface/decisions/ProductFactLayout.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::app {
namespace {

using L = ProductFactLayout;

// The effective width is the smaller of the two arguments: 400 in 1000 gives two columns, but 400
// in 300 counts as 300 and gives one. A second column starts at exactly 340, and even 2000 gets no
// more than three. Not-a-number and infinity fall back to one column; without that fallback, plain
// comparisons would give infinity the widest layout.
TEST(ProductFactLayoutTests, ColumnsFollowTheQuickWidth) {
    struct Row {
        double compact, maximum;
        int columns;
    };
    const Row rows[] = {
        {400, 1000, 2},  {339, 1000, 1}, {340, 1000, 2}, {520, 1000, 3}, {2000, 4000, 3},
        {400, 300, 1},   {0, 0, 1},      {std::numeric_limits<double>::quiet_NaN(), 1000, 1},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(L::factColumnCount(row.compact, row.maximum), row.columns) << row.compact << " in " << row.maximum;
    }
}

TEST(ProductFactLayoutTests, QuickHeightRoundsRowsUpAndStaysWithinTheMaximum) {
    // Seven facts in three columns fill two rows and start a third: 3 rows of 44 plus 20 make 152.
    EXPECT_DOUBLE_EQ(L::quickHeight(7, 3, 900), 152);
    // The same content needs 152, so a maximum of 100 is returned as it is.
    EXPECT_DOUBLE_EQ(L::quickHeight(7, 3, 100), 100);
    // No facts means no rows, yet the fixed 20 stays.
    EXPECT_DOUBLE_EQ(L::quickHeight(0, 2, 900), 20);
    // Zero columns counts as one, which keeps the row division defined: four facts become four
    // rows, 196 in all.
    EXPECT_DOUBLE_EQ(L::quickHeight(4, 0, 900), 4 * 44 + 20);
}

TEST(ProductFactLayoutTests, PrefixesAndCompactWidths) {
    for (const auto* bare : {"剪贴板", "更新", "账号", "会员", "额度", "刷新", "重置"}) EXPECT_EQ(L::factPrefix(bare), "");
    // The match is on the whole title, so "额度 " with its trailing blank is not taken for "额度" and
    // comes back unchanged, as does an empty title.
    for (const auto* kept : {"Quota", "状态", "额度 ", ""}) EXPECT_EQ(L::factPrefix(kept), kept);
    // The account fact gets 22 on top of its text, where the quota fact gets 4.
    EXPECT_DOUBLE_EQ(L::compactFactWidth(40, "account"), 62);
    EXPECT_DOUBLE_EQ(L::compactFactWidth(40, "quota"), 44);
}

TEST(ProductFactLayoutTests, NextQuotaExpiry) {
    const platform::SwiftDate noon{1000};
    // A complete, fresh account apart from the observation time; the variants below each change
    // one field of it, so a differing result can be put down to that field.
    const auto observed = [&](double seconds) {
        boundary::CodexAccountFacts facts;
        facts.id = "a";
        facts.remainingQuota = "42%";
        facts.quotaObservedAt = platform::SwiftDate{seconds};
        return facts;
    };
    auto withReset = observed(1000);
    withReset.resetsAt = platform::SwiftDate{1180};
    auto noQuota = observed(1000);
    noQuota.remainingQuota.reset();
    auto unobserved = observed(1000);
    unobserved.quotaObservedAt.reset();
    auto marked = observed(1000);
    marked.quotaIsStale = true;
    struct Row {
        const char* name;
        std::vector<boundary::CodexAccountFacts> accounts;
        std::optional<double> expiry;
    };
    // An observation stays fresh for 300 s and the expiry falls 0.001 s after that: 1000 gives
    // 1300.001. An observation at 600 ran out at 900, before the clock's 1000, so it has no expiry
    // left to wait for. With several accounts the candidates are 1300.001, 1200.001 and the reset
    // at 1180, and the smallest wins.
    const Row rows[] = {
        {"observed now, no reset", {observed(1000)}, 1300.001},
        {"the reset comes first", {withReset}, 1180},
        {"no quota fields", {noQuota}, std::nullopt},
        {"never observed", {unobserved}, std::nullopt},
        {"marked stale", {marked}, std::nullopt},
        {"already stale by age", {observed(600)}, std::nullopt},
        {"the earliest of several", {observed(1000), observed(900), withReset}, 1180},
        {"none", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto expiry = L::nextDisplayedQuotaExpiry(row.accounts, noon);
        // Has to be fatal: the lines below read the expected value, which is empty in the rows
        // that expect no expiry.
        ASSERT_EQ(expiry.has_value(), row.expiry.has_value()) << row.name;
        if (expiry) {
            EXPECT_DOUBLE_EQ(expiry->secondsSinceReferenceDate, *row.expiry) << row.name;
        }
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The strip's one refresh waits for the earlier of the next reset shown and
// the next quota expiry, against the clock, never less than 0.001 s.
TEST(ProductFactLayoutTests, TheCompactRefreshWaitsForTheEarlierDueFact) {
    const platform::SwiftDate now{10'000};
    // Offsets are relative to the same 10,000 as the clock, so a row's offset is also its expected
    // delay unless the 0.001 floor applies.
    const auto in = [&](double seconds) { return std::optional(platform::SwiftDate{10'000 + seconds}); };
    struct Row {
        const char* name;
        std::optional<platform::SwiftDate> reset;
        std::optional<platform::SwiftDate> expiry;
        std::optional<double> delay;
    };
    // Either moment may be absent, and an absent one takes no part in the choice; only with both
    // absent is there no delay at all. A moment 5 s past and one due exactly now both give 0.001
    // rather than a negative or zero wait.
    const Row rows[] = {
        {"nothing due", std::nullopt, std::nullopt, std::nullopt},
        {"a reset in ten minutes and an expiry in two", in(600), in(120), 120},
        {"the expiry alone", std::nullopt, in(120), 120},
        {"the reset alone", in(600), std::nullopt, 600},
        {"the reset first", in(30), in(120), 30},
        {"a moment already past", in(-5), std::nullopt, 0.001},
        {"a moment now", std::nullopt, in(0), 0.001},
    };
    for (const auto& row : rows) {
        const auto delay = ProductFactLayout::compactRefreshDelay(row.reset, row.expiry, now);
        ASSERT_EQ(delay.has_value(), row.delay.has_value()) << row.name;
        if (delay) EXPECT_NEAR(*delay, *row.delay, 1e-9) << row.name;
    }
}

} // namespace
} // namespace tessory::app
