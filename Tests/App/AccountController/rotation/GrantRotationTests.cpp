// Grant rotation killed or failing at each of its steps: the authorization
// service sees each refresh token at most once, and the newest grant it gave
// out is always kept, in the account store or in the ledger's record. The
// checkpoint the token request calls records the answer first, or refuses
// and changes nothing.

#include "AccountController/rotation/GrantRotation.hpp"
#include "AccountController/ledgerrelations/GrantLeases.hpp"

#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/AccountController/support/ScriptedTransport.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazErrorCase;
using app::ZudoRerazPendingImport;
using Stage = app::ZudoRerazRecovery430::Stage;

// The controller as the rotation sees it, over the harness's memory stores.
// The recovery-record writes store the record and read it back as the
// controller's own do; a restart rebuilds memory from what the stores kept.
class TestRotationHost final : public app::GrantRotationHost {
public:
    TestRotationHost(std::shared_ptr<MemoryAccountStore> store, std::shared_ptr<FaultyImportStore> ledgerStore,
                     std::function<platform::WallTime()> clock)
        : store(std::move(store)), ledgerStore(std::move(ledgerStore)), clock(std::move(clock)) {
        for (const auto& [seat, account] : this->store->contents().accounts) accountsInMemory[seat] = account;
        for (const auto& record : this->ledgerStore->contents().records)
            ledgerFields.pendingImports.insert_or_assign(record.id, record);
    }

    bool enabled() const override { return true; }
    app::ImportLedgerFields& ledger() override { return ledgerFields; }
    const std::map<app::SeatID, app::ZudoRerazAccount>& accounts() const override { return accountsInMemory; }
    const std::map<app::SeatID, std::uint64_t>& accountEpochs() const override { return epochs; }
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override { return ledgerStore->deletionIntents(); }
    std::vector<app::ZudoRerazAccount> loadSavedAccounts() override { return store->load().accounts; }
    bool switcherHasRecovery() override { return false; }
    bool hasActiveRetirementReference(const app::ZudoRerazAccount&) override { return false; }
    bool isDesktopDelegated(const app::ZudoRerazAccount&) override { return false; }
    std::optional<app::ZudoRerazLocalOwnedRefreshSource>
    localOwnedRefreshSource(const app::ZudoRerazAccount&) override {
        return std::nullopt;
    }
    void assertNoLocalOwnedLegacyUse(const app::ZudoRerazAccount&) override {}
    // As the controller's: a record that still holds the account's grant (an
    // earlier rotation armed and never committed, among others) holds it.
    bool holdsImportSession(const app::ZudoRerazAccount& account) override {
        return app::holdsImportSession({.pendingImports = ledgerFields.pendingImports,
                                        .pendingImportsLoaded = true,
                                        .replacementFenced = false,
                                        .settled = [](const ZudoRerazPendingImport&) { return false; }},
                                       account);
    }
    std::exception_ptr heldImportError(const app::ZudoRerazAccount&) override {
        return std::make_exception_ptr(app::ZudoRerazError(ZudoRerazErrorCase::secureStorage));
    }
    app::ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission() override { return {}; }
    ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const app::ZudoRerazAccount&,
                                                         const app::ZudoRerazLocalOwnedRefreshSource&) override {
        throw app::ZudoRerazError(ZudoRerazErrorCase::secureStorage);
    }
    std::map<std::string, std::string> recoveryReferences430(const std::vector<app::ZudoRerazAccount>&) override {
        return {};
    }
    void persistRecovery430(ZudoRerazPendingImport& record, app::RefreshDiagnosticMutation*) override {
        ledgerFields.pendingImports.insert_or_assign(record.id, record);
        ledgerFields.nondurableImports.insert(record.id);
        ledgerStore->save(record);
        const auto stored = ledgerStore->load();
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const ZudoRerazPendingImport& each) { return each.id == record.id; });
        if (found == stored.end() || !app::sameRecord(*found, record))
            throw app::ZudoRerazError(ZudoRerazErrorCase::secureStorage);
        ledgerFields.nondurableImports.erase(record.id);
    }
    void validateRecovery430(const ZudoRerazPendingImport& record,
                             const std::optional<app::ChatGPTAuthorizationUpdateAdmission>&) override {
        if (!ledgerFields.pendingImports.contains(record.id)) throw app::ZudoRerazError(ZudoRerazErrorCase::cancelled);
    }
    void recordAccess430(ZudoRerazPendingImport& record, app::RefreshDiagnosticMutation* mutation) override {
        record.recovery430->stage = Stage::verified;
        record.phase = ZudoRerazPendingImport::Phase::verified;
        persistRecovery430(record, mutation);
    }
    void commitRecovery430(ZudoRerazPendingImport& record,
                           const std::optional<app::ChatGPTAuthorizationUpdateAdmission>&,
                           app::RefreshDiagnosticMutation* mutation) override {
        record.recovery430->stage = Stage::commitIntent;
        persistRecovery430(record, mutation);
        store->saveReplacing(record.recovery430->proposed, record.recovery430->expected, [] {});
        record.recovery430->stage = Stage::committed;
        record.phase = ZudoRerazPendingImport::Phase::committed;
        persistRecovery430(record, mutation);
        accountsInMemory[record.recovery430->proposed.seatID()] = record.recovery430->proposed;
    }
    void preserveFailure430(ZudoRerazPendingImport& record, app::RefreshDiagnosticMutation*) override {
        if (record.recovery430 && record.recovery430->stage == Stage::commitIntent)
            record.recovery430->stage = Stage::commitUnknown;
        ledgerFields.pendingImports.insert_or_assign(record.id, record);
        try {
            ledgerStore->save(record);
        } catch (...) {}
    }
    std::string replacementOwner() const override { return "tessory.test"; }
    std::string updateNamespace() const override { return "primary"; }
    platform::WallTime now() const override { return clock(); }

    std::shared_ptr<MemoryAccountStore> store;
    std::shared_ptr<FaultyImportStore> ledgerStore;
    std::function<platform::WallTime()> clock;
    app::ImportLedgerFields ledgerFields;
    std::map<app::SeatID, app::ZudoRerazAccount> accountsInMemory;
    std::map<app::SeatID, std::uint64_t> epochs;
};

