// The configurations, the header normalisation and the ephemeral executors
// over a real HTTPS test server.

#include "AccountTestSupport.hpp"

#include "TestSupport/TestHttpsServer.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include <fstream>
#include <sstream>

namespace tessory::accounthttp::testing {
namespace {

using tessory::testing::TestHttpReply;
using tessory::testing::TestHttpsServer;

// The allow list deliberately holds the loopback names, so their refusal below shows that being
// listed is not enough for them. A refused origin throws AccountError with unavailable; nothing is
// corrected silently.
TEST(AccountHTTPConfigurationTest, Dev2AcceptsOnlyAReviewedLowerCaseHttpsHost) {
    const std::set<std::string> allowed{"dev.example.com", "localhost", "127.0.0.1", "::1"};
    // Each entry strays from the accepted form in its own way: a capital in the host or the
    // scheme, a host not in the set, a loopback name, a path, a query, a fragment, user
    // information, or plain http.
    for (const char* refused :
         {"https://Dev.example.com", "https://other.example.com", "https://localhost", "https://127.0.0.1",
          "https://[::1]", "https://dev.example.com/v1", "https://dev.example.com?a=b", "https://dev.example.com#top",
          "https://user@dev.example.com", "http://dev.example.com", "HTTPS://dev.example.com"}) {
        EXPECT_EQ(accountErrorOf([&] { AccountHTTPConfiguration::dev2HTTPS(refused, allowed); }),
                  AccountErrorCase::unavailable)
            << refused;
    }
    // A lone trailing slash is accepted although "/v1" is not, and the origin is kept exactly as
    // given, slash included. Code that appends a path to it has to cope with both forms.
    const auto configuration = AccountHTTPConfiguration::dev2HTTPS("https://dev.example.com/", allowed);
    EXPECT_EQ(configuration.origin, "https://dev.example.com/");
    EXPECT_EQ(configuration.accountEnvironment, (AccountEnvironment{"dev2", "tessory-user-dev2-v1"}));
}

TEST(AccountHTTPConfigurationTest, LoopbackIsPlainHttpOnTheGivenPortAndProductionNeedsABuildOrigin) {
    // Port 0 names no port a client could connect to, so it is refused before a configuration
    // exists.
    EXPECT_EQ(accountErrorOf([] { AccountHTTPConfiguration::ownedLoopback(0); }), AccountErrorCase::unavailable);
    const auto loopback = AccountHTTPConfiguration::ownedLoopback(8443);
    EXPECT_EQ(loopback.origin, "http://127.0.0.1:8443");
    EXPECT_EQ(loopback.accountEnvironment, AccountHTTPConfiguration::environment());

    // This build names no service origin: the service is not configured.
    EXPECT_EQ(AccountHTTPConfiguration::production(), std::nullopt);
    // Unlike dev2HTTPS, productionAt reports an unusable origin as nullopt instead of throwing, so
    // callers test the result.
    EXPECT_EQ(AccountHTTPConfiguration::productionAt("http://accounts.example.com"), std::nullopt);
    EXPECT_EQ(AccountHTTPConfiguration::productionAt("https://accounts.example.com/v1"), std::nullopt);
    const auto production = AccountHTTPConfiguration::productionAt("https://accounts.example.com");
    ASSERT_TRUE(production);
    EXPECT_EQ(production->accountEnvironment, (AccountEnvironment{"production", "tessory-user-production-v1"}));
}

TEST(AccountHTTPHeadersTest, NamesAreLowerCasedCaseTwinsRefusedAndTheTotalBounded) {
    // Lower-casing applies to the name alone. The value keeps its capitals and its trailing space,
    // so whoever reads a value must trim and compare it as needed.
    const auto headers = normalizeHTTPHeaders({{"Content-Type", "Application/JSON "}});
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"content-type", "Application/JSON "}}));
    // The two values are equal here and the pair is still refused: names that collide after
    // lower-casing are an error whatever they carry.
    EXPECT_EQ(accountErrorOf([] {
                  normalizeHTTPHeaders({{"Content-Type", "a"}, {"content-type", "a"}});
              }),
              AccountErrorCase::unavailable);
    // The bound counts name and value together: 1 + 16383 = 16384 bytes pass, while the two-letter
    // name gives 2 + 16383 = 16385 and is refused.
    const std::string value(16384 - 1, 'v');
    EXPECT_NO_THROW(normalizeHTTPHeaders({{"a", value}}));
    EXPECT_EQ(accountErrorOf([&] { normalizeHTTPHeaders({{"ab", value}}); }), AccountErrorCase::unavailable);
    // The byte 0xff cannot occur in valid UTF-8, and a value holding it is refused, not passed on
    // or replaced.
    EXPECT_EQ(accountErrorOf([] { normalizeHTTPHeaders({{"a", "\xff"}}); }), AccountErrorCase::unavailable);
}

