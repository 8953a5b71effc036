// The account queue's store restored from a backup in the middle of an
// account's erasure: every read and write is refused for the other copy's
// clean-up, the controller offers the reset, and the reset empties the store
// so that the queue works again; a reset the store refuses leaves the offer.

#include "AccountController/core/ResettableQueueStorage.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using StoreError = foundation::AccountQueueGenerationStoreError;

// A queue store holding another copy's unfinished erasure until it is reset.
struct RestoredQueueStore final : foundation::AccountQueueSettingsDataStorage {
    bool foreign = true;
    std::optional<platform::Bytes> stored;
    void refuse() const {
        if (foreign) throw StoreError(StoreError::Case::foreignRedoLog);
    }
    std::optional<platform::Bytes> read() override {
        refuse();
        return stored;
    }
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>&) override {
        refuse();
        stored = data;
    }
};

TEST(ResettableQueueStorage, RemembersOnlyTheRefusalForAnotherCopyUntilTheReset) {
    const auto store = std::make_shared<RestoredQueueStore>();
    int resets = 0;
    bool resetFails = false;
    app::ResettableQueueStorage queue(store, [&] {
        ++resets;
        if (resetFails) throw StoreError(StoreError::Case::unsafeStorage);
        store->foreign = false;
        store->stored.reset();
    });
    EXPECT_FALSE(queue.refusedForAnotherCopy());
    EXPECT_THROW(queue.read(), StoreError);
    EXPECT_TRUE(queue.refusedForAnotherCopy());
    EXPECT_THROW(queue.commit(platform::toBytes(std::string("{}")), std::nullopt), StoreError);
    EXPECT_TRUE(queue.refusedForAnotherCopy());

    resetFails = true;
    EXPECT_THROW(queue.reset(), StoreError);
    EXPECT_TRUE(queue.refusedForAnotherCopy()) << "nothing was removed";
    resetFails = false;
    queue.reset();
    EXPECT_EQ(resets, 2);
    EXPECT_FALSE(queue.refusedForAnotherCopy());
    EXPECT_EQ(queue.read(), std::nullopt);
    EXPECT_EQ(queue.commitAndRead(platform::toBytes(std::string("{}")), std::nullopt),
              platform::toBytes(std::string("{}")));

    // Any other refusal is not this one.
    store->foreign = true;
    EXPECT_THROW(queue.read(), StoreError);
    EXPECT_TRUE(queue.refusedForAnotherCopy());
    app::ResettableQueueStorage unsafe(
        std::shared_ptr<foundation::AccountQueueSettingsDataStorage>(std::make_shared<foundation::UnavailableAccountQueueSettingsStorage>()),
        [] {});
    EXPECT_ANY_THROW(unsafe.read());
    EXPECT_FALSE(unsafe.refusedForAnotherCopy());
}

TEST(AccountQueueReset, TheControllerOffersTheResetOfARestoredStoreAndTheQueueWorksAgain) {
    ControllerHarness harness;
    const auto account = savedAccount(1);
    harness.seedAccounts({account});
    const auto store = std::make_shared<RestoredQueueStore>();
    int resets = 0;
    bool resetFails = false;
    const auto queue = std::make_shared<app::ResettableQueueStorage>(store, [&] {
        ++resets;
        if (resetFails) throw StoreError(StoreError::Case::unsafeStorage);
        store->foreign = false;
        store->stored.reset();
    });
    store->foreign = false;
    auto controller = makeHarnessController(harness, HarnessControllerOptions{.queueStorage = queue});
    controller->setEnabled(true);
    answerReads(harness);
    EXPECT_FALSE(controller->state().accountQueueResetOffered);
    EXPECT_FALSE(controller->resetAccountQueueStore()) << "nothing to reset";
    EXPECT_EQ(resets, 0);

    // The store's folder restored from a backup taken during an erasure: a
    // rebind reads the queue first, is refused, and the reset is offered.
    store->foreign = true;
    EXPECT_FALSE(controller->rebindAccount(account.seatID()));
    answerReads(harness);
    EXPECT_TRUE(controller->state().accountQueueResetOffered);
    EXPECT_TRUE(harness.openedAuthorizations.empty());

    resetFails = true;
    EXPECT_TRUE(controller->resetAccountQueueStore());
    EXPECT_EQ(controller->state().notice, std::optional<std::string>(app::kAccountQueueResetFailedNotice));
    EXPECT_TRUE(controller->state().accountQueueResetOffered);

    resetFails = false;
    EXPECT_TRUE(controller->resetAccountQueueStore());
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(controller->state().notice, std::optional<std::string>(app::kAccountQueueResetNotice));
    EXPECT_FALSE(controller->state().accountQueueResetOffered);
    EXPECT_FALSE(controller->resetAccountQueueStore()) << "offered only while refused";
    EXPECT_EQ(queue->read(), std::nullopt);
}

} // namespace
} // namespace tessory::testing
