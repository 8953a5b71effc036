// The refresh pass over a saved account whose login was handed to the
// desktop application: the login the desktop application refreshed on its own
// is taken over (and proves the next take-over), the same login is
// re-acknowledged, a stale or foreign login is left alone, and a failed
// synchronisation leaves the pass reading its own copy of the account.

#include "App/AccountController/desktopgrantsync/DesktopGrantSyncTestSupport.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "AccountController/desktopgrantsync/DesktopGrantSyncDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing::desktopgrantsync {
namespace {

using app::ZudoRerazProtectedValue::same;
using Snapshot = storage::DesktopCurrentAccessSnapshot;

app::ZudoRerazUsage readingOf(const ZudoRerazAccount& account, const std::string& plan) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = plan;
    return usage;
}

// One delegated account whose handoff record is in the ledger, and a desktop
// application whose state the test sets.
struct DesktopWorld {
    explicit DesktopWorld(const ZudoRerazAccount& hostLogin) {
        harness.seedAccounts({saved});
        harness.seedLedger({{handoff}, {}});
        admission = admissionHolding(hostLogin);
        snapshot = launchedSnapshot(handoff);
        auto& script = harness.desktop->script;
        script.currentAccessHandoffAdmission.calls([this](const std::string&) { return admission; });
        script.currentAccessHandoffSnapshot.calls([this] { return snapshot; });
        script.authorizationUpdateAdmission.calls(
            [this](const std::string&) { return app::authorizationAdmissionOf(admission); });
        script.acknowledgeCurrentAccess.calls(
            [this](const Snapshot&, const std::optional<storage::DesktopCurrentAccessAcknowledgement>& verification) {
                // The start-up settlement acknowledges the launch without a
                // verification; only a verified acknowledgement renews access.
                if (verification) acknowledgements.push_back(verification);
            });
        harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    }

    // Enables the feature; the refresh that starts waits in its first read.
    void start() {
        controller = makeHarnessController(harness);
        controller->setEnabled(true);
        harness.drain();
    }

    // Answers every quota read, in order, until none waits; `answer` gets the
    // account each read was made with.
    void answerReads(const std::function<TransportAnswer(const ZudoRerazAccount&)>& answer) {
        for (int round = 0; round < 8; ++round) {
            bool answered = false;
            for (const auto& call : harness.transport->calls(TransportCall::usage)) {
                if (call.state != TransportCallState::waiting) continue;
                harness.transport->release(call.sequence, answer(*call.account));
                answered = true;
            }
            harness.drain();
            if (!answered) return;
        }
    }
    void answerReads(const std::string& plan) {
        answerReads(
            [plan](const ZudoRerazAccount& account) { return TransportAnswer::usage(readingOf(account, plan)); });
    }

    // The access tokens the quota reads used, in order.
    std::vector<std::string> readTokens() const {
        std::vector<std::string> tokens;
        for (const auto& call : harness.transport->calls(TransportCall::usage))
            tokens.push_back(call.account->accessToken);
        return tokens;
    }
    ZudoRerazAccount stored() const { return harness.accounts->contents().accounts.at(saved.seatID()); }
    std::vector<ZudoRerazPendingImport> ledgerRecords() const { return harness.imports->contents().records; }
    std::vector<ZudoRerazPendingImport> hostSyncRecords() const {
        std::vector<ZudoRerazPendingImport> records;
        for (const auto& record : ledgerRecords())
            if (record.recovery430 && record.recovery430->mode == RecoveryMode::hostSync) records.push_back(record);
        return records;
    }
    std::optional<std::string> shownMembership() const {
        const auto& cards = controller->state().accounts;
        return cards.size() == 1 ? cards[0].membership : std::nullopt;
    }

    ControllerHarness harness;
    ZudoRerazAccount saved = delegatedAccount();
    ZudoRerazPendingImport handoff = handoffRecord(saved);
    storage::DesktopCurrentAccessAdmission admission;
    std::optional<Snapshot> snapshot;
    std::vector<std::optional<storage::DesktopCurrentAccessAcknowledgement>> acknowledgements;
    std::shared_ptr<app::ZudoRerazAccountController> controller;
};

platform::SwiftDate lastRefresh(double secondsAfterStart) {
    return platform::SwiftDate::fromUnixSeconds(std::chrono::duration<double>(RuntimeFixture::kStart).count() - 600 +
                                                secondsAfterStart);
}

