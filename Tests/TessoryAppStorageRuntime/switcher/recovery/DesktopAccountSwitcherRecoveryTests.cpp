#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace tessory::storage {
namespace {

using DesktopAccountSwitcherRecoveryCode = DesktopSwitchError::Case;
using DesktopAccountSwitcherRecoveryOutcome = testing::FakeDesktopHost::Outcome;
using RecoveryOutcome = DesktopAccountSwitcher::RecoveryOutcome;
using namespace storage::testing;

std::ptrdiff_t countOf(const std::vector<std::string>& points, const std::string& name) {
    return std::count(points.begin(), points.end(), name);
}

bool neverHeld(const DesktopLoginGrant&) { return false; }

// The journal and "previous.auth" an interrupted switch from "acct-old" to
// "acct-new" leaves at `stage`, with "auth.json" holding `current`.
struct Interrupted {
    std::string oldText;
    std::string newText;
};

Interrupted leaveJournal(SwitcherFixture& fixture, const std::string& stage, bool authHoldsNew, bool hostWasRunning,
                         bool hadOriginal = true) {
    Interrupted texts{fixture.authText("acct-old"),
                      platform::toString(fixture.grant("acct-new").authData(kSwitchNow, true))};
    makeDirectory(fixture.journalDirectory());
    if (hadOriginal) writeFile(fixture.journalDirectory() / "previous.auth", texts.oldText);
    if (authHoldsNew) {
        writeFile(fixture.auth(), texts.newText);
    } else if (hadOriginal) {
        writeFile(fixture.auth(), texts.oldText);
    }
    DesktopAccountSwitcher::Journal journal;
    journal.ownerIdentifier = "tessory.mac.stable";
    if (hadOriginal) journal.original = platform::sha256Hex(texts.oldText);
    journal.proposed = platform::sha256Hex(texts.newText);
    journal.stage = stage;
    journal.hostWasRunning = hostWasRunning;
    writeFile(fixture.journal(), platform::toString(journal.encode()));
    return texts;
}

std::string stageOf(const SwitcherFixture& fixture) {
    return nlohmann::json::parse(*fixture.read(fixture.journal()))["stage"];
}

TEST(DesktopAccountSwitcherRecoveryTests, PresenceAndSettledOutcome) {
    SwitcherFixture fixture;
    EXPECT_EQ(fixture.switcher->recoveryPresenceDiagnostic().source,
              DesktopRecoveryPresenceDiagnostic::Source::notObserved);
    EXPECT_FALSE(fixture.switcher->hasRecovery());
    EXPECT_EQ(fixture.switcher->recoveryPresenceDiagnostic(),
              (DesktopRecoveryPresenceDiagnostic{DesktopRecoveryPresenceDiagnostic::Source::none, false}));
    EXPECT_EQ(fixture.switcher->settledOutcome(), std::nullopt);

    makeDirectory(fixture.journalDirectory());
    writeFile(fixture.journalDirectory() / "account-deletion.json", "{}");
    EXPECT_TRUE(fixture.switcher->hasRecovery());
    EXPECT_EQ(fixture.switcher->recoveryPresenceDiagnostic().source,
              DesktopRecoveryPresenceDiagnostic::Source::localEngine);
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->settledOutcome(); }), DesktopAccountSwitcherRecoveryCode::storage);
    EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                    co_await s.recover(neverHeld, std::nullopt);
                                }(*fixture.switcher)),
              DesktopAccountSwitcherRecoveryCode::storage);
    std::filesystem::remove(fixture.journalDirectory() / "account-deletion.json");

    writeFile(fixture.journalDirectory() / "ordinary-finalization.required", "{}");
    EXPECT_TRUE(fixture.switcher->hasRecovery());
    EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                    co_await s.recover(neverHeld, std::nullopt);
                                }(*fixture.switcher)),
              DesktopAccountSwitcherRecoveryCode::recoveryRequired);
    std::filesystem::remove(fixture.journalDirectory() / "ordinary-finalization.required");

    // A journal directory that cannot be searched reports presence.
    setMode(fixture.journalDirectory(), 0);
    if (::geteuid() != 0) {
        EXPECT_TRUE(fixture.switcher->hasRecovery());
    }
    setMode(fixture.journalDirectory(), 0700);
}

