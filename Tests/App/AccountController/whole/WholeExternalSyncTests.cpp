// The whole controller taking over a login the command line refreshed outside
// the application: a saved account handed to the desktop application whose
// quota read is rejected takes over the newer login the Codex home holds,
// once; a login of another account, or one that changed while the new login
// was being verified, is not taken; and a take-over killed at any durable
// write leaves the saved account whole, old or new, after a restart.

#include "App/AccountController/support/HarnessController.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using Metadata = boundary::CodexCLIAccountMetadata;
using Mode = app::ZudoRerazRecovery430::Mode;
using Stage = app::ZudoRerazRecovery430::Stage;

ZudoRerazAccount delegatedAccount() {
    auto account = savedAccount(1);
    account.queueBindingID = platform::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    return account;
}

// The newer login of the same account that the Codex home holds.
ZudoRerazAccount refreshedOutside(int rotation = 1) {
    auto account = rotatedAccount(1, rotation);
    account.queueBindingID = delegatedAccount().queueBindingID;
    return account;
}

app::ZudoRerazUsage externalReadingOf(const ZudoRerazAccount& account, std::optional<std::string> plan) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = std::move(plan);
    return usage;
}

TransportAnswer accessRejected() {
    return TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::accessRejected, 401));
}

// The desktop application runs and holds the account; the command line's
// login (its auth.json) is `login`, as the bridge reads it.
struct ExternalLogin {
    ControllerHarness harness;
    ZudoRerazAccount saved = delegatedAccount();
    storage::DesktopLoginCandidate candidate{saved.accountID, saved.userID, "generation-1"};
    storage::DesktopCachedLoginGrant login{refreshedOutside().loginGrant(),
                                           platform::WallTime(RuntimeFixture::kStart) - std::chrono::seconds(20)};
    std::shared_ptr<app::ZudoRerazAccountController> controller;

    ExternalLogin() {
        harness.seedAccounts({saved});
        auto& defaults = *harness.preferences.defaults();
        defaults.set(app::kDelegatedSeatsKey, platform::UserDefaultsValue::stringArray({saved.seatID()}));
        platform::UserDefaultsValue::Dictionary bindings;
        bindings.emplace(saved.seatID(), platform::UserDefaultsValue::string(saved.queueBindingID->uuidString()));
        defaults.set(app::kBindingIDsKey, platform::UserDefaultsValue::dictionary(std::move(bindings)));
        harness.desktop->script.isRunning.returns(true);
        harness.desktop->script.cliLoginCandidate.calls([this] { return std::optional(candidate); });
        harness.desktop->script.grantForAllowedCLICandidate.calls(
            [this](const storage::DesktopLoginCandidate&) { return login; });
        // The reader accepted exactly the login the bridge now holds.
        harness.cliReader->script.matchesCurrentDisplayCapture.calls(
            [this](const ZudoRerazAccount& account, const Metadata&) { return account.loginGrant() == login.grant; });
        harness.transport->answerAlways(TransportCall::profileName, TransportAnswer::text(std::nullopt));
    }

    Metadata observed() const {
        Metadata metadata;
        metadata.mode = Metadata::Mode::chatGPT;
        metadata.email = "person1@example.com";
        metadata.workspaceID = saved.accountID;
        metadata.sourceInstance = platform::Uuid::random();
        metadata.observedAt = harness.runtime.dateNow()();
        metadata.identitySource = Metadata::IdentitySource::fileUserInfo;
        metadata.verifiedUserID = saved.userID;
        metadata.workspaceVerified = true;
        return metadata;
    }

    // Enables the controller; the command line's account is observed, and
    // the refresh pass's quota read of the saved login is rejected. Returns
    // the writes made before the rejection.
    std::size_t startUntilRejected() {
        controller = makeHarnessController(harness);
        controller->setEnabled(true);
        harness.drain();
        if (harness.cliReader->reads.pendingCount() > 0) harness.cliReader->reads.complete(observed());
        harness.drain();
        const auto read = harness.transport->waitForCall(TransportCall::usage);
        EXPECT_EQ(read.account->refreshToken, saved.refreshToken);
        const auto writes = harness.faults->writeCount();
        harness.transport->release(read.sequence, accessRejected());
        harness.drain();
        return writes;
    }

    // The next quota read, of whichever login, is rejected.
    void rejectNextRead() {
        const auto read = harness.transport->waitForCall(TransportCall::usage);
        harness.transport->release(read.sequence, accessRejected());
        harness.drain();
    }

    // The verification read of the new login, when one waits.
    std::optional<TransportCallRecord> verification() {
        for (const auto& call : harness.transport->calls(TransportCall::usage))
            if (call.state == TransportCallState::waiting && call.account &&
                call.account->refreshToken == login.grant.refreshToken)
                return call;
        return std::nullopt;
    }

