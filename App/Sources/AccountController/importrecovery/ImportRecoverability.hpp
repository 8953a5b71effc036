#pragma once
// Which pending imports the user's import recovery may take up again, and in
// which order. Pure functions over the controller's values: they read the
// saved accounts and erased records they are handed and change nothing.
//
// A record is taken up only when its received account can be committed over
// the saved account of its seat without losing anything: the saved account is
// byte-equal to the record's candidate, the received account keeps its queue
// binding and proves the same identity. Authorization updates, held-source
// replacements, rebinds and the recovery modes other than rotations are left
// to the operations that own them. A cancelled record is never recoverable,
// whatever the caller asks for.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

// The controller's values a recoverability decision reads.
struct ImportRecoveryContext {
    const std::set<platform::Uuid>& erasedImportIDs;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    std::string owner;
    std::string namespace_;
};

// `includeCancelled` changes nothing; it is taken so that every caller states it.
bool isRecoverableImport(const ZudoRerazPendingImport& record, bool includeCancelled,
                         const ImportRecoveryContext& context);

// The identifiers of the recoverable records, sorted by identifier text.
std::vector<platform::Uuid> recoverableImportIDs(const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                                                 bool includeCancelled, const ImportRecoveryContext& context);

// The records held only in memory whose recovery must be stored before a
// recovery starts, sorted by identifier text: those still in the ledger,
// carrying a recovery record and not erased.
std::vector<platform::Uuid> recoveriesToMakeDurable(const std::set<platform::Uuid>& nondurableImports,
                                                    const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                                                    const std::set<platform::Uuid>& erasedImportIDs);

} // namespace tessory::app
