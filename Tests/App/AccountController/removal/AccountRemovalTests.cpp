// Removing a saved account: the guard table, and the crash sweep that kills the
// removal at each of its durable writes and checks that a restart leaves the
// account gone whole or kept whole, never half.

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/ControllerFields.hpp"
#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "AccountController/removal/AccountRemoval.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::app {
namespace {

using testing::CrashLanding;
using testing::FakeDesktopBridge;
using testing::FaultyImportStore;
using testing::MemoryAccountStore;
using testing::MemoryQueueStorage;
using testing::PreferencesFixture;
using testing::StoreFaultInjector;

// Both values reach the removal through the owner and namespace_ callbacks in Process::removal().
constexpr const char* kOwner = "tessory.mac.stable";
constexpr const char* kAccountRemovalNamespace = "primary";

// ---- the guard table ----

TEST(RemovalBlockReasonTest, GuardsAnswerInTableOrder) {
    // The baseline lets a removal through: the first row passes it unchanged and expects no
    // reason. The other guard flags keep their defaults, and a row changes just what it is about.
    const RemovalGuardFacts open{.enabled = true, .restored = true, .pendingImportsLoaded = true};
    struct Case {
        const char* name;
        RemovalGuardFacts facts;
        // Without a seat the saved-list check is skipped. The first row has neither a saved
        // account nor an intent and is still allowed, while the same facts with seat "s" are
        // refused.
        std::optional<SeatID> seat;
        bool saved;
        bool intent;
        // Makes the intent callback throw. The guard must treat that as no intent: the row has an
        // intent and no saved account, and is refused just like an unsaved seat, without the
        // exception getting out.
        bool intentReadFails;
        std::optional<std::string> expected;
    };
    // Works on its own copy of the baseline, so one row's change cannot leak into the next.
    auto with = [&](auto change) {
        auto facts = open;
        change(facts);
        return facts;
    };
    // The configuration row sets two flags and expects the configuration text, which fixes the
    // order of those two guards. Deletion, desktop task, preparation and replacement share one
    // text, so these rows show that each is blocked, not which guard answered.
    const std::vector<Case> cases{
        {"no seat, nothing running", open, std::nullopt, false, false, false, std::nullopt},
        {"saved seat", open, "s", true, false, false, std::nullopt},
        {"unsaved seat with a saved intent", open, "s", false, true, false, std::nullopt},
        {"unsaved seat", open, "s", false, false, false, "此账号已不在保存列表中。"},
        {"unreadable intent ledger", open, "s", false, true, true, "此账号已不在保存列表中。"},
        {"configuration first, before the update",
         with([](auto& f) { f.configurationSelectionPresented = f.updateInstallationLocked = true; }), "s", true, false,
         false, "请先完成或取消配置文件选择。"},
        {"update installing", with([](auto& f) { f.updateInstallationLocked = true; }), "s", true, false, false,
         "正在安装更新，请完成后再移除账号。"},
        {"disabled", with([](auto& f) { f.enabled = false; }), std::nullopt, false, false, false,
         "请先启用 ChatGPT 账号管理插件。"},
        {"deleting", with([](auto& f) { f.deletionInProgress = true; }), "s", true, false, false,
         "桌面账号操作正在执行，请结束后移除。"},
        {"desktop task", with([](auto& f) { f.desktopTaskRunning = true; }), "s", true, false, false,
         "桌面账号操作正在执行，请结束后移除。"},
        {"owned preparation", with([](auto& f) { f.ownedPreparationRunning = true; }), "s", true, false, false,
         "桌面账号操作正在执行，请结束后移除。"},
        {"owned replacement", with([](auto& f) { f.ownedReplacementRunning = true; }), "s", true, false, false,
         "桌面账号操作正在执行，请结束后移除。"},
        {"not restored", with([](auto& f) { f.restored = false; }), "s", true, false, false,
         "保存的授权尚未读取完成，请返回主面板重试。"},
        {"ledger not loaded", with([](auto& f) { f.pendingImportsLoaded = false; }), std::nullopt, false, false, false,
         "保存的授权尚未读取完成，请返回主面板重试。"},
    };
    for (const auto& c : cases) {
        // The saved and intent lookups are passed as callbacks, so a failing ledger read happens
        // inside the call, where the guard can turn it into a refusal.
        const auto reason = removalBlockReason(
            c.facts, c.seat, [&] { return c.saved; },
            [&] {
                if (c.intentReadFails) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
                return c.intent;
            });
        EXPECT_EQ(reason, c.expected) << c.name;
    }
}

// ---- the removal against the harness's stores ----

ZudoRerazAccount boundAccount(int number) {
    // The binding is random, so two calls with the same number give accounts that differ. Tests
    // have to keep the account they made and compare against that one.
    auto account = testing::savedAccount(number);
    account.queueBindingID = platform::Uuid::random();
    return account;
}

ZudoRerazPendingImport recordNaming(const ZudoRerazAccount& account) {
    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = platform::Uuid::random();
    // Candidate and received hold the same account, so the record names a single seat and belongs
    // wholly to it.
    record.candidate = account;
    record.received = account;
    return record;
}

// What survives a process: the stores' contents and the flushed defaults.
struct Durable {
    testing::SavedAccountContents accounts;
    testing::ImportLedgerContents ledger;
    // Raw bytes as the queue storage holds them; they are read back through
    // AccountQueueSettingsRepository.
    std::optional<platform::Bytes> queue;
};

// One process: stores over the surviving contents, the fields a restart
// rebuilds from them, and the removal over both.
struct Process {
    // One injector is shared by the three stores, so their writes form a single numbered sequence.
    // That lets the crash sweep stop at write n without knowing which store makes it.
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    std::shared_ptr<MemoryAccountStore> store;
    std::shared_ptr<FaultyImportStore> ledger;
    std::shared_ptr<MemoryQueueStorage> queue;
    FakeDesktopBridge bridge;
    ControllerFields fields;
    // A reference, because preferences outlive a process: the crash sweep hands one fixture first
    // to the dying process and then to the restarted one. The fixture must live longer than each
    // Process built on it.
    PreferencesFixture& prefs;