TEST(WholeDesktopGrantSyncTests, TheLoginTheDesktopRefreshedIsTakenOverWithOneReadAndProvesTheNextTakeOver) {
    auto host = desktopRefreshed();
    host.sourceLastRefreshAt = lastRefresh(0);
    DesktopWorld world(host);
    world.start();
    world.answerReads("pro");

    // One read, with the desktop's token; its reading is the account's quota.
    EXPECT_EQ(world.readTokens(), std::vector<std::string>{host.accessToken});
    EXPECT_EQ(world.shownMembership(), std::optional<std::string>("pro"));
    const auto stored = world.stored();
    EXPECT_EQ(stored.accessToken, host.accessToken);
    EXPECT_EQ(stored.refreshToken, host.refreshToken);
    EXPECT_EQ(stored.sourceLastRefreshAt, host.sourceLastRefreshAt);
    EXPECT_EQ(stored.refreshAt,
              app::ZudoRerazTokenClaims::refreshDate(host.accessToken, world.harness.runtime.wallNow()()));
    EXPECT_EQ(stored.queueBindingID, world.saved.queueBindingID);
    EXPECT_EQ(stored.name, world.saved.name);
    const auto synced = world.hostSyncRecords();
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].recovery430->stage, RecoveryStage::committed);
    EXPECT_TRUE(same(synced[0].recovery430->expected, world.saved));
    EXPECT_TRUE(same(synced[0].recovery430->proposed, stored));
    EXPECT_FALSE(synced[0].cancelled);
    // The launched handoff is acknowledged for the proof's window.
    ASSERT_EQ(world.acknowledgements.size(), 1u);
    ASSERT_TRUE(world.acknowledgements[0]);
    const auto& proof = *synced[0].recovery430->accessVerified;
    EXPECT_EQ(world.acknowledgements[0]->operation, synced[0].recovery430->operation);
    EXPECT_EQ(world.acknowledgements[0]->grantDigest, stored.loginGrant().replacementDigest());
    EXPECT_EQ(world.acknowledgements[0]->validUntil - world.acknowledgements[0]->verifiedAt, std::chrono::seconds(120));
    EXPECT_EQ(proof.validUntil.unixSeconds() - proof.verifiedAt.unixSeconds(), 120);

    // The desktop refreshes again: the committed record proves this login.
    auto next = desktopRefreshed(1, 2);
    next.sourceLastRefreshAt = lastRefresh(30);
    world.admission = admissionHolding(next);
    ASSERT_TRUE(world.controller->refreshAccountStatus(world.saved.seatID()))
        << world.controller->state().notice.value_or("");
    world.harness.drain();
    world.answerReads("team");

    EXPECT_EQ(world.readTokens(), (std::vector<std::string>{host.accessToken, next.accessToken}));
    EXPECT_EQ(world.stored().refreshToken, next.refreshToken);
    EXPECT_EQ(world.shownMembership(), std::optional<std::string>("team"));
    EXPECT_EQ(world.hostSyncRecords().size(), 2u);
}

TEST(WholeDesktopGrantSyncTests, TheSameLoginIsReacknowledgedOnlyForALaunchedHandoffAndNothingIsWritten) {
    struct Case {
        const char* label;
        std::optional<SnapshotStage> stage;
        bool acknowledged;
    };
    const std::vector<Case> cases{
        {"launched", SnapshotStage::launched, true},
        {"still launching", SnapshotStage::launching, false},
        {"no handoff snapshot", std::nullopt, false},
    };
    for (const auto& c : cases) {
        DesktopWorld world(delegatedAccount());
        if (c.stage)
            world.snapshot->stage = *c.stage;
        else
            world.snapshot.reset();
        world.start();
        world.answerReads("pro");

        // One read either way: the proof's, or the pass's own.
        EXPECT_EQ(world.readTokens(), std::vector<std::string>{world.saved.accessToken}) << c.label;
        EXPECT_EQ(world.shownMembership(), std::optional<std::string>("pro")) << c.label;
        EXPECT_TRUE(same(world.stored(), world.saved)) << c.label;
        EXPECT_EQ(world.ledgerRecords().size(), 1u) << c.label;
        ASSERT_EQ(world.acknowledgements.size(), c.acknowledged ? 1u : 0u) << c.label;
        if (c.acknowledged) {
            const auto& acknowledgement = *world.acknowledgements[0];
            EXPECT_EQ(acknowledgement.validUntil - acknowledgement.verifiedAt, std::chrono::seconds(120));
            EXPECT_EQ(acknowledgement.operation, world.handoff.recovery430->operation);
            EXPECT_EQ(acknowledgement.grantDigest, world.saved.loginGrant().replacementDigest());
        }
    }
}

