#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/transport/ZudoRerazTokenClient.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/wait.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <functional>
#include <future>
#include <thread>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::BusyPort;
using testing::callbackRequest;
using testing::errorOf;
using testing::jsonReply;
using testing::queryValue;
using testing::RawClient;
using testing::TestHttpReply;
using testing::TestLogin;
using testing::TransportFixture;

// An issuer on the local HTTPS server, a browser that follows the
// authorization URL as a browser would, and a keychain to save into.
struct SignInFixture {
    SignInFixture() {
        const TestLogin login;
        transport.server.on("/oauth/token",
                            jsonReply(200,
                                      nlohmann::json{{"access_token", login.accessToken()},
                                                     {"refresh_token", login.refreshToken},
                                                     {"id_token", login.idToken()}}
                                          .dump()));
    }
    ~SignInFixture() {
        if (browser.joinable()) browser.join();
    }

    ZudoRerazLoopback::Options options() { return {ports, &clock, 600s, 5s}; }

    // The issuer will redirect to the listener with this query (state filled in when asked).
    ZudoRerazBrowserOpener browserFollowing(std::function<std::string(const std::string& state)> callbackQuery,
                                            std::function<void(const platform::HttpResponse&)> afterwards = {}) {
        return [this, callbackQuery, afterwards](const std::string& url) {
            openedURL = url;
            const auto redirect = queryValue(url, "redirect_uri").value_or("");
            const auto state = queryValue(url, "state").value_or("");
            transport.server.on("/oauth/authorize",
                                TestHttpReply::redirect(302, redirect + "?" + callbackQuery(state)));
            browser = std::thread([this, url, afterwards] {
                platform::HttpCurlClient client(
                    {.caBundlePath = transport.server.caCertificatePath(), .resolveOverrides = {}});
                platform::HttpRequest request;
                request.url = url;
                try {
                    page = client.perform(request, {});
                    // A browser follows the issuer's redirect to the plain-http
                    // loopback listener; the client itself never goes from https to http.
                    if (const auto location = page.headers.value("Location"); page.status == 302 && location) {
                        request.url = *location;
                        page = client.perform(request, {});
                    }
                } catch (...) {}
                if (afterwards) afterwards(page);
            });
            return true;
        };
    }

    std::exception_ptr run(const ZudoRerazBrowserOpener& open, std::optional<ZudoRerazAccount>& account) {
        return testing::thrownBy([&] { account = authorizer.authorize(*transport.transport, open, {}); });
    }

    TransportFixture transport;
    platform::ManualClock clock;
    std::array<std::uint16_t, 2> ports = testing::freePorts();
    ZudoRerazOAuthAuthorizer authorizer{options()};
    std::thread browser;
    platform::HttpResponse page;
    std::string openedURL;
    std::shared_ptr<platform::KeychainMemoryBackend> keychain = std::make_shared<platform::KeychainMemoryBackend>();
    ZudoRerazAccountStore store{keychain, platform::Uuid::random(), std::nullopt};
};

ZudoRerazError::Case caseOf(const std::exception_ptr& error) {
    const auto failure = errorOf<ZudoRerazError>([&] {
        if (error) std::rethrow_exception(error);
    });
    EXPECT_TRUE(failure);
    return failure ? failure->errorCase() : ZudoRerazError::Case::desktopRefreshPending;
}

TEST(ZudoRerazSignInTests, AWholeSignInAgainstTheLocalIssuer) {
    SignInFixture fixture;
    std::optional<ZudoRerazAccount> account;
    const auto error = fixture.run(
        fixture.browserFollowing([](const std::string& state) { return "code=the-code&state=" + state; }), account);
    fixture.browser.join();
    ASSERT_FALSE(error);
    EXPECT_EQ(fixture.page.status, 200);
    EXPECT_EQ(platform::asText(fixture.page.body), ZudoRerazLoopback::kAcceptedBody);
    EXPECT_EQ(fixture.page.headers.value("Cache-Control"), "no-store");

    // The code went to the issuer with the verifier whose challenge the browser carried.
    const auto requests = fixture.transport.server.requests();
    const auto token =
        std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/oauth/token"; });
    ASSERT_NE(token, requests.end());
    const auto verifier = queryValue("?" + token->body, "code_verifier");
    ASSERT_TRUE(verifier);
    EXPECT_EQ(ZudoRerazTokenClient::codeChallenge(*verifier), queryValue(fixture.openedURL, "code_challenge"));
    EXPECT_NE(token->body.find("code=the-code"), std::string::npos);
    EXPECT_NE(token->body.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(fixture.ports[0])),
              std::string::npos);

    fixture.store.saveNew(*account, [] {});
    const auto loaded = fixture.store.load();
    ASSERT_EQ(loaded.accounts.size(), 1u);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(loaded.accounts[0], *account));
    EXPECT_EQ(loaded.accounts[0].accountID, TestLogin{}.accountID);
}

