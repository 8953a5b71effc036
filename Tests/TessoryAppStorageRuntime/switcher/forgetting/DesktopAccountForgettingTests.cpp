// Forgetting a saved account: what is removed and what stays, the refusals
// of a deletion journal it cannot finish, a removal interrupted at any step
// (and killed at every fault point) finished by the next call, and the
// recovery-artefact guard.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherArtifactFixtures.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessory::storage {
namespace {

using namespace testing;
using DesktopAccountForgettingCode = DesktopSwitchError::Case;
using RecoveryOutcome = DesktopAccountSwitcher::RecoveryOutcome;

// A journal directory holding a retained replacement of the account being
// forgotten: its journal, the account's replaced login (".auth") and the
// qualified login of another account (".target"), plus a retained login of a
// third account that a foreign owner's record claims.
struct ForgetFixture {
    ForgetFixture() {
        makeDirectory(fixture.journalDirectory());
        // Fixed identifiers keep the order of the directory (and so of the
        // fault points) the same in every run of a crash sweep.
        operation = DesktopReplacementOperation{*platform::Uuid::parse("A0000000-0000-4000-8000-000000000001"),
                                                *platform::Uuid::parse("A0000000-0000-4000-8000-000000000002"),
                                                "acct-gone", "user-AAAA"};
        base = "retained-" + operation.id.uuidString();
        goneLogin = fixture.authText("acct-gone");
        otherLogin = fixture.authText("acct-other");
        DesktopAccountSwitcher::ReplacementJournal journal;
        journal.owner = "tessory.mac.stable";
        journal.operation = operation;
        journal.originalDigest = writePrivate(path(base + ".auth"), goneLogin);
        journal.qualifiedAuthDigest = writePrivate(path(base + ".target"), otherLogin);
        journal.configurationGeneration = std::string(64, 'c');
        journal.stage = DesktopReplacementSnapshot::Stage::launched;
        writePrivate(path(base + ".json"), platform::toString(journal.encode()));

        foreignTarget = CurrentAccessNames::original(*platform::Uuid::parse("B0000000-0000-4000-8000-000000000003"));
        RetainedArtifactOwnership foreign;
        foreign.owner = "tessory.mac.other";
        foreign.artifactName = foreignTarget;
        foreign.artifactDigest = writePrivate(path(foreignTarget), fixture.authText("acct-third"));
        writePrivate(path("owned-00000000-0000-4000-8000-000000000004.json"), platform::toString(foreign.encode()));
    }
    std::filesystem::path path(const std::string& name) const { return fixture.journalDirectory() / name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    std::vector<std::string> ownershipRecords() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.journalDirectory())) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("owned-")) names.push_back(name);
        }
        return names;
    }
    void forget(DesktopAccountSwitcher& switcher, const std::string& account = "acct-gone") const {
        switcher.forgetSavedAccount(account, "user-AAAA", {}, {});
    }
    // The account's artefacts are gone, everything else is as it was.
    void expectForgotten() const {
        EXPECT_FALSE(exists(base + ".json"));
        EXPECT_FALSE(exists(base + ".auth"));
        EXPECT_FALSE(exists("account-deletion.json"));
        EXPECT_EQ(fixture.read(path(base + ".target")), otherLogin);
        EXPECT_TRUE(exists(foreignTarget));
        EXPECT_EQ(ownershipRecords().size(), 2u); // the foreign one and the new claim on ".target"
    }

    SwitcherFixture fixture;
    DesktopReplacementOperation operation;
    std::string base;
    std::string goneLogin;
    std::string otherLogin;
    std::string foreignTarget;
};

TEST(DesktopAccountForgettingTests, RemovesTheAccountsArtefactsAndKeepsOthersClaimed) {
    ForgetFixture forgetting;
    auto& switcher = *forgetting.fixture.switcher;
    const auto revoked = platform::Uuid::random();
    switcher.forgetSavedAccount("acct-gone", "user-AAAA", {revoked}, {});
    forgetting.expectForgotten();
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(switcher).revokedReplacementIDs().contains(revoked));

    // Nothing of an account without artefacts: no file is written.
    const auto before = forgetting.ownershipRecords();
    switcher.forgetSavedAccount("acct-none", "user-AAAA", {}, {});
    EXPECT_EQ(forgetting.ownershipRecords(), before);
    EXPECT_FALSE(forgetting.exists("account-deletion.json"));
    EXPECT_EQ(forgetting.fixture.read(forgetting.path(forgetting.base + ".target")), forgetting.otherLogin);

    // Without a journal directory nothing happens beyond the revocation.
    SwitcherFixture empty;
    empty.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {revoked}, {});
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(*empty.switcher).revokedReplacementIDs().contains(revoked));
    // An empty identifier refuses before anything, the revocations included.
    const auto notRevoked = platform::Uuid::random();
    EXPECT_EQ(switchErrorOf([&] { empty.switcher->forgetSavedAccount("acct-gone", "", {notRevoked}, {}); }),
              DesktopAccountForgettingCode::busy);
    EXPECT_FALSE(DesktopAccountSwitcherFileSteps(*empty.switcher).revokedReplacementIDs().contains(notRevoked));
}