// A response can carry a bearer token and personal data, so streaming it writes a fixed text. A
// failed expectation or a log line then shows neither headers nor body.
TEST(AccountHTTPResponseTest, PrintsNothingOfItsContent) {
    AccountHTTPResponse response{200, {{"authorization", "Bearer secret"}}, {'s', 'e', 'c'}};
    std::ostringstream printed;
    printed << response;
    EXPECT_EQ(printed.str(), "<account-http-response>");
}

// Each test gets its own fixture and so its own HTTPS server, which is why the request counts
// below start at zero.
class AccountExecutorTest : public ::testing::Test {
protected:
    // Every call makes a new client, so two executors in one test share no connection state. The
    // client is given the server's own CA certificate, as its HTTPS connections have to be
    // verified against it.
    std::shared_ptr<platform::HttpCurlClient> http() {
        platform::HttpCurlClientOptions options;
        options.caBundlePath = server.caCertificatePath();
        return std::make_shared<platform::HttpCurlClient>(options);
    }
    // The method stays at the request type's default; a test that needs another one sets it on the
    // returned copy.
    platform::HttpRequest get(const std::string& path) {
        platform::HttpRequest request;
        request.url = server.url(path);
        return request;
    }
    TestHttpsServer server;
};

// The limit is 262144 bytes (256 * 1024) and is inclusive. One byte more is refused both when the
// length is announced and when it is not, so the executor cannot rely on the announced length
// alone.
TEST_F(AccountExecutorTest, RepliesUpToTheLimitPassAndLongerOnesAreAbandoned) {
    EphemeralAccountHTTPExecutor executor(http());
    server.on("/exact", TestHttpReply::generated(262144));
    server.on("/declared", TestHttpReply::generated(262145));
    server.on("/undeclared", TestHttpReply::generated(262145, false));
    EXPECT_EQ(executor.execute(get("/exact"), {}).body.size(), 262144u);
    EXPECT_EQ(accountErrorOf([&] { executor.execute(get("/declared"), {}); }), AccountErrorCase::unavailable);
    EXPECT_EQ(accountErrorOf([&] { executor.execute(get("/undeclared"), {}); }), AccountErrorCase::unavailable);
}

TEST_F(AccountExecutorTest, ARedirectIsTheResponseAndHeaderNamesThatDifferOnlyInCaseAreRefused) {
    EphemeralAccountHTTPExecutor executor(http());
    EphemeralProfileHTTPExecutor profiles(http());
    // The redirect points at the same server, so following it would show up as a second request.
    server.on("/moved", TestHttpReply::redirect(302, server.url("/elsewhere")));
    // Two lines with the same spelling are one repeated field and are joined with a comma and a
    // space, in the order sent. In the next reply the spellings differ, which is refused instead
    // of joined.
    server.on("/repeated",
              TestHttpReply::text(200, "{}")
                  .withHeader("Cache-Control", "private")
                  .withHeader("Cache-Control", "no-store")
                  .withHeader("X-Mixed-Case", "Value"));
    server.on("/twins", TestHttpReply::text(200, "{}")
                            .withHeader("Cache-Control", "no-cache")
                            .withHeader("cache-control", "no-store"));
    // The path has to lie under /v1/profile, because the profile executor turns other routes away
    // before sending.
    server.on("/v1/profile/twins", TestHttpReply::text(200, "{}")
                                       .withHeader("Content-Type", "application/json")
                                       .withHeader("content-type", "text/plain"));
    EXPECT_EQ(executor.execute(get("/moved"), {}).status, 302);
    // This count has to be taken before the next execute, which adds requests of its own.
    EXPECT_EQ(server.requests().size(), 1u);
    const auto response = executor.execute(get("/repeated"), {});
    EXPECT_EQ(response.headers.at("cache-control"), "private, no-store");
    EXPECT_EQ(response.headers.at("x-mixed-case"), "Value");
    EXPECT_EQ(accountErrorOf([&] { executor.execute(get("/twins"), {}); }), AccountErrorCase::unavailable);
    EXPECT_EQ(accountErrorOf([&] { profiles.execute(get("/v1/profile/twins"), {}); }), AccountErrorCase::unavailable);
}

