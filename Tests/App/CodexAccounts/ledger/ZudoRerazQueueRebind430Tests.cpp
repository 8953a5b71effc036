// The queue side of a rebind: stored copies, the migration it must describe,
// and a fresh revision exactly when something moved.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazQueueRebind430;
using foundation::AccountQueueMode;
using foundation::AccountQueueSettings;

AccountQueueSettings emptyQueue(std::int64_t version, int revision, AccountQueueMode mode = AccountQueueMode::prompt) {
    return AccountQueueSettings::decoded(version, {}, mode, uuid(revision));
}

TEST(QueueRebindStoredCopy, NoBytesMatchOnlyAnEmptyPromptQueue) {
    EXPECT_TRUE(ZudoRerazQueueRebind430::matches(emptyQueue(1, 1), std::nullopt));
    EXPECT_TRUE(ZudoRerazQueueRebind430::matches(emptyQueue(9, 2), std::nullopt));
    EXPECT_FALSE(ZudoRerazQueueRebind430::matches(emptyQueue(1, 1, AccountQueueMode::automatic), std::nullopt));
    EXPECT_FALSE(ZudoRerazQueueRebind430::matches(queueOf(expectedAccount(), kOldBinding), std::nullopt));
}

TEST(QueueRebindStoredCopy, BytesMustDecodeToTheSameSettingsWithinTheirLimit) {
    const auto settings = queueOf(expectedAccount(), kOldBinding);
    auto bytes = foundation::AccountQueueSettingsRepository::encode(settings);
    EXPECT_TRUE(ZudoRerazQueueRebind430::matches(settings, bytes));
    EXPECT_FALSE(ZudoRerazQueueRebind430::matches(queueOf(expectedAccount(), kNewBinding), bytes));
    EXPECT_FALSE(ZudoRerazQueueRebind430::matches(settings, platform::toBytes("not json")));

    // Padding with white space keeps the document; 65,536 bytes still match, 65,537 never do.
    bytes.resize(65'536, ' ');
    EXPECT_TRUE(ZudoRerazQueueRebind430::matches(settings, bytes));
    bytes.push_back(' ');
    EXPECT_FALSE(ZudoRerazQueueRebind430::matches(settings, bytes));
}

TEST(QueueRebindValidation, DescribesTheMigrationOfTheExpectedBinding) {
    const auto expected = expectedAccount();
    const auto proposed = proposedAccount();
    const auto rebind = queueRebind(expected, proposed);
    EXPECT_TRUE(rebind.validates(expected, proposed));

    auto unbound = proposed;
    unbound.queueBindingID.reset();
    EXPECT_FALSE(rebind.validates(expected, unbound));

    auto sameRevision = rebind;
    sameRevision.proposed.revision = sameRevision.expected.revision;
    EXPECT_FALSE(sameRevision.validates(expected, proposed));

    auto otherMode = rebind;
    otherMode.proposed.mode = AccountQueueMode::automatic;
    EXPECT_FALSE(otherMode.validates(expected, proposed));

    auto staleCopy = rebind;
    staleCopy.originalBytes = foundation::AccountQueueSettingsRepository::encode(rebind.proposed);
    EXPECT_FALSE(staleCopy.validates(expected, proposed));

    auto unencodable = rebind;
    unencodable.proposed.members.front().accountID = "not a seat";
    EXPECT_FALSE(unencodable.validates(expected, proposed));

    // Neither the epoch nor the confirmation is part of the check.
    auto confirmed = rebind;
    confirmed.confirmed = true;
    confirmed.epoch = 0;
    EXPECT_TRUE(confirmed.validates(expected, proposed));
}

TEST(QueueRebindValidation, WhenNothingMovesTheQueueMustStayExactlyAsExpected) {
    auto expected = expectedAccount();
    expected.queueBindingID = uuid(0x2ff); // not a member: the migration changes nothing
    const auto proposed = proposedAccount();
    const auto queue = queueOf(expectedAccount(), kOldBinding);
    const auto bytes = foundation::AccountQueueSettingsRepository::encode(queue);
    ZudoRerazQueueRebind430 rebind{1, queue, bytes, queue, bytes, queue, false};
    EXPECT_TRUE(rebind.validates(expected, proposed));
    rebind.proposed.revision = uuid(0x399);
    EXPECT_FALSE(rebind.validates(expected, proposed));
}

} // namespace
} // namespace tessory::testing::ledger
