// Classifying a saved account against the owned family of its binding: the
// leaf is named only for a whole, unforked, fully accounted family that no
// one else holds a grant of; the gate in front refuses while a retirement or
// switcher recovery is in flight or the ledger has no room; and a fresh grant
// is eligible for ownership only when nothing else knows it.

#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing::owned {
namespace {

using ErrorCase = app::ZudoRerazError::Case;

struct Family {
    ZudoRerazPendingImport root = ownedRoot();
    ZudoRerazPendingImport first = rotation(root, {}, 1);
    ZudoRerazPendingImport second = rotation(root, {&first}, 2);
    std::vector<ZudoRerazPendingImport> records{root, first, second};

    ZudoRerazAccount saved() const { return second.recovery430->proposed; }
};

std::optional<ZudoRerazLocalOwnedRefreshSource>
classify(const ZudoRerazAccount& account, const std::vector<ZudoRerazPendingImport>& records,
         const ClassificationSetup& setup = {}, std::vector<ZudoRerazAccount> catalog = {},
         std::vector<app::ZudoRerazDeletionIntent> deletions = {},
         std::optional<platform::Uuid> excluding = std::nullopt, bool allowRevoked = false) {
    if (catalog.empty()) catalog = {account};
    return app::classifiedLocalOwnedSource(account, records, catalog, deletions, excluding, allowRevoked,
                                           setup.context());
}

TEST(OwnedClassification, ARootAloneIsItsOwnParent) {
    const auto root = ownedRoot();
    const auto source = classify(root.recovery430->proposed, {root});
    ASSERT_TRUE(source);
    const auto digest = app::ownedDependencyDigest(root);
    EXPECT_EQ(source->rootID, root.id);
    EXPECT_EQ(source->parentID, root.id);
    EXPECT_EQ(source->parentDigest, digest);
    EXPECT_EQ(source->rootDigest, digest);
    EXPECT_EQ(source->ancestorDigests, (app::ledger::TextMap{{root.id.uuidString(), digest}}));
    EXPECT_EQ(source->bindingID, kNewBinding);
    EXPECT_EQ(source->expectedCredentialDigest, root.recovery430->proposed.localCredentialDigest());
}

TEST(OwnedClassification, AChainNamesItsLeafWithEveryAncestor) {
    const Family family;
    const auto source = classify(family.saved(), family.records);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->parentID, family.second.id);
    EXPECT_EQ(source->parentDigest, app::ownedDependencyDigest(family.second));
    EXPECT_EQ(source->ancestorDigests.size(), 3u);
    EXPECT_EQ(source->ancestorDigests.at(family.first.id.uuidString()), app::ownedDependencyDigest(family.first));
}

TEST(OwnedClassification, AnAccountNoRootServesIsNotOwned) {
    const Family family;
    auto unbound = family.saved();
    unbound.queueBindingID.reset();
    auto elsewhere = family.saved();
    elsewhere.queueBindingID = uuid(0x999);
    EXPECT_FALSE(classify(unbound, family.records));
    EXPECT_FALSE(classify(elsewhere, family.records));
}

TEST(OwnedClassification, AnUndispatchedSiblingNeitherForksNorBreaksTheAccounting) {
    Family family;
    family.records.push_back(undispatchedRotation(family.root, {&family.first}, 7));
    const auto source = classify(family.saved(), family.records);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->parentID, family.second.id);
}

TEST(OwnedClassification, ARevokedFamilyReadsBackOnlyWhenAllowed) {
    Family family;
    family.records[0].recovery430->localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 100};
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { classify(family.saved(), family.records); }),
              ErrorCase::desktopRefreshPending);
    // The revocation mark is outside the pinned digests: the chain still holds.
    const auto source = classify(family.saved(), family.records, {}, {}, {}, std::nullopt, true);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->parentID, family.second.id);
}

