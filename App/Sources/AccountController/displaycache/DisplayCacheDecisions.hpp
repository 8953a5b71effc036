#pragma once
// The decisions about cached card facts, as free functions over the values
// the controller holds: which stored entries are restored, which snapshot
// still belongs to an account, which snapshots are written back, the facts an
// account shows before anything was read, and whether a command-line display
// catalog accepted earlier still agrees with the saved accounts.
//
// A seat without an entry in the seat epochs counts as epoch 0 everywhere.
// Whether cached facts are plausible enough to show is the caller's rule,
// passed in as `CachedFactsCheck`; these functions only take its answer.
//
// Pure: no clock, no defaults, no file; the context's references must outlive
// the call. Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DisplayCacheRecords.hpp"

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

using SavedAccountsBySeat = std::map<std::string, ZudoRerazAccount>;
using SeatEpochs = std::map<std::string, std::uint64_t>;
using DisplaySnapshotsBySeat = std::map<std::string, DisplaySnapshot>;
using CachedFactsCheck = std::function<bool(const boundary::CodexAccountFacts&)>;

// What the decisions read of the controller, by reference.
struct DisplayCacheContext {
    // The account namespace now in force.
    const std::string& currentNamespace;
    const SavedAccountsBySeat& accounts;
    const SeatEpochs& accountEpochs;
    const std::map<std::string, WithheldQuotaBinding>& withheldQuotaBindings;
    const std::set<platform::Uuid>& erasedBindingIDs;
};

// The seat's epoch; 0 when it has none.
std::uint64_t seatEpoch(const SeatEpochs& epochs, const std::string& seatID);

// The snapshots a stored record restores, entry by entry in stored order. The
// first entry of a seat claims it even when a later check drops it. An entry
// is dropped without a binding, in another namespace, for a seat that is not
// saved or whose account has another binding, with facts `valid` refuses, or
// while the seat's quota is withheld for its namespace, binding and current
// epoch. A kept entry takes the current namespace and the seat's current
// epoch (the stored epoch is not compared), and its quota is marked stale;
// schema 1 facts lose their name, e-mail address and profile time first.
DisplaySnapshotsBySeat restoredDisplaySnapshots(const DisplayCache& stored, const DisplayCacheContext& context,
                                                const CachedFactsCheck& valid);

// The account's snapshot when it is still current: same namespace, same
// binding (two absent bindings are equal) and the seat's current epoch.
std::optional<DisplaySnapshot> matchingDisplaySnapshot(const DisplaySnapshotsBySeat& snapshots,
                                                       const ZudoRerazAccount& account,
                                                       const DisplayCacheContext& context);

// The seat's membership observation when it still belongs to the account:
// same namespace, same binding (two absent bindings are equal), the seat's
// current epoch, and a binding that was not erased.
std::optional<MembershipObservation>
matchingMembershipObservation(const std::map<std::string, MembershipObservation>& observations,
                              const ZudoRerazAccount& account, const DisplayCacheContext& context);

// The entries a write stores: snapshots with a binding, of a saved seat, still
// current for that account and with facts `valid` accepts, as they are held,
// ordered by seat and cut to DisplayCache::kMaximumEntries.
std::vector<DisplaySnapshot> displayCacheEntriesToWrite(const DisplaySnapshotsBySeat& snapshots,
                                                        const DisplayCacheContext& context,
                                                        const CachedFactsCheck& valid);

// The facts a saved account shows from itself alone: its seat, its plan, and
// the profile name of its identity token when that token belongs to the
// account's workspace and user.
boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account);

// Whether an accepted command-line display catalog (accounts and epochs by
// seat, and the seat it matched) still agrees with the saved accounts. Without
// a matched seat every catalog seat is tested and the counts must be equal;
// with one only that seat is, and the catalog must hold it. A seat agrees when
// it is saved, its epochs are equal, its binding was not erased, and the two
// accounts share identifiers, binding, tokens, provenance and login owner.
bool displayCatalogMatches(const SavedAccountsBySeat& catalog, const SeatEpochs& epochs,
                           const std::optional<std::string>& matchedSeatID, const DisplayCacheContext& context);

} // namespace tessory::app
