// How the cards write temperatures and playing times, the tiles' fallback
// statuses and which card carries the arrangement's notice.

#include "Dashboard/cards/WorkspaceModuleFormat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;

// Checks the small text and choice functions that the module cards share. Numbers become display
// text with a fixed answer for values that cannot be shown, and flags or facts become a caption, a
// notice kind or a list of status parts. The tile status test changes one facts object step by
// step, so its later expectations build on the earlier assignments. The other tests use
// independent rows or calls.
TEST(WorkspaceModuleFormatTests, TemperaturesRoundHalvesAwayFromZeroAndHugeOrUnknownValuesAreADash) {
    const double inf = std::numeric_limits<double>::infinity();
    // A value of -0.4 rounds to zero and must not keep its minus sign. At most three digits are
    // shown: 999.4 still reads 999°, while 1000 is a dash, as are the infinities and NaN.
    const std::vector<std::pair<double, std::string>> cases{
        {21.5, "22°"},   {-0.5, "-1°"},   {-0.4, "0°"},   {0.5, "1°"},    {999.4, "999°"}, {-999.4, "-999°"},
        {1000, "—"},     {-1000, "—"},    {inf, "—"},     {-inf, "—"},    {std::nan(""), "—"}, {0, "0°"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(workspaceTemperatureText(value), text) << value;
}

TEST(WorkspaceModuleFormatTests, PlayingTimesKeepMinutesUnwrappedAndNegativeOrUnknownTimesAreZero) {
    // Seconds are cut, not rounded, so 59.9 stays 0:59, and 3725 is 62 * 60 + 5, with no hours
    // part. A finite but huge time is capped at 2^62 seconds before it is split, which gives the
    // long minute count with 04 seconds; infinity is treated as unknown instead.
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0:00"},  {59.9, "0:59"}, {61, "1:01"}, {3725, "62:05"}, {-1, "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}, {std::nan(""), "0:00"},
        {1e300, "76861433640456465:04"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(workspaceElapsedText(value), text) << value;
}

TEST(WorkspaceModuleFormatTests, TheRecommendationCaptionNamesItsSource) {
    // With the first flag false the plain caption wins even though the second is true. Once the
    // first is true, the second picks between the chart and the personal caption.
    EXPECT_EQ(workspaceMusicRecommendationTitle(false, true), "推荐");
    EXPECT_EQ(workspaceMusicRecommendationTitle(true, false), "Apple Music 热门榜单");
    EXPECT_EQ(workspaceMusicRecommendationTitle(true, true), "为你推荐");
}

TEST(WorkspaceModuleFormatTests, ACompactNoticeIsTextOnFailureProgressWhileLoadingAndElseNothing) {
    const struct {
        bool failedOrUnavailable;
        bool loading;
        WorkspaceCompactNotice notice;
    } rows[] = {
        {true, false, WorkspaceCompactNotice::text},
        {false, true, WorkspaceCompactNotice::progress},
        {false, false, WorkspaceCompactNotice::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(workspaceCompactNotice(row.failedOrUnavailable, row.loading), row.notice)
            << row.failedOrUnavailable << row.loading;
}

TEST(WorkspaceModuleFormatTests, TilesFallBackToTheirModulesStatus) {
    WorkspaceTileStatusFacts facts;
    using Parts = std::vector<WorkspaceStatusPart>;
    // A part's flag is true for the app's own wording and for the plugin status, and false for
    // names, readings and counts taken from data.
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::music, facts), (Parts{{"尚未播放", true}}));
    facts.musicHasCurrentEntry = true;
    // A title that looks like markup must come through character for character.
    facts.musicTitle = "<b>Song</b>";
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::music, facts), (Parts{{"<b>Song</b>", false}}));

    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::weather, facts), (Parts{{"选择城市", true}}));
    facts.weatherCity = "北京";
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::weather, facts), (Parts{{"北京", false}}));
    facts.weatherCelsius = -0.5;
    // The reading is rounded as on the card, so -0.5 shows as -1°.
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::weather, facts), (Parts{{"北京 -1°", false}}));
    facts.weatherCached = true;
    // The temperature is still set, so the tile shows it instead of asking for a city.
    facts.weatherCity.reset();
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::weather, facts), (Parts{{"缓存 · ", true}, {" -1°", false}}))
        << "no city: one space before the temperature";

    facts.notesCount = 3;
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::notes, facts), (Parts{{"3", false}}));
    facts.notesNeedReconciliation = true;
    // The pending re-read takes precedence over the count of 3 that is still set.
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::notes, facts), (Parts{{"重新读取", true}}));
    facts.pinnedAppCount = 4;
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::apps, facts), (Parts{{"4", false}}));
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::plugins, facts), (Parts{{"未安装", true}}));
    facts.hasInstalledChatGPTPlugin = true;
    facts.chatGPTPluginStatus = "已启用";
    EXPECT_EQ(workspaceTileStatus(WorkspaceModule::plugins, facts), (Parts{{"已启用", true}}));
    // These modules have no status of their own, so the facts gathered above must not change their
    // text.
    for (const auto module : {WorkspaceModule::user, WorkspaceModule::accounts, WorkspaceModule::files,
                              WorkspaceModule::clipboard}) {
        EXPECT_EQ(workspaceTileStatus(module, facts), (Parts{{"显示全部", true}}));
    }
}

TEST(WorkspaceModuleFormatTests, TheNoticeGoesToTheFirstOrderedModuleOnTheBoard) {
    const foundation::WorkspaceModuleOrder order;
    const auto board = foundation::WorkspaceModuleOrder::unifiedChatGPTBoard(foundation::WorkspaceModuleSet::all());
    EXPECT_EQ(workspaceArrangementNoticeModule(order, board), WorkspaceModule::user);
    // With the first module gone from the board the notice moves to the next one in the order, and
    // an empty board has no place for it.
    auto withoutUser = board;
    withoutUser.erase(WorkspaceModule::user);
    EXPECT_EQ(workspaceArrangementNoticeModule(order, withoutUser), order.modules[1]);
    EXPECT_EQ(workspaceArrangementNoticeModule(order, {}), std::nullopt);
}

} // namespace
} // namespace tessory::app