    // Memory is filled from the same contents as the stores, so both sides agree at the start.
    // Preferences are read here too, which means they must be seeded or reopened before a Process
    // is built.
    Process(const Durable& durable, PreferencesFixture& preferences) : prefs(preferences) {
        store = std::make_shared<MemoryAccountStore>(faults, durable.accounts);
        ledger = std::make_shared<FaultyImportStore>(faults, durable.ledger);
        queue = std::make_shared<MemoryQueueStorage>(faults, durable.queue);
        for (const auto& [seat, account] : durable.accounts.accounts) fields.saved.accounts.emplace(seat, account);
        for (const auto& record : durable.ledger.records) fields.ledger.pendingImports.emplace(record.id, record);
        fields.publication.state.selectedSeatID = prefs.defaults()->string(kDisplaySeatKey);
        // A missing list leaves the set of delegated seats empty instead of failing.
        if (auto seats = prefs.defaults()->stringArray(kDelegatedSeatsKey))
            fields.desktop.desktopDelegatedSeats.insert(seats->begin(), seats->end());
        // These are the three conditions the guard table's baseline also has: accounts restored,
        // ledger loaded and the feature enabled.
        fields.saved.restored = true;
        fields.ledger.pendingImportsLoaded = true;
        fields.publication.enabled = true;
    }

    // Picks up whichever stores the pointers hold at the time of the call, so a test that swaps a
    // store must do so first. Grouping and seat lookup use the real functions, while the callbacks
    // for the display cache, desktop confirmation, sign-in and binding observation do nothing.
    AccountRemoval removal() {
        return AccountRemoval(app::AccountRemovalFields::of(fields),
                              AccountRemovalServices{
                                  .store = *store,
                                  .importStore = *ledger,
                                  .desktop = bridge,
                                  .queueStorage = queue,
                                  .preferences = *prefs.defaults(),
                                  .synchronizePreferences = prefs.commit(),
                                  .owner = [] { return std::string(kOwner); },
                                  .namespace_ = [] { return std::string(kAccountRemovalNamespace); },
                                  .namedAccounts = [](const auto& record) { return primaryGroups(record); },
                                  .candidateSeatID = [](const auto& c) { return candidateSeatID(c); },
                                  .clearBindingReadObservation = [](const SeatID&) {},
                                  .persistDisplayCache = [] {},
                                  .clearDesktopConfirmation = [] {},
                                  .cancelSignIn = [] {},
                              });
    }

    // What the start-up resumption does: finish every saved intent in turn.
    void resumeDeletions() {
        // Intents are taken from the ledger and not from memory, so one whose write was lost is
        // not resumed. That is the case in which the account has to stay.
        for (const auto& intent : ledger->deletionIntents()) removal().finishDeletion(intent);
    }