TEST_F(AccountExecutorTest, AReplyWhoseCachingRuleComesInTwoHeaderLinesPassesThePipeline) {
    // A service (or a proxy) may send "Cache-Control" twice; the lines are one
    // field, as Foundation hands them over, and "no-store" is among its parts.
    const Json profile = {{"userId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                          {"publicId", "qv_0123456789abcdef0123456789abcdef"},
                          {"displayName", "Ada"},
                          {"email", "ada@example.com"},
                          {"revision", "3"}};
    // Just the body of this reply is reused. The headers are added again one by one below, because
    // a map with one value per name could not send Cache-Control as two lines.
    const auto reply = envelopeReply(200, profile);
    TestHttpReply scripted = TestHttpReply::text(200, std::string(reply.body.begin(), reply.body.end()))
                                 .withHeader("Content-Type", "application/json")
                                 .withHeader("Cache-Control", "private")
                                 .withHeader("Cache-Control", "no-store");
    for (const auto& [name, value] : sessionHeaders("2030-01-01T09:59:00.000Z")) scripted.withHeader(name, value);
    server.on("/v1/me", scripted);
    auto service =
        serviceWith(std::make_shared<EphemeralAccountHTTPExecutor>(http()), devConfiguration(server.origin()));
    // The text of a fresh verifier serves as a credential of the accepted shape; a malformed one
    // would be refused before any request reached the server.
    const auto validated = service.validateSession(
        OpaqueCredential(FlowVerifier().withValue([](std::string_view v) { return std::string(v); })), {});
    EXPECT_EQ(validated.value.displayName, "Ada");
}

// The executor does not turn a broken connection into an AccountError. That is left to its caller,
// which knows whether the request was a read or a write.
TEST_F(AccountExecutorTest, ATransportFailureIsRethrownAsTheTransportsError) {
    EphemeralAccountHTTPExecutor executor(http());
    server.on("/closed", TestHttpReply::closeWithoutResponse());
    EXPECT_THROW(executor.execute(get("/closed"), {}), platform::HttpTransportError);
}

TEST_F(AccountExecutorTest, TheProfileExecutorCarriesOnlyProfileRoutesUnderTheirLimits) {
    EphemeralProfileHTTPExecutor executor(http());
    // Gives the case of a ProfileServiceError, or nullopt when the call succeeds. Any other
    // exception leaves the lambda and fails the test.
    const auto profileError = [&](const platform::HttpRequest& request) -> std::optional<ProfileServiceErrorCase> {
        try {
            executor.execute(request, {});
        } catch (const ProfileServiceError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    // The route is refused as invalid input before sending, and the empty request list proves it.
    // Both checks must come before the first permitted request.
    EXPECT_EQ(profileError(get("/v1/auth/logout")), ProfileServiceErrorCase::invalidInput);
    EXPECT_TRUE(server.requests().empty());

    // An avatar read may be 98304 bytes (96 * 1024), whereas the details route is exercised at
    // 16384.
    server.on("/v1/profile/avatar", TestHttpReply::generated(98304));
    server.on("/v1/profile/peers/x/avatar", TestHttpReply::generated(16385));
    server.on("/v1/profile/details", TestHttpReply::generated(16384));
    EXPECT_EQ(executor.execute(get("/v1/profile/avatar"), {}).body.size(), 98304u);
    EXPECT_EQ(executor.execute(get("/v1/profile/details"), {}).body.size(), 16384u);
    // The same path and the same 98304-byte reply that passed for a GET are refused for a POST, so
    // the larger limit depends on the method as well as the path.
    auto post = get("/v1/profile/avatar");
    post.method = "POST";
    EXPECT_EQ(profileError(post), ProfileServiceErrorCase::unavailable);
    // A failure reply of 16385 bytes is refused although its path ends in "avatar": the size error
    // replaces the 404.
    TestHttpReply missing = TestHttpReply::generated(16385);
    missing.status = 404;
    server.on("/v1/profile/gone/avatar", missing);
    EXPECT_EQ(profileError(get("/v1/profile/gone/avatar")), ProfileServiceErrorCase::unavailable);
}

} // namespace
} // namespace tessory::accounthttp::testing

namespace tessory::accounthttp::testing {
namespace {

// Searches the process's own memory map, a Linux facility, for the library's name. If the file
// cannot be opened the loop ends at once and the answer is false.
bool libcurlIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcurl") != std::string::npos) return true;
    }
    return false;
}

// The exit status of the fresh process below; the server and its folder are
// gone by the time the process ends.
int firstRequestLoadsLibcurl() {
    TestHttpsServer server;
    // The executors are made without a client here, unlike in the tests above, so that it is up to
    // them when the library gets loaded.
    HTTPUserAccountService service(devConfiguration(server.origin()), std::make_shared<EphemeralAccountHTTPExecutor>(),
                                   std::make_shared<EphemeralProfileHTTPExecutor>(), [] { return instantAt(kNow); });
    // Status 1 means the library was loaded merely by building the service; status 2 below means
    // that even a request did not load it.
    if (libcurlIsMapped()) return 1;
    // The outcome of the request does not matter, only that one was attempted, so its error is
    // caught and dropped.
    accountErrorOf([&] { service.start(loginContext(), {}); });
    return libcurlIsMapped() ? 0 : 2;
}

TEST(AccountHTTPStartCostTest, MakingTheClientLoadsNoLibcurlTheFirstRequestDoes) {
    // In a fresh process: the other tests of this program have loaded it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style runs the test program anew for the child, so no earlier test has
    // loaded the library there. _Exit hands the status over without running exit handlers or
    // static destructors.
    EXPECT_EXIT(std::_Exit(firstRequestLoadsLibcurl()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::accounthttp::testing
