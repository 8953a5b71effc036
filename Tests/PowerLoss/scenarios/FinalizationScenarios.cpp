// The switcher's closing of a finished ordinary switch (the finalization
// marker and its witness, then the switch's files removed) and the forgetting
// of a saved account under its deletion journal. The next start must finish
// either, leave the login in "auth.json" untouched and nothing to recover.

#include "PowerLossScenario.hpp"
#include "SwitcherScenarioSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherArtifactFixtures.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <memory>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using storage::DesktopAccountSwitcher;
using storage::DesktopLoginGrant;
using storage::testing::ChatGptLogin;
using storage::testing::FakeDesktopHost;
using namespace switcher_scenarios;
using RecoveryOutcome = DesktopAccountSwitcher::RecoveryOutcome;

fs::path journalFolder(const fs::path& root) { return codexHome(root) / ".tessory-switch"; }

std::string switchedText(const fs::path& root) { return readFixtureFile(codexHome(root) / "auth.json"); }

// ---- the closing of a finished switch ----

const platform::Uuid kNonce = *platform::Uuid::parse("0E1F2A3B-4C5D-4E6F-8091-A2B3C4D5E6F7");
// Fixed, like the nonce above, so that the settlement built before the power loss and the one
// built again by the check carry the same witness values.
const platform::Uuid kBinding = *platform::Uuid::parse("11111111-2222-4333-8444-555555555555");

// Builds a settlement with the same values on each call, so closeSwitch and checkClosing can both
// present it for the one switch. The four callbacks do nothing, so they add no writes of their own
// to those of the switcher.
DesktopAccountSwitcher::OrdinarySettlement settlement() {
    DesktopAccountSwitcher::OrdinarySettlement settlement;
    settlement.validate = [](DesktopAccountSwitcher::OrdinarySettlementCheckpoint) {};
    settlement.commitOwnership = [] {};
    settlement.finalizePending = [] {};
    settlement.finishMetadata = [] {};
    storage::DesktopOrdinaryPoolWitness pool;
    pool.accountID = "acct-new";
    pool.userID = "user-AAAA";
    // Derived from the same account and user as the two fields above; change all three together.
    pool.seatID = storage::DesktopOrdinaryPoolWitness::seatIDFor("acct-new", "user-AAAA");
    pool.bindingID = kBinding;
    pool.nonce = kNonce;
    pool.protectedValueDigest = std::string(64, 'a');
    settlement.poolWitness = pool;
    return settlement;
}

// Used when the journal is already gone and only the finalization is left. It names no account or
// nonce: those come from the witness passed beside it.
DesktopAccountSwitcher::OrdinaryCompletion completion() {
    DesktopAccountSwitcher::OrdinaryCompletion completion;
    completion.validatePool = [] {};
    completion.finalizePending = [] {};
    completion.finishMetadata = [] {};
    return completion;
}

// The switch itself is the baseline: the closing is what is recorded.
void setupFinishedSwitch(const fs::path& root) {
    // The switch goes from acct-old to acct-new, the account settlement() names; the two must
    // agree.
    makeHome(root, "acct-old");
    Switching switching(root);
    storage::testing::runTask(
        switching.runtime,
        switching.switcher->switchAccount(DesktopLoginGrant::decodeAuth(platform::toBytes(authText("acct-new"))),
                                          false, nullptr, neverHeld, [](const DesktopLoginGrant&) {}));
    // The login text as the switcher left it is copied beside root, not into it. The check
    // compares with this copy and so needs no assumption about how the switcher writes
    // "auth.json".
    writeFixtureFile(root.parent_path() / "switched.auth", switchedText(root));
}

// A new switcher is built here, so the closing works from what the switch left on disk and not
// from the memory of the object that made it. There is one step: none has returned during the
// acknowledgement, one has after it.
void closeSwitch(const fs::path& root) {
    Switching switching(root);
    switching.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement());
    markPowerLossStep();
}

// True when none of the four names exists, which also holds when the folder itself is missing.
bool closed(const fs::path& root) {
    for (const char* name : {"journal.json", "previous.auth", "ordinary-finalization.json",
                             "ordinary-finalization.required"}) {
        if (fs::exists(journalFolder(root) / name)) return false;
    }
    return true;
}

// The moment is not looked at, because the check drives the closing to its end itself and the end
// state is the same for every moment. With the journal still there, the whole acknowledgement is
// repeated; with only the witness left, the finalization alone is finished; with neither, nothing
// is called and the files must already be gone.
std::string checkClosing(const fs::path& root, const PowerLossMoment&) {
    const std::string switched = readFixtureFile(root.parent_path() / "switched.auth");
    Switching restarted(root);
    const auto snapshot = restarted.switcher->ordinaryFinalizationWitness();
    // The journal is asked for first: while it exists the full settlement is due, even if a
    // witness can be read as well.
    if (fs::exists(journalFolder(root) / "journal.json")) {
        restarted.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement());
    } else if (snapshot) {
        // The witness read back from disk is handed in, not one built here, so this path depends
        // on what the closing stored before the power loss.
        restarted.switcher->finishOrdinaryFinalization(snapshot->witness, completion());
    }
    if (!closed(root)) return "the closing is not finished";
    if (restarted.switcher->hasRecovery()) return "something is left to recover";
    if (switchedText(root) != switched) return "auth.json changed";
    // closed() knows only four fixed names, so leftovers under other names are looked for here.
    // The iterator throws if the folder does not exist, so the closing must leave the folder in
    // place.
    for (const auto& entry : fs::directory_iterator(journalFolder(root))) {
        if (entry.path().filename().string().starts_with(".tessory-")) return "a temporary file is left";
    }
    return {};
}

