#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include "TestSupport/TestCertificateAuthority.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <ostream>
#include <stop_token>

namespace tessory::platform {

void PrintTo(HttpTransportErrorKind kind, std::ostream* stream) { *stream << toRaw(kind); }

namespace {

using namespace std::chrono_literals;
using tessory::testing::TemporaryDirectory;
using tessory::testing::TestHttpReply;
using tessory::testing::TestHttpsServer;

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpCurlClientOptions trusting(const std::filesystem::path& caBundle, std::vector<HttpResolveOverride> overrides = {}) {
    HttpCurlClientOptions options;
    options.caBundlePath = caBundle;
    options.resolveOverrides = std::move(overrides);
    return options;
}

// Runs the request and returns the kind it failed with; fails the test if it succeeded.
HttpTransportErrorKind failureKind(HttpClient& client, const HttpRequest& request, std::stop_token stop = {}) {
    try {
        const auto response = client.perform(request, stop);
        ADD_FAILURE() << "expected a transport failure, got status " << response.status;
    } catch (const HttpTransportError& error) {
        return error.errorCase();
    }
    return HttpTransportErrorKind::unknown;
}

// A port on 127.0.0.1 that is bound but not listening: connecting is refused.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no port to refuse");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    std::uint16_t port() const { return port_; }

private:
    int socket_;
    std::uint16_t port_ = 0;
};

class HttpCurlClientTests : public ::testing::Test {
protected:
    TestHttpsServer server;
    HttpCurlClient client{trusting(server.caCertificatePath())};
};

TEST_F(HttpCurlClientTests, SendsTheRequestAsGivenAndReturnsTheResponse) {
    server.on("/v1/items", TestHttpReply::text(201, R"({"id":1})").withHeader("Content-Type", "application/json"));
    HttpRequest request = get(server.url("/v1/items?limit=2"));
    request.method = "POST";
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    request.headers.add("Authorization", "Bearer token");
    request.body = toBytes("a=1&b=2");

    const auto response = client.perform(request, {});

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(toString(response.body), R"({"id":1})");
    EXPECT_EQ(response.headers.value("content-type"), "application/json");
    EXPECT_EQ(response.url, request.url);
    EXPECT_EQ(response.expectedContentLength(), 8);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/items?limit=2");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer token");
    EXPECT_EQ(requests[0].header("Expect"), std::nullopt) << "bodies go without waiting for 100 Continue";
}

TEST_F(HttpCurlClientTests, OtherMethodsAndEmptyHeaderValuesGoOutAsGiven) {
    server.on("/thing", TestHttpReply::text(204, ""));
    for (const std::string method : {"PUT", "DELETE", "PATCH", "HEAD", "GET"}) {
        HttpRequest request = get(server.url("/thing"));
        request.method = method;
        request.headers.add("X-Empty", "");
        if (method == "PUT" || method == "PATCH") request.body = toBytes("{}");
        EXPECT_EQ(client.perform(request, {}).status, 204) << method;
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.method, method);
        EXPECT_EQ(sent.body, method == "PUT" || method == "PATCH" ? "{}" : "");
        EXPECT_EQ(sent.header("X-Empty"), "") << method;
    }
}

