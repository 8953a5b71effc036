/*
 * Decides whether the user's profile may open, resume or let the panel collapse, and whether a
 * dragged file becomes its avatar, from a snapshot of facts the caller has gathered. The
 * text-entry tests nest: the protected ones feed the surface ones, which feed the test that
 * opening relies on. An avatar drop must pass the opening rule, and a hover collapse must first
 * pass the resuming rule. Nothing is kept between calls, so an answer is only as current as the
 * facts handed in.
 */
#include "Surface/decisions/WorkspaceProfileEntry.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessory::app {

namespace {

bool userModuleEnabled(const WorkspaceProfileFacts& facts) {
    return facts.navigation.enabledModules.contains(WorkspaceModule::user);
}

// Lower-cased extension of a path's last component, without the dot.
std::string extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A dot that leads the name marks a hidden file, not an extension: "/a/.png" gives nothing,
    // while "/a/b.tar.PNG" gives "png".
    if (dot == std::string::npos || dot == 0) return {};
    auto result = name.substr(dot + 1);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return result;
}

// Judges by the name alone, without opening the file. The path must be absolute and must not end
// in a slash, so "/a/b.JPG" passes while "b.jpg" and "/a/b.jpg/" do not.
bool isImageFile(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() == '/') return false;
    const auto kind = extension(path);
    return kind == "png" || kind == "jpg" || kind == "jpeg" || kind == "jpe";
}

} // namespace

bool WorkspaceProfileRules::isProtectedPage(const std::string& page) {
    static constexpr std::array<std::string_view, 4> kPages{"myTessory", "friends", "sharing", "aiServices"};
    return std::find(kPages.begin(), kPages.end(), page) != kPages.end();
}

bool WorkspaceProfileRules::protectedTextEntryOutsideProfile(const WorkspaceProfileFacts& facts, bool includingNotes) {
    const auto& navigation = facts.navigation;
    return facts.iconColorEditorPresented || navigation.loginItemOffersFirstChoice ||
        navigation.permissionRequestInFlight || navigation.expandedModule == WorkspaceModule::user ||
        navigation.accountRemovalPending || (includingNotes && facts.notesTextEntryPresented) ||
        isProtectedPage(facts.productPage) || facts.accountJSONPresented ||
        navigation.externalConfigurationPickerInFlight || navigation.diagnosticExportInFlight;
}

bool WorkspaceProfileRules::surfaceTextEntryOutsideProfile(const WorkspaceProfileFacts& facts, bool includingNotes) {
    return facts.navigation.arrangementUnlocked || facts.navigation.moduleDragInFlight ||
        protectedTextEntryOutsideProfile(facts, includingNotes);
}

bool WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(const WorkspaceProfileFacts& facts,
                                                                   bool includingNotes) {
    if (surfaceTextEntryOutsideProfile(facts, includingNotes)) return true;
    return facts.controlCenter && facts.navigation.userProfilePresented && facts.userAccountsPresent;
}

bool WorkspaceProfileRules::canOpen(const WorkspaceProfileFacts& facts) {
    if (!userModuleEnabled(facts) || WorkspaceNavigationGates::departureBlocked(facts.navigation)) return false;
    // An open text entry refuses the profile unless the profile is already shown and the sign-in
    // tolerates a collapse. That last answer is the stored fact, not a fresh call of the method
    // with the same name, so the caller must have filled it in from the same state.
    if (surfaceTextEntryExceptAccountAddChoice(facts, true) || facts.navigation.accountAddPresented) {
        if (!facts.navigation.userProfilePresented || !facts.accountLoginAllowsPassiveCollapse) return false;
    }
    // The login item is tested again because the exception above steps over the text-entry test
    // that already covers it.
    return facts.accountControllerIdle && !facts.navigation.updateInstallationLocked &&
        facts.quitConfirmationInactive && !facts.navigation.loginItemOffersFirstChoice;
}

