// Reading feed documents into articles: which items survive, how their title,
// link, date and description are cleaned, and that a broken document gives
// nothing.

#include "NewsDigest/feeds/WorkspaceNewsRSS.hpp"

#include "App/NewsDigest/NewsDigestTestSupport.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Source = WorkspaceNewsPreferences::Source;
using testing::FeedItem;
using testing::rssDocument;

std::vector<WorkspaceNewsArticle> read(const std::string& document, Source source = Source::nasa) {
    return readFeedDocument(platform::asBytes(document), source, "www.nasa.gov");
}

TEST(WorkspaceNewsRSSTests, LinksKeepOnlyHttpsOnTheFeedHostWithoutTrackingItems) {
    struct Case {
        const char* link;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"https://www.nasa.gov/a?utm_source=x&UTM_Medium=y&id=7#part", "https://www.nasa.gov/a?id=7"},
        {"https://www.nasa.gov/a?utm_campaign=z", "https://www.nasa.gov/a?"},
        {"https://www.nasa.gov/a", "https://www.nasa.gov/a"},
        {"  \n https://www.nasa.gov/a#top \n", "https://www.nasa.gov/a"},
        {"https://www.nasa.gov/a?%75tm_term=1&q=utm_", "https://www.nasa.gov/a?q=utm_"},
        {"http://www.nasa.gov/a", std::nullopt},
        {"https://www.nasa.gov:443/a", std::nullopt},
        {"https://user@www.nasa.gov/a", std::nullopt},
        {"https://user:pw@www.nasa.gov/a", std::nullopt},
        {"https://science.www.nasa.gov/a", std::nullopt},
        {"https://WWW.NASA.GOV/a", std::nullopt},
        {"https://www.nasa.gov.evil.example/a", std::nullopt},
        {"HTTPS://www.nasa.gov/a", std::nullopt},
        {"https://www.nasa.gov/a b", std::nullopt},
        {"/relative/path", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(cleanedArticleLink(testCase.link, "www.nasa.gov"), testCase.kept) << testCase.link;
    }
}

TEST(WorkspaceNewsRSSTests, TextLosesMarkupAndRunsOfWhiteSpace) {
    struct Case {
        const char* raw;
        const char* cleaned;
    };
    const Case cases[] = {
        {"  <b>Moon</b>\n\nlanding  ", "Moon landing"},
        {"<p><img src=\"x\"/></p>", ""},
        {"a\u00a0\u2003b\tc", "a b c"},
        {"Fish &amp; chips", "Fish &amp; chips"}, // a reference left unresolved stays as written
        {"one<br>two", "one two"},
        {"broken <tag", "broken <tag"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(cleanedFeedText(testCase.raw), testCase.cleaned) << testCase.raw;
}

// The one-pass markup removal replaces exactly what the pattern "<[^>]*>"
// matches: every text of up to seven characters of "<", ">", "a" and " "
// cleans as the pattern's replacement would.
TEST(WorkspaceNewsRSSTests, MarkupIsRemovedAsThePatternWouldRemoveIt) {
    const platform::RegularExpression markup("<[^>]*>");
    const auto collapsed = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == ' ') {
                if (!out.empty() && out.back() != ' ') out.push_back(' ');
            } else {
                out.push_back(c);
            }
        }
        if (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    const char alphabet[] = {'<', '>', 'a', ' '};
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0, length = 0; length < 7; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t index = begin; index < end; ++index)
            for (const char c : alphabet) texts.push_back(texts[index] + c);
        begin = end;
    }
    for (const auto& text : texts) {
        ASSERT_EQ(cleanedFeedText(text), collapsed(markup.replacingMatches(text, " "))) << '"' << text << '"';
    }
}

TEST(WorkspaceNewsRSSTests, ItemsBecomeArticlesWithTheirCleanedFields) {
    FeedItem item;
    item.title = "  <![CDATA[<b>Moon</b>]]>\n\n landing  ";
    item.link = "https://www.nasa.gov/moon?utm_source=rss";
    item.pubDate = " Sat, 01 Mar 2025 09:30:00 +0100 ";
    item.description = "<![CDATA[<p>Crew &amp; craft</p>]]>";
    const auto articles = read(rssDocument({item}), Source::guardian);
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].title, "Moon landing");
    EXPECT_EQ(articles[0].url, "https://www.nasa.gov/moon?");
    EXPECT_EQ(articles[0].publisher, Source::guardian);
    EXPECT_EQ(articles[0].publishedAt, platform::SwiftDate::fromUnixSeconds(1'740'817'800));
    EXPECT_EQ(articles[0].summary, "Crew &amp; craft");
}

TEST(WorkspaceNewsRSSTests, ItemsWithoutAUsableFieldAreDropped) {
    const auto dropped = [](FeedItem item) { return read(rssDocument({item})).empty(); };
    FeedItem noTitle;
    noTitle.title = "<b></b>   ";
    EXPECT_TRUE(dropped(noTitle));
    FeedItem isoDate;
    isoDate.pubDate = "2025-03-01T08:30:00Z";
    EXPECT_TRUE(dropped(isoDate));
    FeedItem badLink;
    badLink.link = "http://www.nasa.gov/a";
    EXPECT_TRUE(dropped(badLink));

    // Missing elements, a prefixed date, and a date one level too deep.
    const std::vector<std::string> documents{
        "<rss><item><link>https://www.nasa.gov/a</link><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item></rss>",
        "<rss><item><title>t</title><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item></rss>",
        "<rss xmlns:dc=\"urn:dc\"><item><title>t</title><link>https://www.nasa.gov/a</link>"
        "<dc:pubDate>Sat, 01 Mar 2025 08:30:00 +0000</dc:pubDate></item></rss>",
        "<rss><item><title>t</title><link>https://www.nasa.gov/a</link>"
        "<x><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></x></item></rss>",
        "<rss><item><Title>t</Title><link>https://www.nasa.gov/a</link>"
        "<pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item></rss>",
    };
    for (const auto& document : documents) EXPECT_TRUE(read(document).empty()) << document;
}

TEST(WorkspaceNewsRSSTests, NestedTextAndRepeatedFieldsAreCaptured) {
    const std::string document =
        "<rss><channel><item><title>First <span>inner</span></title><title>again</title>"
        "<link>https://www.nasa.gov/a</link><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item>"
        "<item><title>No description</title><link>https://www.nasa.gov/b</link>"
        "<pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item></channel></rss>";
    const auto articles = read(document);
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].title, "First inneragain");
    EXPECT_EQ(articles[1].summary, "");
}

