// A handoff stopped in "writing" while another program changed "auth.json"
// (the command line writing its own login after the handoff's write, or in
// its place, or signing out): the settlement keeps what the Codex home holds
// whenever it is not the handoff's target, keeps the protected copies of the
// original and the target beside its history record, and leaves a home that
// the next handoff admits. The target itself in "auth.json" is still refused,
// and a change while the settlement works still stops it.

#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::storage::testing {
namespace {

using Code = DesktopSwitchError::Case;
using Stage = DesktopCurrentAccessSnapshot::Stage;
using Outcome = FileBackedAccessHost::Outcome;

// Where the other program's change lands.
enum class When {
    afterTheWrite,   // the handoff wrote its target, the other program wrote next
    beforeTheWrite,  // the other program wrote first: the compare-and-write refused
};

struct ForeignChange {
    const char* name;
    When when;
    // The content the other program leaves in "auth.json" (none: removed).
    std::function<std::optional<std::string>(const HandoffFixture&)> content;
    // The error the next admission may still give (none: it admits).
    std::optional<Code> nextAdmission;
    // What the settlement answers it kept.
    DesktopRetainedLogin kept;
};

void PrintTo(const ForeignChange& change, std::ostream* out) { *out << change.name; }

class WritesAt final : public platform::FaultHandler {
public:
    WritesAt(std::string point, std::function<void()> change) : point_(std::move(point)), change_(std::move(change)) {}
    void reached(std::string_view name) override {
        if (name != point_ || done_) return;
        done_ = true;
        change_();
    }

private:
    std::string point_;
    std::function<void()> change_;
    bool done_ = false;
};

class SettlementAfterAForeignChange : public ::testing::TestWithParam<ForeignChange> {
protected:
    void SetUp() override {
        fixture.writeAuth("acct-old", "rt_old");
        fixture.host->start();
        fixture.host->launchOutcome = Outcome::fail; // the host stays stopped after the failure
    }

    void applyForeignChange() {
        const auto content = GetParam().content(fixture);
        if (content) {
            writeFile(fixture.auth(), *content);
        } else {
            std::filesystem::remove(fixture.auth());
        }
    }

    std::optional<CurrentAccessJournal> journal() {
        const auto bytes = fixture.readJournal("journal.json");
        if (!bytes) return std::nullopt;
        return CurrentAccessJournal::decode(platform::toBytes(*bytes));
    }

    DesktopRetainedLogin settle(const DesktopCurrentAccessSnapshot& snapshot) {
        return fixture.switcher->settleCurrentAccessKeepingOriginal(
            snapshot,
            [&](const DesktopAccountUpdateSource& source, const DesktopLoginGrant& original,
                const DesktopLoginGrant& target, bool) {
                authDigests.push_back(source.authDigest);
                EXPECT_EQ(original.accountID, "acct-old");
                EXPECT_EQ(target.accountID, "acct-new");
            },
            [] {}, [] {});
    }