app::ZudoRerazUsage usageOf(const app::ZudoRerazAccount& account) {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = "plus";
    return usage;
}

app::ZudoRerazImportRotation answered(const app::ZudoRerazAccount& rotated) {
    return {rotated, true, false, true, {"access_token", "id_token", "refresh_token"}};
}

std::string describe(const std::exception_ptr& error) {
    if (!error) return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an error of another type";
    }
}

struct RotationRun {
    std::optional<app::GrantRotationResult> result;
    std::exception_ptr error;
    bool finished = false;
};

platform::Task<void> runRotation(app::GrantRotationEnvironment environment, app::ZudoRerazAccount account,
                                 std::shared_ptr<app::RefreshDiagnosticMutation> mutation, RotationRun* run) {
    try {
        run->result = co_await app::rotateGrant(std::move(environment), std::move(account), std::move(mutation));
    } catch (...) {
        run->error = std::current_exception();
    }
    run->finished = true;
}

// One process of the application: its stores (over shared faults) and the
// host built on them; the transport is the issuer, shared across restarts.
struct Process {
    Process(RuntimeFixture& runtime, SavedAccountContents accounts, ImportLedgerContents ledger)
        : faults(std::make_shared<StoreFaultInjector>()),
          store(std::make_shared<MemoryAccountStore>(faults, std::move(accounts))),
          ledgerStore(std::make_shared<FaultyImportStore>(faults, ledger)),
          host(std::make_shared<TestRotationHost>(store, ledgerStore, runtime.wallNow())) {}

    std::shared_ptr<StoreFaultInjector> faults;
    std::shared_ptr<MemoryAccountStore> store;
    std::shared_ptr<FaultyImportStore> ledgerStore;
    std::shared_ptr<TestRotationHost> host;
};