    std::vector<app::ZudoRerazPendingImport> takeOverRecords() const {
        std::vector<app::ZudoRerazPendingImport> found;
        for (const auto& record : harness.imports->contents().records)
            if (record.recovery430 && record.recovery430->mode == Mode::externalCurrentAccessSync)
                found.push_back(record);
        return found;
    }

    std::optional<ZudoRerazAccount> stored() const {
        const auto accounts = harness.accounts->contents().accounts;
        const auto found = accounts.find(saved.seatID());
        if (found == accounts.end()) return std::nullopt;
        return found->second;
    }
};

TEST(WholeExternalSyncTests, ARejectedAccountTakesOverTheNewerLoginOfTheCommandLineOnce) {
    ExternalLogin world;
    world.startUntilRejected();
    const auto verification = world.verification();
    ASSERT_TRUE(verification) << "the newer login was not verified";
    world.harness.transport->release(verification->sequence,
                                     TransportAnswer::usage(externalReadingOf(world.saved, std::string("pro"))));
    world.harness.drain();

    const auto stored = world.stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->loginGrant(), world.login.grant);
    EXPECT_EQ(stored->plan, std::optional<std::string>("pro"));
    EXPECT_EQ(stored->queueBindingID, world.saved.queueBindingID);
    const auto records = world.takeOverRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recovery430->stage, Stage::committed);
    EXPECT_FALSE(records[0].cancelled);
    const auto& state = world.controller->state();
    EXPECT_EQ(state.accountErrors.count(world.saved.seatID()), 0u);
    EXPECT_TRUE(state.verifiedSeatIDs.contains(world.saved.seatID()));

    // Another rejection later, once the command line's account was read again:
    // the command line holds the saved login now.
    for (int second = 0; second < 90 && world.harness.cliReader->reads.pendingCount() == 0; ++second)
        world.harness.runtime.advance(std::chrono::seconds(1));
    ASSERT_GT(world.harness.cliReader->reads.pendingCount(), 0u);
    world.harness.cliReader->reads.complete(world.observed());
    world.harness.drain();
    ASSERT_TRUE(world.controller->state().officialCLIAccount);
    const auto grants = world.harness.desktop->callCount("grantForAllowedCLICandidate");
    bool waiting = false;
    for (const auto& call : world.harness.transport->calls(TransportCall::usage))
        waiting = waiting || call.state == TransportCallState::waiting;
    if (!waiting) {
        ASSERT_TRUE(world.controller->refreshAccountStatus(world.saved.seatID()))
            << world.controller->state().notice.value_or("");
        world.harness.drain();
    }
    world.rejectNextRead();
    EXPECT_FALSE(world.verification());
    EXPECT_GT(world.harness.desktop->callCount("grantForAllowedCLICandidate"), grants);
    EXPECT_EQ(world.takeOverRecords().size(), 1u);
    EXPECT_EQ(world.stored()->loginGrant(), world.login.grant);
}

TEST(WholeExternalSyncTests, AVerificationReadingWithoutAPlanLeavesTheNewAccountWithoutOne) {
    ExternalLogin world;
    world.startUntilRejected();
    const auto verification = world.verification();
    ASSERT_TRUE(verification) << "the newer login was not verified";
    world.harness.transport->release(verification->sequence,
                                     TransportAnswer::usage(externalReadingOf(world.saved, std::nullopt)));
    world.harness.drain();

    const auto stored = world.stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->loginGrant(), world.login.grant);
    EXPECT_EQ(stored->plan, std::nullopt);
}

TEST(WholeExternalSyncTests, ALoginOfAnotherAccountIsNotTaken) {
    ExternalLogin world;
    const auto other = savedAccount(2);
    world.candidate = {other.accountID, other.userID, "generation-1"};
    const auto writes = world.startUntilRejected();

    EXPECT_FALSE(world.verification());
    EXPECT_EQ(world.harness.desktop->callCount("grantForAllowedCLICandidate"), 0u);
    EXPECT_TRUE(world.takeOverRecords().empty());
    EXPECT_EQ(world.harness.faults->writeCount(), writes);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*world.stored(), world.saved));
    EXPECT_EQ(world.controller->state().accountErrors.count(world.saved.seatID()), 1u);
}

