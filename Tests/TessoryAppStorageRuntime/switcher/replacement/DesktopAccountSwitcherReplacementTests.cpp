#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace tessory::storage {
namespace {

using DesktopAccountSwitcherReplacementCode = DesktopSwitchError::Case;
using Stage = DesktopReplacementSnapshot::Stage;
using namespace storage::testing;

std::ptrdiff_t countOfDesktopAccountSwitcherReplacement(const std::vector<std::string>& points, const std::string& name) {
    return std::count(points.begin(), points.end(), name);
}

DesktopReplacementOperation operationFor(const std::string& id, const std::string& account) {
    return {*platform::Uuid::parse(id), *platform::Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), account,
            "user-AAAA"};
}

const std::string kFirst = "11111111-1111-1111-1111-111111111111";
const std::string kSecond = "22222222-2222-2222-2222-222222222222";

bool heldOnly(const DesktopLoginGrant& grant) { return grant.accountID == "acct-held"; }

struct Replacement {
    SwitcherFixture& fixture;
    DesktopReplacementOperation operation;
    std::vector<std::pair<Stage, DesktopReplacementCheckpoint>> authorizations;
    std::function<void()> duringPrepare;

    platform::Task<void> run() {
        return fixture.switcher->replaceHeldSource(
            operation, fixture.grant(operation.accountID, "rt_candidate"), heldOnly, std::nullopt,
            [this](const DesktopReplacementSnapshot& snapshot, DesktopReplacementCheckpoint checkpoint) {
                authorizations.emplace_back(snapshot.stage, checkpoint);
            },
            [this](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                if (duringPrepare) duringPrepare();
                co_return fixture.grant(op.accountID, "rt_qualified");
            });
    }
};

nlohmann::json journalOf(const SwitcherFixture& fixture) {
    return nlohmann::json::parse(*fixture.read(fixture.journal()));
}

TEST(DesktopAccountSwitcherReplacementTests, ReplacesTheHeldOriginalAndIsAcknowledged) {
    SwitcherFixture fixture;
    fixture.writeAuth("acct-held");
    fixture.host->running = true;
    const std::string held = *fixture.read(fixture.auth());
    Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};

    runTask(fixture.runtime, replacement.run());

    const auto journal = journalOf(fixture);
    EXPECT_EQ(journal["stage"], "launched");
    EXPECT_EQ(journal["mode"], "heldSourceReplacement");
    EXPECT_EQ(journal["originalArtifactName"], "original-" + kFirst + ".auth");
    const std::string qualified = *fixture.read(fixture.journalDirectory() / "replacement.auth");
    EXPECT_EQ(*fixture.read(fixture.auth()), qualified);
    EXPECT_EQ(journal["qualifiedAuthDigest"], platform::sha256Hex(qualified));
    EXPECT_EQ(*fixture.read(fixture.journalDirectory() / ("original-" + kFirst + ".auth")), held);
    EXPECT_EQ(*fixture.read(fixture.journalDirectory() / "previous.auth"), held);
    EXPECT_TRUE(fixture.host->running);
    EXPECT_EQ(fixture.host->quits, 1);
    EXPECT_EQ(fixture.host->launches, 1);
    EXPECT_TRUE(fixture.switcher->heldOriginalStopped());
    // Entered at "qualified": writing three times, launching twice, handoff once.
    const auto count = [&](DesktopReplacementCheckpoint checkpoint) {
        return std::count_if(replacement.authorizations.begin(), replacement.authorizations.end(),
                             [&](const auto& entry) { return entry.second == checkpoint; });
    };
    EXPECT_EQ(count(DesktopReplacementCheckpoint::writing), 3);
    EXPECT_EQ(count(DesktopReplacementCheckpoint::launching), 2);
    EXPECT_EQ(count(DesktopReplacementCheckpoint::handoff), 1);

    const auto capability = fixture.switcher->heldGateCapability();
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->stage, "launched");
    EXPECT_EQ(fixture.switcher->heldGateCapability(), capability);

    std::optional<DesktopReplacementSnapshot> acknowledged;
    fixture.switcher->acknowledgeHeldReplacement(
        replacement.operation, std::nullopt,
        [&](const DesktopReplacementSnapshot& snapshot) { acknowledged = snapshot; });
    ASSERT_TRUE(acknowledged);
    EXPECT_EQ(acknowledged->stage, Stage::launched);
    EXPECT_FALSE(fixture.read(fixture.journal()));
    EXPECT_FALSE(fixture.read(fixture.journalDirectory() / "previous.auth"));
    EXPECT_FALSE(fixture.read(fixture.journalDirectory() / "replacement.auth"));
    EXPECT_FALSE(fixture.switcher->heldOriginalStopped());
    EXPECT_FALSE(fixture.switcher->hasRecovery());
}

