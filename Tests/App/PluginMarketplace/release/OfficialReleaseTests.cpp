// The latest official release: where the tag redirect may point, what both
// manifests must say, the size bound, the version comparison and the pacing
// of checks.
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"

#include "PluginMarketplace/release/CalvessaOfficialRelease.hpp"

#include "TessoryPlatform/http/HttpRequest.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace tessory::app::CalvessaOfficialRelease {
namespace {

// The accepted form of a redirect target. The version is what follows the "v", so this one yields
// 0.6.29.
const std::string kTag = "https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29";
// An unrelated plugin comes first, so the entry has to be found by name and not by position.
const std::string kMarketplace =
    R"({"name":"calvessa-distribution","plugins":[{"name":"other"},)"
    R"({"name":"brightloom","source":{"source":"local","path":"./plugins/brightloom"}}]})";
// The extra description shows that unknown fields are tolerated.
const std::string kPlugin = R"({"name":"brightloom","version":"0.6.29","description":"x"})";

// The defaults describe a complete, valid release, so a test changes one field and any refusal
// comes from that change.
struct Answers {
    int headStatus = 302;
    std::optional<std::string> location = kTag;
    int manifestStatus = 200;
    std::string marketplace = kMarketplace;
    std::string plugin = kPlugin;
};

// A request operation that answers as the release hosts would.
class ReleaseHosts {
public:
    // Read by the request operation without the lock, so set it before the operation is used.
    Answers answers;
    std::vector<std::string> urls() const {
        const std::lock_guard lock(mutex_);
        return urls_;
    }
    // The returned operation holds a pointer to this object, which must outlive it. The log entry
    // contains method, address and byte limit, so a test can check all three with one string.
    Request request() {
        return [this](const platform::HttpRequest& request, std::size_t limit, std::stop_token) {
            {
                // Requests may arrive from more than one thread, so the log is guarded; the block
                // ends the lock before the answer is built.
                const std::lock_guard lock(mutex_);
                urls_.push_back(request.method + " " + request.url + " " + std::to_string(limit));
            }
            if (request.method == "HEAD") return Response{answers.headStatus, answers.location, {}};
            // Chosen by the end of the address alone: any GET not ending in marketplace.json
            // receives the plugin manifest.
            const std::string& body =
                request.url.ends_with("marketplace.json") ? answers.marketplace : answers.plugin;
            return Response{answers.manifestStatus, std::nullopt, platform::Bytes(body.begin(), body.end())};
        };
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
};

// The target is matched strictly and not normalised: an explicit port 443 is refused although it
// is the default for https, and so are a relative path, a trailing slash, a query and a fragment.
// The version needs exactly three numbers without leading zeros or a suffix, and 1000000 is
// already too large for one of them.
TEST(OfficialReleaseTest, TheTagRedirectMustPointAtACanonicalTagOnTheSameHost) {
    const std::pair<std::string, std::optional<std::string>> locations[] = {
        {kTag, "0.6.29"},
        {"http://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29", std::nullopt},
        {"https://github.com:443/Calvessa/Calvessa-Releases/releases/tag/v0.6.29", std::nullopt},
        {"https://u@github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29", std::nullopt},
        {kTag + "?x=1", std::nullopt},
        {kTag + "#top", std::nullopt},
        {"/Calvessa/Calvessa-Releases/releases/tag/v0.6.29", std::nullopt},
        {"https://example.test/Calvessa/Calvessa-Releases/releases/tag/v0.6.29", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29.1", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.06.29", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29-beta", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v0.6.29/", std::nullopt},
        {"https://github.com/Calvessa/Calvessa-Releases/releases/tag/v1000000.0.0", std::nullopt},
        {"https://github.com/Calvessa/Other/releases/tag/v0.6.29", std::nullopt},
    };
    for (const auto& [location, expected] : locations) {
        ReleaseHosts hosts;
        hosts.answers.location = location;
        EXPECT_EQ(discover(hosts.request()), expected) << location;
    }
    // The location is still the valid kTag here, so the status alone causes the refusal; 304 shows
    // that not every 3xx code counts as a redirect.
    for (const int status : {200, 304, 404}) {
        ReleaseHosts hosts;
        hosts.answers.headStatus = status;
        EXPECT_EQ(discover(hosts.request()), std::nullopt) << status;
    }
    ReleaseHosts noLocation;
    // A 302 without a Location header gives no version instead of an error.
    noLocation.answers.location.reset();
    EXPECT_EQ(discover(noLocation.request()), std::nullopt);
}

// A valid tag is not enough: the marketplace must list the plugin once, from the expected local
// path, and the plugin manifest must carry the version of the tag. Each case breaks one of these
// conditions, and the unchanged answers at the end succeed.
TEST(OfficialReleaseTest, BothManifestsMustDescribeExactlyThePluginAtTheTag) {
    const std::pair<std::function<void(Answers&)>, const char*> cases[] = {
        {[](Answers& a) { a.manifestStatus = 404; }, "missing manifests"},
        {[](Answers& a) { a.plugin = R"({"name":"brightloom","version":"0.6.30"})"; }, "another version"},
        {[](Answers& a) { a.plugin = R"({"name":"other","version":"0.6.29"})"; }, "another plugin"},
        {[](Answers& a) { a.marketplace = R"({"name":"elsewhere","plugins":[]})"; }, "another marketplace"},
        {[](Answers& a) {
             // Both entries are valid and identical, yet the result is empty: a duplicate is
             // refused, not settled by taking the first.
             a.marketplace = R"({"name":"calvessa-distribution","plugins":[{"name":"brightloom","source":{"source":"local","path":"./plugins/brightloom"}},{"name":"brightloom","source":{"source":"local","path":"./plugins/brightloom"}}]})";
         },
         "listed twice"},
        {[](Answers& a) {
             // Lacks the leading "./", so the path is compared as text and not resolved.
             a.marketplace = R"({"name":"calvessa-distribution","plugins":[{"name":"brightloom","source":{"source":"local","path":"plugins/brightloom"}}]})";
         },
         "another path"},
        {[](Answers& a) {
             // The right path, but given as a string where an object with source and path is
             // required.
             a.marketplace = R"({"name":"calvessa-distribution","plugins":[{"name":"brightloom","source":"./plugins/brightloom"}]})";
         },
         "source as text"},
        {[](Answers& a) { a.marketplace = R"({"name":"calvessa-distribution","plugins":[{"name":"brightloom"}]})"; },
         "no source"},
        {[](Answers& a) { a.plugin = "not json"; }, "not json"},
    };
    for (const auto& [change, name] : cases) {
        ReleaseHosts hosts;
        change(hosts.answers);
        EXPECT_EQ(discover(hosts.request()), std::nullopt) << name;
    }
    ReleaseHosts hosts;
    EXPECT_EQ(discover(hosts.request()), "0.6.29");
    auto urls = hosts.urls();
    // The HEAD request must come first because its redirect supplies the tag in the other two
    // addresses. The two manifests may be requested in either order, so just that part is sorted;
    // ".agents" then precedes "plugins". The trailing number is the byte limit, 0 for HEAD and
    // 32768 for a manifest.
    std::sort(urls.begin() + 1, urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{
                        "HEAD https://github.com/Calvessa/Calvessa-Releases/releases/latest 0",
                        "GET https://raw.githubusercontent.com/Calvessa/Calvessa-Releases/v0.6.29/.agents/plugins/marketplace.json 32768",
                        "GET https://raw.githubusercontent.com/Calvessa/Calvessa-Releases/v0.6.29/plugins/brightloom/plugin.json 32768",
                    }));
}

TEST(OfficialReleaseTest, SendKeepsTheLocationOfARedirectAndBoundsTheBody) {
    testing::ScriptedHttpClient client;
    // Pads with spaces in front of "{}", so the body is size + 2 bytes long and remains valid
    // JSON; nothing but the length can then cause a failure.
    const auto sized = [&](std::size_t size) {
        client.answer = [size](const platform::HttpRequest& request) {
            return testing::jsonReply(request, std::string(size, ' ') + "{}");
        };
    };
    platform::HttpRequest request;
    request.url = "https://raw.test/manifest.json";
    // Together with the two braces this is exactly kManifestLimit, which is still accepted. The
    // next size is one byte over and throws.
    sized(kManifestLimit - 2);
    EXPECT_EQ(send(client, request, kManifestLimit, {}).body.size(), kManifestLimit);
    sized(kManifestLimit - 1);
    EXPECT_THROW(send(client, request, kManifestLimit, {}), platform::HttpTransportError);
    // Where send throws, fetch turns the failure into an empty result.
    EXPECT_EQ(fetch(client), std::nullopt);

    // The limit is 0 and the redirect has a body, which must be dropped and not reported as too
    // large.
    client.answer = [](const platform::HttpRequest& r) {
        auto reply = testing::jsonReply(r, "ignored", 302);
        reply.headers.set("Location", kTag);
        return reply;
    };
    const auto redirect = send(client, request, 0, {});
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.location, kTag);
    EXPECT_TRUE(redirect.body.empty());
    // The client must not follow redirects itself, or the Location header would never reach the
    // caller; "no-cache" asks caches on the way to revalidate their copy.
    const auto sent = client.requests().back();
    EXPECT_FALSE(sent.followRedirects);
    EXPECT_EQ(sent.headers.value("Cache-Control"), "no-cache");

