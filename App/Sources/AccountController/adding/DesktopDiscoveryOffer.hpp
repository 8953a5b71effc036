#pragma once
// The offer to add the verified login the ChatGPT desktop application shows
// when no saved account holds it: recomputing the offer from what is
// observed, the cheap half of deciding whether an offer is still current, the
// gate of the prompt's accept and decline actions, and the saved accounts in
// the form the command line's display match takes.
//
// Guarantees: an unchanged observed subject keeps its discovery and prompt
// identifier; a changed host instance or identity draws a new identifier, so
// a prompt shown for an earlier instance can no longer be acted on. A decline
// is forgotten only once the local login is another account that is either
// verified and unbound or matched to a saved account. Nothing here is stored.
// Main thread only (it works on the controller's fields); the decisions are
// pure.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include <optional>
#include <vector>

namespace tessory::app {

// What the observation shows: V, the subject of the verified unbound desktop
// login; T, the subject of the command line's official account; whether the
// display match is `matched`.
struct ObservedDesktopLogin {
    std::optional<SharedDesktopDiscovery::Subject> verifiedUnbound;
    std::optional<SharedDesktopDiscovery::Subject> official;
    bool cliDisplayMatched = false;
};

// Recomputes the offer in `discovery` and its prompt in `state`; does not publish.
void updateDiscoveryOffer(const ObservedDesktopLogin& observed, DiscoveryFields& discovery,
                          ZudoRerazSurfaceState& state);

// The controller facts a current discovery needs before the desktop is asked.
struct DiscoveryCurrencyFacts {
    bool enabled = false;
    bool currentObservationEnabled = false;
    bool updateInstallationLocked = false;
    bool configurationSelectionPresented = false;
    bool deletionInProgress = false;
    bool restored = false;
    bool loaded = false;
    std::optional<std::string> cliMetadataNamespace;
    std::string updateNamespace;
    bool desktopTaskRunning = false;
};

bool discoveryFactsAdmit(const DiscoveryCurrencyFacts& facts);

// Whether the prompt's accept or decline may act now.
bool discoveryPromptMayAct(const ZudoRerazSurfaceState& state);

// The saved accounts as display-match subjects, in seat order; empty before
// the accounts are restored; accounts whose queue binding was erased are left
// out; e-mails only while the shared local display is in use.
std::vector<boundary::CodexCLIAccountDisplaySubject>
acceptedDisplaySubjects(const SavedAccountFields& saved, const std::set<platform::Uuid>& erasedBindingIDs,
                        const ZudoRerazSurfaceState& state);

} // namespace tessory::app