    // Reads the stores and not the fields, so whatever only memory knew is lost, as it is when a
    // process ends.
    Durable survivors() const { return {store->contents(), ledger->contents(), queue->contents()}; }
};

// Two accounts start with the same traces: a login, an import record, a queue membership and a
// delegated seat. One is removed, and the other is the control that must come through each test
// unharmed.
class AccountRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        removed = boundAccount(1);
        kept = boundAccount(2);
        removedRecord = recordNaming(removed);
        keptRecord = recordNaming(kept);
        initial.accounts.accounts = {{removed.seatID(), removed}, {kept.seatID(), kept}};
        initial.ledger.records = {removedRecord, keptRecord};
        // The queue is seeded through the real repository, so the bytes have the format that the
        // removal will read. This storage is separate from the processes' injectors, and its write
        // is not part of their count.
        auto queue = std::make_shared<MemoryQueueStorage>();
        const foundation::AccountQueueSettingsRepository repository(queue);
        repository.save(foundation::AccountQueueSettings(
                            {{removed.seatID(), *removed.queueBindingID}, {kept.seatID(), *kept.queueBindingID}},
                            foundation::AccountQueueMode::prompt),
                        repository.load());
        initial.queue = queue->contents();
        seedPreferences();
    }

    // Each call replaces the fixture, which starts the defaults afresh. References taken earlier
    // from preferences() or its defaults, and a Process built on them, must not be used
    // afterwards.
    void seedPreferences() {
        preferencesFixture = std::make_unique<PreferencesFixture>();
        auto& defaults = *preferencesFixture->defaults();
        defaults.set(kDelegatedSeatsKey, platform::UserDefaultsValue::stringArray({removed.seatID(), kept.seatID()}));
        defaults.set(kDisplaySeatKey, platform::UserDefaultsValue::string(removed.seatID()));
        // Flushes the seed, so that it is already saved before a process under test starts.
        ASSERT_TRUE(defaults.synchronize());
    }

    // Checks the removed account is gone whole, or kept whole, and the other
    // account kept whole either way.
    void expectWholeOutcome(const Durable& after, bool gone, const std::string& label) {
        const auto& accounts = after.accounts.accounts;
        // The surviving bytes are read through a storage with an injector of its own, so checking
        // the result cannot run into a crash planned for the removal.
        const auto queue =
            foundation::AccountQueueSettingsRepository(
                std::make_shared<MemoryQueueStorage>(std::make_shared<StoreFaultInjector>(), after.queue))
                .load()
                .settings.members;
        auto inQueue = [&](const ZudoRerazAccount& account) {
            return std::any_of(queue.begin(), queue.end(),
                               [&](const auto& m) { return m.accountID == account.seatID(); });
        };
        auto hasRecord = [&](const ZudoRerazPendingImport& record) {
            return std::any_of(after.ledger.records.begin(), after.ledger.records.end(),
                               [&](const auto& r) { return r.id == record.id; });
        };
        EXPECT_TRUE(accounts.contains(kept.seatID())) << label;
        EXPECT_TRUE(inQueue(kept)) << label;
        EXPECT_TRUE(hasRecord(keptRecord)) << label;
        // Holds for both outcomes: an intent left behind would mean a removal that had started but
        // not ended.
        EXPECT_TRUE(after.ledger.deletionIntents.empty()) << label;
        EXPECT_EQ(accounts.contains(removed.seatID()), !gone) << label;
        EXPECT_EQ(inQueue(removed), !gone) << label;
        EXPECT_EQ(hasRecord(removedRecord), !gone) << label;
        // The delegated seats come from the fixture and not from the argument, so the check needs
        // the preferences of the run it judges. The removed seat is counted, so a duplicate fails
        // as well as a missing entry.
        const auto delegated =
            preferences().defaults()->stringArray(kDelegatedSeatsKey).value_or(std::vector<std::string>{});
        EXPECT_EQ(std::count(delegated.begin(), delegated.end(), removed.seatID()), gone ? 0 : 1) << label;
    }

    std::unique_ptr<PreferencesFixture> preferencesFixture;
    PreferencesFixture& preferences() { return *preferencesFixture; }
    Durable initial;
    ZudoRerazAccount removed;
    ZudoRerazAccount kept;
    ZudoRerazPendingImport removedRecord;
    ZudoRerazPendingImport keptRecord;
};

