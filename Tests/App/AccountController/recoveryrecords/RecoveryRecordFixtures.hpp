#pragma once
// Ledger records for the recovery-record tests: a controller identity, an
// owned root whose family may hang refresh records below it, each refresh
// record pinning its ancestors as the controller pins them, and the ledger
// write scope over any import store.

#include "AccountController/recoveryrecords/LedgerRecordWrites.hpp"
#include "AccountController/recoveryrecords/ProtectedRecords.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include <map>
#include <vector>

namespace tessory::testing::recoveryrecords {

using namespace ledger;
using app::ZudoRerazPendingImport;
using Phase = ZudoRerazPendingImport::Phase;

// Any record's digest serves as its dependency digest here.
inline std::string recordDigest(const ZudoRerazPendingImport& record) { return record.digest(); }

inline app::OwnedGraphIdentity graphIdentity() { return {kOwner, kNamespace, recordDigest}; }

inline void reprove(app::ZudoRerazRecovery430& recovery, const platform::Uuid& id) {
    auto proof = accessProof(recovery);
    proof.operationID = id;
    recovery.accessVerified = proof;
}

// A committed owned rebind of the seat with a confirmed local root.
inline ZudoRerazPendingImport ownedRoot(int number) {
    auto record = validRecoveryImport(Mode::localOAuthOwnedRebind);
    const auto id = uuid(0xA00 + number);
    record.id = id;
    auto& recovery = *record.recovery430;
    recovery.operation.id = id;
    recovery.localSource->operationID = id;
    recovery.ownedOAuthOrigin->operationID = id;
    recovery.queueRebind->confirmed = true;
    recovery.stage = Stage::committed;
    record.phase = Phase::committed;
    reprove(recovery, id);
    return record;
}

// A refresh record below `parent` in the family of `root`, pinning the given
// ancestors (parent up to root). Committed when `committed`, else prepared
// with proposed == expected (nothing sent yet).
inline ZudoRerazPendingImport ownedRefresh(int number, const ZudoRerazPendingImport& root,
                                           const ZudoRerazPendingImport& parent, const app::ledger::TextMap& ancestors,
                                           bool committed) {
    auto record = validRecoveryImport(Mode::localOwnedRefresh);
    const auto id = uuid(0xB00 + number);
    record.id = id;
    auto& recovery = *record.recovery430;
    recovery.operation.id = id;
    recovery.expected = parent.recovery430->proposed;
    record.candidate = recovery.expected;
    recovery.proposed = recovery.expected;
    if (committed) {
        TestLogin login;
        login.refreshToken = "rt_rotation_" + std::to_string(number);
        auto rotated = login.account();
        rotated.plan = recovery.expected.plan;
        rotated.queueBindingID = recovery.expected.queueBindingID;
        rotated.requiresGrantVerification = recovery.expected.requiresGrantVerification;
        rotated.sourceLastRefreshAt = recovery.expected.sourceLastRefreshAt;
        recovery.proposed = rotated;
    }
    auto& source = *recovery.localOwnedRefreshSource;
    source.rootID = root.id;
    source.rootDigest = recordDigest(root);
    source.parentID = parent.id;
    source.parentDigest = recordDigest(parent);
    source.expectedCredentialDigest = recovery.expected.localCredentialDigest();
    source.ancestorDigests = ancestors;
    recovery.referencedRecords = ancestors;
    if (committed) {
        recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
        recovery.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
        recovery.returnedFields = {"access_token", "refresh_token"};
        recovery.latestRefreshKnown = true;
        recovery.stage = Stage::committed;
        record.phase = Phase::committed;
        reprove(recovery, id);
    }
    return record;
}

// A root and a chain of `length` committed refresh records below it, then one
// prepared refresh record as the leaf, in that order.
inline std::vector<ZudoRerazPendingImport> ownedFamily(int length) {
    std::vector<ZudoRerazPendingImport> family{ownedRoot(1)};
    app::ledger::TextMap ancestors{{family[0].id.uuidString(), recordDigest(family[0])}};
    for (int number = 1; number <= length + 1; ++number) {
        auto child = ownedRefresh(number, family[0], family.back(), ancestors, number <= length);
        ancestors.emplace(child.id.uuidString(), recordDigest(child));
        family.push_back(std::move(child));
    }
    return family;
}

// Memory mirrors of a record list, as the controller keeps them.
inline std::map<platform::Uuid, ZudoRerazPendingImport>
byIdentifier(const std::vector<ZudoRerazPendingImport>& records) {
    std::map<platform::Uuid, ZudoRerazPendingImport> mirror;
    for (const auto& record : records) mirror.emplace(record.id, record);
    return mirror;
}

// The ledger write scope over one store and one set of fields.
struct LedgerWriteFixture {
    explicit LedgerWriteFixture(app::ZudoRerazImportStoring& store) : store(store) {}

    app::LedgerWriteScope scope() {
        return {store, ledger, maintenanceNeeded, kOwner, kNamespace, [](const ZudoRerazPendingImport& record) {
                    std::vector<ZudoRerazAccount> groups{record.candidate};
                    if (record.received) groups.push_back(*record.received);
                    if (record.recovery430) {
                        groups.push_back(record.recovery430->expected);
                        groups.push_back(record.recovery430->proposed);
                    }
                    return groups;
                }};
    }

    app::ZudoRerazImportStoring& store;
    app::ImportLedgerFields ledger;
    bool maintenanceNeeded = false;
};

} // namespace tessory::testing::recoveryrecords
