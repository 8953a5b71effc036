// The views owned refresh decisions rely on: the owned-family graph, the
// stored record set proven identical to memory, the saved accounts proven
// identical to memory, and the references a new recovery pins.

#include "AccountController/recoveryrecords/ProtectedRecords.hpp"

#include "App/AccountController/recoveryrecords/RecoveryRecordFixtures.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace recoveryrecords;
using app::ZudoRerazError;

bool refused(const std::function<void()>& operation) {
    const auto error = errorOf<ZudoRerazError>(operation);
    return error && error->errorCase() == ZudoRerazError::Case::secureStorage;
}

std::vector<ZudoRerazPendingImport> plainRecords(int count) {
    std::vector<ZudoRerazPendingImport> records;
    for (int number = 1; number <= count; ++number) records.push_back(firstGenerationImport(number));
    return records;
}

struct GraphCase {
    const char* name;
    std::function<void(std::vector<ZudoRerazPendingImport>& family)> change;
    bool valid;
};

TEST(OwnedGraphInventory, AcceptsOneConsistentChainPerOwnedBinding) {
    const GraphCase cases[] = {
        {"a root, two committed rotations and a prepared leaf", [](auto&) {}, true},
        {"no owned records", [](auto& family) { family = plainRecords(3); }, true},
        {"128 records", [](auto& family) { family = plainRecords(128); }, true},
        {"129 records", [](auto& family) { family = plainRecords(129); }, false},
        {"one identifier twice", [](auto& family) { family.push_back(family.back()); }, false},
        {"two roots for one binding",
         [](auto& family) {
             auto second = ownedRoot(2);
             family.push_back(second);
         },
         false},
        {"a leaf whose root changed since it was pinned",
         [](auto& family) { family.front().recovery430->proposed.name = "Renamed"; }, false},
        {"a leaf whose parent changed since it was pinned",
         [](auto& family) {
             auto& parent = family[family.size() - 2];
             parent.recovery430->proposed.name = "Renamed";
             parent.recovery430->accessVerified = accessProof(*parent.recovery430);
             parent.recovery430->accessVerified->operationID = parent.id;
         },
         false},
        {"a leaf without its root", [](auto& family) { family.erase(family.begin()); }, false},
        {"a leaf below an uncommitted parent",
         [](auto& family) {
             const auto& root = family.front();
             const auto& leaf = family.back();
             auto ancestors = leaf.recovery430->referencedRecords;
             ancestors.emplace(leaf.id.uuidString(), recordDigest(leaf));
             family.push_back(ownedRefresh(9, root, leaf, ancestors, false));
         },
         false},
        {"two live children of one parent",
         [](auto& family) {
             auto sibling = family.back();
             sibling.id = uuid(0xBFF);
             sibling.recovery430->operation.id = sibling.id;
             family.push_back(sibling);
         },
         false},
        {"an undispatched withdrawn sibling",
         [](auto& family) {
             auto sibling = family.back();
             sibling.id = uuid(0xBFF);
             sibling.recovery430->operation.id = sibling.id;
             sibling.recovery430->stage = Stage::revoked;
             family.push_back(sibling);
         },
         true},
        {"pinned ancestors that differ from the references",
         [](auto& family) {
             auto& leaf = *family.back().recovery430;
             leaf.referencedRecords.emplace(uuid(0xCCC).uuidString(), std::string(64, 'c'));
         },
         false},
        {"a committed rotation without its latest refresh known",
         [](auto& family) { family[1].recovery430->latestRefreshKnown = false; }, false},
    };
    for (const auto& testCase : cases) {
        auto family = ownedFamily(2);
        testCase.change(family);
        EXPECT_EQ(!refused([&] { app::validateLocalOwnedGraphInventory(graphIdentity(), family); }), testCase.valid)
            << testCase.name;
    }
}

TEST(OwnedGraphInventory, RefusesOwnedRecordsOfAnotherOwnerOrNamespace) {
    const auto family = ownedFamily(1);
    EXPECT_FALSE(refused([&] { app::validateLocalOwnedGraphInventory(graphIdentity(), family); }));
    for (auto identity : {app::OwnedGraphIdentity{"tessory.mac.preview", kNamespace, recordDigest},
                          app::OwnedGraphIdentity{kOwner, "reconnect", recordDigest}}) {
        EXPECT_TRUE(refused([&] { app::validateLocalOwnedGraphInventory(identity, family); }));
        EXPECT_FALSE(refused([&] { app::validateLocalOwnedGraphInventory(identity, plainRecords(2)); }));
    }
}