TEST(DesktopAccountForgettingTests, RefusesADeletionJournalItCannotFinish) {
    const auto valid = [](AccountArtifactDeletion& record) {
        record.owner = "tessory.mac.stable";
        record.accountID = "acct-gone";
        record.userID = "user-AAAA";
    };
    const std::vector<std::pair<std::string, std::function<void(AccountArtifactDeletion&)>>> cases{
        {"another account", [](AccountArtifactDeletion& r) { r.accountID = "acct-other"; }},
        {"version 1", [](AccountArtifactDeletion& r) { r.version = 1; }},
        {"another owner", [](AccountArtifactDeletion& r) { r.owner.reset(); }},
        {"4,097 artefacts",
         [](AccountArtifactDeletion& r) {
             for (int index = 0; index < 4097; ++index) {
                 r.artifacts["original-" + platform::Uuid::random().uuidString() + ".auth"] = std::string(64, 'a');
             }
         }},
        {"a name that is no artefact", [](AccountArtifactDeletion& r) { r.artifacts["auth.json"] = std::string(64, 'a'); }},
        {"a name in both maps",
         [](AccountArtifactDeletion& r) {
             r.artifacts["previous.auth"] = std::string(64, 'a');
             r.dependencies["previous.auth"] = std::string(64, 'a');
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        ForgetFixture forgetting;
        AccountArtifactDeletion record;
        valid(record);
        change(record);
        writePrivate(forgetting.path("account-deletion.json"), platform::toString(record.encode()));
        EXPECT_EQ(switchErrorOf([&] { forgetting.forget(*forgetting.fixture.switcher); }), DesktopAccountForgettingCode::conflict);
        EXPECT_TRUE(forgetting.exists(forgetting.base + ".auth"));
        EXPECT_TRUE(forgetting.exists("account-deletion.json"));
    }
}

TEST(DesktopAccountForgettingTests, AnInterruptedRemovalIsFinishedByTheNextCall) {
    ForgetFixture forgetting;
    auto& switcher = *forgetting.fixture.switcher;
    int removals = 0;
    switcher.hooks.beforeAccountArtifactRemoval = [&](std::string_view) {
        if (++removals == 2) throw std::runtime_error("stopped");
    };
    EXPECT_THROW(forgetting.forget(switcher), std::runtime_error);
    EXPECT_TRUE(forgetting.exists("account-deletion.json"));
    EXPECT_FALSE(forgetting.exists(forgetting.base + ".auth"));
    EXPECT_TRUE(forgetting.exists(forgetting.base + ".json"));
    // Another account must wait until this deletion is finished.
    switcher.hooks.beforeAccountArtifactRemoval = nullptr;
    EXPECT_EQ(switchErrorOf([&] { forgetting.forget(switcher, "acct-other"); }), DesktopAccountForgettingCode::conflict);
    forgetting.forget(switcher);
    forgetting.expectForgotten();
}

TEST(DesktopAccountForgettingTests, AnArtefactRewrittenAfterTheJournalIsNotRemoved) {
    ForgetFixture forgetting;
    auto& switcher = *forgetting.fixture.switcher;
    switcher.hooks.beforeAccountArtifactRemoval = [&](std::string_view name) {
        if (name.ends_with(".auth")) writePrivate(forgetting.path(std::string(name)), forgetting.fixture.authText("acct-x"));
    };
    EXPECT_EQ(switchErrorOf([&] { forgetting.forget(switcher); }), DesktopAccountForgettingCode::conflict);
    EXPECT_TRUE(forgetting.exists(forgetting.base + ".auth"));
    EXPECT_TRUE(forgetting.exists("account-deletion.json"));
}

// A resumed removal compares each listed file with the digest the deletion
// journal holds, not with what it reads now: a file rewritten between the two
// calls is no longer the one that was listed.
TEST(DesktopAccountForgettingTests, AResumedRemovalKeepsAFileThatChangedSince) {
    for (const bool login : {true, false}) {
        SCOPED_TRACE(login ? "the replaced login" : "the replacement journal");
        ForgetFixture forgetting;
        auto& switcher = *forgetting.fixture.switcher;
        switcher.hooks.beforeAccountArtifactRemoval = [](std::string_view) { throw std::runtime_error("stopped"); };
        EXPECT_THROW(forgetting.forget(switcher), std::runtime_error);
        ASSERT_TRUE(forgetting.exists("account-deletion.json"));
        switcher.hooks.beforeAccountArtifactRemoval = nullptr;

        const auto changed = forgetting.base + (login ? ".auth" : ".json");
        const auto rewritten =
            login ? forgetting.fixture.authText("acct-gone", "rt_later") : *forgetting.fixture.read(forgetting.path(changed)) + " ";
        writePrivate(forgetting.path(changed), rewritten);

        EXPECT_EQ(switchErrorOf([&] { forgetting.forget(switcher); }), DesktopAccountForgettingCode::conflict);
        EXPECT_EQ(forgetting.fixture.read(forgetting.path(changed)), rewritten);
        EXPECT_TRUE(forgetting.exists("account-deletion.json"));
    }
}

TEST(DesktopAccountForgettingTests, ForgetsAPendingClosingOfTheAccount) {
    SwitcherFixture fixture;
    fixture.writeAuth("acct-old");
    runTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new")));
    DesktopAccountSwitcher::OrdinarySettlement settlement;
    DesktopOrdinaryPoolWitness pool;
    pool.accountID = "acct-new";
    pool.userID = "user-AAAA";
    pool.seatID = DesktopOrdinaryPoolWitness::seatIDFor(pool.accountID, pool.userID);
    pool.bindingID = platform::Uuid::random();
    pool.nonce = platform::Uuid::random();
    pool.protectedValueDigest = std::string(64, 'a');
    settlement.poolWitness = pool;
    settlement.finishMetadata = [] { throw std::runtime_error("stopped"); };
    EXPECT_THROW(fixture.switcher->acknowledgeOrdinaryOutcome(RecoveryOutcome::completed, settlement),
                 std::runtime_error);
    ASSERT_TRUE(fixture.switcher->ordinaryFinalizationWitness());
    // The binding of the pending closing must be one the caller names.
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->forgetSavedAccount("acct-new", "user-AAAA", {}, {}); }),
              DesktopAccountForgettingCode::conflict);
    fixture.switcher->forgetSavedAccount("acct-new", "user-AAAA", {}, {*pool.bindingID});
    EXPECT_FALSE(fixture.switcher->ordinaryFinalizationWitness());
    EXPECT_FALSE(fixture.switcher->hasRecovery());
}