// A held replacement is never resumed, whatever its stage; one that stopped
// before the launch is not acknowledged; an acknowledgement repeated after the
// journal is gone needs the caller's 64-character grant digest; missing
// artefacts do not block an acknowledgement with the journal present.
TEST(DesktopAccountSwitcherReplacementTests, ResumptionAndAcknowledgementAcceptOnlyALaunchedReplacement) {
    const auto resume = [](SwitcherFixture& fixture, const DesktopReplacementOperation& operation) {
        return switchErrorOfTask(
            fixture.runtime,
            fixture.switcher->resumeHeldReplacement(
                operation, [](const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint) {},
                [&fixture](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                    co_return fixture.grant(op.accountID, "rt_qualified");
                }));
    };
    const auto nothing = [](const DesktopReplacementSnapshot&) {};

    // Stopped at its first launching checkpoint: the journal says "written".
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        const auto operation = operationFor(kFirst, "acct-new");
        EXPECT_THROW(runTask(fixture.runtime,
                             fixture.switcher->replaceHeldSource(
                                 operation, fixture.grant("acct-new", "rt_candidate"), heldOnly, std::nullopt,
                                 [](const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint checkpoint) {
                                     if (checkpoint == DesktopReplacementCheckpoint::launching)
                                         throw std::runtime_error("controller refused");
                                 },
                                 [&fixture](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                                     co_return fixture.grant(op.accountID, "rt_qualified");
                                 })),
                     std::runtime_error);
        ASSERT_EQ(journalOf(fixture)["stage"], "written");
        EXPECT_EQ(resume(fixture, operation), DesktopAccountSwitcherReplacementCode::replacementActivationUnknown);
        const auto journalBefore = fixture.read(fixture.journal());
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->acknowledgeHeldReplacement(operation, std::nullopt, nothing); }),
                  DesktopAccountSwitcherReplacementCode::replacementRequired);
        EXPECT_EQ(fixture.read(fixture.journal()), journalBefore);
        EXPECT_TRUE(fixture.read(fixture.journalDirectory() / "replacement.auth"));
        EXPECT_TRUE(fixture.read(fixture.journalDirectory() / ("original-" + kFirst + ".auth")));
        EXPECT_EQ(resume(fixture, operationFor(kSecond, "acct-new")), DesktopAccountSwitcherReplacementCode::conflict);
    }

    SwitcherFixture fixture;
    fixture.writeAuth("acct-held");
    fixture.host->running = true;
    Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
    runTask(fixture.runtime, replacement.run());
    EXPECT_EQ(resume(fixture, replacement.operation),
              DesktopAccountSwitcherReplacementCode::replacementActivationUnknown);
    // The qualified login's copy has gone missing: the acknowledgement goes on.
    std::filesystem::remove(fixture.journalDirectory() / "replacement.auth");
    std::optional<DesktopReplacementSnapshot> first;
    fixture.switcher->acknowledgeHeldReplacement(replacement.operation, std::nullopt,
                                                 [&](const DesktopReplacementSnapshot& seen) { first = seen; });
    ASSERT_TRUE(first);
    EXPECT_FALSE(fixture.read(fixture.journal()));
    EXPECT_EQ(resume(fixture, replacement.operation), DesktopAccountSwitcherReplacementCode::replacementRequired);

    for (const std::optional<std::string>& digest :
         {std::optional<std::string>(), std::optional<std::string>(std::string(63, 'c'))}) {
        EXPECT_EQ(switchErrorOf([&] {
                      fixture.switcher->acknowledgeHeldReplacement(replacement.operation, digest, nothing);
                  }),
                  DesktopAccountSwitcherReplacementCode::replacementRequired);
    }
    std::optional<DesktopReplacementSnapshot> again;
    const std::string grantDigest = first->qualifiedGrantDigest.value_or(std::string(64, 'c'));
    fixture.switcher->acknowledgeHeldReplacement(replacement.operation, grantDigest,
                                                 [&](const DesktopReplacementSnapshot& seen) { again = seen; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->stage, Stage::launched);
    EXPECT_EQ(again->qualifiedGrantDigest, std::optional<std::string>(grantDigest));
}

TEST(DesktopAccountSwitcherReplacementTests, FailuresLeaveTheHostStoppedAndTheJournal) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&, Replacement&)> arrange;
        DesktopAccountSwitcherReplacementCode error;
        std::string stage;
    };
    const std::vector<Case> cases{
        {"revoked while the candidate is prepared",
         [](SwitcherFixture& f, Replacement& r) {
             r.duringPrepare = [&f, &r] { f.switcher->revokeHeldReplacement(r.operation); };
         },
         DesktopAccountSwitcherReplacementCode::cancelled, "qualifying"},
        {"auth.json rewritten while prepared",
         [](SwitcherFixture& f, Replacement& r) { r.duringPrepare = [&f] { f.writeAuth("acct-intruder"); }; },
         DesktopAccountSwitcherReplacementCode::conflict, "qualifying"},
        {"host still running after the quit",
         [](SwitcherFixture& f, Replacement&) { f.host->quitOutcome = FakeDesktopHost::Outcome::returnWithoutEffect; },
         DesktopAccountSwitcherReplacementCode::quitFailed, "stopping"},
        {"launch does not start the host",
         [](SwitcherFixture& f, Replacement&) {
             f.host->launchOutcome = FakeDesktopHost::Outcome::returnWithoutEffect;
         },
         DesktopAccountSwitcherReplacementCode::replacementActivationUnknown, "launching"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        entry.arrange(fixture, replacement);
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), entry.error);
        EXPECT_EQ(journalOf(fixture)["stage"], entry.stage);
        EXPECT_TRUE(fixture.switcher->heldOriginalStopped());
        EXPECT_FALSE(fixture.switcher->isBusy());
        if (entry.error != DesktopAccountSwitcherReplacementCode::quitFailed) {
            EXPECT_FALSE(fixture.host->running);
        }
    }
}

