// The switcher's files in the Codex home: the journal through its stages,
// "previous.auth" and the "auth.json" swap; the next start's recovery must
// leave one whole login and a settled journal. The same for the held-source
// replacement and for the current-access handoff with its artefacts and
// manifest, to the desktop application and to the command line alone.

#include "PowerLossScenario.hpp"
#include "SwitcherScenarioSupport.hpp"

#include "CodexAccounts/host/CodexCommandLineHost.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessJournal.hpp"
#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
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

std::string switchedTextSwitcherScenarios(const std::string& account) {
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
    std::vector<std::string> allowed{switchedTextSwitcherScenarios(kAccounts[1])};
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

// ---- the current-access handoff ----

const std::string kHandoffOperation = "33333333-3333-3333-3333-333333333333";

storage::DesktopCurrentAccessTarget handoffTarget() {
    return storage::DesktopCurrentAccessTarget(
        DesktopLoginGrant::decodeAuth(platform::toBytes(handoffAuthText("acct-new", "rt_target"))),
        kNow - std::chrono::seconds(10));
}

// The host of the handoff: the desktop application whose running copy is a
// file below the scenario's folder (so that it outlives the recorded process),
// or the Codex command line alone, which runs nothing.
enum class HandoffHost { desktopApplication, commandLine };

// A switcher over the Codex home that hands it over to that host.
struct HandingOff {
    platform::ManualTaskRuntime runtime;
    // Only with the desktop application.
    std::shared_ptr<storage::testing::FileBackedAccessHost> desktop;
    std::shared_ptr<storage::DesktopCurrentAccessHost> host;
    std::unique_ptr<DesktopAccountSwitcher> switcher;

    explicit HandingOff(const fs::path& root, HandoffHost kind = HandoffHost::desktopApplication) {
        runtime.clock.setWall(kNow);
        if (kind == HandoffHost::desktopApplication) {
            desktop = std::make_shared<storage::testing::FileBackedAccessHost>(root / "host-state", runtime.clock);
            host = desktop;
        } else {
            app::ChatGPTDesktopProcessOptions options;
            options.home = codexHome(root);
            options.clock = &runtime.clock;
            options.exclusiveInstance = std::make_shared<app::DesktopExclusiveInstance>(root / "host.lock");
            host = std::make_shared<app::CodexCommandLineHost>(options);
        }
        DesktopAccountSwitcher::Configuration configuration;
        configuration.home = codexHome(root);
        configuration.host = host;
        configuration.ownerIdentifier = std::string(DesktopAccountSwitcher::kStableOwner);
        configuration.configurationUserHome = userHome(root);
        configuration.clock = &runtime.clock;
        configuration.hostTeamIdentifier = "TEAM000001";
        switcher = std::make_unique<DesktopAccountSwitcher>(std::move(configuration));
    }

    storage::DesktopCurrentAccessSnapshot handOff() {
        const auto target = handoffTarget();
        const storage::DesktopReplacementOperation operation{
            *platform::Uuid::parse(kHandoffOperation), *platform::Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"),
            target.grant.accountID, target.grant.userID};
        const auto now = runtime.clock.wallNow();
        storage::DesktopCurrentAccessProof proof;
        proof.operationID = operation.id;
        proof.verifiedAt = now;
        proof.validUntil = now + std::chrono::seconds(120);
        proof.accessExpiresAt = now + std::chrono::seconds(3600);
        proof.intentStartedAt = now;
        proof.intentStartedUptime = std::chrono::duration<double>(runtime.clock.uptime()).count();
        const auto admission =
            switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
        std::optional<storage::DesktopCurrentAccessSnapshot> snapshot;
        std::exception_ptr failure;
        auto wrapper = [](platform::Task<storage::DesktopCurrentAccessSnapshot> inner,
                          std::optional<storage::DesktopCurrentAccessSnapshot>& out,
                          std::exception_ptr& error) -> platform::Task<void> {
            try {
                out.emplace(co_await std::move(inner));
            } catch (...) {
                error = std::current_exception();
            }
        };
        const auto handle = platform::spawnDetached(
            runtime.runtime,
            wrapper(switcher->handoffCurrentAccess(
                        operation, target, proof, admission, std::nullopt,
                        [](const std::optional<storage::DesktopCurrentAccessSnapshot>&,
                           storage::DesktopCurrentAccessCheckpoint) {},
                        [](const std::optional<DesktopLoginGrant>&, const std::optional<platform::WallTime>&) {}),
                    snapshot, failure));
        storage::testing::driveUntilFinished(runtime, handle);
        if (failure) std::rethrow_exception(failure);
        return *snapshot;
    }

    std::string targetText() const {
        return platform::toString(handoffTarget().authData(runtime.clock.wallNow(), true));
    }
};

void setupHandoffHomeWith(const fs::path& root, HandoffHost kind) {
    storage::testing::makeDirectory(userHome(root));
    storage::testing::makeDirectory(codexHome(root));
    storage::testing::writeFile(codexHome(root) / "auth.json", handoffAuthText("acct-old", "rt_old"));
    HandingOff handing(root, kind);
    if (handing.desktop) handing.desktop->start();
}

// Step 1: handed off (the journal at "launched"); step 2: acknowledged.
void handOffWith(const fs::path& root, HandoffHost kind) {
    HandingOff handing(root, kind);
    const auto snapshot = handing.handOff();
    markPowerLossStep();
    handing.switcher->acknowledgeCurrentAccess(snapshot);
    markPowerLossStep();
}

std::string checkHandoffWith(const fs::path& root, const PowerLossMoment& moment, HandoffHost kind) {
    HandingOff handing(root, kind);
    const std::string original = handoffAuthText("acct-old", "rt_old");
    const std::string target = handing.targetText();
    std::vector<std::string> allowed{target};
    if (moment.stepsReturned == 0) allowed.push_back(original);
    const auto auth = readFixtureFile(codexHome(root) / "auth.json");
    if (auto wrong = expectOneOf("auth.json", auth, allowed); !wrong.empty()) return wrong;
    // The target in "auth.json" is only ever under a journal that says it
    // may be there; otherwise the next start could not tell it from a
    // foreign login.
    const auto journalPath = codexHome(root) / ".tessory-switch" / "journal.json";
    if (auth == target && auth != original && moment.stepsReturned == 0) {
        if (!fs::exists(journalPath)) return "the target is in auth.json with no journal";
        using Stage = storage::DesktopCurrentAccessSnapshot::Stage;
        const auto stage = storage::CurrentAccessJournal::decode(platform::toBytes(readFixtureFile(journalPath))).stage;
        if (stage != Stage::writing && stage != Stage::written && stage != Stage::launching &&
            stage != Stage::launched && stage != Stage::launchUnknown)
            return "the target is in auth.json under a journal short of writing";
    }

    // The next start settles what the journal holds: the original kept while
    // it was being written, the target acknowledged once launched.
    if (const auto snapshot = handing.switcher->currentAccessHandoffSnapshot()) {
        try {
            if (snapshot->stage == storage::DesktopCurrentAccessSnapshot::Stage::writing) {
                handing.switcher->settleCurrentAccessKeepingOriginal(
                    *snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
            } else if (snapshot->stage == storage::DesktopCurrentAccessSnapshot::Stage::launched) {
                handing.switcher->acknowledgeCurrentAccess(*snapshot);
            }
        } catch (const std::exception&) {
            // Left for the next handoff, which must accept it (below).
        }
    }
    if (auto wrong = expectOneOf("auth.json after the next start", readFixtureFile(codexHome(root) / "auth.json"),
                                 allowed);
        !wrong.empty())
        return wrong;
    if (handing.desktop && !handing.desktop->running()) handing.desktop->start();
    // Whatever was left, the next handoff may start from it.
    try {
        (void)handing.switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
    } catch (const std::exception& error) {
        return std::string("the next handoff is refused: ") + error.what();
    }
    return {};
}

// ---- settling a handoff whose login another program replaced ----

const std::string kForeignLogin = handoffAuthText("acct-third", "rt_third");

// Writes the third login right after the handoff's own write, as the command
// line does once it gets "auth.lock".
class ForeignWriteAfterTheHandoff final : public platform::FaultHandler {
public:
    explicit ForeignWriteAfterTheHandoff(fs::path auth) : auth_(std::move(auth)) {}
    void reached(std::string_view name) override {
        if (name == "switcher.auth.afterWrite") storage::testing::writeFile(auth_, kForeignLogin);
    }

private:
    fs::path auth_;
};

// A handoff over the command-line host that stopped in "writing" with the
// third login in "auth.json".
void setupForeignLoginHome(const fs::path& root) {
    setupHandoffHomeWith(root, HandoffHost::commandLine);
    HandingOff handing(root, HandoffHost::commandLine);
    ForeignWriteAfterTheHandoff foreign(codexHome(root) / "auth.json");
    platform::ScopedFaultHandler installed(foreign);
    try {
        handing.handOff();
    } catch (const storage::DesktopSwitchError&) {
    }
    const auto snapshot = handing.switcher->currentAccessHandoffSnapshot();
    if (!snapshot || snapshot->stage != storage::DesktopCurrentAccessSnapshot::Stage::writing)
        throw std::runtime_error("the handoff did not stop in writing");
}

void settleKeeping(HandingOff& handing) {
    const auto snapshot = handing.switcher->currentAccessHandoffSnapshot();
    if (!snapshot) return;
    handing.switcher->settleCurrentAccessKeepingOriginal(
        *snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
}

void settleForeignLogin(const fs::path& root) {
    HandingOff handing(root, HandoffHost::commandLine);
    settleKeeping(handing);
    markPowerLossStep();
}

std::string checkForeignLoginSettlement(const fs::path& root, const PowerLossMoment& moment) {
    const auto auth = readFixtureFile(codexHome(root) / "auth.json");
    if (auth != kForeignLogin) return "auth.json is not the other program's login";
    const auto journalPath = codexHome(root) / ".tessory-switch" / "journal.json";
    if (moment.stepsReturned > 0 && fs::exists(journalPath)) return "the settled journal is back";
    const auto id = *platform::Uuid::parse(kHandoffOperation);
    const auto folder = codexHome(root) / ".tessory-switch";
    if (readFixtureFile(folder / storage::CurrentAccessNames::original(id)) != handoffAuthText("acct-old", "rt_old"))
        return "the original's protected copy is gone";
    HandingOff handing(root, HandoffHost::commandLine);
    if (readFixtureFile(folder / storage::CurrentAccessNames::target(id)) != handing.targetText())
        return "the target's protected copy is gone";
    // The next start settles what is left, and the next handoff may start.
    try {
        settleKeeping(handing);
    } catch (const std::exception& error) {
        return std::string("the next settlement is refused: ") + error.what();
    }
    if (readFixtureFile(codexHome(root) / "auth.json") != kForeignLogin) return "the settlement changed auth.json";
    try {
        (void)handing.switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
    } catch (const std::exception& error) {
        return std::string("the next handoff is refused: ") + error.what();
    }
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
        {
            .name = "switcherCurrentAccessHandoff",
            .setup = [](const fs::path& root) { setupHandoffHomeWith(root, HandoffHost::desktopApplication); },
            .act = [](const fs::path& root) { handOffWith(root, HandoffHost::desktopApplication); },
            .check = [](const fs::path& root, const PowerLossMoment& moment) {
                return checkHandoffWith(root, moment, HandoffHost::desktopApplication);
            },
        },
        {
            .name = "switcherCommandLineHandoff",
            .setup = [](const fs::path& root) { setupHandoffHomeWith(root, HandoffHost::commandLine); },
            .act = [](const fs::path& root) { handOffWith(root, HandoffHost::commandLine); },
            .check = [](const fs::path& root, const PowerLossMoment& moment) {
                return checkHandoffWith(root, moment, HandoffHost::commandLine);
            },
        },
        {
            .name = "switcherSettlementKeepingAForeignLogin",
            .setup = setupForeignLoginHome,
            .act = settleForeignLogin,
            .check = checkForeignLoginSettlement,
        },
    };
}

} // namespace tessory::testing
