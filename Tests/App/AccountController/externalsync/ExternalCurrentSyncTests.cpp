// Taking over a login refreshed outside the application: every failed
// precondition ends with nothing asked of the login and nothing written; a
// captured login or a reader that disagrees with the account is an identity
// mismatch; a stale capture or a full ledger is cancelled; the records of a
// take-over are ones the recovery validation accepts; and a failure revokes
// only a record whose store write cannot have happened.

#include "AccountController/externalsync/ExternalCurrentSync.hpp"

#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/FakeReaders.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using app::ZudoRerazError;
using Metadata = boundary::CodexCLIAccountMetadata;
using Stage = app::ZudoRerazRecovery430::Stage;

const platform::WallTime kNow{RuntimeFixture::kStart};

using platform::swiftDate;

ZudoRerazAccount savedDelegated() {
    auto account = savedAccount(1);
    account.queueBindingID = platform::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    account.name = "Person One";
    return account;
}

// The saved account with the tokens the command line refreshed since.
ZudoRerazAccount newerLogin() {
    auto account = rotatedAccount(1);
    account.queueBindingID = savedDelegated().queueBindingID;
    return account;
}

Metadata observedAccount(const ZudoRerazAccount& account) {
    Metadata metadata;
    metadata.mode = Metadata::Mode::chatGPT;
    metadata.email = "Person1@Example.com";
    metadata.workspaceID = account.accountID;
    metadata.sourceInstance = platform::Uuid::parse("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").value();
    metadata.observedAt = swiftDate(kNow - std::chrono::seconds(10));
    metadata.identitySource = Metadata::IdentitySource::fileUserInfo;
    metadata.verifiedUserID = account.userID;
    metadata.workspaceVerified = true;
    return metadata;
}

// A controller and a command line in which the take-over can go ahead.
struct World {
    FakeDesktopBridge desktop;
    FakeCLIMetadataReader reader;
    bool hasReader = true;
    bool delegated = true;
    bool memoryCurrent = true;
    std::exception_ptr dependencyError;
    int dependencyChecks = 0;
    std::vector<app::ExternalCurrentSyncContext> checkedContexts;
    app::ExternalCurrentSyncFacts facts;
    ZudoRerazAccount account = savedDelegated();
    storage::DesktopLoginCandidate candidate{account.accountID, account.userID, "generation-7"};
    storage::DesktopCachedLoginGrant captured{newerLogin().loginGrant(), kNow - std::chrono::seconds(30)};

    World() {
        facts.desktopHostIsRunning = true;
        facts.officialCLIAccount = observedAccount(account);
        facts.updateNamespace = "primary";
        facts.cliMetadataEpoch = platform::Uuid::random();
        facts.seatEpoch = 3;
        facts.refreshGeneration = platform::Uuid::random();
        facts.pendingImportCount = 0;
        facts.now = kNow;
        desktop.script.isRunning.returns(true);
        desktop.script.cliLoginCandidate.calls([this] { return std::optional(candidate); });
        desktop.script.grantForAllowedCLICandidate.calls(
            [this](const storage::DesktopLoginCandidate&) { return captured; });
        reader.script.matchesCurrentDisplayCapture.calls(
            [this](const ZudoRerazAccount& proposed, const Metadata& observation) {
                return proposed.loginGrant() == captured.grant && observation == *facts.officialCLIAccount;
            });
    }

    app::ExternalCurrentSyncServices services() {
        return {
            .desktop = desktop,
            .cliMetadataReader = hasReader ? &reader : nullptr,
            .isDesktopDelegated = [this](const ZudoRerazAccount&) { return delegated; },
            .memoryIsCurrent =
                [this](const app::ExternalCurrentSyncContext& context) {
                    checkedContexts.push_back(context);
                    return memoryCurrent;
                },
            .qualifyDependencies =
                [this](const ZudoRerazAccount&, const ZudoRerazAccount&) {
                    ++dependencyChecks;
                    if (dependencyError) std::rethrow_exception(dependencyError);
                },
        };
    }