TEST_F(AccountRemovalTest, RemovalForgetsTheSeatEverywhereAndKeepsTheOtherAccount) {
    Process process(initial, preferences());
    auto removal = process.removal();
    const auto intent = removal.recordIntent(removed.seatID());
    // The intent lists by ID what belongs to the seat, which here is one record and one queue
    // binding. The other account's IDs must not appear, since finishing the intent deletes what it
    // lists.
    EXPECT_EQ(intent.recordIDs, std::vector<platform::Uuid>{removedRecord.id});
    EXPECT_EQ(intent.bindingIDs, std::vector<platform::Uuid>{*removed.queueBindingID});
    removal.finishDeletion(intent);

    EXPECT_FALSE(process.fields.ledger.deletionInProgress);
    EXPECT_FALSE(process.fields.saved.accounts.contains(removed.seatID()));
    // operator[] yields 0 for a seat without an entry, so the 1 proves that the removal raised the
    // epoch.
    EXPECT_EQ(process.fields.saved.accountEpochs[removed.seatID()], 1u);
    EXPECT_TRUE(process.fields.ledger.erasedBindingIDs.contains(*removed.queueBindingID));
    EXPECT_FALSE(process.fields.ledger.pendingImports.contains(removedRecord.id));
    EXPECT_TRUE(process.fields.ledger.pendingImports.contains(keptRecord.id));
    // The seeded display seat is the removed one, so the preference has to go with it.
    EXPECT_FALSE(preferences().defaults()->string(kDisplaySeatKey));
    // The seed contains no rejected list. The removal creates one that names the seat.
    EXPECT_EQ(preferences().defaults()->stringArray(kRejectedLocalCandidatesKey),
              std::vector<std::string>{removed.seatID()});
    expectWholeOutcome(process.survivors(), true, "uninterrupted");

    // A second run of the same intent is refused at admission: it is no longer saved.
    EXPECT_THROW(removal.finishDeletion(intent), ZudoRerazError);
}

TEST_F(AccountRemovalTest, RemovalRefusesWhenMemoryAndKeychainDisagree) {
    auto durable = initial;
    // The account stays under the same seat but with rotated contents. The binding is copied over
    // on the next line so that it is not what makes the two versions differ.
    durable.accounts.accounts[removed.seatID()] = testing::rotatedAccount(1);
    durable.accounts.accounts[removed.seatID()].queueBindingID = removed.queueBindingID;
    // The order matters: the process first loads the old account into memory, and only then does
    // its store get the rotated one. Building it from the changed contents would make both sides
    // agree.
    Process process(initial, preferences());
    process.store = std::make_shared<MemoryAccountStore>(process.faults, durable.accounts);
    EXPECT_THROW(process.removal().recordIntent(removed.seatID()), ZudoRerazError);
    // The refusal comes before the intent is written, so a restart would find nothing to resume.
    EXPECT_TRUE(process.ledger->contents().deletionIntents.empty());
}

TEST_F(AccountRemovalTest, AFailedFlushDeletesNothingAndKeepsTheIntent) {
    Process process(initial, preferences());
    auto removal = process.removal();
    const auto intent = removal.recordIntent(removed.seatID());
    // Switched on only after the intent is saved, so that it is finishDeletion that meets the
    // failing flush.
    preferences().failFlushes(true);
    EXPECT_THROW(removal.finishDeletion(intent), ZudoRerazError);
    preferences().failFlushes(false);
    // The flag must be cleared on the failing path too, not only after a finished removal.
    EXPECT_FALSE(process.fields.ledger.deletionInProgress);
    const auto after = process.survivors();
    // The flush comes before the store deletions, so the login and both records are still there.
    // The saved intent is what lets a later start finish the job.
    EXPECT_EQ(after.ledger.deletionIntents.size(), 1u);
    EXPECT_TRUE(after.accounts.accounts.contains(removed.seatID()));
    EXPECT_EQ(after.ledger.records.size(), 2u);
}