bool WorkspaceProfileRules::accountLoginAllowsPassiveCollapse(const WorkspaceProfileFacts& facts) {
    const auto& navigation = facts.navigation;
    const bool onProfile = facts.productPage == "home" && navigation.userProfilePresented;
    const bool onPage = facts.productPage == "myTessory" && !navigation.expandedModule;
    if (!facts.userAccountsPresent || !(onProfile || onPage)) return false;
    if (navigation.iconColorEditorPresented || navigation.loginItemOffersFirstChoice ||
        navigation.externalConfigurationPickerInFlight || navigation.diagnosticExportInFlight ||
        navigation.accountImportPresented || navigation.accountAddPresented || navigation.accountRemovalPending ||
        navigation.updateInstallationLocked || WorkspaceNavigationGates::departureBlocked(navigation) ||
        navigation.expandedModule == WorkspaceModule::notes || navigation.permissionRequestInFlight)
        return false;
    // There is no default label: a phase added to the enum ends in the final false until it is
    // given a case here.
    switch (facts.userAccountPhase) {
    case UserAccountPhase::starting:
    case UserAccountPhase::awaitingCode:
    case UserAccountPhase::startUnconfirmed:
    case UserAccountPhase::verifying:
    case UserAccountPhase::verificationUnconfirmed: return true;
    case UserAccountPhase::signedOut:
    case UserAccountPhase::restoring:
    case UserAccountPhase::signedIn: return false;
    }
    return false;
}

bool WorkspaceProfileRules::canResume(const WorkspaceProfileFacts& facts) {
    return facts.productPage == "home" && facts.navigation.userProfilePresented && userModuleEnabled(facts) &&
        !surfaceTextEntryOutsideProfile(facts, true) && !facts.navigation.accountAddPresented &&
        !facts.navigation.updateInstallationLocked && !facts.workspaceDetailPresented &&
        !facts.navigation.expandedModule && facts.quitConfirmationInactive;
}

bool WorkspaceProfileRules::userProfileAllowsHoverCollapse(const WorkspaceProfileFacts& facts) {
    if (!canResume(facts)) return false;
    if (!facts.userAccountsPresent) return true;
    if (facts.userAccountPhase == UserAccountPhase::signedIn && !facts.sessionValidationRequired) {
        const auto current = [&](const std::optional<ProfileEditAuthority>& authority) {
            return authority && facts.currentAuthority && *authority == *facts.currentAuthority;
        };
        // An authority holds the panel only while it equals the current one in user, controller
        // and generation. An edit started at generation 3 no longer counts once the session is at
        // 4.
        if (current(facts.entryAuthority) || current(facts.signOutAuthority)) return false;
        if (const auto& editor = facts.profileEditor) {
            using Mode = UserProfileEditorFacts::Mode;
            if (editor->busy || editor->hasPending) return false;
            // With no save running and no change held, editing may collapse, while the mode other
            // keeps the panel open. Viewing falls through to the final true.
            if (editor->mode != Mode::viewing) return editor->mode == Mode::editing;
        }
    }
    return true;
}

std::optional<WorkspaceAvatarDrop> WorkspaceProfileRules::avatarDrop(const WorkspaceProfileFacts& facts,
                                                                     const std::vector<std::string>& paths) {
    const auto& navigation = facts.navigation;
    if (facts.productPage != "home" || navigation.expandedModule) return std::nullopt;
    // A profile already shown is refused before canOpen runs, so the exception canOpen makes for
    // an open profile cannot admit a drop.
    if (navigation.userProfilePresented || navigation.arrangementUnlocked || navigation.moduleDragInFlight ||
        facts.naturalModalShown) {
        return std::nullopt;
    }
    if (!canOpen(facts)) return std::nullopt;
    if (!facts.userAccountsPresent || !facts.profilePresentationAuthenticated || !facts.currentAuthority) {
        return std::nullopt;
    }
    if (!facts.profileEditorViewingIdle) return std::nullopt;
    // Two images are refused as well, rather than the first being picked.
    if (paths.size() != 1 || !isImageFile(paths.front())) return std::nullopt;
    return WorkspaceAvatarDrop{paths.front(), *facts.currentAuthority};
}

AvatarChooserPlacement avatarChooserPlacement(bool inWorkspaceCard, const std::vector<ChooserWindow>& windows,
                                              std::string_view panelIdentifier, bool sheetAttached) {
    using Kind = AvatarChooserPlacement::Kind;
    if (!inWorkspaceCard) return {Kind::onItsOwn, 0};
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (!windows[index].visible || windows[index].identifier != panelIdentifier) continue;
        // The first visible match settles it: with a sheet attached the answer is none, and later
        // windows are not tried.
        if (sheetAttached) return {};
        // For a hidden panel, another window and a visible panel, in that order, the index is 2.
        // It refers to the caller's list and holds only while that list is unchanged.
        return {Kind::sheet, index};
    }
    return {};
}

} // namespace tessory::app