    std::optional<app::ExternalSyncTakeOver> prepare() {
        return app::prepareExternalCurrentSync(services(), facts, account);
    }
};

TEST(ExternalCurrentSyncPreparation, AnAccountThatDoesNotQualifyEndsWithNothingAskedOfTheLogin) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        // Whether the bridge was asked for the command line's candidate.
        bool candidateAsked;
    };
    const std::vector<Case> cases{
        {"the desktop application was never seen running", [](World& w) { w.facts.desktopHostIsRunning.reset(); },
         false},
        {"the desktop application was seen stopped", [](World& w) { w.facts.desktopHostIsRunning = false; }, false},
        {"no instance runs now", [](World& w) { w.desktop.script.isRunning.returns(false); }, false},
        {"the account is not delegated", [](World& w) { w.delegated = false; }, false},
        {"the take-over is held after a refusal", [](World& w) { w.facts.cachedCLIImportHeld = true; }, false},
        {"no command-line account observed", [](World& w) { w.facts.officialCLIAccount.reset(); }, false},
        {"no command-line reader", [](World& w) { w.hasReader = false; }, false},
        {"identified by the official query",
         [](World& w) { w.facts.officialCLIAccount->identitySource = Metadata::IdentitySource::officialQuery; }, false},
        {"identified from the default file",
         [](World& w) { w.facts.officialCLIAccount->identitySource = Metadata::IdentitySource::defaultCLIFile; },
         false},
        {"workspace not verified", [](World& w) { w.facts.officialCLIAccount->workspaceVerified = false; }, false},
        {"no workspace", [](World& w) { w.facts.officialCLIAccount->workspaceID.reset(); }, false},
        {"another workspace", [](World& w) { w.facts.officialCLIAccount->workspaceID = "acct-2-workspace"; }, false},
        {"no verified user", [](World& w) { w.facts.officialCLIAccount->verifiedUserID.reset(); }, false},
        {"another user", [](World& w) { w.facts.officialCLIAccount->verifiedUserID = "user-2-person"; }, false},
        {"no e-mail", [](World& w) { w.facts.officialCLIAccount->email.reset(); }, false},
        {"an e-mail that is no address", [](World& w) { w.facts.officialCLIAccount->email = "   "; }, false},
        {"no queue binding", [](World& w) { w.account.queueBindingID.reset(); }, false},
        {"the command line holds no login", [](World& w) { w.desktop.script.cliLoginCandidate.returns(std::nullopt); },
         true},
        {"a candidate of another user", [](World& w) { w.candidate.userID = "user-2-person"; }, true},
        {"a candidate of another workspace", [](World& w) { w.candidate.accountID = "acct-2-workspace"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        c.change(world);
        EXPECT_FALSE(world.prepare());
        EXPECT_EQ(world.desktop.callCount("cliLoginCandidate"), c.candidateAsked ? 1u : 0u);
        EXPECT_EQ(world.desktop.callCount("grantForAllowedCLICandidate"), 0u);
        EXPECT_EQ(world.dependencyChecks, 0);
        EXPECT_TRUE(world.checkedContexts.empty());
    }
}

TEST(ExternalCurrentSyncPreparation, TheSavedLoginItselfIsNothingToTakeOver) {
    World world;
    world.captured.grant = world.account.loginGrant();
    EXPECT_FALSE(world.prepare());
    EXPECT_EQ(world.dependencyChecks, 0);
    EXPECT_TRUE(world.checkedContexts.empty());
}

std::optional<ZudoRerazError::Case> errorCase(const std::function<void()>& body) {
    try {
        body();
    } catch (const ZudoRerazError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(ExternalCurrentSyncPreparation, ADisagreementOrAStaleCaptureIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        std::optional<ZudoRerazError::Case> error;
        int dependencyChecks;
    };
    const std::vector<Case> cases{
        {"the captured login names another user", [](World& w) { w.captured.grant.userID = "user-2-person"; },
         ZudoRerazError::Case::identityMismatch, 0},
        {"the captured login names another workspace",
         [](World& w) { w.captured.grant.accountID = "acct-2-workspace"; }, ZudoRerazError::Case::identityMismatch, 0},
        {"the reader did not capture this login",
         [](World& w) { w.reader.script.matchesCurrentDisplayCapture.returns(false); },
         ZudoRerazError::Case::identityMismatch, 0},
        {"the capture is not current", [](World& w) { w.memoryCurrent = false; }, ZudoRerazError::Case::cancelled, 0},
        {"128 pending records", [](World& w) { w.facts.pendingImportCount = 128; }, ZudoRerazError::Case::cancelled, 0},
        {"127 pending records", [](World& w) { w.facts.pendingImportCount = 127; }, std::nullopt, 1},
        {"the dependencies do not qualify",
         [](World& w) {
             w.dependencyError = std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::desktopRefreshPending));
         },
         ZudoRerazError::Case::desktopRefreshPending, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        c.change(world);
        EXPECT_EQ(errorCase([&] { world.prepare(); }), c.error);
        EXPECT_EQ(world.dependencyChecks, c.dependencyChecks);
    }
}

TEST(ExternalCurrentSyncPreparation, TheBridgesErrorsPassThrough) {
    World world;
    world.desktop.script.cliLoginCandidate.throws(
        storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict));
    EXPECT_THROW(world.prepare(), storage::DesktopSwitchError);

    World changed;
    changed.desktop.script.grantForAllowedCLICandidate.throws(
        storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict));
    EXPECT_THROW(changed.prepare(), storage::DesktopSwitchError);
    EXPECT_EQ(changed.dependencyChecks, 0);
}

