// Finishing a rebind's queue change: the plan is durable before the queue is
// written and the confirmation only follows a read-back. Killed at any write,
// a finish run again on what survived converges on the confirmed change, and
// the queue is written at most once. Read-only runs, finished changes and
// changes that move nothing write nothing they need not.

#include "AccountController/rebindrecovery/RebindQueueFinish.hpp"

#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::owned {
namespace {

using ErrorCase = app::ZudoRerazError::Case;
using foundation::AccountQueueSettingsPersistenceError;
using foundation::AccountQueueSettingsRepository;

// What the stores hold: a committed-to-be local rebind, the saved proposed
// account, and the queue with the account still on its old binding.
struct Contents {
    Contents() {
        record = validRecoveryImport(Mode::localOAuthRebind);
        saved.accounts.emplace(record.recovery430->proposed.seatID(), record.recovery430->proposed);
        ledger.records = {record};
        queue = AccountQueueSettingsRepository::encode(record.recovery430->queueRebind->original);
    }
    ZudoRerazPendingImport record;
    SavedAccountContents saved;
    ImportLedgerContents ledger;
    std::optional<platform::Bytes> queue;
};

struct FinishSetup {
    explicit FinishSetup(const Contents& contents,
                         std::shared_ptr<StoreFaultInjector> injector = std::make_shared<StoreFaultInjector>())
        : faults(std::move(injector)), imports(faults, contents.ledger), accounts(faults, contents.saved),
          queueStorage(std::make_shared<MemoryQueueStorage>(faults, contents.queue)), queue(queueStorage) {
        // At start the ledger is loaded into memory.
        for (const auto& stored : contents.ledger.records)
            if (stored.id == contents.record.id) record = stored;
        references = record.recovery430->referencedRecords;
    }

    app::RebindQueueFinishServices services() {
        return {
            .owner = kOwner,
            .namespace_ = kNamespace,
            .importStore = imports,
            .store = accounts,
            .queue = queue,
            .rebindRecoveryReferences = [this](const ZudoRerazPendingImport&) { return references; },
            .validateRebindSource = [this](const auto&, const auto&) { ++sourceChecks; },
            .persistRecovery430 =
                [this](ZudoRerazPendingImport& next) {
                    imports.save(next);
                    if (afterPersist) afterPersist();
                },
            .cancellationRequested = [this] { return cancelled; },
        };
    }
    void finish(bool readOnly = false) { app::finishRebindQueue(services(), record, std::nullopt, readOnly); }

    Contents survived() const {
        Contents after;
        after.saved = accounts.contents();
        after.ledger = imports.contents();
        after.queue = queueStorage->contents();
        after.record = record;
        return after;
    }
    std::optional<ZudoRerazPendingImport> stored() const {
        for (const auto& each : imports.contents().records)
            if (each.id == record.id) return each;
        return std::nullopt;
    }

    std::shared_ptr<StoreFaultInjector> faults;
    FaultyImportStore imports;
    MemoryAccountStore accounts;
    std::shared_ptr<MemoryQueueStorage> queueStorage;
    AccountQueueSettingsRepository queue;
    ZudoRerazPendingImport record;
    app::ledger::TextMap references;
    std::function<void()> afterPersist;
    bool cancelled = false;
    int sourceChecks = 0;
};

// The queue holds the account once, on the new binding, exactly as the
// confirmed record proposes.
void expectFinished(const FinishSetup& t) {
    const auto stored = t.stored();
    ASSERT_TRUE(stored);
    const auto& change = *stored->recovery430->queueRebind;
    EXPECT_TRUE(change.confirmed);
    EXPECT_TRUE(t.record.recovery430->queueRebind->confirmed);
    ASSERT_TRUE(t.queueStorage->contents());
    EXPECT_EQ(*t.queueStorage->contents(), AccountQueueSettingsRepository::encode(change.proposed));
    const auto settings = AccountQueueSettingsRepository::decode(*t.queueStorage->contents());
    const auto seat = t.record.recovery430->proposed.seatID();
    ASSERT_EQ(settings.members.size(), 1u);
    EXPECT_EQ(settings.members[0], foundation::AccountQueueMember(seat, kNewBinding));
}

TEST(RebindQueueFinish, PlansWritesAndConfirmsInThatOrder) {
    const Contents start;
    FinishSetup t(start);
    t.finish();
    expectFinished(t);
    std::vector<std::string> writes;
    for (const auto& access : t.faults->accesses())
        if (access.write) writes.push_back(std::string(toString(access.store)));
    EXPECT_EQ(writes, (std::vector<std::string>{"imports", "queue", "imports"}));
}

TEST(RebindQueueFinish, KilledAtAnyWriteConvergesWhenRunAgainAndWritesTheQueueOnce) {
    const Contents start;
    std::size_t writes = 0;
    {
        FinishSetup clean(start);
        clean.finish();
        writes = clean.faults->writeCount();
    }
    ASSERT_EQ(writes, 3u);
    for (std::size_t ordinal = 1; ordinal <= writes; ++ordinal) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            SCOPED_TRACE(::testing::Message()
                         << "write " << ordinal << (landing == CrashLanding::writeLands ? " landed" : " lost"));
            auto faults = std::make_shared<StoreFaultInjector>();
            faults->crashAtWrite({std::nullopt, ordinal}, landing);
            FinishSetup dying(start, faults);
            EXPECT_THROW(dying.finish(), SimulatedCrash);
            const auto survived = dying.survived();
            const bool queueWritten = survived.queue != start.queue;

            FinishSetup restarted(survived);
            restarted.finish();
            expectFinished(restarted);
            EXPECT_EQ(restarted.faults->writeCount(StoreKind::queue), queueWritten ? 0u : 1u);

            // Once finished, running again changes nothing.
            const auto after = restarted.faults->writeCount();
            restarted.finish();
            EXPECT_EQ(restarted.faults->writeCount(), after);
        }
    }
}

