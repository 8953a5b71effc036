// The stored forms of the preferences and the edition: defaults, what makes a
// document unusable as a whole, and exact round trips.

#include "NewsDigest/model/WorkspaceNewsEdition.hpp"
#include "NewsDigest/model/WorkspaceNewsPreferences.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Source = WorkspaceNewsPreferences::Source;

std::optional<WorkspaceNewsPreferences> decode(const std::string& text) {
    return WorkspaceNewsPreferences::decoded(platform::asBytes(text));
}

TEST(WorkspaceNewsModelTests, DefaultsAreOffHourEightChineseAndBothSources) {
    const WorkspaceNewsPreferences defaults;
    EXPECT_FALSE(defaults.showsNews);
    EXPECT_TRUE(defaults.automaticallyRefreshes);
    EXPECT_EQ(defaults.hour, 8);
    EXPECT_EQ(defaults.topic, "");
    EXPECT_EQ(defaults.region, "");
    EXPECT_EQ(defaults.language, "zh-Hans");
    EXPECT_EQ(defaults.sources, (std::set<Source>{Source::nasa, Source::guardian}));
}

TEST(WorkspaceNewsModelTests, PreferenceDocumentsDecodeWholeOrNotAtAll) {
    const std::string base = R"("showsNews":true,"automaticallyRefreshes":false,"hour":30,"topic":"space","language":"en")";
    struct Case {
        const char* name;
        std::string document;
        bool decodes;
    };
    const std::vector<Case> cases{
        {"complete, hour kept unclamped", "{" + base + R"(,"region":"EU","sources":["guardian"]})", true},
        {"unknown members ignored", "{" + base + R"(,"region":"","sources":[],"extra":1})", true},
        {"missing region", "{" + base + R"(,"sources":["nasa"]})", false},
        {"unknown source", "{" + base + R"(,"region":"","sources":["nasa","bbc"]})", false},
        {"hour as text", R"({"showsNews":true,"automaticallyRefreshes":false,"hour":"8","topic":"","language":"en","region":"","sources":[]})", false},
        {"hour as double", R"({"showsNews":true,"automaticallyRefreshes":false,"hour":8.5,"topic":"","language":"en","region":"","sources":[]})", false},
        {"not JSON", "{", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(decode(testCase.document).has_value(), testCase.decodes) << testCase.name;
    }
    const auto decoded = decode("{" + base + R"(,"region":"EU","sources":["guardian"]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->hour, 30);
    EXPECT_EQ(decoded->sources, std::set<Source>{Source::guardian});
    EXPECT_TRUE(decode("{" + base + R"(,"region":"","sources":[]})")->sources.empty());
}

TEST(WorkspaceNewsModelTests, PreferencesRoundTripAndClampAsTheSettingsWrite) {
    WorkspaceNewsPreferences preferences;
    preferences.showsNews = true;
    preferences.hour = -3;
    for (int index = 0; index < 150; ++index) preferences.topic += "\u4e2d";
    preferences.region = std::string(60, 'r');
    const auto clamped = preferences.clamped();
    EXPECT_EQ(clamped.hour, 0);
    EXPECT_EQ(platform::characterCount(clamped.topic), 100u);
    EXPECT_EQ(clamped.region.size(), 40u);
    preferences.hour = 99;
    EXPECT_EQ(preferences.clamped().hour, 23);
    EXPECT_EQ(WorkspaceNewsPreferences::decoded(clamped.encoded()), clamped);
}

TEST(WorkspaceNewsModelTests, AnEditionReadsBackEqualWithItsFractionsOfASecond) {
    WorkspaceNewsEdition edition;
    edition.generatedAt = platform::SwiftDate{756'000'123.456789};
    edition.articles.push_back({"T", Source::guardian, platform::SwiftDate{755'999'000.25},
                                "https://www.theguardian.com/a?", "One sentence."});
    const auto decoded = WorkspaceNewsEdition::decoded(edition.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, edition);
    EXPECT_FALSE(WorkspaceNewsEdition::decoded(platform::asBytes(
        R"({"generatedAt":1,"articles":[{"title":"T","publisher":"bbc","publishedAt":1,"url":"u","summary":""}]})")));
    EXPECT_FALSE(WorkspaceNewsEdition::decoded(platform::asBytes(R"({"articles":[]})")));
}

TEST(WorkspaceNewsModelTests, ArticlesDifferingInSummaryShareTheirIdentifier) {
    WorkspaceNewsArticle first{"T", Source::nasa, {}, "https://www.nasa.gov/a", "one"};
    auto second = first;
    second.summary = "two";
    EXPECT_NE(first, second);
    EXPECT_EQ(first.id(), second.id());
}

} // namespace
} // namespace tessory::app