TEST(WholeExternalSyncTests, ALoginThatChangesWhileItIsVerifiedIsNotTakenAndItsRecordIsRevoked) {
    ExternalLogin world;
    world.startUntilRejected();
    const auto verification = world.verification();
    ASSERT_TRUE(verification) << "the newer login was not verified";
    // The command line refreshes once more while the read is out.
    world.login.grant = refreshedOutside(2).loginGrant();
    world.harness.transport->release(verification->sequence,
                                     TransportAnswer::usage(externalReadingOf(world.saved, std::string("pro"))));
    world.harness.drain();

    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*world.stored(), world.saved));
    const auto records = world.takeOverRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recovery430->stage, Stage::revoked);
    EXPECT_TRUE(records[0].cancelled);
    const auto& errors = world.controller->state().accountErrors;
    ASSERT_EQ(errors.count(world.saved.seatID()), 1u);
    EXPECT_EQ(errors.at(world.saved.seatID()), "授权已取消，可以重试。");
}

TEST(WholeExternalSyncTests, ARefusedVerificationHoldsEveryLaterTakeOver) {
    ExternalLogin world;
    world.startUntilRejected();
    const auto verification = world.verification();
    ASSERT_TRUE(verification) << "the newer login was not verified";
    world.harness.transport->release(
        verification->sequence,
        TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::httpRejected, 403)));
    world.harness.drain();

    auto records = world.takeOverRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recovery430->stage, Stage::revoked);
    EXPECT_TRUE(records[0].cancelled);
    ASSERT_TRUE(records[0].rejection);
    EXPECT_EQ(records[0].rejection->statusCode, 403);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*world.stored(), world.saved));

    // A newer login later is no longer asked for.
    world.login.grant = refreshedOutside(2).loginGrant();
    const auto candidates = world.harness.desktop->callCount("cliLoginCandidate");
    ASSERT_TRUE(world.controller->refreshAccountStatus(world.saved.seatID()))
        << world.controller->state().notice.value_or("");
    world.harness.drain();
    world.rejectNextRead();
    EXPECT_FALSE(world.verification());
    EXPECT_EQ(world.harness.desktop->callCount("cliLoginCandidate"), candidates);
    EXPECT_EQ(world.takeOverRecords().size(), 1u);
}

TEST(WholeExternalSyncTests, ATakeOverKilledAtEachWriteLeavesTheAccountWholeAfterARestart) {
    std::size_t firstWrite = 0;
    std::size_t lastWrite = 0;
    {
        ExternalLogin world;
        firstWrite = world.startUntilRejected() + 1;
        const auto verification = world.verification();
        ASSERT_TRUE(verification) << "the newer login was not verified";
        world.harness.transport->release(verification->sequence,
                                         TransportAnswer::usage(externalReadingOf(world.saved, std::string("pro"))));
        world.harness.drain();
        lastWrite = world.harness.faults->writeCount();
        ASSERT_EQ(world.stored()->loginGrant(), world.login.grant);
    }
    ASSERT_GE(lastWrite, firstWrite + 3) << "the prepared, verified and committed records and the account";

    for (std::size_t write = firstWrite; write <= lastWrite; ++write) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const auto label =
                "write " + std::to_string(write) + (landing == CrashLanding::writeLands ? " (landed)" : " (lost)");
            ExternalLogin world;
            // Every crash point up to the verification read.
            world.harness.faults->crashAtWrite({std::nullopt, write}, landing);
            world.startUntilRejected();
            if (const auto verification = world.verification())
                world.harness.transport->release(verification->sequence,
                                                 TransportAnswer::usage(externalReadingOf(world.saved, std::string("pro"))));
            world.harness.drain();
            world.controller.reset();
            world.harness.drain();

            world.harness.restart();
            world.harness.transport->answerAlways(
                TransportCall::usage,
                TransportAnswer::failure(app::ZudoRerazError(app::ZudoRerazError::Case::unavailable)));
            auto restarted = makeHarnessController(world.harness);
            restarted->setEnabled(true);
            world.harness.drain();

            const auto stored = world.stored();
            ASSERT_TRUE(stored) << label;
            const bool old = app::ZudoRerazProtectedValue::same(*stored, world.saved);
            const bool taken = stored->loginGrant() == world.login.grant &&
                stored->queueBindingID == world.saved.queueBindingID && stored->name == world.saved.name;
            EXPECT_TRUE(old || taken) << label;
            EXPECT_EQ(world.harness.accounts->contents().accounts.size(), 1u) << label;
            ASSERT_EQ(restarted->state().accounts.size(), 1u) << label;
            EXPECT_EQ(restarted->state().accounts[0].id, world.saved.seatID()) << label;
            // A record that says the take-over was revoked never sits beside the new login.
            for (const auto& record : world.takeOverRecords()) {
                if (!taken) continue;
                EXPECT_NE(record.recovery430->stage, Stage::revoked) << label;
            }
        }
    }
}

} // namespace
} // namespace tessory::testing
