// The whole controller adds an account by browser sign-in against a local
// HTTPS issuer: the real transport over libcurl, the real authorizer with its
// loopback listener, and a browser that follows the authorization URL and
// delivers the issuer's callback. A new login ends saved in the keychain
// store and shown; a login that is already saved, a refusal and a failed code
// exchange leave the stores as they were and say why. A pasted import proven
// against the same local service says "could not reach" only when no answer
// came back.

#include "AccountController/adding/BrowserSignIn.hpp"
#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using app::ZudoRerazError;
using Phase = app::ZudoRerazSurfaceState::Phase;

// Waits between attempts pass at once: nothing here is about time.
class NoWait final : public app::ZudoRerazTransportSleeper {
public:
    bool sleepFor(std::chrono::nanoseconds, std::stop_token stop) override { return !stop.stop_requested(); }
};

// The issuer and the backend on one local HTTPS server, the transport and
// the authorizer the controller is given, and the browser the user has.
class LocalIssuer {
public:
    // `backendListening` false: the backend's reads go to a port nothing listens on.
    explicit LocalIssuer(ControllerHarness& harness, bool backendListening = true) : clock_(harness.runtime.clock) {
        app::ZudoRerazTransportSettings settings;
        settings.authorizationOrigin = server.origin();
        settings.backendOrigin =
            backendListening ? server.origin() : "https://127.0.0.1:" + std::to_string(freePorts()[0]);
        transport = std::make_shared<app::ZudoRerazTransport>(
            settings,
            app::ZudoRerazTransportDependencies{
                std::make_shared<platform::HttpCurlClient>(platform::HttpCurlClientOptions{
                    .caBundlePath = server.caCertificatePath(), .resolveOverrides = {}}),
                &clock_, std::make_shared<NoWait>(), [](double low, double) { return low; },
                storage::ProductDiagnostics::create(1024, 1'048'576, clock_)});
        server.on("/oauth/authorize", TestHttpReply::text(200, "Sign in to continue"));
    }
    ~LocalIssuer() { joinBrowsers(); }

    // The code exchange answers with this login's tokens; its usage reads name
    // it. (A path's last scripted reply answers every later request.)
    void signsIn(const TestLogin& login) {
        server.on("/oauth/token",
                  jsonReply(200,
                            nlohmann::json{{"access_token", login.accessToken()},
                                           {"refresh_token", login.refreshToken},
                                           {"id_token", login.idToken()}}
                                .dump()));
        server.on(
            "/backend-api/wham/usage",
            jsonReply(200,
                      nlohmann::json{{"account_id", login.accountID}, {"user_id", login.userID}, {"plan_type", "pro"}}
                          .dump()));
    }

    // What the issuer puts in its redirect to the listener (given the state).
    std::function<std::string(const std::string& state)> callbackQuery = [](const std::string& state) {
        return "code=the-code&state=" + state;
    };

    std::shared_ptr<app::ZudoRerazAccountController> controller(ControllerHarness& harness) {
        return makeHarnessController(harness,
                                     {.transport = transport, .oauth = authorizer, .openAuthorization = browser()});
    }

    void joinBrowsers() {
        std::vector<std::thread> running;
        {
            std::lock_guard guard(mutex_);
            running.swap(browsers_);
        }
        for (auto& browser : running) browser.join();
    }

    std::vector<int> pageStatuses() {
        std::lock_guard guard(mutex_);
        return pages_;
    }

    std::size_t requestCount(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == path ? 1 : 0;
        return count;
    }

    TestHttpsServer server;
    std::shared_ptr<app::ZudoRerazTransport> transport;
    std::array<std::uint16_t, 2> ports = freePorts();

private:
    // Opens the authorization URL at the issuer, then, as the issuer's
    // redirect would, goes to the loopback listener with the callback query;
    // on a thread of its own, as a browser would.
    std::function<bool(const std::string&)> browser() {
        return [this](const std::string& url) {
            const auto callback = queryValue(url, "redirect_uri").value_or("") + "?" +
                callbackQuery(queryValue(url, "state").value_or(""));
            std::lock_guard guard(mutex_);
            browsers_.emplace_back([this, url, callback] {
                platform::HttpCurlClient client({.caBundlePath = server.caCertificatePath(), .resolveOverrides = {}});
                int status = 0;
                try {
                    platform::HttpRequest request;
                    request.url = url;
                    if (client.perform(request, {}).status == 200) {
                        request.url = callback;
                        status = client.perform(request, {}).status;
                    }
                } catch (...) {}
                std::lock_guard pageGuard(mutex_);
                pages_.push_back(status);
            });
            return true;
        };
    }

