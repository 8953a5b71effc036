// Grant rotation through a whole controller over the real transport and a
// local HTTPS issuer, killed or failing at every durable step of the rotation
// (the intent, the armed dispatch, the response checkpoint, the access proof,
// the commit and its read-back), then restarted over the same data: the
// issuer never sees a refresh token twice, and the account keeps the newest
// grant the issuer gave out, or a record of it for the account recovery.

#include "App/AccountController/support/ControllerHarness.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/rotation/GrantRotation.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccountController;

constexpr const char* kTokenPath = "/oauth/token";
constexpr const char* kUsagePath = "/backend-api/wham/usage";

// The rotated account; its refresh token is bound to its queue.
app::ZudoRerazAccount theAccount() {
    auto account = savedAccount(1);
    account.queueBindingID = platform::Uuid::parse("00000000-0000-4000-8000-000000000001");
    return account;
}

std::string tokenAnswer(const app::ZudoRerazAccount& rotated) {
    return nlohmann::json{
        {"access_token", rotated.accessToken}, {"refresh_token", rotated.refreshToken}, {"id_token", rotated.idToken}}
        .dump();
}

std::string usageAnswer(const app::ZudoRerazAccount& account) {
    return nlohmann::json{{"account_id", account.accountID},
                          {"user_id", account.userID},
                          {"plan_type", "plus"},
                          {"rate_limit", {{"primary_window", {{"used_percent", 40}}}}}}
        .dump();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The authorization service, shared by every process of one run: it hands
// out two rotations in turn and refuses every later refresh, and it keeps
// every request it got, so a test counts how often each refresh token came.
struct Issuer {
    Issuer() {
        server.on(kTokenPath, jsonReply(200, tokenAnswer(rotatedAccount(1, 1))));
        server.on(kTokenPath, jsonReply(200, tokenAnswer(rotatedAccount(1, 2))));
        server.on(kTokenPath, jsonReply(400, R"({"error":"invalid_grant"})"));
    }

    std::vector<std::string> refreshTokensSeen() const {
        std::vector<std::string> tokens;
        for (const auto& request : server.requests()) {
            if (request.path != kTokenPath) continue;
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            tokens.push_back(body.is_object() ? body.value("refresh_token", std::string()) : std::string());
        }
        return tokens;
    }

    // The refresh token of the newest grant given out (none: the saved one still holds).
    std::optional<std::string> newestRefreshToken() const {
        const auto served = std::min<std::size_t>(refreshTokensSeen().size(), 2);
        if (served == 0) return std::nullopt;
        return rotatedAccount(1, static_cast<int>(served)).refreshToken;
    }

    TestHttpsServer server;
};

// The real transport over libcurl, trusting the issuer's and the backend's
// test authorities. The refresh checkpoint hops to the main thread as the
// controller's own hop does, but counted as parked for the stepped workers,
// so the test's drain runs the main thread meanwhile.
class IssuerTransport final : public app::ZudoRerazTransporting {
public:
    IssuerTransport(const TestHttpsServer& issuer, const TestHttpsServer& backend, RuntimeFixture& runtime)
        : runtime_(runtime) {
        bundle_ = directory_.path() / "authorities.pem";
        std::ofstream(bundle_) << readFile(issuer.caCertificatePath()) << "\n" << readFile(backend.caCertificatePath());
        app::ZudoRerazTransportSettings settings;
        settings.authorizationOrigin = issuer.origin();
        settings.backendOrigin = backend.origin();
        auto diagnostics = storage::ProductDiagnostics::create(1024, 1'048'576, runtime.clock);
        real_ = std::make_unique<app::ZudoRerazTransport>(
            settings,
            app::ZudoRerazTransportDependencies{
                std::make_shared<platform::HttpCurlClient>(
                    platform::HttpCurlClientOptions{.caBundlePath = bundle_, .resolveOverrides = {}}),
                &runtime.clock, std::make_shared<RecordingSleeper>(runtime.clock),
                [](double low, double) { return low; }, diagnostics});
    }

    std::optional<app::ZudoRerazDisplayIdentity> currentDisplayIdentity(const app::ZudoRerazAccount& account,
                                                                        std::stop_token stop) override {
        return real_->currentDisplayIdentity(account, stop);
    }
    app::ZudoRerazAccessIdentityProof currentDisplayWorkspace(const app::ZudoRerazAccount& account,
                                                              std::stop_token stop) override {
        return real_->currentDisplayWorkspace(account, stop);
    }
    std::string authorizeURL(std::uint16_t port, std::string_view state, std::string_view verifier) const override {
        return real_->authorizeURL(port, state, verifier);
    }
    app::ZudoRerazAccount exchange(const std::string& code, const std::string& verifier, std::uint16_t port,
                                   std::stop_token stop) override {
        return real_->exchange(code, verifier, port, stop);
    }
    app::ZudoRerazAccount refreshOnce(const app::ZudoRerazAccount& account,
                                      const app::ZudoRerazRefreshCheckpoint& checkpoint,
                                      std::stop_token stop) override {
        const app::ZudoRerazRefreshCheckpoint parked = [this, &checkpoint](const app::ZudoRerazImportRotation& r) {
            runtime_.runOnMainWhileParked([&] { checkpoint(r); });
        };
        return real_->refreshOnce(account, parked, stop);
    }
    app::ZudoRerazUsage usage(const app::ZudoRerazAccount& account, std::stop_token stop) override {
        return real_->usage(account, stop);
    }
    std::optional<std::string> profileName(const app::ZudoRerazAccount& account, std::stop_token stop) override {
        return real_->profileName(account, stop);
    }
    std::optional<std::string> displayEmail(const app::ZudoRerazAccount& account, std::stop_token stop) override {
        return real_->displayEmail(account, stop);
    }

private:
    RuntimeFixture& runtime_;
    TemporaryDirectory directory_{"tessory-whole-rotation"};
    std::filesystem::path bundle_;
    std::unique_ptr<app::ZudoRerazTransport> real_;
};

// One process: the quota backend as this process finds it, the transport,
// and the controller over the harness's stores with that transport.
struct Process {
    Process(ControllerHarness& harness, const Issuer& issuer, bool oldAccessRefused) {
        if (oldAccessRefused) {
            refuseNextRead();
        } else {
            backend.on(kUsagePath, jsonReply(200, usageAnswer(theAccount())));
            scripted = 1;
        }
        transport = std::make_shared<IssuerTransport>(issuer.server, backend, harness.runtime);
        controller = makeHarnessController(harness, {.transport = transport});
    }

    // The next quota read is refused, later ones accepted (false when an
    // earlier answer is still unused).
    bool refuseNextRead() {
        std::size_t reads = 0;
        for (const auto& request : backend.requests()) reads += request.path == kUsagePath ? 1 : 0;
        if (reads < scripted) return false;
        backend.on(kUsagePath, jsonReply(401, R"({"error":"token_expired"})"));
        backend.on(kUsagePath, jsonReply(200, usageAnswer(theAccount())));
        scripted = reads + 2;
        return true;
    }

    TestHttpsServer backend;
    std::size_t scripted = 0;
    std::shared_ptr<IssuerTransport> transport;
    std::shared_ptr<ZudoRerazAccountController> controller;
};

std::string fault(const std::string& kind, std::size_t ordinal) { return kind + " " + std::to_string(ordinal); }

// What a run ends with, checked against the issuer.
void expectTokensSpentOnceAndGrantKept(const ControllerHarness& harness, const Issuer& issuer,
                                       const ZudoRerazAccountController& controller, const std::string& context) {
    std::map<std::string, int> uses;
    for (const auto& token : issuer.refreshTokensSeen()) ++uses[token];
    for (const auto& [token, count] : uses) EXPECT_LE(count, 1) << context << ": a refresh token was sent twice";

    const auto seat = theAccount().seatID();
    const auto stored = harness.accounts->contents().accounts;
    ASSERT_TRUE(stored.contains(seat)) << context << ": the account was lost";
    bool shown = false;
    for (const auto& card : controller.state().accounts) shown = shown || card.id == seat;
    EXPECT_TRUE(shown) << context << ": the account is not published";

    const auto newest = issuer.newestRefreshToken();
    const auto& saved = stored.at(seat).refreshToken;
    if (!newest) {
        EXPECT_EQ(saved, theAccount().refreshToken) << context << ": the working grant was replaced";
        return;
    }
    if (saved == *newest) return;
    // The newest answer is not saved: a stored record must keep it for the
    // account recovery, or say that the saved token's request may have left
    // (then it is never sent again and the user is told).
    bool recorded = false;
    for (const auto& record : harness.imports->contents().records) {
        if (record.received && record.received->refreshToken == *newest) recorded = true;
        if (app::spendsRefreshToken(record, saved)) recorded = true;
    }
    EXPECT_TRUE(recorded) << context << ": the issuer's newest grant is neither saved nor recorded";
}

// A whole run: the first process rotates under `arrange`'s fault, then the
// next process starts over what the stores kept and refreshes again.
void runWithFault(const std::function<void(StoreFaultInjector&)>& arrange, const std::string& context) {
    Issuer issuer;
    ControllerHarness harness;
    harness.seedAccounts({theAccount()});
    {
        Process first(harness, issuer, true);
        arrange(*harness.faults);
        first.controller->setEnabled(true);
        harness.drain();
        if (!harness.faults->crashed()) {
            // The same process is refused again and asked again: a failed
            // rotation is not repeated.
            first.refuseNextRead();
            first.controller->refreshAccountStatus(theAccount().seatID());
            harness.drain();
            expectTokensSpentOnceAndGrantKept(harness, issuer, *first.controller, context + ", same process");
        }
        first.controller.reset();
        harness.drain();
    }
    harness.restart();
    // The next process's quota backend refuses a saved grant that the issuer
    // has replaced (or that led to the rotation), and accepts a new one.
    const auto saved = harness.accounts->contents().accounts.at(theAccount().seatID()).refreshToken;
    Process next(harness, issuer, saved == theAccount().refreshToken);
    next.controller->setEnabled(true);
    harness.drain();
    expectTokensSpentOnceAndGrantKept(harness, issuer, *next.controller, context + ", after the restart");
}

TEST(WholeRotationTests, AnUnfaultedRotationSpendsTheOldTokenOnceAndSavesTheNewGrant) {
    Issuer issuer;
    ControllerHarness harness;
    harness.seedAccounts({theAccount()});
    Process process(harness, issuer, true);
    process.controller->setEnabled(true);
    harness.drain();

    EXPECT_EQ(issuer.refreshTokensSeen(), std::vector<std::string>{theAccount().refreshToken});
    EXPECT_EQ(harness.accounts->contents().accounts.at(theAccount().seatID()).refreshToken,
              rotatedAccount(1).refreshToken);
    ASSERT_EQ(process.controller->state().accounts.size(), 1u);
    EXPECT_EQ(process.controller->state().accounts[0].remainingQuota, std::optional<std::string>("60%"));
    EXPECT_EQ(process.controller->state().accountErrors.count(theAccount().seatID()), 0u)
        << process.controller->state().accountErrors.begin()->second;
}

TEST(WholeRotationTests, ARotationKilledOrFailingAtEachStepSpendsEachTokenOnceAndKeepsTheWorkingGrant) {
    // The durable steps of one rotation: every write and read of the stores
    // from its first ledger write on.
    std::size_t firstWrite = 0;
    std::size_t lastWrite = 0;
    std::size_t firstRead = 0;
    std::size_t lastRead = 0;
    {
        Issuer issuer;
        ControllerHarness harness;
        harness.seedAccounts({theAccount()});
        Process process(harness, issuer, true);
        process.controller->setEnabled(true);
        harness.drain();
        ASSERT_EQ(harness.accounts->contents().accounts.at(theAccount().seatID()).refreshToken,
                  rotatedAccount(1).refreshToken);
        const auto accesses = harness.faults->accesses();
        std::size_t writes = 0;
        std::size_t reads = 0;
        for (const auto& access : accesses) {
            if (access.write) {
                ++writes;
                if (!firstWrite && access.store == StoreKind::imports) {
                    firstWrite = writes;
                    firstRead = reads + 1;
                }
                lastWrite = writes;
            } else {
                ++reads;
            }
            if (firstWrite) lastRead = reads;
        }
    }
    ASSERT_GT(firstWrite, 0u) << "the rotation wrote no ledger record";
    // Intent, armed dispatch, response, access proof, commit intent, the
    // account save and the commit: every one of them is a fault point.
    ASSERT_GE(lastWrite - firstWrite + 1, 7u);

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            runWithFault(
                [&](StoreFaultInjector& faults) {
                    faults.crashAtWrite({std::nullopt, write}, landing);
                },
                fault(landing == CrashLanding::writeLands ? "killed after write" : "killed before write", write));
        }
        runWithFault(
            [&](StoreFaultInjector& faults) {
                faults.failWrite({std::nullopt, write});
            },
            fault("failing write", write));
    }
    for (std::size_t read = firstRead; read <= lastRead; ++read)
        runWithFault(
            [&](StoreFaultInjector& faults) {
                faults.failRead({std::nullopt, read});
            },
            fault("failing read", read));
}