    client.answer = [](const platform::HttpRequest& r) {
        auto reply = testing::jsonReply(r, "{}");
        // The reply claims a different address from the one requested, so it is refused although
        // its status and size are fine.
        reply.url = "https://elsewhere.test/manifest.json";
        return reply;
    };
    EXPECT_THROW(send(client, request, kManifestLimit, {}), platform::HttpTransportError);
}

// As text "9" sorts after "29", but as numbers 0.6.9 is older than 0.6.29. A version that is not
// canonical, on either side, has no order at all and gives no result, never "same" or "older".
TEST(OfficialReleaseTest, VersionsCompareAsNumbersAndOnlyInCanonicalForm) {
    const std::tuple<const char*, const char*, std::optional<Comparison>> cases[] = {
        {"0.6.9", "0.6.29", Comparison::older}, {"1.0.0", "0.9.99", Comparison::newer},
        {"0.6.29", "0.6.29", Comparison::same}, {"0.6", "0.6.29", std::nullopt},
        {"0.6.29", "v0.6.29", std::nullopt},    {"00.6.29", "0.6.29", std::nullopt},
    };
    for (const auto& [installed, latest, expected] : cases) {
        EXPECT_EQ(compare(installed, latest), expected) << installed << " " << latest;
    }
}

// The first argument of begin is the time in seconds and the second says whether the user asked.
// Times are passed in, so the test needs no waiting, and its steps build on one another in order.
TEST(OfficialReleaseCacheTest, ChecksAreSpacedAndPacedByTheirLastOutcome) {
    Cache cache;
    EXPECT_TRUE(cache.begin(85, false));
    EXPECT_EQ(cache.status.kind, Status::Case::checking);
    // A check already running blocks manual ones too, until finish is called.
    EXPECT_FALSE(cache.begin(86, true)) << "one in flight";
    cache.finish("0.6.29", 90);
    EXPECT_EQ(cache.status, Status::verified("0.6.29"));
    // A success at 90 holds off the next automatic check for 300 s, so 90 + 300 = 390.
    EXPECT_EQ(cache.retryAfter, 390);
    EXPECT_FALSE(cache.begin(100, true)) << "within 20 s of the last attempt";
    EXPECT_FALSE(cache.begin(200, false)) << "automatic before the retry time";
    // A copy, so that the manual check at 200 does not start one in the original, which goes on to
    // test the automatic path.
    Cache manual = cache;
    EXPECT_TRUE(manual.begin(200, true));
    // The retry time itself is allowed, while 200 above was too early.
    EXPECT_TRUE(cache.begin(390, false));

    // A failure waits 60 s instead of 300, so 400 + 60 = 460, and the version verified earlier is
    // kept for display.
    cache.finish(std::nullopt, 400);
    EXPECT_EQ(cache.status, Status::unknown("0.6.29"));
    EXPECT_EQ(cache.lastVerified, "0.6.29");
    EXPECT_EQ(cache.retryAfter, 460);
    ASSERT_TRUE(cache.begin(460, false));
    // A version that is not canonical counts as a failed check and does not replace the one last
    // verified.
    cache.finish("0.6", 470);
    EXPECT_EQ(cache.status, Status::unknown("0.6.29"));

    // With no earlier success there is nothing to fall back on, so the unknown status carries no
    // version. The last line makes sure that equality takes this version into account, since the
    // checks above rely on it.
    Cache fresh;
    ASSERT_TRUE(fresh.begin(0, false));
    fresh.finish(std::nullopt, 1);
    EXPECT_EQ(fresh.status, Status::unknown(std::nullopt));
    EXPECT_NE(Status::unknown(std::nullopt), Status::unknown("0.6.29"));
}

} // namespace
} // namespace tessory::app::CalvessaOfficialRelease
