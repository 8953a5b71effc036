// The steps of a current-access switch taken apart: the refresh-date guard at
// its 60 s edge, the protection record a switch starts from, the click window
// and token lifetime after the verification, what each checkpoint records,
// the login retained from the stopped application, and the handoff inputs.

#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using ledger::kOwner;
using Checkpoint = storage::DesktopCurrentAccessCheckpoint;
using Stage = app::ZudoRerazRecovery430::Stage;

const platform::WallTime kNow = platform::WallTime(1'700'000'000s);

platform::SwiftDate dateAt(platform::WallTime time) { return platform::SwiftDate::fromSystemTime(time); }

TEST(CurrentAccessSwitchSteps, ARefreshDateMayLieAtMostSixtySecondsAhead) {
    EXPECT_TRUE(app::refreshDateAcceptable(dateAt(kNow - 3600s), kNow));
    EXPECT_TRUE(app::refreshDateAcceptable(dateAt(kNow + 60s), kNow));
    EXPECT_FALSE(app::refreshDateAcceptable(dateAt(kNow + 60001ms), kNow));
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(app::refreshDateAcceptable(platform::SwiftDate{bad}, kNow)) << bad;
}

storage::DesktopCurrentAccessAdmission runningAdmission(const app::ZudoRerazAccount& holding) {
    storage::DesktopCurrentAccessAdmission admission;
    admission.source = ledger::updateSource();
    admission.descriptor = "host-descriptor";
    admission.instances = {{101, kNow - 600s, "/opt/ChatGPT"}, {102, kNow - 500s, "/opt/ChatGPT"}};
    admission.grant = holding.loginGrant();
    return admission;
}

TEST(CurrentAccessSwitchSteps, TheCaptureKeepsTheInstancesInOrder) {
    const auto admission = runningAdmission(savedAccount(1));
    const auto capture = app::captureOf(admission);
    EXPECT_EQ(capture.source, admission.source);
    EXPECT_EQ(capture.accessDescriptor, admission.descriptor);
    ASSERT_EQ(capture.hostInstances.size(), 2u);
    EXPECT_EQ(capture.hostInstances[0].pid, 101);
    EXPECT_EQ(capture.hostInstances[1].launchedAt, kNow - 500s);
    EXPECT_EQ(capture.hostInstances[1].canonicalBundle, "/opt/ChatGPT");
}

TEST(CurrentAccessSwitchSteps, TheDesktopCountsAsCurrentOnlyWhileItRunsWithTheAccountsLogin) {
    const auto account = savedAccount(1);
    auto admission = runningAdmission(account);
    EXPECT_TRUE(app::desktopAlreadyCurrent(admission, account));
    EXPECT_FALSE(app::desktopAlreadyCurrent(admission, savedAccount(2)));
    auto stopped = admission;
    stopped.instances.clear();
    EXPECT_FALSE(app::desktopAlreadyCurrent(stopped, account)) << "a stopped application is launched, not skipped";
    auto empty = admission;
    empty.grant.reset();
    EXPECT_FALSE(app::desktopAlreadyCurrent(empty, account));
}

TEST(CurrentAccessSwitchSteps, TheProtectionRecordStartsPreparedAndValidates) {
    auto target = ledger::expectedAccount();
    const auto admission = runningAdmission(savedAccount(2));
    const std::map<std::string, std::string> references{{ledger::uuid(0x77).uuidString(), std::string(64, 'f')}};
    const auto record = app::accessHandoffRecord({
        .operationID = ledger::kOperation,
        .target = target,
        .owner = kOwner,
        .namespace_ = ledger::kNamespace,
        .admission = admission,
        .referencedRecords = references,
        .preparedAt = kNow,
    });
    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.id, ledger::kOperation);
    EXPECT_EQ(record.phase, app::ZudoRerazPendingImport::Phase::prepared);
    EXPECT_TRUE(record.received && app::ZudoRerazProtectedValue::same(*record.received, target));
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.mode, app::ZudoRerazRecovery430::Mode::accessHandoff);
    EXPECT_EQ(recovery.owner, kOwner);
    EXPECT_EQ(recovery.channel, kOwner);
    EXPECT_EQ(recovery.operation,
              (storage::DesktopReplacementOperation{ledger::kOperation, *target.queueBindingID, target.accountID,
                                                    target.userID}));
    EXPECT_EQ(recovery.source, admission.source);
    EXPECT_EQ(recovery.hostDescriptor, admission.descriptor);
    EXPECT_EQ(recovery.referencedRecords, references);
    EXPECT_EQ(recovery.stage, Stage::prepared);
    EXPECT_EQ(recovery.preparedAt, dateAt(kNow));
    EXPECT_FALSE(recovery.accessVerified || recovery.stoppedSourceCaptured || recovery.retainedHostGroup);
    EXPECT_TRUE(record.supportedVersion());
    EXPECT_TRUE(recovery.validates(record));
}

