// The advertisement fetch against a local HTTPS server: addresses refused
// before any request, replies refused for their status, type or announced
// length, bodies at the limit and one byte past it, and cancellation.

#include "Promotions/network/WorkspaceAdvertisementHTTP.hpp"

#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tessory::app {
namespace {

using platform::HttpTransportError;
using platform::HttpTransportErrorKind;
using testing::TestHttpReply;
// Runs the fetch through a real curl client against an HTTPS server started for each test. The
// cases follow the order in which a transfer can fail: the address before anything is sent, then
// the reply's status and headers, then the body as it is read, then a cancel from another thread.
// The failure helper turns each outcome into an optional error kind, where an empty value means
// that the fetch returned. The last test hands the same fetch to a store and loads a campaign
// through both.
constexpr auto kCatalog = "/ads/v1/catalog.json";
constexpr std::int64_t kLimit = 262'144;
// More than any socket buffers hold, so the server sees a client that stopped reading.
constexpr std::uint64_t kLargeBody = 64ull << 20;

// The server is declared before the client because the client's initialiser asks it for its
// certificate path and origin. Members are destroyed in reverse, so the client also goes before
// the server it talks to.
struct FetchFixture : ::testing::Test {
    testing::TestHttpsServer server;
    WorkspaceAdvertisementHTTP http{
        std::make_shared<platform::HttpCurlClient>(platform::HttpCurlClientOptions{.caBundlePath = server.caCertificatePath(), .resolveOverrides = {}}),
        server.origin()};

