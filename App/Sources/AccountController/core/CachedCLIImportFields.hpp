#pragma once
// A field group of the account controller: the automatic import of the command line's login and the cached-failure maintenance.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"
#include "CodexAccounts/ledger/ZudoRerazCachedFailureRetryGate.hpp"

#include <map>
#include <optional>

namespace tessory::app {

struct CachedCLIImportFields {
    std::optional<boundary::CodexCLIAccountMetadata> pendingCachedCLIImport;
    bool cachedCLIImportScheduled = false;
    bool cachedCLIImportHeld = false;
    std::optional<storage::DesktopLoginCandidate> cachedCLICancelledCandidate;
    std::map<platform::Uuid, CachedCLIImportContext> cachedCLIImportContexts;
    ZudoRerazCachedFailureRetryGate cachedFailureRetryGate;
    bool cachedFailureMaintenanceNeeded = false;
    bool cachedFailureMaintenanceRunning = false;
    ControllerTask cachedFailureMaintenanceTask;
    std::optional<CachedFailureRemoval> cachedFailureRemoval;
    std::map<platform::Uuid, ExternalCurrentSyncContext> externalCurrentSyncContexts;
};

} // namespace tessory::app
