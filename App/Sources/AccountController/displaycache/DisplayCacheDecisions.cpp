/*
 * Ties cached card facts to the saved accounts by comparing namespace, binding and seat epoch, so
 * that facts are used only for the login they belong to. restoredDisplaySnapshots stamps stored
 * entries with the current epoch, matchingDisplaySnapshot later compares that stamp, and
 * displayCacheEntriesToWrite passes its snapshots through the same match before they are stored.
 * displayCatalogMatches is stricter and compares the tokens as well. The functions read the shared
 * context and leave it unchanged.
 */
#include "AccountController/displaycache/DisplayCacheDecisions.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

// The epoch compared is the seat's current one, not the one in the entry. A withholding recorded
// at epoch 2 therefore stops counting once the seat is at epoch 3.
bool quotaWithheld(const DisplaySnapshot& entry, const std::string& seatID, const DisplayCacheContext& context) {
    const auto withheld = context.withheldQuotaBindings.find(seatID);
    if (withheld == context.withheldQuotaBindings.end()) return false;
    return withheld->second.namespace_ == entry.namespace_ && withheld->second.bindingID == entry.bindingID &&
        withheld->second.epoch == seatEpoch(context.accountEpochs, seatID);
}

// Tokens are part of the comparison, so a token replaced on one side alone breaks the match even
// when all identifiers agree. The plan is not compared, so a change of plan alone does not.
bool sameLogin(const ZudoRerazAccount& saved, const ZudoRerazAccount& catalog) {
    return saved.accountID == catalog.accountID && saved.userID == catalog.userID &&
        saved.queueBindingID == catalog.queueBindingID && saved.accessToken == catalog.accessToken &&
        saved.refreshToken == catalog.refreshToken && saved.idToken == catalog.idToken &&
        saved.oauthProvenance == catalog.oauthProvenance && saved.loginOwnerID == catalog.loginOwnerID;
}

bool catalogSeatMatches(const std::string& seatID, const ZudoRerazAccount& catalogAccount, const SeatEpochs& epochs,
                        const DisplayCacheContext& context) {
    const auto saved = context.accounts.find(seatID);
    if (saved == context.accounts.end()) return false;
    // A seat missing from both epoch maps compares 0 with 0 and passes; one at epoch 1 here and
    // missing there fails.
    if (seatEpoch(context.accountEpochs, seatID) != seatEpoch(epochs, seatID)) return false;
    // An erased binding fails the seat even when both copies of the account still carry it, which
    // sameLogin alone would accept.
    if (saved->second.queueBindingID && context.erasedBindingIDs.contains(*saved->second.queueBindingID)) {
        return false;
    }
    return sameLogin(saved->second, catalogAccount);
}

} // namespace

