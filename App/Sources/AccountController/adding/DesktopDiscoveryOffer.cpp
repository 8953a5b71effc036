#include "AccountController/adding/DesktopDiscoveryOffer.hpp"

namespace tessory::app {

void updateDiscoveryOffer(const ObservedDesktopLogin& observed, DiscoveryFields& discovery,
                          ZudoRerazSurfaceState& state) {
    const auto& unbound = observed.verifiedUnbound;
    auto& handled = discovery.handledSharedDesktopDiscovery;
    // Once the local login is another account, an earlier accept or decline no
    // longer applies.
    if (observed.official && (unbound || observed.cliDisplayMatched) && handled != observed.official->identity) {
        handled.reset();
    }

    auto& current = discovery.sharedDesktopDiscovery;
    const std::optional<SharedDesktopDiscovery::Subject> currentSubject =
        current ? std::optional(current->subject) : std::nullopt;
    if (currentSubject != unbound) {
        state.sharedDesktopDiscoveryNotice.reset();
        current = unbound ? std::optional(SharedDesktopDiscovery{platform::Uuid::random(), *unbound}) : std::nullopt;
    }

    std::optional<platform::Uuid> prompt;
    if (unbound && current && handled != unbound->identity) prompt = current->id;
    state.localLoginDiscoveryPromptID = prompt;
    state.hasDiscoveredLocalLogin = prompt.has_value();
}

bool discoveryFactsAdmit(const DiscoveryCurrencyFacts& facts) {
    if (!facts.enabled || !facts.currentObservationEnabled || facts.updateInstallationLocked ||
        facts.configurationSelectionPresented || facts.deletionInProgress || !facts.restored || !facts.loaded) {
        return false;
    }
    if (facts.cliMetadataNamespace != facts.updateNamespace) return false;
    return !facts.desktopTaskRunning;
}

bool discoveryPromptMayAct(const ZudoRerazSurfaceState& state) {
    return state.usesSharedLocalDisplay && state.phase == ZudoRerazSurfaceState::Phase::idle &&
        !state.appLaunchInProgress && !state.reviewingAccountRecovery;
}

std::vector<boundary::CodexCLIAccountDisplaySubject>
acceptedDisplaySubjects(const SavedAccountFields& saved, const std::set<platform::Uuid>& erasedBindingIDs,
                        const ZudoRerazSurfaceState& state) {
    std::vector<boundary::CodexCLIAccountDisplaySubject> subjects;
    if (!saved.restored || !state.loaded) return subjects;
    // std::map keeps the seats in ascending order of their text.
    for (const auto& [seatID, account] : saved.accounts) {
        if (account.queueBindingID && erasedBindingIDs.contains(*account.queueBindingID)) continue;
        std::optional<std::string> email;
        if (state.usesSharedLocalDisplay) {
            if (const auto facts = saved.facts.find(seatID); facts != saved.facts.end()) email = facts->second.email;
        }
        subjects.push_back({seatID, std::move(email), account.accountID, account.userID});
    }
    return subjects;
}

} // namespace tessory::app