TEST(DesktopAccountSwitcherRecoveryTests, RecoversEachStage) {
    struct Case {
        std::string stage;
        bool authHoldsNew;
        bool hostWasRunning;
        bool hadOriginal;
        std::optional<DesktopAccountSwitcherRecoveryCode> error;
        std::optional<RecoveryOutcome> outcome;
        std::string endStage;
        bool authIsOld; // else new (or absent without an original)
        int launches;
    };
    const std::vector<Case> cases{
        {"launched", true, true, true, std::nullopt, RecoveryOutcome::completed, "launched", false, 0},
        {"recovered", false, true, true, std::nullopt, RecoveryOutcome::restored, "recovered", true, 0},
        {"prepared", false, true, true, std::nullopt, RecoveryOutcome::restored, "recovered", true, 1},
        {"written", true, true, true, std::nullopt, RecoveryOutcome::restored, "recovered", true, 1},
        {"written", true, false, true, std::nullopt, RecoveryOutcome::restored, "recovered", true, 0},
        {"written", true, true, false, std::nullopt, RecoveryOutcome::restored, "recovered", false, 1},
        {"preparing", true, true, true, DesktopAccountSwitcherRecoveryCode::conflict, std::nullopt, "preparing", false, 0},
        {"originalHeld", false, true, true, DesktopAccountSwitcherRecoveryCode::heldOriginalGrant, std::nullopt, "originalHeld", true, 0},
        {"some future stage", true, true, true, std::nullopt, RecoveryOutcome::restored, "recovered", true, 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.stage + (entry.hostWasRunning ? " running" : " stopped") +
                     (entry.hadOriginal ? "" : " no original"));
        SwitcherFixture fixture;
        const auto texts =
            leaveJournal(fixture, entry.stage, entry.authHoldsNew, entry.hostWasRunning, entry.hadOriginal);
        std::optional<RecoveryOutcome> outcome;
        std::optional<DesktopAccountSwitcherRecoveryCode> error;
        try {
            outcome = runTask(fixture.runtime, fixture.switcher->recover(neverHeld, std::nullopt));
        } catch (const DesktopSwitchError& thrown) {
            error = thrown.errorCase();
        }
        EXPECT_EQ(error, entry.error);
        EXPECT_EQ(outcome, entry.outcome);
        EXPECT_EQ(stageOf(fixture), entry.endStage);
        if (entry.authIsOld) {
            EXPECT_EQ(fixture.read(fixture.auth()), texts.oldText);
        } else if (entry.hadOriginal || entry.stage == "launched") {
            EXPECT_EQ(fixture.read(fixture.auth()), texts.newText);
        } else {
            EXPECT_FALSE(fixture.read(fixture.auth()));
        }
        EXPECT_EQ(fixture.host->launches, entry.launches);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
}

// Rows beside the stage table: a settled journal is settled again without a
// host call; a recovery without a configuration snapshot still puts the
// previous login back; a missing "previous.auth" is found before the host is
// touched only when the transfer is authorised; the live login is one account's
// exactly.
TEST(DesktopAccountSwitcherRecoveryTests, SettledMissingAndUnconfiguredRecoveries) {
    {
        SwitcherFixture fixture;
        const auto texts = leaveJournal(fixture, "launched", true, true);
        const auto journal = fixture.read(fixture.journal());
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(runTask(fixture.runtime, fixture.switcher->recover(neverHeld, std::nullopt)),
                      RecoveryOutcome::completed);
        }
        EXPECT_EQ(fixture.switcher->settledOutcome(), RecoveryOutcome::completed);
        EXPECT_EQ(fixture.read(fixture.auth()), texts.newText);
        EXPECT_EQ(fixture.read(fixture.journal()), journal);
        EXPECT_EQ(fixture.host->calls, (std::vector<std::string>{"preflight", "preflight"}));
    }
    {
        // A "config.toml" that cannot be captured (a folder): the previous
        // login is restored all the same, and the recovery asks for another.
        SwitcherFixture fixture;
        const auto texts = leaveJournal(fixture, "written", true, true);
        makeDirectory(fixture.sandbox.codex / "config.toml");
        EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                    [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                        co_await s.recover(neverHeld, std::nullopt);
                                    }(*fixture.switcher)),
                  DesktopAccountSwitcherRecoveryCode::recoveryRequired);
        EXPECT_EQ(fixture.read(fixture.auth()), texts.oldText);
        EXPECT_EQ(stageOf(fixture), "restored");
        EXPECT_EQ(fixture.host->launches, 0);
    }
    for (const bool authorised : {true, false}) {
        SCOPED_TRACE(authorised ? "transfer authorised" : "no transfer authorisation");
        SwitcherFixture fixture;
        leaveJournal(fixture, "written", true, true);
        fixture.host->running = true;
        std::filesystem::remove(fixture.journalDirectory() / "previous.auth");
        std::optional<DesktopTransferAuthorization> authorize;
        if (authorised) authorize = [](const DesktopHostTransferPurpose&, const std::vector<DesktopLoginGrant>&) {};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                    [](DesktopAccountSwitcher& s,
                                       std::optional<DesktopTransferAuthorization> a) -> platform::Task<void> {
                                        co_await s.recover(neverHeld, a);
                                    }(*fixture.switcher, authorize)),
                  DesktopAccountSwitcherRecoveryCode::storage);
        EXPECT_EQ(fixture.host->quits, authorised ? 0 : 1);
        EXPECT_EQ(stageOf(fixture), "written");
    }
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        const auto grant = fixture.switcher->currentGrant("acct-old", fixture.grant("acct-old").userID);
        ASSERT_TRUE(grant);
        std::string otherCase = grant->userID;
        for (auto& c : otherCase) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
        ASSERT_NE(otherCase, grant->userID);
        EXPECT_FALSE(fixture.switcher->currentGrant("acct-old", otherCase));
        EXPECT_FALSE(fixture.switcher->currentGrant("acct-other", grant->userID));
    }
}

