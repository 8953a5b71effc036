// The maintenance pass compares inventories by their canonical bytes instead
// of by their records generations: both must decide alike, and the record
// digests taken from the bytes must be the records' own.

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/maintenance/InventoryBytes.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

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

// Records read from the keychain ledger against the planned bytes: a record
// stored with exactly its planned bytes is not written again, every other
// stored form is, and each change of the ledger still shows.
TEST(InventoryBytesTest, MatchesALedgerReadAgainstItsOwnBytes) {
    // Records the keychain ledger accepts (each supported).
    const Records base{fx::validRecoveryImport(Mode::cachedCLIImport), fx::firstGenerationImport(0xf1),
                       fx::firstGenerationImport(0x02), fx::firstGenerationImport(0xa3)};
    const InventoryBytes bytes(base);
    const auto leftOut = base[1].id;
    struct Ledger {
        const char* name;
        Records stored;
        std::optional<platform::Uuid> leftOut;
        bool matches;
    };
    const Ledger ledgers[] = {
        {"unchanged", base, std::nullopt, true},
        {"unchanged less the record left out", without(base, 1), leftOut, true},
        {"the record left out still there", base, leftOut, false},
        {"one flag changed", changed(base, 2), std::nullopt, false},
        {"one flag changed, a record left out", changed(without(base, 1), 2), leftOut, false},
        {"one record fewer", without(base, 3), std::nullopt, false},
    };
    for (const auto& ledger : ledgers) {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        ZudoRerazImportStore store(keychain);
        for (const auto& record : ledger.stored) store.save(record);
        const auto expected = bytes.expected(base, ledger.leftOut);
        const auto read = loadExpecting(store, expected);
        EXPECT_EQ(bytes.matches(read, ledger.leftOut), ledger.matches) << ledger.name;
        EXPECT_EQ(bytes.matches(store.load(), ledger.leftOut), ledger.matches) << ledger.name;
    }

    // A record stored in other bytes of itself is read and written again.
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    ZudoRerazImportStore store(keychain);
    for (std::size_t index = 1; index < base.size(); ++index) store.save(base[index]);
    auto tree = base[0].toJson();
    tree["zzNote"] = "kept out";
    ASSERT_EQ(keychain->add({store.service(), base[0].id.uuidString(), platform::KeychainSecretBytes(tree.dump(2)),
                             std::nullopt, std::nullopt}),
              platform::KeychainStatus::success);
    const auto expected = bytes.expected(base);
    const auto read = loadExpecting(store, expected);
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [](const auto& loaded) { return loaded.asExpected(); }),
              static_cast<std::ptrdiff_t>(base.size() - 1));
    EXPECT_TRUE(bytes.matches(read));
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
