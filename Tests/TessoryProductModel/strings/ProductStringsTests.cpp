// The text lookup: every row of the English table, the rebind prefix rule,
// the dynamic patterns, Chinese passing through untouched, and input that is
// not text at all.

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessory::product {
namespace {

constexpr auto English = ProductLanguage::english;
constexpr auto Chinese = ProductLanguage::simplifiedChinese;

// Returns a string of its own, so callers need not care whether the looked-up text views the
// table, views the source or holds its characters.
std::string englishProductStrings(std::string_view source) { return ProductStrings::text(source, English).str(); }

std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    // The search resumes one byte after each hit, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST(ProductStringsTests, EveryRowIsFoundByItsKeyAndTheTableHoldsEachOnce) {
    const auto rows = productStringRows();
    std::set<std::string_view> keys;
    for (const auto& row : rows) {
        // insert reports false for a key already in the set, which is how a duplicate row shows
        // up.
        EXPECT_TRUE(keys.insert(row.chinese).second) << "duplicate key " << row.chinese;
        EXPECT_EQ(ProductStrings::english(row.chinese), row.english) << row.chinese;
        // The same row goes through the full lookup as well as the bare table, so a prefix rule or
        // pattern that took over a table key would fail here.
        EXPECT_EQ(englishProductStrings(row.chinese), row.english) << row.chinese;
    }
    // The row list, the declared constant and the lookup's own count must agree; adding a row
    // means all three move together.
    EXPECT_EQ(rows.size(), kProductStringRowCount);
    EXPECT_EQ(ProductStrings::englishEntryCount(), kProductStringRowCount);
}

TEST(ProductStringsTests, RowsKeepTheirPlaceholdersAndFragmentSpaces) {
    for (const auto& row : productStringRows()) {
        SCOPED_TRACE(std::string(row.chinese));
        EXPECT_FALSE(row.english.empty());
        // Only the number of each placeholder is compared, not the order in which %d and %@ appear
        // relative to each other.
        EXPECT_EQ(occurrences(row.chinese, "%d"), occurrences(row.english, "%d"));
        EXPECT_EQ(occurrences(row.chinese, "%@"), occurrences(row.english, "%@"));
        EXPECT_FALSE(row.chinese.starts_with(' '));
        // The rule runs one way: a key ending in a space, such as "更新于 ", needs English ending in
        // one ("Updated at "), while English may end in a space where the key does not.
        EXPECT_TRUE(!row.chinese.ends_with(' ') || row.english.ends_with(' '));
    }
}

TEST(ProductStringsTests, RowsWhoseEnglishCallersRelyOn) {
    // Placeholders come back unfilled, so "%d modules enabled" still has to be formatted by the
    // caller. Several keys may share one English text, as "更新已就绪" and "可更新" do, so a row cannot be
    // traced back from its English. The two 撤销未完成 rows differ only in the final "。" and need
    // separate keys.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"已启用 %d 个模块", "%d modules enabled"},
        {"有 %d 条内容暂不可读取，其他内容仍可浏览。", "%d notes are unavailable. You can still browse the others."},
        {"最新切换目标：%@", "Latest switch target: %@"},
        {"缓存 · ", "Cached · "},
        {"更新于 ", "Updated at "},
        {"登录检测：", "Sign-in detection: "},
        {"个文件无法读取；其余文件已加入，原文件保持不变。",
         "files could not be read. Other files were added; originals stay unchanged."},
        {"秒", "s"},
        {"简体中文", "简体中文"},
        {"English", "English"},
        {"点击右侧语言按钮，在中文和 English 之间切换。",
         "Click the language button to switch between English and 中文."},
        {"正式版", "Stable"},
        {"开发版", "Development"},
        {"Tessory · 正式版", "Tessory · Stable"},
        {"请输入六位 HEX 或 0–255 的 RGB。", "Enter six HEX digits or RGB values from 0 to 255."},
        {"按图标自动", "Automatic"},
        {"系统要求减少动态效果时始终优先。", "The system's Reduce Motion setting always takes priority."},
        {"撤销未完成，请重试", "Revocation is incomplete. Retry."},
        {"撤销未完成，请重试。", "Revocation is incomplete. Retry."},
        {"更新已就绪", "Update ready"},
        {"可更新", "Update ready"},
        {"账号…", "Saved sign-ins…"},
        {"退出 Tessory", "Quit Tessory"},
        {"拒绝", "Decline"},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(englishProductStrings(key), value) << key;
}

TEST(ProductStringsTests, KeysMatchExactlyOnly) {
    // The trailing space is part of the key; without it the text misses the
    // table and is shown as written.
    EXPECT_EQ(englishProductStrings("缓存 ·"), "缓存 ·");
    // Without its trailing space this is a different key, and the lookup does not add one.
    EXPECT_EQ(englishProductStrings("更新于"), "更新于");
    // An extra trailing space misses as well: the source is not trimmed before the search.
    EXPECT_EQ(englishProductStrings("撤销未完成，请重试 "), "撤销未完成，请重试 ");
    // english() reports a miss as nullopt, whereas text() falls back to the source.
    EXPECT_EQ(ProductStrings::english("更新于"), std::nullopt);
    EXPECT_EQ(englishProductStrings(""), "");
}

TEST(ProductStringsTests, DynamicPatterns) {
    // The number or time is carried over as written, so "1 个文件" becomes "1 files" with no singular
    // form. A pattern must cover the whole text: "共 3 个文件" stays Chinese although "3 个文件" is
    // inside it. Error numbers may be negative but not absent, and in the service messages the
    // leading name is translated too, 天气 becoming "The weather service".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"3 个已保存账号", "3 saved accounts"},
        {"1 个文件", "1 files"},
        {"文件数量：12", "Files: 12"},
        {"2 天后", "in 2 days"},
        {"5 小时后", "in 5 hours"},
        {"45 分钟后", "in 45 minutes"},
        {"额度上次更新 03-15 14:05", "Quota updated 03-15 14:05"},
        {"额度暂未更新；上次更新 12-31 23:59", "Quota not refreshed; last update 12-31 23:59"},
        {"套餐上次更新 01-02 03:04", "Plan updated 01-02 03:04"},
        {"套餐暂未更新；上次更新 01-02 03:04", "Plan not refreshed; last update 01-02 03:04"},
        {"名称上次更新 10-10 10:10", "Name updated 10-10 10:10"},
        // No match: one-digit month, a space before the number, text around it.
        {"额度上次更新 3-15 14:05", "额度上次更新 3-15 14:05"},
        {" 3 个文件", " 3 个文件"},
        {"共 3 个文件", "共 3 个文件"},
        {"个文件", "个文件"},
        {"3 分钟前", "3 min ago"},
        {"2 项需恢复", "2 need recovery"},
        {"1 项待主控确认", "1 awaiting the lead's confirmation"},
        {"4 项已确认", "4 confirmed"},
        {"另有 99+ 项", "99+ more"},
        {"过期协作项 7", "Expired collaboration item 7"},
        {"另有 项", "另有 项"},
        {"备忘录文件夹操作失败（错误 -1712），请重新读取；已有内容保持。",
         "The notes folder reported error -1712. Read it again; existing content is unchanged."},
        {"备忘录文件夹操作失败（错误 ），请重新读取；已有内容保持。", "备忘录文件夹操作失败（错误 ），请重新读取；已有内容保持。"},
        {"天气 服务暂不可用（错误 7），请稍后重试。", "The weather service is unavailable (error 7). Try again later."},
        {"音乐播放器 服务暂不可用（错误 -2），请稍后重试。", "The music player is unavailable (error -2). Try again later."},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(englishProductStrings(source), expected) << source;
    // Adding or removing a pattern means changing this count, and a new pattern should get its
    // cases in the table above.
    EXPECT_EQ(ProductStrings::dynamicPatterns().size(), 20u);
    // The quick pre-check must never skip a text its pattern would match.
    for (const auto& pattern : ProductStrings::dynamicPatterns()) {
        // requiredText must be spelled inside the pattern as one unbroken run of characters.
        EXPECT_NE(pattern.pattern.find(pattern.requiredText), std::string_view::npos) << pattern.pattern;
    }
}

TEST(ProductStringsTests, RebindPrefixTranslatesTheRest) {
    const std::string prefix(ProductStrings::kRebindIncompletePrefix);
    // The part after the prefix goes through the whole lookup again: here it hits the table, then
    // a dynamic pattern, then nothing and stays Chinese, then it is empty, and last it starts with
    // the prefix once more.
    EXPECT_EQ(englishProductStrings(prefix + "账号操作已取消。"), "Rebind incomplete: Account action canceled.");
    EXPECT_EQ(englishProductStrings(prefix + "2 天后"), "Rebind incomplete: in 2 days");
    EXPECT_EQ(englishProductStrings(prefix + "未知的内部说明"), "Rebind incomplete: 未知的内部说明");
    EXPECT_EQ(englishProductStrings(prefix), "Rebind incomplete: ");
    EXPECT_EQ(englishProductStrings(prefix + prefix + "切换已取消。"), "Rebind incomplete: Rebind incomplete: Switch cancelled.");
    EXPECT_EQ(ProductStrings::text(prefix + "切换已取消。", Chinese), prefix + "切换已取消。");
}

TEST(ProductStringsTests, AVeryLongChainOfPrefixesDoesNotExhaustTheStack) {
    std::string source;
    // Handling each prefix by a nested call would need about 200,000 stack frames for this source.
    constexpr std::size_t kPrefixes = 200'000;
    for (std::size_t index = 0; index < kPrefixes; ++index) source += ProductStrings::kRebindIncompletePrefix;
    source += "切换已取消。";
    const auto text = ProductStrings::text(source, English);
    // Every prefix has to be translated, and the check after it shows that the text behind the
    // last one is still looked up.
    EXPECT_EQ(occurrences(text.view(), ProductStrings::kRebindIncompleteEnglish), kPrefixes);
    EXPECT_TRUE(text.view().ends_with("Rebind incomplete: Switch cancelled."));
}

TEST(ProductStringsTests, ChineseIsReturnedByteForByteWithoutCopying) {
    const std::string_view sources[] = {"保存", "3 个已保存账号", "not UTF-8 \xFF\xFE", "", "重新绑定未完成：保存"};
    for (const auto source : sources) {
        const auto text = ProductStrings::text(source, Chinese);
        EXPECT_EQ(text.view(), source);
        // Equal data pointers prove that the result views the caller's own buffer, so that buffer
        // must stay alive as long as the result is used.
        EXPECT_EQ(text.view().data(), source.data());
    }
}

TEST(ProductStringsTests, TableHitsViewTheTableAndTemporariesAreHeld) {
    const auto hit = ProductStrings::text("保存", English);
    // A table hit needs no storage of its own, since the English it views belongs to the table.
    EXPECT_FALSE(hit.holdsText());
    EXPECT_EQ(hit, "Save");

    // A temporary source that is shown as written must outlive the call.
    const auto held = ProductStrings::text(std::string("没有这一行的文字"), English);
    EXPECT_TRUE(held.holdsText());
    EXPECT_EQ(held, "没有这一行的文字");
    const auto heldChinese = ProductStrings::text(std::string("保存"), Chinese);
    EXPECT_EQ(heldChinese, "保存");
    // The expected text is the table's English, so the hit does not depend on the temporary key,
    // which is gone by now.
    const auto heldHit = ProductStrings::text(std::string("保存"), English);
    EXPECT_EQ(heldHit, "Save");
}

TEST(ProductStringsTests, InputThatIsNotTextNeverThrows) {
    // The second source begins like a file count, but its stray last byte keeps the pattern from
    // matching. The last one needs its length spelled out: 3 bytes, a zero byte and 3 more make 7,
    // and without the 7 the view would end at the zero byte.
    const std::string_view sources[] = {"\xFF", "3 个文件\xC0", "\xE9\x87", std::string_view("保\0存", 7)};
    for (const auto source : sources) {
        EXPECT_NO_THROW(EXPECT_EQ(ProductStrings::text(source, English).view(), source));
    }
    const std::string prefixed = std::string(ProductStrings::kRebindIncompletePrefix) + "\xFF";
    // The prefix is still translated when the bytes behind it are not valid text; those pass
    // through unchanged.
    EXPECT_EQ(englishProductStrings(prefixed), "Rebind incomplete: \xFF");
}

TEST(ProductStringsTests, SystemFollowsTheProcessLocale) {
    const ProductLanguage system = resolvedForSystem(ProductLanguage::system);
    // The resolved value must be a concrete language, or the choice below would have nothing
    // definite to compare with.
    EXPECT_NE(system, ProductLanguage::system);
    // The expected text is chosen from the same resolution, so the test holds on a machine set to
    // either language.
    EXPECT_EQ(ProductStrings::text("保存", ProductLanguage::system), system == English ? "Save" : "保存");
}

} // namespace
} // namespace tessory::product
