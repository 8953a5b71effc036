// Acting on owned families: a rotation record is prepared only from the
// family's current leaf and validates only while the family below it is
// unchanged; revocation reaches every family connected through aliases or a
// host grant, persists and reads back each root once, and resumes after a
// failure; owned grants are kept off the shared path; owned records and the
// records they pin are never unlinked.

#include "AccountController/ownedrefresh/OwnedRefreshRecovery.hpp"

#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::owned {
namespace {

using ErrorCase = app::ZudoRerazError::Case;

// Services over a record list, with the real classification behind the source query.
struct RecoverySetup {
    app::OwnedRefreshServices services() {
        return {
            .owner = kOwner,
            .namespace_ = kNamespace,
            .now = platform::SwiftDate{kPreparedAt + 500},
            .localOwnedRefreshSource =
                [this](const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding, bool revoked,
                       const auto&, const auto&) {
                    ++sourceQueries;
                    return app::classifiedLocalOwnedSource(account, records, {account}, {}, excluding, revoked,
                                                           setup.context());
                },
            .protectedPendingRecords = [this] { return records; },
            .validatedOwnedCatalog = [this](const auto&, const auto&) { return catalog; },
        };
    }

    std::vector<ZudoRerazPendingImport> records;
    std::vector<ZudoRerazAccount> catalog;
    ClassificationSetup setup;
    int sourceQueries = 0;
};

struct RotationSetup : RecoverySetup {
    RotationSetup() {
        records = {root, first};
        catalog = {account};
    }
    // The prepared record with the grant the refresh returned.
    ZudoRerazPendingImport answered(const std::string& token) {
        const auto source =
            services().localOwnedRefreshSource(account, std::nullopt, false, std::nullopt, std::nullopt);
        auto record = app::makeLocalOwnedRefreshRecovery(services(), records.size(), account, *source);
        record.recovery430->proposed = withToken(account, token);
        records.push_back(record);
        return record;
    }

    ZudoRerazPendingImport root = ownedRoot();
    ZudoRerazPendingImport first = rotation(root, {}, 1);
    ZudoRerazAccount account = first.recovery430->proposed;
};

TEST(OwnedRotationRecord, IsPreparedFromTheCurrentLeaf) {
    RotationSetup t;
    const auto source =
        t.services().localOwnedRefreshSource(t.account, std::nullopt, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(source);
    const auto record = app::makeLocalOwnedRefreshRecovery(t.services(), t.records.size(), t.account, *source);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.operation.id, record.id);
    EXPECT_EQ(recovery.referencedRecords, source->ancestorDigests);
    EXPECT_EQ(recovery.localOwnedRefreshSource, source);
    EXPECT_EQ(recovery.stage, Stage::prepared);
    EXPECT_TRUE(recovery.validates(record));
}

TEST(OwnedRotationRecord, RefusesAFullLedgerBeforeAnyReadAndAStaleSource) {
    RotationSetup t;
    const auto source =
        t.services().localOwnedRefreshSource(t.account, std::nullopt, false, std::nullopt, std::nullopt);
    t.sourceQueries = 0;
    EXPECT_EQ(
        caseOf<app::ZudoRerazError>([&] { app::makeLocalOwnedRefreshRecovery(t.services(), 128, t.account, *source); }),
        ErrorCase::desktopRefreshPending);
    EXPECT_EQ(t.sourceQueries, 0);

    // Another rotation committed since the source was read: its parent is newer.
    const auto second = rotation(t.root, {&t.first}, 2);
    t.records.push_back(second);
    const auto rotated = second.recovery430->proposed;
    EXPECT_EQ(caseOf<app::ZudoRerazError>(
                  [&] { app::makeLocalOwnedRefreshRecovery(t.services(), t.records.size(), rotated, *source); }),
              ErrorCase::desktopRefreshPending);
}

TEST(OwnedRotationRecord, ValidatesWhileItsFamilyIsUnchanged) {
    RotationSetup t;
    const auto record = t.answered("rt_rotated_2");
    EXPECT_NO_THROW(app::validateLocalOwnedRefresh(t.services(), record, false, false, std::nullopt));

    // Revoked afterwards: readable only with revoked readback.
    t.records[0].recovery430->localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 600};
    EXPECT_EQ(caseOf<app::ZudoRerazError>(
                  [&] { app::validateLocalOwnedRefresh(t.services(), record, false, false, std::nullopt); }),
              ErrorCase::desktopRefreshPending);
    EXPECT_NO_THROW(app::validateLocalOwnedRefresh(t.services(), record, true, false, std::nullopt));
}

