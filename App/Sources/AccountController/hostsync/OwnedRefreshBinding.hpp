#pragma once
// Giving a saved account its queue binding before its refresh token is first
// rotated: a fresh identifier no record and no saved account knows, saved in
// place of the exact stored account and proved by reading the store back.
//
// Guarantees: an account that already has a binding comes back unchanged with
// no check and no effect. Every step is fenced by a comparison of the
// controller's bookkeeping with a snapshot taken at the start and by the
// caller's currency predicates: any difference is ZudoRerazError(cancelled).
// Duplicate subjects, a stored copy that differs, a drawn identifier that is
// already known or a read-back that does not show the bound account is
// ZudoRerazError(secureStorage). Once the save was attempted, every failure
// first marks the account catalogue unread; the controller's accounts change
// only after the read-back proved the save. Errors of the store and the
// services pass unchanged.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include <functional>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;

struct OwnedRefreshBindingServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazAccountStoring& store;
    std::function<std::string()> updateNamespace;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)> primaryGroups;
    std::function<bool(const ZudoRerazAccount&)> isDesktopDelegated;
    std::function<bool(const ZudoRerazAccount&)> holdsImportSession;
    std::function<bool(const ZudoRerazAccount&)> hasActiveRetirementReference;
    std::function<void()> invalidateAccountCatalogReadiness;
    std::function<bool()> memoryIsCurrent;
    std::function<bool()> subjectIsCurrent;
    // The diagnostic mutation's effect bookkeeping; empty when none was given.
    std::function<void(const platform::Uuid&)> beginEffect;
    std::function<void(const platform::Uuid&)> confirmEffect;
    // Draws the new binding identifier (random in production).
    std::function<platform::Uuid()> drawIdentifier = [] { return platform::Uuid::random(); };
};

struct OwnedRefreshBindingFields {
    const PublicationFields& publication;
    SavedAccountFields& saved;
    const ImportLedgerFields& ledger;
    const OperationFields& operations;
    const DesktopFields& desktop;
};

// Lower-case hexadecimal SHA-256 of the JSON array [userID, accountID].
std::string subjectDigest(const ZudoRerazAccount& account);

// Every binding identifier the pending records, the stored accounts and the
// erased set know.
std::set<platform::Uuid> knownBindingIdentifiers(
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
    const std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)>& primaryGroups,
    const std::vector<ZudoRerazAccount>& stored, const std::set<platform::Uuid>& erasedBindingIDs);

ZudoRerazAccount prepareOwnedRefreshBinding(const OwnedRefreshBindingServices& services,
                                            OwnedRefreshBindingFields fields, const ZudoRerazAccount& account);

} // namespace tessory::app
