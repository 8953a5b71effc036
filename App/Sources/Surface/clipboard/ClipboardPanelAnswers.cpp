#include "Surface/clipboard/ClipboardPanelAnswers.hpp"

#include "Surface/clipboard/ClipboardPanelGates.hpp"

namespace tessory::app::ClipboardPanelGates {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

// The panel is open on screen with no confirmation or removal over it.
bool panelOpenAndFree(const ClipboardPanelFacts& facts) {
    const auto& profile = facts.profile;
    return facts.notchVisible && profile.controlCenter && facts.surfaceVisible && profile.quitConfirmationInactive &&
        !profile.navigation.accountRemovalPending;
}

} // namespace

bool canInteract(const ClipboardPanelFacts& facts) {
    const auto& page = facts.profile.productPage;
    return panelOpenAndFree(facts) && (page == "home" || page == "clipboard") && facts.panelWindowKey;
}

bool canPreviewHome(const ClipboardPanelFacts& facts) {
    return panelOpenAndFree(facts) && facts.profile.productPage == "home";
}

bool requiresHiddenHomePreview(const ClipboardPanelFacts& facts) {
    const auto& navigation = facts.profile.navigation;
    // Refreshing the accounts' usage shows nothing secret; signing in,
    // importing and switching do.
    const bool accountOperation =
        facts.accountPhase == Phase::authorizing || facts.accountPhase == Phase::importing ||
        facts.accountPhase == Phase::switching;
    return requiresHiddenHomePreview(ClipboardHiddenPreviewFacts{
        .aiCredentialEditorActive = facts.aiCredentialEditorActive,
        .clipboardModuleEnabled = navigation.enabledModules.contains(WorkspaceModule::clipboard),
        .updateInstallationLocked = navigation.updateInstallationLocked,
        .accountImportPresented = facts.profile.accountJSONPresented,
        .accountRemovalPending = navigation.accountRemovalPending,
        .accountOperationRunning = accountOperation});
}

bool sensitiveInteraction(const ClipboardPanelFacts& facts) {
    const auto& profile = facts.profile;
    if (profile.productPage == "myTessory" && profile.controlCenter) return true;
    // A note is not secret: typing in one only pauses automatic capture.
    if (WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(profile, false)) return true;
    if (profile.navigation.accountAddPresented) return true;
    return requiresHiddenHomePreview(facts);
}

bool canRetainPausedHomePreview(const ClipboardPanelFacts& facts) {
    const auto& navigation = facts.profile.navigation;
    return canRetainPausedHomePreview(ClipboardRetainFacts{
        .hiddenPreviewRequired = requiresHiddenHomePreview(facts),
        .protectedTextEntry = WorkspaceProfileRules::protectedTextEntryOutsideProfile(facts.profile, false),
        .accountAddPresented = navigation.accountAddPresented,
        .userProfilePresented = navigation.userProfilePresented,
        .arrangementUnlocked = navigation.arrangementUnlocked,
        .moduleDragInFlight = navigation.moduleDragInFlight});
}

ClipboardPanelAnswers answers(const ClipboardPanelFacts& facts) {
    return {.canInteract = canInteract(facts),
            .canPreviewHome = canPreviewHome(facts),
            .sensitiveInteraction = sensitiveInteraction(facts),
            .canRetainPausedHomePreview = canRetainPausedHomePreview(facts)};
}

} // namespace tessory::app::ClipboardPanelGates
