// Closing a finished ordinary switch: the order of the caller's steps and the
// files on disk, refusals before anything is written, a closing interrupted
// at any step (and killed at every fault point, inside the private write
// too) completed by the next start, and the inspection of a pending closing.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherArtifactFixtures.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace tessory::storage {
namespace {

using namespace testing;
using DesktopOrdinaryFinalizationCode = DesktopSwitchError::Case;
using Checkpoint = DesktopAccountSwitcher::OrdinarySettlementCheckpoint;
using RecoveryOutcome = DesktopAccountSwitcher::RecoveryOutcome;

// Counts whole lines, so "validate" would not match "validate0".
std::ptrdiff_t countOf(const std::vector<std::string>& lines, const std::string& name) {
    return std::count(lines.begin(), lines.end(), name);
}

// Fixed values, so that two runs with the same account build equal pool witnesses. A test that
// needs a disagreement puts in a random nonce.
const platform::Uuid kNonce = *platform::Uuid::parse("0E1F2A3B-4C5D-4E6F-8091-A2B3C4D5E6F7");
const platform::Uuid kBinding = *platform::Uuid::parse("11111111-2222-4333-8444-555555555555");

// The seat ID is derived from account and user together, so it has to be computed again whenever
// either changes; calling this with other arguments does that.
DesktopOrdinaryPoolWitness poolFor(const std::string& account, const std::string& user = "user-AAAA") {
    DesktopOrdinaryPoolWitness pool;
    pool.accountID = account;
    pool.userID = user;
    pool.seatID = DesktopOrdinaryPoolWitness::seatIDFor(account, user);
    pool.bindingID = kBinding;
    pool.nonce = kNonce;
    pool.protectedValueDigest = std::string(64, 'a');
    return pool;
}

// The account controller's side: every step appends its name to a log file,
// so that what ran survives a killed process.
struct ControllerLog {
    std::filesystem::path file;