// Forgetting killed at every fault point: afterwards the account is either
// whole (nothing removed) or the deletion journal is there, and the next call
// finishes it; the other accounts' files are untouched throughout.
TEST(DesktopAccountForgettingTests, KilledAtEveryPointTheNextCallFinishes) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::unique_ptr<ForgetFixture> forgetting;
    tessory::testing::CrashSweep sweep;
    sweep.prepare = [&] { forgetting = std::make_unique<ForgetFixture>(); };
    sweep.scenario = [&] { forgetting->forget(*forgetting->fixture.switcher); };
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        const bool journaled = forgetting->exists("account-deletion.json");
        if (!journaled) {
            // Kept whole: nothing of the account removed yet.
            EXPECT_TRUE(forgetting->exists(forgetting->base + ".auth"));
            EXPECT_TRUE(forgetting->exists(forgetting->base + ".json"));
        }
        EXPECT_EQ(forgetting->fixture.read(forgetting->path(forgetting->base + ".target")), forgetting->otherLogin);
        auto restarted = forgetting->fixture.makeSwitcher();
        forgetting->forget(*restarted);
        forgetting->expectForgotten();
    };
    EXPECT_GE(tessory::testing::crashAtEveryFaultPoint(sweep), 6u);
}

TEST(DesktopAccountForgettingTests, TheGuardRunsTheBodyOnlyWhileNothingTiesTheAccount) {
    // An empty directory, created by the guard: the body runs.
    {
        SwitcherFixture fixture;
        int runs = 0;
        fixture.switcher->withNoOwnedAccountRecoveryArtifacts("acct-gone", "user-AAAA",
                                                              [&](const std::function<void()>& revalidate) {
                                                                  revalidate();
                                                                  ++runs;
                                                              });
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
    struct Case {
        std::string name;
        std::function<void(ForgetFixture&)> arrange;
        std::string account;
    };
    const std::vector<Case> cases{
        {"an own retained replacement of the account", [](ForgetFixture&) {}, "acct-gone"},
        {"a deletion journal of another account",
         [](ForgetFixture& f) { writePrivate(f.path("account-deletion.json"), "{}"); }, "acct-none"},
        {"a leftover cancellation", [](ForgetFixture& f) {
             writePrivate(f.path("cancelled-" + platform::Uuid::random().uuidString()), "x");
         }, "acct-none"},
        {"more than 8,192 names",
         [](ForgetFixture& f) {
             for (int index = 0; index < 8192; ++index) writePrivate(f.path("n" + std::to_string(index)), "");
         },
         "acct-none"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ForgetFixture forgetting;
        entry.arrange(forgetting);
        bool ran = false;
        EXPECT_EQ(switchErrorOf([&] {
                      forgetting.fixture.switcher->withNoOwnedAccountRecoveryArtifacts(
                          entry.account, "user-AAAA", [&](const std::function<void()>&) { ran = true; });
                  }),
                  DesktopAccountForgettingCode::conflict);
        EXPECT_FALSE(ran);
    }
    // Without the retained journal its logins are nobody's claims: another
    // account passes, the account whose login lies there unclaimed does not,
    // and a body that changes the directory fails.
    ForgetFixture forgetting;
    auto& switcher = *forgetting.fixture.switcher;
    std::filesystem::remove(forgetting.path(forgetting.base + ".json"));
    EXPECT_EQ(switchErrorOf([&] {
                  switcher.withNoOwnedAccountRecoveryArtifacts("acct-gone", "user-AAAA",
                                                               [](const std::function<void()>&) {});
              }),
              DesktopAccountForgettingCode::conflict);
    switcher.withNoOwnedAccountRecoveryArtifacts("acct-none", "user-AAAA", [](const std::function<void()>&) {});
    EXPECT_EQ(switchErrorOf([&] {
                  switcher.withNoOwnedAccountRecoveryArtifacts(
                      "acct-none", "user-AAAA", [&](const std::function<void()>& revalidate) {
                          writePrivate(forgetting.path(forgetting.foreignTarget), forgetting.fixture.authText("acct-fourth"));
                          revalidate();
                      });
              }),
              DesktopAccountForgettingCode::conflict);
}

// A private write killed mid-way leaves its ".tessory-<UUID>" temporary in the
// folder. The guard clears exactly such leftovers before it looks, or every
// later forgetting would be refused for ever; any other ".tessory-" name is
// not ours to remove and still refuses.
TEST(DesktopAccountForgettingTests, TheGuardClearsAKilledPrivateWritesLeftoverAndRefusesAnyOtherTemporaryName) {
    const auto uuid = platform::Uuid::random().uuidString();
    struct Case {
        std::string name;
        std::string file;
        bool privateFile;
        bool passes;
    };
    const std::vector<Case> cases{
        {"a private write's leftover", ".tessory-" + uuid, true, true},
        {"an ordinary-file write's leftover", ".tessory-ordinary-" + uuid, true, true},
        {"a name that is no identifier", ".tessory-leftover", true, false},
        {"an identifier with a suffix", ".tessory-" + uuid + ".tmp", true, false},
        {"a leftover readable by others", ".tessory-" + uuid, false, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        const auto file = fixture.journalDirectory() / entry.file;
        writePrivate(file, "half-written");
        if (!entry.privateFile) {
            std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
        }
        bool ran = false;
        const auto guarded = [&] {
            fixture.switcher->withNoOwnedAccountRecoveryArtifacts(
                "acct-none", "user-AAAA", [&](const std::function<void()>& revalidate) {
                    revalidate();
                    ran = true;
                });
        };
        if (entry.passes) {
            EXPECT_NO_THROW(guarded());
            EXPECT_TRUE(ran);
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(switchErrorOf(guarded), DesktopAccountForgettingCode::conflict);
            EXPECT_FALSE(ran);
            EXPECT_TRUE(std::filesystem::exists(file)) << "a name that is not our leftover is not removed";
        }
    }
}

// The inventory's rows beside the retained replacement of the fixture above:
// logins nobody claims, a switch journal of another owner, the switch
// journal of the account's own held-source replacement, and a directory
// too large to take stock of.
TEST(DesktopAccountForgettingTests, TheInventoryLeavesOthersFilesAndRefusesTheAccountsUnclaimedLogin) {
    const auto entries = [](const SwitcherFixture& f) {
        std::set<std::string> names;
        // The journal lock's empty file comes with the first forgetting.
        for (const auto& entry : std::filesystem::directory_iterator(f.journalDirectory()))
            if (entry.path().filename() != "lock") names.insert(entry.path().filename());
        return names;
    };
    // An unclaimed "previous.auth": another account's stays, the account's
    // own refuses the forgetting.
    {
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        writePrivate(fixture.journalDirectory() / "previous.auth", fixture.authText("acct-other"));
        const auto before = entries(fixture);
        fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
        EXPECT_EQ(entries(fixture), before) << "nothing to forget, nothing written";
        writePrivate(fixture.journalDirectory() / "previous.auth", fixture.authText("acct-gone"));
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {}); }),
                  DesktopAccountForgettingCode::conflict);
        EXPECT_EQ(entries(fixture), before);
    }
    // Another owner's switch journal protects the login it names as its
    // original: the journal and that "previous.auth" stay.
    {
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        const auto previous = writePrivate(fixture.journalDirectory() / "previous.auth", fixture.authText("acct-gone"));
        writePrivate(fixture.journal(), R"({"ownerIdentifier":"someone","original":")" + previous +
                                            R"(","proposed":")" + std::string(64, 'b') + R"(","stage":"launched"})");
        const auto before = entries(fixture);
        fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
        EXPECT_EQ(entries(fixture), before);
    }
    // The switch journal of the account's own held-source replacement: its
    // operation is revoked and the journal goes; the held original of another
    // account it names stays, now covered by an ownership record.
    {
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        DesktopAccountSwitcher::ReplacementJournal journal;
        journal.owner = "tessory.mac.stable";
        journal.operation = DesktopReplacementOperation{*platform::Uuid::parse("C0000000-0000-4000-8000-000000000001"),
                                                        *platform::Uuid::parse("C0000000-0000-4000-8000-000000000002"),
                                                        "acct-gone", "user-AAAA"};
        journal.originalArtifactName = DesktopAccountSwitcher::originalArtifactNameFor(journal.operation.id);
        journal.originalDigest =
            writePrivate(fixture.journalDirectory() / *journal.originalArtifactName, fixture.authText("acct-other"));
        journal.configurationGeneration = std::string(64, 'c');
        journal.stage = DesktopReplacementSnapshot::Stage::stopping;
        writePrivate(fixture.journal(), platform::toString(journal.encode()));
        fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
        EXPECT_TRUE(DesktopAccountSwitcherFileSteps(*fixture.switcher).revokedReplacementIDs().contains(journal.operation.id));
        const auto left = entries(fixture);
        EXPECT_FALSE(left.contains("journal.json"));
        EXPECT_TRUE(left.contains(*journal.originalArtifactName));
        EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const auto& name) { return name.starts_with("owned-"); }), 1);
        EXPECT_FALSE(left.contains("account-deletion.json"));
    }
    // Claims that contradict each other: another owner's record on the
    // account's login copy that an own record claims, and an own ownership
    // record that names another digest than an own history for the same copy.
    {
        ForgetFixture forgetting;
        RetainedArtifactOwnership foreign;
        foreign.owner = "tessory.mac.other";
        foreign.artifactName = forgetting.base + ".auth";
        foreign.artifactDigest = digestOf(forgetting.goneLogin);
        writePrivate(forgetting.path("owned-00000000-0000-4000-8000-0000000000F1.json"),
                     platform::toString(foreign.encode()));
        EXPECT_EQ(switchErrorOf([&] { forgetting.forget(*forgetting.fixture.switcher); }),
                  DesktopAccountForgettingCode::conflict);
        EXPECT_TRUE(forgetting.exists(forgetting.base + ".auth"));
    }
    {
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        const auto chain = writeHandoffChain(fixture.sandbox.codex,
                                             {.target = [&](std::size_t k) { return fixture.authText("acct-chain-" + std::to_string(k)); }});
        // Without the manifest, whose claim of the target would come in
        // between, the history and the ownership record meet head on.
        std::filesystem::remove(fixture.journalDirectory() / CurrentAccessNames::manifest(chain.operations.front().id));
        const auto before = entries(fixture);
        fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {});
        EXPECT_EQ(entries(fixture), before) << "the history of another account is left alone";
        RetainedArtifactOwnership own;
        own.owner = "tessory.mac.stable";
        own.artifactName = CurrentAccessNames::target(chain.operations.front().id);
        own.artifactDigest = digestOf("another login");
        writePrivate(fixture.journalDirectory() / "owned-00000000-0000-4000-8000-0000000000F2.json",
                     platform::toString(own.encode()));
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {}); }),
                  DesktopAccountForgettingCode::conflict);
    }
    // 8,193 names: too many to take stock of.
    {
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        for (int index = 0; index < 8193; ++index) writePrivate(fixture.journalDirectory() / ("n" + std::to_string(index)), "");
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {}); }),
                  DesktopAccountForgettingCode::storage);
    }
}

