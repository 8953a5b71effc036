// The clipboard page's decisions: which controls wait for running work, what
// an empty list says, the storage line, the kind filter, the row keys, the
// heights of a page that fills the panel or stands embedded, and what a new
// publication of the rows changes in the list.

#include "Surface/clipboard/ClipboardPageRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

TEST(ClipboardPageRulesTest, ControlsFollowTheWorkThatRuns) {
    const struct {
        ClipboardPageFacts facts;
        bool controlsBusy, filtersEnabled, switchEnabled;
        const char* empty;
    } cases[] = {
        {{.initialized = true, .previewsAvailable = true}, false, true, true, "暂无记录"},
        {{.initialized = true}, false, false, true, "历史暂未显示"},
        // A running search keeps the filters on, so typing goes on.
        {{.initialized = true, .searching = true, .previewsAvailable = true}, true, true, false, "正在读取…"},
        {{.initialized = true, .busy = true, .previewsAvailable = true}, true, false, false, "正在读取…"},
        // The reader's work disables, but does not read as loading.
        {{.initialized = true, .providerBusy = true, .previewsAvailable = true}, true, false, false, "暂无记录"},
        // Automatic saving can always be turned off, never on while work runs.
        {{.busy = true, .automaticRequested = true}, true, false, true, "正在读取…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.empty);
        EXPECT_EQ(ClipboardPageRules::controlsBusy(c.facts), c.controlsBusy);
        EXPECT_EQ(ClipboardPageRules::filtersEnabled(c.facts), c.filtersEnabled);
        EXPECT_EQ(ClipboardPageRules::automaticSwitchEnabled(c.facts), c.switchEnabled);
        EXPECT_EQ(ClipboardPageRules::emptyListText(c.facts), c.empty);
    }
}

// The switch says whether copies are saved: a history that cannot be
// written shows it off though the user turned it on, and turning it on
// again is never blocked by the failure itself.
TEST(ClipboardPageRulesTest, TheAutomaticSwitchIsOffWhileSavingIsBlocked) {
    const struct {
        const char* name;
        ClipboardPageFacts facts;
        bool on;
        bool enabled;
    } cases[] = {
        {"asked and saving", {.initialized = true, .automaticRequested = true}, true, true},
        {"asked, storage blocked",
         {.initialized = true, .automaticRequested = true, .automaticStorageBlocked = true},
         false,
         true},
        {"blocked and busy: turning on waits",
         {.initialized = true, .busy = true, .automaticRequested = true, .automaticStorageBlocked = true},
         false,
         false},
        {"not asked", {.initialized = true}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipboardPageRules::automaticSwitchOn(c.facts), c.on);
        EXPECT_EQ(ClipboardPageRules::automaticSwitchEnabled(c.facts), c.enabled);
    }
}

TEST(ClipboardPageRulesTest, AnUnreadableHistoryFileIsNamedWithWhatToDo) {
    const std::string file = "/home/a b/.local/share/tessory.mac.stable/Clipboard/v1/history.sqlite";
    EXPECT_EQ(ClipboardPageRules::unreadableFileLines(file, product::ProductLanguage::english),
              "History file: " + file +
                  "\nClear history in the settings to set this file aside (it is kept) and start a new history.");
    EXPECT_EQ(ClipboardPageRules::unreadableFileLines(file, product::ProductLanguage::simplifiedChinese),
              "历史文件：" + file + "\n在设置中清空历史，会把这个文件移到一旁保留，并新建历史。");
}

TEST(ClipboardPageRulesTest, AFullDiskNamesTheFileAndWhatBringsSavingBack) {
    const std::string file = "/home/u/.local/share/tessory.mac.stable/Clipboard/v1/history.sqlite";
    EXPECT_EQ(ClipboardPageRules::fullDiskFileLine(file, product::ProductLanguage::english),
              "History file: " + file +
                  "\nFree some disk space, then retry storage or turn automatic saving on again in the settings.");
    EXPECT_EQ(ClipboardPageRules::fullDiskFileLine(file, product::ProductLanguage::simplifiedChinese),
              "历史文件：" + file + "\n释放磁盘空间后，在设置中重试存储或重新打开自动保存。");
}

// "下一页" takes a click only when the service would take the page: a
// click it refused would leave "返回最新" over the newest rows.
TEST(ClipboardPageRulesTest, TheNextPageTakesClicksOnlyWhenOneCanBeTaken) {
    const struct {
        const char* name;
        ClipboardPageFacts facts;
        bool enabled;
    } cases[] = {
        {"taken",
         {.initialized = true, .previewsAvailable = true, .hasNextPage = true, .nextPageAvailable = true},
         true},
        {"no rows past the page", {.initialized = true, .previewsAvailable = true, .nextPageAvailable = true}, false},
        // A first page on its way (the whole index's re-read, or one parked
        // behind other storage work) has nothing on display to follow yet.
        {"first page on its way", {.initialized = true, .previewsAvailable = true, .hasNextPage = true}, false},
        {"searching",
         {.initialized = true,
          .searching = true,
          .previewsAvailable = true,
          .hasNextPage = true,
          .nextPageAvailable = true},
         false},
        {"busy",
         {.initialized = true, .busy = true, .previewsAvailable = true, .hasNextPage = true, .nextPageAvailable = true},
         false},
        {"reader busy",
         {.initialized = true,
          .providerBusy = true,
          .previewsAvailable = true,
          .hasNextPage = true,
          .nextPageAvailable = true},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipboardPageRules::nextPageEnabled(c.facts), c.enabled);
    }
}

TEST(ClipboardPageRulesTest, ValuesTheSettingsAndFiltersShow) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } storage[] = {{0, "已保存 0 KiB"}, {1023, "已保存 0 KiB"}, {1024, "已保存 1 KiB"}, {2047, "已保存 1 KiB"},
                   {-1, "已保存 0 KiB"}};
    for (const auto& [bytes, text] : storage) EXPECT_EQ(ClipboardPageRules::usedStorageText(bytes), text) << bytes;
    EXPECT_EQ(ClipboardPageRules::skippedText(3), "已跳过 3 次收录");
    // No plural to get wrong in English: one skipped capture reads as well as many.
    EXPECT_EQ(ClipboardPageRules::skippedText(1, product::ProductLanguage::english), "Captures skipped: 1");
    EXPECT_EQ(ClipboardPageRules::skippedText(2, product::ProductLanguage::english), "Captures skipped: 2");

    EXPECT_EQ(ClipboardPageRules::kindFilter("all"), std::nullopt);
    EXPECT_EQ(ClipboardPageRules::kindFilter("bogus"), std::nullopt);
    EXPECT_EQ(ClipboardPageRules::kindFilter("text"), foundation::ClipboardHistoryKind::text);
    EXPECT_EQ(ClipboardPageRules::kindFilter("link"), foundation::ClipboardHistoryKind::link);
    for (const auto mode : {ClipboardPageMode::list, ClipboardPageMode::manage, ClipboardPageMode::settings})
        EXPECT_EQ(ClipboardPageRules::mode(ClipboardPageRules::modeName(mode)), mode);
    EXPECT_EQ(ClipboardPageRules::mode("home"), std::nullopt);
}

