#pragma once
// The consent that a seat service issues itself for each storage session it
// opens: a request with "<prefix>-request-<token>" and a granted receipt with
// "<prefix>-receipt-<token>" (token: a fresh lower-case UUID), owner
// hostArtifact, the purpose's minimum scopes, issued and decided at `at`,
// expiring 60 seconds later. Neither is stored.

#include "TessoryAppStorageRuntime/seats/AppManagedStorageRuntime.hpp"

#include <string>

namespace tessory::storage {

// A lower-case random UUID.
std::string seatServiceToken();

// Errors of the request, the receipt and the authorization pass unchanged.
AppManagedStorageOperationAuthorization selfIssuedOperationAuthorization(const std::string& prefix,
                                                                         const foundation::StorageRootReference& root,
                                                                         foundation::StorageConsentPurpose purpose,
                                                                         foundation::FoundationDate at);

// True when the date's milliseconds since 1970 are a finite number.
bool isFiniteDate(foundation::FoundationDate date);

} // namespace tessory::storage
