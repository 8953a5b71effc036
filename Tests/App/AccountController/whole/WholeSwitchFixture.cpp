#include "App/AccountController/whole/WholeSwitchFixture.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/readers/CodexDefaultCLILocalIdentityReader.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "../../CodexAccounts/host/CommandLineSessionFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

namespace tessory::testing {

app::ZudoRerazAccount desktopLoginAccount(const std::string& accountID, const std::string& refreshToken,
                                          platform::WallTime now) {
    const auto text = app::testing::DesktopHostFixture::loginText(accountID, refreshToken, now);
    const auto grant = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(text));
    app::ZudoRerazAccount account;
    account.accountID = grant.accountID;
    account.userID = grant.userID;
    account.name = "Person of " + accountID;
    account.plan = "plus";
    account.accessToken = grant.accessToken;
    account.refreshToken = grant.refreshToken;
    account.idToken = grant.idToken;
    account.oauthProvenance = grant.oauthProvenance;
    account.loginOwnerID = grant.loginOwnerID;
    account.refreshAt = app::ZudoRerazTokenClaims::refreshDate(account.accessToken, now);
    account.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(now - std::chrono::minutes(5));
    account.queueBindingID = platform::Uuid::random();
    return account;
}

std::vector<CrashPoint> switchSteps(const std::vector<std::string>& points) {
    std::vector<CrashPoint> steps;
    std::map<std::string, std::size_t> seen;
    bool clicked = false;
    for (const auto& name : points) {
        const auto occurrence = ++seen[name];
        if (name == kClickPoint) clicked = true;
        if (clicked && (name.starts_with("importStore.") || name.starts_with("switcher.handoff.")))
            steps.push_back(CrashPoint::named(name, occurrence));
    }
    return steps;
}

WholeSwitch::WholeSwitch(std::optional<std::filesystem::path> keychainHome, WholeSwitchHost host)
    : hostKind(host), keychainHome(std::move(keychainHome)) {
    target = desktopLoginAccount("acct-chosen", "rt_chosen", harness.runtime.clock.wallNow());
    if (hostKind == WholeSwitchHost::commandLine) {
        commandLineRoot.emplace("tessory-whole-cli", Backing::privateChain);
        std::filesystem::create_directories(commandLineRoot->path() / "data");
        std::filesystem::create_directories(home());
        std::filesystem::permissions(home(), std::filesystem::perms::owner_all);
    }
}

std::filesystem::path WholeSwitch::home() const {
    return commandLineRoot ? commandLineRoot->path() / "user/.codex" : desktop.home();
}

app::ChatGPTDesktopProcessOptions WholeSwitch::hostOptions() const {
    auto options = desktop.options(harness.runtime.clock);
    if (commandLineRoot) {
        options.home = home();
        options.search.dataFolders = {commandLineRoot->path() / "data"};
        options.exclusiveInstance =
            std::make_shared<app::DesktopExclusiveInstance>(commandLineRoot->path() / "host.lock");
        // Only the sessions this test starts: a user's own Codex session beside
        // the tests never stops a switch here.
        options.commandLineSessions = app::testing::ownProcessesCensus();
    }
    return options;
}

WholeSwitch::~WholeSwitch() {
    controller.reset();
    bridge.reset();
    harness.drain();
}

void WholeSwitch::openKeychain() {
    if (!keychainHome || keychain) return;
    platform::KeychainEnvironment environment;
    environment.folders.home = keychainHome->string();
    environment.secretServiceWait = std::chrono::milliseconds::zero();
    const auto selection = platform::selectUserKeychain(environment);
    if (!selection.available()) throw std::runtime_error("no file keychain: " + selection.fallbackReason);
    keychain = selection.keychain;
}

void WholeSwitch::build() {
    openKeychain();
    const auto options = hostOptions();
    const auto kind = hostKind == WholeSwitchHost::commandLine ? app::DesktopHostKind::commandLine
                                                               : app::DesktopHostKind::desktopApplication;
    bridge = std::make_shared<app::ChatGPTDesktopAccountBridge>(app::makeDesktopAccountHost(options, kind), options,
                                                                &harness.runtime.runtime);

    // The real bridge and, when asked, the keychain's stores in place of the memory ones.
    std::shared_ptr<app::CodexCLIAccountMetadataReading> reader;
    if (observesLoginOverTheBridge) {
        reader = app::CodexDefaultCLILocalIdentityReader::overBridge(
            bridge, [clock = &harness.runtime.clock] { return clock->wallNow(); });
    }
    controller =
        makeHarnessController(harness,
                              {.keychain = keychain,
                               .desktop = bridge,
                               .diagnostics = storage::ProductDiagnostics::create(16, 1024, harness.runtime.clock),
                               .cliReader = reader});
}

