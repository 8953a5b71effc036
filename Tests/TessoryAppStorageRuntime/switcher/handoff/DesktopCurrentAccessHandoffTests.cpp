// The current-access handoff end to end over a real Codex home: admission,
// the journal stages, acknowledgement and settlement, the host's quit and
// launch succeeding, failing, hanging and ending unknown, and clocks that
// jump in the middle, and the order in which it takes its locks.

#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stop_token>

namespace tessory::storage::testing {
namespace {

using Code = DesktopSwitchError::Case;
using Stage = DesktopCurrentAccessSnapshot::Stage;
using Outcome = FileBackedAccessHost::Outcome;
using Checkpoint = DesktopCurrentAccessCheckpoint;
using Failure = DesktopCurrentAccessFailure;

class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.writeAuth("acct-old", "rt_old");
        fixture.host->start();
    }

    std::optional<CurrentAccessJournal> journal() {
        const auto bytes = fixture.readJournal("journal.json");
        if (!bytes) return std::nullopt;
        return CurrentAccessJournal::decode(platform::toBytes(*bytes));
    }
    std::string original() const { return fixture.authText("acct-old", "rt_old"); }

    HandoffFixture fixture;
};

TEST_F(HandoffTest, AdmissionFingerprintsAHomeWithoutJournalDirectory) {
    const auto admission = fixture.switcher->currentAccessHandoffAdmission("channel-1");
    EXPECT_EQ(admission.source.channel, "channel-1");
    EXPECT_EQ(admission.source.backupDigest, platform::sha256Hex(platform::toBytes(std::string("{}"))));
    EXPECT_FALSE(admission.source.journalDigest);
    EXPECT_FALSE(admission.source.journalOwner);
    EXPECT_EQ(admission.source.authDigest, platform::sha256Hex(platform::toBytes(original())));
    ASSERT_TRUE(admission.grant);
    EXPECT_EQ(admission.grant->accountID, "acct-old");
    EXPECT_EQ(admission.instances.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.journalDirectory()));
}

TEST_F(HandoffTest, AdmissionRefusals) {
    std::filesystem::create_directory(fixture.journalDirectory());
    std::filesystem::permissions(fixture.journalDirectory(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    writeFile(fixture.journalDirectory() / "account-deletion.json", "{}");
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->currentAccessHandoffAdmission("c"); }), Code::busy);
    EXPECT_FALSE(fixture.switcher->lastCurrentAccessFailure());
    std::filesystem::remove(fixture.journalDirectory() / "account-deletion.json");

    writeFile(fixture.sandbox.codex / "config.toml", std::string("model = \"\xff\"\n"));
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->currentAccessHandoffAdmission("c"); }),
              Code::unsupportedConfiguration);
    EXPECT_FALSE(fixture.switcher->lastCurrentAccessFailure());
}

// A "config.toml" that routes the command line to another provider, endpoint
// or profile: the login handed over would go there. Every one passes the line
// check (no store or forced key) and is refused by the admission and by the
// handoff, which writes nothing; an ordinary setting is admitted.
struct RoutingCase {
    const char* name;
    const char* text;
    bool refused;
};

class HandoffRoutingConfigurations : public HandoffTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(HandoffRoutingConfigurations, AreRefusedByTheAdmissionAndTheHandoff) {
    const auto& param = GetParam();
    auto admitted = fixture.handoff("acct-new");
    writeFile(fixture.sandbox.codex / "config.toml", std::string(param.text));
    const auto before = fixture.host->running();
    if (!param.refused) {
        EXPECT_NO_THROW(fixture.switcher->currentAccessHandoffAdmission("c"));
        EXPECT_EQ(fixture.run(fixture.handoff("acct-new")).stage, Stage::launched);
        return;
    }
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->currentAccessHandoffAdmission("c"); }),
              Code::unsupportedConfiguration);
    EXPECT_FALSE(fixture.switcher->lastCurrentAccessFailure());
    // Admitted before the setting was written, the handoff refuses it too.
    EXPECT_EQ(handoffError(fixture, std::move(admitted)), Code::unsupportedConfiguration);
    EXPECT_EQ(fixture.read(fixture.auth()), original());
    EXPECT_EQ(fixture.host->running(), before);
    EXPECT_EQ(fixture.host->quits, 0);
    EXPECT_FALSE(fixture.switcher->isBusy());
}

