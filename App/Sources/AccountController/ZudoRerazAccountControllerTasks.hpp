#pragma once
// The controller's asynchronous flows: one coroutine body each, spawned by the
// facade member that starts the flow. Each holds the controller only weakly
// across every suspension and ends once it is gone or the flow's generation is
// no longer current. A nested type of the facade, so it reaches the facade's
// private steps; included only by the facade's sources that start or define
// a flow. Main thread only.

#include "AccountController/ZudoRerazAccountController.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessory::app {

struct CachedCLIImportContext;
struct CLIMetadataReadCapture;
struct CurrentAccessSwitch;
struct RebindContext;
struct RefreshDiagnosticMutation;
struct SynchronizedAccount;

struct ZudoRerazAccountController::Tasks {
    using Weak = std::weak_ptr<ZudoRerazAccountController>;

    // ---- adding and importing ----
    static platform::Task<void> signInTask(Weak controller, platform::Uuid attempt,
                                           std::map<SeatID, std::uint64_t> epochs,
                                           std::optional<SharedDesktopDiscovery> discovery);
    static platform::Task<void> importConfirmationTask(Weak controller, std::shared_ptr<storage::DiagnosticScope> scope,
                                                       std::vector<ZudoRerazImportRow> rows,
                                                       std::map<SeatID, std::uint64_t> epochs,
                                                       ChatGPTAuthorizationUpdateAdmission admission,
                                                       platform::Uuid generation);
    // Takes up each import again, finishes `scope`, and returns the phase to
    // idle while `generation` is still the current operation.
    static platform::Task<void> importRecoveryTask(Weak controller, std::shared_ptr<storage::DiagnosticScope> scope,
                                                   platform::Uuid generation, std::vector<platform::Uuid> importIDs);

    // ---- authorization update and rebind ----
    static platform::Task<void> authorizationUpdateTask(Weak controller, platform::Uuid generation,
                                                        ZudoRerazPendingImport record, AuthorizationUpdateIntent intent,
                                                        ZudoRerazAccount pasted);
    static platform::Task<void> rebindTask(Weak controller, RebindContext context);

    // ---- the desktop switch ----
    // Runs once the ending task has unwound; only the click still queued acts.
    static platform::Task<void> replayQueuedDesktopClick(Weak controller, DesktopClick click);
    static platform::Task<void> desktopOpenTask(Weak controller);
    static platform::Task<void> currentAccessSwitchTask(Weak controller, std::shared_ptr<CurrentAccessSwitch> context);
    // The switch up to its acknowledgement; returns normally on success and
    // on the two early ends (already current, no refresh time recovered).
    static platform::Task<void> runCurrentAccessSwitch(Weak controller, std::shared_ptr<CurrentAccessSwitch> context);

    // ---- refreshing ----
    // Takes the oldest request that still describes its account and starts its pass.
    static platform::Task<void> drainCardRefreshes(Weak controller);
    static platform::Task<std::optional<SynchronizedAccount>>
    runExternalCurrentSync(Weak controller, ZudoRerazAccount account,
                           std::shared_ptr<RefreshDiagnosticMutation> diagnosticMutation);

    // ---- maintenance and the command line's automatic import ----
    static platform::Task<void> runCachedFailureMaintenance(Weak controller);
    static platform::Task<void> runCachedCLIImportScheduling(Weak controller);
    static platform::Task<void> runCachedCLIImport(Weak controller, platform::Uuid operationID,
                                                   CachedCLIImportContext context, ZudoRerazAccount account,
                                                   std::shared_ptr<storage::DiagnosticScope> scope);

    // ---- login observation ----
    static platform::Task<void> runCLIMetadataRead(Weak controller, CLIMetadataReadCapture capture);
    // Polls the desktop display until `generation` is no longer the
    // controller's.
    static platform::Task<> observeGUIDisplay(Weak controller, platform::Uuid generation);
    // One poll; false ends the loop.
    static platform::Task<bool> pollGUIDisplay(Weak controller);
    static platform::Task<> expireGUIDisplayMatch(Weak controller, platform::Uuid freshness,
                                                  platform::WallTime::duration remaining);
};

} // namespace tessory::app
