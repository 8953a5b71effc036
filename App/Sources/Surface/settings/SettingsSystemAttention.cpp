/*
 * Reduces the settings facts to at most one item through a chain of early returns, so an earlier
 * match hides every later one. The permission test is the chain's last link and can also be asked
 * alone. A second lookup turns the chosen item into the name of its view.
 */
#include "Surface/settings/SettingsSystemAttention.hpp"

namespace tessory::app {

bool settingsPermissionNeedsAttention(const SettingsPermissionFacts& facts) noexcept {
    const bool music = facts.musicModuleEnabled && (facts.musicAuthorization == MusicAuthorization::denied ||
                                                    facts.musicAuthorization == MusicAuthorization::restricted);
    const bool notes = facts.notesModuleEnabled && facts.notesAccessDenied;
    return music || notes;
}

std::optional<SettingsSystemItem> settingsSystemAttention(const SettingsAttentionFacts& facts) noexcept {
    using boundary::LaunchAtLoginNotice;
    // Isolation silences only these two live flags; an update that itself waits for account
    // recovery still counts in the next test.
    if (!facts.isolated && (facts.updateAccountRecoveryWaitingObserved || facts.desktopRecoveryAvailable)) {
        return SettingsSystemItem::accountRecovery;
    }
    // Tested ahead of the other update states, so an update that both waits and has failed leads
    // to the account item, not to updates.
    if (facts.update.waitsForAccountRecovery) return SettingsSystemItem::accountRecovery;
    if (facts.update.canInstall() || facts.update.phase == ProductUpdatePhase::failed ||
        facts.update.canRetryRelaunch) {
        return SettingsSystemItem::updates;
    }
    if (facts.launchAtLoginStatus == boundary::LaunchAtLoginStatus::requiresApproval) {
        return SettingsSystemItem::startup;
    }
    // An empty optional equals none of these values, so having no notice falls through to the
    // permissions, as does a notice of another kind.
    if (facts.launchAtLoginNotice == LaunchAtLoginNotice::registrationFailed ||
        facts.launchAtLoginNotice == LaunchAtLoginNotice::unregistrationFailed ||
        facts.launchAtLoginNotice == LaunchAtLoginNotice::changeNotConfirmed) {
        return SettingsSystemItem::startup;
    }
    if (settingsPermissionNeedsAttention(facts.permissions)) return SettingsSystemItem::permissions;
    return std::nullopt;
}

std::string_view settingsSystemItemViewName(SettingsSystemItem item) noexcept {
    switch (item) {
    case SettingsSystemItem::startup: return "tessory.settings.system.startup";
    case SettingsSystemItem::permissions: return "tessory.settings.system.permissions";
    case SettingsSystemItem::updates: return "tessory.update.status";
    case SettingsSystemItem::accountRecovery: return "tessory.settings.repair.account";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}

} // namespace tessory::app
