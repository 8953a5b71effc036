#include "AccountController/authorizationupdate/OwnershipChecks.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

void checkCurrentAccessOwnership(const CurrentAccessOwnershipFacts& facts, const ZudoRerazAccount& account) {
    facts.checkImportOwnership(account);
    const auto seat = account.seatID();
    for (const auto& [id, record] : facts.pendingImports) {
        if (record.leasedGroups().empty()) continue;
        for (const auto& held : heldGrants(record, facts.settled))
            if (sharesRefreshToken(held, account) && held.seatID() != seat)
                throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
}

std::exception_ptr heldImportError(const std::vector<ZudoRerazPendingImport>& records, const ZudoRerazAccount& account,
                                   const UpdateSettlementProof& settled,
                                   const std::function<bool(const ZudoRerazPendingImport&)>& canRecover) {
    std::vector<const ZudoRerazPendingImport*> holding;
    for (const auto& record : records) {
        for (const auto& held : heldGrants(record, settled))
            if (sharesRefreshToken(held, account)) {
                holding.push_back(&record);
                break;
            }
    }
    for (const auto* record : holding) {
        if (record->phase != ZudoRerazPendingImport::Phase::requestUnknown) continue;
        if (record->rejection) return std::make_exception_ptr(*record->rejection);
        return std::make_exception_ptr(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::unknownImport));
    }
    for (const auto* record : holding)
        if (canRecover(*record))
            return std::make_exception_ptr(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::pendingImport));
    return std::make_exception_ptr(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::unrecoverableImport));
}

} // namespace tessory::app
