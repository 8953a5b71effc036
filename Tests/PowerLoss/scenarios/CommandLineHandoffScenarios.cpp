// The handoff where the Codex command line is the only host: the journal
// through its stages, the protected copies and the "auth.json" write, then
// the acknowledgement. After a power loss anywhere, "auth.json" holds the old
// or the new login whole (the new one once the handoff returned), and the
// next start settles what the journal left so that the next handoff ends on
// the new login.

#include "PowerLossScenario.hpp"
#include "SwitcherScenarioSupport.hpp"

#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using storage::DesktopAccountSwitcher;
using storage::DesktopCurrentAccessSnapshot;
using storage::DesktopLoginGrant;
using namespace switcher_scenarios;

const std::string kBefore = "acct-0001";
const std::string kChosen = "acct-0002";

// The login as the issuer writes it: "exp" in plain decimal digits.
std::string loginText(const std::string& account) {
    storage::testing::ChatGptLogin login;
    login.account = account;
    login.refreshToken = "rt_" + account;
    auto auth = storage::testing::chatgptAuthJson(login);
    auto claims = storage::testing::chatgptClaims(account, login.user, std::nullopt);
    claims["exp"] = static_cast<std::int64_t>(storage::testing::secondsSince1970(kNow)) + 3600;
    auth["tokens"]["id_token"] = storage::testing::makeJwt(claims);
    auth["tokens"]["access_token"] = storage::testing::makeJwt(claims);
    return auth.dump(2);
}

DesktopLoginGrant grantOf(const std::string& account) {
    return DesktopLoginGrant::decodeAuth(platform::toBytes(loginText(account)));
}

storage::DesktopCurrentAccessTarget targetOf(const std::string& account) {
    return storage::DesktopCurrentAccessTarget(grantOf(account), kNow - std::chrono::seconds(10));
}

std::string writtenText(const std::string& account) {
    return platform::toString(targetOf(account).authData(kNow, true));
}

// A switcher over the command-line host of the scenario's home.
struct CommandLineSwitching {
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<app::CodexCommandLineHost> host;
    std::unique_ptr<DesktopAccountSwitcher> switcher;

    explicit CommandLineSwitching(const fs::path& root) {
        runtime.clock.setWall(kNow);
        app::ChatGPTDesktopProcessOptions options;
        options.home = codexHome(root);
        options.clock = &runtime.clock;
        options.exclusiveInstance = std::make_shared<app::DesktopExclusiveInstance>(root / "host.lock");
        host = std::make_shared<app::CodexCommandLineHost>(options);
        DesktopAccountSwitcher::Configuration configuration;
        configuration.home = codexHome(root);
        configuration.host = host;
        configuration.ownerIdentifier = std::string(DesktopAccountSwitcher::kStableOwner);
        configuration.configurationUserHome = userHome(root);
        configuration.clock = &runtime.clock;
        switcher = std::make_unique<DesktopAccountSwitcher>(std::move(configuration));
    }

    DesktopCurrentAccessSnapshot handoff(const std::string& account) {
        const auto login = grantOf(account);
        const storage::DesktopReplacementOperation operation{platform::Uuid::random(), platform::Uuid::random(),
                                                             login.accountID, login.userID};
        storage::DesktopCurrentAccessProof proof;
        proof.operationID = operation.id;
        proof.verifiedAt = kNow;
        proof.validUntil = kNow + std::chrono::seconds(120);
        proof.accessExpiresAt = kNow + std::chrono::seconds(3600);
        proof.intentStartedAt = kNow;
        proof.intentStartedUptime = std::chrono::duration<double>(runtime.clock.uptime()).count();
        const auto admission =
            switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
        return run(switcher->handoffCurrentAccess(
            operation, targetOf(account), proof, admission, std::nullopt,
            [](const std::optional<DesktopCurrentAccessSnapshot>&, storage::DesktopCurrentAccessCheckpoint) {},
            [](const std::optional<DesktopLoginGrant>&, const std::optional<platform::WallTime>&) {}));
    }

    // Runs the handoff to its end, the clock moving on to each of its waits.
    DesktopCurrentAccessSnapshot run(platform::Task<DesktopCurrentAccessSnapshot> task) {
        std::optional<DesktopCurrentAccessSnapshot> value;
        std::exception_ptr error;
        auto wrapper = [](platform::Task<DesktopCurrentAccessSnapshot> inner,
                          std::optional<DesktopCurrentAccessSnapshot>& out,
                          std::exception_ptr& failure) -> platform::Task<void> {
            try {
                out.emplace(co_await std::move(inner));
            } catch (...) {
                failure = std::current_exception();
            }
        };
        const auto handle = platform::spawnDetached(runtime.runtime, wrapper(std::move(task), value, error));
        for (int round = 0; round < 100'000 && !handle.isFinished(); ++round) {
            runtime.runUntilIdle();
            if (handle.isFinished()) break;
            const auto next = runtime.scheduler.timeUntilNextTimer();
            runtime.scheduler.advance(next ? std::max(*next, std::chrono::nanoseconds(0)) : std::chrono::milliseconds(1));
        }
        if (!handle.isFinished()) throw std::logic_error("the handoff did not finish");
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

void setupHome(const fs::path& root) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", loginText(kBefore));
}

// Step 1: handed over (the journal at "launched"); step 2: acknowledged.
void handOver(const fs::path& root) {
    CommandLineSwitching switching(root);
    const auto snapshot = switching.handoff(kChosen);
    markPowerLossStep();
    switching.switcher->acknowledgeCurrentAccess(snapshot, std::nullopt);
    markPowerLossStep();
}

std::string checkHandOver(const fs::path& root, const PowerLossMoment& moment) {
    std::vector<std::string> allowed{writtenText(kChosen)};
    if (moment.stepsReturned == 0) allowed.push_back(loginText(kBefore));
    if (auto wrong = expectOneOf("auth.json", readFixtureFile(codexHome(root) / "auth.json"), allowed); !wrong.empty())
        return wrong;

    // The next start settles what the journal says, as the controller's
    // recovery does: a handoff cut short of its write keeps the original, a
    // launched one is acknowledged.
    CommandLineSwitching switching(root);
    if (const auto snapshot = switching.switcher->currentAccessHandoffSnapshot()) {
        try {
            if (snapshot->stage == DesktopCurrentAccessSnapshot::Stage::writing) {
                switching.switcher->settleCurrentAccessKeepingOriginal(
                    *snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
            } else if (snapshot->stage == DesktopCurrentAccessSnapshot::Stage::launched) {
                switching.switcher->acknowledgeCurrentAccess(*snapshot, std::nullopt);
            }
        } catch (const std::exception&) {
            // Left for the next handoff, which takes over while "auth.json"
            // holds one of the two logins.
        }
    }
    // The user's next click hands the chosen login over again, and settles.
    try {
        const auto snapshot = switching.handoff(kChosen);
        switching.switcher->acknowledgeCurrentAccess(snapshot, std::nullopt);
    } catch (const std::exception& error) {
        return std::string("the next handoff failed: ") + error.what();
    }
    if (fs::exists(codexHome(root) / ".tessory-switch" / "journal.json")) return "a journal is left after the next handoff";
    return expectOneOf("auth.json after the next handoff", readFixtureFile(codexHome(root) / "auth.json"),
                       {writtenText(kChosen)});
}

} // namespace

std::vector<PowerLossScenario> commandLineHandoffScenarios() {
    return {
        {
            .name = "commandLineHandoff",
            .setup = setupHome,
            .act = handOver,
            .check = checkHandOver,
        },
    };
}

} // namespace tessory::testing
