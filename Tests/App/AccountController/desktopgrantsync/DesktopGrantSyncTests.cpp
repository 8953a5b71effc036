// The synchronisation's flow over a host that records what it is asked: the
// order of the durable steps of a take-over, what a re-acknowledgement
// re-checks after its read, and what each refusal leaves written.

#include "AccountController/desktopgrantsync/DesktopGrantSync.hpp"

#include "App/AccountController/desktopgrantsync/DesktopGrantSyncTestSupport.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/ScriptedTransport.hpp"
#include "AccountController/desktopgrantsync/DesktopGrantSyncDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing::desktopgrantsync {
namespace {

using ErrorCase = app::ZudoRerazError::Case;
using Snapshot = storage::DesktopCurrentAccessSnapshot;

// The controller's side, in memory: every call logged by name; `failing`
// makes the named member throw ZudoRerazError(secureStorage).
class RecordingHost final : public app::DesktopGrantSyncHost {
public:
    explicit RecordingHost(std::function<platform::WallTime()> clock) : clock_(std::move(clock)) {}

    bool enabled() const override { return enabledFlag; }
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports() const override { return imports; }
    const std::map<app::SeatID, std::uint64_t>& accountEpochs() const override { return epochs; }
    bool isDesktopDelegated(const ZudoRerazAccount&) override { return delegated; }
    storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission() override {
        step("admission");
        return admission;
    }
    std::optional<Snapshot> currentAccessHandoffSnapshot() override {
        step("snapshot");
        return snapshot;
    }
    std::vector<ZudoRerazPendingImport> protectedPendingRecords() override {
        step("protectedPendingRecords");
        return {};
    }
    std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>&) override { return generation; }
    bool leasedGroupsContainingRefresh430(const std::string& refreshToken) const override {
        return leasedToken == refreshToken;
    }
    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>&) override {
        step("recoveryReferences430");
        return {};
    }
    void persistRecovery430(ZudoRerazPendingImport& record) override {
        step("persistRecovery430");
        imports[record.id] = record;
    }
    void validateRecovery430(const ZudoRerazPendingImport&, const app::ChatGPTAuthorizationUpdateAdmission& capture,
                             std::stop_token) override {
        step("validateRecovery430");
        captures.push_back(capture);
    }
    void recordAccess430(ZudoRerazPendingImport& record) override {
        step("recordAccess430");
        const auto now = platform::SwiftDate::fromSystemTime(clock_());
        record.recovery430->stage = RecoveryStage::verified;
        record.recovery430->accessVerified = {record.id,
                                              "",
                                              "",
                                              now,
                                              platform::SwiftDate{now.secondsSinceReferenceDate + 120},
                                              platform::SwiftDate{now.secondsSinceReferenceDate + 3600}};
        imports[record.id] = record;
    }
    void commitRecovery430(ZudoRerazPendingImport& record, const app::ChatGPTAuthorizationUpdateAdmission&,
                           std::stop_token) override {
        step("commitRecovery430");
        record.recovery430->stage = RecoveryStage::committed;
        imports[record.id] = record;
    }
    void preserveFailure430(ZudoRerazPendingImport& record, std::stop_token) override {
        log.push_back("preserveFailure430");
        preserved.push_back(record);
    }
    void acknowledgeSyncedHost430(const ZudoRerazPendingImport& record, const ZudoRerazAccount&,
                                  const storage::DesktopCurrentAccessAdmission&, const Snapshot&,
                                  platform::WallTime verifiedAt, platform::WallTime validUntil) override {
        step("acknowledgeSyncedHost430");
        acknowledged.push_back({record.id, validUntil - verifiedAt});
    }
    std::string replacementOwner() const override { return ledger::kOwner; }
    std::string updateNamespace() const override { return ledger::kNamespace; }
    platform::WallTime now() const override { return clock_(); }

    bool enabledFlag = true;
    bool delegated = true;
    std::map<platform::Uuid, ZudoRerazPendingImport> imports;
    std::map<app::SeatID, std::uint64_t> epochs;
    storage::DesktopCurrentAccessAdmission admission;
    std::optional<Snapshot> snapshot;
    std::string generation = "generation-1";
    std::string leasedToken;
    std::string failing;

    std::vector<std::string> log;
    std::vector<ZudoRerazPendingImport> preserved;
    std::vector<app::ChatGPTAuthorizationUpdateAdmission> captures;
    std::vector<std::pair<platform::Uuid, platform::WallTime::duration>> acknowledged;