// Revocation from a switcher busy with another operation, from an idle one,
// and for the removal of the account from the pool: what each may revoke and
// what it leaves.
TEST(DesktopAccountSwitcherReplacementTests, RevocationWhileBusyIdleAndForPoolRemoval) {
    using Code = DesktopAccountSwitcherReplacementCode;
    const auto marker = [](const SwitcherFixture& fixture, const std::string& id) {
        return fixture.read(fixture.journalDirectory() / ("cancelled-" + id));
    };
    // Busy with another operation: that one's revocation is busy and leaves
    // nothing; pool removal is busy even for the running operation.
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        std::optional<Code> other;
        std::optional<Code> poolRemoval;
        replacement.duringPrepare = [&] {
            other = switchErrorOf([&] { fixture.switcher->revokeHeldReplacement(operationFor(kSecond, "acct-other")); });
            poolRemoval = switchErrorOf([&] {
                fixture.switcher->revokeHeldReplacementForPoolRemoval(replacement.operation,
                                                                      DesktopHeldGateCapability{"g", "qualifying"});
            });
        };
        runTask(fixture.runtime, replacement.run());
        EXPECT_EQ(other, Code::busy);
        EXPECT_EQ(poolRemoval, Code::busy);
        EXPECT_FALSE(marker(fixture, kSecond));
        EXPECT_FALSE(marker(fixture, kFirst));
        EXPECT_EQ(journalOf(fixture)["stage"], "launched") << "the running replacement went on";
        EXPECT_FALSE(journalOf(fixture)["cancelled"].get<bool>());
    }
    // Idle, with a launched replacement: no pool removal past "written" or with
    // the host running; a revocation marks the journal and leaves "auth.json",
    // and the acknowledgement then fails as cancelled.
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        runTask(fixture.runtime, replacement.run());
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->replacementPoolRemovalCapability(replacement.operation); }),
                  Code::replacementActivationUnknown);
        const auto auth = fixture.read(fixture.auth());
        fixture.switcher->revokeHeldReplacement(replacement.operation);
        EXPECT_TRUE(journalOf(fixture)["cancelled"].get<bool>());
        EXPECT_EQ(marker(fixture, kFirst), platform::Uuid::parse(kFirst)->uuidString());
        EXPECT_EQ(fixture.read(fixture.auth()), auth);
        EXPECT_EQ(switchErrorOf([&] {
                      fixture.switcher->acknowledgeHeldReplacement(replacement.operation, std::nullopt,
                                                                   [](const DesktopReplacementSnapshot&) {});
                  }),
                  Code::cancelled);
    }
    // Idle, with a replacement stopped at "qualified" and the host stopped:
    // removed from the pool with a capability that still describes it; one
    // taken before "auth.json" changed is stale; none while the host runs.
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        fixture.switcher->hooks.afterReplacementJournalWrite = [](Stage stage) {
            if (stage == Stage::qualified) throw DesktopSwitchError(Code::storage);
        };
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), Code::storage);
        fixture.switcher->hooks.afterReplacementJournalWrite = nullptr;
        ASSERT_EQ(journalOf(fixture)["stage"], "qualified");
        ASSERT_FALSE(fixture.host->running);

        fixture.host->running = true;
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->replacementPoolRemovalCapability(replacement.operation); }),
                  Code::replacementActivationUnknown);
        fixture.host->running = false;
        const auto stale = fixture.switcher->replacementPoolRemovalCapability(replacement.operation);
        ASSERT_TRUE(stale);
        EXPECT_EQ(stale->stage, "qualified");
        const auto auth = fixture.read(fixture.auth());
        writeFile(fixture.auth(), *auth + " ");
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->revokeHeldReplacementForPoolRemoval(replacement.operation, *stale); }),
                  Code::conflict);
        EXPECT_FALSE(journalOf(fixture)["cancelled"].get<bool>());
        EXPECT_FALSE(marker(fixture, kFirst));

        writeFile(fixture.auth(), *auth); // the held original back as it was
        const auto current = fixture.switcher->replacementPoolRemovalCapability(replacement.operation);
        ASSERT_TRUE(current);
        fixture.switcher->revokeHeldReplacementForPoolRemoval(replacement.operation, *current);
        EXPECT_TRUE(journalOf(fixture)["cancelled"].get<bool>());
        EXPECT_TRUE(marker(fixture, kFirst));
        EXPECT_EQ(fixture.read(fixture.auth()), auth);
        EXPECT_FALSE(fixture.host->running);
    }
}

