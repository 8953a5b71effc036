/*
 * Checks the header list and the two readers built on it, the content length and the response
 * head. Names compare without regard to ASCII case, so a repeated name joins the field already
 * there. HttpResponseHead is fed one line at a time through take, whose answer tells where that
 * line fell, and its status and headers are read afterwards.
 */
#include "TessoryPlatform/http/HttpHeaders.hpp"
#include "TessoryPlatform/http/HttpResponse.hpp"
#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

// An empty value still adds its separator: "Accept", then ", Origin", then ", " with nothing after
// it.
TEST(HttpHeadersTests, RepeatedNamesMergeIntoTheFirstFieldInArrivalOrder) {
    HttpHeaders headers{{"Vary", "Accept"}, {"Content-Type", "text/plain"}, {"vary", "Origin"}, {"VARY", ""}};

    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.fields()[0], (HttpHeaders::Field{"Vary", "Accept, Origin, "}));
    EXPECT_EQ(headers.fields()[1], (HttpHeaders::Field{"Content-Type", "text/plain"}));
    EXPECT_EQ(headers.value("vArY"), "Accept, Origin, ");
    EXPECT_EQ(headers.value("Missing"), std::nullopt);
}

TEST(HttpHeadersTests, SetReplacesInPlaceAndRemoveDropsEverySpelling) {
    HttpHeaders headers{{"Accept", "*/*"}, {"Authorization", "Bearer a"}};
    headers.set("ACCEPT", "application/json");
    headers.set("Cache-Control", "no-cache");
    // The field keeps its first spelling and its index; only the value changes. A name not yet
    // present goes to the end, here index 2.
    EXPECT_EQ(headers.fields()[0], (HttpHeaders::Field{"Accept", "application/json"}));
    EXPECT_EQ(headers.fields()[2].name, "Cache-Control");

    headers.remove("authorization");
    EXPECT_FALSE(headers.contains("Authorization"));
    EXPECT_EQ(headers.size(), 2u);
}

TEST(HttpHeadersTests, NamesDifferingOnlyOutsideAsciiLettersStayApart) {
    HttpHeaders headers{{"X-A", "1"}, {"X_A", "2"}};
    EXPECT_EQ(headers.size(), 2u);
    // One name is a prefix of the other, so the lengths must count as well.
    EXPECT_FALSE(equalsIgnoringAsciiCase("ETag", "ETa"));
}

TEST(HttpHeadersTests, ContentLengthAcceptsOnlyPlainDecimalNumbers) {
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"0", 0},
        {"1048576", 1'048'576},
        {" 12\t", 12},
        {"9223372036854775807", 9'223'372'036'854'775'807},
        {"9223372036854775808", -1}, // beyond 63 bits
        {"", -1},
        {"-5", -1},
        {"+5", -1},
        {"1.5", -1},
        {"12, 12", -1}, // repeated header, merged
        {"0x10", -1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseContentLength(text), expected) << "'" << text << "'";
    }
    HttpResponse response;
    // -1 stands for a missing header as well as for an unreadable one.
    EXPECT_EQ(response.expectedContentLength(), -1);
    response.headers.add("content-length", "42");
    EXPECT_EQ(response.expectedContentLength(), 42);
}

TEST(HttpResponseHeadTests, TheLastBlocksFieldsAreReadMergedAndFolded) {
    HttpResponseHead head;
    using Line = HttpResponseHead::Line;
    // The second status line starts a new block and drops X-Early. "a" and "b" merge to "a, b",
    // then the folded line is trimmed and joined with one space. The last two lines are skipped
    // without ending the head.
    for (const auto* line : {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Set: a\r\n", "set:  b \r\n", "\t folded \r\n", "no colon\r\n", ": no name\r\n"}) {
        EXPECT_EQ(head.take(line), std::string_view(line) == "\r\n" ? Line::endsHead : Line::inHead) << line;
    }
    EXPECT_EQ(head.take("\r\n"), Line::endsHead);
    EXPECT_EQ(head.take("Trailer: x\r\n"), Line::afterHead);
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.headers().size(), 1u);
    EXPECT_EQ(head.headers().fields()[0], (HttpHeaders::Field{"Set", "a, b folded"}));
    EXPECT_TRUE(head.headers().mergedCaseVariants());
}

TEST(HttpResponseHeadTests, AHeadOfItsBoundIsReadAndOneByteMoreIsRefused) {
    using Line = HttpResponseHead::Line;
    // One name repeated up to the bound: the merged value holds every part.
    const auto fill = [](HttpResponseHead& head, std::size_t extra) {
        std::size_t used = 0;
        const auto take = [&](std::string_view line) {
            used += line.size();
            return head.take(line);
        };
        take("HTTP/1.1 200 OK\r\n");
        std::size_t parts = 0;
        // 6 is the size of "a: b\r\n", 3 that of "c:" and "\n", and 2 that of the closing blank
        // line. Reserving them keeps the subtraction for the last line from wrapping below zero.
        while (used + 6 + 3 + 2 <= HttpResponseHead::kMaximumBytes) {
            take("a: b\r\n");
            ++parts;
        }
        const std::string last = "c:" + std::string(HttpResponseHead::kMaximumBytes - 2 - used - 3 + extra, 'x') + "\n";
        EXPECT_EQ(take(last), Line::inHead);
        return std::pair{take("\r\n"), parts};
    };
    HttpResponseHead bounded;
    const auto [ended, parts] = fill(bounded, 0);
    EXPECT_EQ(ended, Line::endsHead);
    // Each part is one byte and each gap two: "b, b" has 2 * 3 - 2 = 4.
    EXPECT_EQ(bounded.headers().value("A")->size(), parts * 3 - 2);
    EXPECT_FALSE(bounded.tooLarge());

    HttpResponseHead over;
    EXPECT_EQ(fill(over, 1).first, Line::tooLarge);
    EXPECT_TRUE(over.tooLarge());
    // A status line could open a new block elsewhere; here the refusal holds.
    EXPECT_EQ(over.take("HTTP/1.1 200 OK\r\n"), Line::tooLarge) << "nothing more is read";
}

} // namespace
} // namespace tessory::platform