TEST(OwnedRotationRecord, RefusesARotatedGrantSomeoneElseHolds) {
    struct Case {
        const char* name;
        std::string token;
        std::function<void(RotationSetup&, const ZudoRerazPendingImport&)> arrange;
    };
    const std::vector<Case> cases{
        {"the grant the owned rebind replaced", expectedAccount().refreshToken, [](auto&, auto&) {}},
        {"a saved account of another seat", "rt_rotated_2",
         [](RotationSetup& t, const ZudoRerazPendingImport& record) {
             TestLogin other;
             other.userID = "user-other";
             t.catalog.push_back(withToken(other.account(), record.recovery430->proposed.refreshToken));
         }},
        {"another record", "rt_rotated_2",
         [](RotationSetup& t, const ZudoRerazPendingImport& record) {
             auto other = firstGenerationImport(5);
             TestLogin login;
             login.userID = "user-other";
             other.candidate = withToken(login.account(), record.recovery430->proposed.refreshToken);
             t.records.push_back(other);
         }},
        {"references that differ from the source", "rt_rotated_2",
         [](RotationSetup& t, const ZudoRerazPendingImport& record) {
             for (auto& each : t.records)
                 if (each.id == record.id) each.recovery430->referencedRecords.clear();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RotationSetup t;
        const auto answered = t.answered(c.token);
        c.arrange(t, answered);
        const auto record = t.records.back().id == answered.id ? t.records.back() : answered;
        EXPECT_EQ(caseOf<app::ZudoRerazError>(
                      [&] { app::validateLocalOwnedRefresh(t.services(), record, false, false, std::nullopt); }),
                  ErrorCase::desktopRefreshPending);
    }
}

// Family A (root A and one rotation), family B whose replaced account holds
// A's rotated grant, and family C connected to neither.
struct Families {
    ZudoRerazPendingImport rootA = ownedRoot();
    ZudoRerazPendingImport rotationA = rotation(rootA, {}, 1);
    ZudoRerazPendingImport rootB = ownedRoot(uuid(0x150), uuid(0x203), "rt_owned_b", "rt_rotated_1", uuid(0x204));
    ZudoRerazPendingImport rootC = ownedRoot(uuid(0x160), uuid(0x205), "rt_owned_c", "rt_replaced_c", uuid(0x206));
    std::vector<ZudoRerazPendingImport> records{rootC, rootA, rotationA, rootB};
};

TEST(OwnedRevocation, ReachesEveryFamilyConnectedThroughAliasesOrAHostGrant) {
    const Families f;
    storage::DesktopLoginGrant grant;
    grant.refreshToken = f.rotationA.recovery430->proposed.refreshToken;
    auto stranger = expectedAccount();
    stranger.queueBindingID = uuid(0x999);
    stranger = withToken(stranger, "rt_nobody");

    struct Case {
        const char* name;
        std::vector<ZudoRerazAccount> accounts;
        std::vector<storage::DesktopLoginGrant> grants;
        std::vector<platform::Uuid> revoked;
    };
    const std::vector<Case> cases{
        {"an alias of A reaches B through A", {f.rootA.recovery430->proposed}, {}, {f.rootA.id, f.rootB.id}},
        {"a host grant of A's token", {}, {grant}, {f.rootA.id, f.rootB.id}},
        {"an account of C alone", {f.rootC.recovery430->proposed}, {}, {f.rootC.id}},
        {"nothing given", {}, {}, {}},
        {"an unrelated account", {stranger}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::matchedOwnedRoots(f.records, c.accounts, c.grants), c.revoked);
    }
}

struct RevocationSetup {
    RevocationSetup() {
        for (const auto& record : families.records) {
            memory.emplace(record.id, record);
            store.save(record);
        }
    }
    app::OwnedRevocationServices services() {
        return {
            .now = platform::SwiftDate{kPreparedAt + 900},
            .protectedPendingRecords = [this] { return store.load(); },
            .persistRecovery430 =
                [this](ZudoRerazPendingImport& record) {
                    ++persists;
                    if (!dropWrites) store.save(record);
                    memory.insert_or_assign(record.id, record);
                },
            .loadImportStore = [this] { return store.load(); },
        };
    }
    void revoke(const std::vector<ZudoRerazAccount>& accounts) {
        app::revokeLocalOwnedFamilies(services(), memory, accounts, {});
    }
    bool storedRevoked(const platform::Uuid& id) {
        for (const auto& record : store.load())
            if (record.id == id) return record.recovery430->localRefreshRevokedAt.has_value();
        return false;
    }

    Families families;
    std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>();
    FaultyImportStore store{faults};
    std::map<platform::Uuid, ZudoRerazPendingImport> memory;
    bool dropWrites = false;
    int persists = 0;
};

TEST(OwnedRevocation, MarksEachRootOnceAndAgainChangesNothing) {
    RevocationSetup t;
    const auto account = t.families.rootA.recovery430->proposed;
    t.revoke({account});
    EXPECT_TRUE(t.storedRevoked(t.families.rootA.id));
    EXPECT_TRUE(t.storedRevoked(t.families.rootB.id));
    EXPECT_FALSE(t.storedRevoked(t.families.rootC.id));
    EXPECT_EQ(t.persists, 2);
    // The mark is the revocation's time and is kept.
    EXPECT_EQ(t.memory.at(t.families.rootA.id).recovery430->localRefreshRevokedAt,
              platform::SwiftDate{kPreparedAt + 900});

    t.revoke({account});
    EXPECT_EQ(t.persists, 2);
}

TEST(OwnedRevocation, AFailureKeepsWhatWasRevokedAndALaterCallFinishes) {
    RevocationSetup t;
    const auto account = t.families.rootA.recovery430->proposed;
    // Root A sorts before root B: the second root's write fails.
    int calls = 0;
    auto services = t.services();
    services.persistRecovery430 = [&](ZudoRerazPendingImport& record) {
        if (++calls == 2) throw app::ZudoRerazError(ErrorCase::secureStorage);
        t.store.save(record);
        t.memory.insert_or_assign(record.id, record);
    };
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { app::revokeLocalOwnedFamilies(services, t.memory, {account}, {}); }),
              ErrorCase::secureStorage);
    EXPECT_TRUE(t.storedRevoked(t.families.rootA.id));
    EXPECT_FALSE(t.storedRevoked(t.families.rootB.id));

    t.revoke({account});
    EXPECT_EQ(t.persists, 1);
    EXPECT_TRUE(t.storedRevoked(t.families.rootB.id));
}