TEST(ClipboardPageRulesTest, TheCaptureLimitationLineSaysWhatTheNoticeDoesNot) {
    const std::optional<std::string> limited = "读取未完成，等待系统读取结束";
    const struct {
        bool initialized;
        std::optional<std::string> limitation;
        std::optional<std::string> notice;
        std::optional<std::string> line;
    } cases[] = {
        {true, limited, std::nullopt, limited},
        {true, limited, "已保存", limited},
        {true, limited, limited, std::nullopt},
        {false, limited, std::nullopt, std::nullopt}, // the status line says it then
        {true, std::nullopt, "已保存", std::nullopt},
    };
    for (const auto& [initialized, limitation, notice, line] : cases) {
        EXPECT_EQ(ClipboardPageRules::captureLimitationLine(initialized, limitation, notice), line)
            << initialized << limitation.value_or("-") << notice.value_or("-");
    }
}

TEST(ClipboardPageRulesTest, OneFailureIsSaidOnceUnderTheStatusThePageShows) {
    const std::string rejected = "未取得可保存的文字或链接";
    const std::string damaged = "此版本无法读取历史；已有记录保留";
    using enum ClipboardPageMode;
    // Where the status shows: as the content before the history is ready, and atop the settings.
    EXPECT_EQ(ClipboardPageRules::shownStatus(false, list, damaged), damaged);
    EXPECT_EQ(ClipboardPageRules::shownStatus(true, settings, rejected), rejected);
    EXPECT_EQ(ClipboardPageRules::shownStatus(true, list, rejected), std::nullopt);
    EXPECT_EQ(ClipboardPageRules::shownStatus(true, manage, rejected), std::nullopt);

    const struct {
        const char* name;
        bool initialized;
        ClipboardPageMode mode;
        std::string status;
        std::optional<std::string> limitation, notice, limitationLine, noticeLine;
    } cases[] = {
        {"a damaged history before it opens: the status says it", false, list, damaged, damaged, damaged,
         std::nullopt, std::nullopt},
        {"a rejected save in the settings: the status says it", true, settings, rejected, rejected, std::nullopt,
         std::nullopt, std::nullopt},
        {"the same in the list: the limitation line says it", true, list, rejected, rejected, std::nullopt, rejected,
         std::nullopt},
        {"a notice of another thing still shows", true, settings, rejected, rejected, "已保存", std::nullopt,
         "已保存"},
        {"a notice that the status does not say shows", false, list, "正在准备文字历史", std::nullopt, damaged,
         std::nullopt, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = ClipboardPageRules::shownStatus(c.initialized, c.mode, c.status);
        EXPECT_EQ(ClipboardPageRules::captureLimitationLine(c.initialized, c.limitation, c.notice, shown),
                  c.limitationLine);
        EXPECT_EQ(ClipboardPageRules::noticeLine(c.notice, shown), c.noticeLine);
    }
}

TEST(ClipboardPageRulesTest, ReturnAndSpaceOnARow) {
    using enum ClipboardKeyPhase;
    const struct {
        bool returnOrSpace, modifier;
        ClipboardKeyPhase phase;
        bool busy, consumed, copies;
    } cases[] = {
        {true, false, down, false, true, true},   {true, false, repeat, false, true, false},
        {true, false, up, false, true, false},    {true, false, down, true, true, false},
        {true, true, down, false, false, false},  {false, false, down, false, false, false},
    };
    for (const auto& c : cases) {
        const auto outcome = ClipboardPageRules::rowKey(c.returnOrSpace, c.modifier, c.phase, c.busy);
        EXPECT_EQ(outcome.consumed, c.consumed);
        EXPECT_EQ(outcome.copies, c.copies);
    }
}

TEST(ClipboardPageRulesTest, TheScrollAreaFillsThePanelOrKeepsTheEmbeddedBounds) {
    using enum ClipboardPageMode;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        bool fillsPanel, initialized;
        ClipboardPageMode mode;
        double content, room, height;
    } cases[] = {
        // In the panel: the room the bars leave, however the rows compare.
        {true, true, list, 80 * 38, 400, 400},
        {true, true, list, 40, 400, 400},
        {true, true, manage, 40, 12, 12},
        {true, true, settings, 900, 300, 300},
        {true, true, list, 40, -20, 0},
        {true, true, list, 40, nan, 0},
        // Embedded: the rows' height within 150 to 330.
        {false, true, list, 0, 0, 150},
        {false, true, list, 90, 900, 150},
        {false, true, list, 149.5, 0, 150},
        {false, true, list, 150, 0, 150},
        {false, true, manage, 228, 0, 228},
        {false, true, list, 330, 0, 330},
        {false, true, list, 330.5, 0, 330},
        {false, true, list, 80 * 38, 900, 330},
        {false, true, list, nan, 0, 150},
        {false, true, list, -5, 0, 150},
        // Embedded settings: their own height, unbounded.
        {false, true, settings, 520, 0, 520},
        {false, true, settings, nan, 0, 0},
        // Before the history is ready no scroll view shows.
        {true, false, list, 300, 400, 0},
        {false, false, list, 300, 0, 0},
        {false, false, settings, 300, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardPageRules::scrollAreaHeight(c.fillsPanel, c.initialized, c.mode, c.content, c.room), c.height)
            << c.fillsPanel << " " << c.initialized << " " << ClipboardPageRules::modeName(c.mode) << " " << c.content
            << " " << c.room;
    }
    EXPECT_EQ(ClipboardPageRules::kEmbeddedListMinimumHeight, 150);
    EXPECT_EQ(ClipboardPageRules::kEmbeddedListMaximumHeight, 330);
}

TEST(ClipboardPageRulesTest, ThePageTakesThePanelsBodyOrWhatItsPartsTake) {
    const struct {
        bool fillsPanel;
        double panelBody, parts, height;
    } cases[] = {
        {true, 166, 500, 166}, {true, 508, 90, 508}, {true, -1, 90, 0},
        {false, 166, 500, 500}, {false, 508, 90, 90}, {false, 508, std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardPageRules::pageHeight(c.fillsPanel, c.panelBody, c.parts), c.height)
            << c.fillsPanel << " " << c.panelBody << " " << c.parts;
}

} // namespace
} // namespace tessory::app
