#pragma once
// How the account controller groups the accounts a ledger record names, and
// the digests that pin records across a multi-step operation. Pure functions
// of their arguments: they read no controller state, change nothing and may
// be called from any thread.
//
// Guarantees: the digests are 64 lower-case hexadecimal digits of the
// canonical bytes (ZudoRerazProtectedValue), so they only change when a byte
// of the pinned records changes; the grouping and alias rules never throw.
// Errors of the canonical writer pass through the two digests unchanged.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginCandidate.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// The accounts a record names, in this order: its candidate, its received
// account, an authorization update's old, expected-current and next accounts
// followed by each qualification's candidate and received account, and a
// recovery's expected and proposed accounts. Duplicates are kept.
std::vector<ZudoRerazAccount> primaryGroups(const ZudoRerazPendingImport& record);

// The primary groups followed by the host account a recovery retained.
std::vector<ZudoRerazAccount> ownedGroups(const ZudoRerazPendingImport& record);

// Whether two snapshots stand for the same grant: a shared queue binding, a
// desktop ownership binding that is the other's queue or ownership binding, or
// byte-equal refresh tokens. Symmetric; the identifiers do not enter.
bool ownedAlias(const ZudoRerazAccount& a, const ZudoRerazAccount& b) noexcept;

// The digest of the record, with the revocation date of an owned rebind left
// out so that revoking an owned root leaves what its dependants pinned intact.
std::string ownedDependencyDigest(const ZudoRerazPendingImport& record);

// The digest of the records sorted by identifier text, without the record
// named by `excluding`. Independent of the order the records were loaded in.
std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>& records,
                              const std::optional<platform::Uuid>& excluding);

// The seat a login candidate belongs to: the seat rule of a saved account over
// its user and account identifiers; the generation does not enter.
std::string candidateSeatID(const storage::DesktopLoginCandidate& candidate);

} // namespace tessory::app
