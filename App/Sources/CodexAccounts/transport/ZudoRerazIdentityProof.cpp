#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

ZudoRerazAccessIdentityProof::ZudoRerazAccessIdentityProof(ZudoRerazAccount account, ZudoRerazUsage usage)
    : account_(std::move(account)), usage_(std::move(usage)) {
    if (!usage_.account_id || usage_.account_id->empty() || !usage_.user_id || usage_.user_id->empty()) {
        throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::identityUnavailable);
    }
    if (*usage_.account_id != account_.accountID || *usage_.user_id != account_.userID) {
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
}

} // namespace tessory::app
