#pragma once
// A field group of the account controller: the import ledger in memory: candidates, pending records and the import forms.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessory::app {

struct ImportLedgerFields {
    std::vector<ZudoRerazImportRow> importCandidates;
    std::map<platform::Uuid, ZudoRerazPendingImport> pendingImports;
    // Records held only in memory because storing them failed.
    std::set<platform::Uuid> nondurableImports;
    std::set<platform::Uuid> activeImportIDs;
    bool pendingImportsLoaded = false;
    std::set<platform::Uuid> erasedImportIDs;
    std::set<platform::Uuid> erasedBindingIDs;
    bool deletionInProgress = false;
    bool importCancellationRequested = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    std::optional<AuthorizationUpdateIntent> authorizationUpdateIntent;
    std::set<platform::Uuid> revoked430Operations;
};

} // namespace tessory::app
