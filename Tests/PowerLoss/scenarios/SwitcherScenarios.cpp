// The switcher's files in the Codex home: the journal through its stages,
// "previous.auth" and the "auth.json" swap; the next start's recovery must
// leave one whole login and a settled journal.

#include "PowerLossScenario.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using storage::DesktopAccountSwitcher;
using storage::DesktopLoginGrant;
using storage::testing::ChatGptLogin;
using storage::testing::FakeDesktopHost;

const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)};
const char* const kAccounts[] = {"acct-0001", "acct-0002"};

fs::path userHome(const fs::path& root) { return root / "home"; }
fs::path codexHome(const fs::path& root) { return userHome(root) / ".codex"; }

std::string authText(const std::string& account) {
    ChatGptLogin login;
    login.account = account;
    login.refreshToken = "rt_" + account;
    login.expiry = storage::testing::secondsSince1970(kNow) + 3600;
    return storage::testing::chatgptAuthJson(login).dump(2);
}

struct Switching {
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<FakeDesktopHost> host = std::make_shared<FakeDesktopHost>();
    std::unique_ptr<DesktopAccountSwitcher> switcher;

    explicit Switching(const fs::path& root) {
        runtime.clock.setWall(kNow);
        host->running = true;
        DesktopAccountSwitcher::Configuration configuration;
        configuration.home = codexHome(root);
        configuration.host = host;
        configuration.ownerIdentifier = std::string(DesktopAccountSwitcher::kStableOwner);
        configuration.configurationUserHome = userHome(root);
        configuration.clock = &runtime.clock;
        switcher = std::make_unique<DesktopAccountSwitcher>(std::move(configuration));
    }
};

bool neverHeld(const DesktopLoginGrant&) { return false; }

void setupHome(const fs::path& root) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", authText(kAccounts[0]));
}

std::string switchedText(const std::string& account) {
    return platform::toString(
        DesktopLoginGrant::decodeAuth(platform::toBytes(authText(account))).authData(kNow, true));
}

// Step 1: switched to the second account (the journal left at "launched", to
// be settled by the ordinary finalization).
void switchOnce(const fs::path& root) {
    Switching switching(root);
    storage::testing::runTask(
        switching.runtime,
        switching.switcher->switchAccount(DesktopLoginGrant::decodeAuth(platform::toBytes(authText(kAccounts[1]))),
                                          false, nullptr, neverHeld, [](const DesktopLoginGrant&) {}));
    markPowerLossStep();
}

std::string checkSwitch(const fs::path& root, const PowerLossMoment& moment) {
    Switching switching(root);
    // The next start: a journal not yet settled is recovered; a refusal may ask
    // for one more try, never for more.
    std::string refusals;
    for (int attempt = 0; attempt < 2 && switching.switcher->hasRecovery() && !switching.switcher->settledOutcome();
         ++attempt) {
        try {
            (void)storage::testing::runTask(switching.runtime, switching.switcher->recover(neverHeld, std::nullopt));
        } catch (const std::exception& error) {
            refusals += std::string(refusals.empty() ? "" : "; ") + error.what();
        }
    }
    if (switching.switcher->hasRecovery() && !switching.switcher->settledOutcome()) {
        return "recovery does not settle the journal: " + refusals;
    }
    std::vector<std::string> allowed{switchedText(kAccounts[1])};
    if (moment.stepsReturned == 0) allowed.push_back(authText(kAccounts[0]));
    return expectOneOf("auth.json", readFixtureFile(codexHome(root) / "auth.json"), allowed);
}

} // namespace

std::vector<PowerLossScenario> switcherScenarios() {
    return {
        {
            .name = "switcherJournalAndAuthSwap",
            .setup = setupHome,
            .act = switchOnce,
            .check = checkSwitch,
        },
    };
}

} // namespace tessory::testing