void WholeSwitch::start(bool launchApplication) {
    const auto now = harness.runtime.clock.wallNow();
    storage::testing::writeFile(home() / "auth.json",
                                app::testing::DesktopHostFixture::loginText("acct-before", "rt_before", now), 0600);
    openKeychain();
    if (keychain) {
        app::ZudoRerazAccountStore(keychain, std::nullopt, std::nullopt).save(target);
    } else {
        harness.accounts->put(target);
    }
    build();
    harness.drain();
    if (launchApplication && hostKind == WholeSwitchHost::desktopApplication) {
        bool launched = false;
        auto launch = [](std::shared_ptr<app::ChatGPTDesktopAccountBridge> bridge, bool& done) -> platform::Task<void> {
            co_await bridge->processHost().launch();
            done = true;
        };
        platform::spawnDetached(harness.runtime.runtime, launch(bridge, launched));
        if (!runUntil([&] { return launched; }) || !app::testing::waitForReport(desktop, "ready"))
            throw std::runtime_error("the application did not start: " + desktop.report());
    }
    controller->setEnabled(true);
    harness.drain();
}

void WholeSwitch::restart() {
    controller.reset();
    bridge.reset();
    harness.drain();
    harness.restart();
    build();
    controller->setEnabled(true);
    runUntil([&] {
        const auto& state = controller->state();
        return state.loaded && state.phase == app::ZudoRerazSurfaceState::Phase::idle;
    });
}

bool WholeSwitch::runUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (true) {
        harness.drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() - start > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        harness.runtime.advance(now - last);
        last = now;
    }
}

bool WholeSwitch::runUntilIdle(std::chrono::seconds bound) {
    return runUntil([&] { return controller->state().phase != app::ZudoRerazSurfaceState::Phase::switching; }, bound);
}

std::string WholeSwitch::authText() const {
    std::ifstream in(home() / "auth.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<storage::DesktopLoginGrant> WholeSwitch::authGrant() const {
    try {
        return storage::DesktopLoginGrant::decodeAuth(platform::toBytes(authText()));
    } catch (...) {
        return std::nullopt;
    }
}

void answerReadsFor(WholeSwitch& world, const app::ZudoRerazAccount& account) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = "plus";
    world.harness.transport->answerAlways(TransportCall::usage, TransportAnswer::usage(usage));
    world.harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
}

void KilledSwitch::prepare() {
    world.reset();
    keychainHome = std::make_unique<TemporaryDirectory>("tessory-whole-switch-keychain");
    world = std::make_unique<WholeSwitch>(keychainHome->path(), host);
    answerReadsFor(*world, world->target);
}

void KilledSwitch::scenario() {
    world->start();
    if (!world->runUntil([&] { return world->controller->state().phase == app::ZudoRerazSurfaceState::Phase::idle; }))
        throw std::runtime_error("the first refresh did not end");
    platform::faultPoint(kClickPoint);
    world->controller->switchDesktopAccount(world->target.seatID());
    if (!world->runUntilIdle()) throw std::runtime_error("the switch did not end");
    const auto notice = world->controller->state().notice.value_or("");
    if (world->authGrant() != world->target.loginGrant()) throw std::runtime_error("not switched: " + notice);
}

void KilledSwitch::killAndRestart(const CrashPoint& step) {
    prepare();
    const auto killed = runCrashScenario([&] { scenario(); }, step);
    ASSERT_TRUE(killed.crashedAtPoint()) << killed.exceptionMessage;
    const auto original = storage::DesktopLoginGrant::decodeAuth(platform::toBytes(
        app::testing::DesktopHostFixture::loginText("acct-before", "rt_before", world->harness.runtime.clock.wallNow())));
    world->restart();
    ASSERT_TRUE(world->controller->state().loaded);
    const auto left = world->authGrant();
    ASSERT_TRUE(left) << world->authText();
    EXPECT_TRUE(*left == original || *left == world->target.loginGrant());
    EXPECT_EQ(world->controller->state().desktopRecoveryAvailable, world->bridge->hasRecovery());
}

bool WholeSwitch::journalLeft() const {
    return std::filesystem::exists(bridge->switcher().journalURL() / "journal.json");
}

} // namespace tessory::testing
