#pragma once
// The account controller's private state: every field group, as the facade
// owns them. Only the facade's construction includes this header; each
// behaviour group includes the group headers it works on. Field names are the
// controller's own; every initial value is the value before construction's
// steps run.
//
// Main thread only, like the controller.

#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

namespace tessory::app {

// Every group, as the facade owns them.
struct ControllerFields {
    PublicationFields publication;
    SavedAccountFields saved;
    BindingReadHealthFields bindingHealth;
    ImportLedgerFields ledger;
    OperationFields operations;
    DesktopFields desktop;
    DiscoveryFields discovery;
    ScheduledReadFields scheduledReads;
    CLIObservationFields cliObservation;
    GUIDisplayFields guiDisplay;
    UpdateGateFields updateGate;
    CachedCLIImportFields cachedCLIImport;
};

} // namespace tessory::app