    platform::ManualClock& clock_;

public:
    std::shared_ptr<app::ZudoRerazOAuthAuthorizer> authorizer =
        std::make_shared<app::ZudoRerazOAuthAuthorizer>(app::ZudoRerazLoopback::Options{ports, &clock_, 600s, 5s});

private:
    std::mutex mutex_;
    std::vector<std::thread> browsers_;
    std::vector<int> pages_;
};

// A login the issuer signs in: its access token lives past the harness's start.
TestLogin issuedLogin(int number) {
    auto login = savedLogin(number);
    login.refreshToken = "rt_" + std::to_string(number) + "_issued_by_the_local_issuer";
    return login;
}

// The harness, the issuer and the controller, in the order they must go.
struct SignInSetup {
    explicit SignInSetup(const std::vector<app::ZudoRerazAccount>& saved = {}) {
        harness.seedAccounts(saved);
        controller = issuer.controller(harness);
        controller->setEnabled(true);
        harness.drain();
    }

    // The add button: the browser opens, the callback comes back, the code is
    // exchanged, and whatever the controller does next runs out.
    void add() {
        controller->beginAdd(std::nullopt);
        harness.drain();
        issuer.joinBrowsers();
        harness.drain();
    }

    ControllerHarness harness;
    LocalIssuer issuer{harness};
    std::shared_ptr<app::ZudoRerazAccountController> controller;
};

TEST(WholeAddTests, ABrowserSignInAgainstTheLocalIssuerSavesShowsAndSelectsTheNewAccount) {
    const auto kept = savedAccount(2);
    SignInSetup setup({kept});
    const auto login = issuedLogin(1);
    setup.issuer.signsIn(login);
    const auto seat = login.account().seatID();

    setup.add();

    const auto& state = setup.controller->state();
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.notice, std::nullopt);
    EXPECT_EQ(state.selectedSeatID, std::optional(seat));
    EXPECT_EQ(setup.issuer.pageStatuses(), std::vector<int>{200});
    // The code went to the issuer once, and the new account's quota was read.
    EXPECT_EQ(setup.issuer.requestCount("/oauth/token"), 1u);
    EXPECT_GE(setup.issuer.requestCount("/backend-api/wham/usage"), 1u);

    std::vector<std::string> expected{kept.seatID(), seat};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cardSeats(*setup.controller), expected);
    EXPECT_EQ(storedSeats(setup.harness), expected);
    const auto stored = setup.harness.accounts->contents().accounts.at(seat);
    EXPECT_EQ(stored.refreshToken, login.refreshToken);
    EXPECT_EQ(stored.accessToken, login.accessToken());
    // A fresh binding names both the queue and the desktop ownership.
    ASSERT_TRUE(stored.queueBindingID);
    EXPECT_EQ(stored.desktopOwnershipBindingID, stored.queueBindingID);
    EXPECT_TRUE(
        app::ZudoRerazProtectedValue::same(setup.harness.accounts->contents().accounts.at(kept.seatID()), kept));
    // A sign-in is saved directly: no import or deletion record is left to settle.
    const auto ledger = setup.harness.imports->contents();
    EXPECT_TRUE(ledger.records.empty());
    EXPECT_TRUE(ledger.deletionIntents.empty());
    for (const auto& card : state.accounts) {
        if (card.id == seat) {
            EXPECT_EQ(card.membership, std::optional<std::string>("pro"));
        }
    }

    // The next run shows it too.
    setup.controller.reset();
    setup.harness.restart();
    setup.harness.transport->answerAlways(TransportCall::usage,
                                          TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
    auto next = makeHarnessController(setup.harness);
    next->setEnabled(true);
    setup.harness.drain();
    EXPECT_EQ(cardSeats(*next), expected);
}

TEST(WholeAddTests, SigningInAnAccountThatIsAlreadySavedKeepsItsLoginAndBindings) {
    auto saved = savedAccount(1);
    saved.queueBindingID = platform::Uuid::random();
    saved.desktopOwnershipBindingID = saved.queueBindingID;
    SignInSetup setup({saved});
    // The same person and workspace, signed in again with other tokens.
    setup.issuer.signsIn(issuedLogin(1));
    ASSERT_EQ(issuedLogin(1).account().seatID(), saved.seatID());
    const auto keychainWritesBefore = setup.harness.faults->writeCount(StoreKind::accounts);

    setup.add();

    const auto& state = setup.controller->state();
    EXPECT_EQ(state.phase, Phase::idle);
    // Refused in the sign-in's own words: no JSON was given.
    EXPECT_EQ(state.notice, std::optional<std::string>(app::kSignInAlreadySavedNotice));
    EXPECT_EQ(setup.issuer.requestCount("/oauth/token"), 1u);
    const auto stored = setup.harness.accounts->contents().accounts;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(stored.at(saved.seatID()), saved));
    EXPECT_EQ(setup.harness.faults->writeCount(StoreKind::accounts), keychainWritesBefore);
    EXPECT_TRUE(setup.harness.imports->contents().records.empty());
    EXPECT_EQ(cardSeats(*setup.controller), std::vector<std::string>{saved.seatID()});
}