    HandoffFixture fixture;
    std::vector<std::optional<std::string>> authDigests;
};

TEST_P(SettlementAfterAForeignChange, KeepsTheOtherProgramsLoginAndTheProtectedCopiesAndUnblocksTheNextHandoff) {
    const auto& param = GetParam();
    // After the write: under the handoff's own read-back. Before it: right
    // before the compare-and-write, which then finds another login.
    WritesAt foreign(param.when == When::afterTheWrite ? "switcher.auth.afterWrite" : "switcher.handoff.auth.write",
                     [&] { applyForeignChange(); });
    {
        platform::ScopedFaultHandler installed(foreign);
        EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::conflict);
    }
    const auto left = journal();
    ASSERT_TRUE(left);
    ASSERT_EQ(left->stage, Stage::writing);
    const auto foreignContent = fixture.read(fixture.auth());
    EXPECT_EQ(foreignContent, param.content(fixture)) << "the other program's change stays";
    // Without the settlement the next handoff is refused for good.
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->currentAccessHandoffAdmission("c"); }), Code::conflict);

    const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
    EXPECT_EQ(settle(snapshot), param.kept) << "the settlement says which login it kept";
    EXPECT_FALSE(journal());
    EXPECT_EQ(fixture.read(fixture.auth()), foreignContent) << "nothing written into the Codex home";
    const auto id = snapshot.operation.id;
    const auto history = fixture.readJournal(CurrentAccessNames::history(id));
    ASSERT_TRUE(history);
    EXPECT_EQ(CurrentAccessJournal::decode(platform::toBytes(*history)).stage, Stage::retainedOriginal);
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::original(id)), fixture.authText("acct-old", "rt_old"));
    EXPECT_EQ(fixture.readJournal(CurrentAccessNames::target(id)), fixture.targetText("acct-new"));
    ASSERT_EQ(authDigests.size(), 1u);
    EXPECT_EQ(authDigests.front(), foreignContent ? std::optional<std::string>(platform::sha256Hex(
                                                        platform::toBytes(*foreignContent)))
                                                  : std::nullopt)
        << "the source names the login kept";

    // Repeated: the history record is recognised, nothing changes.
    EXPECT_EQ(settle(snapshot), param.kept);
    EXPECT_EQ(fixture.read(fixture.auth()), foreignContent);

    // The next handoff is admitted (an API key is refused as such: the user
    // signs out of it to switch).
    fixture.host->launchOutcome = Outcome::succeed;
    fixture.host->start();
    const auto admission = tessory::testing::errorOf<DesktopSwitchError>([&] { fixture.switcher->currentAccessHandoffAdmission("c"); });
    if (param.nextAdmission) {
        ASSERT_TRUE(admission);
        EXPECT_EQ(admission->errorCase(), *param.nextAdmission);
        return;
    }
    EXPECT_FALSE(admission) << admission->what();
    const auto next = fixture.run(fixture.handoff("acct-new"));
    EXPECT_EQ(next.stage, Stage::launched);
    EXPECT_EQ(fixture.read(fixture.auth()), fixture.targetText("acct-new"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementAfterAForeignChange,
    ::testing::Values(
        ForeignChange{"anAPIKeyLoginOverTheTarget", When::afterTheWrite,
                      [](const auto&) -> std::optional<std::string> { return apiKeyAuthJson(); }, Code::apiKeyLogin,
                      DesktopRetainedLogin::otherProgram},
        ForeignChange{"anotherAccountOverTheTarget", When::afterTheWrite,
                      [](const auto& f) -> std::optional<std::string> { return f.authText("acct-third", "rt_third"); },
                      std::nullopt, DesktopRetainedLogin::otherProgram},
        ForeignChange{"aSignOutAfterTheWrite", When::afterTheWrite,
                      [](const auto&) -> std::optional<std::string> { return std::nullopt; }, std::nullopt,
                      DesktopRetainedLogin::none},
        ForeignChange{"theOriginalRefreshedBeforeTheWrite", When::beforeTheWrite,
                      [](const auto& f) -> std::optional<std::string> { return f.authText("acct-old", "rt_refreshed"); },
                      std::nullopt, DesktopRetainedLogin::otherProgram},
        ForeignChange{"anAPIKeyLoginBeforeTheWrite", When::beforeTheWrite,
                      [](const auto&) -> std::optional<std::string> { return apiKeyAuthJson(); }, Code::apiKeyLogin,
                      DesktopRetainedLogin::otherProgram}),
    [](const auto& info) { return std::string(info.param.name); });

// The settlement keeps what it proved: the target in "auth.json", or a change
// to "auth.json" while the controller's callbacks run, stops it with every
// file as it was (before the history record) or resumable (after it).
TEST(SettlementRefusals, TheTargetOrAChangeWhileSettlingStopsIt) {
    struct Case {
        const char* name;
        // Called from the given callback (0 authorize, 1 finalize, 2 verify).
        int callback;
        bool writeTargetFirst;
        bool historyLeft;
    };
    for (const Case& c : {Case{"theTargetInAuthJson", -1, true, false},
                          Case{"changedDuringAuthorize", 0, false, false},
                          Case{"changedDuringTheReceipt", 1, false, true},
                          Case{"changedDuringTheVerification", 2, false, true}}) {
        SCOPED_TRACE(c.name);
        HandoffFixture fixture;
        fixture.writeAuth("acct-old", "rt_old");
        fixture.host->start();
        fixture.host->launchOutcome = Outcome::fail;
        fixture.switcher->hooks.onStep = [](DesktopAccountSwitcher::Step step) {
            if (step == DesktopAccountSwitcher::Step::writing) throw DesktopSwitchError(Code::cancelled);
        };
        EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::cancelled);
        const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
        writeFile(fixture.auth(), c.writeTargetFirst ? fixture.targetText("acct-new") : apiKeyAuthJson());
        const auto before = fixture.read(fixture.auth());
        const auto change = [&](int callback) {
            if (callback == c.callback) writeFile(fixture.auth(), fixture.authText("acct-fourth", "rt_fourth"));
        };
        const auto settle = [&] {
            fixture.switcher->settleCurrentAccessKeepingOriginal(
                snapshot, [&](const auto&, const auto&, const auto&, bool) { change(0); }, [&] { change(1); },
                [&] { change(2); });
        };
        EXPECT_EQ(switchErrorOf(settle), Code::conflict);
        EXPECT_TRUE(fixture.readJournal("journal.json")) << "the journal stays for the next review";
        EXPECT_EQ(fixture.readJournal(CurrentAccessNames::history(snapshot.operation.id)).has_value(), c.historyLeft);
        if (c.callback < 0) {
            EXPECT_EQ(fixture.read(fixture.auth()), before) << "nothing written";
        }
        // Once the home is still again, the next settlement keeps what it holds.
        if (!c.writeTargetFirst) {
            settle();
            EXPECT_FALSE(fixture.readJournal("journal.json"));
            EXPECT_EQ(fixture.read(fixture.auth()), fixture.authText("acct-fourth", "rt_fourth"));
        }
    }
}