// The running operation revoked before its journal exists: only the marker
// is written, and the replacement stops at its next check with "auth.json"
// and the host's login untouched.
TEST(DesktopAccountSwitcherReplacementTests, RevocationBeforeTheJournalWritesOnlyTheMarker) {
    using Code = DesktopAccountSwitcherReplacementCode;
    struct Case {
        std::string name;
        int authorization; // the running replacement's authorization that revokes
    };
    for (const Case& entry : {Case{"at the first authorization", 1}, Case{"with the original retained", 2}}) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        const std::string held = *fixture.read(fixture.auth());
        const auto operation = operationFor(kFirst, "acct-new");
        int seen = 0;
        std::optional<Code> revocation;
        bool journalAtRevocation = true;
        const auto error = switchErrorOfTask(
            fixture.runtime,
            fixture.switcher->replaceHeldSource(
                operation, fixture.grant("acct-new", "rt_candidate"), heldOnly, std::nullopt,
                [&](const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint) {
                    if (++seen != entry.authorization) return;
                    journalAtRevocation = fixture.read(fixture.journal()).has_value();
                    try {
                        fixture.switcher->revokeHeldReplacement(operation);
                    } catch (const DesktopSwitchError& failure) {
                        revocation = failure.errorCase();
                    }
                },
                [&fixture](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                    co_return fixture.grant(op.accountID, "rt_qualified");
                }));
        ASSERT_FALSE(journalAtRevocation);
        EXPECT_EQ(revocation, std::nullopt) << "the revocation itself succeeds";
        EXPECT_EQ(error, Code::cancelled);
        EXPECT_EQ(fixture.read(fixture.journalDirectory() / ("cancelled-" + kFirst)),
                  platform::Uuid::parse(kFirst)->uuidString());
        EXPECT_FALSE(fixture.read(fixture.journal())) << "no journal is written for it";
        EXPECT_FALSE(fixture.read(fixture.journalDirectory() / "replacement.auth"));
        EXPECT_EQ(fixture.read(fixture.auth()), held);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
}

// What the running replacement meets at its check after the candidate is
// prepared, when another process touched the journal directory: a rewritten
// journal, or one a foreign revocation marked cancelled without its marker,
// is a conflict; the marker alone, with the journal intact, is a revocation.
TEST(DesktopAccountSwitcherReplacementTests, TheRevocationCheckTellsAForeignJournalFromACancelledOperation) {
    using Code = DesktopAccountSwitcherReplacementCode;
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&)> duringPrepare;
        Code error;
        bool journalIntact;
    };
    const auto rewriteJournal = [](SwitcherFixture& fixture, const std::function<void(nlohmann::json&)>& change) {
        auto journal = journalOf(fixture);
        change(journal);
        writeFile(fixture.journal(), journal.dump(2));
    };
    const std::vector<Case> cases{
        {"journal rewritten with the same content",
         [&](SwitcherFixture& f) { rewriteJournal(f, [](nlohmann::json&) {}); }, Code::conflict, false},
        {"journal marked cancelled without the marker",
         [&](SwitcherFixture& f) { rewriteJournal(f, [](nlohmann::json& j) { j["cancelled"] = true; }); },
         Code::conflict, false},
        {"marker written beside an intact journal",
         [](SwitcherFixture& f) {
             writeFile(f.journalDirectory() / ("cancelled-" + kFirst), platform::Uuid::parse(kFirst)->uuidString());
         },
         Code::cancelled, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        const std::string held = *fixture.read(fixture.auth());
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        std::optional<std::string> journalBefore;
        replacement.duringPrepare = [&] {
            journalBefore = fixture.read(fixture.journal());
            entry.duringPrepare(fixture);
        };
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), entry.error);
        ASSERT_TRUE(journalBefore);
        EXPECT_EQ(fixture.read(fixture.journal()) == journalBefore, entry.journalIntact);
        EXPECT_FALSE(fixture.read(fixture.journalDirectory() / "replacement.auth")) << "stopped before the candidate";
        EXPECT_EQ(fixture.read(fixture.auth()), held);
        EXPECT_FALSE(fixture.host->running);
    }
}

// An idle revocation of an operation whose journal is not the one on disk, a
// cancelled operation's: a conflict that leaves the journal and writes no marker.
TEST(DesktopAccountSwitcherReplacementTests, RevokingAnotherOperationThanTheCancelledJournalsIsAConflict) {
    using Code = DesktopAccountSwitcherReplacementCode;
    SwitcherFixture fixture;
    fixture.writeAuth("acct-held");
    fixture.host->running = true;
    Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
    runTask(fixture.runtime, replacement.run());
    fixture.switcher->revokeHeldReplacement(replacement.operation);
    ASSERT_TRUE(journalOf(fixture)["cancelled"].get<bool>());
    const auto journal = fixture.read(fixture.journal());

    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->revokeHeldReplacement(operationFor(kSecond, "acct-other")); }),
              Code::conflict);
    // A switcher of another process, which knows nothing of the first revocation.
    const auto other = fixture.makeSwitcher();
    EXPECT_EQ(switchErrorOf([&] { other->revokeHeldReplacement(operationFor(kSecond, "acct-other")); }),
              Code::conflict);
    EXPECT_EQ(fixture.read(fixture.journal()), journal);
    EXPECT_FALSE(fixture.read(fixture.journalDirectory() / ("cancelled-" + kSecond)));
}

