// The checked writes of ledger records: what refuses a record before it is
// published, what a failed store write leaves behind, what a recovery write
// takes over from the stored and in-memory copies, which moves it refuses,
// the read-back proof with its diagnostic tokens, and convergence after a
// crash at each write.

#include "AccountController/recoveryrecords/LedgerRecordWrites.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"

#include "App/AccountController/recoveryrecords/RecoveryRecordFixtures.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace tessory::testing {
namespace {

using namespace recoveryrecords;
using app::ZudoRerazError;
using ErrorCase = app::ZudoRerazError::Case;

std::optional<ErrorCase> errorCaseOf(const std::function<void()>& operation) {
    const auto error = errorOf<ZudoRerazError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

std::optional<ZudoRerazPendingImport> storedRecord(FaultyImportStore& store, const platform::Uuid& id) {
    for (auto& record : store.contents().records) {
        if (record.id == id) return record;
    }
    return std::nullopt;
}

// ---- persistImport ----

struct ImportCase {
    const char* name;
    std::function<void(ZudoRerazPendingImport&, LedgerWriteFixture&)> setUp;
    bool deletionIntent = false;
    std::optional<ErrorCase> error;
};

TEST(PersistImport, RefusesBeforePublishingAndPublishesBeforeWriting) {
    const auto nothing = [](ZudoRerazPendingImport&, LedgerWriteFixture&) {};
    const ImportCase cases[] = {
        {"a plain record", nothing, false, std::nullopt},
        {"a recovery of this controller", [](auto& record, auto&) { record = validRecoveryImport(Mode::refresh); },
         false, std::nullopt},
        {"a seat of a pending deletion, even while a deletion runs",
         [](auto&, auto& fixture) { fixture.ledger.deletionInProgress = true; }, true, ErrorCase::cancelled},
        {"a retained host group of a pending deletion",
         [](auto& record, auto&) {
             record = validRecoveryImport(Mode::accessHandoff);
             // The record itself names another seat; only the retained group is deleted.
             TestLogin other;
             other.accountID = "acct-other";
             auto account = other.account();
             account.queueBindingID = kOldBinding;
             record.recovery430->retainedHostGroup = expectedAccount();
             record.candidate = account;
             record.recovery430->expected = account;
             record.recovery430->proposed = account;
         },
         true, ErrorCase::cancelled},
        {"a deletion in progress", [](auto&, auto& fixture) { fixture.ledger.deletionInProgress = true; }, false,
         ErrorCase::secureStorage},
        {"an erased record", [](auto& record, auto& fixture) { fixture.ledger.erasedImportIDs.insert(record.id); },
         false, ErrorCase::secureStorage},
        {"an erased candidate binding",
         [](auto&, auto& fixture) { fixture.ledger.erasedBindingIDs.insert(kOldBinding); }, false,
         ErrorCase::secureStorage},
        {"an erased received binding",
         [](auto& record, auto& fixture) {
             auto received = proposedAccount();
             received.queueBindingID = uuid(0x999);
             record.received = received;
             fixture.ledger.erasedBindingIDs.insert(uuid(0x999));
         },
         false, ErrorCase::secureStorage},
        {"a version that does not fit", [](auto& record, auto&) { record.version = 2; }, false,
         ErrorCase::secureStorage},
        {"a recovery of another owner",
         [](auto& record, auto&) {
             record = validRecoveryImport(Mode::refresh);
             record.recovery430->owner = record.recovery430->channel = record.recovery430->source->owner =
                 record.recovery430->source->channel = "tessory.mac.preview";
         },
         false, ErrorCase::secureStorage},
        {"a recovery of another namespace",
         [](auto& record, auto&) {
             record = validRecoveryImport(Mode::refresh);
             record.recovery430->namespace_ = "reconnect";
         },
         false, ErrorCase::secureStorage},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ImportLedgerContents contents;
        if (testCase.deletionIntent) contents.deletionIntents.push_back(deletionIntent(1));
        FaultyImportStore store(std::make_shared<StoreFaultInjector>(), contents);
        LedgerWriteFixture fixture(store);
        auto record = firstGenerationImport(1);
        testCase.setUp(record, fixture);
        int callbacks = 0;

        EXPECT_EQ(errorCaseOf([&] { app::persistImport(fixture.scope(), record, [&] { ++callbacks; }); }),
                  testCase.error);

        const bool written = !testCase.error;
        EXPECT_EQ(fixture.ledger.pendingImports.contains(record.id), written);
        EXPECT_EQ(callbacks, written ? 1 : 0);
        EXPECT_EQ(fixture.maintenanceNeeded, written);
        EXPECT_EQ(storedRecord(store, record.id).has_value(), written);
        EXPECT_TRUE(fixture.ledger.nondurableImports.empty());
    }
}

TEST(PersistImport, AFailedWriteStaysPublishedAsNondurableUntilAWriteSucceeds) {
    auto faults = std::make_shared<StoreFaultInjector>();
    faults->failWrite({StoreKind::imports, 1});
    FaultyImportStore store(faults);
    LedgerWriteFixture fixture(store);
    const auto record = firstGenerationImport(1);
    int callbacks = 0;

    EXPECT_EQ(errorCaseOf([&] { app::persistImport(fixture.scope(), record, [&] { ++callbacks; }); }),
              ErrorCase::secureStorage);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(fixture.ledger.pendingImports.contains(record.id));
    EXPECT_TRUE(fixture.ledger.nondurableImports.contains(record.id));
    EXPECT_FALSE(storedRecord(store, record.id));

    auto renamed = record;
    renamed.candidate.name = "Renamed";
    app::persistImport(fixture.scope(), renamed);
    EXPECT_TRUE(fixture.ledger.nondurableImports.empty());
    EXPECT_EQ(fixture.ledger.pendingImports.at(record.id).candidate.name, "Renamed");
    EXPECT_TRUE(app::sameRecord(*storedRecord(store, record.id), renamed));
}

// ---- the diagnostic mutation ----

TEST(RefreshDiagnosticMutation, ConfirmsOnlyPendingTokens) {
    app::RefreshDiagnosticMutation mutation;
    const auto token = mutation.begin();
    mutation.confirm(std::nullopt);
    mutation.confirm(uuid(0x77));
    EXPECT_FALSE(mutation.hasConfirmedEffect);
    EXPECT_EQ(mutation.pending.size(), 1u);
    mutation.confirm(token);
    EXPECT_TRUE(mutation.hasConfirmedEffect);
    EXPECT_TRUE(mutation.pending.empty());
}

// ---- persistRecovery430 ----

// A ledger whose load hands back each record with one byte of its
// candidate's name changed.
class AlteringImportStore final : public app::ZudoRerazImportStoring {
public:
    std::vector<ZudoRerazPendingImport> load() override {
        auto records = inner.load();
        for (auto& record : records) record.candidate.name = record.candidate.name.value_or("") + "x";
        return records;
    }
    void save(const ZudoRerazPendingImport& record) override { inner.save(record); }
    void remove(const platform::Uuid& id) override { inner.remove(id); }
    void remove(const ZudoRerazPendingImport& record, const Validate& validate, std::stop_token stop) override {
        inner.remove(record, validate, stop);
    }
    void remove(const ZudoRerazPendingImport& record, const std::vector<ZudoRerazPendingImport>& inventory,
                const Validate& validate, std::stop_token stop) override {
        inner.remove(record, inventory, validate, stop);
    }
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override { return inner.deletionIntents(); }
    void beginDeletion(const app::ZudoRerazDeletionIntent& intent) override { inner.beginDeletion(intent); }
    void finishDeletion(const platform::Uuid& id) override { inner.finishDeletion(id); }

    app::ZudoRerazMemoryImportStore inner;
};

TEST(PersistRecovery, ProvesTheWriteByReadingItBack) {
    {
        FaultyImportStore store;
        LedgerWriteFixture fixture(store);
        app::RefreshDiagnosticMutation mutation;
        auto record = validRecoveryImport(Mode::refresh);
        app::persistRecovery430(fixture.scope(), record, &mutation);
        EXPECT_TRUE(mutation.pending.empty());
        EXPECT_TRUE(mutation.hasConfirmedEffect);
        EXPECT_TRUE(fixture.ledger.nondurableImports.empty());
        EXPECT_TRUE(app::sameRecord(*storedRecord(store, record.id), record));
    }
    {
        AlteringImportStore store;
        LedgerWriteFixture fixture(store);
        app::RefreshDiagnosticMutation mutation;
        auto record = validRecoveryImport(Mode::refresh);
        EXPECT_EQ(errorCaseOf([&] { app::persistRecovery430(fixture.scope(), record, &mutation); }),
                  ErrorCase::secureStorage);
        EXPECT_EQ(mutation.pending.size(), 1u);
        EXPECT_FALSE(mutation.hasConfirmedEffect);
        EXPECT_TRUE(fixture.ledger.nondurableImports.contains(record.id));
    }
}

TEST(PersistRecovery, RefusesADeletedSeatBeforeLoadingAnything) {
    auto faults = std::make_shared<StoreFaultInjector>();
    FaultyImportStore store(faults, {{}, {deletionIntent(1)}});
    LedgerWriteFixture fixture(store);
    auto record = validRecoveryImport(Mode::refresh);
    EXPECT_EQ(errorCaseOf([&] { app::persistRecovery430(fixture.scope(), record, nullptr); }), ErrorCase::cancelled);
    const auto accesses = faults->accesses();
    EXPECT_TRUE(std::none_of(accesses.begin(), accesses.end(), [](const auto& access) {
        return access.write || access.operation.find("load") != std::string::npos;
    }));
}

struct RecoveryCase {
    const char* name;
    Mode mode;
    // The stored copy (absent: nothing stored).
    std::function<std::optional<ZudoRerazPendingImport>(const ZudoRerazPendingImport& base)> stored;
    std::function<void(LedgerWriteFixture&, const ZudoRerazPendingImport& base)> memory;
    std::function<void(ZudoRerazPendingImport& next)> write;
    std::optional<ErrorCase> error;
    // What the stored record must show after a successful write.
    std::function<void(const ZudoRerazPendingImport& written)> check;
};

ZudoRerazPendingImport verifiedOf(ZudoRerazPendingImport record) {
    record.recovery430->accessVerified = accessProof(*record.recovery430);
    record.recovery430->stage = Stage::verified;
    return record;
}

ZudoRerazPendingImport atStage(ZudoRerazPendingImport record, Stage stage) {
    record = verifiedOf(std::move(record));
    record.recovery430->stage = stage;
    return record;
}

ZudoRerazPendingImport responded(ZudoRerazPendingImport record) {
    record.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
    record.recovery430->responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
    record.recovery430->returnedFields = {"access_token"};
    record.recovery430->stage = Stage::responseReceived;
    return record;
}

TEST(PersistRecovery, MergesWhatIsKnownAndRefusesForbiddenRewrites) {
    const auto none = [](const ZudoRerazPendingImport&) { return std::optional<ZudoRerazPendingImport>(); };
    const auto noMemory = [](LedgerWriteFixture&, const ZudoRerazPendingImport&) {};
    const auto unchanged = [](ZudoRerazPendingImport&) {};
    const auto noCheck = [](const ZudoRerazPendingImport&) {};
    const auto stageIs = [](Stage stage) {
        return [stage](const ZudoRerazPendingImport& written) { EXPECT_EQ(written.recovery430->stage, stage); };
    };
    const auto toStage = [](Stage stage) {
        return [stage](ZudoRerazPendingImport& next) { next = atStage(next, stage); };
    };
    const RecoveryCase cases[] = {
        {"a first write at any stage", Mode::currentAccessUpdate, none, noMemory, toStage(Stage::committed),
         std::nullopt, stageIs(Stage::committed)},
        {"a version 3 record", Mode::refresh, none, noMemory, [](auto& next) { next.version = 3; },
         ErrorCase::secureStorage, noCheck},
        {"no recovery", Mode::refresh, none, noMemory, [](auto& next) { next.recovery430.reset(); },
         ErrorCase::secureStorage, noCheck},
        {"an erased record", Mode::refresh, none,
         [](auto& fixture, const auto& base) { fixture.ledger.erasedImportIDs.insert(base.id); }, unchanged,
         ErrorCase::secureStorage, noCheck},
        {"a stored revocation survives", Mode::currentAccessUpdate,
         [](const auto& base) { return std::optional(atStage(base, Stage::revoked)); }, noMemory,
         toStage(Stage::verified), std::nullopt, stageIs(Stage::revoked)},
        {"a cancelled memory copy revokes", Mode::currentAccessUpdate, none,
         [](auto& fixture, const auto& base) {
             auto memory = base;
             memory.cancelled = true;
             fixture.ledger.pendingImports.emplace(base.id, memory);
         },
         unchanged, std::nullopt,
         [](const auto& written) {
             EXPECT_TRUE(written.cancelled);
             EXPECT_EQ(written.recovery430->stage, Stage::revoked);
         }},
        {"a revoked operation revokes", Mode::currentAccessUpdate, none,
         [](auto& fixture, const auto& base) { fixture.ledger.revoked430Operations.insert(base.id); }, unchanged,
         std::nullopt, stageIs(Stage::revoked)},
        {"a stored pool removal revokes", Mode::currentAccessUpdate,
         [](const auto& base) {
             auto stored = base;
             stored.poolRemovalRequested = true;
             return std::optional(stored);
         },
         noMemory, unchanged, std::nullopt,
         [](const auto& written) {
             EXPECT_EQ(written.poolRemovalRequested, true);
             EXPECT_EQ(written.recovery430->stage, Stage::revoked);
         }},
        {"committed over verified", Mode::currentAccessUpdate,
         [](const auto& base) { return std::optional(verifiedOf(base)); }, noMemory, toStage(Stage::committed),
         ErrorCase::cancelled, noCheck},
        {"revoked over committed", Mode::currentAccessUpdate,
         [](const auto& base) { return std::optional(atStage(base, Stage::committed)); }, noMemory,
         toStage(Stage::revoked), std::nullopt, stageIs(Stage::revoked)},
        {"a changed proposal after the response", Mode::refresh,
         [](const auto& base) { return std::optional(responded(base)); }, noMemory,
         [](auto& next) {
             next = responded(next);
             next.recovery430->proposed.plan = "team";
         },
         ErrorCase::cancelled, noCheck},
        {"a changed proposal before the response", Mode::refresh, [](const auto& base) { return std::optional(base); },
         noMemory, [](auto& next) { next.recovery430->proposed.plan = "team"; }, std::nullopt, noCheck},
        {"a changed source against the stored copy", Mode::refresh,
         [](const auto& base) { return std::optional(base); }, noMemory,
         [](auto& next) { next.recovery430->source->rootInode += 1; }, ErrorCase::cancelled, noCheck},
        {"a changed expected account against memory", Mode::refresh, none,
         [](auto& fixture, const auto& base) {
             auto memory = base;
             memory.recovery430->expected.plan = "pro";
             fixture.ledger.pendingImports.emplace(base.id, memory);
         },
         unchanged, ErrorCase::secureStorage, noCheck},
        {"revoked bindings are merged", Mode::refresh,
         [](const auto& base) {
             auto stored = base;
             stored.recovery430->revokedBindings = {uuid(0xB)};
             return std::optional(stored);
         },
         noMemory, [](auto& next) { next.recovery430->revokedBindings = {uuid(0xA)}; }, std::nullopt,
         [](const auto& written) {
             auto bindings = written.recovery430->revokedBindings;
             std::sort(bindings.begin(), bindings.end());
             EXPECT_EQ(bindings, (std::vector{uuid(0xA), uuid(0xB)}));
         }},
        {"a stored 403 of a cached import is carried", Mode::cachedCLIImport,
         [](const auto& base) {
             auto stored = base;
             stored.rejection = app::ZudoRerazImportRejection(403, std::nullopt);
             return std::optional(stored);
         },
         noMemory, unchanged, std::nullopt,
         [](const auto& written) {
             ASSERT_TRUE(written.rejection);
             EXPECT_EQ(written.rejection->statusCode, 403);
         }},
        {"a stored 403 of a refresh is not carried", Mode::refresh,
         [](const auto& base) {
             auto stored = base;
             stored.rejection = app::ZudoRerazImportRejection(403, std::nullopt);
             return std::optional(stored);
         },
         noMemory, unchanged, std::nullopt, [](const auto& written) { EXPECT_FALSE(written.rejection); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto base = validRecoveryImport(testCase.mode);
        ImportLedgerContents contents;
        if (const auto stored = testCase.stored(base)) contents.records.push_back(*stored);
        FaultyImportStore store(std::make_shared<StoreFaultInjector>(), contents);
        LedgerWriteFixture fixture(store);
        testCase.memory(fixture, base);
        auto next = base;
        testCase.write(next);

        EXPECT_EQ(errorCaseOf([&] { app::persistRecovery430(fixture.scope(), next, nullptr); }), testCase.error);
        if (testCase.error) continue;
        const auto written = storedRecord(store, base.id);
        ASSERT_TRUE(written);
        EXPECT_TRUE(app::sameRecord(*written, next));
        testCase.check(*written);
    }
}

// A crash at each write of a recovery write, then the same write again on
// what survived: the store ends with the one record the uninterrupted write
// stores, and a merge applied twice adds nothing twice.
TEST(PersistRecoveryCrash, ReRunningOnWhatSurvivedConverges) {
    auto stored = validRecoveryImport(Mode::refresh);
    stored.recovery430->revokedBindings = {uuid(0xB)};
    auto next = validRecoveryImport(Mode::refresh);
    next.recovery430->revokedBindings = {uuid(0xA)};
    next.recovery430->stage = Stage::dispatchArmed;
    next.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};

    const auto run = [&](FaultyImportStore& store) {
        LedgerWriteFixture fixture(store);
        for (auto& record : store.contents().records) fixture.ledger.pendingImports.emplace(record.id, record);
        auto record = next;
        app::persistRecovery430(fixture.scope(), record, nullptr);
        return record;
    };

    auto cleanFaults = std::make_shared<StoreFaultInjector>();
    FaultyImportStore clean(cleanFaults, {{stored}, {}});
    const auto expected = run(clean);
    const auto writes = cleanFaults->writeCount();
    ASSERT_GE(writes, 1u);

    for (std::size_t ordinal = 1; ordinal <= writes; ++ordinal) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            SCOPED_TRACE(::testing::Message()
                         << "write " << ordinal << (landing == CrashLanding::writeLands ? " lands" : " lost"));
            auto faults = std::make_shared<StoreFaultInjector>();
            faults->crashAtWrite({std::nullopt, ordinal}, landing);
            FaultyImportStore crashing(faults, {{stored}, {}});
            EXPECT_ANY_THROW(run(crashing));

            FaultyImportStore restarted(std::make_shared<StoreFaultInjector>(), crashing.contents());
            const auto again = run(restarted);
            EXPECT_TRUE(app::sameRecord(again, expected));
            const auto survived = restarted.contents().records;
            ASSERT_EQ(survived.size(), 1u);
            EXPECT_TRUE(app::sameRecord(survived.front(), expected));
            EXPECT_EQ(survived.front().recovery430->revokedBindings.size(), 2u);
        }
    }
}

} // namespace
} // namespace tessory::testing