// A handoff stopped at "writing" that kept nothing: the settlement's two
// answers, and the original login itself where the other program left it.
TEST(SettlementAnswers, TheOriginalLeftInPlaceIsTheOriginal) {
    HandoffFixture fixture;
    fixture.writeAuth("acct-old", "rt_old");
    fixture.host->start();
    fixture.host->launchOutcome = Outcome::fail;
    fixture.switcher->hooks.onStep = [](DesktopAccountSwitcher::Step step) {
        if (step == DesktopAccountSwitcher::Step::writing) throw DesktopSwitchError(Code::cancelled);
    };
    EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::cancelled);
    const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
    const auto kept = fixture.switcher->settleCurrentAccessKeepingOriginal(
        snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
    EXPECT_EQ(kept, DesktopRetainedLogin::original);
    EXPECT_EQ(fixture.read(fixture.auth()), fixture.authText("acct-old", "rt_old"));
}

// A stop of the calling task: asked before the settlement, it refuses at once
// without calling the controller; asked while a receipt is made, the next
// check of the files ends the settlement, the journal stays for the next
// review, and that review settles.
TEST(SettlementAnswers, AStoppedTaskSettlesNothing) {
    HandoffFixture fixture;
    fixture.writeAuth("acct-old", "rt_old");
    fixture.host->start();
    fixture.host->launchOutcome = Outcome::fail;
    fixture.switcher->hooks.onStep = [](DesktopAccountSwitcher::Step step) {
        if (step == DesktopAccountSwitcher::Step::writing) throw DesktopSwitchError(Code::cancelled);
    };
    EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::cancelled);
    const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
    const auto history = CurrentAccessNames::history(snapshot.operation.id);

    std::stop_source stopped;
    stopped.request_stop();
    int calls = 0;
    EXPECT_EQ(switchErrorOf([&] {
                  fixture.switcher->settleCurrentAccessKeepingOriginal(
                      snapshot, [&](const auto&, const auto&, const auto&, bool) { ++calls; }, [&] { ++calls; },
                      [&] { ++calls; }, stopped.get_token());
              }),
              Code::replacementActivationUnknown);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fixture.readJournal(history));

    std::stop_source during;
    bool verified = false;
    bool cancelled = false;
    try {
        fixture.switcher->settleCurrentAccessKeepingOriginal(
            snapshot, [](const auto&, const auto&, const auto&, bool) {}, [&] { during.request_stop(); },
            [&] { verified = true; }, during.get_token());
    } catch (const platform::CancellationError&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(verified);
    EXPECT_TRUE(fixture.readJournal("journal.json")) << "the journal stays for the next review";

    EXPECT_EQ(fixture.switcher->settleCurrentAccessKeepingOriginal(
                  snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {}),
              DesktopRetainedLogin::original);
    EXPECT_FALSE(fixture.readJournal("journal.json"));
}