    // Returns the error's kind, or nothing when the fetch succeeds; the body is dropped. Other
    // exception types are not caught and fail the test. The empty token passed to the fetch can
    // never request a stop.
    std::optional<HttpTransportErrorKind> failure(const std::string& path, const std::string& type = "application/json",
                                                  std::int64_t limit = kLimit) {
        try {
            http.fetch(path, type, limit, {});
        } catch (const HttpTransportError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    // The type can be replaced, which lets one case send a JSON body labelled as plain text.
    static TestHttpReply json(std::string body, std::string type = "application/json") {
        return TestHttpReply::text(200, std::move(body)).withHeader("Content-Type", std::move(type));
    }
};

TEST_F(FetchFixture, AddressesThatLeaveTheFileAreRefusedBeforeAnyRequest) {
    // The list covers a query, a fragment, a relative path, dot segments, an escape, other hosts,
    // a space, bytes outside ASCII and the empty path. The escape %63 stands for "c", so decoding
    // it would give the valid catalogue path; it is refused as written.
    for (const std::string& path : std::vector<std::string>{std::string(kCatalog) + "?a=1", std::string(kCatalog) + "#top", "ads/v1/catalog.json",
                                   "/ads/v1/../v1/catalog.json", "/ads/./v1/catalog.json", "/ads/v1/%63atalog.json",
                                   "//evil.example/ads/v1/catalog.json", "https://evil.example/ads/v1/catalog.json",
                                   "/ads/v1/cat alog.json", "/ads/v1/\xC3\xA9.json", ""}) {
        EXPECT_EQ(failure(path), HttpTransportErrorKind::badURL) << path;
    }
    // The error kind alone would not show when the refusal happened. The empty request log shows
    // that nothing reached the server.
    EXPECT_TRUE(server.requests().empty());
    // A null client and an origin without TLS are refused by the constructor, so a fetch never has
    // to deal with either.
    EXPECT_THROW(WorkspaceAdvertisementHTTP(nullptr, server.origin()), std::invalid_argument);
    EXPECT_THROW(WorkspaceAdvertisementHTTP(std::make_shared<platform::HttpCurlClient>(), "http://example.com"),
                 std::invalid_argument);
}

TEST_F(FetchFixture, OnlyTheRequestedFileOfTheRequestedTypeIsAccepted) {
    // The parameter after the semicolon is not part of the media type, so this reply still counts
    // as application/json.
    server.on(kCatalog, json("{}", "application/json; charset=utf-8"));
    EXPECT_EQ(http.fetch(kCatalog, "application/json", kLimit, {}), platform::toBytes("{}"));
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    // The type passed to the fetch is sent as the Accept header as well as being compared with the
    // reply.
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_FALSE(request.header("Cookie"));

    // The 204 and 206 replies carry the right type, so it is their status that refuses them,
    // although both are success codes. "application/jsonx" would pass a comparison of the
    // beginning alone. A length announced above the limit is a badServerResponse, whereas the next
    // test gets dataLengthExceedsMaximum when the excess shows up only in the body.
    const struct {
        const char* name;
        TestHttpReply reply;
    } refused[] = {
        {"a redirect on the same site", TestHttpReply::redirect(301, server.url("/ads/v1/other.json"))},
        {"a temporary redirect", TestHttpReply::redirect(302, "/ads/v1/other.json")},
        {"no content", TestHttpReply::text(204, "").withHeader("Content-Type", "application/json")},
        {"partial content", TestHttpReply::text(206, "{}").withHeader("Content-Type", "application/json")},
        {"plain text", json("{}", "text/plain")},
        {"no media type", TestHttpReply::text(200, "{}")},
        {"a type that only begins alike", json("{}", "application/jsonx")},
        {"an announced length one byte above the limit", TestHttpReply::generated(kLimit + 1).withHeader("Content-Type", "application/json")},
        {"an announced length far above the limit", TestHttpReply::generated(kLargeBody).withHeader("Content-Type", "application/json")},
    };
    int index = 0;
    for (const auto& c : refused) {
        // A path of its own for each case, from refused1.json upwards, keeps one reply from
        // answering for another.
        const std::string path = "/ads/v1/refused" + std::to_string(++index) + ".json";
        server.on(path, c.reply);
        EXPECT_EQ(failure(path), HttpTransportErrorKind::badServerResponse) << c.name;
    }
    // The server may still be sending after the client has given up, so its byte count is read
    // once it is idle.
    ASSERT_TRUE(server.waitUntilIdle());
    // Looks at the last request, so the 64 MiB case has to stay at the end of the table.
    EXPECT_LT(server.requests().back().bodyBytesSent, kLargeBody)
        << "an announced length above the limit is refused before the body is read";
}

TEST_F(FetchFixture, BodiesUpToTheLimitPassAndOneByteMoreFails) {
    // The limit is inclusive: 262,144 bytes pass and 262,145 fail. Without an announced length the
    // excess can be noticed only while reading. A limit of zero is a real limit and does not mean
    // unlimited, so an empty body passes and a single byte fails.
    const struct {
        const char* name;
        std::uint64_t bytes;
        bool declared;
        std::int64_t limit;
        std::optional<HttpTransportErrorKind> expected;
    } cases[] = {
        {"exactly the limit, announced", kLimit, true, kLimit, std::nullopt},
        {"exactly the limit, unannounced", kLimit, false, kLimit, std::nullopt},
        {"one byte more, unannounced", kLimit + 1, false, kLimit, HttpTransportErrorKind::dataLengthExceedsMaximum},
        {"a limit of zero and an empty body", 0, true, 0, std::nullopt},
        {"a limit of zero and one byte", 1, false, 0, HttpTransportErrorKind::dataLengthExceedsMaximum},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string path = "/ads/v1/assets/file" + std::to_string(++index) + ".jpg";
        server.on(path, TestHttpReply::generated(c.bytes, c.declared).withHeader("Content-Type", "image/jpeg"));
        // Both sides are optional, so the cases expected to succeed compare equal when no error
        // was thrown.
        EXPECT_EQ(failure(path, "image/jpeg", c.limit), c.expected) << c.name;
    }
    // An endless body is cut at the first byte past the limit.
    server.on("/ads/v1/assets/endless.mp4",
              TestHttpReply::generated(TestHttpReply::kEndless).withHeader("Content-Type", "video/mp4"));
    // This body has no end, so the call returns only if the client stops by itself once the 1000
    // bytes are exceeded.
    EXPECT_EQ(failure("/ads/v1/assets/endless.mp4", "video/mp4", 1000), HttpTransportErrorKind::dataLengthExceedsMaximum);
}

TEST_F(FetchFixture, CancellingEndsTheTransfer) {
    server.on(kCatalog, TestHttpReply::neverRespond());
    std::stop_source stop;
    // The fetch blocks the test's own thread, so the stop has to come from a second one. Waiting
    // for the request first makes sure that a running transfer is interrupted, not one that had
    // yet to start.
    std::thread canceller([&] {
        server.waitForRequests(1);
        stop.request_stop();
    });
    try {
        http.fetch(kCatalog, "application/json", kLimit, stop.get_token());
        // Records the failure without leaving the function, so that the join below is still
        // reached. Destroying a thread that was not joined would end the whole test program.
        ADD_FAILURE() << "the fetch returned";
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(error.errorCase(), HttpTransportErrorKind::cancelled);
    }
    canceller.join();
}

TEST_F(FetchFixture, TheStoreLoadsACampaignOverHttps) {
    const auto posterBytes = testing::jpegBytes({.width = 2048, .height = 512});
    const auto narrowBytes = testing::jpegBytes({.width = 1536, .height = 1024});
    // The assets are derived from the very bytes that are served, so the catalogue describes the
    // poster correctly.
    const auto poster = testing::assetFor(posterBytes, false, "wide");
    const auto narrow = testing::assetFor(narrowBytes, false, "narrow");
    const auto document = testing::catalogJson(
        "r1", {testing::campaignJson("spring", testing::variantJson(poster), testing::variantJson(narrow))});
    server.on(kCatalog, json(document.dump()));
    server.on("/ads/v1/" + poster.path,
              TestHttpReply::text(200, platform::toString(posterBytes)).withHeader("Content-Type", "image/jpeg"));

    testing::TemporaryDirectory folder("tessory-ads-https");
    platform::ManualClock clock;
    // The lambda has the signature the store expects and passes the path, type, limit and stop
    // token on unchanged.
    WorkspaceAdvertisementStore store(
        folder / "cache",
        [&](const std::string& path, const std::string& type, std::int64_t limit, std::stop_token stop) {
            return http.fetch(path, type, limit, stop);
        },
        clock);
    // Animation is asked for, but the variants name no video, so the answer holds a poster alone.
    const auto answer = store.load({AdvertisementSlot::wideEnglish, true, false, false, {}});
    EXPECT_EQ(answer, WorkspaceAdvertisementStore::Presentation::media(
                          "spring", WorkspaceAdvertisementCache(folder / "cache").localPath(poster, AdvertisementSlot::wideEnglish),
                          std::nullopt));
    // One request for the catalogue and one for the wide poster. The narrow poster is listed but
    // never asked for, and the server has no reply set up for it.
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace tessory::app