// The same setting written after the handoff's own admission passed, before
// its capture: the handoff's configuration check refuses it before the
// generation comparison would (an ordinary setting meets that comparison).
TEST_P(HandoffRoutingConfigurations, WrittenAfterTheReadmissionAreRefusedByTheHandoffsOwnCheck) {
    const auto& param = GetParam();
    bool written = false;
    fixture.switcher->hooks.beforeCurrentAccessCapture = [&] {
        writeFile(fixture.sandbox.codex / "config.toml", std::string(param.text));
        written = true;
    };
    const auto before = fixture.host->running();
    if (!param.refused) {
        EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::conflict) << "a new generation";
        EXPECT_EQ(fixture.switcher->lastCurrentAccessFailure(),
                  (Failure{Failure::Phase::admission, Failure::Check::capturedSource}));
    } else {
        EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::unsupportedConfiguration);
        // Passed on under the configuration diagnosis: a refusal that is no
        // conflict leaves no record.
        EXPECT_FALSE(fixture.switcher->lastCurrentAccessFailure());
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(fixture.read(fixture.auth()), original());
    EXPECT_FALSE(fixture.readJournal("journal.json"));
    EXPECT_EQ(fixture.host->running(), before);
    EXPECT_EQ(fixture.host->quits, 0);
    EXPECT_FALSE(fixture.switcher->isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffRoutingConfigurations,
    ::testing::Values(
        RoutingCase{"modelProvider", "model_provider = \"oss\"\n", true},
        RoutingCase{"chatgptBaseURL", "chatgpt_base_url = \"https://chatgpt.example.test/\"\n", true},
        RoutingCase{"openaiBaseURL", "openai_base_url = \"https://api.example.test/v1\"\n", true},
        RoutingCase{"profile", "profile = \"work\"\n", true},
        RoutingCase{"profileTable", "model = \"gpt-5\"\n[profiles.x]\nmodel_provider = \"oss\"\n", true},
        RoutingCase{"providerTable", "[model_providers.oss]\nbase_url = \"http://127.0.0.1:11434/v1\"\n", true},
        RoutingCase{"quotedKey", "\"model_provider\" = \"oss\"\n", true},
        RoutingCase{"dottedKey", "profiles.work.model_provider = \"oss\"\n", true},
        RoutingCase{"inlineTable", "profiles = { work = { chatgpt_base_url = \"https://x.test/\" } }\n", true},
        RoutingCase{"ordinarySetting", "model = \"gpt-5\"\n[tui]\nnotifications = true\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, HandsOffThroughEveryStageAndAcknowledges) {
    const auto before = fixture.host->running();
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    EXPECT_EQ(snapshot.stage, Stage::launched);
    EXPECT_EQ(fixture.read(fixture.auth()), fixture.targetText("acct-new"));
    ASSERT_TRUE(fixture.host->running());
    EXPECT_NE(*fixture.host->running(), *before);
    EXPECT_FALSE(fixture.switcher->isBusy());

    std::vector<Checkpoint> checkpoints;
    for (const auto& [seen, checkpoint] : fixture.authorizations) {
        if (checkpoint != Checkpoint::checking) checkpoints.push_back(checkpoint);
    }
    EXPECT_EQ(checkpoints, (std::vector<Checkpoint>{Checkpoint::beforeQuit, Checkpoint::stopped,
                                                    Checkpoint::beforeWrite, Checkpoint::written,
                                                    Checkpoint::beforeLaunch, Checkpoint::launched}));
    const auto id = snapshot.operation.id;
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::target(id)), fixture.targetText("acct-new"));
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::original(id)), original());
    EXPECT_TRUE(fixture.readJournal(CurrentAccessNames::manifest(id)));
    EXPECT_EQ(journal()->stage, Stage::launched);
    EXPECT_EQ(fixture.switcher->currentAccessHandoffSnapshot(), snapshot);

    const auto launchedJournal = fixture.readJournal("journal.json");
    fixture.switcher->acknowledgeCurrentAccess(snapshot);
    EXPECT_FALSE(fixture.readJournal("journal.json"));
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::history(id)), launchedJournal);
    fixture.switcher->acknowledgeCurrentAccess(snapshot); // a repeat changes nothing

    auto other = snapshot;
    other.targetDigest = std::string(64, 'a');
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->acknowledgeCurrentAccess(other); }), Code::conflict);
}