// Another process holds the journal lock (its switch is under way): recovery
// is busy and leaves that switch's "auth.json" and journal alone.
TEST(DesktopAccountSwitcherRecoveryTests, RecoveryWaitsForTheJournalLock) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    SwitcherFixture fixture;
    const auto texts = leaveJournal(fixture, "written", true, true);
    const ForkedLockHolder holder(fixture.journalDirectory() / "lock", true);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                    co_await s.recover(neverHeld, std::nullopt);
                                }(*fixture.switcher)),
              DesktopAccountSwitcherRecoveryCode::busy);
    EXPECT_EQ(fixture.read(fixture.auth()), texts.newText);
    EXPECT_EQ(stageOf(fixture), "written");
    EXPECT_EQ(fixture.host->launches, 0);
    EXPECT_FALSE(fixture.switcher->isBusy());
}

TEST(DesktopAccountSwitcherRecoveryTests, RelaunchFailureLeavesAResumableRestore) {
    SwitcherFixture fixture;
    const auto texts = leaveJournal(fixture, "written", true, true);
    fixture.host->launchScript = {DesktopAccountSwitcherRecoveryOutcome::returnWithoutEffect};
    EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                    co_await s.recover(neverHeld, std::nullopt);
                                }(*fixture.switcher)),
              DesktopAccountSwitcherRecoveryCode::recoveryRequired);
    EXPECT_EQ(fixture.read(fixture.auth()), texts.oldText);
    EXPECT_EQ(stageOf(fixture), "restored");

    struct stat before {};
    ASSERT_EQ(::stat(fixture.auth().c_str(), &before), 0);
    EXPECT_EQ(runTask(fixture.runtime, fixture.switcher->recover(neverHeld, std::nullopt)), RecoveryOutcome::restored);
    struct stat after {};
    ASSERT_EQ(::stat(fixture.auth().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // the login already in place is not written again
    EXPECT_EQ(stageOf(fixture), "recovered");
    EXPECT_TRUE(fixture.host->running);
}

TEST(DesktopAccountSwitcherRecoveryTests, RefusedJournals) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&)> arrange;
        DesktopAccountSwitcherRecoveryCode error;
    };
    const std::vector<Case> cases{
        {"damaged journal", [](SwitcherFixture& f) { writeFile(f.journal(), "{\"stage\":"); }, DesktopAccountSwitcherRecoveryCode::storage},
        {"journal of another owner",
         [](SwitcherFixture& f) {
             writeFile(f.journal(), R"({"ownerIdentifier":"someone","proposed":"p","stage":"written"})");
         },
         DesktopAccountSwitcherRecoveryCode::conflict},
        {"previous login missing",
         [](SwitcherFixture& f) { std::filesystem::remove(f.journalDirectory() / "previous.auth"); }, DesktopAccountSwitcherRecoveryCode::storage},
        {"previous login held",
         [](SwitcherFixture& f) { writeFile(f.journalDirectory() / "previous.auth", f.authText("acct-held")); },
         DesktopAccountSwitcherRecoveryCode::storage},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        leaveJournal(fixture, "written", true, true);
        entry.arrange(fixture);
        EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                    [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                        co_await s.recover(
                                            [](const DesktopLoginGrant& g) { return g.accountID == "acct-held"; },
                                            std::nullopt);
                                    }(*fixture.switcher)),
                  entry.error);
    }

    // The held-original test: "previous.auth" of the journal's original, held by the caller.
    SwitcherFixture held;
    leaveJournal(held, "written", true, true);
    EXPECT_EQ(switchErrorOfTask(held.runtime,
                                [](DesktopAccountSwitcher& s) -> platform::Task<void> {
                                    co_await s.recover(
                                        [](const DesktopLoginGrant& g) { return g.accountID == "acct-old"; },
                                        std::nullopt);
                                }(*held.switcher)),
              DesktopAccountSwitcherRecoveryCode::heldOriginalGrant);
    EXPECT_TRUE(held.switcher->heldOriginalStopped());
    EXPECT_TRUE(held.switcher->hasRecovery());
    EXPECT_EQ(switchErrorOf([&] { held.switcher->settledOutcome(); }), DesktopAccountSwitcherRecoveryCode::heldOriginalGrant);
    EXPECT_EQ(held.host->calls, (std::vector<std::string>{"preflight"}));
}