TEST(ExternalCurrentSyncPreparation, ATakeOverCapturesWhatItWasStartedFromAndProposesTheNewLogin) {
    World world;
    const auto takeOver = world.prepare();
    ASSERT_TRUE(takeOver);
    const auto& context = takeOver->context;
    EXPECT_EQ(context.source.metadata, *world.facts.officialCLIAccount);
    EXPECT_EQ(context.source.candidate, world.candidate);
    EXPECT_EQ(context.source.captured, world.captured);
    EXPECT_EQ(context.source.namespace_, "primary");
    EXPECT_EQ(context.source.metadataEpoch, world.facts.cliMetadataEpoch);
    EXPECT_EQ(context.source.seatEpoch, 3u);
    EXPECT_EQ(context.refreshGeneration, world.facts.refreshGeneration);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(context.expected, world.account));
    ASSERT_EQ(world.checkedContexts.size(), 1u);
    EXPECT_EQ(world.checkedContexts[0].source, context.source);
    EXPECT_EQ(world.checkedContexts[0].refreshGeneration, context.refreshGeneration);
    EXPECT_EQ(world.dependencyChecks, 1);

    const auto& proposed = takeOver->proposed;
    EXPECT_EQ(proposed.loginGrant(), world.captured.grant);
    EXPECT_EQ(proposed.sourceLastRefreshAt, swiftDate(world.captured.lastRefreshAt));
    EXPECT_EQ(proposed.refreshAt, app::ZudoRerazTokenClaims::refreshDate(world.captured.grant.accessToken, kNow));
    // Everything but the login and its times stays as saved.
    auto kept = proposed;
    kept.accessToken = world.account.accessToken;
    kept.refreshToken = world.account.refreshToken;
    kept.idToken = world.account.idToken;
    kept.oauthProvenance = world.account.oauthProvenance;
    kept.loginOwnerID = world.account.loginOwnerID;
    kept.sourceLastRefreshAt = world.account.sourceLastRefreshAt;
    kept.refreshAt = world.account.refreshAt;
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(kept, world.account));
}