// The lock points an operation passes, in order.
template <typename Operation>
std::vector<std::string> locksTakenBy(Operation&& operation) {
    tessory::testing::FaultPointRecorder recorder;
    {
        const platform::ScopedFaultHandler installed(recorder);
        operation();
    }
    std::vector<std::string> locks;
    for (const auto& point : recorder.points()) {
        if (point.starts_with("switcher.lock.")) locks.push_back(point);
    }
    return locks;
}

// What a handoff takes beyond the locks of its fresh admission: a query that
// reads "auth.json" under its shared lock alone and keeps nothing, run once
// more here over the same state.
struct HandoffLocks {
    std::vector<std::string> admission;
    std::vector<std::string> own;
};

HandoffLocks handoffLocks(HandoffFixture& fixture, std::optional<DesktopSwitchError::Case>& error) {
    auto task = fixture.handoff("acct-new");
    HandoffLocks locks;
    locks.admission = locksTakenBy(
        [&] { fixture.switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner)); });
    auto all = locksTakenBy([&] {
        try {
            fixture.run(std::move(task));
        } catch (const DesktopSwitchError& thrown) {
            error = thrown.errorCase();
        }
    });
    EXPECT_TRUE(all.size() >= locks.admission.size() &&
                std::equal(locks.admission.begin(), locks.admission.end(), all.begin()));
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(locks.admission.size(), all.size())));
    locks.own = std::move(all);
    return locks;
}

// The handoff and its acknowledgement take the journal lock once, before any
// "auth.lock" of their own, as the ordinary switch does: never the other way
// round.
TEST_F(HandoffTest, LockOrder) {
    std::optional<Code> error;
    const auto locks = handoffLocks(fixture, error);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(std::count(locks.admission.begin(), locks.admission.end(), "switcher.lock.journal"), 0);
    ASSERT_FALSE(locks.own.empty());
    EXPECT_EQ(locks.own.front(), "switcher.lock.journal");
    EXPECT_EQ(std::count(locks.own.begin(), locks.own.end(), "switcher.lock.journal"), 1);
    EXPECT_GE(std::count(locks.own.begin(), locks.own.end(), "switcher.lock.auth"), 1);

    const auto snapshot = fixture.switcher->currentAccessHandoffSnapshot();
    ASSERT_TRUE(snapshot);
    const auto acknowledgement = locksTakenBy([&] { fixture.switcher->acknowledgeCurrentAccess(*snapshot); });
    ASSERT_FALSE(acknowledgement.empty());
    EXPECT_EQ(acknowledgement.front(), "switcher.lock.journal");
    EXPECT_EQ(std::count(acknowledgement.begin(), acknowledgement.end(), "switcher.lock.journal"), 1);
}

// Another process holds the journal lock: the handoff is busy before it stops
// the host, and takes no "auth.lock" beyond its admission's reads.
TEST_F(HandoffTest, AnotherHolderOfTheJournalLockMakesTheHandoffBusy) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    makeDirectory(fixture.journalDirectory());
    const ForkedLockHolder holder(fixture.journalDirectory() / "lock", true);
    ASSERT_TRUE(holder.locked());
    const auto before = fixture.host->running();
    std::optional<Code> error;
    const auto locks = handoffLocks(fixture, error);
    EXPECT_EQ(error, Code::busy);
    EXPECT_EQ(locks.own, std::vector<std::string>{"switcher.lock.journal"});
    EXPECT_EQ(fixture.read(fixture.auth()), original());
    EXPECT_EQ(fixture.host->running(), before);
    EXPECT_EQ(fixture.host->quits, 0);
    EXPECT_FALSE(fixture.switcher->isBusy());
}