class GrantRotationTest : public ::testing::Test {
public:
    GrantRotationTest() {
        issuer->answerAlways(TransportCall::refreshOnce,
                             TransportAnswer::account(boundRotated(1), answered(boundRotated(1))));
        issuer->answerAlways(TransportCall::usage, TransportAnswer::usage(usageOf(boundRotated(1))));
    }

    SavedAccountContents initialAccounts() const {
        SavedAccountContents contents;
        contents.accounts[boundAccount(1).seatID()] = boundAccount(1);
        return contents;
    }

    RotationRun rotate(Process& process, const app::ZudoRerazAccount& account,
                       std::shared_ptr<app::RefreshDiagnosticMutation> mutation = nullptr) {
        std::weak_ptr<TestRotationHost> weak = process.host;
        app::GrantRotationEnvironment environment{
            .lock = [weak]() -> std::shared_ptr<app::GrantRotationHost> { return weak.lock(); },
            .transport = issuer,
            .onMainThread = [this](const std::function<void()>& job) { runtime.runOnMainWhileParked(job); },
        };
        RotationRun run;
        platform::spawnDetached(runtime.runtime, runRotation(environment, account, std::move(mutation), &run));
        runtime.drain();
        EXPECT_TRUE(run.finished);
        return run;
    }

    // How often the issuer was sent each refresh token.
    std::map<std::string, int> tokenUses() const {
        std::map<std::string, int> uses;
        for (const auto& call : issuer->calls(TransportCall::refreshOnce)) ++uses[call.account->refreshToken];
        return uses;
    }

    // The newest grant the issuer gave out is kept: in the store, or in a
    // stored record that the account recovery will settle. Before any answer
    // the old grant still works and must still be in the store.
    void expectWorkingGrantKept(const Process& process, const std::string& context) const {
        const app::SeatID seat = boundAccount(1).seatID();
        const auto stored = process.store->contents().accounts;
        ASSERT_TRUE(stored.contains(seat)) << context << ": the account was lost";
        if (issuer->calls(TransportCall::refreshOnce).empty()) {
            EXPECT_EQ(stored.at(seat).refreshToken, boundAccount(1).refreshToken) << context;
            return;
        }
        const std::string newest = boundRotated(1).refreshToken;
        if (stored.at(seat).refreshToken == newest) return;
        bool inLedger = false;
        for (const auto& record : process.ledgerStore->contents().records) {
            if (record.received && record.received->refreshToken == newest) inLedger = true;
            // The answer may have been lost with the process: then the record
            // says a request with the old token left and its outcome is unknown.
            if (app::spendsRefreshToken(record, boundAccount(1).refreshToken)) inLedger = true;
        }
        EXPECT_TRUE(inLedger) << context << ": the new grant is neither saved nor recorded";
    }

    // After a restart the account is refreshed again: an old token whose
    // request may have left is never sent a second time.
    void restartAndRetry(const Process& crashed, const std::string& context) {
        Process restarted(runtime, crashed.store->contents(), crashed.ledgerStore->contents());
        const auto account = restarted.store->contents().accounts.at(boundAccount(1).seatID());
        rotate(restarted, account);
        for (const auto& [token, uses] : tokenUses()) EXPECT_LE(uses, 1) << context << ": token sent twice";
        expectWorkingGrantKept(restarted, context + ", after the retry");
    }

    RuntimeFixture runtime;
    std::shared_ptr<ScriptedTransport> issuer = std::make_shared<ScriptedTransport>(runtime.parking);
};

