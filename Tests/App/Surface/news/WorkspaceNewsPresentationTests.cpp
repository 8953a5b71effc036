// What the news views show, decided without a display: the status texts in
// both languages, the settings block's labels and enablement, and the news
// card's rows, hint and status line.

#include "Surface/news/WorkspaceNewsPresentation.hpp"

#include "TessoryPlatform/text/TimeLocale.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>

namespace tessory::app {
namespace {

using Status = WorkspaceDailyNews::Status;
using Source = WorkspaceNewsPreferences::Source;

// Stands in for the real date formatter, so the expected texts depend on neither locale nor time
// zone. The cast drops fractions: an edition dated 200 reads "D200" and an article dated 100 reads
// "D100", which lets a test tell which of the two dates was used.
std::string dateText(platform::SwiftDate date) { return "D" + std::to_string(static_cast<long long>(date.secondsSinceReferenceDate)); }

// The idle status has an empty text in both languages, so a view can show the result as it is and
// nothing appears before the first refresh.
TEST(WorkspaceNewsPresentationTests, EveryStatusHasItsTextInBothLanguages) {
    struct Case {
        Status status;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {Status::idle, "", ""},
        {Status::checking, "处理中…", "Working…"},
        {Status::ready, "已就绪", "Ready"},
        {Status::missingKey, "未配置 OpenAI 项目密钥", "No OpenAI project key"},
        {Status::unavailable, "服务暂不可用，已保留上次日报。", "Service unavailable. The last edition is kept."},
        {Status::noArticles, "暂无符合条件的近期新闻", "No matching recent articles"},
        {Status::storage, "本机安全存储不可用", "Local storage unavailable"},
        {Status::throttled, "请在上次 API 请求一小时后重试", "Try again an hour after the last API request"},
    };
    for (const auto& testCase : cases) {
        // The second argument picks the language: false gives Chinese and true gives English.
        EXPECT_EQ(workspaceNewsStatus(testCase.status, false), testCase.chinese);
        EXPECT_EQ(workspaceNewsStatus(testCase.status, true), testCase.english);
    }
}

// Each case changes a copy of one base state and then checks the whole block, so a change that
// also moves an unrelated flag is caught.
TEST(WorkspaceNewsPresentationTests, TheSettingsBlockFollowsTheKeyTheDraftAndTheRefresh) {
    // The cases lean on the defaults of these facts: no key, an empty draft, no status to show, at
    // least one source and the daily refresh on. Changing a default changes what the first case,
    // which alters nothing, expects.
    WorkspaceNewsSettingsFacts base;
    base.english = true;
    // Set explicitly because the last case turns it off and expects the news settings to disappear
    // with it.
    base.preferences.showsNews = true;
    // Filled by position, so the order of the fields is part of every row in the table below.
    struct Expect {
        std::string saveLabel;
        std::string keyState;
        // Seven flags in a row: two swapped values in a case still compile. Read against "key
        // stored", which is true, false, true, true, true, true, true: the key row is on, save is
        // off because the draft is empty, and the other five are on.
        bool keyRow, save, test, remove, refresh, hourPicker, newsSettings;
        std::string statusLine;
    };
    struct Case {
        const char* name;
        // Applied to the case's own copy of the base facts; the generic lambdas below convert to
        // this one signature.
        std::function<void(WorkspaceNewsSettingsFacts&)> change;
        Expect expected;
    };
    // The two statuses go to different places: a running connection check replaces the key's state
    // with "Working…" and leaves the status line empty, while a running refresh fills the status
    // line and keeps "Project key saved". Either one turns off the key row and the save, test,
    // remove and refresh buttons, even with a key stored, but leaves the hour picker on. Clearing
    // the sources turns off only the refresh, and switching off the daily refresh turns off only
    // the hour picker.
    const std::vector<Case> cases{
        {"no key, empty draft", [](auto&) {},
         {"Save", "No project key", true, false, false, false, false, true, true, ""}},
        {"no key, typed draft", [](auto& f) { f.draftEmpty = false; },
         {"Save", "No project key", true, true, false, false, false, true, true, ""}},
        {"key stored", [](auto& f) { f.hasKey = true; },
         {"Replace", "Project key saved", true, false, true, true, true, true, true, ""}},
        {"refresh running", [](auto& f) { f.hasKey = true; f.busy = true; f.draftEmpty = false; f.status = Status::checking; },
         {"Replace", "Project key saved", false, false, false, false, false, true, true, "Working…"}},
        {"connection check running", [](auto& f) { f.hasKey = true; f.connectionStatus = Status::checking; },
         {"Replace", "Working…", false, false, false, false, false, true, true, ""}},
        {"key refused", [](auto& f) { f.connectionStatus = Status::unavailable; },
         {"Save", "Service unavailable. The last edition is kept.", true, false, false, false, false, true, true, ""}},
        {"no source", [](auto& f) { f.hasKey = true; f.preferences.sources.clear(); },
         {"Replace", "Project key saved", true, false, true, true, false, true, true, ""}},
        {"daily refresh off", [](auto& f) { f.preferences.automaticallyRefreshes = false; },
         {"Save", "No project key", true, false, false, false, false, false, true, ""}},
        {"throttled", [](auto& f) { f.hasKey = true; f.status = Status::throttled; },
         {"Replace", "Project key saved", true, false, true, true, true, true, true,
          "Try again an hour after the last API request"}},
        {"promotions chosen", [](auto& f) { f.preferences.showsNews = false; f.status = Status::ready; },
         {"Save", "No project key", true, false, false, false, false, true, false, ""}},
    };
    for (const auto& testCase : cases) {
        // A fresh copy for each case, so that no change leaks into the next one.
        auto facts = base;
        testCase.change(facts);
        const auto view = workspaceNewsSettingsPresentation(facts);
        const auto& e = testCase.expected;
        // These are expectations rather than assertions, so one run reports each wrong field of a
        // case, with the case's name beside it.
        EXPECT_EQ(view.saveLabel, e.saveLabel) << testCase.name;
        EXPECT_EQ(view.keyState, e.keyState) << testCase.name;
        EXPECT_EQ(view.keyRowEnabled, e.keyRow) << testCase.name;
        EXPECT_EQ(view.saveEnabled, e.save) << testCase.name;
        EXPECT_EQ(view.testEnabled, e.test) << testCase.name;
        EXPECT_EQ(view.removeEnabled, e.remove) << testCase.name;
        EXPECT_EQ(view.refreshEnabled, e.refresh) << testCase.name;
        EXPECT_EQ(view.hourPickerEnabled, e.hourPicker) << testCase.name;
        EXPECT_EQ(view.showsNewsSettings, e.newsSettings) << testCase.name;
        EXPECT_EQ(view.statusLine, e.statusLine) << testCase.name;
    }
}

TEST(WorkspaceNewsPresentationTests, TheSettingsTextsAndHoursInBothLanguages) {
    // The language flag is left at its default, which gives the Chinese texts checked first.
    WorkspaceNewsSettingsFacts facts;
    facts.preferences.hour = 30; // stored out of range: shown at the nearest hour
    auto view = workspaceNewsSettingsPresentation(facts);
    EXPECT_EQ(view.saveLabel, "保存");
    EXPECT_EQ(view.keyState, "未配置项目密钥");
    EXPECT_EQ(view.sectionTitle, "大屏");
    EXPECT_EQ(view.promotionsOption, "宣传轮播");
    EXPECT_EQ(view.refreshLabel, "刷新日报");
    EXPECT_EQ(view.removalTitle, "移除本机的 OpenAI API 密钥？");
    // Asserted, because the indexing below would read past the end of a shorter list.
    ASSERT_EQ(view.hourLabels.size(), 24u);
    EXPECT_EQ(view.hourLabels.front(), "00:00");
    EXPECT_EQ(view.hourLabels[9], "09:00");
    EXPECT_EQ(view.hourLabels.back(), "23:00");
    // The index is the clamped hour itself: 30 becomes 23, the last of the 24 labels.
    EXPECT_EQ(view.hourIndex, 23);
    facts.english = true;
    // The lower end of the same clamp: -2 becomes 0, the "00:00" entry.
    facts.preferences.hour = -2;
    view = workspaceNewsSettingsPresentation(facts);
    EXPECT_EQ(view.sectionTitle, "TV");
    EXPECT_EQ(view.removalButton, "Remove key");
    EXPECT_EQ(view.hourIndex, 0);
}

// Builds an article whose address ends in its title, so a test can tell from the address which
// article landed in which place. The date is the same for all of them.
WorkspaceNewsArticle article(const std::string& title, Source source) {
    return {title, source, platform::SwiftDate{100}, "https://example/" + title, title + " in one sentence."};
}

TEST(WorkspaceNewsPresentationTests, TheCardShowsTheEditionOrTheHintAndOnlyTroubleAsItsStatus) {
    struct Case {
        const char* name;
        std::optional<WorkspaceNewsEdition> edition;
        Status status;
        // Whether the card carries an update time. It follows the edition and not its articles: an
        // edition with an empty list still has one.
        bool updated;
        // Null means that no article is featured, as with no edition or an empty one.
        std::optional<std::string> featuredSymbol;
        // The articles left after the first is featured: four articles give 3, one gives 0.
        std::size_t others;
        std::string statusLine;
    };
    // Idle and ready leave the card's status line empty, although ready has a text of its own;
    // throttled and unavailable are shown, and the edition stays on the card beside them.
    const std::vector<Case> cases{
        {"no edition", std::nullopt, Status::idle, false, std::nullopt, 0, ""},
        {"an edition without articles", WorkspaceNewsEdition{{200}, {}}, Status::ready, true, std::nullopt, 0, ""},
        {"one NASA article", WorkspaceNewsEdition{{200}, {article("a", Source::nasa)}}, Status::ready, true, "sparkle", 0, ""},
        {"four articles", WorkspaceNewsEdition{{200}, {article("a", Source::guardian), article("b", Source::nasa),
                                                       article("c", Source::nasa), article("d", Source::guardian)}},
         Status::throttled, true, "newspaper.fill", 3, "Try again an hour after the last API request"},
        {"a failure keeps the edition", WorkspaceNewsEdition{{200}, {article("a", Source::nasa)}}, Status::unavailable,
         true, "sparkle", 0, "Service unavailable. The last edition is kept."},
    };
    for (const auto& testCase : cases) {
        const auto card = workspaceNewsCardPresentation(testCase.edition, testCase.status, true, dateText);
        EXPECT_EQ(card.updatedAt.has_value(), testCase.updated) << testCase.name;
        // Without an edition there is no time, and reading the empty optional would be undefined.
        if (card.updatedAt) {
            EXPECT_EQ(*card.updatedAt, "D200") << testCase.name;
        }
        // One comparison covers both whether an article is featured and which symbol it has,
        // without reading an absent one.
        EXPECT_EQ(card.featured ? std::optional(card.featured->symbol) : std::nullopt, testCase.featuredSymbol)
            << testCase.name;
        EXPECT_EQ(card.featuredSymbolWeight, "thin") << testCase.name;
        EXPECT_EQ(card.others.size(), testCase.others) << testCase.name;
        EXPECT_EQ(card.statusLine, testCase.statusLine) << testCase.name;
        // The hint is filled in every case, with or without an edition, so its presence does not
        // say that the card is empty.
        EXPECT_EQ(card.hint, "Configure OpenAI API and refresh in AI → AI Capabilities.") << testCase.name;
    }
    // The edition's order decides the places: "a" is featured and "b" becomes the first of the
    // others.
    const auto chinese = workspaceNewsCardPresentation(
        WorkspaceNewsEdition{{200}, {article("a", Source::guardian), article("b", Source::nasa)}}, Status::idle, false,
        dateText);
    EXPECT_EQ(chinese.title, "每日新闻");
    EXPECT_EQ(chinese.updatedAccessibilityLabel, "上次成功更新");
    // The line carries the article's own date, D100, not the edition's D200, and the source's name
    // stays untranslated on a Chinese card.
    EXPECT_EQ(chinese.featured->sourceLine, "The Guardian · D100");
    EXPECT_EQ(chinese.others[0].sourceLine, "NASA · D100");
    EXPECT_EQ(chinese.others[0].url, "https://example/b");
    // Each mark is drawn as its own picture of the icon catalogue: the single
    // sparkle, never the pair of sparkles.
    EXPECT_EQ(chinese.featured->iconRole, "newspaper");
    EXPECT_EQ(chinese.others[0].iconRole, "sparkle");
    EXPECT_EQ(workspaceNewsCardPresentation(std::nullopt, Status::idle, false, dateText).hint,
              "在 AI → AI 能力配置 OpenAI API 并刷新日报。");
}

// A date is written whole in the user's time locale, whatever the panel's
// language: its field order, its month words and its hour cycle. That locale
// is the one POSIX writes times in, LC_ALL, else LC_TIME, else LANG; the
// messages' LC_MESSAGES never counts. An English panel never shows Chinese: a
// Chinese time locale keeps its hour cycle there in English words. Without a
// locale (the POSIX one) the panel's language on a 24-hour clock; for a name
// ICU does not know, the panel's language with its own cycle.
TEST(WorkspaceNewsPresentationTests, ADateFollowsTheUsersLocaleAsFarAsThePanelsLanguageAllows) {
    using namespace std::chrono;
    // An afternoon time, so that the two hour cycles give different texts: 19:50 against 7:50 PM.
    const platform::WallTime moment{sys_days{2027y / January / 4} + 19h + 50min};
    struct Case {
        bool english;
        // The environment: LC_ALL, LC_TIME, LC_MESSAGES and LANG (null: unset).
        const char* all;
        const char* time;
        const char* messages;
        const char* lang;
        // The expected name has lost its codeset and modifier: "en_GB.UTF-8" gives en_GB and
        // "de_DE@euro" gives de_DE.
        const char* locale;
        // An ICU skeleton: j takes the locale's own hour cycle, while H and h force the 24-hour
        // and the 12-hour clock.
        const char* skeleton;
        // The space before PM is a narrow no-break space, so a plain one does not match. These
        // strings come from ICU's locale data.
        const char* text;
    };
    // The variable that wins is final, even when its name is of no use: with LC_TIME=xx_YY.UTF-8
    // and LANG=de_DE.UTF-8 an English panel gets "en", not German, and LC_ALL=C hides an LC_TIME
    // of en_US.UTF-8.
    const Case cases[] = {
        {true, nullptr, nullptr, nullptr, "en_GB", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        {true, nullptr, nullptr, nullptr, "en_GB.UTF-8", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        {true, nullptr, nullptr, nullptr, "en_US.UTF-8", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        {false, nullptr, nullptr, nullptr, "zh_CN.UTF-8", "zh_CN", "MMMdjmm", "1月4日 19:50"},
        {false, nullptr, nullptr, nullptr, "zh_TW", "zh_TW", "MMMdjmm", "1月4日 下午7:50"},
        // Another locale's words and hours, whatever the panel's language.
        {false, nullptr, nullptr, nullptr, "en_US", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        {false, nullptr, nullptr, nullptr, "en_GB", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        {true, nullptr, nullptr, nullptr, "de_DE@euro", "de_DE", "MMMdjmm", "4. Jan., 19:50"},
        {false, nullptr, nullptr, nullptr, "de_DE.UTF-8", "de_DE", "MMMdjmm", "4. Jan., 19:50"},
        // An English panel shows no Chinese: only the Chinese locale's hours.
        {true, nullptr, nullptr, nullptr, "zh_CN.UTF-8", "en", "MMMdHmm", "Jan 4, 19:50"},
        {true, nullptr, nullptr, nullptr, "zh_TW.UTF-8", "en", "MMMdhmm", "Jan 4, 7:50\u202fPM"},
        {true, nullptr, nullptr, nullptr, "yue_HK", "en", "MMMdhmm", "Jan 4, 7:50\u202fPM"},
        // LC_TIME over LANG and LC_MESSAGES, for the words and the hours alike.
        {false, nullptr, "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        {true, nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        {true, nullptr, "de_DE.UTF-8", nullptr, "en_US.UTF-8", "de_DE", "MMMdjmm", "4. Jan., 19:50"},
        {false, nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "zh_CN", "MMMdjmm", "1月4日 19:50"},
        {true, nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en", "MMMdHmm", "Jan 4, 19:50"},
        {true, nullptr, "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        // LC_MESSAGES alone never sets the time locale.
        {true, nullptr, nullptr, "en_US.UTF-8", "en_GB.UTF-8", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        // LC_ALL over both; an empty variable counts as unset.
        {false, "en_GB.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "en_GB", "MMMdjmm", "4 Jan, 19:50"},
        {true, "", "", "zh_CN.UTF-8", "en_US.UTF-8", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        {false, "", "en_US.UTF-8", nullptr, "", "en_US", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        // No locale: the panel's language on the POSIX locale's 24-hour clock.
        {true, nullptr, nullptr, "en_US.UTF-8", nullptr, "en", "MMMdHmm", "Jan 4, 19:50"},
        {false, nullptr, nullptr, nullptr, nullptr, "zh_Hans", "MMMdHmm", "1月4日 19:50"},
        {true, "C", "en_US.UTF-8", nullptr, "en_US.UTF-8", "en", "MMMdHmm", "Jan 4, 19:50"},
        {false, nullptr, "C.UTF-8", nullptr, "en_US.UTF-8", "zh_Hans", "MMMdHmm", "1月4日 19:50"},
        {true, nullptr, "POSIX", nullptr, nullptr, "en", "MMMdHmm", "Jan 4, 19:50"},
        // A locale ICU does not know: the panel's language and its own cycle.
        {true, nullptr, "xx_YY.UTF-8", nullptr, "de_DE.UTF-8", "en", "MMMdjmm", "Jan 4, 7:50\u202fPM"},
        {false, nullptr, "xx_YY", nullptr, nullptr, "zh_Hans", "MMMdjmm", "1月4日 19:50"},
    };
    for (const auto& testCase : cases) {
        // The transparent comparator lets the lookup search by string view. Unset variables stay
        // in the map as null.
        const std::map<std::string, const char*, std::less<>> environment = {
            {"LC_ALL", testCase.all}, {"LC_TIME", testCase.time}, {"LC_MESSAGES", testCase.messages},
            {"LANG", testCase.lang}};
        // The variables are read through this callback, so the cases neither change the test
        // process's environment nor depend on it.
        const auto timeLocale = platform::timeLocaleName([&](std::string_view name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            // Null must be caught before the string below is built from it. An empty value passes
            // through as an empty string, which leaves it to the called function to count it as
            // unset.
            if (found == environment.end() || found->second == nullptr) return std::nullopt;
            return std::string(found->second);
        });
        const auto form = workspaceNewsDateForm(testCase.english, timeLocale);
        // Describes the case for a failure message, which is the only time googletest evaluates
        // it. An unset variable prints as "-", so it can be told from an empty one.
        const auto shown = [&] {
            return std::string(testCase.english ? "English panel" : "Chinese panel") +
                " LC_ALL=" + (testCase.all ? testCase.all : "-") + " LC_TIME=" + (testCase.time ? testCase.time : "-") +
                " LC_MESSAGES=" + (testCase.messages ? testCase.messages : "-") +
                " LANG=" + (testCase.lang ? testCase.lang : "-");
        };
        // Locale and skeleton are checked apart from the text because different forms can read
        // alike: en_US with its own cycle and en with a forced 12-hour clock both give the same
        // "Jan 4" afternoon text.
        EXPECT_EQ(form.locale, testCase.locale) << shown();
        EXPECT_EQ(form.skeleton, testCase.skeleton) << shown();
        // The zone is fixed to UTC, the one the moment was written in, so the hour is not shifted.
        EXPECT_EQ(workspaceNewsDateText(moment, form, "UTC"), testCase.text) << shown();
    }
}

} // namespace
} // namespace tessory::app