private:
    void step(const char* name) {
        log.push_back(name);
        if (failing == name) throw app::ZudoRerazError(ErrorCase::secureStorage);
    }

    std::function<platform::WallTime()> clock_;
};

struct SyncRun {
    std::optional<app::DesktopGrantSyncResult> result;
    std::exception_ptr error;
    bool finished = false;
};

platform::Task<void> runSync(app::DesktopGrantSyncHostLock lock, std::shared_ptr<ScriptedTransport> transport,
                             ZudoRerazAccount account, SyncRun* run) {
    try {
        auto flow = app::synchronizeDesktopGrant(std::move(lock), std::move(transport), std::move(account));
        run->result = co_await std::move(flow);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->finished = true;
}

std::optional<ErrorCase> errorCaseOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const app::ZudoRerazError& failure) {
        return failure.errorCase();
    } catch (...) {
        return ErrorCase::browserUnavailable; // not a ZudoRerazError: never expected here
    }
}

app::ZudoRerazUsage readingOf(const ZudoRerazAccount& account) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = "pro";
    return usage;
}

class DesktopGrantSyncTest : public ::testing::Test {
protected:
    DesktopGrantSyncTest() {
        host->imports.emplace(kHandoffID, handoffRecord(saved));
        host->epochs[saved.seatID()] = 3;
        host->snapshot = launchedSnapshot(host->imports.at(kHandoffID));
    }

    // Starts the synchronisation; it runs until it finishes or waits in its read.
    void start() {
        std::weak_ptr<RecordingHost> weak = host;
        platform::spawnDetached(runtime.runtime,
                                runSync([weak]() -> std::shared_ptr<app::DesktopGrantSyncHost> { return weak.lock(); },
                                        transport, saved, &run));
        runtime.drain();
    }
    // Answers the waiting read, after `meanwhile` changed the world.
    void answerRead(const std::function<void()>& meanwhile = {}) {
        const auto call = transport->waitForCall(TransportCall::usage);
        if (meanwhile) meanwhile();
        transport->release(call.sequence, TransportAnswer::usage(readingOf(*call.account)));
        runtime.drain();
    }

    RuntimeFixture runtime;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(runtime.parking);
    ZudoRerazAccount saved = delegatedAccount();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(runtime.wallNow());
    SyncRun run;
};

TEST_F(DesktopGrantSyncTest, NothingIsReadForAnAccountNotDelegatedOrWithoutBinding) {
    for (const bool unbound : {false, true}) {
        // Not delegated, or delegated but without a binding.
        host->delegated = unbound;
        if (unbound) saved.queueBindingID.reset();
        run = {};
        host->log.clear();
        start();
        ASSERT_TRUE(run.finished && run.result);
        EXPECT_TRUE(app::ZudoRerazProtectedValue::same(run.result->account, saved));
        EXPECT_FALSE(run.result->observation);
        EXPECT_TRUE(host->log.empty());
        EXPECT_EQ(transport->callCount(TransportCall::usage), 0u);
    }
}

