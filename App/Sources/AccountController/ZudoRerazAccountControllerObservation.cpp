// The controller's record of the logins the command line and the desktop
// application show: switching the observation, the command line's match, and
// the desktop display loop's start, stop and match.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/observation/CLIObservationPolling.hpp"
#include "AccountController/observation/LoginObservationState.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"

namespace tessory::app {

CLIObservationScope ZudoRerazAccountController::cliObservationScope() {
    return CLIObservationScope{
        .state = fields_.publication.state,
        .cli = fields_.cliObservation,
        .discovery = fields_.discovery,
        .operations = fields_.operations,
        .cachedCLIImport = fields_.cachedCLIImport,
    };
}

void ZudoRerazAccountController::deliverState() {
    updateAccountQueueResetOffer();
    if (fields_.publication.onChange) fields_.publication.onChange(fields_.publication.state);
}

void ZudoRerazAccountController::setCurrentObservationEnabled(bool enabled) {
    auto& cli = fields_.cliObservation;
    cli.currentObservationEnabled = enabled;
    if (!enabled) {
        cli.cliObservationPoll = {};
        invalidateOfficialCLIObservation(false);
        clearCLIObservation();
        fields_.publication.state.cliObservationReason = ZudoRerazSurfaceState::LoginObservationReason::disabled;
        return;
    }
    // A second local runtime leaves the command line to the first one.
    if (dependencies_.runtimeScope || cli.cliObservationPoll.isActive()) return;
    cli.cliObservationPoll = pollCLIObservation(dependencies_.runtime->scheduler, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->fields_.cliObservation.currentObservationEnabled) return false;
        if (self->dependencies_.cliMetadataReader) self->observeOfficialCLIAccount();
        return true;
    });
}

void ZudoRerazAccountController::updateCLIDisplayMatch(bool notify) {
    const std::string namespace_ = updateNamespace();
    auto& desktop = *dependencies_.desktop;
    const CLIDisplayMatchContext context{
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .restored = fields_.saved.restored,
        .updateNamespace = namespace_,
        .desktopTaskRunning = fields_.operations.desktopTask.has_value(),
        .reader = dependencies_.cliMetadataReader.get(),
        .now = dependencies_.now(),
        .catalogMatches =
            [this](const CLIDisplayAcceptedCatalog& catalog) {
                return displayCatalogMatches(catalog.accounts, catalog.epochs, catalog.matchedSeatID);
            },
        .switcherHoldsRecovery = [&desktop] { return desktop.hasRecovery(); },
        .desktopApplicationRuns = [&desktop] { return loginHostIsLive(desktop); },
        .updateSharedDesktopDiscovery = [this] { updateSharedDesktopDiscovery(); },
    };
    if (app::updateCLIDisplayMatch(cliObservationScope(), context) && notify) deliverState();
}

void ZudoRerazAccountController::invalidateOfficialCLIObservation(bool preservingRecoveryDiagnostic) {
    app::invalidateOfficialCLIObservation(cliObservationScope(), preservingRecoveryDiagnostic,
                                          [this] { updateSharedDesktopDiscovery(); });
}

void ZudoRerazAccountController::clearCLIObservation() {
    app::clearCLIObservation(fields_.cliObservation, fields_.publication.state);
}

void ZudoRerazAccountController::startGUIDisplayObservationIfNeeded() {
    auto& gui = fields_.guiDisplay;
    if (!fields_.publication.enabled || fields_.updateGate.updateInstallationLocked ||
        !dependencies_.guiDisplayObserver || gui.guiDisplayTask)
        return;
    gui.guiDisplayGeneration = platform::Uuid::random();
    gui.guiDisplayTask =
        platform::spawnDetached(*dependencies_.runtime, Tasks::observeGUIDisplay(weak_from_this(), gui.guiDisplayGeneration));
}

void ZudoRerazAccountController::stopGUIDisplayObservation() {
    const bool changed = app::stopGUIDisplayObservation(fields_.guiDisplay, fields_.publication.state,
                                                        dependencies_.guiDisplayObserver.get());
    if (changed && fields_.publication.enabled) deliverState();
}

void ZudoRerazAccountController::clearGUIDisplayMatch(ChatGPTDisplayUnavailable reason, bool notify) {
    const bool changed = app::clearGUIDisplayMatch(fields_.guiDisplay, fields_.publication.state, reason);
    if (changed && notify && fields_.publication.enabled) deliverState();
}

} // namespace tessory::app