// Forgetting a seat rewrites the desktop lists every time, and the retiring
// seats only when that list exists.
TEST_F(AccountRemovalTest, ForgettingASeatRewritesTheDesktopPreferences) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> retiring;
        std::optional<std::vector<std::string>> expectedRetiring;
        // Chooses whose seat the pending pair names. Only the last row uses the removed seat, and
        // only there may the pair disappear.
        bool pendingSeatIsRemoved;
    };
    const std::vector<Case> cases{
        {"no retiring list", std::nullopt, std::nullopt, false},
        {"retiring list without the seat", std::vector<std::string>{"other"}, std::vector<std::string>{"other"}, false},
        {"retiring list with the seat", std::vector<std::string>{"other", removed.seatID()},
         std::vector<std::string>{"other"}, true},
    };
    for (const auto& c : cases) {
        seedPreferences();
        auto& defaults = *preferences().defaults();
        // The list is taken away so that the empty list expected below can only come from a
        // rewrite; a missing list would not compare equal to an empty one.
        defaults.removeObject(kDelegatedSeatsKey);
        if (c.retiring) defaults.set(kRetiringSeatsKey, platform::UserDefaultsValue::stringArray(*c.retiring));
        const std::string pendingSeat = c.pendingSeatIsRemoved ? removed.seatID() : kept.seatID();
        defaults.set(kPendingSeatKey, platform::UserDefaultsValue::string(pendingSeat));
        defaults.set(kPendingBindingKey, platform::UserDefaultsValue::string("binding"));
        Process process(initial, preferences());
        // Called directly, without an intent or any store deletion, to look at the preferences and
        // memory fields alone.
        process.removal().clearRemovedAccountState(removed.seatID());

        EXPECT_EQ(defaults.stringArray(kDelegatedSeatsKey), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(defaults.dictionary(kBindingIDsKey), platform::UserDefaultsValue::Dictionary{}) << c.name;
        EXPECT_EQ(defaults.stringArray(kRetiringSeatsKey), c.expectedRetiring) << c.name;
        // The pending seat and its binding stay or go together: clearing just one would leave half
        // of the pair behind.
        EXPECT_EQ(defaults.string(kPendingSeatKey).has_value(), !c.pendingSeatIsRemoved) << c.name;
        EXPECT_EQ(defaults.string(kPendingBindingKey).has_value(), !c.pendingSeatIsRemoved) << c.name;
        EXPECT_FALSE(process.fields.saved.accounts.contains(removed.seatID())) << c.name;
        EXPECT_TRUE(process.fields.saved.accounts.contains(kept.seatID())) << c.name;
    }
}

// Kills the removal at every durable write (landed or lost), restarts from what
// survived and resumes the saved intents as start-up does.
TEST_F(AccountRemovalTest, KilledAtEachWriteARestartLeavesTheAccountGoneOrKeptWhole) {
    // An undisturbed probe run counts the writes, so the sweep grows by itself when the removal
    // gains one. The probe and the dying process must make the same calls, or the numbers would
    // not match.
    std::size_t writes = 0;
    {
        Process probe(initial, preferences());
        auto removal = probe.removal();
        removal.finishDeletion(removal.recordIntent(removed.seatID()));
        writes = probe.faults->writeCount();
    }
    // A floor for the count: with too few writes counted, the loop below would pass while testing
    // little or nothing.
    ASSERT_GE(writes, 4u); // the intent, the record, the queue, the login, the intent's end
    for (std::size_t n = 1; n <= writes; ++n) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            const std::string label =
                "write " + std::to_string(n) + (landing == CrashLanding::writeLands ? " landed" : " lost");
            // The previous round has changed the preferences, so each round starts from a fresh
            // seed.
            seedPreferences();
            Durable survived;
            {
                Process dying(initial, preferences());
                // Armed before recordIntent runs, so write 1 is the intent's own.
                dying.faults->crashAtWrite({std::nullopt, n}, landing);
                auto removal = dying.removal();
                // Only the simulated crash is swallowed; a different exception from the removal
                // still fails the test.
                try {
                    removal.finishDeletion(removal.recordIntent(removed.seatID()));
                } catch (const testing::SimulatedCrash&) {}
                survived = dying.survivors();
            }
            // Reopened before the restarted process is built, because its constructor reads the
            // selected and delegated seats from these preferences.
            preferences().reopen();
            Process restarted(survived, preferences());
            ASSERT_NO_THROW(restarted.resumeDeletions()) << label;
            // The intent is the first write, and it decides the outcome. If write 1 is lost there
            // is nothing to resume and the account stays whole. If write 1 lands, or the crash
            // comes at write 2 or later, the intent is saved and the restart must finish the
            // removal.
            const bool intentWasWritten = n > 1 || landing == CrashLanding::writeLands;
            expectWholeOutcome(restarted.survivors(), intentWasWritten, label);
        }
    }
}

} // namespace
} // namespace tessory::app