struct ProtectedCase {
    const char* name;
    std::function<void(app::ImportLedgerFields& memory, bool& removalRuns)> change;
    bool valid;
};

TEST(ProtectedPendingRecords, AreTheStoredRecordsOnlyWhenMemoryHoldsExactlyThem) {
    const ProtectedCase cases[] = {
        {"identical", [](auto&, bool&) {}, true},
        {"a record not known durable", [](auto& memory, bool&) { memory.nondurableImports.insert(uuid(0x901)); },
         false},
        {"a cached-failure removal runs", [](auto&, bool& removalRuns) { removalRuns = true; }, false},
        {"one record fewer in memory", [](auto& memory, bool&) { memory.pendingImports.erase(uuid(0x901)); }, false},
        {"another record in memory",
         [](auto& memory, bool&) {
             memory.pendingImports.erase(uuid(0x901));
             memory.pendingImports.emplace(uuid(0x999), firstGenerationImport(0x99));
         },
         false},
        {"one byte differs",
         [](auto& memory, bool&) { memory.pendingImports.at(uuid(0x901)).candidate.name = "Ada Lovelacf"; }, false},
    };
    auto records = ownedFamily(1);
    records.push_back(firstGenerationImport(1));
    for (const auto& testCase : cases) {
        FaultyImportStore store(std::make_shared<StoreFaultInjector>(), {records, {}});
        app::ImportLedgerFields memory;
        memory.pendingImports = byIdentifier(records);
        bool removalRuns = false;
        testCase.change(memory, removalRuns);
        const app::ProtectedRecordScope scope{store, memory, removalRuns, graphIdentity()};
        std::vector<ZudoRerazPendingImport> protectedSet;
        EXPECT_EQ(!refused([&] { protectedSet = app::protectedPendingRecords(scope); }), testCase.valid)
            << testCase.name;
        if (testCase.valid) {
            EXPECT_EQ(protectedSet.size(), records.size());
        }
    }
}

TEST(ProtectedPendingRecords, RunsTheGraphInventory) {
    auto records = ownedFamily(1);
    records.push_back(ownedRoot(2));
    FaultyImportStore store(std::make_shared<StoreFaultInjector>(), {records, {}});
    app::ImportLedgerFields memory;
    memory.pendingImports = byIdentifier(records);
    EXPECT_TRUE(refused([&] { app::protectedPendingRecords({store, memory, false, graphIdentity()}); }));
}

// Over the keychain ledger, which may answer a record stored with exactly
// memory's bytes without decoding it: every other stored form is still read
// and compared by its canonical bytes, and every change is still refused.
TEST(ProtectedPendingRecords, FromTheKeychainLedgerCompareEveryStoredByte) {
    struct Form {
        const char* name;
        std::function<std::string(const ZudoRerazPendingImport&)> stored;
        std::function<void(ZudoRerazPendingImport&)> remembered;
        bool valid;
    };
    const auto unknownMember = [](const ZudoRerazPendingImport& record) {
        auto tree = record.toJson();
        tree["zzNote"] = "kept out";
        return tree.dump(2);
    };
    const auto lastTokenCharacter = [](ZudoRerazPendingImport& record) {
        auto& token = record.candidate.refreshToken;
        token.back() = token.back() == 'x' ? 'y' : 'x';
    };
    const Form forms[] = {
        {"memory's own bytes", [](const auto& record) { return record.canonicalBytes(); }, [](auto&) {}, true},
        {"other bytes of the same record", unknownMember, [](auto&) {}, true},
        {"memory differs in a token's last character", [](const auto& record) { return record.canonicalBytes(); },
         lastTokenCharacter, false},
        {"memory differs in a flag", [](const auto& record) { return record.canonicalBytes(); },
         [](auto& record) { record.malformed = !record.malformed; }, false},
        {"other bytes, and memory differs in a token's last character", unknownMember, lastTokenCharacter, false},
    };
    const auto plain = firstGenerationImport(1);
    auto records = ownedFamily(1);
    records.push_back(plain);
    for (const auto& form : forms) {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        app::ZudoRerazImportStore store(keychain);
        for (const auto& record : records) {
            if (record.id != plain.id) store.save(record);
        }
        ASSERT_EQ(keychain->add({store.service(), plain.id.uuidString(),
                                 platform::KeychainSecretBytes(form.stored(plain)), std::nullopt, std::nullopt}),
                  platform::KeychainStatus::success);
        app::ImportLedgerFields memory;
        memory.pendingImports = byIdentifier(records);
        form.remembered(memory.pendingImports.at(plain.id));

        std::vector<ZudoRerazPendingImport> protectedSet;
        EXPECT_EQ(!refused([&] {
            protectedSet = app::protectedPendingRecords({store, memory, false, graphIdentity()});
        }),
                  form.valid)
            << form.name;
        if (!form.valid) continue;
        ASSERT_EQ(protectedSet.size(), records.size()) << form.name;
        for (const auto& record : protectedSet)
            EXPECT_EQ(record.canonicalBytes(), memory.pendingImports.at(record.id).canonicalBytes()) << form.name;
    }
}