TEST(DesktopAccountSwitcherRecoveryTests, TransferAuthorisationSeesTheLoginsAndGuardsTheFiles) {
    SwitcherFixture fixture;
    const auto texts = leaveJournal(fixture, "written", true, true);
    std::vector<std::string> accounts;
    std::string purposeDigest;
    const DesktopTransferAuthorization authorize = [&](const DesktopHostTransferPurpose& purpose,
                                                       const std::vector<DesktopLoginGrant>& logins) {
        purposeDigest = purpose.journalDigest;
        accounts.clear();
        for (const auto& login : logins) accounts.push_back(login.accountID);
    };
    const std::string journalBytes = *fixture.read(fixture.journal());
    EXPECT_EQ(runTask(fixture.runtime, fixture.switcher->recover(neverHeld, authorize)), RecoveryOutcome::restored);
    EXPECT_EQ(accounts, (std::vector<std::string>{"acct-new", "acct-old"})); // current first, then previous
    EXPECT_EQ(purposeDigest, platform::sha256Hex(journalBytes));

    // "auth.json" edited by another program during the authorisation: conflict, host untouched.
    SwitcherFixture edited;
    leaveJournal(edited, "written", true, true);
    edited.host->running = true;
    const DesktopTransferAuthorization intrude = [&](const DesktopHostTransferPurpose&,
                                                     const std::vector<DesktopLoginGrant>&) {
        edited.writeAuth("acct-intruder");
    };
    EXPECT_EQ(switchErrorOfTask(edited.runtime,
                                [](DesktopAccountSwitcher& s, DesktopTransferAuthorization a) -> platform::Task<void> {
                                    co_await s.recover(neverHeld, a);
                                }(*edited.switcher, intrude)),
              DesktopAccountSwitcherRecoveryCode::conflict);
    EXPECT_EQ(edited.host->quits, 0);
    EXPECT_NE(edited.read(edited.auth())->find("acct-intruder"), std::string::npos);
}

// The switch killed at every fault point (each journal stage, before and after
// the write of "auth.json"): a new switcher on the same home recovers to the
// old or the new login, writes "auth.json" at most once, and leaves a settled
// journal (or none).
TEST(DesktopAccountSwitcherRecoveryTests, SwitchKilledAtEveryPointRecovers) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::unique_ptr<SwitcherFixture> fixture;
    std::string oldText;
    std::string newText;
    tessory::testing::CrashSweep sweep;
    sweep.prepare = [&] {
        fixture = std::make_unique<SwitcherFixture>();
        fixture->writeAuth("acct-old");
        fixture->host->running = true;
        oldText = *fixture->read(fixture->auth());
        newText = platform::toString(fixture->grant("acct-new").authData(kSwitchNow, true));
    };
    sweep.scenario = [&] { runTask(fixture->runtime, fixture->switchTo(fixture->grant("acct-new"))); };
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        // The host died with the process or kept running; recovery copes with both.
        fixture->host->running = crash.crashOrdinal % 2 == 0;
        auto recovering = fixture->makeSwitcher();
        tessory::testing::FaultPointRecorder recorder;
        std::optional<RecoveryOutcome> outcome;
        if (fixture->read(fixture->journal())) {
            const platform::ScopedFaultHandler installed(recorder);
            outcome = runTask(fixture->runtime, recovering->recover(neverHeld, std::nullopt));
        }
        const auto auth = fixture->read(fixture->auth());
        ASSERT_TRUE(auth);
        EXPECT_TRUE(*auth == oldText || *auth == newText);
        if (outcome) {
            EXPECT_EQ(*auth, *outcome == RecoveryOutcome::completed ? newText : oldText);
        }
        const auto writes = countOf(recorder.points(), "switcher.auth.beforeWrite");
        EXPECT_LE(writes, 1);
        // Settled: a second recovery writes nothing and reports the same.
        if (outcome) {
            EXPECT_EQ(recovering->settledOutcome(), outcome);
            tessory::testing::FaultPointRecorder again;
            const platform::ScopedFaultHandler installed(again);
            EXPECT_EQ(runTask(fixture->runtime, recovering->recover(neverHeld, std::nullopt)), outcome);
            EXPECT_EQ(countOf(again.points(), "switcher.auth.beforeWrite"), 0);
        }
    };
    const std::size_t points = tessory::testing::crashAtEveryFaultPoint(sweep);
    EXPECT_GE(points, 8u);
}

} // namespace
} // namespace tessory::storage
