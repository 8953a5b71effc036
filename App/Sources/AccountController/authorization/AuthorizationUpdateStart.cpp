#include "AccountController/authorization/AuthorizationUpdateStart.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>

namespace tessory::app {

AuthorizationUpdateIntent prepareAuthorizationUpdate(const AuthorizationUpdateReadback& readback, const SeatID& seatID,
                                                     const ZudoRerazAccount& current) {
    const auto records = readback.protectedPendingRecords();
    if (records.size() > kMaximumRecordsBesideUpdate)
        throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::importStorageFull);

    auto admission = readback.desktop.authorizationUpdateAdmission(readback.owner);

    const auto loaded = readback.store.load();
    const auto stored = std::find_if(loaded.accounts.begin(), loaded.accounts.end(),
                                     [&](const ZudoRerazAccount& account) { return account.seatID() == seatID; });
    if (stored == loaded.accounts.end()) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    if (!ZudoRerazProtectedValue::same(current, *stored)) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);

    auto generation = readback.recordsGeneration(records);
    return AuthorizationUpdateIntent{
        .id = platform::Uuid::random(),
        .old = *stored,
        .expected = *stored,
        .admission = std::move(admission),
        .otherGeneration = std::move(generation),
        .namespace_ = readback.namespace_,
        .continuation = std::nullopt,
        .continuationIDs = {},
    };
}

} // namespace tessory::app