TEST_F(HandoffTest, AcknowledgementRefusesAnythingButTheLaunchedTarget) {
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    auto written = snapshot;
    written.stage = Stage::written;
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->acknowledgeCurrentAccess(written); }),
              Code::replacementActivationUnknown);
    fixture.writeAuth("acct-new", "rt_refreshed"); // the host refreshed its tokens
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->acknowledgeCurrentAccess(snapshot); }), Code::conflict);
    EXPECT_TRUE(fixture.readJournal("journal.json"));
}

// An acknowledgement with the controller's verification: the proof's window
// (at most 120 seconds, not yet over), the owner and channel of its source,
// the journal stage it saw; another operation of the same binding, account
// and user is accepted. Every refusal leaves the live journal in place.
TEST_F(HandoffTest, AVerifiedAcknowledgementHoldsOnlyWithinItsProof) {
    using namespace std::chrono_literals;
    struct Case {
        std::string name;
        std::function<void(DesktopCurrentAccessAcknowledgement&)> change;
        std::optional<Code> expected;
    };
    const std::vector<Case> cases{
        {"as admitted", [](DesktopCurrentAccessAcknowledgement&) {}, std::nullopt},
        {"a window of 120 seconds", [](auto& v) { v.validUntil = v.verifiedAt + 120s; }, std::nullopt},
        {"a window of 121 seconds", [](auto& v) { v.validUntil = v.verifiedAt + 121s; }, Code::conflict},
        {"a proof that ended a millisecond ago",
         [](auto& v) {
             v.validUntil = v.verifiedAt - 1ms;
             v.verifiedAt = v.validUntil - 60s;
         },
         Code::conflict},
        {"a source of another owner", [](auto& v) { v.source.owner = "tessory.mac.other"; }, Code::conflict},
        {"a source of another channel", [](auto& v) { v.source.channel = "tessory.mac.other"; }, Code::conflict},
        {"a source that saw the journal written", [](auto& v) { v.source.journalStage = "written"; }, Code::conflict},
        {"another grant", [](auto& v) { v.grantDigest = std::string(64, 'b'); }, Code::conflict},
        {"another descriptor", [](auto& v) { v.descriptor = R"({"bundle":"/opt/other"})"; }, Code::conflict},
        {"another operation of the same binding, account and user",
         [](auto& v) { v.operation.id = platform::Uuid::random(); }, std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        HandoffFixture each;
        each.writeAuth("acct-old", "rt_old");
        each.host->start();
        const auto snapshot = each.run(each.handoff("acct-new"));
        const auto admission = each.switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
        ASSERT_EQ(admission.source.journalStage, std::optional<std::string>("launched"));
        const auto now = each.runtime.clock.wallNow();
        DesktopCurrentAccessAcknowledgement verification{
            .snapshot = snapshot,
            .operation = snapshot.operation,
            .source = admission.source,
            .descriptor = admission.descriptor,
            .grantDigest = admission.source.originalGrantDigest.value_or(""),
            .verifiedAt = now,
            .validUntil = now + 60s,
        };
        entry.change(verification);
        const auto launched = each.readJournal("journal.json");
        const auto id = snapshot.operation.id;
        if (!entry.expected) {
            EXPECT_NO_THROW(each.switcher->acknowledgeCurrentAccess(snapshot, verification));
            EXPECT_FALSE(each.readJournal("journal.json"));
            EXPECT_EQ(each.readJournal(CurrentAccessNames::history(id)), launched);
            continue;
        }
        EXPECT_EQ(switchErrorOf([&] { each.switcher->acknowledgeCurrentAccess(snapshot, verification); }),
                  *entry.expected);
        EXPECT_EQ(each.readJournal("journal.json"), launched);
    }
}

// A stop requested of the calling task refuses the acknowledgement before it
// reads anything; the journal stays for the settlement of a later start.
TEST_F(HandoffTest, AStoppedTaskAcknowledgesNothing) {
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    const auto launched = fixture.readJournal("journal.json");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->acknowledgeCurrentAccess(snapshot, std::nullopt, stop.get_token()); }),
              Code::replacementActivationUnknown);
    EXPECT_EQ(fixture.readJournal("journal.json"), launched);
    EXPECT_FALSE(fixture.readJournal(CurrentAccessNames::history(snapshot.operation.id)));
    fixture.switcher->acknowledgeCurrentAccess(snapshot, std::nullopt, std::stop_source().get_token());
    EXPECT_FALSE(fixture.readJournal("journal.json"));
}