TEST(OwnedClassification, TheExcludedRotationEndsTheChainAboveIt) {
    Family family;
    const auto pending = preparedRotation(family.root, {&family.first, &family.second}, 3);
    family.records.push_back(pending);
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { classify(family.saved(), family.records); }),
              ErrorCase::desktopRefreshPending);
    const auto source = classify(family.saved(), family.records, {}, {}, {}, pending.id);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->parentID, family.second.id);
}

TEST(OwnedClassification, RefusesEveryFamilyThatIsNotWhole) {
    struct Case {
        const char* name;
        std::function<void(Family&, ClassificationSetup&, ZudoRerazAccount&, std::vector<ZudoRerazAccount>&,
                           std::vector<app::ZudoRerazDeletionIntent>&)>
            breakIt;
    };
    const std::vector<Case> cases{
        {"two roots for the binding",
         [](Family& f, auto&, auto&, auto&, auto&) { f.records.push_back(ownedRoot(uuid(0x150))); }},
        {"the root is not committed",
         [](Family& f, auto&, auto&, auto&, auto&) { f.records[0].phase = ZudoRerazPendingImport::Phase::verified; }},
        {"the root is cancelled", [](Family& f, auto&, auto&, auto&, auto&) { f.records[0].cancelled = true; }},
        {"the root's record was erased",
         [](Family& f, ClassificationSetup& s, auto&, auto&, auto&) { s.erasedImports.insert(f.root.id); }},
        {"the owned binding was erased",
         [](Family&, ClassificationSetup& s, auto&, auto&, auto&) { s.erasedBindings.insert(kNewBinding); }},
        {"the root belongs to another owner",
         [](Family& f, auto&, auto&, auto&, auto&) { f.records[0].recovery430->owner = "someone.else"; }},
        {"the account is handed to the desktop application",
         [](Family&, ClassificationSetup& s, ZudoRerazAccount& a, auto&, auto&) {
             s.delegatedSeats.insert(a.seatID());
         }},
        {"the account has a desktop ownership binding",
         [](Family&, auto&, ZudoRerazAccount& a, auto&, auto&) { a.desktopOwnershipBindingID = uuid(0x777); }},
        {"the grant verification flag differs",
         [](Family&, auto&, ZudoRerazAccount& a, auto&, auto&) { a.requiresGrantVerification.reset(); }},
        {"a deletion of the seat is recorded",
         [](Family&, auto&, auto&, auto&, std::vector<app::ZudoRerazDeletionIntent>& d) {
             d.push_back(deletionIntent(1));
         }},
        {"two live children of one parent",
         [](Family& f, auto&, auto&, auto&, auto&) { f.records.push_back(rotation(f.root, {&f.first}, 8)); }},
        {"a live member off the chain",
         [](Family& f, auto&, auto&, auto&, auto&) {
             f.records.push_back(preparedRotation(f.root, {&f.first, &f.second}, 9));
         }},
        {"a link whose refresh is not known to be the latest",
         [](Family& f, auto&, auto&, auto&, auto&) { f.records[1].recovery430->latestRefreshKnown = false; }},
        {"the root changed since its links pinned it",
         [](Family& f, auto&, auto&, auto&, auto&) {
             f.records[0].recovery430->referencedRecords[uuid(0x333).uuidString()] = std::string(64, 'c');
         }},
        {"the saved account is not the leaf's grant",
         [](Family&, auto&, ZudoRerazAccount& a, auto&, auto&) { a = withToken(a, "rt_elsewhere"); }},
        {"another record holds a family grant",
         [](Family& f, auto&, auto&, auto&, auto&) {
             auto other = firstGenerationImport(60);
             TestLogin login;
             login.userID = "user-other";
             other.candidate = withToken(login.account(), "rt_rotated_1");
             f.records.push_back(other);
         }},
        {"another saved seat holds a family grant",
         [](Family& f, auto&, auto&, std::vector<ZudoRerazAccount>& catalog, auto&) {
             TestLogin other;
             other.userID = "user-other";
             auto account = withToken(other.account(), "rt_rotated_1");
             catalog.push_back(account);
             (void)f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Family family;
        ClassificationSetup setup;
        auto account = family.saved();
        std::vector<ZudoRerazAccount> catalog{account};
        std::vector<app::ZudoRerazDeletionIntent> deletions;
        c.breakIt(family, setup, account, catalog, deletions);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { classify(account, family.records, setup, catalog, deletions); }),
                  ErrorCase::desktopRefreshPending);
    }
}

