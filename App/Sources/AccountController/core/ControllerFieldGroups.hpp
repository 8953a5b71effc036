#pragma once
// Every field group of the controller, by reference: what the facade's own
// sources reach the groups through. The groups themselves are owned once, in
// core/ControllerFields.hpp, which only the facade's construction includes;
// a source here includes the headers of the groups it touches, and nothing
// else of the whole field set is compiled into it.
//
// Main thread only, like the controller.

namespace tessory::app {

struct PublicationFields;
struct SavedAccountFields;
struct BindingReadHealthFields;
struct ImportLedgerFields;
struct OperationFields;
struct DesktopFields;
struct DiscoveryFields;
struct ScheduledReadFields;
struct CLIObservationFields;
struct GUIDisplayFields;
struct UpdateGateFields;
struct CachedCLIImportFields;

struct ControllerFieldGroups {
    PublicationFields& publication;
    SavedAccountFields& saved;
    BindingReadHealthFields& bindingHealth;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    DesktopFields& desktop;
    DiscoveryFields& discovery;
    ScheduledReadFields& scheduledReads;
    CLIObservationFields& cliObservation;
    GUIDisplayFields& guiDisplay;
    UpdateGateFields& updateGate;
    CachedCLIImportFields& cachedCLIImport;
};

} // namespace tessory::app
