#include "AccountController/observation/LoginObservationState.hpp"

#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

namespace tessory::app {

namespace {

void cancel(const ControllerTask& task) {
    if (task) task->cancel();
}

} // namespace

bool loginHostIsLive(const ChatGPTDesktopBridging& desktop) {
    return desktop.isRunning() || desktop.hostKind() == DesktopHostKind::commandLine;
}

bool cliDisplayMatchUnavailable(const CLIDisplayMatchGuards& guards, const std::function<bool()>& switcherHoldsRecovery,
                                const std::function<bool()>& desktopApplicationRuns) {
    if (!guards.currentObservationEnabled || guards.updateInstallationLocked || !guards.restored) return true;
    if (!guards.cliMetadataNamespace || *guards.cliMetadataNamespace != guards.updateNamespace) return true;
    if (guards.officialCLIObservationPending) return true;
    if (guards.desktopTaskRunning || guards.phase == ZudoRerazSurfaceState::Phase::switching) return true;
    if (switcherHoldsRecovery()) return true;
    return !desktopApplicationRuns();
}

CLIMatchResolution cliMatchResolution(const CodexCLIAccountMetadataReading* reader) {
    if (dynamic_cast<const CodexDefaultCLIIdentityReading*>(reader)) return CLIMatchResolution::defaultIdentity;
    if (reader && reader->usesSharedLocalDisplay()) return CLIMatchResolution::sharedLocal;
    return CLIMatchResolution::plain;
}

boundary::CodexCLIAccountDisplayMatchResult
resolveCLIDisplayMatch(CLIMatchResolution resolution, const std::optional<boundary::CodexCLIAccountMetadata>& account,
                       std::optional<bool> hostRunning,
                       const std::vector<boundary::CodexCLIAccountDisplaySubject>& subjects, platform::WallTime now) {
    namespace match = boundary::CodexCLIAccountDisplayMatch;
    const auto at = platform::swiftDate(now);
    switch (resolution) {
    case CLIMatchResolution::defaultIdentity:
        return match::resolveDefaultCLIIdentity(account, hostRunning, subjects, at);
    case CLIMatchResolution::sharedLocal: return match::resolveSharedLocal(account, hostRunning, subjects, at);
    case CLIMatchResolution::plain: break;
    }
    return match::resolve(account, hostRunning, subjects, at);
}

void invalidateOfficialCLIObservation(const CLIObservationScope& scope, bool preservingRecoveryDiagnostic,
                                      const std::function<void()>& updateSharedDesktopDiscovery) {
    auto& cli = scope.cli;
    auto& state = scope.state;
    if (!preservingRecoveryDiagnostic) {
        if (cli.cliRecoveryDiagnostic && cli.cliRecoveryDiagnostic->isOpen())
            cli.cliRecoveryDiagnostic->finish(storage::DiagnosticOutcome::skipped,
                                              storage::DiagnosticFailure::sourceChanged);
        cli.cliRecoveryDiagnostic.reset();
    }
    if (scope.cachedCLIImport.cachedCLIImportContexts.contains(scope.discovery.discoveryAttempt))
        cancel(scope.operations.discoveryTask);
    scope.cachedCLIImport.pendingCachedCLIImport.reset();

    cli.cliMetadataEpoch = platform::Uuid::random();
    cli.lastRecordedRead.reset();
    cancel(cli.cliMetadataTask);

    state.officialCLIAccount.reset();
    cli.cliDisplayAcceptedCatalog.reset();
    state.officialCLIObservationPending = false;
    state.cliDisplayMatch = boundary::CodexCLIAccountDisplayMatchResult::unavailable();
    if (state.usesSharedLocalDisplay && updateSharedDesktopDiscovery) updateSharedDesktopDiscovery();
    cli.nextCLIMetadataRead = kDistantPast;
}

bool updateCLIDisplayMatch(const CLIObservationScope& scope, const CLIDisplayMatchContext& context) {
    auto& state = scope.state;
    auto& cli = scope.cli;
    if (!state.usesOfficialCLIObservation) return false;
    const auto previousMatch = state.cliDisplayMatch;
    const auto previousPrompt = state.localLoginDiscoveryPromptID;

    if (cli.cliDisplayAcceptedCatalog && !context.catalogMatches(*cli.cliDisplayAcceptedCatalog)) {
        const auto nextRead = cli.nextCLIMetadataRead;
        invalidateOfficialCLIObservation(scope, false, context.updateSharedDesktopDiscovery);
        cli.nextCLIMetadataRead = nextRead;
    }

    const CLIDisplayMatchGuards guards{
        .currentObservationEnabled = cli.currentObservationEnabled,
        .updateInstallationLocked = context.updateInstallationLocked,
        .restored = context.restored,
        .cliMetadataNamespace = cli.cliMetadataNamespace,
        .updateNamespace = context.updateNamespace,
        .officialCLIObservationPending = state.officialCLIObservationPending,
        .desktopTaskRunning = context.desktopTaskRunning,
        .phase = state.phase,
    };
    auto match = boundary::CodexCLIAccountDisplayMatchResult::unavailable();
    if (!cliDisplayMatchUnavailable(guards, context.switcherHoldsRecovery, context.desktopApplicationRuns)) {
        const CLIMatchResolution resolution = cliMatchResolution(context.reader);
        if (resolution == CLIMatchResolution::sharedLocal && state.officialCLIAccount &&
            !context.reader->matchesSharedLocalDisplayDomain(*state.officialCLIAccount))
            invalidateOfficialCLIObservation(scope, false, context.updateSharedDesktopDiscovery);
        // The command-line host's login is live without a running program.
        const std::optional<bool> hostLive =
            state.loginHostIsCommandLine ? std::optional<bool>(true) : state.desktopHostIsRunning;
        match =
            resolveCLIDisplayMatch(resolution, state.officialCLIAccount, hostLive, cli.cliDisplaySubjects, context.now);
    }
    const bool changed = match != previousMatch;
    state.cliDisplayMatch = std::move(match);
    if (state.usesSharedLocalDisplay && context.updateSharedDesktopDiscovery) context.updateSharedDesktopDiscovery();
    return changed || state.localLoginDiscoveryPromptID != previousPrompt;
}

bool cliSessionObserved(const ZudoRerazSurfaceState& state, const CLIObservationFields& cli) {
    return state.currentSource.has_value() || state.cliSessionState != boundary::CodexCurrentLogin::unknown() ||
        cli.cliGeneration.has_value() || state.currentObservation.has_value();
}

void clearCLIObservation(CLIObservationFields& cli, ZudoRerazSurfaceState& state) {
    if (cliSessionObserved(state, cli)) state.cliObservationEpoch = platform::Uuid::random();
    cli.cliGeneration.reset();
    state.cliSessionState = boundary::CodexCurrentLogin::unknown();
    cli.cliObservationNamespace.reset();
    state.currentObservation.reset();
    state.currentSource.reset();
    state.cliObservedAt.reset();
}

bool clearGUIDisplayMatch(GUIDisplayFields& gui, ZudoRerazSurfaceState& state, ChatGPTDisplayUnavailable reason) {
    gui.guiDisplayFreshness = platform::Uuid::random();
    cancel(gui.guiDisplayExpiryTask);
    gui.guiDisplayExpiryTask.reset();
    const bool unchanged = !state.guiDisplayObservedAt && state.guiDisplayUnavailable == reason;
    state.guiDisplayMatchedSeatID.reset();
    state.guiDisplayObservedAt.reset();
    state.guiDisplayUnavailable = reason;
    return !unchanged;
}

bool stopGUIDisplayObservation(GUIDisplayFields& gui, ZudoRerazSurfaceState& state,
                               ChatGPTAccountDisplayObserving* observer) {
    gui.guiDisplayGeneration = platform::Uuid::random();
    cancel(gui.guiDisplayTask);
    gui.guiDisplayTask.reset();
    if (observer) observer->invalidateQualification();
    gui.guiDisplayProfiles.clear();
    gui.displayProfileFailureAccounts.clear();
    gui.displayProfileFailures.clear();
    gui.nextDisplayEmailRead.clear();
    return clearGUIDisplayMatch(gui, state, ChatGPTDisplayUnavailable::notObserved);
}

bool cliMetadataReadIsCurrent(const CLIObservationFields& cli, const platform::Uuid& epoch) {
    return cli.currentObservationEnabled && cli.cliMetadataEpoch == epoch;
}

bool guiDisplayReadIsCurrent(const GUIDisplayFields& gui, const platform::Uuid& generation) {
    return gui.guiDisplayTask.has_value() && gui.guiDisplayGeneration == generation;
}

} // namespace tessory::app
