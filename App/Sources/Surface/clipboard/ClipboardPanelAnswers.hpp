#pragma once
// What the panel answers the clipboard history each time it asks: whether
// the user may work with the history now (the panel window holds the
// keyboard on the home or the clipboard page), whether the home tile may
// list its rows, whether something sensitive is on screen (the own account's
// page, a text field of the panel, the add-account choice, a credential or
// an account operation), and whether the tile may keep its rows while that
// pauses the history. Pure; any thread. The application gathers the facts
// from the panel's model, the AI page and the focus.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"

namespace tessory::app {

struct ClipboardPanelFacts {
    // The page, the stage, the quit confirmation, the text entries and the
    // workspace's navigation facts (modules, arrangement, accounts, update).
    WorkspaceProfileFacts profile;
    bool notchVisible = true;
    bool surfaceVisible = false;
    // The application's key window is the panel.
    bool panelWindowKey = false;
    // The AI page's key editor holds text.
    bool aiCredentialEditorActive = false;
    ZudoRerazSurfaceState::Phase accountPhase = ZudoRerazSurfaceState::Phase::idle;
};

struct ClipboardPanelAnswers {
    bool canInteract = false;
    bool canPreviewHome = false;
    bool sensitiveInteraction = true;
    bool canRetainPausedHomePreview = false;

    // What the history hears once the panel is gone: nothing may show.
    static constexpr ClipboardPanelAnswers withoutPanel() noexcept { return {}; }
    friend bool operator==(const ClipboardPanelAnswers&, const ClipboardPanelAnswers&) = default;
};

namespace ClipboardPanelGates {

bool canInteract(const ClipboardPanelFacts& facts);
bool canPreviewHome(const ClipboardPanelFacts& facts);
bool sensitiveInteraction(const ClipboardPanelFacts& facts);
// The home must not list the history's rows at all.
bool requiresHiddenHomePreview(const ClipboardPanelFacts& facts);
bool canRetainPausedHomePreview(const ClipboardPanelFacts& facts);
ClipboardPanelAnswers answers(const ClipboardPanelFacts& facts);

} // namespace ClipboardPanelGates

} // namespace tessory::app
