// The maintenance pass compares inventories by their canonical bytes instead
// of by their records generations: both must decide alike, and the record
// digests taken from the bytes must be the records' own.

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/maintenance/InventoryBytes.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::app {
namespace {

namespace fx = testing::ledger;
using Mode = ZudoRerazRecovery430::Mode;
using Records = std::vector<ZudoRerazPendingImport>;

// Records of several shapes whose identifiers sort differently as texts and
// in the order they are made.
Records mixedRecords() {
    Records records{fx::validRecoveryImport(Mode::cachedCLIImport), fx::firstGenerationImport(0xf1),
                    fx::firstGenerationImport(0x02), fx::firstGenerationImport(0xa3)};
    records[0].id = fx::uuid(0x7c);
    return records;
}

Records reversed(Records records) {
    std::reverse(records.begin(), records.end());
    return records;
}

Records without(Records records, std::size_t index) {
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    return records;
}

Records changed(Records records, std::size_t index) {
    records[index].cancelled = !records[index].cancelled;
    return records;
}

Records renamed(Records records, std::size_t index) {
    records[index].candidate.name = "Someone else";
    return records;
}

Records repeated(Records records, std::size_t index) {
    records.push_back(records[index]);
    return records;
}

TEST(InventoryBytesTest, EqualBytesExactlyWhenTheRecordsGenerationsAreEqual) {
    const auto base = mixedRecords();
    const std::vector<std::pair<const char*, Records>> lists{
        {"empty", {}},
        {"base", base},
        {"reversed", reversed(base)},
        {"one fewer", without(base, 2)},
        {"one flag changed", changed(base, 1)},
        {"one account renamed", renamed(base, 0)},
        {"an identifier twice", repeated(base, 3)},
    };
    for (const auto& [name, records] : lists) {
        const InventoryBytes bytes(records);
        EXPECT_EQ(bytes.generation(), recordsGeneration(records, std::nullopt)) << name;
        for (const auto& [otherName, other] : lists) {
            const bool sameGeneration =
                recordsGeneration(records, std::nullopt) == recordsGeneration(other, std::nullopt);
            EXPECT_EQ(bytes == InventoryBytes(other), sameGeneration) << name << " / " << otherName;
            EXPECT_EQ(bytes.matches(other), sameGeneration) << name << " / " << otherName;
        }
    }
}

TEST(InventoryBytesTest, ARecordLeftOutMatchesTheRestOnly) {
    const auto base = mixedRecords();
    const InventoryBytes bytes(base);
    const auto leftOut = base[1].id;
    EXPECT_TRUE(bytes.matches(without(base, 1), leftOut));
    EXPECT_TRUE(bytes.without(leftOut) == InventoryBytes(without(base, 1)));
    EXPECT_FALSE(bytes.matches(base, leftOut));
    EXPECT_FALSE(bytes.matches(changed(without(base, 1), 0), leftOut));
    EXPECT_FALSE(bytes.matches(without(base, 1)));
    // An identifier the inventory does not hold leaves everything in.
    EXPECT_TRUE(bytes.matches(base, fx::uuid(0x999)));
}

TEST(InventoryBytesTest, DigestsAreTheRecordsOwn) {
    const auto base = mixedRecords();
    const InventoryBytes bytes(base);
    for (const auto& record : base) EXPECT_EQ(bytes.digest(record.id), record.digest());
    EXPECT_EQ(bytes.digest(fx::uuid(0x999)), std::nullopt);
    // Two records under one identifier: neither digest is the identifier's.
    EXPECT_EQ(InventoryBytes(repeated(base, 3)).digest(base[3].id), std::nullopt);
}

} // namespace
} // namespace tessory::app