app::ZudoRerazPendingImport recordOf(const app::ExternalSyncTakeOver& takeOver, const platform::Uuid& operationID) {
    return app::externalCurrentSyncRecord({
        .operationID = operationID,
        .context = takeOver.context,
        .proposed = takeOver.proposed,
        .owner = "tessory.mac.stable",
        .now = kNow,
        .referencedRecords = {},
    });
}

TEST(ExternalCurrentSyncRecords, TheRecordsOfATakeOverAreOnesTheRecoveryAccepts) {
    World world;
    const auto takeOver = world.prepare();
    ASSERT_TRUE(takeOver);
    const auto operationID = platform::Uuid::random();
    const auto record = recordOf(*takeOver, operationID);

    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.id, operationID);
    EXPECT_EQ(record.phase, app::ZudoRerazPendingImport::Phase::prepared);
    EXPECT_FALSE(record.cancelled);
    EXPECT_FALSE(record.rejection);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(record.candidate, world.account));
    ASSERT_TRUE(record.received);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*record.received, takeOver->proposed));
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_TRUE(recovery.validates(record));
    EXPECT_EQ(recovery.mode, app::ZudoRerazRecovery430::Mode::externalCurrentAccessSync);
    EXPECT_EQ(recovery.stage, Stage::prepared);
    EXPECT_EQ(recovery.externalSyncWriteArmed, std::optional(false));
    EXPECT_FALSE(recovery.expectedAbsent);
    EXPECT_EQ(recovery.operation.targetBindingID, *world.account.queueBindingID);
    EXPECT_EQ(recovery.preparedAt, swiftDate(kNow));
    ASSERT_TRUE(recovery.cachedCLISource);
    const auto& source = *recovery.cachedCLISource;
    EXPECT_EQ(source.operationID, operationID);
    EXPECT_EQ(source.namespace_, "primary");
    EXPECT_EQ(source.email, "person1@example.com");
    EXPECT_EQ(source.sourceInstance, world.facts.officialCLIAccount->sourceInstance);
    EXPECT_EQ(source.metadataObservedAt, world.facts.officialCLIAccount->observedAt);
    EXPECT_EQ(source.credentialDigest, world.captured.grant.replacementDigest());
    EXPECT_EQ(source.lastRefreshAt, swiftDate(world.captured.lastRefreshAt));
}

TEST(ExternalCurrentSyncRecords, AFailureRevokesOnlyARecordWhoseStoreWriteCannotHaveHappened) {
    const auto refused =
        std::make_exception_ptr(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::httpRejected, 403));
    const auto rejected =
        std::make_exception_ptr(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::accessRejected, 401));
    const auto other = std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::secureStorage));
    struct Case {
        Stage stage;
        std::exception_ptr error;
        bool held;
        Stage after;
        bool cancelled;
    };
    const std::vector<Case> cases{
        {Stage::prepared, refused, true, Stage::revoked, true},
        {Stage::prepared, rejected, false, Stage::revoked, true},
        {Stage::verified, other, false, Stage::revoked, true},
        {Stage::verified, refused, true, Stage::revoked, true},
        {Stage::commitIntent, other, false, Stage::commitIntent, false},
        {Stage::commitUnknown, refused, true, Stage::commitUnknown, false},
        {Stage::committed, other, false, Stage::committed, false},
    };
    World world;
    const auto takeOver = world.prepare();
    ASSERT_TRUE(takeOver);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        auto record = recordOf(*takeOver, platform::Uuid::random());
        record.recovery430->stage = c.stage;
        EXPECT_EQ(app::markExternalCurrentSyncFailure(record, c.error), c.held);
        EXPECT_EQ(record.recovery430->stage, c.after);
        EXPECT_EQ(record.cancelled, c.cancelled);
        EXPECT_EQ(record.rejection.has_value(), c.held);
        if (c.held) {
            EXPECT_EQ(record.rejection->statusCode, 403);
        }
    }
}

} // namespace
} // namespace tessory::testing