// ---- forgetting a saved account ----

struct ForgetNames {
    // The common stem of the ".json", ".auth" and ".target" files. Its UUID is the first one of
    // the operation in setupRetained and must stay equal to it.
    std::string base = "retained-A0000000-0000-4000-8000-000000000001";
    std::string foreignTarget;
};

// Setup and check both call this and get the same names, since the foreign name is computed from a
// fixed UUID.
ForgetNames forgetNames() {
    ForgetNames names;
    names.foreignTarget =
        storage::CurrentAccessNames::original(*platform::Uuid::parse("B0000000-0000-4000-8000-000000000003"));
    return names;
}

// A retained replacement of the account being forgotten, the qualified login
// of another account, and a retained login of a third that a foreign owner's
// record claims.
void setupRetained(const fs::path& root) {
    makeHome(root, "acct-current");
    // No switch runs in this scenario, so the folder is made by hand before the files are written
    // into it.
    storage::testing::makeDirectory(journalFolder(root));
    const auto names = forgetNames();
    const auto path = [&](const std::string& name) { return journalFolder(root) / name; };
    // The account and user given here are the pair that forget() passes; with another pair the
    // call would not concern these files.
    storage::DesktopReplacementOperation operation{*platform::Uuid::parse("A0000000-0000-4000-8000-000000000001"),
                                                   *platform::Uuid::parse("A0000000-0000-4000-8000-000000000002"),
                                                   "acct-gone", "user-AAAA"};
    DesktopAccountSwitcher::ReplacementJournal journal;
    journal.owner = "tessory.mac.stable";
    journal.operation = operation;
    // The digest comes from writing the file, so both login files are written before the journal
    // that records their digests is encoded.
    journal.originalDigest = storage::testing::writePrivate(path(names.base + ".auth"), authText("acct-gone"));
    journal.qualifiedAuthDigest = storage::testing::writePrivate(path(names.base + ".target"), authText("acct-other"));
    journal.configurationGeneration = std::string(64, 'c');
    journal.stage = storage::DesktopReplacementSnapshot::Stage::launched;
    storage::testing::writePrivate(path(names.base + ".json"), platform::toString(journal.encode()));
    storage::RetainedArtifactOwnership foreign;
    // An owner other than the journal's above, which is what makes the third login foreign to the
    // switcher under test.
    foreign.owner = "tessory.mac.other";
    foreign.artifactName = names.foreignTarget;
    foreign.artifactDigest = storage::testing::writePrivate(path(names.foreignTarget), authText("acct-third"));
    storage::testing::writePrivate(path("owned-00000000-0000-4000-8000-000000000004.json"),
                                   platform::toString(foreign.encode()));
}

void forget(const fs::path& root) {
    Switching switching(root);
    switching.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
    markPowerLossStep();
}

std::string checkForgotten(const fs::path& root, const PowerLossMoment& moment) {
    const auto names = forgetNames();
    const auto exists = [&](const std::string& name) { return fs::exists(journalFolder(root) / name); };
    // Once the call has returned, neither the record nor the login may be there. The ".target"
    // file is left out because it holds the login of acct-other.
    if (moment.stepsReturned >= 1 && (exists(names.base + ".json") || exists(names.base + ".auth"))) {
        return "a forgotten account's login came back";
    }
    // With the call still in flight, both files present means not begun and both absent means
    // removed. One without the other, such as ".auth" left after ".json" is gone, is accepted only
    // while the deletion journal exists to tell the next call what to finish. This is read before
    // a new switcher is built, so it judges the folder as the power loss left it.
    if (!exists("account-deletion.json") && !moment.stepsReturned && exists(names.base + ".json") !=
                                                                          exists(names.base + ".auth")) {
        return "the account's files are half removed without a deletion journal";
    }
    // The next call for the account finishes what was left.
    Switching restarted(root);
    // Called at every moment, even when the account is already gone, so forgetting must also
    // succeed with nothing left to remove.
    restarted.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
    if (exists(names.base + ".json") || exists(names.base + ".auth") || exists("account-deletion.json")) {
        return "forgetting did not finish";
    }
    // This file shares its stem with the forgotten account's files, so a removal that went by the
    // stem alone would be caught here.
    if (readFixtureFile(journalFolder(root) / (names.base + ".target")) != authText("acct-other")) {
        return "another account's login was changed";
    }
    if (!exists(names.foreignTarget)) return "a foreign owner's login was removed";
    if (readFixtureFile(codexHome(root) / "auth.json") != authText("acct-current")) return "auth.json changed";
    return {};
}

} // namespace

std::vector<PowerLossScenario> finalizationScenarios() {
    return {
        {
            .name = "switcherOrdinaryFinalization",
            .setup = setupFinishedSwitch,
            .act = closeSwitch,
            .check = checkClosing,
        },
        {
            .name = "switcherForgetAccount",
            .setup = setupRetained,
            .act = forget,
            .check = checkForgotten,
        },
    };
}

} // namespace tessory::testing