// Pool removal of a replacement at "launching": refused from the capability
// check while its launch runs (the switcher busy) and after its launch failed
// (idle, the host stopped), leaving the journal as it was.
TEST(DesktopAccountSwitcherReplacementTests, PoolRemovalRefusesAReplacementAtLaunching) {
    using Code = DesktopAccountSwitcherReplacementCode;
    SwitcherFixture fixture;
    fixture.writeAuth("acct-held");
    fixture.host->running = true;
    fixture.host->launchOutcome = FakeDesktopHost::Outcome::returnWithoutEffect;
    Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
    std::optional<std::string> stageDuringLaunch;
    std::optional<Code> capabilityDuringLaunch;
    std::optional<Code> removalDuringLaunch;
    fixture.host->duringLaunch = [&] {
        stageDuringLaunch = journalOf(fixture)["stage"].get<std::string>();
        capabilityDuringLaunch =
            switchErrorOf([&] { fixture.switcher->replacementPoolRemovalCapability(replacement.operation); });
        removalDuringLaunch = switchErrorOf([&] {
            fixture.switcher->revokeHeldReplacementForPoolRemoval(replacement.operation,
                                                                  DesktopHeldGateCapability{"g", "launching"});
        });
    };
    EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), Code::replacementActivationUnknown);
    fixture.host->duringLaunch = nullptr;
    EXPECT_EQ(stageDuringLaunch, "launching");
    EXPECT_EQ(capabilityDuringLaunch, Code::busy);
    EXPECT_EQ(removalDuringLaunch, Code::busy);

    ASSERT_EQ(journalOf(fixture)["stage"], "launching");
    ASSERT_FALSE(fixture.host->running);
    const auto held = fixture.switcher->heldGateCapability();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->stage, "launching");
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->replacementPoolRemovalCapability(replacement.operation); }),
              Code::replacementActivationUnknown);
    const auto journal = fixture.read(fixture.journal());
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->revokeHeldReplacementForPoolRemoval(replacement.operation, *held); }),
              Code::replacementActivationUnknown);
    EXPECT_EQ(fixture.read(fixture.journal()), journal);
    EXPECT_FALSE(fixture.read(fixture.journalDirectory() / ("cancelled-" + kFirst)));
}

// A copy of the held original left by an earlier attempt of the same
// operation, without its journal: the replacement refuses to write over it,
// after it decided to stop the host, so the host is quit and no journal is
// written; a leftover replacement journal of the same operation is refused
// before anything changes.
TEST(DesktopAccountSwitcherReplacementTests, LeftoversOfTheSameOperationAreNeverTakenOver) {
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        makeDirectory(fixture.journalDirectory());
        writeFile(fixture.journalDirectory() / ("original-" + kFirst + ".auth"), "left behind");
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), DesktopAccountSwitcherReplacementCode::conflict);
        EXPECT_FALSE(fixture.host->running);
        EXPECT_FALSE(fixture.read(fixture.journal()));
        EXPECT_EQ(fixture.read(fixture.journalDirectory() / ("original-" + kFirst + ".auth")), "left behind");
        EXPECT_TRUE(fixture.switcher->heldOriginalStopped());
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        fixture.switcher->hooks.afterReplacementJournalWrite = [](Stage stage) {
            if (stage == Stage::qualified) throw DesktopSwitchError(DesktopAccountSwitcherReplacementCode::storage);
        };
        Replacement first{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, first.run()), DesktopAccountSwitcherReplacementCode::storage);
        fixture.switcher->hooks.afterReplacementJournalWrite = nullptr;
        const auto journal = fixture.read(fixture.journal());
        const auto next = fixture.makeSwitcher();
        Replacement again{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        const auto quits = fixture.host->quits;
        EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                    next->replaceHeldSource(again.operation, fixture.grant("acct-new", "rt_candidate"),
                                                            heldOnly, std::nullopt,
                                                            [](const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint) {},
                                                            [&](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                                                                co_return fixture.grant(op.accountID, "rt_qualified");
                                                            })),
                  DesktopAccountSwitcherReplacementCode::replacementActivationUnknown);
        EXPECT_EQ(fixture.read(fixture.journal()), journal);
        EXPECT_EQ(fixture.host->quits, quits);
        EXPECT_FALSE(next->heldOriginalStopped());
    }
}

