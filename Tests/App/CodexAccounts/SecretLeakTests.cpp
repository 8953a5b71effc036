// Runs the failure paths of sign-in, reads, refresh, import and the store with
// recognisable secrets, and scans everything they produced (error texts,
// printed values, the diagnostics log on disk) for any token, code or address.

#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::jsonReply;
using testing::TestHttpReply;
using testing::TestLogin;
using Json = nlohmann::json;

std::string describe(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return {};
    }
}

std::string everyFileBelow(const std::filesystem::path& root) {
    std::string contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        contents += std::string(std::istreambuf_iterator<char>(stream), {});
    }
    return contents;
}

TEST(SecretLeakTests, FailurePathsNeverShowATokenACodeOrAnAddress) {
    TestLogin login;
    login.email = "leak.check@example.org";
    login.refreshToken = "rt_LEAKCHECK_refresh_0123456789";
    const std::string code = "code_LEAKCHECK_authorization";
    const auto account = login.account();

    testing::TemporaryDirectory directory;
    platform::ManualClock diagnosticsClock;
    auto recorder = storage::ProductDiagnostics::create(1024, 1'048'576, diagnosticsClock);
    storage::DiagnosticEnvironment environment;
    environment.appVersion.components = {1, 2, 3};
    environment.appBuild.components = {42};
    environment.operatingSystem.components = {6, 1, 0};
    recorder->start(directory.path() / "diagnostics", environment);

    std::vector<std::string> produced;
    const auto record = [&](const std::exception_ptr& error) { produced.push_back(describe(error)); };

    // Reads and token requests against every kind of refusal; error bodies echo the secrets.
    const std::string echo = Json{{"error", login.refreshToken}, {"email", login.email}, {"code", code}}.dump();
    for (const auto& reply :
         {jsonReply(401, echo), jsonReply(403, echo), jsonReply(429, echo).withHeader("Retry-After", "1"),
          jsonReply(500, echo), jsonReply(200, echo + "x"), jsonReply(400, echo),
          TestHttpReply::redirect(302, "https://example.com/?code=" + code)}) {
        testing::TransportFixture fixture({}, recorder);
        for (const auto* path : {"/backend-api/wham/usage", "/api/accounts/oauth/userinfo", "/oauth/token"}) {
            fixture.server.on(path, reply);
        }
        auto& transport = *fixture.transport;
        record(testing::thrownBy([&] { transport.usage(account, {}); }));
        record(testing::thrownBy([&] { transport.currentDisplayIdentity(account, {}); }));
        record(testing::thrownBy([&] { transport.currentDisplayWorkspace(account, {}); }));
        record(testing::thrownBy([&] { transport.exchange(code, "verifier_LEAKCHECK", 1455, {}); }));
        record(testing::thrownBy([&] { transport.refreshOnce(account, [](const ZudoRerazImportRotation&) {}, {}); }));
    }

    // Imports of broken credentials.
    for (auto file : {login.authFile(), login.authFile(), login.authFile(), login.authFile()}) {
        static int variant = 0;
        switch (variant++ % 4) {
        case 0: file["tokens"]["refresh_token"] = login.refreshToken + " x"; break;
        case 1: file["account_id"] = login.email; break;
        case 2: file["OPENAI_API_KEY"] = login.refreshToken; break;
        case 3: file["last_refresh"] = login.email; break;
        }
        record(testing::thrownBy([&] { ZudoRerazImportedAccount::importedAccount(file.dump()); }));
        for (const auto& row : ZudoRerazImportDocument::parse(Json::array({file, login.authFile()}).dump())) {
            produced.push_back(row.error.value_or(""));
            std::ostringstream printed;
            printed << row;
            if (row.candidate) printed << *row.candidate;
            produced.push_back(printed.str());
        }
    }

    // The listener refusing a callback that carries the code, and the store failing.
    {
        const auto ports = testing::freePorts();
        platform::ManualClock clock;
        ZudoRerazLoopback loopback("state_LEAKCHECK", {ports, &clock, 600s, 5s});
        const auto port = loopback.start();
        testing::RawClient client(port);
        client.send(testing::callbackRequest(port, "code=" + code + "&state=wrong"));
        produced.push_back(client.readAll());
        loopback.cancel();
        record(testing::thrownBy([&] { loopback.waitForCode(); }));
    }
    {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        keychain->failOperation(platform::KeychainOperation::add, platform::KeychainStatus::ioFailure);
        ZudoRerazAccountStore store(keychain, platform::Uuid::random(), std::nullopt);
        record(testing::thrownBy([&] { store.saveNew(account, [] {}); }));
    }

    recorder->flush();
    const std::string log = everyFileBelow(directory.path());
    ASSERT_FALSE(log.empty());
    produced.push_back(log);

    const std::vector<std::string> secrets = {
        account.accessToken, account.idToken,      account.refreshToken, login.refreshToken, code,
        login.email,         "verifier_LEAKCHECK", "state_LEAKCHECK",    "LEAKCHECK"};
    for (const auto& text : produced) {
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        // Any JSON web token starts with the encoding of '{"'; any address holds an "@".
        EXPECT_EQ(text.find("eyJ"), std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(text.find('@'), std::string::npos) << text.substr(0, 200);
    }
}

} // namespace
} // namespace tessory::app