TEST_F(HttpCurlClientTests, AContentTypeGoesOnlyWithABodyOrTheCallersOwn) {
    server.on("/typed", TestHttpReply::text(204, ""));
    HttpRequest empty = get(server.url("/typed"));
    empty.method = "POST";
    EXPECT_EQ(client.perform(empty, {}).status, 204);
    EXPECT_EQ(server.requests().back().header("Content-Type"), std::nullopt) << "an empty POST is no form";
    EXPECT_EQ(server.requests().back().header("Content-Length"), "0");

    HttpRequest typed = empty;
    typed.headers.add("Content-Type", "application/json; charset=utf-8");
    typed.body = toBytes("{}");
    EXPECT_EQ(client.perform(typed, {}).status, 204);
    EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(HttpCurlClientTests, AResponseHeadPastItsBoundEndsTheTransfer) {
    // 64 KiB of head in all: a field that takes the head just past it is refused.
    const std::size_t room = HttpResponseHead::kMaximumBytes;
    server.on("/long-head", TestHttpReply::text(200, "ok").withHeader("X-Padding", std::string(room, 'a')));
    server.on("/bounded-head", TestHttpReply::text(200, "ok").withHeader("X-Padding", std::string(room / 2, 'a')));
    EXPECT_EQ(failureKind(client, get(server.url("/long-head"))), HttpTransportErrorKind::badServerResponse);
    EXPECT_EQ(client.perform(get(server.url("/bounded-head")), {}).headers.value("X-Padding")->size(), room / 2);
}

TEST_F(HttpCurlClientTests, RepeatedResponseHeadersArriveMergedUnderTheFirstSpelling) {
    server.on("/headers",
              TestHttpReply::text(200, "ok")
                  .withHeader("X-Trace", "a")
                  .withHeader("Cache-Control", "no-store")
                  .withHeader("x-trace", "b")
                  .withHeader("X-TRACE", "c"));

    const auto response = client.perform(get(server.url("/headers")), {});

    EXPECT_EQ(response.headers.value("x-trace"), "a, b, c");
    const auto& fields = response.headers.fields();
    const auto traces = std::count_if(fields.begin(), fields.end(),
                                      [](const auto& field) { return equalsIgnoringAsciiCase(field.name, "X-Trace"); });
    EXPECT_EQ(traces, 1);
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [](const auto& field) { return field.name == "X-Trace"; }));
    EXPECT_TRUE(response.headers.mergedCaseVariants());

    server.on("/same", TestHttpReply::text(200, "ok").withHeader("Vary", "a").withHeader("Vary", "b"));
    const auto same = client.perform(get(server.url("/same")), {});
    EXPECT_EQ(same.headers.value("vary"), "a, b");
    EXPECT_FALSE(same.headers.mergedCaseVariants());
}

TEST_F(HttpCurlClientTests, RedirectIsReturnedUnlessTheRequestFollowsIt) {
    server.on("/start", TestHttpReply::redirect(302, "/final").withHeader("Set-Cookie", "session=secret; Path=/"));
    server.on("/final", TestHttpReply::text(200, "arrived"));
    struct Case {
        bool follow;
        int status;
        std::string body;
        std::string finalPath;
        std::size_t requestsSeen;
    };
    const Case cases[] = {{false, 302, "", "/start", 1}, {true, 200, "arrived", "/final", 3}};
    for (const auto& testCase : cases) {
        HttpRequest request = get(server.url("/start"));
        request.followRedirects = testCase.follow;

        const auto response = client.perform(request, {});

        EXPECT_EQ(response.status, testCase.status);
        EXPECT_EQ(toString(response.body), testCase.body);
        EXPECT_EQ(response.url, server.url(testCase.finalPath));
        EXPECT_EQ(server.requests().size(), testCase.requestsSeen);
    }
    EXPECT_EQ(server.requests().back().path, "/final");
    EXPECT_EQ(server.requests().back().header("Cookie"), std::nullopt)
        << "a cookie set on the way is not sent back, even within one transfer";
}

TEST_F(HttpCurlClientTests, CookiesSetByTheServerAreNeverSentBack) {
    server.on("/login", TestHttpReply::text(200, "ok").withHeader("Set-Cookie", "session=abc; Path=/"));
    server.on("/me", TestHttpReply::text(200, "me"));
    client.perform(get(server.url("/login")), {});
    client.perform(get(server.url("/me")), {});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Cookie"), std::nullopt);
}

TEST_F(HttpCurlClientTests, BodyOfExactlyTheCapIsAccepted) {
    server.on("/exact", TestHttpReply::generated(4096));
    HttpRequest request = get(server.url("/exact"));
    request.maximumBodyBytes = 4096;
    EXPECT_EQ(client.perform(request, {}).body.size(), 4096u);
}