// A pass hands in memory's bytes written once for several reads: whatever
// changed in the ledger or in memory's records since, the read never takes
// those bytes for the changed records.
TEST(ProtectedPendingRecords, AgainstMemoryBytesWrittenEarlierRefuseWhatChangedSince) {
    struct Change {
        const char* name;
        std::function<void(app::ZudoRerazImportStore&, app::ImportLedgerFields&)> apply;
        bool valid;
    };
    const auto plain = firstGenerationImport(1);
    const auto flipped = [plain] {
        auto changed = plain;
        changed.malformed = !changed.malformed;
        return changed;
    };
    const Change changes[] = {
        {"nothing", [](auto&, auto&) {}, true},
        {"the record in the ledger and in memory, in place",
         [&](auto& store, auto& memory) {
             store.save(flipped());
             memory.pendingImports.at(plain.id) = flipped();
         },
         false},
        {"the record in the ledger and in memory, replaced",
         [&](auto& store, auto& memory) {
             store.save(flipped());
             memory.pendingImports.erase(plain.id);
             memory.pendingImports.emplace(plain.id, flipped());
         },
         false},
        {"a record added to the ledger and to memory",
         [](auto& store, auto& memory) {
             const auto added = firstGenerationImport(2);
             store.save(added);
             memory.pendingImports.emplace(added.id, added);
         },
         false},
        {"the record in the ledger only", [&](auto& store, auto&) { store.save(flipped()); }, false},
    };
    auto records = ownedFamily(1);
    records.push_back(plain);
    for (const auto& change : changes) {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        app::ZudoRerazImportStore store(keychain);
        for (const auto& record : records) store.save(record);
        app::ImportLedgerFields memory;
        memory.pendingImports = byIdentifier(records);
        const app::ZudoRerazExpectedRecords memoryBytes(memory.pendingImports);
        change.apply(store, memory);

        app::ProtectedRecordScope scope{store, memory, false, graphIdentity()};
        scope.memoryBytes = &memoryBytes;
        std::vector<app::ZudoRerazRecordBytes> proven;
        EXPECT_EQ(!refused([&] { proven = app::protectedPendingRecordBytes(scope); }), change.valid) << change.name;
        if (!change.valid) continue;
        ASSERT_EQ(proven.size(), records.size()) << change.name;
        for (const auto& [record, bytes] : proven) {
            EXPECT_EQ(record, &memory.pendingImports.at(record->id)) << change.name;
            EXPECT_EQ(*bytes, record->canonicalBytes()) << change.name;
        }
    }
}

struct CatalogCase {
    const char* name;
    std::function<void(MemoryAccountStore& store, std::map<app::SeatID, ZudoRerazAccount>& memory,
                       std::optional<ZudoRerazAccount>& written,
                       std::optional<std::vector<ZudoRerazAccount>>& snapshot)>
        change;
    bool valid;
};