TEST(DesktopAccountSwitcherReplacementTests, RefusedBeforeAnythingChanges) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&)> arrange;
        std::string account;
        DesktopAccountSwitcherReplacementCode error;
    };
    const std::vector<Case> cases{
        {"no auth.json", [](SwitcherFixture& f) { std::filesystem::remove(f.auth()); }, "acct-new",
         DesktopAccountSwitcherReplacementCode::heldOriginalGrant},
        {"login not held", [](SwitcherFixture& f) { f.writeAuth("acct-free"); }, "acct-new", DesktopAccountSwitcherReplacementCode::heldOriginalGrant},
        {"candidate itself held", [](SwitcherFixture&) {}, "acct-held", DesktopAccountSwitcherReplacementCode::invalidGrant},
        {"leftover launched journal",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             writeFile(f.journal(),
                       R"({"ownerIdentifier":"tessory.mac.stable","stableProposed":"p","stage":"launched"})");
         },
         "acct-new", DesktopAccountSwitcherReplacementCode::replacementRequired},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        entry.arrange(fixture);
        Replacement replacement{fixture, operationFor(kFirst, entry.account), {}, {}};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), entry.error);
        EXPECT_EQ(fixture.host->quits, 0);
        EXPECT_FALSE(fixture.switcher->isBusy());
        EXPECT_FALSE(fixture.switcher->heldOriginalStopped());
    }
}

TEST(DesktopAccountSwitcherReplacementTests, ReadingTheReplacementJournal) {
    SwitcherFixture fixture;
    DesktopAccountSwitcher::ReplacementJournal journal;
    journal.owner = "tessory.mac.stable";
    journal.operation = operationFor(kFirst, "acct-new");
    journal.originalDigest = std::string(64, 'a');
    journal.configurationGeneration = std::string(64, 'b');
    journal.originalArtifactName = DesktopAccountSwitcher::originalArtifactNameFor(journal.operation.id);
    const auto base = nlohmann::json::parse(platform::toString(journal.encode()));
    EXPECT_EQ(fixture.switcher->replacement(journal.encode(), true), journal);

    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
        std::optional<DesktopAccountSwitcherReplacementCode> error;
    };
    std::string lower = "original-" + kFirst + ".auth";
    const std::vector<Case> cases{
        {"version 2", [](auto& j) { j["version"] = 2; }, DesktopAccountSwitcherReplacementCode::conflict},
        {"other mode", [](auto& j) { j["mode"] = "ordinary"; }, DesktopAccountSwitcherReplacementCode::conflict},
        {"no cancelled", [](auto& j) { j.erase("cancelled"); }, DesktopAccountSwitcherReplacementCode::storage},
        {"unknown stage", [](auto& j) { j["stage"] = "Written"; }, DesktopAccountSwitcherReplacementCode::storage},
        {"lower-case artefact name",
         [](auto& j) { j["originalArtifactName"] = "original-aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.auth"; },
         DesktopAccountSwitcherReplacementCode::conflict},
        {"no artefact name", [](auto& j) { j.erase("originalArtifactName"); }, std::nullopt},
        {"other owner", [](auto& j) { j["owner"] = "someone"; }, DesktopAccountSwitcherReplacementCode::conflict},
        {"empty account", [](auto& j) { j["operation"]["accountID"] = ""; }, DesktopAccountSwitcherReplacementCode::conflict},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto changed = base;
        entry.change(changed);
        const auto bytes = platform::toBytes(changed.dump());
        if (entry.error) {
            EXPECT_EQ(switchErrorOf([&] { fixture.switcher->replacement(bytes, true); }), *entry.error);
        } else {
            EXPECT_NO_THROW(fixture.switcher->replacement(bytes, true));
        }
    }
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->replacement(platform::toBytes(std::string("nope")), true); }),
              DesktopAccountSwitcherReplacementCode::storage);
}