TEST_F(HandoffTest, WithNoHostRunningNothingIsQuit) {
    fixture.host->stop();
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    EXPECT_EQ(snapshot.stage, Stage::launched);
    EXPECT_EQ(fixture.host->quits, 0);
    EXPECT_TRUE(fixture.host->running());
    for (const auto& [seen, checkpoint] : fixture.authorizations) EXPECT_NE(checkpoint, Checkpoint::beforeQuit);
}

TEST_F(HandoffTest, NoAuthFileBeforeTheHandoff) {
    std::filesystem::remove(fixture.auth());
    fixture.host->stop();
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    EXPECT_EQ(fixture.read(fixture.auth()), fixture.targetText("acct-new"));
    EXPECT_FALSE(fixture.readJournal(CurrentAccessNames::original(snapshot.operation.id)));
    EXPECT_FALSE(journal()->originalDigest);
}

// Each host behaviour: the error, the journal left, "auth.json", and whether
// the host runs afterwards (a failure after the stop starts it again unless
// the relaunch itself was the failing step).
struct HostCase {
    const char* name;
    Outcome quit;
    Outcome launch;
    Code error;
    std::optional<Stage> stage;
    bool targetWritten;
    bool hostRunning;
};

class HandoffHostOutcomes : public HandoffTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HandoffHostOutcomes, EndsAsTheHostLeftIt) {
    const auto& param = GetParam();
    fixture.host->quitOutcome = param.quit;
    fixture.host->launchOutcome = param.launch;
    EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), param.error);
    const auto left = journal();
    EXPECT_EQ(left ? std::optional<Stage>(left->stage) : std::nullopt, param.stage);
    EXPECT_EQ(fixture.read(fixture.auth()), param.targetWritten ? fixture.targetText("acct-new") : original());
    EXPECT_EQ(fixture.host->running().has_value(), param.hostRunning);
    EXPECT_FALSE(fixture.switcher->isBusy());
    // The next start settles to the old or the new login with the host
    // running, and the next handoff is admitted over what was left.
    fixture.restart();
    EXPECT_TRUE(fixture.host->running());
    const auto auth = fixture.read(fixture.auth());
    EXPECT_TRUE(auth == original() || auth == fixture.targetText("acct-new"));
    EXPECT_NO_THROW(fixture.switcher->currentAccessHandoffAdmission("c"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffHostOutcomes,
    ::testing::Values(HostCase{"quitFails", Outcome::fail, Outcome::succeed, Code::quitFailed, {}, false, true},
                      HostCase{"quitUnknown", Outcome::unknown, Outcome::succeed, Code::quitFailed, {}, false, true},
                      HostCase{"quitHangs", Outcome::hang, Outcome::succeed, Code::expiredGrant, {}, false, true},
                      HostCase{"launchFails", Outcome::succeed, Outcome::fail, Code::replacementActivationUnknown,
                               Stage::launchUnknown, true, false},
                      HostCase{"launchHangs", Outcome::succeed, Outcome::hang, Code::replacementActivationUnknown,
                               Stage::launchUnknown, true, false},
                      HostCase{"launchUnknown", Outcome::succeed, Outcome::unknown,
                               Code::replacementActivationUnknown, Stage::launchUnknown, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, WhileQuittingOnlyTheLoginsIdentityMustStay) {
    // The quitting host refreshes its tokens: accepted, and that refreshed
    // login is what the handoff keeps as the original.
    fixture.host->duringQuit = [&] { fixture.writeAuth("acct-old", "rt_refreshed"); };
    const auto snapshot = fixture.run(fixture.handoff("acct-new"));
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::original(snapshot.operation.id)),
              fixture.authText("acct-old", "rt_refreshed"));

    // Signed in as another account while quitting: refused, host started again.
    HandoffFixture other;
    other.writeAuth("acct-old", "rt_old");
    other.host->start();
    other.host->duringQuit = [&] { other.writeAuth("acct-intruder"); };
    EXPECT_EQ(handoffError(other, other.handoff("acct-new")), Code::conflict);
    EXPECT_EQ(other.switcher->lastCurrentAccessFailure(), (Failure{Failure::Phase::quitting, Failure::Check::auth}));
    EXPECT_TRUE(other.host->running());
    EXPECT_FALSE(other.readJournal("journal.json"));
}

TEST_F(HandoffTest, AStaleArtefactOfTheSameOperationIsNeverOverwritten) {
    const auto op = fixture.operation("acct-new");
    std::filesystem::create_directory(fixture.journalDirectory());
    std::filesystem::permissions(fixture.journalDirectory(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    writeFile(fixture.journalDirectory() / CurrentAccessNames::original(op.id), "stale");
    // The stale file is not in the admitted fingerprint's dependencies, so
    // only the lookup before the write finds it.
    const auto error = handoffError(
        fixture, fixture.switcher->handoffCurrentAccess(op, fixture.target("acct-new"), fixture.proofFor(op),
                                                        fixture.switcher->currentAccessHandoffAdmission("c"),
                                                        std::nullopt, [](const auto&, Checkpoint) {},
                                                        [](const auto&, const auto&) {}));
    EXPECT_EQ(error, Code::conflict);
    EXPECT_EQ(fixture.switcher->lastCurrentAccessFailure(),
              (Failure{Failure::Phase::stopped, Failure::Check::capturedSource}));
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::original(op.id)), "stale");
    EXPECT_FALSE(fixture.readJournal("journal.json"));
    EXPECT_EQ(fixture.read(fixture.auth()), original());
    EXPECT_TRUE(fixture.host->running());
}

TEST_F(HandoffTest, AVetoAfterTheStopRelaunchesTheHost) {
    // Every checkpoint from the stop on refuses once: the host is started
    // again and the journal keeps the stage it reached.
    for (const auto refused : {Checkpoint::stopped, Checkpoint::beforeWrite, Checkpoint::written,
                               Checkpoint::beforeLaunch}) {
        SCOPED_TRACE(static_cast<int>(refused));
        HandoffFixture local;
        local.writeAuth("acct-old", "rt_old");
        local.host->start();
        const auto error = handoffError(local, local.handoff("acct-new", [&](const auto&, Checkpoint checkpoint) {
            if (checkpoint == refused) throw DesktopSwitchError(Code::conflict);
        }));
        EXPECT_EQ(error, Code::conflict);
        EXPECT_TRUE(local.host->running());
        EXPECT_EQ(local.switcher->lastCurrentAccessFailure()->check, Failure::Check::authorization);
        const bool written = refused == Checkpoint::written || refused == Checkpoint::beforeLaunch;
        EXPECT_EQ(local.read(local.auth()), written ? local.targetText("acct-new") : local.authText("acct-old", "rt_old"));
    }
}

// Clocks that jump in the middle of a handoff end it with expiredGrant
// (replacementActivationUnknown once the relaunch started) and leave a
// journal the next admission accepts.
struct ClockCase {
    const char* name;
    bool duringLaunch;
    std::function<void(platform::ManualClock&)> jump;
    Code error;
};

class HandoffClockJumps : public HandoffTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(HandoffClockJumps, EndWithExpiredGrant) {
    const auto& param = GetParam();
    auto& clock = fixture.runtime.clock;
    (param.duringLaunch ? fixture.host->duringLaunch : fixture.host->duringQuit) = [&] { param.jump(clock); };
    EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), param.error);
    EXPECT_FALSE(fixture.switcher->lastCurrentAccessFailure());
    EXPECT_FALSE(fixture.switcher->isBusy());
    EXPECT_TRUE(fixture.host->running() || param.duringLaunch);
    if (param.duringLaunch) {
        EXPECT_EQ(journal()->stage, Stage::launchUnknown);
    } else {
        EXPECT_FALSE(journal());
        EXPECT_EQ(fixture.read(fixture.auth()), original());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffClockJumps,
    ::testing::Values(
        ClockCase{"wallBackwardsDuringQuit", false,
                  [](auto& clock) { clock.setWall(clock.wallNow() - std::chrono::seconds(1)); },
                  Code::expiredGrant},
        ClockCase{"wallForwardPastAMinute", false,
                  [](auto& clock) { clock.setWall(clock.wallNow() + std::chrono::seconds(61)); }, Code::expiredGrant},
        ClockCase{"uptimePastTheWindow", false, [](auto& clock) { clock.advance(std::chrono::seconds(61)); },
                  Code::expiredGrant},
        ClockCase{"wallBackwardsDuringLaunch", true,
                  [](auto& clock) { clock.setWall(clock.wallNow() - std::chrono::seconds(1)); },
                  Code::replacementActivationUnknown},
        ClockCase{"uptimePastTheWindowDuringLaunch", true, [](auto& clock) { clock.advance(std::chrono::seconds(61)); },
                  Code::replacementActivationUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, SettlementKeepsTheOriginalOfAHandoffStoppedWhileWriting) {
    // The host cannot be started again, and the handoff stops right after
    // saving "writing": the original login stays and the settlement closes it.
    fixture.host->launchOutcome = Outcome::fail;
    fixture.switcher->hooks.onStep = [](DesktopAccountSwitcher::Step step) {
        if (step == DesktopAccountSwitcher::Step::writing) throw DesktopSwitchError(Code::cancelled);
    };
    EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::cancelled);
    ASSERT_EQ(journal()->stage, Stage::writing);
    EXPECT_FALSE(fixture.host->running());
    const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();

    std::vector<bool> authorized;
    int receipts = 0;
    const auto settle = [&] {
        fixture.switcher->settleCurrentAccessKeepingOriginal(
            snapshot,
            [&](const DesktopAccountUpdateSource& source, const DesktopLoginGrant& kept, const DesktopLoginGrant& target,
                bool existed) {
                EXPECT_EQ(source.journalStage, "writing");
                EXPECT_EQ(kept.accountID, "acct-old");
                EXPECT_EQ(target.accountID, "acct-new");
                authorized.push_back(existed);
            },
            [&] { ++receipts; }, [&] { ++receipts; });
    };
    settle();
    EXPECT_FALSE(fixture.readJournal("journal.json"));
    const auto history = fixture.readJournal(CurrentAccessNames::history(snapshot.operation.id));
    ASSERT_TRUE(history);
    EXPECT_EQ(CurrentAccessJournal::decode(platform::toBytes(*history)).stage, Stage::retainedOriginal);
    EXPECT_EQ(fixture.read(fixture.auth()), original());
    settle(); // repeated: accepted, callbacks told the record existed
    EXPECT_EQ(authorized, (std::vector<bool>{false, true}));
    EXPECT_EQ(receipts, 4);

    auto prepared = snapshot;
    prepared.stage = Stage::prepared;
    EXPECT_EQ(switchErrorOf([&] {
                  fixture.switcher->settleCurrentAccessKeepingOriginal(
                      prepared, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
              }),
              Code::replacementActivationUnknown);
}

TEST_F(HandoffTest, SettlementRefusesARunningHostOrAWrittenTarget) {
    fixture.host->launchOutcome = Outcome::fail;
    fixture.switcher->hooks.onStep = [](DesktopAccountSwitcher::Step step) {
        if (step == DesktopAccountSwitcher::Step::writing) throw DesktopSwitchError(Code::cancelled);
    };
    handoffError(fixture, fixture.handoff("acct-new"));
    const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
    const auto settle = [&] {
        fixture.switcher->settleCurrentAccessKeepingOriginal(
            snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
    };
    fixture.host->start();
    EXPECT_EQ(switchErrorOf(settle), Code::busy);
    fixture.host->stop();
    writeFile(fixture.auth(), fixture.targetText("acct-new"));
    EXPECT_EQ(switchErrorOf(settle), Code::conflict);
    EXPECT_TRUE(fixture.readJournal("journal.json"));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

std::vector<std::string> filesOf(const DesktopCurrentAccessSnapshot& snapshot) {
    const auto id = snapshot.operation.id;
    std::vector<std::string> names{CurrentAccessNames::history(id), CurrentAccessNames::manifest(id),
                                   CurrentAccessNames::target(id), CurrentAccessNames::original(id)};
    std::ranges::sort(names);
    return names;
}

// Switch after switch, the journal directory holds the lock and the files of
// the last acknowledged handoff only (a repeated acknowledgement still finds
// its history); each earlier handoff's copies of the logins go with the next
// acknowledgement.
TEST_F(HandoffTest, AnAcknowledgementRetiresTheFilesOfTheHandoffsAcknowledgedBefore) {
    std::optional<DesktopCurrentAccessSnapshot> last;
    for (const auto* account : {"acct-b", "acct-c", "acct-d", "acct-e", "acct-f"}) {
        const auto snapshot = fixture.run(fixture.handoff(account));
        fixture.switcher->acknowledgeCurrentAccess(snapshot);
        auto expected = filesOf(snapshot);
        expected.push_back("lock");
        std::ranges::sort(expected);
        EXPECT_EQ(namesIn(fixture.journalDirectory()), expected) << account;
        last = snapshot;
    }
    fixture.switcher->acknowledgeCurrentAccess(*last); // a repeat still changes nothing
    EXPECT_EQ(fixture.read(fixture.auth()), fixture.targetText("acct-f"));
}

// A finished handoff whose login copy no longer holds what its history
// recorded is left whole: it is for account forgetting to judge.
TEST_F(HandoffTest, RetirementLeavesAHandoffWhoseFilesChanged) {
    const auto first = fixture.run(fixture.handoff("acct-b"));
    fixture.switcher->acknowledgeCurrentAccess(first);
    const auto target = fixture.journalDirectory() / CurrentAccessNames::target(first.operation.id);
    tessory::testing::writeFixtureFile(target, fixture.targetText("acct-x"));
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto second = fixture.run(fixture.handoff("acct-c"));
    fixture.switcher->acknowledgeCurrentAccess(second);
    for (const auto& name : filesOf(first)) EXPECT_TRUE(fixture.readJournal(name)) << name;
    for (const auto& name : filesOf(second)) EXPECT_TRUE(fixture.readJournal(name)) << name;
}

TEST_F(HandoffTest, ASecondHandoffCarriesTheFirstAsDependencies) {
    const auto first = fixture.run(fixture.handoff("acct-b"));
    // Not acknowledged: the second handoff keeps the first journal as its
    // prior journal and puts every login of the chain before the controller.
    const auto op = fixture.operation("acct-c");
    const auto admission = fixture.switcher->currentAccessHandoffAdmission("c");
    std::vector<std::vector<std::string>> transfers;
    const auto second = fixture.run(fixture.switcher->handoffCurrentAccess(
        op, fixture.target("acct-c"), fixture.proofFor(op), admission,
        [&](const DesktopHostTransferPurpose&, const std::vector<DesktopLoginGrant>& grants) {
            std::vector<std::string> accounts;
            for (const auto& grant : grants) accounts.push_back(grant.accountID);
            transfers.push_back(accounts);
        },
        [](const auto&, Checkpoint) {}, [](const auto&, const auto&) {}));
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], (std::vector<std::string>{"acct-b", "acct-c", "acct-b", "acct-old"}));
    const auto chained = journal();
    EXPECT_EQ(chained->priorJournalName, CurrentAccessNames::priorJournal(second.operation.id));
    EXPECT_TRUE(chained->dependencies.contains(CurrentAccessNames::manifest(first.operation.id)));
    EXPECT_EQ(fixture.switcher->currentAccessHandoffAdmission("c").source.journalStage, "launched");
}

} // namespace
} // namespace tessory::storage::testing