TEST(WholeAddTests, ARefusedOrFailedSignInLeavesNothingBehindAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(LocalIssuer&)> script;
        std::size_t exchanges;
        std::string notice;
    };
    const Case cases[] = {
        {"the user refuses at the issuer",
         [](LocalIssuer& issuer) {
             issuer.callbackQuery = [](const std::string& state) { return "error=access_denied&state=" + state; };
         },
         0, std::string(ZudoRerazError(ZudoRerazError::Case::cancelled).message())},
        {"the issuer refuses the code",
         [](LocalIssuer& issuer) { issuer.server.on("/oauth/token", jsonReply(400, R"({"error":"invalid_grant"})")); },
         1, ""},
    };
    for (const auto& testCase : cases) {
        SignInSetup setup({savedAccount(2)});
        testCase.script(setup.issuer);
        const auto accountsBefore = setup.harness.accounts->contents().accounts;
        const auto keychainWritesBefore = setup.harness.faults->writeCount(StoreKind::accounts);

        setup.add();

        const auto& state = setup.controller->state();
        EXPECT_EQ(state.phase, Phase::idle) << testCase.name;
        ASSERT_TRUE(state.notice) << testCase.name;
        if (!testCase.notice.empty()) {
            EXPECT_EQ(*state.notice, testCase.notice) << testCase.name;
        }
        EXPECT_NE(*state.notice, "请在浏览器中完成登录，成功后会自动添加。") << testCase.name;
        EXPECT_EQ(setup.issuer.requestCount("/oauth/token"), testCase.exchanges) << testCase.name;
        EXPECT_EQ(setup.harness.faults->writeCount(StoreKind::accounts), keychainWritesBefore) << testCase.name;
        EXPECT_EQ(setup.harness.accounts->contents().accounts.size(), accountsBefore.size()) << testCase.name;
        EXPECT_TRUE(setup.harness.imports->contents().records.empty()) << testCase.name;
        EXPECT_EQ(cardSeats(*setup.controller), std::vector<std::string>{savedAccount(2).seatID()}) << testCase.name;

        // The authorizer and the task slot are free again: a retry signs in
        // (where the issuer's refusal of a code is not its standing answer).
        if (testCase.exchanges > 0) continue;
        setup.issuer.callbackQuery = [](const std::string& state) { return "code=the-code&state=" + state; };
        setup.issuer.signsIn(issuedLogin(1));
        setup.add();
        EXPECT_EQ(setup.controller->state().notice, std::nullopt) << testCase.name;
        EXPECT_EQ(setup.harness.accounts->contents().accounts.size(), 2u) << testCase.name;
    }
}

// A pasted login proven against the local service: a service that answered
// with a server failure was reached, and its row says the login could not be
// verified; only a read that had no answer at all says the service could not
// be reached (and that the pasted text is kept). Nothing is saved either way.
TEST(WholeAddTests, AnImportRowSaysUnreachableOnlyWhenTheServiceGaveNoAnswer) {
    struct Case {
        const char* name;
        bool listening;
        int status;
        std::string_view row;
    };
    const Case cases[] = {
        {"503", true, 503, app::kImportUnverifiedResult},
        {"500", true, 500, app::kImportUnverifiedResult},
        {"nothing listening", false, 0, app::kImportUnreachableResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness harness;
        LocalIssuer issuer(harness, c.listening);
        if (c.listening) issuer.server.on("/backend-api/wham/usage", jsonReply(c.status, R"({"error":"unavailable"})"));
        auto controller = issuer.controller(harness);
        controller->setEnabled(true);
        harness.drain();
        const auto document = nlohmann::json::array({savedLogin(1).authFile()}).dump();
        ASSERT_TRUE(controller->jsonImport().prepareAccountJSON(document)) << controller->state().notice.value_or("");
        controller->jsonImport().confirmAccountImport();
        harness.drain();

        const auto& state = controller->state();
        EXPECT_EQ(state.phase, Phase::idle);
        ASSERT_EQ(state.importRows.size(), 1u);
        EXPECT_EQ(state.importRows[0].result, c.row);
        EXPECT_EQ(state.notice, std::optional<std::string>("添加失败：" + std::string(c.row)));
        if (c.listening) EXPECT_GE(issuer.requestCount("/backend-api/wham/usage"), 1u);
        EXPECT_TRUE(storedSeats(harness).empty());
    }
}

} // namespace
} // namespace tessory::testing
