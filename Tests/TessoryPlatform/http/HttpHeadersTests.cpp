#include "TessoryPlatform/http/HttpHeaders.hpp"
#include "TessoryPlatform/http/HttpResponse.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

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
    EXPECT_EQ(headers.fields()[0], (HttpHeaders::Field{"Accept", "application/json"}));
    EXPECT_EQ(headers.fields()[2].name, "Cache-Control");

    headers.remove("authorization");
    EXPECT_FALSE(headers.contains("Authorization"));
    EXPECT_EQ(headers.size(), 2u);
}

TEST(HttpHeadersTests, NamesDifferingOnlyOutsideAsciiLettersStayApart) {
    HttpHeaders headers{{"X-A", "1"}, {"X_A", "2"}};
    EXPECT_EQ(headers.size(), 2u);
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
    EXPECT_EQ(response.expectedContentLength(), -1);
    response.headers.add("content-length", "42");
    EXPECT_EQ(response.expectedContentLength(), 42);
}

} // namespace
} // namespace tessory::platform