// Copies (without their first 16 bytes, where a block in glibc's per-thread
// cache has its list links) of a secret kept on this thread's stack. The
// stand-in issuer and browser read and write the secrets on threads of their
// own, as the real ones do in other processes: those stacks are left out (the
// listener's own stack is searched by the listener's remnant test).
int remnantsOf(const char* secret, std::size_t length) {
    return length > 16 ? testing::copiesInMemory(secret + 16, length - 16, testing::ThreadStacks::leftOut) : -1;
}

// A whole sign-in in a forked probe with freed blocks wiped; once every object
// it made (the issuer's recorded requests included) is gone, no copy of the
// PKCE verifier, the state or the code is left in the heap or in anonymous
// memory. The probe keeps its own copies on its main stack, which the search
// leaves out.
TEST(ZudoRerazSignInTests, NoCopyOfTheVerifierTheStateOrTheCodeOutlivesASignIn) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        if (!platform::hardenProcess().freedMemoryWiped) ::_exit(200);
        char verifier[256] = {}, state[256] = {}, code[64] = {};
        std::size_t verifierLength = 0, stateLength = 0;
        const auto random = platform::secureRandomBytes(sizeof code);
        for (std::size_t index = 0; index < sizeof code; ++index) code[index] = "abcdefghijklmnop"[random[index] % 16];
        int result = 0;
        try {
            SignInFixture fixture;
            std::optional<ZudoRerazAccount> account;
            const std::string callbackCode(code, sizeof code);
            const auto error = fixture.run(
                fixture.browserFollowing([&](const std::string& given) {
                    return "code=" + callbackCode + "&state=" + given;
                }),
                account);
            fixture.browser.join();
            const auto requests = fixture.transport.server.requests();
            for (const auto& request : requests) {
                if (request.path != "/oauth/token") continue;
                const auto value = queryValue("?" + request.body, "code_verifier").value_or("");
                verifierLength = std::min(value.size(), sizeof verifier);
                std::memcpy(verifier, value.data(), verifierLength);
            }
            const auto given = queryValue(fixture.openedURL, "state").value_or("");
            stateLength = std::min(given.size(), sizeof state);
            std::memcpy(state, given.data(), stateLength);
            if (error || !account || verifierLength < 43 || stateLength < 32) result = 101;
        } catch (...) {
            result = 102;
        }
        if (result == 0) {
            const int verifiers = remnantsOf(verifier, verifierLength);
            const int states = remnantsOf(state, stateLength);
            const int codes = remnantsOf(code, sizeof code);
            result = verifiers < 0 || states < 0 || codes < 0
                ? 103
                : std::min(verifiers, 4) * 25 + std::min(states, 4) * 5 + std::min(codes, 4);
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 200) << "freed blocks are not wiped here";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "copies left: verifiers x25 + states x5 + codes (or probe failure 101-103)";
}

TEST(ZudoRerazSignInTests, ACallbackThatIsNotValidKeepsTheListenerWaiting) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> query;
    };
    const Case cases[] = {
        {"wrong state", [](const std::string&) { return std::string("code=c&state=not-the-state"); }},
        {"missing code", [](const std::string& state) { return "state=" + state; }},
    };
    for (const auto& testCase : cases) {
        SignInFixture fixture;
        std::optional<ZudoRerazAccount> account;
        // The browser sees the 400 page; the user then gives up.
        const auto error = fixture.run(fixture.browserFollowing(testCase.query,
                                                                [&](const platform::HttpResponse& page) {
                                                                    EXPECT_EQ(page.status, 400) << testCase.name;
                                                                    fixture.authorizer.cancel();
                                                                }),
                                       account);
        EXPECT_EQ(caseOf(error), ZudoRerazError::Case::cancelled) << testCase.name;
        EXPECT_FALSE(account);
        EXPECT_TRUE(fixture.store.load().accounts.empty());
    }
}