// A malformed ownership record (no owner, or a claim on anything but a login
// copy) is a conflict: never a foreign claim under which the forgotten
// account's login copy would stay on disk.
TEST(DesktopAccountForgettingTests, AMalformedOwnershipRecordRefusesTheForgetting) {
    const std::string copy = CurrentAccessNames::original(*platform::Uuid::parse("D0000000-0000-4000-8000-000000000001"));
    struct Case {
        const char* name;
        std::string owner;
        std::string artifact;
    };
    for (const auto& row : std::vector<Case>{{"no owner", "", copy},
                                             {"journal named", "tessory.mac.other", "journal.json"},
                                             {"manifest named", "tessory.mac.other",
                                              "handoff-00000000-0000-4000-8000-0000000000E1.manifest"}}) {
        SCOPED_TRACE(row.name);
        SwitcherFixture fixture;
        makeDirectory(fixture.journalDirectory());
        const auto login = writePrivate(fixture.journalDirectory() / copy, fixture.authText("acct-gone"));
        RetainedArtifactOwnership malformed;
        malformed.owner = row.owner;
        malformed.artifactName = row.artifact;
        malformed.artifactDigest = login;
        writePrivate(fixture.journalDirectory() / "owned-00000000-0000-4000-8000-0000000000E0.json",
                     platform::toString(malformed.encode()));
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->forgetSavedAccount("acct-gone", "user-AAAA", {}, {}); }),
                  DesktopAccountForgettingCode::conflict);
        EXPECT_FALSE(std::filesystem::exists(fixture.journalDirectory() / "account-deletion.json"));
    }
}

