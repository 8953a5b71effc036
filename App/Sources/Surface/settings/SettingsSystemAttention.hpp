#pragma once
// Which item of the System section needs the user first, and whether the
// music or notes permission does. Pure functions over typed facts; any thread.
//
// The permissions rule reads typed flags that the modules publish (the music
// authorization, whether the notes backend reported that it may not reach
// the notes), never a comparison with a notice's text.

#include "Surface/decisions/ProductUpdateStatus.hpp"
#include "Surface/settings/SettingsLayout.hpp"
#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"

#include <optional>
#include <string_view>

namespace tessory::app {

enum class MusicAuthorization { notDetermined, denied, restricted, authorized };

struct SettingsPermissionFacts {
    bool musicModuleEnabled = false;
    MusicAuthorization musicAuthorization = MusicAuthorization::notDetermined;
    bool notesModuleEnabled = false;
    // The notes module's last answer was that access is not allowed.
    bool notesAccessDenied = false;
};

// Music denied or restricted with the music module on, or notes access
// refused with the notes module on.
bool settingsPermissionNeedsAttention(const SettingsPermissionFacts& facts) noexcept;

struct SettingsAttentionFacts {
    bool isolated = false;
    bool updateAccountRecoveryWaitingObserved = false;
    bool desktopRecoveryAvailable = false;
    ProductUpdateSnapshot update;
    boundary::LaunchAtLoginStatus launchAtLoginStatus = boundary::LaunchAtLoginStatus::unknown;
    std::optional<boundary::LaunchAtLoginNotice> launchAtLoginNotice;
    SettingsPermissionFacts permissions;
};

// First match: account recovery (live facts unless isolated, then the
// update's wait), updates (installable, failed, relaunch to retry), start at
// login (approval, a failed or unconfirmed change), permissions.
std::optional<SettingsSystemItem> settingsSystemAttention(const SettingsAttentionFacts& facts) noexcept;

// The name of the view a request for the System section scrolls to the top:
// the row of the item that needs attention.
std::string_view settingsSystemItemViewName(SettingsSystemItem item) noexcept;

} // namespace tessory::app