TEST(RebindQueueFinish, AFinishedChangeIsOnlyCheckedAndReadsTheQueueOnce) {
    Contents start;
    start.record.recovery430->queueRebind->confirmed = true;
    start.ledger.records = {start.record};
    FinishSetup t(start);
    t.finish();
    EXPECT_EQ(t.faults->writeCount(), 0u);
    EXPECT_EQ(t.faults->readCount(StoreKind::queue), 1u);
}

TEST(RebindQueueFinish, ReadOnlyConfirmsAnAppliedChangeAndOtherwiseWritesNothing) {
    {
        Contents start;
        start.queue = AccountQueueSettingsRepository::encode(start.record.recovery430->queueRebind->proposed);
        FinishSetup t(start);
        t.finish(true);
        expectFinished(t);
        EXPECT_EQ(t.faults->writeCount(StoreKind::queue), 0u);
        EXPECT_EQ(t.faults->writeCount(StoreKind::imports), 1u);
    }
    {
        const Contents start;
        FinishSetup t(start);
        t.finish(true);
        EXPECT_EQ(t.faults->writeCount(), 0u);
        EXPECT_FALSE(t.record.recovery430->queueRebind->confirmed);
    }
}

TEST(RebindQueueFinish, AChangeThatMovesNothingIsConfirmedWithoutAQueueWrite) {
    Contents start;
    auto& change = *start.record.recovery430->queueRebind;
    const auto already = queueOf(start.record.recovery430->expected, kNewBinding);
    const auto bytes = AccountQueueSettingsRepository::encode(already);
    change = app::ZudoRerazQueueRebind430{7, already, bytes, already, bytes, already, false};
    ASSERT_TRUE(start.record.recovery430->validates(start.record));
    start.ledger.records = {start.record};
    start.queue = bytes;
    FinishSetup t(start);
    t.finish();
    EXPECT_EQ(t.faults->writeCount(StoreKind::queue), 0u);
    EXPECT_TRUE(t.stored()->recovery430->queueRebind->confirmed);
}

TEST(RebindQueueFinish, AnOvertakenQueueWriteKeepsTheChangeUnconfirmed) {
    const Contents start;
    FinishSetup t(start);
    // Another writer lands between the durable plan and the queue write.
    t.afterPersist = [&] {
        t.afterPersist = nullptr;
        const auto other = queueOf(t.record.recovery430->expected, uuid(0x888));
        t.queueStorage->commit(AccountQueueSettingsRepository::encode(other), t.queueStorage->contents());
    };
    EXPECT_EQ(caseOf<AccountQueueSettingsPersistenceError>([&] { t.finish(); }),
              AccountQueueSettingsPersistenceError::Case::changedExternally);
    EXPECT_FALSE(t.stored()->recovery430->queueRebind->confirmed);
    EXPECT_FALSE(t.record.recovery430->queueRebind->confirmed);
}

TEST(RebindQueueFinish, RefusesWorkThatIsNoLongerThisRebindsAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(Contents&)> arrangeStores;
        std::function<void(FinishSetup&)> arrange;
    };
    const auto none = [](auto&) {};
    const std::vector<Case> cases{
        {"a cancelled record", [](Contents& c) { c.record.cancelled = true; }, none},
        {"a pool removal was requested", [](Contents& c) { c.record.poolRemovalRequested = true; }, none},
        {"another owner's record", [](Contents& c) { c.record.recovery430->owner = "other"; }, none},
        {"not a rebind", [](Contents& c) { c.record = validRecoveryImport(Mode::refresh); }, none},
        {"a recorded deletion", [](Contents& c) { c.ledger.deletionIntents = {deletionIntent(1)}; }, none},
        {"changed references", none,
         [](FinishSetup& t) { t.references[uuid(0x999).uuidString()] = std::string(64, 'b'); }},
        {"the saved account changed",
         [](Contents& c) {
             auto& saved = c.saved.accounts.begin()->second;
             saved = withToken(saved, "rt_changed");
         },
         none},
        {"the rebind was stopped", none, [](FinishSetup& t) { t.cancelled = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Contents start;
        c.arrangeStores(start);
        if (start.ledger.records.empty() || start.ledger.records[0].id != start.record.id)
            start.ledger.records = {start.record};
        else
            start.ledger.records[0] = start.record;
        FinishSetup t(start);
        c.arrange(t);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.finish(); }), ErrorCase::cancelled);
        EXPECT_EQ(t.faults->writeCount(), 0u);
    }
}

} // namespace
} // namespace tessory::testing::owned