// The two read-only descriptions of the held-login state: the gate's token,
// equal while nothing moved, and the update source, given only for a stable
// state it recognises. The states are the ones a replacement leaves.
TEST(DesktopAccountSwitcherReplacementTests, TheHeldGateAndTheUpdateSourceDescribeOnlyAStableState) {
    const auto noSource = [](SwitcherFixture& f) {
        return switchErrorOf([&] { f.switcher->accountUpdateSource("stable"); });
    };
    const auto noGate = [](SwitcherFixture& f) { return switchErrorOf([&] { f.switcher->heldGateCapability(); }); };

    // A home with neither a journal directory nor "auth.json": only the
    // home's own identity and configuration.
    {
        SwitcherFixture fixture;
        std::filesystem::remove(fixture.auth());
        const auto source = fixture.switcher->accountUpdateSource("stable");
        struct stat home {};
        ASSERT_EQ(::stat(fixture.sandbox.codex.c_str(), &home), 0);
        EXPECT_EQ(source.owner, "tessory.mac.stable");
        EXPECT_EQ(source.channel, "stable");
        EXPECT_EQ(source.rootInode, static_cast<std::uint64_t>(home.st_ino));
        EXPECT_EQ(source.configurationGeneration.size(), 64u);
        EXPECT_EQ(source.authDigest, std::nullopt);
        EXPECT_EQ(source.journalDigest, std::nullopt);
        EXPECT_EQ(source.journalStage, std::nullopt);
        EXPECT_EQ(source.backupDigest, std::nullopt);
        EXPECT_EQ(source.priorReplacement, std::nullopt);
        // The gate opens the journal directory, which is not there.
        EXPECT_EQ(noGate(fixture), DesktopAccountSwitcherReplacementCode::unsafePath);
        SwitcherFixture ownerless(std::nullopt);
        EXPECT_EQ(noSource(ownerless), DesktopAccountSwitcherReplacementCode::busy);
    }

    // An ordinary switch's held original: "journal.json" at "originalHeld"
    // naming the login "previous.auth" keeps.
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        const std::string held = *fixture.read(fixture.auth());
        const auto digest = platform::sha256Hex(held);
        makeDirectory(fixture.journalDirectory());
        writeFile(fixture.journal(), R"({"ownerIdentifier":"tessory.mac.stable","stableOriginal":")" + digest +
                                         R"(","stableProposed":")" + digest + R"(","stage":"originalHeld"})");
        writeFile(fixture.journalDirectory() / "previous.auth", held);
        const auto gate = fixture.switcher->heldGateCapability();
        ASSERT_TRUE(gate);
        EXPECT_EQ(gate->stage, "originalHeld");
        EXPECT_EQ(gate->generation.substr(0, 64), platform::sha256Hex(*fixture.read(fixture.journal())));
        const auto source = fixture.switcher->accountUpdateSource("stable");
        EXPECT_EQ(source.journalStage, "originalHeld");
        EXPECT_EQ(source.backupDigest, digest);
        EXPECT_EQ(source.authDigest, digest);
        // The same bytes written again keep the token; a configuration file
        // changes it.
        writeFile(fixture.auth(), held);
        EXPECT_EQ(fixture.switcher->heldGateCapability(), gate);
        writeFile(fixture.sandbox.codex / "config.toml", "# nothing set\n");
        EXPECT_NE(fixture.switcher->heldGateCapability(), gate);
        std::filesystem::remove(fixture.sandbox.codex / "config.toml");
        // Without "auth.json" the journal names no held original any more.
        std::filesystem::remove(fixture.auth());
        EXPECT_EQ(noGate(fixture), DesktopAccountSwitcherReplacementCode::replacementRequired);
        EXPECT_EQ(noSource(fixture), DesktopAccountSwitcherReplacementCode::replacementRequired);
    }

    // A replacement stopped right after its journal said "qualified": the
    // host stopped, "auth.json" still the held original, the candidate
    // written beside the journal.
    {
        SwitcherFixture fixture;
        fixture.writeAuth("acct-held");
        fixture.host->running = true;
        const std::string held = *fixture.read(fixture.auth());
        fixture.switcher->hooks.afterReplacementJournalWrite = [](Stage stage) {
            if (stage == Stage::qualified) throw DesktopSwitchError(DesktopAccountSwitcherReplacementCode::storage);
        };
        Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, replacement.run()), DesktopAccountSwitcherReplacementCode::storage);
        fixture.switcher->hooks.afterReplacementJournalWrite = nullptr;
        ASSERT_EQ(journalOf(fixture)["stage"], "qualified");
        ASSERT_FALSE(fixture.host->running);
        const std::string candidate = *fixture.read(fixture.journalDirectory() / "replacement.auth");

        const auto gate = fixture.switcher->heldGateCapability();
        ASSERT_TRUE(gate);
        EXPECT_EQ(gate->stage, "qualified");
        EXPECT_EQ(fixture.switcher->heldGateCapability(), gate);
        const auto source = fixture.switcher->accountUpdateSource("stable");
        EXPECT_EQ(source.journalStage, "qualified");
        EXPECT_EQ(source.journalOwner, "tessory.mac.stable");
        EXPECT_EQ(source.authDigest, platform::sha256Hex(held));
        EXPECT_EQ(source.backupDigest, platform::sha256Hex(held));
        EXPECT_EQ(source.replacementTargetDigest, platform::sha256Hex(candidate));
        EXPECT_EQ(source.journalDigest, platform::sha256Hex(*fixture.read(fixture.journal())));
        ASSERT_TRUE(source.priorReplacement);
        EXPECT_EQ(source.priorReplacement->stage, Stage::qualified);

        // The host running again: the replacement may have been activated.
        fixture.host->running = true;
        EXPECT_EQ(noSource(fixture), DesktopAccountSwitcherReplacementCode::replacementActivationUnknown);
        fixture.host->running = false;
        // The candidate file naming another account: the source refuses; the
        // gate, which does not read the candidate, still describes the stage.
        writeFile(fixture.journalDirectory() / "replacement.auth", fixture.authText("acct-other"));
        EXPECT_EQ(noSource(fixture), DesktopAccountSwitcherReplacementCode::conflict);
        EXPECT_EQ(fixture.switcher->heldGateCapability()->stage, "qualified");
        writeFile(fixture.journalDirectory() / "replacement.auth", candidate);
        // A stage no writer stores, past the write, or being inspected.
        const std::string qualified = *fixture.read(fixture.journal());
        for (const auto& [stage, gateError] :
             std::vector<std::pair<std::string, std::optional<DesktopAccountSwitcherReplacementCode>>>{
                 {"resumeInspecting", DesktopAccountSwitcherReplacementCode::replacementActivationUnknown},
                 {"launching", DesktopAccountSwitcherReplacementCode::conflict}}) {
            SCOPED_TRACE(stage);
            auto journal = nlohmann::json::parse(qualified);
            journal["stage"] = stage;
            writeFile(fixture.journal(), journal.dump());
            EXPECT_EQ(noSource(fixture), DesktopAccountSwitcherReplacementCode::replacementActivationUnknown);
            EXPECT_EQ(noGate(fixture), gateError);
        }
        writeFile(fixture.journal(), qualified);
        // A journal directory that is a symbolic link.
        std::filesystem::rename(fixture.journalDirectory(), fixture.sandbox.codex / "moved");
        std::filesystem::create_directory_symlink(fixture.sandbox.codex / "moved", fixture.journalDirectory());
        EXPECT_EQ(noSource(fixture), DesktopAccountSwitcherReplacementCode::unsafePath);
    }
}