TEST(WholeDesktopGrantSyncTests, AStaleOrForeignDesktopLoginIsNotTakenOverAndThePassReadsTheSavedAccount) {
    struct Case {
        const char* label;
        std::function<void(DesktopWorld&)> arrange;
    };
    const std::vector<Case> cases{
        {"a login of another user", [](DesktopWorld& w) { w.admission.grant->userID = "user-other"; }},
        {"a switch journal not yet launched",
         [](DesktopWorld& w) {
             w.admission.source.journalDigest = "journal";
             w.admission.source.journalStage = "writing";
         }},
        {"a journal whose handoff snapshot is still launching",
         [](DesktopWorld& w) {
             w.admission.source.journalDigest = "journal";
             w.admission.source.journalStage = "launched";
             w.snapshot->stage = SnapshotStage::launching;
         }},
        {"no lineage: the handoff went into another desktop configuration",
         [](DesktopWorld& w) { w.admission.source.configurationGeneration = "generation-9"; }},
        {"a new access token with the saved refresh token, still leased by the handoff",
         [](DesktopWorld& w) { w.admission.grant->refreshToken = w.saved.refreshToken; }},
        {"another instance of this application runs",
         [](DesktopWorld& w) {
             w.harness.desktop->script.ensureExclusiveHostMutation.throws(
                 storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy));
         }},
    };
    for (const auto& c : cases) {
        DesktopWorld world(desktopRefreshed());
        c.arrange(world);
        world.start();
        world.answerReads("pro");

        EXPECT_EQ(world.readTokens(), std::vector<std::string>{world.saved.accessToken}) << c.label;
        EXPECT_EQ(world.shownMembership(), std::optional<std::string>("pro")) << c.label;
        EXPECT_TRUE(same(world.stored(), world.saved)) << c.label;
        EXPECT_EQ(world.ledgerRecords().size(), 1u) << c.label;
        EXPECT_TRUE(world.acknowledgements.empty()) << c.label;
    }
}

TEST(WholeDesktopGrantSyncTests, AFailedTakeOverKeepsItsRecordAndThePassReadsItsOwnCopy) {
    struct Case {
        const char* label;
        // Runs while the verification read waits; gives its answer.
        std::function<TransportAnswer(DesktopWorld&, const ZudoRerazAccount&)> duringRead;
    };
    const std::vector<Case> cases{
        {"the verification read fails",
         [](DesktopWorld&, const ZudoRerazAccount&) {
             return TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable));
         }},
        {"the desktop refreshes again during the read",
         [](DesktopWorld& w, const ZudoRerazAccount& account) {
             w.admission = admissionHolding(desktopRefreshed(1, 2));
             return TransportAnswer::usage(readingOf(account, "team"));
         }},
        {"the reading names another user",
         [](DesktopWorld&, const ZudoRerazAccount& account) {
             auto reading = readingOf(account, "team");
             reading.user_id = "user-other";
             return TransportAnswer::usage(reading);
         }},
    };
    for (const auto& c : cases) {
        const auto host = desktopRefreshed();
        DesktopWorld world(host);
        world.start();
        const auto verification = world.harness.transport->waitForCall(TransportCall::usage);
        ASSERT_EQ(verification.account->accessToken, host.accessToken) << c.label;
        world.harness.transport->release(verification.sequence, c.duringRead(world, *verification.account));
        world.harness.drain();
        world.answerReads("pro");

        // The pass read the saved account after the failure.
        EXPECT_EQ(world.readTokens(), (std::vector<std::string>{host.accessToken, world.saved.accessToken})) << c.label;
        EXPECT_EQ(world.shownMembership(), std::optional<std::string>("pro")) << c.label;
        EXPECT_TRUE(same(world.stored(), world.saved)) << c.label;
        // The record stays where it stopped, leasing the desktop's login.
        const auto synced = world.hostSyncRecords();
        ASSERT_EQ(synced.size(), 1u) << c.label;
        EXPECT_EQ(synced[0].recovery430->stage, RecoveryStage::prepared) << c.label;
        EXPECT_EQ(synced[0].recovery430->proposed.refreshToken, host.refreshToken) << c.label;
        EXPECT_TRUE(world.acknowledgements.empty()) << c.label;
    }
}

TEST(WholeDesktopGrantSyncTests, AKeptRecordStopsEveryLaterTakeOverOfTheSameLoginBeforeAnyWrite) {
    // An access token without an expiry: the read proves it, but the access
    // cannot be recorded, so the record is kept and the saved account stays.
    auto host = desktopRefreshed();
    host.accessToken = makeToken({{std::string(app::ZudoRerazTokenClaims::kAuthClaimsName),
                                   {{"chatgpt_account_id", host.accountID}, {"chatgpt_user_id", host.userID}}}});
    DesktopWorld world(host);
    world.start();
    world.answerReads("pro");
    EXPECT_EQ(world.readTokens(), (std::vector<std::string>{host.accessToken, world.saved.accessToken}));
    EXPECT_TRUE(same(world.stored(), world.saved));
    ASSERT_EQ(world.hostSyncRecords().size(), 1u);
    EXPECT_NE(world.hostSyncRecords()[0].recovery430->stage, RecoveryStage::committed);

    ASSERT_TRUE(world.controller->refreshAccountStatus(world.saved.seatID()))
        << world.controller->state().notice.value_or("");
    world.harness.drain();
    world.answerReads("team");

    // No second record and no read with the desktop's token: only the pass's own read.
    EXPECT_EQ(world.readTokens(),
              (std::vector<std::string>{host.accessToken, world.saved.accessToken, world.saved.accessToken}));
    EXPECT_EQ(world.hostSyncRecords().size(), 1u);
    EXPECT_TRUE(same(world.stored(), world.saved));
    EXPECT_EQ(world.shownMembership(), std::optional<std::string>("team"));
}

} // namespace
} // namespace tessory::testing::desktopgrantsync
