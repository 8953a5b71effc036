// Cached failures of the command line's login: their key, their dependencies,
// the choice of a redundant duplicate, and the 300-second retry gate.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazCachedFailureKey;
using app::ZudoRerazCachedFailurePolicy;
using app::ZudoRerazCachedFailureRetryGate;

// A cached import that failed before anything was sent, prepared at `preparedAt`.
ZudoRerazPendingImport cachedFailure(int number, double preparedAt = kPreparedAt) {
    auto pending = validRecoveryImport(Mode::cachedCLIImport);
    pending.id = uuid(0xa00 + number);
    pending.cancelled = true;
    pending.received = pending.candidate;
    auto& recovery = *pending.recovery430;
    recovery.operation.id = pending.id;
    recovery.cachedCLISource->operationID = pending.id;
    recovery.stage = Stage::revoked;
    recovery.preparedAt = platform::SwiftDate{preparedAt};
    return pending;
}

ZudoRerazCachedFailureKey expectedKey() {
    return {kOwner, kOwner, kNamespace, proposedAccount().localCredentialDigest()};
}

struct KeyCase {
    const char* name;
    std::function<void(ZudoRerazPendingImport&)> edit;
    bool hasKey;
};

std::ostream& operator<<(std::ostream& stream, const KeyCase& row) { return stream << row.name; }

const KeyCase kKeyCases[] = {
    {"cached failure", [](auto&) {}, true},
    {"not cancelled", [](auto& p) { p.cancelled = false; }, false},
    {"nothing received", [](auto& p) { p.received.reset(); }, false},
    {"past preparation", [](auto& p) { p.phase = ZudoRerazPendingImport::Phase::requestUnknown; }, false},
    {"an outcome flag", [](auto& p) { p.duplicateSession = true; }, false},
    {"a correlation", [](auto& p) { p.correlationPending = false; }, false},
    {"recovery not revoked", [](auto& p) { p.recovery430->stage = Stage::prepared; }, false},
    {"recovery channel not the owner",
     [](auto& p) { p.recovery430->channel = p.recovery430->cachedCLISource->channel = "tessory.mac"; }, false},
    {"recovery committed at some time", [](auto& p) { p.recovery430->committedAt = platform::SwiftDate{kPreparedAt}; },
     false},
    {"a returned field", [](auto& p) { p.recovery430->returnedFields = {"id_token"}; }, false},
    {"candidate bound elsewhere", [](auto& p) { p.candidate.queueBindingID = kOldBinding; }, false},
    {"received another account state", [](auto& p) { p.received->name = "Other"; }, false},
    {"not supported", [](auto& p) { p.recovery430->cachedCLISource->email = "Ada@example.com"; }, false},
};

class CachedFailureKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CachedFailureKey, IsGivenOnlyForAnUntouchedFailure) {
    auto pending = cachedFailure(1);
    GetParam().edit(pending);
    const auto key = ZudoRerazCachedFailurePolicy::key(pending, kOwner, kNamespace);
    EXPECT_EQ(key.has_value(), GetParam().hasKey);
    if (key) {
        EXPECT_EQ(*key, expectedKey());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, CachedFailureKey, ::testing::ValuesIn(kKeyCases));

TEST(CachedFailureKeyOwner, BelongsToTheAskingOwnerAndNamespace) {
    const auto pending = cachedFailure(1);
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::key(pending, "tessory.mac", kNamespace));
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::key(pending, kOwner, "other"));
}

TEST(CachedFailureDependencies, DigestMapIsBoundedAndUnique) {
    std::vector<ZudoRerazPendingImport> records;
    for (int i = 0; i < 128; ++i) records.push_back(firstGenerationImport(i));
    const auto map = ZudoRerazCachedFailurePolicy::dependencyDigestMap(records);
    EXPECT_EQ(map.size(), 128u);
    EXPECT_EQ(map.at(records[5].id), records[5].digest());

    records.push_back(firstGenerationImport(128));
    auto error =
        errorOf<app::ZudoRerazError>([&] { (void)ZudoRerazCachedFailurePolicy::dependencyDigestMap(records); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), app::ZudoRerazErrorCase::secureStorage);

    const std::vector<ZudoRerazPendingImport> twice{firstGenerationImport(1), firstGenerationImport(1)};
    error = errorOf<app::ZudoRerazError>([&] { (void)ZudoRerazCachedFailurePolicy::dependencyDigestMap(twice); });
    ASSERT_TRUE(error);
}

TEST(CachedFailureDependencies, MatchWhileEveryReferenceIsUnchanged) {
    auto failure = cachedFailure(1);
    const auto other = firstGenerationImport(1);
    const auto map = ZudoRerazCachedFailurePolicy::dependencyDigestMap({failure, other});
    EXPECT_TRUE(ZudoRerazCachedFailurePolicy::dependenciesMatch(failure, map));
    failure.recovery430->referencedRecords[other.id.lowercaseString()] = other.digest();
    EXPECT_TRUE(ZudoRerazCachedFailurePolicy::dependenciesMatch(failure, map));
    failure.recovery430->referencedRecords[other.id.lowercaseString()] = std::string(64, '0');
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::dependenciesMatch(failure, map));
    failure.recovery430->referencedRecords = {{"record", other.digest()}};
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::dependenciesMatch(failure, map));
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::dependenciesMatch(other, map)) << "no recovery, no match";
}

