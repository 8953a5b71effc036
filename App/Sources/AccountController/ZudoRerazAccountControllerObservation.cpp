// The controller's record of the logins the command line and the desktop
// application show: switching the observation, the command line's match, and
// the desktop display loop's start, stop and match.

#include "AccountController/ZudoRerazAccountController.hpp"

#include "AccountController/observation/CLIObservationPolling.hpp"
#include "AccountController/observation/LoginObservationState.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"

namespace tessory::app {

void ZudoRerazAccountController::deliverState() {
    if (fields_.publication.onChange) fields_.publication.onChange(fields_.publication.state);
}

void ZudoRerazAccountController::setCurrentObservationEnabled(bool enabled) {
    auto& cli = fields_.cliObservation;
    cli.currentObservationEnabled = enabled;
    if (!enabled) {
        if (cli.cliObservationTask) cli.cliObservationTask->cancel();
        cli.cliObservationTask.reset();
        invalidateOfficialCLIObservation(false);
        clearCLIObservation();
        fields_.publication.state.cliObservationReason = ZudoRerazSurfaceState::LoginObservationReason::disabled;
        return;
    }
    // A second local runtime leaves the command line to the first one.
    if (dependencies_.runtimeScope || cli.cliObservationTask) return;
    cli.cliObservationTask =
        platform::spawnDetached(*dependencies_.runtime, pollCLIObservation([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || !self->fields_.cliObservation.currentObservationEnabled) return false;
            if (self->dependencies_.cliMetadataReader) self->observeOfficialCLIAccount();
            return true;
        }));
}

void ZudoRerazAccountController::updateCLIDisplayMatch(bool notify) {
    auto& state = fields_.publication.state;
    if (!state.usesOfficialCLIObservation) return;
    auto& cli = fields_.cliObservation;
    const auto previousMatch = state.cliDisplayMatch;
    const auto previousPrompt = state.localLoginDiscoveryPromptID;

    if (const auto& catalog = cli.cliDisplayAcceptedCatalog;
        catalog && !displayCatalogMatches(catalog->accounts, catalog->epochs, catalog->matchedSeatID)) {
        // The saved accounts changed under the accepted match: forget it, but
        // keep the read schedule.
        const auto nextRead = cli.nextCLIMetadataRead;
        invalidateOfficialCLIObservation(false);
        cli.nextCLIMetadataRead = nextRead;
    }

    const std::string namespace_ = updateNamespace();
    const CLIDisplayMatchGuards guards{
        .currentObservationEnabled = cli.currentObservationEnabled,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .restored = fields_.saved.restored,
        .cliMetadataNamespace = cli.cliMetadataNamespace,
        .updateNamespace = namespace_,
        .officialCLIObservationPending = state.officialCLIObservationPending,
        .desktopTaskRunning = fields_.operations.desktopTask.has_value(),
        .phase = state.phase,
    };
    auto& desktop = *dependencies_.desktop;
    boundary::CodexCLIAccountDisplayMatchResult match = boundary::CodexCLIAccountDisplayMatchResult::unavailable();
    if (!cliDisplayMatchUnavailable(
            guards, [&] { return desktop.hasRecovery(); }, [&] { return desktop.isRunning(); })) {
        const auto* reader = dependencies_.cliMetadataReader.get();
        const CLIMatchResolution resolution = cliMatchResolution(reader);
        if (resolution == CLIMatchResolution::sharedLocal && state.officialCLIAccount &&
            !dependencies_.cliMetadataReader->matchesSharedLocalDisplayDomain(*state.officialCLIAccount))
            invalidateOfficialCLIObservation(false);
        match = resolveCLIDisplayMatch(resolution, state.officialCLIAccount, state.desktopHostIsRunning,
                                       cli.cliDisplaySubjects, dependencies_.now());
    }
    const bool changed = !(match == previousMatch);
    state.cliDisplayMatch = std::move(match);
    if (state.usesSharedLocalDisplay) updateSharedDesktopDiscovery();
    if (notify && (changed || state.localLoginDiscoveryPromptID != previousPrompt)) deliverState();
}

void ZudoRerazAccountController::invalidateOfficialCLIObservation(bool preservingRecoveryDiagnostic) {
    app::invalidateOfficialCLIObservation(
        CLIObservationScope{
            .state = fields_.publication.state,
            .cli = fields_.cliObservation,
            .discovery = fields_.discovery,
            .operations = fields_.operations,
            .cachedCLIImport = fields_.cachedCLIImport,
        },
        preservingRecoveryDiagnostic, [this] { updateSharedDesktopDiscovery(); });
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
        platform::spawnDetached(*dependencies_.runtime, observeGUIDisplay(weak_from_this(), gui.guiDisplayGeneration));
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