TEST_F(HttpCurlClientTests, BodyPastTheCapAbortsTheDownloadEarly) {
    constexpr std::uint64_t kServed = 64ull * 1024 * 1024;
    struct Case {
        const char* path;
        TestHttpReply reply;
    };
    const Case cases[] = {
        {"/declared", TestHttpReply::generated(kServed)}, // refused on the declared length
        {"/undeclared", TestHttpReply::generated(kServed, false)}, // refused while counting bytes
        {"/endless", TestHttpReply::generated(TestHttpReply::kEndless, false)}, // never ends by itself
    };
    for (const auto& testCase : cases) {
        server.on(testCase.path, testCase.reply);
        HttpRequest request = get(server.url(testCase.path));
        request.maximumBodyBytes = 64 * 1024;

        EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::dataLengthExceedsMaximum) << testCase.path;

        ASSERT_TRUE(server.waitUntilIdle());
        const auto served = server.requests().back();
        EXPECT_TRUE(served.clientLeftEarly) << testCase.path;
        EXPECT_FALSE(served.answerComplete) << testCase.path;
        EXPECT_LT(served.bodyBytesSent, kServed / 2) << testCase.path;
    }
}

TEST_F(HttpCurlClientTests, BodyLimitForResponseCanAbandonOrTightenTheBody) {
    server.on("/missing", TestHttpReply::text(404, std::string(10'000, 'e')));
    server.on("/failure", TestHttpReply::text(500, std::string(100, 'e')));
    server.on("/fine", TestHttpReply::text(200, "fine"));
    HttpRequest request;
    int statusSeen = 0;
    request.bodyLimitForResponse = [&](int status, const HttpHeaders& headers) -> std::optional<std::size_t> {
        statusSeen = status;
        EXPECT_TRUE(headers.contains("Content-Length"));
        if (status == 404) return std::nullopt;
        return status == 200 ? request.maximumBodyBytes : 64;
    };

    request.url = server.url("/missing");
    const auto abandoned = client.perform(request, {});
    EXPECT_EQ(abandoned.status, 404);
    EXPECT_TRUE(abandoned.bodyAbandoned);
    EXPECT_TRUE(abandoned.body.empty());

    request.url = server.url("/failure");
    EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::dataLengthExceedsMaximum);
    EXPECT_EQ(statusSeen, 500);

    request.url = server.url("/fine");
    const auto fine = client.perform(request, {});
    EXPECT_FALSE(fine.bodyAbandoned);
    EXPECT_EQ(toString(fine.body), "fine");

    request.bodyLimitForResponse = [](int, const HttpHeaders&) -> std::optional<std::size_t> {
        throw std::domain_error("caller refuses the head");
    };
    EXPECT_THROW(client.perform(request, {}), std::domain_error);
}

TEST_F(HttpCurlClientTests, TimeOutsMapToTimedOut) {
    server.on("/silent", TestHttpReply::neverRespond());
    server.on("/stalling", TestHttpReply::generated(1000).stallingAfter(10));
    struct Case {
        const char* path;
        std::chrono::milliseconds requestTimeout;
        std::chrono::milliseconds resourceTimeout;
    };
    const Case cases[] = {
        {"/silent", 200ms, 60s}, // no reply head
        {"/stalling", 200ms, 60s}, // the body stops midway
        {"/silent", 60s, 200ms}, // the whole transfer
    };
    for (const auto& testCase : cases) {
        HttpRequest request = get(server.url(testCase.path));
        request.requestTimeout = testCase.requestTimeout;
        request.resourceTimeout = testCase.resourceTimeout;
        EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::timedOut) << testCase.path;
    }
    ASSERT_TRUE(server.waitUntilIdle());
    for (const auto& served : server.requests()) EXPECT_TRUE(served.clientLeftEarly);
}

TEST_F(HttpCurlClientTests, ConnectionFailuresMapToTheirKinds) {
    server.on("/hangup", TestHttpReply::closeWithoutResponse());
    const RefusingPort refusing;
    EXPECT_EQ(failureKind(client, get("https://127.0.0.1:" + std::to_string(refusing.port()) + "/")),
              HttpTransportErrorKind::cannotConnectToHost);
    EXPECT_EQ(failureKind(client, get(server.url("/hangup"))), HttpTransportErrorKind::networkConnectionLost);
}

TEST_F(HttpCurlClientTests, ServerCertificateMustChainToTheTrustedAuthorityAndNameTheHost) {
    server.on("/", TestHttpReply::text(200, "ok"));
    const TemporaryDirectory directory;
    const tessory::testing::TestCertificateAuthority stranger("Someone Else");
    stranger.writeCertificate(directory / "stranger.pem");
    HttpCurlClient distrustful(trusting(directory / "stranger.pem"));
    const auto port = server.port();
    HttpCurlClient misdirected(trusting(server.caCertificatePath(), {{"elsewhere.test", port, "127.0.0.1"}}));

    EXPECT_EQ(failureKind(distrustful, get(server.url("/"))), HttpTransportErrorKind::serverCertificateUntrusted);
    EXPECT_EQ(failureKind(misdirected, get("https://elsewhere.test:" + std::to_string(port) + "/")),
              HttpTransportErrorKind::serverCertificateUntrusted)
        << "the certificate does not name the host";
    EXPECT_EQ(client.perform(get("https://localhost:" + std::to_string(port) + "/"), {}).status, 200);
}

TEST(HttpCurlClientResolveTests, ResolveOverrideReachesTheLocalServerUnderAnotherName) {
    TestHttpsServer::Options serverOptions;
    serverOptions.extraDnsNames = {"auth.tessory.test"};
    TestHttpsServer server(serverOptions);
    server.on("/oauth/token", TestHttpReply::text(200, "{}"));
    HttpCurlClient client(trusting(server.caCertificatePath(), {{"auth.tessory.test", server.port(), "127.0.0.1"}}));
    const std::string url = "https://auth.tessory.test:" + std::to_string(server.port()) + "/oauth/token";

    const auto response = client.perform(get(url), {});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.url, url);
    EXPECT_EQ(server.requests().at(0).header("Host"), "auth.tessory.test:" + std::to_string(server.port()));
    for (const HttpResolveOverride& unusable :
         {HttpResolveOverride{"a:b", 1, "127.0.0.1"}, HttpResolveOverride{"a", 0, "127.0.0.1"},
          HttpResolveOverride{"a", 1, ""}}) {
        EXPECT_THROW(HttpCurlClient(trusting(server.caCertificatePath(), {unusable})), std::invalid_argument);
    }
}