TEST(CurrentAccessSwitchSteps, TheVerificationMustFitTheClickWindow) {
    const app::VerificationTimes fits{
        .clickTime = kNow, .clickUptime = 1000, .t1 = kNow + 20s, .t2 = kNow + 21s, .u2 = 1021};
    EXPECT_TRUE(app::verificationWithinClickWindow(fits));
    struct Row {
        const char* name;
        std::function<void(app::VerificationTimes&)> change;
        bool expected;
    };
    const std::vector<Row> rows{
        {"exactly 60 s of uptime", [](auto& t) { t.u2 = 1060; }, true},
        {"60.5 s of uptime", [](auto& t) { t.u2 = 1060.5; }, false},
        {"uptime went back", [](auto& t) { t.u2 = 999; }, false},
        {"t2 before t1", [](auto& t) { t.t2 = t.t1 - 1s; }, false},
        {"t1 before the click", [](auto& t) { t.t1 = t.clickTime - 1s; }, false},
        {"wall clock ran 61 s ahead of uptime",
         [](auto& t) {
             t.t2 = kNow + 82s;
             t.t1 = t.t2;
         },
         false},
        {"wall clock exactly 60 s ahead",
         [](auto& t) {
             t.t2 = kNow + 81s;
             t.t1 = t.t2;
         },
         true},
    };
    for (const auto& row : rows) {
        auto times = fits;
        row.change(times);
        EXPECT_EQ(app::verificationWithinClickWindow(times), row.expected) << row.name;
    }
}

std::string tokenWithPayload(const std::string& payload) { return makeToken(nlohmann::json::parse(payload)); }

TEST(CurrentAccessSwitchSteps, TheAccessTokenMustOutliveTheHandoffByTenMinutes) {
    const double now = std::chrono::duration<double>(kNow.time_since_epoch()).count();
    const auto exp = [&](double seconds) {
        return tokenWithPayload(R"({"exp":)" + std::to_string(static_cast<long long>(now + seconds)) + "}");
    };
    EXPECT_TRUE(app::accessLifetimeSufficient(exp(600), kNow));
    EXPECT_FALSE(app::accessLifetimeSufficient(exp(599), kNow));
    EXPECT_FALSE(app::accessLifetimeSufficient(tokenWithPayload(R"({"exp":"later"})"), kNow));
    EXPECT_FALSE(app::accessLifetimeSufficient(tokenWithPayload(R"({"sub":"x"})"), kNow));
    EXPECT_FALSE(app::accessLifetimeSufficient("not-a-token", kNow));
}

TEST(CurrentAccessSwitchSteps, EachCheckpointRecordsItsStage) {
    const storage::DesktopCurrentAccessSnapshot snapshot{
        {}, storage::DesktopCurrentAccessSnapshot::Stage::written, std::string(64, 'd'), "host-descriptor"};
    struct Row {
        Checkpoint checkpoint;
        bool withSnapshot;
        bool stored;
        Stage stage;
        std::optional<std::string> digest;
    };
    const std::vector<Row> rows{
        {Checkpoint::checking, true, false, Stage::verified, std::nullopt},
        {Checkpoint::beforeQuit, true, true, Stage::verified, std::nullopt},
        {Checkpoint::stopped, false, true, Stage::verified, std::nullopt},
        {Checkpoint::beforeWrite, true, true, Stage::verified, std::nullopt},
        {Checkpoint::written, true, true, Stage::exported, snapshot.targetDigest},
        {Checkpoint::written, false, true, Stage::exported, std::nullopt},
        {Checkpoint::beforeLaunch, true, true, Stage::launchUnknown, std::nullopt},
        {Checkpoint::launched, true, true, Stage::active, std::nullopt},
    };
    for (const auto& row : rows) {
        app::ZudoRerazRecovery430 recovery;
        recovery.stage = Stage::verified;
        const auto given = row.withSnapshot ? std::optional(snapshot) : std::nullopt;
        EXPECT_EQ(app::applyHandoffCheckpoint(recovery, row.checkpoint, given), row.stored);
        EXPECT_EQ(recovery.stage, row.stage);
        EXPECT_EQ(recovery.hostTargetAuthDigest, row.digest);
    }
}

