#pragma once
// The refresh-token ownership checks of the logins a pending record works on:
// until the record is settled, the refresh tokens of the logins it holds
// belong to it, for its own seat only.
//
// Main thread only; nothing here suspends.

#include "AccountController/ledgerrelations/GrantLeases.hpp"

#include <exception>
#include <functional>

namespace tessory::app {

struct CurrentAccessOwnershipFacts {
    const PendingImportMap& pendingImports;
    UpdateSettlementProof settled;
    // The saved-account half of the check (revocation, other seats, desktop
    // delegation); its errors pass through.
    std::function<void(const ZudoRerazAccount&)> checkImportOwnership;
};

// Throws ZudoRerazError(identityMismatch) when a record holds the login's
// refresh token for another seat.
void checkCurrentAccessOwnership(const CurrentAccessOwnershipFacts& facts, const ZudoRerazAccount& account);

// The error a rotation reports for an account whose refresh token a record
// holds: the first request-unknown record decides (its rejection, or
// unknownImport), else pendingImport while some holding record can still be
// recovered, else unrecoverableImport (also when no record holds it).
std::exception_ptr heldImportError(const std::vector<ZudoRerazPendingImport>& records, const ZudoRerazAccount& account,
                                   const UpdateSettlementProof& settled,
                                   const std::function<bool(const ZudoRerazPendingImport&)>& canRecover);

} // namespace tessory::app