TEST(OwnedCatalog, IsTheStoreOnlyWhenItHoldsExactlyTheReference) {
    const auto rotated = rotatedAccount(2);
    const CatalogCase cases[] = {
        {"identical", [](auto&, auto&, auto&, auto&) {}, true},
        {"a seat more in the store", [](auto& store, auto&, auto&, auto&) { store.put(savedAccount(3)); }, false},
        {"a seat fewer in the store",
         [](auto&, auto& memory, auto&, auto&) { memory.emplace("other", savedAccount(3)); }, false},
        {"a rewritten account", [&](auto& store, auto&, auto&, auto&) { store.put(rotated); }, false},
        {"a rewritten account that is the written group",
         [&](auto& store, auto&, auto& written, auto&) {
             store.put(rotated);
             written = rotated;
         },
         true},
        {"a rewritten account that differs from the written group",
         [&](auto& store, auto&, auto& written, auto&) {
             store.put(rotated);
             written = rotatedAccount(2, 2);
         },
         false},
        {"a snapshot replaces memory",
         [&](auto& store, auto& memory, auto&, auto& snapshot) {
             store.put(rotated);
             memory.clear();
             snapshot = std::vector{savedAccount(1), rotated};
         },
         true},
        {"a snapshot with one seat twice",
         [](auto&, auto&, auto&, auto& snapshot) {
             snapshot = std::vector{savedAccount(1), savedAccount(1)};
         },
         false},
    };
    for (const auto& testCase : cases) {
        MemoryAccountStore store;
        std::map<app::SeatID, ZudoRerazAccount> memory;
        for (const auto& account : savedAccounts(2)) {
            store.put(account);
            memory.emplace(account.seatID(), account);
        }
        std::optional<ZudoRerazAccount> written;
        std::optional<std::vector<ZudoRerazAccount>> snapshot;
        testCase.change(store, memory, written, snapshot);
        std::vector<ZudoRerazAccount> catalog;
        EXPECT_EQ(!refused([&] { catalog = app::validatedOwnedCatalog(store, memory, written, snapshot); }),
                  testCase.valid)
            << testCase.name;
        if (testCase.valid) {
            EXPECT_EQ(catalog.size(), 2u) << testCase.name;
        }
    }
}

TEST(OwnedCatalog, AnUnreadableItemDiffersFromEveryReference) {
    SavedAccountContents contents;
    contents.accounts.emplace(savedAccount(1).seatID(), savedAccount(1));
    contents.unreadableItems = {"damaged"};
    MemoryAccountStore store(std::make_shared<StoreFaultInjector>(), contents);
    const std::map<app::SeatID, ZudoRerazAccount> memory{{savedAccount(1).seatID(), savedAccount(1)}};
    EXPECT_TRUE(refused([&] { app::validatedOwnedCatalog(store, memory, std::nullopt, std::nullopt); }));
}

TEST(RecoveryReferences, NameTheRecordsHoldingTheAccountsBySeatOrRefreshToken) {
    const auto ours = savedAccount(1);
    auto sameToken = savedAccount(2);
    sameToken.refreshToken = ours.refreshToken;
    auto bySeat = firstGenerationImport(1);
    bySeat.candidate = ours;
    auto byToken = firstGenerationImport(2);
    byToken.candidate = sameToken;
    auto unrelated = firstGenerationImport(3);
    unrelated.candidate = savedAccount(3);
    auto excluded = firstGenerationImport(4);
    excluded.candidate = ours;
    // An authorization update naming our seat as its next account only.
    auto update = firstGenerationImport(5);
    update.candidate = savedAccount(4);
    update.authorizationUpdate.emplace();
    update.authorizationUpdate->old = savedAccount(4);
    update.authorizationUpdate->next = ours;

    const std::vector records{bySeat, byToken, unrelated, excluded, update};
    for (const bool settled : {false, true}) {
        const app::RecoveryReferenceRules rules{[settled](const auto&) { return settled; }, recordDigest};
        const auto references = app::recoveryReferences430(rules, records, {ours}, excluded.id);
        std::map<std::string, std::string> expected{{bySeat.id.uuidString(), bySeat.digest()},
                                                    {byToken.id.uuidString(), byToken.digest()}};
        if (!settled) expected.emplace(update.id.uuidString(), update.digest());
        EXPECT_EQ(references, expected) << (settled ? "settled" : "unsettled");
    }
}

} // namespace
} // namespace tessory::testing