TEST_F(DesktopGrantSyncTest, ATakeOverWritesItsRecordBeforeTheReadAndAcknowledgesOnlyAfterTheCommit) {
    const auto login = desktopRefreshed();
    host->admission = admissionHolding(login);
    start();
    EXPECT_EQ(host->imports.size(), 2u) << "the record is written before the read";
    answerRead();

    ASSERT_TRUE(run.finished && run.result) << (run.error ? "failed" : "");
    EXPECT_EQ(run.result->account.refreshToken, login.refreshToken);
    ASSERT_TRUE(run.result->observation);
    EXPECT_TRUE(run.result->observation->identityVerified);
    EXPECT_EQ(host->log,
              (std::vector<std::string>{"admission", "recoveryReferences430", "persistRecovery430", "admission",
                                        "validateRecovery430", "recordAccess430", "commitRecovery430", "snapshot",
                                        "acknowledgeSyncedHost430"}));
    ASSERT_EQ(host->captures.size(), 1u);
    EXPECT_EQ(host->captures[0], app::authorizationAdmissionOf(host->admission));
    ASSERT_EQ(host->acknowledged.size(), 1u);
    EXPECT_NE(host->acknowledged[0].first, kHandoffID);
    EXPECT_EQ(host->acknowledged[0].second, std::chrono::seconds(120));
    EXPECT_TRUE(host->preserved.empty());
}

TEST_F(DesktopGrantSyncTest, ATakeOverRefusedBeforeItsRecordWritesNothing) {
    struct Case {
        const char* label;
        std::function<void(RecordingHost&)> arrange;
        ErrorCase expected;
    };
    const std::vector<Case> cases{
        {"the login's refresh token is leased",
         [](RecordingHost& h) { h.leasedToken = h.admission.grant->refreshToken; }, ErrorCase::desktopRefreshPending},
        {"128 pending imports",
         [](RecordingHost& h) {
             for (int i = 1; h.imports.size() < app::kDesktopGrantSyncPendingImportLimit; ++i)
                 h.imports.emplace(ledger::uuid(0x900 + i), ZudoRerazPendingImport{});
         },
         ErrorCase::secureStorage},
        {"the references cannot be read", [](RecordingHost& h) { h.failing = "recoveryReferences430"; },
         ErrorCase::secureStorage},
        {"the first write fails", [](RecordingHost& h) { h.failing = "persistRecovery430"; }, ErrorCase::secureStorage},
    };
    for (const auto& c : cases) {
        host = std::make_shared<RecordingHost>(runtime.wallNow());
        host->imports.emplace(kHandoffID, handoffRecord(saved));
        host->admission = admissionHolding(desktopRefreshed());
        c.arrange(*host);
        const auto importsBefore = host->imports.size();
        run = {};
        start();
        ASSERT_TRUE(run.finished) << c.label;
        EXPECT_EQ(errorCaseOf(run.error), c.expected) << c.label;
        EXPECT_EQ(host->imports.size(), importsBefore) << c.label;
        EXPECT_TRUE(host->preserved.empty()) << c.label;
    }
    EXPECT_EQ(transport->callCount(TransportCall::usage), 0u);
}

TEST_F(DesktopGrantSyncTest, ATakeOverThatFailsAfterItsRecordPreservesItAndCommitsNothingLater) {
    struct Case {
        const char* label;
        std::function<void(RecordingHost&)> duringRead;
        std::vector<std::string> lastSteps;
    };
    const std::vector<Case> cases{
        {"the seat's epoch moved", [](RecordingHost& h) { h.epochs.begin()->second += 1; }, {"persistRecovery430"}},
        {"the desktop refreshed again",
         [](RecordingHost& h) { h.admission = admissionHolding(desktopRefreshed(1, 2)); },
         {"admission"}},
        {"validation fails", [](RecordingHost& h) { h.failing = "validateRecovery430"; }, {"validateRecovery430"}},
        {"the access cannot be recorded", [](RecordingHost& h) { h.failing = "recordAccess430"; }, {"recordAccess430"}},
        {"the commit fails", [](RecordingHost& h) { h.failing = "commitRecovery430"; }, {"commitRecovery430"}},
        {"the acknowledgement fails",
         [](RecordingHost& h) { h.failing = "acknowledgeSyncedHost430"; },
         {"acknowledgeSyncedHost430"}},
    };
    for (const auto& c : cases) {
        host = std::make_shared<RecordingHost>(runtime.wallNow());
        host->imports.emplace(kHandoffID, handoffRecord(saved));
        host->epochs[saved.seatID()] = 3;
        host->snapshot = launchedSnapshot(host->imports.at(kHandoffID));
        host->admission = admissionHolding(desktopRefreshed());
        run = {};
        start();
        answerRead([&] { c.duringRead(*host); });
        ASSERT_TRUE(run.finished) << c.label;
        EXPECT_TRUE(run.error) << c.label;
        ASSERT_GE(host->log.size(), 2u) << c.label;
        EXPECT_EQ(host->log.back(), "preserveFailure430") << c.label;
        EXPECT_EQ(host->log[host->log.size() - 2], c.lastSteps.back()) << c.label;
        ASSERT_EQ(host->preserved.size(), 1u) << c.label;
        EXPECT_EQ(host->preserved[0].recovery430->mode, RecoveryMode::hostSync) << c.label;
    }
}

