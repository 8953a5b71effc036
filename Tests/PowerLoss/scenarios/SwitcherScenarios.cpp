// The switcher's files in the Codex home: the journal through its stages,
// "previous.auth" and the "auth.json" swap; the next start's recovery must
// leave one whole login and a settled journal.

#include "PowerLossScenario.hpp"
#include "SwitcherScenarioSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using storage::DesktopAccountSwitcher;
using storage::DesktopLoginGrant;
using storage::testing::ChatGptLogin;
using storage::testing::FakeDesktopHost;
using namespace switcher_scenarios;

const char* const kAccounts[] = {"acct-0001", "acct-0002"};


void setupHome(const fs::path& root) { makeHome(root, kAccounts[0]); }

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

// ---- the held-source replacement ----

storage::DesktopReplacementOperation replacementOperation(const std::string& id) {
    return {*platform::Uuid::parse(id), *platform::Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), "acct-new",
            "user-AAAA"};
}

const std::string kFirstReplacement = "11111111-1111-1111-1111-111111111111";
const std::string kSecondReplacement = "22222222-2222-2222-2222-222222222222";

bool heldOnly(const DesktopLoginGrant& grant) { return grant.accountID == "acct-held"; }

DesktopLoginGrant grantOf(const std::string& account, const std::string& refreshToken) {
    ChatGptLogin login;
    login.account = account;
    login.refreshToken = refreshToken;
    login.expiry = storage::testing::secondsSince1970(kNow) + 3600;
    return DesktopLoginGrant::decodeAuth(platform::toBytes(storage::testing::chatgptAuthJson(login).dump(2)));
}

platform::Task<void> replace(DesktopAccountSwitcher& switcher, const std::string& id) {
    return switcher.replaceHeldSource(
        replacementOperation(id), grantOf("acct-new", "rt_candidate"), heldOnly, std::nullopt,
        [](const storage::DesktopReplacementSnapshot&, storage::DesktopReplacementCheckpoint) {},
        [](storage::DesktopReplacementOperation operation) -> platform::Task<DesktopLoginGrant> {
            co_return grantOf(operation.accountID, "rt_qualified");
        });
}

void setupHeldHome(const fs::path& root) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", authText("acct-held"));
}

// Step 1: the replacement launched; step 2: acknowledged (its files removed).
void replaceHeld(const fs::path& root) {
    Switching switching(root);
    storage::testing::runTask(switching.runtime, replace(*switching.switcher, kFirstReplacement));
    markPowerLossStep();
    switching.switcher->acknowledgeHeldReplacement(replacementOperation(kFirstReplacement), std::nullopt,
                                                   [](const storage::DesktopReplacementSnapshot&) {});
    markPowerLossStep();
}

std::string checkReplacement(const fs::path& root, const PowerLossMoment& moment) {
    const auto auth = readFixtureFile(codexHome(root) / "auth.json");
    const auto grant = DesktopLoginGrant::decodeAuth(platform::toBytes(auth));
    const bool held = auth == authText("acct-held");
    const bool qualified = grant.accountID == "acct-new" && grant.refreshToken == "rt_qualified";
    if (!held && !qualified) return "auth.json holds neither the held nor the qualified login";
    if (moment.stepsReturned >= 1 && !qualified) return "a launched replacement was undone";

    // The next start: the application died with the power.
    Switching switching(root);
    switching.host->running = false;
    std::optional<std::string> stage;
    if (fs::exists(codexHome(root) / ".tessory-switch" / "journal.json")) {
        const auto journal = nlohmann::json::parse(readFixtureFile(codexHome(root) / ".tessory-switch" / "journal.json"));
        if (journal.contains("mode")) stage = journal["stage"];
    }
    if (stage == "launching" || stage == "launched") {
        switching.switcher->acknowledgeHeldReplacement(replacementOperation(kFirstReplacement), std::nullopt,
                                                       [](const storage::DesktopReplacementSnapshot&) {});
    } else if (held) {
        // A new replacement takes over whatever was left, or starts afresh.
        storage::testing::runTask(switching.runtime, replace(*switching.switcher, kSecondReplacement));
    }
    // The qualified login under a journal short of "launching" is what a
    // killed process leaves too; the replacement's own crash sweep holds it to
    // the same promise (a whole login, held or qualified), checked above.
    return {};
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
        {
            .name = "switcherHeldSourceReplacement",
            .setup = setupHeldHome,
            .act = replaceHeld,
            .check = checkReplacement,
        },
    };
}

} // namespace tessory::testing