TEST_F(GrantRotationTest, ASuccessfulRotationCommitsTheCheckpointedGrantAndConfirmsTheRequest) {
    Process process(runtime, initialAccounts(), {});
    auto mutation = std::make_shared<app::RefreshDiagnosticMutation>();
    // The transport's own copy differs from what it hands the checkpoint: the checkpoint's counts.
    issuer->answerAlways(TransportCall::refreshOnce,
                         TransportAnswer::account(boundRotated(1, 7), answered(boundRotated(1))));

    const auto run = rotate(process, boundAccount(1), mutation);

    ASSERT_FALSE(run.error) << describe(run.error);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->account.refreshToken, boundRotated(1).refreshToken);
    EXPECT_TRUE(run.result->observation.identityVerified);
    EXPECT_EQ(process.store->contents().accounts.at(boundAccount(1).seatID()).refreshToken,
              boundRotated(1).refreshToken);
    const auto records = process.ledgerStore->contents().records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recovery430->stage, Stage::committed);
    EXPECT_EQ(records[0].recovery430->networkOutcome, "responseReceived");
    EXPECT_TRUE(mutation->pending.empty());
    EXPECT_TRUE(mutation->hasConfirmedEffect);
    EXPECT_EQ(issuer->callCount(TransportCall::refreshOnce), 1u);
}

TEST_F(GrantRotationTest, AFailureAtEachStepSendsTheTokenAtMostOnceAndKeepsTheWorkingGrant) {
    struct Case {
        std::string name;
        std::function<void(Process&, GrantRotationTest&)> arrange;
        std::size_t requests;
        std::optional<std::string> networkOutcome; // of the kept record; nothing: no record kept
        bool requestPending; // the request's token is still unconfirmed
    };
    const auto failLedgerWrite = [](std::size_t n) {
        return [n](Process& p, GrantRotationTest&) { p.faults->failWrite({StoreKind::imports, n}); };
    };
    const std::vector<Case> cases = {
        {"before arming: the intent's first write fails", failLedgerWrite(1), 0, std::nullopt, false},
        {"armed, before the request: the armed write fails", failLedgerWrite(2), 0, "unknown", false},
        {"reply received, the checkpoint write fails", failLedgerWrite(3), 1, "responseReceived", true},
        {"after the checkpoint, the access proof's write fails", failLedgerWrite(4), 1, "responseReceived", false},
        {"after the checkpoint, the proving read fails",
         [](Process&, GrantRotationTest& t) {
             t.issuer->answerAlways(
                 TransportCall::usage,
                 TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::timeout)));
         },
         1, "responseReceived", false},
        {"the keychain is written but its read-back fails",
         [](Process& p, GrantRotationTest&) {
             p.faults->failRead({StoreKind::accounts, 2});
         },
         1, "responseReceived", false},
        {"the service refuses with a permanent code",
         [](Process&, GrantRotationTest& t) {
             t.issuer->answerAlways(TransportCall::refreshOnce,
                                    TransportAnswer::failure(app::ZudoRerazImportRejection(400, "invalid_grant")));
         },
         1, "permanentRejection", true},
        {"the service refuses without a code",
         [](Process&, GrantRotationTest& t) {
             t.issuer->answerAlways(TransportCall::refreshOnce,
                                    TransportAnswer::failure(app::ZudoRerazImportRejection(500, std::nullopt)));
         },
         1, "httpRejectedUnknown", true},
        {"the network fails after the dispatch",
         [](Process&, GrantRotationTest& t) {
             t.issuer->answerAlways(
                 TransportCall::refreshOnce,
                 TransportAnswer::failure(app::ZudoRerazReadFailure(app::ZudoRerazReadFailure::Kind::offline)));
         },
         1, "unknown", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        issuer = std::make_shared<ScriptedTransport>(runtime.parking);
        issuer->answerAlways(TransportCall::refreshOnce,
                             TransportAnswer::account(boundRotated(1), answered(boundRotated(1))));
        issuer->answerAlways(TransportCall::usage, TransportAnswer::usage(usageOf(boundRotated(1))));
        Process process(runtime, initialAccounts(), {});
        c.arrange(process, *this);
        auto mutation = std::make_shared<app::RefreshDiagnosticMutation>();

        const auto run = rotate(process, boundAccount(1), mutation);

        EXPECT_TRUE(run.error);
        EXPECT_EQ(issuer->callCount(TransportCall::refreshOnce), c.requests);
        EXPECT_EQ(!mutation->pending.empty(), c.requestPending);
        const auto records = process.ledgerStore->contents().records;
        if (!c.networkOutcome) {
            EXPECT_TRUE(records.empty());
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].recovery430->networkOutcome, c.networkOutcome);
            EXPECT_NE(records[0].recovery430->stage, Stage::committed);
        }
        expectWorkingGrantKept(process, c.name);
        restartAndRetry(process, c.name);
    }
}

