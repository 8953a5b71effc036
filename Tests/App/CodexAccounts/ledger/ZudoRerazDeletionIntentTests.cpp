// Deletion intents: their seat and their structural validity.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazDeletionIntent;

std::vector<platform::Uuid> identifiers(int count, int base) {
    std::vector<platform::Uuid> result;
    for (int i = 0; i < count; ++i) result.push_back(uuid(base + i));
    return result;
}

struct Validity {
    const char* name;
    std::function<void(ZudoRerazDeletionIntent&)> edit;
    bool valid;
};

std::ostream& operator<<(std::ostream& stream, const Validity& row) { return stream << row.name; }

const Validity kValidity[] = {
    {"sound", [](auto&) {}, true},
    {"version 2", [](auto& i) { i.version = 2; }, false},
    {"empty owner", [](auto& i) { i.owner.clear(); }, false},
    {"empty namespace", [](auto& i) { i.namespace_.clear(); }, false},
    {"empty account", [](auto& i) { i.accountID.clear(); }, false},
    {"user of one space", [](auto& i) { i.userID = " "; }, true},
    {"512 bindings", [](auto& i) { i.bindingIDs = identifiers(512, 0x1000); }, true},
    {"513 bindings", [](auto& i) { i.bindingIDs = identifiers(513, 0x1000); }, false},
    {"128 records", [](auto& i) { i.recordIDs = identifiers(128, 0x2000); }, true},
    {"129 records", [](auto& i) { i.recordIDs = identifiers(129, 0x2000); }, false},
    {"a binding twice",
     [](auto& i) {
         i.bindingIDs = {uuid(1), uuid(1)};
     },
     false},
    {"a record twice",
     [](auto& i) {
         i.recordIDs = {uuid(1), uuid(1)};
     },
     false},
    {"one identifier in both lists",
     [](auto& i) {
         i.bindingIDs = {uuid(1)};
         i.recordIDs = {uuid(1)};
     },
     true},
};

class DeletionIntentValidity : public ::testing::TestWithParam<Validity> {};

TEST_P(DeletionIntentValidity, Holds) {
    auto intent = deletionIntent(1);
    GetParam().edit(intent);
    EXPECT_EQ(intent.valid(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, DeletionIntentValidity, ::testing::ValuesIn(kValidity));

TEST(DeletionIntentSeat, IsTheSeatOfTheAccountItNames) {
    const auto account = expectedAccount();
    const auto intent = deletionIntent(1);
    EXPECT_EQ(intent.seatID(), account.seatID());
    auto rotated = proposedAccount();
    EXPECT_EQ(intent.seatID(), rotated.seatID());
    auto swapped = intent;
    std::swap(swapped.accountID, swapped.userID);
    EXPECT_NE(swapped.seatID(), intent.seatID());
}

TEST(DeletionIntentEquality, ComparesListsInOrder) {
    auto first = deletionIntent(1);
    first.bindingIDs = {uuid(1), uuid(2)};
    auto second = first;
    second.bindingIDs = {uuid(2), uuid(1)};
    EXPECT_NE(first, second);
    EXPECT_NE(first.canonicalBytes(), second.canonicalBytes());
}

} // namespace
} // namespace tessory::testing::ledger