    // The stream lives for this one statement, so the line is handed to the system and the file
    // closed before the step returns. A process killed right after the step therefore still leaves
    // its line.
    void append(const std::string& step) const {
        std::ofstream(file, std::ios::app) << step << '\n';
    }
    // Gives an empty list when no step has run, since the file does not exist until the first
    // append.
    std::vector<std::string> steps() const {
        std::vector<std::string> lines;
        std::ifstream stream(file);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }
    // The callbacks of a full closing. They hold a pointer to this log, which must outlive the
    // settlement. Checkpoints are logged by number, so the one right after the ownership commit
    // reads "validate1". Tests replace single callbacks to stop the closing or to look at the disk
    // in the middle of it.
    DesktopAccountSwitcher::OrdinarySettlement settlement(const std::string& account = "acct-new") const {
        DesktopAccountSwitcher::OrdinarySettlement settlement;
        settlement.validate = [this](Checkpoint point) { append("validate" + std::to_string(static_cast<int>(point))); };
        settlement.commitOwnership = [this] { append("commit"); };
        settlement.finalizePending = [this] { append("pending"); };
        settlement.finishMetadata = [this] { append("metadata"); };
        settlement.poolWitness = poolFor(account);
        return settlement;
    }
    // The callbacks for finishing a closing from its witness. There is no commit among them,
    // because by the time the journal is gone the ownership has been committed.
    DesktopAccountSwitcher::OrdinaryCompletion completion() const {
        DesktopAccountSwitcher::OrdinaryCompletion completion;
        completion.validatePool = [this] { append("pool"); };
        completion.finalizePending = [this] { append("pending"); };
        completion.finishMetadata = [this] { append("metadata"); };
        return completion;
    }
};

// Starts each test where a closing starts: the switch from "acct-old" to "acct-new" has run to its
// end, while its journal and the backup of the old login are still on disk.
struct FinalizationFixture {
    FinalizationFixture() {
        // The old login must exist before the switch; it is the original that "previous.auth" then
        // holds.
        fixture.writeAuth("acct-old");
        runTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new")));
        newText = *fixture.read(fixture.auth());
    }
    std::filesystem::path path(const std::string& name) const { return fixture.journalDirectory() / name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // Nothing of the switch or its closing is left.
    bool closed() const {
        // Looks at the journal, the backup, the witness and the marker. Other entries, such as the
        // records of handoffs, do not count.
        return !exists("journal.json") && !exists("previous.auth") && !exists("ordinary-finalization.json") &&
            !exists("ordinary-finalization.required");
    }

    SwitcherFixture fixture;
    // Built from the sandbox path, so it has to be declared after the fixture. The log lies
    // outside the journal directory, whose entries the tests inspect.
    ControllerLog log{fixture.sandbox.folder.path() / "controller.log"};
    // The login as the switch left it; a closing must not change it.
    std::string newText;
};

TEST(DesktopOrdinaryFinalizationTests, ClosesACompletedSwitchInOrder) {
    FinalizationFixture closing;
    auto settlement = closing.log.settlement();
    bool filesDuringPending = false;
    // Looks at the disk from inside the pending step. Witness and marker must both be there while
    // the journal still is, so that a stop from here on leaves the next start something to work
    // from.
    settlement.finalizePending = [&] {
        closing.log.append("pending");
        filesDuringPending = closing.exists("ordinary-finalization.json") &&
            closing.exists("ordinary-finalization.required") && closing.exists("journal.json");
    };
    closing.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
    EXPECT_TRUE(filesDuringPending);
    // The commit comes before anything is written and the metadata step after the journal is
    // removed, with a checkpoint before the first step and after each one.
    EXPECT_EQ(closing.log.steps(), (std::vector<std::string>{"validate0", "commit", "validate1", "pending", "validate2",
                                                             "metadata", "validate3"}));
    EXPECT_TRUE(closing.closed());
    EXPECT_EQ(closing.fixture.read(closing.fixture.auth()), closing.newText);
    // No witness may remain, or the next inspection would report a closing that is already done.
    EXPECT_FALSE(closing.fixture.switcher->ordinaryFinalizationWitness());
    EXPECT_FALSE(closing.fixture.switcher->isBusy());
}

// Each case spoils one precondition of a finished switch and expects the journal and any earlier
// witness to stay as they were.
TEST(DesktopOrdinaryFinalizationTests, RefusesBeforeWritingAnything) {
    struct Case {
        std::string name;
        RecoveryOutcome outcome;
        std::function<void(FinalizationFixture&)> arrange;
        DesktopOrdinaryFinalizationCode expected;
    };
    const std::vector<Case> cases{
        {"restored over a launched journal", RecoveryOutcome::restored, [](FinalizationFixture&) {},
         DesktopOrdinaryFinalizationCode::recoveryRequired},
        {"a backup that is not the original", RecoveryOutcome::completed,
         [](FinalizationFixture& c) { writePrivate(c.path("previous.auth"), "other"); }, DesktopOrdinaryFinalizationCode::conflict},
        {"a rewritten login", RecoveryOutcome::completed,
         [](FinalizationFixture& c) { c.fixture.writeAuth("acct-intruder"); }, DesktopOrdinaryFinalizationCode::conflict},
        {"a pending forgetting", RecoveryOutcome::completed,
         [](FinalizationFixture& c) { writePrivate(c.path("account-deletion.json"), "{}"); }, DesktopOrdinaryFinalizationCode::recoveryRequired},
        {"a witness of another pool state", RecoveryOutcome::completed,
         [](FinalizationFixture& c) {
             auto settlement = c.log.settlement();
             settlement.validate = [](Checkpoint point) {
                 // At this checkpoint witness and marker are written and the journal is still
                 // there, so the throw leaves all three on disk.
                 if (point == Checkpoint::afterPendingFinalization) throw std::runtime_error("stop");
             };
             EXPECT_THROW(c.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement),
                          std::runtime_error);
             // The marker carries the nonce too; with it gone, the witness is the only file left
             // from the earlier pool state.
             std::filesystem::remove(c.path("ordinary-finalization.required"));
             // The next run brings another nonce.
         },
         DesktopOrdinaryFinalizationCode::conflict},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FinalizationFixture closing;
        entry.arrange(closing);
        // This is nullopt in every case but the last. The comparison afterwards therefore covers
        // both rules: no new witness is written, and an existing one is not rewritten.
        const auto witnessBefore = closing.fixture.read(closing.path("ordinary-finalization.json"));
        auto settlement = closing.log.settlement();
        // Matters for the last case, where the witness on disk holds kNonce and the rebuilt one
        // does not. The other cases have no earlier witness to differ from.
        settlement.poolWitness->nonce = platform::Uuid::random();
        EXPECT_EQ(switchErrorOf([&] {
                      closing.fixture.switcher->acknowledgeOrdinaryOutcome(entry.outcome, settlement);
                  }),
                  entry.expected);
        EXPECT_TRUE(closing.exists("journal.json"));
        EXPECT_EQ(closing.fixture.read(closing.path("ordinary-finalization.json")), witnessBefore);
        // A refusal has to give up the busy state as well, or the same switcher would still count
        // as occupied.
        EXPECT_FALSE(closing.fixture.switcher->isBusy());
    }
}

// The journal's stage must be the outcome's, and the login must be the one
// the outcome expects: a restored switch without an original expects no login
// file at all.
TEST(DesktopOrdinaryFinalizationTests, TheJournalStageAndTheExpectedLoginDecide) {
    // Changes the journal as parsed JSON and writes it back with mode 0600. The guarded read
    // refuses other modes, which would hide the refusal a case is after.
    const auto rewriteJournal = [](FinalizationFixture& c, const std::function<void(nlohmann::json&)>& edit) {
        auto journal = nlohmann::json::parse(*c.fixture.read(c.path("journal.json")));
        edit(journal);
        std::filesystem::remove(c.path("journal.json"));
        writePrivate(c.path("journal.json"), journal.dump());
    };
    // A restored switch whose login had no file before it: no original, no backup.
    const auto restoredWithoutOriginal = [&](FinalizationFixture& c) {
        // The original's digest can stand under either key, so both are erased. The backup goes
        // too, since a switch without an original has nothing to back up.
        rewriteJournal(c, [](nlohmann::json& journal) {
            journal["stage"] = "recovered";
            journal.erase("original");
            journal.erase("stableOriginal");
        });
        std::filesystem::remove(c.path("previous.auth"));
    };
    struct Case {
        std::string name;
        RecoveryOutcome outcome;
        std::function<void(FinalizationFixture&)> arrange;
        // Holds nullopt where the closing is expected to succeed.
        std::optional<DesktopOrdinaryFinalizationCode> expected;
    };
    const std::vector<Case> cases{
        {"completed over a written journal", RecoveryOutcome::completed,
         [&](FinalizationFixture& c) { rewriteJournal(c, [](nlohmann::json& j) { j["stage"] = "written"; }); },
         DesktopOrdinaryFinalizationCode::recoveryRequired},
        {"completed over a recovered journal", RecoveryOutcome::completed,
         [&](FinalizationFixture& c) { rewriteJournal(c, [](nlohmann::json& j) { j["stage"] = "recovered"; }); },
         DesktopOrdinaryFinalizationCode::recoveryRequired},
        {"a journal with a key of no switch", RecoveryOutcome::completed,
         [&](FinalizationFixture& c) { rewriteJournal(c, [](nlohmann::json& j) { j["extra"] = true; }); },
         DesktopOrdinaryFinalizationCode::recoveryRequired},
        {"a journal of another owner", RecoveryOutcome::completed,
         [&](FinalizationFixture& c) {
             // Another owner keeps its digests under the plain keys.
             rewriteJournal(c, [](nlohmann::json& j) {
                 // Moving the digests along with the owner keeps the journal in a form that can be
                 // read. The owner is then the only mismatch, and the answer is conflict instead
                 // of the recoveryRequired that the unknown key above gets.
                 j["ownerIdentifier"] = "tessory.mac.other";
                 j["original"] = j["stableOriginal"];
                 j["proposed"] = j["stableProposed"];
                 j.erase("stableOriginal");
                 j.erase("stableProposed");
             });
         },
         DesktopOrdinaryFinalizationCode::conflict},
        {"restored without an original while a login file exists", RecoveryOutcome::restored,
         restoredWithoutOriginal, DesktopOrdinaryFinalizationCode::conflict},
        {"restored without an original and without a login file", RecoveryOutcome::restored,
         [&](FinalizationFixture& c) {
             // The same arrangement as the case before, now without the login file. That is
             // exactly what a restored switch without an original expects, so this one closes.
             restoredWithoutOriginal(c);
             std::filesystem::remove(c.fixture.auth());
         },
         std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FinalizationFixture closing;
        entry.arrange(closing);
        // Read after the case has edited the journal, so the later comparison is with the edited
        // text.
        const auto journalBefore = closing.fixture.read(closing.path("journal.json"));
        const auto acknowledge = [&] {
            closing.fixture.switcher->acknowledgeOrdinaryOutcome(entry.outcome, closing.log.settlement());
        };
        if (!entry.expected) {
            EXPECT_NO_THROW(acknowledge());
            EXPECT_TRUE(closing.closed());
            // Closing must not bring a login file into being where the outcome expects none.
            EXPECT_FALSE(std::filesystem::exists(closing.fixture.auth()));
            continue;
        }
        EXPECT_EQ(switchErrorOf(acknowledge), *entry.expected);
        EXPECT_FALSE(closing.fixture.switcher->isBusy());
        EXPECT_EQ(closing.fixture.read(closing.path("journal.json")), journalBefore);
        EXPECT_FALSE(closing.exists("ordinary-finalization.json"));
        EXPECT_FALSE(closing.exists("ordinary-finalization.required"));
        // An empty log means the refusal came even before the first checkpoint, so the controller
        // has nothing to undo.
        EXPECT_TRUE(closing.log.steps().empty());
    }
}

// A witness an earlier run left that equals the rebuilt one is kept; only the
// missing marker is written.
TEST(DesktopOrdinaryFinalizationTests, AnEqualWitnessIsReusedAndOnlyTheMarkerWritten) {
    FinalizationFixture closing;
    auto settlement = closing.log.settlement();
    // Stops the first run with witness and marker written and the journal still in place. Only the
    // marker is then removed, which leaves the state of a run that stopped between the two writes.
    settlement.validate = [](Checkpoint point) {
        if (point == Checkpoint::afterPendingFinalization) throw std::runtime_error("stop");
    };
    EXPECT_THROW(closing.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement),
                 std::runtime_error);
    std::filesystem::remove(closing.path("ordinary-finalization.required"));
    struct stat before {};
    ASSERT_EQ(::lstat(closing.path("ordinary-finalization.json").c_str(), &before), 0);

    std::optional<std::string> witnessDuringPending;
    bool markerDuringPending = false;
    // The new settlement carries the same fixed nonce and binding, which is why the rebuilt
    // witness equals the one on disk.
    settlement = closing.log.settlement();
    settlement.finalizePending = [&] {
        struct stat during {};
        // An equal witness written again would have the same bytes, so its contents cannot show
        // whether it was kept. The inode number can: a file newly written and renamed into place
        // would have another one. The text is stored only if the number is unchanged.
        if (::lstat(closing.path("ordinary-finalization.json").c_str(), &during) == 0 && during.st_ino == before.st_ino)
            witnessDuringPending = closing.fixture.read(closing.path("ordinary-finalization.json"));
        markerDuringPending = closing.exists("ordinary-finalization.required");
    };
    closing.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
    EXPECT_TRUE(witnessDuringPending);
    EXPECT_TRUE(markerDuringPending);
    EXPECT_TRUE(closing.closed());
}

// The changes hit three different things a closing relies on: the journal directory, the login and
// the configuration. Each must be noticed after the pending step and before the journal is
// removed.
TEST(DesktopOrdinaryFinalizationTests, AChangeBetweenStepsLeavesTheClosingPending) {
    const std::vector<std::pair<std::string, std::function<void(FinalizationFixture&)>>> changes{
        {"journal directory mode", [](FinalizationFixture& c) { setMode(c.fixture.journalDirectory(), 0711); }},
        {"login rewritten", [](FinalizationFixture& c) { c.fixture.writeAuth("acct-intruder"); }},
        {"configuration edited",
         [](FinalizationFixture& c) { writeFile(c.fixture.sandbox.codex / "config.toml", "model = \"x\"\n"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        FinalizationFixture closing;
        auto settlement = closing.log.settlement();
        // The change is made inside the pending step, when witness and marker are already on disk.
        // It is captured by copy under its own name because it comes from a structured binding.
        settlement.finalizePending = [&, change = change] { change(closing); };
        EXPECT_EQ(switchErrorOf([&] {
                      closing.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
                  }),
                  DesktopOrdinaryFinalizationCode::conflict);
        // The closing stops with the journal still there, so nothing needed for a later decision
        // has been lost.
        EXPECT_TRUE(closing.exists("ordinary-finalization.json"));
        EXPECT_TRUE(closing.exists("journal.json"));
    }
}

TEST(DesktopOrdinaryFinalizationTests, AnInterruptedClosingIsCompletedFromItsWitness) {
    FinalizationFixture closing;
    auto& switcher = *closing.fixture.switcher;
    // Stopped at the first checkpoint after the commit: nothing written yet,
    // the next run commits again.
    auto settlement = closing.log.settlement();
    // Replaces the logging callback, so the log has no "validate" lines from this run, while the
    // commit before it is still recorded.
    settlement.validate = [&](Checkpoint point) {
        if (point == Checkpoint::afterOwnershipCommit) throw std::runtime_error("controller refused");
    };
    EXPECT_THROW(switcher.acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement), std::runtime_error);
    EXPECT_FALSE(closing.exists("ordinary-finalization.json"));
    EXPECT_TRUE(closing.exists("previous.auth"));

    // Stopped after the journal was removed: the witness says so.
    settlement = closing.log.settlement();
    // The metadata step follows the removal of backup and journal and precedes that of marker and
    // witness, so throwing here leaves only the last two files.
    settlement.finishMetadata = [] { throw std::runtime_error("controller refused"); };
    EXPECT_THROW(switcher.acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement), std::runtime_error);
    // One commit from the run stopped at the checkpoint and one from this run. The controller's
    // commit therefore has to bear being repeated.
    EXPECT_EQ(countOf(closing.log.steps(), "commit"), 2);
    const auto snapshot = switcher.ordinaryFinalizationWitness();
    ASSERT_TRUE(snapshot);
    // With the journal gone, the witness is the only way to finish, which is what separates this
    // state from one that is closed from the start again.
    EXPECT_FALSE(snapshot->nativeJournalPresent);
    EXPECT_EQ(snapshot->witness.pool, poolFor("acct-new"));
    // A plain acknowledgement is refused as well while a closing is pending; it does not finish
    // one.
    EXPECT_EQ(switchErrorOf([&] { switcher.acknowledgeOutcome(); }), DesktopOrdinaryFinalizationCode::recoveryRequired);

    // The removal witness answers for the account of the pool state only.
    EXPECT_EQ(switcher.ordinaryRemovalWitness("acct-new", "user-AAAA"),
              (DesktopOrdinaryRemovalWitness{kBinding, kNonce}));
    // Account and user must both match: the right account with another user gets no answer.
    EXPECT_FALSE(switcher.ordinaryRemovalWitness("acct-new", "user-BBBB"));

    // A witness that no longer matches the disk is refused before any step.
    auto stale = snapshot->witness;
    // One changed field is enough. The caller has to hand back the witness just as the inspection
    // returned it.
    stale.source.outcome = "restored";
    EXPECT_EQ(switchErrorOf([&] { switcher.finishOrdinaryFinalization(stale, closing.log.completion()); }),
              DesktopOrdinaryFinalizationCode::conflict);
    // Marker gone first (a completion stopped after its removal): it completes.
    std::filesystem::remove(closing.path("ordinary-finalization.required"));
    // The witness alone still answers, so the account's binding and nonce stay known until the
    // last file is removed.
    EXPECT_EQ(switcher.ordinaryRemovalWitness("acct-new", "user-AAAA"),
              (DesktopOrdinaryRemovalWitness{kBinding, kNonce}));
    // Finishes from the witness without a further ownership commit.
    switcher.finishOrdinaryFinalization(snapshot->witness, closing.log.completion());
    EXPECT_TRUE(closing.closed());
    EXPECT_FALSE(switcher.ordinaryFinalizationWitness());
    EXPECT_EQ(closing.fixture.read(closing.fixture.auth()), closing.newText);
}

// What the inspection and the completion make of the files a stopped closing
// left: a journal still there is no completion's to finish, a marker without
// its witness is a recovery (but still names its account), and a closing
// without pool state names no account.
TEST(DesktopOrdinaryFinalizationTests, APendingClosingIsCompletedOnlyAsItsFilesAllow) {
    {
        SwitcherFixture untouched;
        EXPECT_FALSE(untouched.switcher->ordinaryFinalizationWitness());
        EXPECT_FALSE(untouched.switcher->ordinaryRemovalWitness("acct-new", "user-AAAA"));
        // Asking about a pending closing must not create the journal directory as a side effect.
        EXPECT_FALSE(std::filesystem::exists(untouched.journalDirectory()));
    }

    FinalizationFixture closing;
    auto& switcher = *closing.fixture.switcher;
    auto settlement = closing.log.settlement();
    // Leaves the journal, the witness and the marker on disk together.
    settlement.validate = [](Checkpoint point) {
        if (point == Checkpoint::afterPendingFinalization) throw std::runtime_error("stop");
    };
    EXPECT_THROW(switcher.acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement), std::runtime_error);
    const auto snapshot = switcher.ordinaryFinalizationWitness();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->nativeJournalPresent);
    // Taken before the attempt, so the comparison shows that not even the completion's first step,
    // "pool", ran.
    const auto stepsBefore = closing.log.steps();
    // While the journal is present the closing has to be acknowledged again in full; finishing
    // from the witness is refused.
    EXPECT_EQ(switchErrorOf([&] { switcher.finishOrdinaryFinalization(snapshot->witness, closing.log.completion()); }),
              DesktopOrdinaryFinalizationCode::conflict);
    EXPECT_EQ(closing.log.steps(), stepsBefore);
    EXPECT_TRUE(closing.exists("ordinary-finalization.required"));
    EXPECT_FALSE(switcher.isBusy());

