// The display cache's members of the facade: each gathers the saved accounts'
// values into a context and hands the work to the decisions or to the
// defaults that keep the cache.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/displaycache/CachedFactsPlausibility.hpp"
#include "AccountController/displaycache/DisplayCacheDefaults.hpp"

#include <chrono>

namespace tessory::app {

namespace {

DisplayCacheContext displayCacheContext(const ControllerFieldGroups& fields, const std::string& currentNamespace) {
    return {currentNamespace, fields.saved.accounts, fields.saved.accountEpochs, fields.saved.withheldQuotaBindings,
            fields.ledger.erasedBindingIDs};
}

} // namespace

bool ZudoRerazAccountController::validCachedFacts(const boundary::CodexAccountFacts& facts) const {
    const auto now = std::chrono::time_point_cast<platform::SystemTime::duration>(dependencies_.now());
    return app::validCachedFacts(facts, platform::SwiftDate::fromSystemTime(now));
}

void ZudoRerazAccountController::restoreDisplayCache(bool persist) {
    fields_.saved.displaySnapshots.clear();
    const std::string currentNamespace = updateNamespace();
    const DisplayCacheDefaults cache(*dependencies_.preferences, fields_.saved.displayCacheKey);
    auto restored = cache.restore(
        displayCacheContext(fields_, currentNamespace),
        [this](const boundary::CodexAccountFacts& facts) { return validCachedFacts(facts); }, persist);
    // Nothing stored, or a refused value (already removed): nothing to rewrite,
    // and no empty record is written in its place.
    if (!restored) return;
    fields_.saved.displaySnapshots = std::move(*restored);
    if (persist) persistDisplayCache();
}

void ZudoRerazAccountController::persistDisplayCache() {
    // Before the saved accounts are restored no snapshot is held, and writing
    // would replace what the cache keeps for every account by nothing (a
    // deletion finished at start writes before the restoration reads).
    if (!fields_.saved.restored) return;
    const std::string currentNamespace = updateNamespace();
    const DisplayCacheDefaults cache(*dependencies_.preferences, fields_.saved.displayCacheKey);
    cache.persist(fields_.saved.displaySnapshots, displayCacheContext(fields_, currentNamespace),
                  [this](const boundary::CodexAccountFacts& facts) { return validCachedFacts(facts); });
}

std::optional<DisplaySnapshot>
ZudoRerazAccountController::matchingDisplaySnapshot(const ZudoRerazAccount& account) const {
    const std::string currentNamespace = updateNamespace();
    return app::matchingDisplaySnapshot(fields_.saved.displaySnapshots, account,
                                        displayCacheContext(fields_, currentNamespace));
}

void ZudoRerazAccountController::setDisplaySeat(const std::optional<SeatID>& seatID) {
    fields_.publication.state.selectedSeatID = seatID;
    DisplayCacheDefaults(*dependencies_.preferences, fields_.saved.displayCacheKey).storeDisplaySeat(seatID);
}

bool ZudoRerazAccountController::displayCatalogMatches(const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                       const std::map<SeatID, std::uint64_t>& epochs,
                                                       const std::optional<SeatID>& matchedSeatID) const {
    const std::string currentNamespace = updateNamespace();
    return app::displayCatalogMatches(accounts, epochs, matchedSeatID, displayCacheContext(fields_, currentNamespace));
}

std::optional<MembershipObservation>
ZudoRerazAccountController::matchingMembershipObservation(const ZudoRerazAccount& account) const {
    const std::string currentNamespace = updateNamespace();
    return app::matchingMembershipObservation(fields_.saved.membershipObservations, account,
                                              displayCacheContext(fields_, currentNamespace));
}

} // namespace tessory::app
