#pragma once
// Putting back the login a stopped desktop application held for the account
// it was using (the source of a switch), once the access-handoff record that
// retained it proves nothing else changed that account in between.
//
// A record that does not apply (another mode or owner, the capture not
// marked, a value missing, an account that moved on, a record being removed)
// is passed over without error. An inconsistency of durable state (a
// deletion in progress for the seat, a ledger record that differs from the
// one in memory, a keychain value that is not the retained one after the
// write) throws ZudoRerazError(secureStorage). A failed keychain write or
// read-back marks the saved accounts unread before the error leaves. The
// keychain write re-checks the controller inside the store's own
// compare-and-replace and is refused (cancelled) when the controller was
// disabled, the namespace changed, the binding was erased or the account in
// memory changed. Errors of the stores pass unchanged.
//
// Idempotent: after one restoration the stored and the in-memory account are
// the retained one, and a second run changes nothing.
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include <functional>
#include <string>

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

struct StoppedSourceRestorationServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    std::string owner;
    std::function<std::string()> updateNamespace;
    std::function<void(const SeatID&)> clearBindingReadObservation;
    std::function<void()> invalidateAccountCatalogReadiness;
};

struct StoppedSourceRestorationScope {
    const PublicationFields& publication;
    SavedAccountFields& saved;
    const ImportLedgerFields& ledger;
};

// Restores what `record` retained, or passes it over.
void restoreStoppedSourceAccount(const StoppedSourceRestorationServices& services, StoppedSourceRestorationScope scope,
                                 const ZudoRerazPendingImport& record);

// Every pending import, oldest prepared first (a record without a recovery
// record first); the first error stops the loop. Nothing while the accounts
// or the pending imports are not loaded.
void restoreStoppedSourceAccounts(const StoppedSourceRestorationServices& services,
                                  StoppedSourceRestorationScope scope);

} // namespace tessory::app