TEST(OwnedRevocation, RefusesARootThatIsNotInMemoryOrDidNotReadBack) {
    const auto account = Families{}.rootA.recovery430->proposed;
    {
        RevocationSetup t;
        t.memory.erase(t.families.rootA.id);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.revoke({account}); }), ErrorCase::secureStorage);
    }
    {
        RevocationSetup t;
        t.dropWrites = true;
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.revoke({account}); }), ErrorCase::secureStorage);
        EXPECT_EQ(t.persists, 1);
    }
}

TEST(OwnedSharedPath, RefusesOnlyAccountsThatAliasAnOwnedFamily) {
    const Families f;
    auto stranger = withToken(expectedAccount(), "rt_nobody");
    stranger.queueBindingID = uuid(0x999);
    EXPECT_NO_THROW(app::assertNoLocalOwnedLegacyUse(f.records, {stranger}));
    EXPECT_EQ(caseOf<app::ZudoRerazError>(
                  [&] { app::assertNoLocalOwnedLegacyUse(f.records, {f.rotationA.recovery430->proposed}); }),
              ErrorCase::desktopRefreshPending);
}

TEST(OwnedUnlink, KeepsOwnedRecordsAndWhatTheyPin) {
    Families f;
    const auto pinned = firstGenerationImport(1);
    const auto loose = firstGenerationImport(2);
    f.records[2].recovery430->referencedRecords[pinned.id.uuidString()] = std::string(64, 'd');
    f.records.push_back(pinned);
    f.records.push_back(loose);

    struct Case {
        const char* name;
        platform::Uuid id;
        bool refused;
    };
    const std::vector<Case> cases{
        {"an owned root", f.rootB.id, true},
        {"an owned refresh record", f.rotationA.id, true},
        {"an ordinary record a family member pins", pinned.id, true},
        {"an ordinary record nothing pins", loose.id, false},
        {"a record that is not there", uuid(0xABC), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = caseOf<app::ZudoRerazError>([&] { app::protectLocalOwnedUnlink(f.records, c.id); });
        if (c.refused)
            EXPECT_EQ(error, ErrorCase::desktopRefreshPending);
        else
            EXPECT_FALSE(error);
    }
}

} // namespace
} // namespace tessory::testing::owned