// A stop of the calling task ends the guard before it reads anything and at
// every revalidation, the one after the body included; the body's own
// records are then never committed, and the switcher is free again.
TEST(DesktopAccountForgettingTests, TheGuardStopsWithTheCallingTask) {
    const auto stoppedWith = [](DesktopAccountSwitcher& switcher, std::stop_source& source,
                                const std::function<void(const std::function<void()>&)>& body) {
        try {
            switcher.withNoOwnedAccountRecoveryArtifacts("acct-none", "user-AAAA", body, source.get_token());
        } catch (const platform::CancellationError&) {
            return true;
        }
        return false;
    };
    {
        SwitcherFixture fixture;
        std::stop_source source;
        source.request_stop();
        bool ran = false;
        EXPECT_TRUE(stoppedWith(*fixture.switcher, source, [&](const std::function<void()>&) { ran = true; }));
        EXPECT_FALSE(ran);
        EXPECT_FALSE(std::filesystem::exists(fixture.journalDirectory())) << "nothing was opened or created";
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
    {
        SwitcherFixture fixture;
        std::stop_source source;
        bool committed = false;
        EXPECT_TRUE(stoppedWith(*fixture.switcher, source, [&](const std::function<void()>& revalidate) {
            source.request_stop();
            revalidate();
            committed = true;
        }));
        EXPECT_FALSE(committed);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
    {
        SwitcherFixture fixture;
        std::stop_source source;
        EXPECT_TRUE(stoppedWith(*fixture.switcher, source,
                                [&](const std::function<void()>&) { source.request_stop(); }));
        // The lock went with the guard: the next one runs.
        int runs = 0;
        fixture.switcher->withNoOwnedAccountRecoveryArtifacts(
            "acct-none", "user-AAAA", [&](const std::function<void()>&) { ++runs; });
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
} // namespace tessory::storage