TEST(ZudoRerazSignInTests, TheUserRefusingEndsAsCancelled) {
    SignInFixture fixture;
    std::optional<ZudoRerazAccount> account;
    const auto error = fixture.run(
        fixture.browserFollowing([](const std::string& state) { return "error=access_denied&state=" + state; }),
        account);
    fixture.browser.join();
    EXPECT_EQ(caseOf(error), ZudoRerazError::Case::cancelled);
    EXPECT_EQ(fixture.page.status, 200);
    EXPECT_EQ(fixture.transport.requestCount("/oauth/token"), 0u);
}

TEST(ZudoRerazSignInTests, PortsInUseFallBackThenRefuse) {
    {
        SignInFixture fixture;
        BusyPort first(fixture.ports[0]);
        std::optional<ZudoRerazAccount> account;
        const auto error = fixture.run(
            fixture.browserFollowing([](const std::string& state) { return "code=c&state=" + state; }), account);
        ASSERT_FALSE(error);
        EXPECT_EQ(queryValue(fixture.openedURL, "redirect_uri"),
                  "http://127.0.0.1:" + std::to_string(fixture.ports[1]) + "/auth/callback");
    }
    {
        SignInFixture fixture;
        BusyPort first(fixture.ports[0]);
        BusyPort second(fixture.ports[1]);
        bool opened = false;
        std::optional<ZudoRerazAccount> account;
        const auto error = fixture.run([&](const std::string&) { return opened = true; }, account);
        EXPECT_EQ(caseOf(error), ZudoRerazError::Case::portInUse);
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ((ZudoRerazLoopback::Options{}.ports), (std::array<std::uint16_t, 2>{1455, 1457}));
}

TEST(ZudoRerazSignInTests, ABrowserThatCannotOpenEndsTheSignIn) {
    SignInFixture fixture;
    std::optional<ZudoRerazAccount> account;
    const auto error = fixture.run([](const std::string&) { return false; }, account);
    EXPECT_EQ(caseOf(error), ZudoRerazError::Case::browserUnavailable);
    // The authorizer is free again and the listener closed.
    EXPECT_FALSE(RawClient(fixture.ports[0]).connected());
}

TEST(ZudoRerazSignInTests, ASecondSignInWhileOneRunsIsRefused) {
    SignInFixture fixture;
    std::promise<void> listening;
    std::optional<ZudoRerazAccount> account;
    std::thread first([&] {
        fixture.run(
            [&](const std::string&) {
                listening.set_value();
                return true;
            },
            account);
    });
    listening.get_future().wait();
    std::optional<ZudoRerazAccount> second;
    EXPECT_EQ(caseOf(fixture.run([](const std::string&) { return true; }, second)), ZudoRerazError::Case::unavailable);
    // The running one is intact: it still takes its callback... then is cancelled here.
    EXPECT_TRUE(RawClient(fixture.ports[0]).connected());
    fixture.authorizer.cancel();
    first.join();
}

class LoopbackTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    std::array<std::uint16_t, 2> ports = testing::freePorts();
    ZudoRerazLoopback loopback{"the-state", {ports, &clock, 600s, 5s}};
};

TEST_F(LoopbackTest, APeerClosingEarlyIsDroppedAndTheNextCallbackCounts) {
    const auto port = loopback.start();
    {
        RawClient early(port);
        ASSERT_TRUE(early.send("GET /auth/call"));
    }
    RawClient browser(port);
    ASSERT_TRUE(browser.send(callbackRequest(port, "code=c1&state=the-state")));
    EXPECT_EQ(loopback.waitForCode(), "c1");
    EXPECT_NE(browser.readAll().find("200 OK"), std::string::npos);
    // A second callback is never answered: the listener is closing or closed.
    RawClient second(port);
    if (second.connected()) {
        second.send(callbackRequest(port, "code=c2&state=the-state"));
        EXPECT_EQ(second.readAll(), "");
    }
    loopback.cancel();
    EXPECT_EQ(loopback.waitForCode(), "c1");
}

