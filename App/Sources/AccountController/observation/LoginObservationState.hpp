#pragma once
// The controller's record of the logins the Codex command line and the
// ChatGPT desktop application show: when the command line's match is
// unavailable, which resolution applies, and the steps that forget, invalidate
// and clear the observations.
//
// Stale results are recognised by identities these steps renew, never by
// waiting: a command-line read carries the `cliMetadataEpoch` it started
// under, a desktop display loop its `guiDisplayGeneration`, a pending display
// match its `guiDisplayFreshness`. Tasks are cancelled, never awaited.
// None of these steps delivers the state; each says what its caller delivers.
//
// Main thread only. The references of a scope must outlive the call.

#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

class ChatGPTAccountDisplayObserving;
class ChatGPTDesktopBridging;
class CodexCLIAccountMetadataReading;

// Whether the host's login is there to observe now: the desktop application
// runs, or the Codex command line is the host, whose login (the Codex home's
// "auth.json") needs no running program to be the one in use.
bool loginHostIsLive(const ChatGPTDesktopBridging& desktop);

// What decides that the command line's match cannot be shown now.
struct CLIDisplayMatchGuards {
    bool currentObservationEnabled = false;
    bool updateInstallationLocked = false;
    bool restored = false;
    const std::optional<std::string>& cliMetadataNamespace;
    const std::string& updateNamespace;
    bool officialCLIObservationPending = false;
    bool desktopTaskRunning = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
};

// True when the match is unavailable. The two desktop questions (does the
// switcher hold a recovery, does the desktop application run) are asked in
// that order and only when every guard before them passes.
bool cliDisplayMatchUnavailable(const CLIDisplayMatchGuards& guards, const std::function<bool()>& switcherHoldsRecovery,
                                const std::function<bool()>& desktopApplicationRuns);

// How a reading of the command line is matched to the saved accounts.
enum class CLIMatchResolution { plain, sharedLocal, defaultIdentity };

// The default identity reader's own resolution, else the shared local one for
// a reader of the display shared with the desktop application, else the plain one.
CLIMatchResolution cliMatchResolution(const CodexCLIAccountMetadataReading* reader);

boundary::CodexCLIAccountDisplayMatchResult
resolveCLIDisplayMatch(CLIMatchResolution resolution, const std::optional<boundary::CodexCLIAccountMetadata>& account,
                       std::optional<bool> hostRunning,
                       const std::vector<boundary::CodexCLIAccountDisplaySubject>& subjects, platform::WallTime now);

// The groups an invalidation of the command-line observation changes.
struct CLIObservationScope {
    ZudoRerazSurfaceState& state;
    CLIObservationFields& cli;
    const DiscoveryFields& discovery;
    const OperationFields& operations;
    CachedCLIImportFields& cachedCLIImport;
};

// Forgets the command line's observed account and makes the next read due at
// once: closes the recovery diagnostic as superseded unless preserved, stops
// a cached import the discovery began (its handle stays), renews the read
// epoch and cancels the read in flight, and marks the match unavailable.
// `updateSharedDesktopDiscovery` runs while the display is shared with the
// desktop application, before the next read is made due.
void invalidateOfficialCLIObservation(const CLIObservationScope& scope, bool preservingRecoveryDiagnostic,
                                      const std::function<void()>& updateSharedDesktopDiscovery);

// What recomputing the command line's match reads besides the observation.
struct CLIDisplayMatchContext {
    bool updateInstallationLocked = false;
    bool restored = false;
    const std::string& updateNamespace;
    bool desktopTaskRunning = false;
    // Requires: outlives the call; null without a reader.
    CodexCLIAccountMetadataReading* reader = nullptr;
    platform::WallTime now;
    // Whether the accepted catalog still agrees with the saved accounts.
    std::function<bool(const CLIDisplayAcceptedCatalog&)> catalogMatches;
    std::function<bool()> switcherHoldsRecovery;
    std::function<bool()> desktopApplicationRuns;
    std::function<void()> updateSharedDesktopDiscovery;
};

// Recomputes the published match while the official observation is used: a
// catalog that no longer agrees forgets the observation but keeps the read
// schedule; a reading outside the shared display's domain is forgotten before
// the match. True when the match or the discovery prompt changed (the caller
// delivers the state then, when asked to notify).
bool updateCLIDisplayMatch(const CLIObservationScope& scope, const CLIDisplayMatchContext& context);

// Something of the command line's session is observed.
bool cliSessionObserved(const ZudoRerazSurfaceState& state, const CLIObservationFields& cli);

// Forgets the observed session; renews the published observation epoch only
// when something was observed.
void clearCLIObservation(CLIObservationFields& cli, ZudoRerazSurfaceState& state);

// Drops the desktop display match and records why; renews the freshness and
// stops the match's expiry. True unless the match was already absent for the
// same reason (the caller delivers the state only then).
bool clearGUIDisplayMatch(GUIDisplayFields& gui, ZudoRerazSurfaceState& state, ChatGPTDisplayUnavailable reason);

// Stops the desktop display loop (a new generation voids its reads), makes
// the observer qualify the desktop application again, forgets the profiles
// and clears the match as not observed. Returns clearGUIDisplayMatch's answer.
bool stopGUIDisplayObservation(GUIDisplayFields& gui, ZudoRerazSurfaceState& state,
                               ChatGPTAccountDisplayObserving* observer);

// Whether a result started under these identities may still be applied.
bool cliMetadataReadIsCurrent(const CLIObservationFields& cli, const platform::Uuid& epoch);
bool guiDisplayReadIsCurrent(const GUIDisplayFields& gui, const platform::Uuid& generation);

} // namespace tessory::app