std::uint64_t seatEpoch(const SeatEpochs& epochs, const std::string& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

DisplaySnapshotsBySeat restoredDisplaySnapshots(const DisplayCache& stored, const DisplayCacheContext& context,
                                                const CachedFactsCheck& valid) {
    DisplaySnapshotsBySeat restored;
    std::set<std::string> seen;
    for (const DisplaySnapshot& entry : stored.entries) {
        // The legacy identity is removed before `valid` is asked, so a legacy entry is judged
        // without its profile time and has to pass on what remains.
        boundary::CodexAccountFacts facts =
            stored.schema == DisplayCache::kLegacySchema ? entry.facts.discardingLegacyIdentity() : entry.facts;
        // This has to be a copy: `facts` is moved from at the end of the loop body, where the seat
        // still serves as map key and for the epoch lookup.
        const std::string seatID = facts.id;
        // The seat is claimed before the other checks. Moved below them, this line would let a
        // second entry stand in for a first one that was dropped.
        if (!seen.insert(seatID).second) continue;
        // Two absent bindings compare equal, so without this test an unbound entry would pass the
        // binding check below for an account that has no binding either.
        if (!entry.bindingID) continue;
        if (entry.namespace_ != context.currentNamespace) continue;
        const auto account = context.accounts.find(seatID);
        if (account == context.accounts.end()) continue;
        if (account->second.queueBindingID != entry.bindingID) continue;
        if (!valid(facts)) continue;
        if (quotaWithheld(entry, seatID, context)) continue;
        facts.quotaIsStale = true;
        // Stamping the current epoch lets matchingDisplaySnapshot accept the entry afterwards. An
        // entry stored at epoch 4 for a seat now at 0 is kept with epoch 0; with the 4 it would
        // never match.
        restored[seatID] = DisplaySnapshot{context.currentNamespace, entry.bindingID,
                                           seatEpoch(context.accountEpochs, seatID), std::move(facts)};
    }
    return restored;
}

std::optional<DisplaySnapshot> matchingDisplaySnapshot(const DisplaySnapshotsBySeat& snapshots,
                                                       const ZudoRerazAccount& account,
                                                       const DisplayCacheContext& context) {
    const std::string seatID = account.seatID();
    const auto found = snapshots.find(seatID);
    if (found == snapshots.end()) return std::nullopt;
    const DisplaySnapshot& snapshot = found->second;
    if (snapshot.namespace_ != context.currentNamespace) return std::nullopt;
    if (snapshot.bindingID != account.queueBindingID) return std::nullopt;
    if (snapshot.epoch != seatEpoch(context.accountEpochs, seatID)) return std::nullopt;
    return snapshot;
}

std::optional<MembershipObservation>
matchingMembershipObservation(const std::map<std::string, MembershipObservation>& observations,
                              const ZudoRerazAccount& account, const DisplayCacheContext& context) {
    const std::string seatID = account.seatID();
    const auto found = observations.find(seatID);
    if (found == observations.end()) return std::nullopt;
    const MembershipObservation& observation = found->second;
    if (observation.namespace_ != context.currentNamespace) return std::nullopt;
    if (observation.bindingID != account.queueBindingID) return std::nullopt;
    if (observation.epoch != seatEpoch(context.accountEpochs, seatID)) return std::nullopt;
    // Equal bindings are not enough here, because the account itself may still carry an erased
    // one. An absent binding has nothing to look up and skips the test.
    if (observation.bindingID && context.erasedBindingIDs.contains(*observation.bindingID)) return std::nullopt;
    return observation;
}

std::vector<DisplaySnapshot> displayCacheEntriesToWrite(const DisplaySnapshotsBySeat& snapshots,
                                                        const DisplayCacheContext& context,
                                                        const CachedFactsCheck& valid) {
    std::vector<DisplaySnapshot> entries;
    for (const auto& [seatID, snapshot] : snapshots) {
        // matchingDisplaySnapshot treats two absent bindings as a match, so unbound snapshots have
        // to be dropped here. A restore would skip them anyway.
        if (!snapshot.bindingID) continue;
        const auto account = context.accounts.find(snapshot.facts.id);
        if (account == context.accounts.end()) continue;
        if (!matchingDisplaySnapshot(snapshots, account->second, context)) continue;
        if (!valid(snapshot.facts)) continue;
        entries.push_back(snapshot);
    }
    // Sorting comes before the cut, so a set that is too large keeps the entries with the lowest
    // seat IDs. The fixed order also helps DisplayCacheDefaults::persist, which compares encoded
    // bytes to find out whether anything changed.
    std::stable_sort(entries.begin(), entries.end(), [](const DisplaySnapshot& left, const DisplaySnapshot& right) {
        return left.facts.id < right.facts.id;
    });
    if (entries.size() > DisplayCache::kMaximumEntries) entries.resize(DisplayCache::kMaximumEntries);
    return entries;
}

boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account) {
    boundary::CodexAccountFacts facts;
    facts.id = account.seatID();
    // The name is read only after both tokens match the account's workspace and user. Otherwise it
    // stays absent, and the card still gets its seat and plan.
    if (ZudoRerazTokenClaims::matchesWorkspaceIdentity(account.idToken, account.accessToken, account.accountID,
                                                       account.userID)) {
        facts.name = ZudoRerazTokenClaims::standardProfileNameFromToken(account.idToken);
    }
    facts.membership = account.plan;
    return facts;
}

bool displayCatalogMatches(const SavedAccountsBySeat& catalog, const SeatEpochs& epochs,
                           const std::optional<std::string>& matchedSeatID, const DisplayCacheContext& context) {
    if (matchedSeatID) {
        const auto found = catalog.find(*matchedSeatID);
        if (found == catalog.end()) return false;
        return catalogSeatMatches(found->first, found->second, epochs, context);
    }
    // Map keys are unique, so equal counts together with every catalog seat being saved mean that
    // both sides hold the same seats. Without the count, a catalog of two would still match after
    // a third account was saved. Two empty maps match.
    if (catalog.size() != context.accounts.size()) return false;
    return std::all_of(catalog.begin(), catalog.end(), [&](const auto& entry) {
        return catalogSeatMatches(entry.first, entry.second, epochs, context);
    });
}

} // namespace tessory::app