    std::filesystem::remove(closing.path("ordinary-finalization.json"));
    EXPECT_EQ(switchErrorOf([&] { switcher.ordinaryFinalizationWitness(); }),
              DesktopOrdinaryFinalizationCode::recoveryRequired);
    // The same state that makes the inspection throw still gives an answer here, because the
    // marker carries the account, user, binding and nonce itself.
    EXPECT_EQ(switcher.ordinaryRemovalWitness("acct-new", "user-AAAA"),
              (DesktopOrdinaryRemovalWitness{kBinding, kNonce}));
    EXPECT_FALSE(switcher.ordinaryRemovalWitness("acct-new", "user-BBBB"));

    FinalizationFixture poolless;
    settlement = poolless.log.settlement();
    // Without a pool, neither witness nor marker names an account. Both are tried: first with the
    // two files present, then with the marker alone.
    settlement.poolWitness.reset();
    settlement.finishMetadata = [] { throw std::runtime_error("stop"); };
    EXPECT_THROW(poolless.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement),
                 std::runtime_error);
    ASSERT_TRUE(poolless.fixture.switcher->ordinaryFinalizationWitness());
    EXPECT_FALSE(poolless.fixture.switcher->ordinaryRemovalWitness("acct-new", "user-AAAA"));
    std::filesystem::remove(poolless.path("ordinary-finalization.json"));
    EXPECT_FALSE(poolless.fixture.switcher->ordinaryRemovalWitness("acct-new", "user-AAAA"));
}

