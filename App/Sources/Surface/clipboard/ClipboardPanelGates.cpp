#include "Surface/clipboard/ClipboardPanelGates.hpp"

namespace tessory::app::ClipboardPanelGates {

bool pausesAutomaticCapture(const ClipboardPauseFacts& facts) noexcept {
    // What the user types into a note, and a quick note on its way to the
    // notes, is not taken for a copy of its own.
    return facts.notesTextEntryPresented || facts.quickEditorFocused || facts.quickSaveInFlight;
}

bool requiresHiddenHomePreview(const ClipboardHiddenPreviewFacts& facts) noexcept {
    return facts.aiCredentialEditorActive || !facts.clipboardModuleEnabled || facts.updateInstallationLocked ||
        facts.accountImportPresented || facts.accountRemovalPending || facts.accountOperationRunning;
}

bool canRetainPausedHomePreview(const ClipboardRetainFacts& facts) noexcept {
    if (facts.hiddenPreviewRequired || facts.protectedTextEntry) return false;
    if (facts.accountAddPresented || facts.userProfilePresented) return false;
    return facts.arrangementUnlocked || facts.moduleDragInFlight;
}

} // namespace tessory::app::ClipboardPanelGates
