// The harness's stores under the faults they are for: a crash at the N-th
// write keeps exactly the writes before it (and the N-th when it landed) and
// stops every store; a failing write changes nothing; a failing read-back
// comes after its write landed; a restart sees what survived.

#include "App/AccountController/support/ControllerHarness.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessory::testing {
namespace {

using app::ZudoRerazError;

std::set<std::string> seatsOf(const SavedAccountContents& contents) {
    std::set<std::string> seats;
    for (const auto& [seat, account] : contents.accounts) seats.insert(seat);
    return seats;
}

std::set<std::string> seatsOf(const std::vector<app::ZudoRerazAccount>& accounts) {
    std::set<std::string> seats;
    for (const auto& account : accounts) seats.insert(account.seatID());
    return seats;
}

TEST(MemoryStoresTests, ACrashAtTheNthWriteKeepsTheWritesBeforeItAndTheNthOnlyWhenItLanded) {
    for (std::size_t crashAt = 1; crashAt <= 3; ++crashAt) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            SCOPED_TRACE("crash at write " + std::to_string(crashAt) +
                         (landing == CrashLanding::writeLands ? ", landed" : ", lost"));
            ControllerHarness h;
            h.faults->crashAtWrite({StoreKind::accounts, crashAt}, landing);
            std::vector<app::ZudoRerazAccount> written;
            for (int number = 1; number <= 3; ++number) {
                try {
                    h.accounts->save(savedAccount(number));
                    written.push_back(savedAccount(number));
                } catch (const SimulatedCrash&) {
                    if (landing == CrashLanding::writeLands) written.push_back(savedAccount(number));
                    break;
                }
            }
            EXPECT_TRUE(h.faults->crashed());
            EXPECT_EQ(seatsOf(h.accounts->contents()), seatsOf(written));
            EXPECT_EQ(written.size(), landing == CrashLanding::writeLands ? crashAt : crashAt - 1);
            // The dead process reaches no store any more.
            EXPECT_THROW(h.accounts->load(), SimulatedCrash);
            EXPECT_THROW(h.imports->save(ledger::firstGenerationImport(1)), SimulatedCrash);
            EXPECT_THROW(h.queue->read(), SimulatedCrash);
            EXPECT_TRUE(h.imports->contents().records.empty());

            h.restart();
            EXPECT_FALSE(h.faults->crashed());
            EXPECT_EQ(seatsOf(h.accounts->load().accounts), seatsOf(written));
        }
    }
}

TEST(MemoryStoresTests, ACrashCountsTheWritesOfEveryStoreTogether) {
    ControllerHarness h;
    h.faults->crashAtWrite({std::nullopt, 3}, CrashLanding::writeLost);
    h.accounts->save(savedAccount(1)); // 1
    h.imports->save(ledger::firstGenerationImport(1)); // 2
    EXPECT_THROW(h.imports->beginDeletion(ledger::deletionIntent(1)), SimulatedCrash); // 3, lost

    h.restart();
    EXPECT_EQ(h.accounts->load().accounts.size(), 1u);
    EXPECT_EQ(h.imports->load().size(), 1u);
    EXPECT_TRUE(h.imports->deletionIntents().empty());
}

TEST(MemoryStoresTests, AFailingWriteThrowsTheStoresErrorAndChangesNothing) {
    ControllerHarness h;
    h.accounts->put(savedAccount(1));
    h.faults->failWrite({StoreKind::accounts, 2});
    h.faults->failWrite({StoreKind::imports, 1});

    h.accounts->save(savedAccount(2));
    const auto failed = errorOf<ZudoRerazError>([&] { h.accounts->remove(savedAccount(1).seatID()); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCase(), ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(seatsOf(h.accounts->contents()), seatsOf(savedAccounts(2)));
    // Only the N-th write fails: the next one goes through.
    h.accounts->remove(savedAccount(1).seatID());
    EXPECT_EQ(h.accounts->contents().accounts.size(), 1u);

    EXPECT_TRUE(errorOf<ZudoRerazError>([&] { h.imports->save(ledger::firstGenerationImport(1)); }));
    EXPECT_TRUE(h.imports->contents().records.empty());
    EXPECT_FALSE(h.faults->crashed());
}

TEST(MemoryStoresTests, AFailingReadBackComesAfterTheReplacementLanded) {
    ControllerHarness h;
    h.accounts->put(savedAccount(1));
    h.faults->failRead({StoreKind::accounts, 1});
    int validations = 0;
    const auto failed = errorOf<ZudoRerazError>(
        [&] { h.accounts->saveReplacing(rotatedAccount(1), savedAccount(1), [&] { ++validations; }); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCase(), ZudoRerazError::Case::secureStorage);
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(h.accounts->contents().accounts.at(savedAccount(1).seatID()).refreshToken,
              rotatedAccount(1).refreshToken);
}

TEST(MemoryStoresTests, TheAccountStoreKeepsTheKeychainStoresChecks) {
    ControllerHarness h;
    h.accounts->put(savedAccount(1));
    struct Case {
        const char* name;
        std::function<void()> operation;
        ZudoRerazError::Case expected;
    };
    const Case cases[] = {
        {"saveNew over a saved seat", [&] { h.accounts->saveNew(rotatedAccount(1), [] {}); },
         ZudoRerazError::Case::secureStorage},
        {"saveReplacing over other bytes",
         [&] { h.accounts->saveReplacing(savedAccount(1), rotatedAccount(1), [] {}); },
         ZudoRerazError::Case::secureStorage},
        {"saveReplacing across seats", [&] { h.accounts->saveReplacing(savedAccount(2), savedAccount(1), [] {}); },
         ZudoRerazError::Case::identityMismatch},
        {"saveReplacing of a seat not saved",
         [&] { h.accounts->saveReplacing(rotatedAccount(2), savedAccount(2), [] {}); },
         ZudoRerazError::Case::secureStorage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failed = errorOf<ZudoRerazError>(c.operation);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->errorCase(), c.expected);
        EXPECT_EQ(h.accounts->contents().accounts.at(savedAccount(1).seatID()).refreshToken,
                  savedAccount(1).refreshToken);
    }
    EXPECT_EQ(h.faults->writeCount(), 0u);
}

TEST(MemoryStoresTests, TheQueueReadBackOfACommitCanFail) {
    ControllerHarness h;
    const platform::Bytes settings = platform::toBytes(std::string("{\"version\":1}"));
    // commitAndRead reads (1), commits, reads back (2).
    h.faults->failRead({StoreKind::queue, 2});
    h.queue->setFailure(foundation::AccountQueueSettingsPersistenceError::Case::writeNotConfirmed);
    const auto failed =
        errorOf<foundation::AccountQueueSettingsPersistenceError>([&] { h.queue->commitAndRead(settings, {}); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCase(), foundation::AccountQueueSettingsPersistenceError::Case::writeNotConfirmed);
    EXPECT_EQ(h.queue->contents(), settings);
}

} // namespace
} // namespace tessory::testing