TEST(DesktopOrdinaryFinalizationTests, AcknowledgeOutcomeClosesWithoutPoolState) {
    FinalizationFixture closing;
    auto& switcher = *closing.fixture.switcher;
    // Filled from inside the pending step, because the marker is gone again once the closing
    // returns.
    OrdinaryFinalizationRequired seen;
    auto settlement = closing.log.settlement();
    settlement.poolWitness.reset();
    settlement.finalizePending = [&] {
        seen = OrdinaryFinalizationRequired::decodeValidated(
            platform::toBytes(*closing.fixture.read(closing.path("ordinary-finalization.required"))),
            "tessory.mac.stable");
    };
    switcher.acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
    // All four account fields have to be absent together; one that was set would tie the marker to
    // an account the settlement never named.
    EXPECT_FALSE(seen.accountID || seen.userID || seen.bindingID || seen.nonce);
    EXPECT_TRUE(closing.closed());

    FinalizationFixture plain;
    // The plain form takes no callbacks and still removes everything the closing covers.
    plain.fixture.switcher->acknowledgeOutcome();
    EXPECT_TRUE(plain.closed());
}

TEST(DesktopOrdinaryFinalizationTests, InertOperationsCloseUnderTheNativeClosure) {
    // Handoff records of other operations stay; the closure follows each change.
    FinalizationFixture closing;
    // The chain is written after the switch, so its records lie beside the journal and the backup
    // when the closing begins.
    const auto chain = writeHandoffChain(closing.fixture.sandbox.codex, {.journals = 2});
    auto settlement = closing.log.settlement();
    settlement.inertRecoveryOperations = {makeOperation("acct-inert")};
    closing.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
    EXPECT_TRUE(closing.closed());
    // The closing removes its own files and must leave each record of the handoffs in place.
    for (const auto& name : chain.files) EXPECT_TRUE(closing.exists(name)) << name;

    // A handoff that still depends on the backup this closing would remove.
    FinalizationFixture dependent;
    // The digest is that of the backup really on disk, so the oldest handoff depends on exactly
    // the file this closing would delete. Removing it would leave that handoff without its
    // original.
    writeHandoffChain(dependent.fixture.sandbox.codex,
                      {.ordinaryPriorOriginal = digestOf(*dependent.fixture.read(dependent.path("previous.auth")))});
    settlement = dependent.log.settlement();
    settlement.inertRecoveryOperations = {makeOperation("acct-inert")};
    EXPECT_EQ(switchErrorOf([&] {
                  dependent.fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement);
              }),
              DesktopOrdinaryFinalizationCode::recoveryRequired);
    EXPECT_TRUE(dependent.exists("previous.auth"));
    EXPECT_FALSE(dependent.exists("ordinary-finalization.json"));
    // The dependency is found before the first checkpoint, so neither files nor controller state
    // have changed.
    EXPECT_TRUE(dependent.log.steps().empty());
}