TEST(CurrentAccessSwitchSteps, TheRetainedAccountTakesTheHostsLoginAndKeepsTheSourcesIdentity) {
    auto source = savedAccount(2);
    source.name = "Source";
    source.plan = "team";
    source.queueBindingID = platform::Uuid::random();
    source.desktopOwnershipBindingID = platform::Uuid::random();
    source.requiresGrantVerification = false;
    const auto host = rotatedAccount(2).loginGrant();

    const auto retained = app::retainedHostAccount(source, host, kNow - 30s, kNow);
    EXPECT_EQ(retained.accessToken, host.accessToken);
    EXPECT_EQ(retained.refreshToken, host.refreshToken);
    EXPECT_EQ(retained.idToken, host.idToken);
    EXPECT_EQ(retained.oauthProvenance, host.oauthProvenance);
    EXPECT_EQ(retained.loginOwnerID, host.loginOwnerID);
    EXPECT_EQ(retained.sourceLastRefreshAt, dateAt(kNow - 30s));
    EXPECT_EQ(retained.seatID(), source.seatID());
    EXPECT_EQ(retained.name, source.name);
    EXPECT_EQ(retained.plan, source.plan);
    EXPECT_EQ(retained.queueBindingID, source.queueBindingID);
    EXPECT_EQ(retained.desktopOwnershipBindingID, source.desktopOwnershipBindingID);
    EXPECT_EQ(retained.requiresGrantVerification, source.requiresGrantVerification);

    EXPECT_FALSE(app::retainedHostAccount(source, host, std::nullopt, kNow).sourceLastRefreshAt);
}

TEST(CurrentAccessSwitchSteps, TheHandoffInputsCarryTheRecordedProofAndTheRefreshOrigin) {
    const auto target = ledger::expectedAccount();
    const app::ZudoRerazRecovery430::AccessProof access{
        ledger::kOperation, "full", "source", dateAt(kNow), dateAt(kNow + 120s), dateAt(kNow + 3600s)};
    const auto inputs = app::handoffInputs(access, target, kNow - 10s, false, kNow - 30s, 77);
    EXPECT_EQ(inputs.operation,
              (storage::DesktopReplacementOperation{ledger::kOperation, *target.queueBindingID, target.accountID,
                                                    target.userID}));
    EXPECT_EQ(inputs.proof.operationID, ledger::kOperation);
    // The recorded dates, never later than recorded (a date read back from
    // its seconds may land a little after the instant), by under a microsecond.
    const auto notAfter = [](platform::WallTime given, platform::WallTime recorded) {
        return given <= recorded && recorded - given <= 1us;
    };
    EXPECT_TRUE(notAfter(inputs.proof.verifiedAt, kNow));
    EXPECT_TRUE(notAfter(inputs.proof.validUntil, kNow + 120s));
    EXPECT_TRUE(notAfter(inputs.proof.accessExpiresAt, kNow + 3600s));
    EXPECT_LE(inputs.proof.validUntil - inputs.proof.verifiedAt, 120s);
    EXPECT_EQ(inputs.proof.intentStartedAt, kNow - 30s);
    EXPECT_EQ(inputs.proof.intentStartedUptime, 77);
    EXPECT_EQ(inputs.target.lastRefreshAt, kNow - 10s);
    EXPECT_EQ(inputs.target.grant, target.loginGrant());
    EXPECT_EQ(inputs.target.refreshFieldOrigin,
              storage::DesktopCurrentAccessTarget::RefreshFieldOrigin::suppliedSource);
    EXPECT_EQ(app::handoffInputs(access, target, kNow, true, kNow, 0).target.refreshFieldOrigin,
              storage::DesktopCurrentAccessTarget::RefreshFieldOrigin::legacyReexport);
}

} // namespace
} // namespace tessory::testing