TEST_F(HttpCurlClientTests, StopFromAnotherThreadEndsAnInFlightTransfer) {
    server.on("/silent", TestHttpReply::neverRespond());
    server.on("/endless", TestHttpReply::generated(TestHttpReply::kEndless).stallingAfter(100'000));
    for (const char* path : {"/silent", "/endless"}) {
        std::stop_source stop;
        HttpRequest request = get(server.url(path));
        request.maximumBodyBytes = std::numeric_limits<std::size_t>::max();
        auto outcome = std::async(std::launch::async, [&] { return failureKind(client, request, stop.get_token()); });
        const auto before = server.requests().size();
        ASSERT_TRUE(server.waitForRequests(before + 1));

        stop.request_stop();

        EXPECT_EQ(outcome.get(), HttpTransportErrorKind::cancelled) << path;
    }
    ASSERT_TRUE(server.waitUntilIdle());
    for (const auto& served : server.requests()) EXPECT_TRUE(served.clientLeftEarly);
}

TEST_F(HttpCurlClientTests, AStopRequestedBeforehandSendsNothing) {
    server.on("/", TestHttpReply::text(200, "ok"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(failureKind(client, get(server.url("/")), stop.get_token()), HttpTransportErrorKind::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpCurlClientTests, HeldReplyGoesOnOnceReleased) {
    server.on("/held", TestHttpReply::text(200, "late").heldUntil("go"));
    auto outcome = std::async(std::launch::async, [&] { return client.perform(get(server.url("/held")), {}); });
    ASSERT_TRUE(server.waitForRequests(1));
    server.release("go");
    EXPECT_EQ(toString(outcome.get().body), "late");
}

TEST_F(HttpCurlClientTests, ErrorMessagesNameTheKindAndHostButNoPartOfThePathOrCredentials) {
    const RefusingPort refusing;
    try {
        client.perform(get("https://user:hunter2@127.0.0.1:" + std::to_string(refusing.port()) +
                           "/private/path?access_token=abc123#frag"),
                       {});
        FAIL() << "expected a transport failure";
    } catch (const HttpTransportError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("cannotConnectToHost"), std::string::npos) << message;
        EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
        for (const char* secret : {"hunter2", "user", "private", "access_token", "abc123", "frag"}) {
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }
}

TEST_F(HttpCurlClientTests, RequestsOutsideTheContractAreRefusedBeforeSending) {
    const auto refused = [&](auto change) {
        HttpRequest request = get(server.url("/"));
        change(request);
        return request;
    };
    EXPECT_THROW(client.perform(refused([](HttpRequest& r) { r.method = "GET /x"; }), {}), std::invalid_argument);
    EXPECT_THROW(client.perform(refused([](HttpRequest& r) { r.headers.add("X-A", "1\r\nX-Injected: 1"); }), {}),
                 std::invalid_argument);
    EXPECT_THROW(client.perform(refused([](HttpRequest& r) { r.headers.add("Bad Name", "1"); }), {}),
                 std::invalid_argument);
    EXPECT_THROW(client.perform(refused([](HttpRequest& r) { r.requestTimeout = 0ms; }), {}), std::invalid_argument);
    EXPECT_EQ(failureKind(client, get("127.0.0.1/no-scheme")), HttpTransportErrorKind::badURL);
    EXPECT_EQ(failureKind(client, get("ftp://127.0.0.1/file")), HttpTransportErrorKind::unsupportedURL);
    EXPECT_EQ(failureKind(client, get("file:///etc/passwd")), HttpTransportErrorKind::unsupportedURL);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpCurlClientTests, RedirectsAreFollowedOnlyToHttpAndHttps) {
    server.on("/to-file", TestHttpReply::redirect(302, "file:///etc/passwd"));
    HttpRequest request = get(server.url("/to-file"));
    request.followRedirects = true;
    EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::unsupportedURL);
}

TEST_F(HttpCurlClientTests, RedirectLoopsEndWithTooManyRedirects) {
    server.on("/loop", TestHttpReply::redirect(307, "/loop"));
    HttpRequest request = get(server.url("/loop"));
    request.followRedirects = true;
    EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::httpTooManyRedirects);
    EXPECT_EQ(server.requests().size(), 17u);
}

// Where a redirect may lead. Three loopback servers: the origin (https), a
// second https origin and a plain-http one; the client trusts both https
// servers' authorities.
class HttpCurlClientRedirectTests : public ::testing::Test {
protected:
    HttpCurlClientRedirectTests() {
        std::ofstream bundle(directory.path() / "both.pem");
        for (const auto* server : {&origin, &elsewhere}) {
            std::ifstream certificate(server->caCertificatePath());
            bundle << certificate.rdbuf();
        }
    }

    // A POST carrying a token in its body and credentials in its headers.
    HttpRequest credentialedPost(std::string url) const {
        HttpRequest request;
        request.method = "POST";
        request.url = std::move(url);
        request.followRedirects = true;
        request.body = toBytes("grant_type=refresh_token&refresh_token=rt-secret");
        request.headers.add("Content-Type", "application/x-www-form-urlencoded");
        request.headers.add("Authorization", "Bearer at-secret");
        request.headers.add("ChatGPT-Account-Id", "account-secret");
        request.headers.add("Cookie", "session=cookie-secret");
        request.headers.add("Accept", "application/json");
        request.headers.add("User-Agent", "tessory-test");
        return request;
    }

    TemporaryDirectory directory{"tessory-redirects"};
    TestHttpsServer origin;
    TestHttpsServer elsewhere;
    TestHttpsServer plain{TestHttpsServer::Options{.tls = false, .extraDnsNames = {}}};
    HttpCurlClient client{trusting(directory.path() / "both.pem")};
};

TEST_F(HttpCurlClientRedirectTests, NeverFromHttpsToPlainHttp) {
    for (const int status : {301, 302, 303, 307, 308}) {
        const std::string path = "/to-plain-" + std::to_string(status);
        origin.on(path, TestHttpReply::redirect(status, plain.url("/collect")));
        for (const bool post : {true, false}) {
            HttpRequest request = credentialedPost(origin.url(path));
            if (!post) {
                request.method = "GET";
                request.body.clear();
            }
            EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::redirectRefused) << status;
        }
    }
    EXPECT_TRUE(plain.requests().empty()) << "nothing may reach the plain-http server";
}

TEST_F(HttpCurlClientRedirectTests, AnotherOriginGetsNoCredentialsAndNoBody) {
    struct Case {
        int status;
        std::string method; // of the request
        std::optional<std::string> methodThere; // nothing: the redirect is refused
    };
    const Case cases[] = {
        {301, "POST", "GET"}, {302, "POST", "GET"}, {303, "POST", "GET"}, {303, "PUT", "GET"},
        {307, "POST", std::nullopt}, {308, "POST", std::nullopt}, {307, "PUT", std::nullopt},
        {307, "GET", "GET"}, {308, "GET", "GET"}, {302, "GET", "GET"},
    };
    for (const auto& testCase : cases) {
        const std::string name = std::to_string(testCase.status) + " " + testCase.method;
        const std::string path = "/" + std::to_string(testCase.status) + "-" + testCase.method;
        origin.on(path, TestHttpReply::redirect(testCase.status, elsewhere.url("/landing" + path)));
        elsewhere.on("/landing" + path, TestHttpReply::text(200, "landed"));
        HttpRequest request = credentialedPost(origin.url(path));
        request.method = testCase.method;
        if (testCase.method == "GET") request.body.clear();
        const auto before = elsewhere.requests().size();

        if (!testCase.methodThere) {
            EXPECT_EQ(failureKind(client, request), HttpTransportErrorKind::redirectRefused) << name;
            EXPECT_EQ(elsewhere.requests().size(), before) << name;
            continue;
        }
        const auto response = client.perform(request, {});
        EXPECT_EQ(response.status, 200) << name;
        EXPECT_EQ(response.url, elsewhere.url("/landing" + path)) << name;
        const auto arrived = elsewhere.requests();
        ASSERT_EQ(arrived.size(), before + 1) << name;
        const auto& there = arrived.back();
        EXPECT_EQ(there.method, *testCase.methodThere) << name;
        EXPECT_EQ(there.body, "") << name;
        for (const char* secret : {"Authorization", "ChatGPT-Account-Id", "Cookie", "Content-Type"}) {
            EXPECT_EQ(there.header(secret), std::nullopt) << name << ": " << secret;
        }
        EXPECT_EQ(there.header("Accept"), "application/json") << name;
        EXPECT_EQ(there.header("User-Agent"), "tessory-test") << name;
    }
}

TEST_F(HttpCurlClientRedirectTests, TheSameOriginKeepsHeadersAndA307Body) {
    origin.on("/moved", TestHttpReply::redirect(307, "/here"));
    origin.on("/here", TestHttpReply::text(200, "ok"));
    origin.on("/seen-other", TestHttpReply::redirect(303, origin.url("/here")));

    const auto kept = client.perform(credentialedPost(origin.url("/moved")), {});
    ASSERT_EQ(kept.status, 200);
    const auto second = origin.requests().at(1);
    EXPECT_EQ(second.method, "POST");
    EXPECT_EQ(second.body, "grant_type=refresh_token&refresh_token=rt-secret");
    EXPECT_EQ(second.header("Authorization"), "Bearer at-secret");
    EXPECT_EQ(second.header("ChatGPT-Account-Id"), "account-secret");

    ASSERT_EQ(client.perform(credentialedPost(origin.url("/seen-other")), {}).status, 200);
    const auto afterSeeOther = origin.requests().back();
    EXPECT_EQ(afterSeeOther.method, "GET");
    EXPECT_EQ(afterSeeOther.body, "");
    EXPECT_EQ(afterSeeOther.header("Content-Type"), std::nullopt);
    EXPECT_EQ(afterSeeOther.header("Authorization"), "Bearer at-secret") << "same origin";
}

TEST_F(HttpCurlClientRedirectTests, BodyLimitIsAskedOnlyOfTheFinalResponse) {
    origin.on("/hop", TestHttpReply::redirect(302, "/end").withHeader("X-Hop", "1"));
    origin.on("/end", TestHttpReply::text(200, "end"));
    HttpRequest request = get(origin.url("/hop"));
    request.followRedirects = true;
    std::vector<int> asked;
    request.bodyLimitForResponse = [&](int status, const HttpHeaders&) -> std::optional<std::size_t> {
        asked.push_back(status);
        return 100;
    };
    EXPECT_EQ(toString(client.perform(request, {}).body), "end");
    EXPECT_EQ(asked, std::vector<int>{200});
}

// Sets proxy variables for one test and restores them after.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
            ::setenv(name, proxy.c_str(), 1);
        }
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY",
                                             "all_proxy",  "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HttpCurlClientTests, ProxyFromTheEnvironmentIsIgnoredUnlessEnabled) {
    server.on("/", TestHttpReply::text(200, "direct"));
    const RefusingPort proxy;
    const ProxyEnvironment environment("http://127.0.0.1:" + std::to_string(proxy.port()));

    EXPECT_EQ(toString(client.perform(get(server.url("/")), {}).body), "direct");

    auto proxiedOptions = trusting(server.caCertificatePath());
    proxiedOptions.useEnvironmentProxy = true;
    HttpCurlClient proxied(proxiedOptions);
    EXPECT_EQ(failureKind(proxied, get(server.url("/"))), HttpTransportErrorKind::cannotConnectToHost);
}