// The closing killed at every fault point, inside the private writes of the
// witness and the marker too: the next start finds either the journal (and
// closes again) or the witness (and completes it); the login in "auth.json"
// is never removed or changed, and the controller's commit and metadata steps
// have run by the end.
TEST(DesktopOrdinaryFinalizationTests, KilledAtEveryPointTheNextStartCompletes) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // Held by pointer so that prepare can replace it: every kill starts from a newly finished
    // switch, and no files carry over from the kill before.
    std::unique_ptr<FinalizationFixture> closing;
    tessory::testing::CrashSweep sweep;
    sweep.prepare = [&] { closing = std::make_unique<FinalizationFixture>(); };
    // This is the part that gets killed. What verify can rely on afterwards is the disk, including
    // the controller's log file.
    sweep.scenario = [&] {
        closing->fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, closing->log.settlement());
    };
    std::set<std::string> pointsSeen;
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        pointsSeen.insert(crash.crashPoint);
        // A new switcher on the same directories plays the next start: it knows nothing of the
        // killed run except what the files say.
        auto restarted = closing->fixture.makeSwitcher();
        // Asked before looking at the journal, so it must not throw after any kill. A marker
        // without its witness would make it throw, so the witness has to be written before the
        // marker and removed after it.
        const auto snapshot = restarted->ordinaryFinalizationWitness();
        // The journal decides first, even when a witness exists too, because finishing from the
        // witness is refused while the journal is there. With neither of them left, the kill came
        // after the last removal and nothing remains to be done.
        if (closing->exists("journal.json")) {
            restarted->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, closing->log.settlement());
        } else if (snapshot) {
            restarted->finishOrdinaryFinalization(snapshot->witness, closing->log.completion());
        }
        EXPECT_TRUE(closing->closed());
        EXPECT_FALSE(restarted->hasRecovery());
        EXPECT_EQ(closing->fixture.read(closing->fixture.auth()), closing->newText);
        const auto steps = closing->log.steps();
        // At least one and not exactly one: a kill after the commit but before the journal's
        // removal makes the next start commit again, which logs the step twice.
        EXPECT_GE(countOf(steps, "commit"), 1);
        EXPECT_GE(countOf(steps, "metadata"), 1);
        for (const auto& entry : std::filesystem::directory_iterator(closing->fixture.journalDirectory())) {
            // A kill inside the private write can leave its temporary file behind; the next start
            // has to clear that away too.
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tessory-")) << entry.path();
        }
    };
    const auto points = tessory::testing::crashAtEveryFaultPoint(sweep);
    // Guards the sweep itself: if it reached only a few points, the checks above would pass while
    // proving little.
    EXPECT_GE(points, 20u);
    // Names the points that must be among those hit, so that one which is renamed or no longer
    // reached fails the test instead of silently dropping out of it.
    for (const char* point : {"switcher.finalize.commitOwnership", "switcher.ordinary.temporaryCreated",
                              "switcher.ordinary.beforeRename", "switcher.ordinary.beforeDirectoryFlush",
                              "switcher.finalize.removeBackup", "switcher.finalize.removeJournal",
                              "switcher.finalize.finishMetadata", "switcher.finalize.removeMarker",
                              "switcher.finalize.removeWitness"}) {
        EXPECT_TRUE(pointsSeen.contains(point)) << point;
    }
}

} // namespace
} // namespace tessory::storage