// A field takes text while it holds fewer than 10,000 characters, and the
// piece it takes last is taken whole: markup that opens before the mark and
// closes after it is still markup, and the words after it are kept.
TEST(WorkspaceNewsRSSTests, TheLastPieceAFieldTakesIsTakenWhole) {
    const std::string longAttribute(10'500, 'x');
    const std::string document =
        "<rss><channel><item><title>Launch</title><link>https://www.nasa.gov/a</link>"
        "<pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate><description><![CDATA[<img alt='" +
        longAttribute + "'> Visible words]]>" +
        "</description></item>"
        // A field already past the mark takes no more.
        "<item><title>Full</title><link>https://www.nasa.gov/b</link>"
        "<pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate><description><![CDATA[" +
        std::string(10'000, 'y') + "]]><b>more</b></description></item></channel></rss>";
    const auto articles = read(document);
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].summary, "Visible words");
    EXPECT_EQ(articles[1].summary, std::string(700, 'y'));
}

TEST(WorkspaceNewsRSSTests, AtMostThirtyTwoItemsInDocumentOrder) {
    std::vector<FeedItem> items;
    for (int index = 0; index < 40; ++index) {
        FeedItem item;
        item.title = "Item " + std::to_string(index);
        item.link = "https://www.nasa.gov/" + std::to_string(index);
        items.push_back(item);
    }
    const auto articles = read(rssDocument(items));
    ASSERT_EQ(articles.size(), 32u);
    EXPECT_EQ(articles.front().title, "Item 0");
    EXPECT_EQ(articles.back().title, "Item 31");
}

TEST(WorkspaceNewsRSSTests, TitlesAndDescriptionsAreCutByCharacters) {
    std::string longTitle;
    for (int index = 0; index < 250; ++index) longTitle += "\u00e9"; // two bytes each
    FeedItem item;
    item.title = longTitle;
    item.description = std::string(900, 'd');
    const auto articles = read(rssDocument({item}));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(platform::characterCount(articles[0].title), 200u);
    EXPECT_EQ(articles[0].summary.size(), 700u);
}

TEST(WorkspaceNewsRSSTests, CaptureStopsNearTenThousandCharacters) {
    // Ten thousand spaces then a word in later pieces: the word arrives after
    // the field is full and is never captured, so the title is empty.
    std::string padding;
    for (int index = 0; index < 1000; ++index) padding += "          \n"; // line ends split the text into pieces
    FeedItem item;
    item.title = padding + "late";
    EXPECT_TRUE(read(rssDocument({item})).empty());
    // Combining marks that keep joining one character count as one.
    std::string marks = "x";
    for (int index = 0; index < 12'000; ++index) marks += "&#x301;";
    item.title = marks + "tail";
    const auto articles = read(rssDocument({item}));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_NE(articles[0].title.find("tail"), std::string::npos);
}

// A CDATA block arrives as one piece however long it is: it is cut to what
// is left under the cap, never kept whole.
TEST(WorkspaceNewsRSSTests, OnePieceTakenUnderTheMarkIsTakenWhole) {
    FeedItem item;
    item.title = "<![CDATA[" + std::string(9'995, ' ') + "First" + std::string(20'000, ' ') + "Second]]>";
    auto articles = read(rssDocument({item}));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].title, "First Second");
    // A tag that opens under the mark and closes past it is markup.
    item.title = "<![CDATA[" + std::string(9'990, ' ') + "Seen <b" + std::string(100, ' ') + ">Late]]>";
    articles = read(rssDocument({item}));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].title, "Seen Late");
    // Text that arrives once the field holds 10,000 characters is dropped.
    item.title = std::string(9'999, ' ') + "a<![CDATA[ Dropped]]>";
    articles = read(rssDocument({item}));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].title, "a");
}

TEST(WorkspaceNewsRSSTests, ADocumentThatBreaksContributesNothing) {
    std::vector<FeedItem> items(10);
    for (int index = 0; index < 10; ++index) items[index].link = "https://www.nasa.gov/" + std::to_string(index);
    auto document = rssDocument(items);
    document.resize(document.size() - std::string("</channel></rss>").size());
    document += "<item><title>broken</item></channel></rss>";
    EXPECT_THROW(read(document), platform::XmlReadError);
}

} // namespace
} // namespace tessory::app