TEST_F(LoopbackTest, CancelledMidwayWithAConnectionOpen) {
    const auto port = loopback.start();
    RawClient idle(port);
    ASSERT_TRUE(idle.send("GET /auth/callback?code=c"));
    std::thread canceller([&] { loopback.cancel(); });
    const auto error = errorOf<ZudoRerazError>([&] { loopback.waitForCode(); });
    canceller.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::cancelled);
    EXPECT_EQ(idle.readAll(), ""); // closed without an answer
    EXPECT_EQ(errorOf<ZudoRerazError>([&] { loopback.start(); })->errorCase(), ZudoRerazError::Case::cancelled);
}

TEST_F(LoopbackTest, AStopRequestCancelsTheWait) {
    loopback.start();
    std::stop_source stop;
    std::thread stopper([&] { stop.request_stop(); });
    const auto error = errorOf<ZudoRerazError>([&] { loopback.waitForCode(stop.get_token()); });
    stopper.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::cancelled);
}

TEST_F(LoopbackTest, TheSignInExpiresAfterItsLimit) {
    loopback.start();
    clock.advance(600s);
    const auto error = errorOf<ZudoRerazError>([&] { loopback.waitForCode(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ZudoRerazError::Case::expired);
}

TEST_F(LoopbackTest, OversizedAndSlowRequestsAreClosedWithoutAnAnswer) {
    const auto port = loopback.start();
    RawClient oversized(port);
    ASSERT_TRUE(oversized.send("GET /auth/callback?code=" + std::string(8'300, 'c')));
    EXPECT_EQ(oversized.readAll(), "");

    RawClient slow(port);
    ASSERT_TRUE(slow.send("GET /auth/callback?code=c&state=the-state HTTP/1.1\r\n"));
    // Connections are accepted in order: once this one is answered, the slow one was taken in.
    RawClient invalid(port);
    ASSERT_TRUE(invalid.send(callbackRequest(port, "code=c&state=wrong")));
    EXPECT_EQ(invalid.readAll(), ZudoRerazLoopback::answer("400 Bad Request", ZudoRerazLoopback::kInvalidBody));
    clock.advance(5s);
    EXPECT_EQ(slow.readAll(), "");

    RawClient valid(port);
    ASSERT_TRUE(valid.send(callbackRequest(port, "code=c2&state=the-state")));
    EXPECT_EQ(loopback.waitForCode(), "c2");
}

TEST_F(LoopbackTest, ANinthConnectionIsClosedAtOnce) {
    const auto port = loopback.start();
    std::vector<std::unique_ptr<RawClient>> open;
    for (int index = 0; index < 8; ++index) {
        open.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(open.back()->send("G"));
    }
    RawClient ninth(port);
    ASSERT_TRUE(ninth.send(callbackRequest(port, "code=c9&state=the-state")));
    EXPECT_EQ(ninth.readAll(), "");
    ASSERT_TRUE(open[3]->send(callbackRequest(port, "code=c3&state=the-state").substr(1)));
    EXPECT_EQ(loopback.waitForCode(), "c3");
}

// A user id no account of this machine has.
uid_t unusedUserIDZudoRerazSignIn() {
    for (uid_t candidate = 61'000; candidate < 65'000; ++candidate) {
        if (::getpwuid(candidate) == nullptr) return candidate;
    }
    throw std::runtime_error("no unused user id");
}

// Another local user can read the state from the opener's command line. Its
// connections (made here by a thread whose effective user is an unused id,
// which only root may take: CI runs as root) are closed unread and hold no
// slot; this user's own callback then counts.
TEST_F(LoopbackTest, AnotherUsersConnectionsAreClosedUnreadAndHoldNoSlot) {
    ASSERT_EQ(::geteuid(), 0u) << "taking another user's id for one thread needs root";
    const auto port = loopback.start();
    const uid_t stranger = unusedUserIDZudoRerazSignIn();
    std::vector<std::unique_ptr<RawClient>> held;
    std::string strangersAnswer = "<not run>";
    std::thread foreign([&] {
        // The raw call changes this thread's credentials only (glibc's
        // setresuid would change every thread's); the saved id stays root.
        if (::syscall(SYS_setresuid, -1, stranger, -1) != 0) return;
        for (std::size_t index = 0; index < ZudoRerazLoopback::kMaximumConnections; ++index) {
            held.push_back(std::make_unique<RawClient>(port));
        }
        RawClient thief(port);
        if (thief.send(callbackRequest(port, "code=stolen&state=the-state"))) strangersAnswer = thief.readAll();
        ::syscall(SYS_setresuid, -1, 0, -1);
    });
    foreign.join();
    EXPECT_EQ(strangersAnswer, "") << "another user's callback was answered";
    for (const auto& client : held) EXPECT_EQ(client->readAll(), "");

    RawClient browser(port);
    ASSERT_TRUE(browser.send(callbackRequest(port, "code=own&state=the-state")));
    const bool answered = browser.readAll().find("200 OK") != std::string::npos;
    EXPECT_TRUE(answered) << "the callback was closed unanswered";
    // The answer goes out just before the code is handed over: wait for it,
    // or end the wait when there will be none.
    if (!answered) loopback.cancel();
    EXPECT_EQ(loopback.waitForCode(), "own");
}

// Connections of this user that send nothing (a browser's speculative ones)
// keep their slots: a ninth, even the callback itself, is closed at once and
// unanswered. The held ones leave at their own time limit, and a callback
// after that gets in.
TEST_F(LoopbackTest, IdleConnectionsKeepTheirSlotsUntilTheirTimeLimit) {
    const auto port = loopback.start();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (std::size_t index = 0; index < ZudoRerazLoopback::kMaximumConnections; ++index) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    // Accepted in order: the ninth comes after the eight held ones.
    RawClient ninth(port);
    ASSERT_TRUE(ninth.send(callbackRequest(port, "code=c9&state=the-state")));
    EXPECT_EQ(ninth.readAll(), "") << "a ninth connection was let in";

    clock.advance(5s);
    for (const auto& client : idle) EXPECT_EQ(client->readAll(), "");
    RawClient browser(port);
    ASSERT_TRUE(browser.send(callbackRequest(port, "code=c10&state=the-state")));
    const bool answered = browser.readAll().find("200 OK") != std::string::npos;
    EXPECT_TRUE(answered) << "the callback was closed unanswered";
    if (!answered) loopback.cancel();
    EXPECT_EQ(loopback.waitForCode(), "c10");
}

TEST_F(LoopbackTest, OneWaiterAtATime) {
    const auto port = loopback.start();
    std::array<std::exception_ptr, 2> errors;
    std::array<std::string, 2> codes;
    std::promise<void> oneRefused;
    std::atomic<int> refusals{0};
    std::vector<std::thread> waiters;
    for (int index = 0; index < 2; ++index) {
        waiters.emplace_back([&, index] {
            errors[index] = testing::thrownBy([&] { codes[index] = loopback.waitForCode(); });
            if (errors[index] && refusals.fetch_add(1) == 0) oneRefused.set_value();
        });
    }
    oneRefused.get_future().wait();
    RawClient browser(port);
    ASSERT_TRUE(browser.send(callbackRequest(port, "code=c&state=the-state")));
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(refusals.load(), 1);
    const int refusedIndex = errors[0] ? 0 : 1;
    EXPECT_EQ(caseOf(errors[refusedIndex]), ZudoRerazError::Case::invalidResponse);
    EXPECT_EQ(codes[1 - refusedIndex], "c");
}

TEST_F(LoopbackTest, AnswerHasTheFixedHeaders) {
    EXPECT_EQ(ZudoRerazLoopback::answer("200 OK", ZudoRerazLoopback::kAcceptedBody),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
              "Content-Security-Policy: default-src 'none'\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n"
              "Content-Length: 66\r\n\r\nAuthorization received. Return to Tessory to confirm this account.");
    EXPECT_EQ(ZudoRerazLoopback::kInvalidBody.size(), 17u);
}

} // namespace
} // namespace tessory::app