TEST(OwnedEligibility, AFreshGrantIsOwnedOnlyWhenNothingElseKnowsIt) {
    const auto previous = expectedAccount();
    const auto fresh = withToken(proposedAccount(), "rt_fresh_grant");
    auto sameToken = fresh;
    sameToken.refreshToken = previous.refreshToken;
    auto unbound = fresh;
    unbound.queueBindingID.reset();
    auto record = validRecoveryImport(Mode::refresh);
    record.candidate.refreshToken = fresh.refreshToken;
    auto savedAlias = expectedAccount();
    savedAlias.queueBindingID = fresh.queueBindingID;

    struct Case {
        const char* name;
        ZudoRerazAccount fresh;
        std::vector<ZudoRerazPendingImport> records;
        std::vector<ZudoRerazAccount> catalog;
        bool eligible;
    };
    const std::vector<Case> cases{
        {"nothing knows it", fresh, {}, {previous}, true},
        {"the previous refresh token", sameToken, {}, {previous}, false},
        {"no queue binding", unbound, {}, {previous}, false},
        {"a saved account shares its binding", fresh, {}, {savedAlias}, false},
        {"a record holds its token", fresh, {record}, {previous}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::freshOwnedOAuthIsEligible(c.fresh, previous, c.records, c.catalog), c.eligible);
    }
}

struct RetirementSetup {
    RetirementSetup() {
        auto record = validRecoveryImport(Mode::refresh);
        record.recovery430.reset();
        record.version = 3;
        app::ZudoRerazAuthorizationUpdate update;
        update.mode = std::string(app::ZudoRerazAuthorizationUpdate::kMode);
        update.stage = app::ZudoRerazAuthorizationUpdate::Stage::committed;
        update.next = account;
        update.source = updateSource();
        update.source.priorReplacement = storage::DesktopReplacementSnapshot{prior, {}, std::nullopt};
        record.authorizationUpdate = update;
        pending.emplace(record.id, record);
    }
    ZudoRerazAccount account = proposedAccount();
    storage::DesktopReplacementOperation prior{uuid(0x900), kNewBinding, "acct-7f3a", "user-91bc"};
    std::map<platform::Uuid, ZudoRerazPendingImport> pending;
    FakeDesktopBridge bridge;
};

TEST(RetirementReference, CountsOnlyARetirementTheSwitcherStillHolds) {
    using Snapshot = std::optional<storage::DesktopReplacementSnapshot>;
    struct Case {
        const char* name;
        bool recovery;
        std::optional<Snapshot> snapshot; // absent: the switcher read fails
        bool active;
    };
    const storage::DesktopReplacementOperation other{uuid(0x901), kNewBinding, "acct-7f3a", "user-91bc"};
    const RetirementSetup base;
    const std::vector<Case> cases{
        {"no switcher recovery", false, Snapshot{}, false},
        {"a recovery without a snapshot", true, Snapshot{}, true},
        {"a recovery of this retirement", true, Snapshot(storage::DesktopReplacementSnapshot{base.prior, {}, {}}),
         true},
        {"a recovery of another replacement", true, Snapshot(storage::DesktopReplacementSnapshot{other, {}, {}}),
         false},
        {"a switcher that cannot be read", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetirementSetup t;
        t.bridge.script.hasRecovery.returns(c.recovery);
        if (c.snapshot)
            t.bridge.script.replacementSnapshot.returns(*c.snapshot);
        else
            t.bridge.script.ensureExclusiveHostMutation.throws(
                storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy));
        EXPECT_EQ(app::hasActiveRetirementReference(t.account, t.pending, t.bridge), c.active);
    }
}