// An account whose grant is locally owned, with an earlier rotation of it
// that armed its request and never committed (its answer lost, or kept but
// not verified): the quota read is refused again, and the saved refresh
// token, perhaps already spent, is never sent a second time. An unknown
// outcome is said on the card as such.
TEST(WholeRotationTests, AnOwnedGrantWithAnEarlierRequestOfUnknownOutcomeIsNotSentAgain) {
    const auto root = owned::ownedRoot();
    const auto account = root.recovery430->proposed;
    struct Case {
        const char* name;
        std::function<void(app::ZudoRerazPendingImport&)> settle;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases{
        {"the answer was lost",
         [](app::ZudoRerazPendingImport& earlier) {
             earlier.recovery430->networkOutcome = "unknown";
             earlier.phase = app::ZudoRerazPendingImport::Phase::requestUnknown;
         },
         "当前登录态不可读取；旧刷新事务保留，未重用刷新凭据。"},
        {"the answer is kept, not verified",
         [](app::ZudoRerazPendingImport& earlier) {
             auto& recovery = *earlier.recovery430;
             recovery.proposed = owned::withToken(recovery.expected, "rt_answer_kept");
             earlier.received = recovery.proposed;
             recovery.responseReceivedAt = platform::SwiftDate{ledger::kPreparedAt + 2};
             recovery.latestRefreshKnown = true;
             recovery.returnedFields = {"access_token", "refresh_token"};
             recovery.networkOutcome = "responseReceived";
             recovery.stage = ledger::Stage::responseReceived;
             earlier.phase = app::ZudoRerazPendingImport::Phase::received;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto earlier = owned::preparedRotation(root, {}, 1);
        earlier.recovery430->stage = ledger::Stage::dispatchArmed;
        earlier.recovery430->dispatchArmedAt = platform::SwiftDate{ledger::kPreparedAt + 1};
        c.settle(earlier);

        Issuer issuer;
        ControllerHarness harness;
        harness.seedAccounts({account});
        harness.seedLedger({{root, earlier}, {}});
        Process process(harness, issuer, true);
        process.controller->setEnabled(true);
        harness.drain();
        process.refuseNextRead();
        process.controller->refreshAccountStatus(account.seatID());
        harness.drain();

        for (const auto& token : issuer.refreshTokensSeen())
            EXPECT_NE(token, account.refreshToken) << "a refresh token of an unsettled request was sent again";
        EXPECT_EQ(harness.accounts->contents().accounts.at(account.seatID()).refreshToken, account.refreshToken);
        const auto& errors = process.controller->state().accountErrors;
        ASSERT_TRUE(errors.contains(account.seatID()));
        if (c.text) EXPECT_EQ(errors.at(account.seatID()), *c.text);
    }
    // Without the earlier request the same account rotates: the refusals
    // above are the unsettled request's.
    Issuer issuer;
    ControllerHarness harness;
    harness.seedAccounts({account});
    harness.seedLedger({{root}, {}});
    Process process(harness, issuer, true);
    process.controller->setEnabled(true);
    harness.drain();
    EXPECT_EQ(issuer.refreshTokensSeen(), std::vector<std::string>{account.refreshToken});
}

} // namespace
} // namespace tessory::testing
