#pragma once
// Owned refresh families for the tests: a committed owned root whose
// proposed account is the saved account it serves, and committed rotations
// chained below it, each spending its parent's credential. Every record
// validates, so a test breaks exactly the rule it is about.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/ownedrefresh/OwnedRefreshClassification.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessory::testing::owned {

using namespace ledger;
using app::ZudoRerazLocalOwnedRefreshSource;

inline ZudoRerazAccount withToken(ZudoRerazAccount account, const std::string& refreshToken) {
    TestLogin login;
    login.refreshToken = refreshToken;
    const auto fresh = login.account();
    account.refreshToken = fresh.refreshToken;
    account.accessToken = fresh.accessToken;
    account.idToken = fresh.idToken;
    return account;
}

inline void commit(ZudoRerazPendingImport& record) {
    auto& recovery = *record.recovery430;
    recovery.stage = Stage::committed;
    record.phase = ZudoRerazPendingImport::Phase::committed;
    auto proof = accessProof(recovery);
    proof.operationID = record.id;
    recovery.accessVerified = proof;
}

// The committed owned root of the binding kNewBinding, made with `id`.
// `replacedToken` and `replacedBinding`, when given, make the account the
// rebind replaced one of its own (no alias with the other roots made here).
inline ZudoRerazPendingImport ownedRoot(platform::Uuid id = kOperation, platform::Uuid binding = kNewBinding,
                                        const std::string& token = "rt_owned_root",
                                        const std::string& replacedToken = "",
                                        std::optional<platform::Uuid> replacedBinding = std::nullopt) {
    auto record = validRecoveryImport(Mode::localOAuthOwnedRebind);
    auto& recovery = *record.recovery430;
    if (!replacedToken.empty()) recovery.expected = withToken(recovery.expected, replacedToken);
    if (replacedBinding) recovery.expected.queueBindingID = replacedBinding;
    record.candidate = recovery.expected;
    record.id = id;
    recovery.operation.id = id;
    recovery.operation.targetBindingID = binding;
    recovery.localSource->operationID = id;
    recovery.proposed = withToken(recovery.proposed, token);
    recovery.proposed.queueBindingID = binding;
    recovery.queueRebind = queueRebind(recovery.expected, recovery.proposed);
    recovery.queueRebind->confirmed = true;
    recovery.ownedOAuthOrigin = app::ZudoRerazOwnedOAuthOrigin{std::string(app::ZudoRerazOwnedOAuthOrigin::kContract),
                                                               id, recovery.proposed.localCredentialDigest()};
    commit(record);
    return record;
}

// A rotation below `parent` in the family of `root`, prepared (nothing sent yet).
inline ZudoRerazPendingImport preparedRotation(const ZudoRerazPendingImport& root,
                                               const std::vector<const ZudoRerazPendingImport*>& chain, int number) {
    const auto& parent = chain.empty() ? root : *chain.back();
    auto record = validRecoveryImport(Mode::localOwnedRefresh);
    auto& recovery = *record.recovery430;
    record.id = uuid(0x400 + number);
    recovery.operation = {record.id, root.recovery430->operation.targetBindingID,
                          parent.recovery430->proposed.accountID, parent.recovery430->proposed.userID};
    recovery.expected = parent.recovery430->proposed;
    recovery.proposed = recovery.expected;
    record.candidate = recovery.expected;

    ZudoRerazLocalOwnedRefreshSource source;
    source.owner = kOwner;
    source.channel = kOwner;
    source.namespace_ = kNamespace;
    source.rootID = root.id;
    source.rootDigest = app::ownedDependencyDigest(root);
    source.parentID = parent.id;
    source.parentDigest = app::ownedDependencyDigest(parent);
    source.bindingID = root.recovery430->operation.targetBindingID;
    source.expectedCredentialDigest = recovery.expected.localCredentialDigest();
    source.ancestorDigests = {{root.id.uuidString(), source.rootDigest}};
    for (const auto* link : chain) source.ancestorDigests[link->id.uuidString()] = app::ownedDependencyDigest(*link);
    recovery.localOwnedRefreshSource = source;
    recovery.referencedRecords = source.ancestorDigests;
    return record;
}

// The same rotation, committed with the rotated grant.
inline ZudoRerazPendingImport rotation(const ZudoRerazPendingImport& root,
                                       const std::vector<const ZudoRerazPendingImport*>& chain, int number) {
    auto record = preparedRotation(root, chain, number);
    auto& recovery = *record.recovery430;
    recovery.proposed = withToken(recovery.expected, "rt_rotated_" + std::to_string(number));
    record.received = recovery.proposed;
    recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
    recovery.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
    recovery.latestRefreshKnown = true;
    recovery.returnedFields = {"access_token", "refresh_token"};
    commit(record);
    return record;
}

// Withdrawn before anything was sent: no link of the chain.
inline ZudoRerazPendingImport undispatchedRotation(const ZudoRerazPendingImport& root,
                                                   const std::vector<const ZudoRerazPendingImport*>& chain,
                                                   int number) {
    auto record = preparedRotation(root, chain, number);
    record.recovery430->stage = Stage::revoked;
    return record;
}

// The case of the error of type E that `operation` throws, or nothing.
template <class E, class Operation>
auto caseOf(Operation&& operation) -> std::optional<decltype(std::declval<const E&>().errorCase())> {
    try {
        operation();
    } catch (const E& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// The context every family here was made under.
struct ClassificationSetup {
    std::set<platform::Uuid> erasedImports;
    std::set<platform::Uuid> erasedBindings;
    std::set<std::string> delegatedSeats;

    app::OwnedClassificationContext context() const {
        return {kOwner, kNamespace, erasedImports, erasedBindings,
                [this](const ZudoRerazAccount& account) { return delegatedSeats.contains(account.seatID()); }};
    }
};

} // namespace tessory::testing::owned