// A handoff that began with no "auth.json" has no original login whose
// receipt the controller could prove. While another program's login stands
// in its place the settlement refuses with the code that names the way out,
// changing nothing; once the user signed out of that login, the next
// handoff is admitted and goes through.
TEST(SettlementWithoutAnOriginal, RefusesNamingTheWayOutAndTheSignOutUnblocks) {
    struct Case {
        const char* name;
        When when;
        bool apiKey;
        Code nextAdmissionBeforeSignOut;
    };
    for (const Case& c : {Case{"aLoginAfterTheWrite", When::afterTheWrite, false, Code::conflict},
                          Case{"anAPIKeyLoginAfterTheWrite", When::afterTheWrite, true, Code::conflict},
                          Case{"aLoginBeforeTheWrite", When::beforeTheWrite, false, Code::conflict},
                          Case{"anAPIKeyLoginBeforeTheWrite", When::beforeTheWrite, true, Code::conflict}}) {
        SCOPED_TRACE(c.name);
        HandoffFixture fixture;
        std::filesystem::remove(fixture.auth());
        fixture.host->start();
        fixture.host->launchOutcome = Outcome::fail;
        const auto foreign = c.apiKey ? apiKeyAuthJson() : fixture.authText("acct-third", "rt_third");
        WritesAt writes(c.when == When::afterTheWrite ? "switcher.auth.afterWrite" : "switcher.handoff.auth.write",
                        [&] { writeFile(fixture.auth(), foreign); });
        {
            platform::ScopedFaultHandler installed(writes);
            EXPECT_EQ(handoffError(fixture, fixture.handoff("acct-new")), Code::conflict);
        }
        const auto left = fixture.readJournal("journal.json");
        ASSERT_TRUE(left);
        EXPECT_EQ(CurrentAccessJournal::decode(platform::toBytes(*left)).stage, Stage::writing);
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->currentAccessHandoffAdmission("c"); }),
                  c.nextAdmissionBeforeSignOut);

        const auto snapshot = *fixture.switcher->currentAccessHandoffSnapshot();
        int authorized = 0;
        const auto settle = [&] {
            fixture.switcher->settleCurrentAccessKeepingOriginal(
                snapshot, [&](const auto&, const auto&, const auto&, bool) { ++authorized; }, [] {}, [] {});
        };
        EXPECT_EQ(switchErrorOf(settle), Code::foreignLoginWithoutOriginal);
        EXPECT_EQ(authorized, 0) << "the controller is never asked";
        EXPECT_EQ(fixture.readJournal("journal.json"), left) << "the journal stays";
        EXPECT_FALSE(fixture.readJournal(CurrentAccessNames::history(snapshot.operation.id)));
        EXPECT_EQ(fixture.read(fixture.auth()), foreign) << "the other program's login stays";

        // What `codex logout` does; then nothing stands in the way.
        std::filesystem::remove(fixture.auth());
        EXPECT_EQ(switchErrorOf(settle), Code::conflict) << "nothing to keep and no original to prove";
        fixture.host->launchOutcome = Outcome::succeed;
        fixture.host->start();
        const auto admission =
            tessory::testing::errorOf<DesktopSwitchError>([&] { fixture.switcher->currentAccessHandoffAdmission("c"); });
        EXPECT_FALSE(admission) << admission->what();
        const auto next = fixture.run(fixture.handoff("acct-new"));
        EXPECT_EQ(next.stage, Stage::launched);
        EXPECT_EQ(fixture.read(fixture.auth()), fixture.targetText("acct-new"));
    }
}

} // namespace
} // namespace tessory::storage::testing