TEST_F(GrantRotationTest, KilledAtEveryDurableStepTheTokenIsSentAtMostOnceAndTheGrantSurvives) {
    std::size_t writes = 0;
    {
        Process probe(runtime, initialAccounts(), {});
        const auto probeRun = rotate(probe, boundAccount(1));
        ASSERT_FALSE(probeRun.error) << describe(probeRun.error);
        writes = probe.faults->writeCount();
    }
    ASSERT_GE(writes, 5u) << "prepared, armed, response, proof, commit intent, keychain, committed";
    for (std::size_t n = 1; n <= writes; ++n) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const std::string context =
                "crash at write " + std::to_string(n) + (landing == CrashLanding::writeLands ? " (landed)" : " (lost)");
            SCOPED_TRACE(context);
            issuer = std::make_shared<ScriptedTransport>(runtime.parking);
            issuer->answerAlways(TransportCall::refreshOnce,
                                 TransportAnswer::account(boundRotated(1), answered(boundRotated(1))));
            issuer->answerAlways(TransportCall::usage, TransportAnswer::usage(usageOf(boundRotated(1))));
            Process process(runtime, initialAccounts(), {});
            process.faults->crashAtWrite({std::nullopt, n}, landing);

            rotate(process, boundAccount(1));

            expectWorkingGrantKept(process, context);
            restartAndRetry(process, context);
        }
    }
}

TEST_F(GrantRotationTest, TheAdmissionWritesNothingAndSendsNothingWhenItRefuses) {
    struct Case {
        std::string name;
        std::function<void(Process&, app::ZudoRerazAccount&)> arrange;
        ZudoRerazErrorCase expected;
    };
    const std::vector<Case> cases = {
        {"unsupported provenance",
         [](Process&, app::ZudoRerazAccount& a) {
             a.oauthProvenance = storage::DesktopOAuthProvenance{"https://x", "c"};
         },
         ZudoRerazErrorCase::invalidResponse},
        {"changed in memory",
         [](Process& p, app::ZudoRerazAccount& a) { p.host->accountsInMemory[a.seatID()].name = "Renamed"; },
         ZudoRerazErrorCase::cancelled},
        {"changed in the store",
         [](Process& p, app::ZudoRerazAccount& a) {
             auto changed = a;
             changed.name = "Renamed";
             p.store->put(changed);
         },
         ZudoRerazErrorCase::cancelled},
        {"no queue binding",
         [](Process& p, app::ZudoRerazAccount& a) {
             a.queueBindingID.reset();
             p.store->put(a);
             p.host->accountsInMemory[a.seatID()] = a;
         },
         ZudoRerazErrorCase::secureStorage},
        {"grant verification required",
         [](Process& p, app::ZudoRerazAccount& a) {
             a.requiresGrantVerification = true;
             p.store->put(a);
             p.host->accountsInMemory[a.seatID()] = a;
         },
         ZudoRerazErrorCase::invalidResponse},
        {"128 pending records",
         [](Process& p, app::ZudoRerazAccount&) {
             for (int i = 0; i < 128; ++i) {
                 ZudoRerazPendingImport filler;
                 filler.id = platform::Uuid::random();
                 p.host->ledgerFields.pendingImports[filler.id] = filler;
             }
         },
         ZudoRerazErrorCase::secureStorage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Process process(runtime, initialAccounts(), {});
        auto account = boundAccount(1);
        c.arrange(process, account);
        const std::size_t before = issuer->callCount(TransportCall::refreshOnce);

        const auto run = rotate(process, account);

        ASSERT_TRUE(run.error);
        try {
            std::rethrow_exception(run.error);
        } catch (const app::ZudoRerazError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
        } catch (...) {
            ADD_FAILURE() << "another error";
        }
        EXPECT_EQ(issuer->callCount(TransportCall::refreshOnce), before);
        EXPECT_EQ(process.faults->writeCount(), 0u);
    }

    // 127 records still admit one.
    Process process(runtime, initialAccounts(), {});
    for (int i = 0; i < 127; ++i) {
        ZudoRerazPendingImport filler;
        filler.id = platform::Uuid::random();
        process.host->ledgerFields.pendingImports[filler.id] = filler;
    }
    EXPECT_FALSE(rotate(process, boundAccount(1)).error);
}

TEST_F(GrantRotationTest, AnEpochChangedDuringTheRequestKeepsTheResponseAndTheOldStoredGrant) {
    Process process(runtime, initialAccounts(), {});
    issuer->stopAnsweringAlways(TransportCall::refreshOnce);
    std::weak_ptr<TestRotationHost> weak = process.host;
    app::GrantRotationEnvironment environment{
        .lock = [weak]() -> std::shared_ptr<app::GrantRotationHost> { return weak.lock(); },
        .transport = issuer,
        .onMainThread = [this](const std::function<void()>& job) { runtime.runOnMainWhileParked(job); },
    };
    RotationRun run;
    platform::spawnDetached(runtime.runtime, runRotation(environment, boundAccount(1), nullptr, &run));
    runtime.drain();
    issuer->waitForCall(TransportCall::refreshOnce);
    process.host->epochs[boundAccount(1).seatID()] = 1;
    issuer->release(TransportCall::refreshOnce, TransportAnswer::account(boundRotated(1), answered(boundRotated(1))));
    runtime.drain();

    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.error);
    EXPECT_EQ(process.store->contents().accounts.at(boundAccount(1).seatID()).refreshToken,
              boundAccount(1).refreshToken);
    const auto records = process.ledgerStore->contents().records;
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].received);
    EXPECT_EQ(records[0].received->refreshToken, boundRotated(1).refreshToken);
    EXPECT_EQ(records[0].recovery430->networkOutcome, "responseReceived");
}