TEST_F(DesktopGrantSyncTest, AReacknowledgementReChecksEverythingAfterItsReadAndWritesNoRecord) {
    struct Case {
        const char* label;
        std::function<void(RecordingHost&)> duringRead;
        bool acknowledged;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](RecordingHost&) {}, true},
        {"the feature was switched off", [](RecordingHost& h) { h.enabledFlag = false; }, false},
        {"the seat's epoch moved", [](RecordingHost& h) { h.epochs.begin()->second += 1; }, false},
        {"the seat's epoch appeared", [](RecordingHost& h) { h.epochs.clear(); }, false},
        {"the pending records changed", [](RecordingHost& h) { h.generation = "generation-2"; }, false},
        {"the desktop refreshed meanwhile",
         [](RecordingHost& h) { h.admission = admissionHolding(desktopRefreshed()); }, false},
        {"the handoff record is gone", [](RecordingHost& h) { h.imports.clear(); }, false},
    };
    for (const auto& c : cases) {
        host = std::make_shared<RecordingHost>(runtime.wallNow());
        host->imports.emplace(kHandoffID, handoffRecord(saved));
        host->epochs[saved.seatID()] = 3;
        host->snapshot = launchedSnapshot(host->imports.at(kHandoffID));
        host->admission = admissionHolding(saved);
        run = {};
        start();
        answerRead([&] { c.duringRead(*host); });
        ASSERT_TRUE(run.finished) << c.label;
        if (c.acknowledged) {
            ASSERT_TRUE(run.result) << c.label;
            EXPECT_TRUE(app::ZudoRerazProtectedValue::same(run.result->account, saved)) << c.label;
            EXPECT_TRUE(run.result->observation) << c.label;
            ASSERT_EQ(host->acknowledged.size(), 1u) << c.label;
            EXPECT_EQ(host->acknowledged[0].first, kHandoffID) << c.label;
            EXPECT_EQ(host->acknowledged[0].second, std::chrono::seconds(120)) << c.label;
        } else {
            EXPECT_EQ(errorCaseOf(run.error), ErrorCase::cancelled) << c.label;
            EXPECT_TRUE(host->acknowledged.empty()) << c.label;
        }
        EXPECT_TRUE(host->preserved.empty()) << c.label;
        EXPECT_LE(host->imports.size(), 1u) << c.label;
    }
}

TEST_F(DesktopGrantSyncTest, AControllerGoneDuringTheReadEndsTheTakeOverWithoutTouchingIt) {
    host->admission = admissionHolding(desktopRefreshed());
    start();
    const auto call = transport->waitForCall(TransportCall::usage);
    std::weak_ptr<RecordingHost> weak = host;
    host.reset();
    ASSERT_TRUE(weak.expired());
    transport->release(call.sequence, TransportAnswer::usage(readingOf(*call.account)));
    runtime.drain();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(errorCaseOf(run.error), ErrorCase::cancelled);
}

} // namespace
} // namespace tessory::testing::desktopgrantsync