TEST(CachedFailureReferences, FindEveryKindOfReference) {
    const auto target = firstGenerationImport(1);
    EXPECT_TRUE(ZudoRerazCachedFailurePolicy::containsReference({{target.id.lowercaseString(), ""}}, target.id));
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::containsReference({{"x", ""}}, target.id));

    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::isReferenced(target, {target}));
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::isReferenced(target, {}));

    std::vector<std::function<void(ZudoRerazPendingImport&)>> references = {
        [&](auto& r) { r.correlationUpdateIDs = std::vector{target.id}; },
        [&](auto& r) {
            r.authorizationUpdate = app::ZudoRerazAuthorizationUpdate{};
            r.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::commitIntent;
        },
        [&](auto& r) {
            r.authorizationUpdate = app::ZudoRerazAuthorizationUpdate{};
            r.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::aborted;
            r.authorizationUpdate->settledBy = target.id;
        },
        [&](auto& r) {
            r = validRecoveryImport(Mode::hostSync);
            r.recovery430->source->priorReplacement =
                storage::DesktopReplacementSnapshot{{target.id, kNewBinding, "a", "u"}, {}, std::nullopt};
        },
        [&](auto& r) {
            r = validRecoveryImport(Mode::localOwnedRefresh);
            r.recovery430->localOwnedRefreshSource->ancestorDigests[target.id.uuidString()] = "";
        },
    };
    for (std::size_t i = 0; i < references.size(); ++i) {
        auto other = firstGenerationImport(2);
        references[i](other);
        EXPECT_TRUE(ZudoRerazCachedFailurePolicy::isReferenced(target, {target, other})) << "reference " << i;
    }
    auto committed = firstGenerationImport(2);
    committed.authorizationUpdate = app::ZudoRerazAuthorizationUpdate{};
    committed.authorizationUpdate->stage = app::ZudoRerazAuthorizationUpdate::Stage::committed;
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::isReferenced(target, {target, committed}));
}

std::set<platform::Uuid> idsOf(const std::vector<ZudoRerazPendingImport>& records) {
    std::set<platform::Uuid> ids;
    for (const auto& record : records) ids.insert(record.id);
    return ids;
}

TEST(CachedFailureDuplicates, RemoveTheNewestAndKeepTheOldest) {
    std::vector<ZudoRerazPendingImport> records{cachedFailure(1, kPreparedAt), cachedFailure(2, kPreparedAt + 10),
                                                cachedFailure(3, kPreparedAt + 20)};
    auto leaf = ZudoRerazCachedFailurePolicy::duplicateLeaf(records, idsOf(records), kOwner, kNamespace);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->removed.id, records[2].id);
    EXPECT_EQ(leaf->witness.id, records[0].id);

    records.pop_back();
    leaf = ZudoRerazCachedFailurePolicy::duplicateLeaf(records, idsOf(records), kOwner, kNamespace);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->removed.id, records[1].id);

    records.pop_back();
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::duplicateLeaf(records, idsOf(records), kOwner, kNamespace));
}

TEST(CachedFailureDuplicates, EqualTimesAreOrderedByIdentifierText) {
    const std::vector<ZudoRerazPendingImport> records{cachedFailure(2), cachedFailure(1)};
    const auto leaf = ZudoRerazCachedFailurePolicy::duplicateLeaf(records, idsOf(records), kOwner, kNamespace);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->removed.id, uuid(0xa02));
    EXPECT_EQ(leaf->witness.id, uuid(0xa01));
}

TEST(CachedFailureDuplicates, NeverRemoveAReferencedRecord) {
    auto older = cachedFailure(1, kPreparedAt);
    auto newer = cachedFailure(2, kPreparedAt + 10);
    auto other = firstGenerationImport(1);
    other.correlationUpdateIDs = std::vector{newer.id};
    const std::vector<ZudoRerazPendingImport> records{older, newer, other};
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::duplicateLeaf(records, idsOf(records), kOwner, kNamespace));

    const std::vector<ZudoRerazPendingImport> ineligible{older, newer};
    EXPECT_FALSE(ZudoRerazCachedFailurePolicy::duplicateLeaf(ineligible, {older.id}, kOwner, kNamespace));
}

TEST(CachedFailureRetryGate, HoldsRetriesBackForThreeHundredSecondsOfUptime) {
    ZudoRerazCachedFailureRetryGate gate;
    const auto key = expectedKey();
    EXPECT_FALSE(gate.permits(key, true, 1000));
    EXPECT_EQ(gate.deadlines().at(key), 1300);
    EXPECT_FALSE(gate.permits(key, true, 1299.9));
    EXPECT_TRUE(gate.permits(key, true, 1300));
    gate.recordFailure(key, 1400);
    EXPECT_EQ(gate.deadlines().at(key), 1700);
    gate.recordFailure(key, 100);
    EXPECT_EQ(gate.deadlines().at(key), 1700) << "a deadline never moves earlier";
}

TEST(CachedFailureRetryGate, RefusesUptimesThatAreNoFiniteNonNegativeNumber) {
    ZudoRerazCachedFailureRetryGate gate;
    const auto key = expectedKey();
    EXPECT_TRUE(gate.permits(key, false, 5));
    EXPECT_TRUE(gate.deadlines().empty());
    for (const double uptime :
         {std::numeric_limits<double>::quiet_NaN(), -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(gate.permits(key, false, uptime)) << uptime;
        EXPECT_FALSE(gate.permits(key, true, uptime)) << uptime;
        gate.recordFailure(key, uptime);
    }
    EXPECT_TRUE(gate.deadlines().empty());
    EXPECT_FALSE(gate.permits(key, true, -0.0));
    EXPECT_EQ(gate.deadlines().at(key), 300);
}

} // namespace
} // namespace tessory::testing::ledger
