#pragma once
// What the panel tells the clipboard history besides whether it is seen:
// when automatic capture pauses (a note is being typed), and whether the
// home tile may keep listing its rows while a sensitive moment pauses the
// history (only while the cards are being arranged or dragged). Pure; any
// thread. The application gathers the facts from the panel's model and the
// notes controller.

namespace tessory::app {

struct ClipboardPauseFacts {
    // The notes card is expanded, the notes hold work that leaving would
    // lose, or a note's draft is open.
    bool notesTextEntryPresented = false;
    bool quickEditorFocused = false;
    bool quickSaveInFlight = false;
};

struct ClipboardRetainFacts {
    // The home must not show the history's rows at all (an AI key being
    // typed, the clipboard card switched off, an update installing, the
    // credential import or an account removal shown, an account being
    // signed in, imported or switched).
    bool hiddenPreviewRequired = false;
    // A protected text entry of the panel other than the profile's (notes not counted).
    bool protectedTextEntry = false;
    bool accountAddPresented = false;
    bool userProfilePresented = false;
    bool arrangementUnlocked = false;
    bool moduleDragInFlight = false;
};

struct ClipboardHiddenPreviewFacts {
    bool aiCredentialEditorActive = false;
    bool clipboardModuleEnabled = true;
    bool updateInstallationLocked = false;
    bool accountImportPresented = false;
    bool accountRemovalPending = false;
    // The account controller signs in, imports or switches an account
    // (refreshing does not count).
    bool accountOperationRunning = false;
};

namespace ClipboardPanelGates {

bool pausesAutomaticCapture(const ClipboardPauseFacts& facts) noexcept;
bool requiresHiddenHomePreview(const ClipboardHiddenPreviewFacts& facts) noexcept;
bool canRetainPausedHomePreview(const ClipboardRetainFacts& facts) noexcept;

} // namespace ClipboardPanelGates

} // namespace tessory::app