// The replacement killed at every fault point: the home is left with the held
// original or the qualified login, never a mixture, and the next replacement
// (taking over an interrupted one) or the acknowledgement settles it, writing
// "auth.json" at most once.
// "auth.json" already holds the qualified login when the process stops right
// after the write: the journal on disk must say "writing", or the next start
// cannot tell that login from a foreign one.
TEST(DesktopAccountSwitcherReplacementTests, TheWritingStageIsOnDiskBeforeTheWrite) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    SwitcherFixture fixture;
    fixture.writeAuth("acct-held");
    fixture.host->running = true;
    const auto outcome = tessory::testing::runCrashScenario(
        [&] {
            Replacement replacement{fixture, operationFor(kFirst, "acct-new"), {}, {}};
            runTask(fixture.runtime, replacement.run());
        },
        tessory::testing::CrashPoint::named("switcher.auth.afterWrite"));
    ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
    EXPECT_EQ(*fixture.read(fixture.auth()), *fixture.read(fixture.journalDirectory() / "replacement.auth"));

    fixture.host->running = false; // it died with the process
    const auto next = fixture.makeSwitcher();
    const auto snapshot = next->replacementSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->stage, Stage::writing);
}

TEST(DesktopAccountSwitcherReplacementTests, ReplacementKilledAtEveryPointIsSettled) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::unique_ptr<SwitcherFixture> fixture;
    std::string held;
    tessory::testing::CrashSweep sweep;
    sweep.prepare = [&] {
        fixture = std::make_unique<SwitcherFixture>();
        fixture->writeAuth("acct-held");
        fixture->host->running = true;
        held = *fixture->read(fixture->auth());
    };
    sweep.scenario = [&] {
        Replacement replacement{*fixture, operationFor(kFirst, "acct-new"), {}, {}};
        runTask(fixture->runtime, replacement.run());
    };
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        const auto auth = fixture->read(fixture->auth());
        ASSERT_TRUE(auth);
        const auto qualifiedFile = fixture->read(fixture->journalDirectory() / "replacement.auth");
        EXPECT_TRUE(*auth == held || (qualifiedFile && *auth == *qualifiedFile));
        fixture->host->running = false; // the application died with the process or was stopped
        auto next = fixture->makeSwitcher();
        std::optional<std::string> stage;
        if (const auto journal = fixture->read(fixture->journal())) {
            const auto parsed = nlohmann::json::parse(*journal);
            if (parsed.contains("mode")) stage = parsed["stage"];
        }
        tessory::testing::FaultPointRecorder recorder;
        const platform::ScopedFaultHandler installed(recorder);
        if (stage == "launching" || stage == "launched") {
            next->acknowledgeHeldReplacement(operationFor(kFirst, "acct-new"), std::nullopt,
                                             [](const DesktopReplacementSnapshot&) {});
        } else if (*auth == held) {
            // A new replacement takes over whatever was left (or starts afresh).
            next->hooks.onStep = nullptr;
            runTask(fixture->runtime,
                    next->replaceHeldSource(
                        operationFor(kSecond, "acct-new"), fixture->grant("acct-new", "rt_candidate"), heldOnly,
                        std::nullopt, [](const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint) {},
                        [&](DesktopReplacementOperation op) -> platform::Task<DesktopLoginGrant> {
                            co_return fixture->grant(op.accountID, "rt_qualified");
                        }));
            EXPECT_EQ(nlohmann::json::parse(*fixture->read(fixture->journal()))["stage"], "launched");
        }
        EXPECT_LE(countOfDesktopAccountSwitcherReplacement(recorder.points(), "switcher.auth.beforeWrite"), 1);
    };
    const std::size_t points = tessory::testing::crashAtEveryFaultPoint(sweep);
    EXPECT_GE(points, 10u);
}

} // namespace
} // namespace tessory::storage