TEST(HttpCurlClientPlainTests, PlainHttpServerAnswersTheSameWay) {
    TestHttpsServer::Options plain;
    plain.tls = false;
    TestHttpsServer server(plain);
    server.on("/status", TestHttpReply::text(503, "busy").withHeader("Retry-After", "5"));
    HttpCurlClient client;

    const auto response = client.perform(get(server.url("/status")), {});

    EXPECT_EQ(server.origin().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.headers.value("retry-after"), "5");
    EXPECT_EQ(toString(response.body), "busy");
}

TEST_F(HttpCurlClientTests, OneClientServesManyThreadsAtOnce) {
    for (int index = 0; index < 8; ++index) {
        server.on("/n/" + std::to_string(index), TestHttpReply::text(200, std::to_string(index)));
    }
    std::vector<std::future<bool>> results;
    for (int index = 0; index < 8; ++index) {
        results.push_back(std::async(std::launch::async, [&, index] {
            bool allRight = true;
            for (int round = 0; round < 4; ++round) {
                const auto response = client.perform(get(server.url("/n/" + std::to_string(index))), {});
                allRight = allRight && toString(response.body) == std::to_string(index);
            }
            return allRight;
        }));
    }
    for (auto& result : results) EXPECT_TRUE(result.get());
    EXPECT_EQ(server.requests().size(), 32u);
}

} // namespace
} // namespace tessory::platform
