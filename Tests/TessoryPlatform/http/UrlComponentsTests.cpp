// The strict URL split: what parses, into which parts, and that rebuilding
// from unchanged parts gives the text back.

#include "TessoryPlatform/http/UrlComponents.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

TEST(UrlComponentsTests, SplitsAbsoluteUrlsIntoTheirParts) {
    struct Case {
        const char* text;
        const char* host;
        const char* port; // nullptr: none
        const char* user;
        const char* path;
        const char* query;
        const char* fragment;
    };
    // An empty string differs from nullptr: "h.example:/x" has an empty port and "h.example?" an
    // empty query, while a URL without the delimiter has none. Brackets stay in an IPv6 host, and
    // percent escapes stay undecoded in the path.
    const Case cases[] = {
        {"https://www.nasa.gov/a/b?x=1&y#top", "www.nasa.gov", nullptr, nullptr, "/a/b", "x=1&y", "top"},
        {"https://u:p@h.example:8443/", "h.example", "8443", "u", "/", nullptr, nullptr},
        {"https://h.example:/x", "h.example", "", nullptr, "/x", nullptr, nullptr},
        {"https://h.example?", "h.example", nullptr, nullptr, "", "", nullptr},
        {"https://[::1]:80/p", "[::1]", "80", nullptr, "/p", nullptr, nullptr},
        {"https://h.example/%E2%82%AC", "h.example", nullptr, nullptr, "/%E2%82%AC", nullptr, nullptr},
    };
    for (const auto& testCase : cases) {
        const auto parts = UrlComponents::parse(testCase.text);
        ASSERT_TRUE(parts) << testCase.text;
        EXPECT_EQ(parts->host, std::optional<std::string>(testCase.host)) << testCase.text;
        EXPECT_EQ(parts->port, testCase.port ? std::optional<std::string>(testCase.port) : std::nullopt) << testCase.text;
        EXPECT_EQ(parts->user, testCase.user ? std::optional<std::string>(testCase.user) : std::nullopt) << testCase.text;
        EXPECT_EQ(parts->path, testCase.path) << testCase.text;
        EXPECT_EQ(parts->query, testCase.query ? std::optional<std::string>(testCase.query) : std::nullopt)
            << testCase.text;
        EXPECT_EQ(parts->fragment, testCase.fragment ? std::optional<std::string>(testCase.fragment) : std::nullopt)
            << testCase.text;
        // Also covers what the table has no column for, such as the scheme and the password "p" in
        // "u:p@".
        EXPECT_EQ(parts->string(), testCase.text);
    }
}

TEST(UrlComponentsTests, RefusesTextsTheSyntaxDoesNotAllow) {
    // Raw non-ASCII bytes must come percent-encoded, an escape needs two hex digits, and brackets
    // are refused in a path though they are needed around an IPv6 host.
    for (const char* text : {"", "no-scheme", "://h", "1https://h", "https://h/a b", "https://h/\xc3\xa9",
                             "https://h/%zz", "https://h/%4", "https://h:8x/", "https://[::1/", "https://h/[x]",
                             "https://h/\"q\"", "https://h/a\\b"}) {
        EXPECT_FALSE(UrlComponents::parse(text)) << text;
    }
}

TEST(UrlComponentsTests, QueryItemsAndPercentDecoding) {
    const auto parts = UrlComponents::parse("https://h/?a=1&&UTM_x=2&b");
    ASSERT_TRUE(parts);
    // Only "&" splits. The empty item between the two "&" is kept, "b" needs no "=", and names
    // keep their case, so joining the items with "&" gives the query back.
    const std::vector<std::string> items{"a=1", "", "UTM_x=2", "b"};
    EXPECT_EQ(parts->queryItems(), items);
    EXPECT_EQ(percentDecoded("%75tm_%41"), std::optional<std::string>("utm_A"));
    // A cut-off escape fails the whole text instead of passing through as a plain "%".
    EXPECT_EQ(percentDecoded("100%"), std::nullopt);
}

} // namespace
} // namespace tessory::platform