// ---- the checkpoint ----

// A rotation's armed record held by the controller, and the answer the
// service gave, as the token request hands it to the checkpoint.
struct CheckpointWorld {
    explicit CheckpointWorld(RuntimeFixture& runtime) : process(runtime, {}, {}) {
        record = ledger::validRecoveryImport(app::ZudoRerazRecovery430::Mode::refresh);
        record.recovery430->stage = Stage::dispatchArmed;
        process.host->ledgerFields.pendingImports.emplace(record.id, record);
        rotation = answered(boundRotated(1));
    }

    // Runs the checkpoint; the error it ended with, if any.
    std::exception_ptr check() {
        std::weak_ptr<TestRotationHost> weak = process.host;
        const app::GrantRotationHostLock lock = [weak, this]() -> std::shared_ptr<app::GrantRotationHost> {
            return controllerGone ? nullptr : weak.lock();
        };
        try {
            app::recordResponse(lock, record.id, nullptr, rotation);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    const app::ImportLedgerFields& ledgerFields() const { return process.host->ledgerFields; }

    Process process;
    ZudoRerazPendingImport record;
    app::ZudoRerazImportRotation rotation;
    bool controllerGone = false;
};

std::optional<ZudoRerazErrorCase> caseOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const app::ZudoRerazError& failure) {
        return failure.errorCase();
    } catch (...) {
        ADD_FAILURE() << describe(error);
        return std::nullopt;
    }
}