TEST(RetirementReference, IgnoresUpdatesOfOtherBindingsAndUnfinishedOnes) {
    for (const int variant : {0, 1}) {
        RetirementSetup t;
        t.bridge.script.hasRecovery.returns(true);
        auto& update = *t.pending.begin()->second.authorizationUpdate;
        if (variant == 0) update.stage = app::ZudoRerazAuthorizationUpdate::Stage::commitIntent;
        if (variant == 1) update.next.queueBindingID = uuid(0x555);
        EXPECT_FALSE(app::hasActiveRetirementReference(t.account, t.pending, t.bridge));
        EXPECT_TRUE(t.bridge.callLog().empty());
    }
}

struct GateSetup {
    explicit GateSetup(std::vector<ZudoRerazPendingImport> records) : records(std::move(records)) {}

    app::OwnedSourceReads reads() {
        return {
            .protectedPendingRecords = [this] { return records; },
            .validatedOwnedCatalog =
                [this](const auto&, const auto&) {
                    ++catalogReads;
                    return std::vector<ZudoRerazAccount>{};
                },
            .hasActiveRetirementReference = [this](const ZudoRerazAccount&) { return retiring; },
            .desktop = bridge,
            .importStore = importStore,
        };
    }
    std::optional<ZudoRerazLocalOwnedRefreshSource> source(const ZudoRerazAccount& account,
                                                           std::optional<platform::Uuid> excluding = {}) {
        return app::localOwnedRefreshSource(reads(), setup.context(), account, excluding, false, std::nullopt,
                                            std::nullopt);
    }

    std::vector<ZudoRerazPendingImport> records;
    ClassificationSetup setup;
    FakeDesktopBridge bridge;
    FaultyImportStore importStore;
    bool retiring = false;
    int catalogReads = 0;
};

// `count` records: the family of `root` and unrelated ordinary records.
std::vector<ZudoRerazPendingImport> ledgerOf(const ZudoRerazPendingImport& root, std::size_t count) {
    std::vector<ZudoRerazPendingImport> records{root};
    for (std::size_t index = 1; index < count; ++index) {
        auto other = firstGenerationImport(static_cast<int>(index));
        TestLogin login;
        login.userID = "user-" + std::to_string(index);
        login.refreshToken = "rt_other_" + std::to_string(index);
        other.candidate = login.account();
        records.push_back(other);
    }
    return records;
}

TEST(OwnedSourceGate, AnAccountNoRootServesReadsNothingMore) {
    GateSetup t({ownedRoot()});
    auto account = expectedAccount();
    EXPECT_FALSE(t.source(account));
    EXPECT_EQ(t.catalogReads, 0);
    EXPECT_TRUE(t.bridge.callLog().empty());
}

TEST(OwnedSourceGate, RefusesWhileSomethingIsInFlightOrTheLedgerIsFull) {
    const auto root = ownedRoot();
    const auto account = root.recovery430->proposed;
    {
        GateSetup t({root});
        t.retiring = true;
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.source(account); }), ErrorCase::desktopRefreshPending);
    }
    {
        GateSetup t({root});
        t.bridge.script.hasRecovery.returns(true);
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.source(account); }), ErrorCase::desktopRefreshPending);
    }
    {
        GateSetup t({root});
        t.bridge.script.ensureExclusiveHostMutation.throws(
            storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy));
        EXPECT_EQ(caseOf<storage::DesktopSwitchError>([&] { t.source(account); }),
                  storage::DesktopSwitchError::Case::busy);
    }
    {
        GateSetup t(ledgerOf(root, 129));
        EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.source(account); }), ErrorCase::secureStorage);
    }
}

TEST(OwnedSourceGate, AFullLedgerClassifiesOnlyWithAnExclusion) {
    const auto root = ownedRoot();
    const auto account = root.recovery430->proposed;
    GateSetup t(ledgerOf(root, 127));
    auto pending = preparedRotation(root, {}, 1);
    t.records.push_back(pending);
    EXPECT_EQ(caseOf<app::ZudoRerazError>([&] { t.source(account); }), ErrorCase::desktopRefreshPending);
    const auto source = t.source(account, pending.id);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->parentID, root.id);
}

} // namespace
} // namespace tessory::testing::owned