TEST_F(GrantRotationTest, TheCheckpointStoresTheAnswerBeforeTheTokensAreUsed) {
    CheckpointWorld world(runtime);
    world.rotation.freshIdentity = true;
    ASSERT_FALSE(world.check()) << describe(world.check());

    const auto records = world.process.ledgerStore->contents().records;
    ASSERT_EQ(records.size(), 1u);
    const auto& stored = records[0];
    EXPECT_EQ(stored.id, world.record.id);
    EXPECT_EQ(stored.phase, ZudoRerazPendingImport::Phase::received);
    EXPECT_TRUE(stored.freshIdentity);
    EXPECT_FALSE(stored.malformed);
    ASSERT_TRUE(stored.received);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*stored.received, boundRotated(1)));
    const auto& recovery = *stored.recovery430;
    EXPECT_EQ(recovery.stage, Stage::responseReceived);
    EXPECT_EQ(recovery.networkOutcome, std::string(app::kNetworkOutcomeResponseReceived));
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(recovery.proposed, boundRotated(1)));
    EXPECT_EQ(recovery.returnedFields, world.rotation.returnedFields);
    EXPECT_EQ(recovery.latestRefreshKnown, true);
    EXPECT_TRUE(recovery.responseReceivedAt);
    EXPECT_TRUE(app::sameRecord(world.ledgerFields().pendingImports.at(world.record.id), stored));
    EXPECT_FALSE(world.ledgerFields().nondurableImports.contains(world.record.id));
}

TEST_F(GrantRotationTest, ACheckpointWhoseStoreFailsKeepsTheAnswerInMemoryAsNondurable) {
    CheckpointWorld world(runtime);
    world.process.faults->failWrite({StoreKind::imports, 1});
    EXPECT_TRUE(world.check());
    const auto& held = world.ledgerFields().pendingImports.at(world.record.id);
    EXPECT_EQ(held.phase, ZudoRerazPendingImport::Phase::received);
    EXPECT_EQ(held.recovery430->stage, Stage::responseReceived);
    EXPECT_TRUE(world.ledgerFields().nondurableImports.contains(world.record.id));
    EXPECT_TRUE(world.process.ledgerStore->contents().records.empty());
}

TEST_F(GrantRotationTest, TheCheckpointRefusesWithoutChangingAnything) {
    struct Case {
        const char* name;
        std::function<void(CheckpointWorld&)> change;
        ZudoRerazErrorCase refusal;
    };
    const std::vector<Case> cases{
        {"erased while the request ran",
         [](CheckpointWorld& w) { w.process.host->ledgerFields.erasedImportIDs.insert(w.record.id); },
         ZudoRerazErrorCase::cancelled},
        {"missing", [](CheckpointWorld& w) { w.process.host->ledgerFields.pendingImports.clear(); },
         ZudoRerazErrorCase::cancelled},
        {"another mode",
         [](CheckpointWorld& w) {
             w.process.host->ledgerFields.pendingImports.at(w.record.id).recovery430->mode =
                 app::ZudoRerazRecovery430::Mode::hostSync;
         },
         ZudoRerazErrorCase::cancelled},
        {"no recovery",
         [](CheckpointWorld& w) { w.process.host->ledgerFields.pendingImports.at(w.record.id).recovery430.reset(); },
         ZudoRerazErrorCase::cancelled},
        {"a deletion in progress", [](CheckpointWorld& w) { w.process.host->ledgerFields.deletionInProgress = true; },
         ZudoRerazErrorCase::cancelled},
        {"its binding erased",
         [](CheckpointWorld& w) {
             w.process.host->ledgerFields.erasedBindingIDs.insert(*w.record.candidate.queueBindingID);
         },
         ZudoRerazErrorCase::cancelled},
        {"the controller gone", [](CheckpointWorld& w) { w.controllerGone = true; },
         ZudoRerazErrorCase::secureStorage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckpointWorld world(runtime);
        c.change(world);
        const auto before = world.ledgerFields().pendingImports;
        EXPECT_EQ(caseOf(world.check()), c.refusal);
        EXPECT_TRUE(world.process.ledgerStore->contents().records.empty());
        EXPECT_TRUE(world.ledgerFields().nondurableImports.empty());
        ASSERT_EQ(world.ledgerFields().pendingImports.size(), before.size());
        for (const auto& [id, record] : before)
            EXPECT_TRUE(app::sameRecord(world.ledgerFields().pendingImports.at(id), record));
    }
}

} // namespace
} // namespace tessory::testing
