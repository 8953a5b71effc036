#pragma once
// The unified ChatGPT card: the saved accounts and the ChatGPT plugins in one
// card. What it shows is a pure function of its inner size (the card's size
// less its padding of 12 across and 5 down), the module it stands for and the
// dashboard's two pieces of card state, so the view draws only the columns,
// widths and buttons this returns.
//
// - Wide (W >= 336) with plugins on: accounts 224 wide, plugins beside them.
// - Narrow with plugins on: the accounts with a plugins toggle; the toggle
//   (or a selected plugin) swaps in the plugins panel with a back button.
// - A selected plugin keeps the plugins panel open in place of the accounts,
//   wide or narrow, and hides both the back button and the plugins heading:
//   leaving the selection is the plugin list's business.
//
// The card state lives in the dashboard and is cleared whenever the accepted
// expansion changes and whenever the plugins are switched off.
// Pure values; any thread.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <span>
#include <string>

namespace tessory::app {

struct WorkspaceChatGPTCardState {
    bool showsChatGPTPlugins = false;
    std::optional<std::string> selectedChatGPTPluginID;

    friend bool operator==(const WorkspaceChatGPTCardState&, const WorkspaceChatGPTCardState&) = default;
};

// The card state after the dashboard's facts moved: cleared when the accepted
// expansion changed or the plugins are no longer enabled, else kept.
WorkspaceChatGPTCardState workspaceChatGPTCardStateAfter(
    const WorkspaceChatGPTCardState& state, std::optional<foundation::WorkspaceModule> previousAccepted,
    std::optional<foundation::WorkspaceModule> accepted, bool pluginsEnabled);

struct WorkspaceChatGPTCardFacts {
    // `accounts` or `plugins`: the module the card stands for.
    foundation::WorkspaceModule module = foundation::WorkspaceModule::accounts;
    bool pluginsEnabled = false;
    WorkspaceChatGPTCardState state;
    // The space inside the card's padding.
    double width = 0;
    double height = 0;
    // The dashboard may collapse its expanded card now (no note edit holds
    // the workspace, no account dialog is open): the plugins toggle asks this.
    bool canCollapse = true;
    // Any of these disables the plugins column.
    bool arrangementUnlocked = false;
    bool dragInFlight = false;
    bool utilityActionsDisabled = false;
    bool notesBlockDeparture = false;
};

struct WorkspaceChatGPTCardLayout {
    static constexpr double sideBySideMinimumWidth = 336;
    static constexpr double sideBySideAccountsWidth = 224;
    static constexpr double columnSpacing = 12;
    static constexpr double footerHeight = 26;
    static constexpr double footerMaximumWidth = 380;
    static constexpr double headerHeight = 18;

    double rowHeight = 0;          // max(H - 30, 0): the footer's band is kept even without a footer
    double bodyHeight = 0;         // max(row height - 22, 0): under the 18-point header
    bool pluginsPanelOpen = false;
    bool sideBySide = false;
    double accountsWidth = 0;
    double headerWidth = 0;        // what the accounts header is given
    bool showsPluginsToggle = false;
    bool showsAccountsColumn = false;
    bool showsPluginsColumn = false;
    double pluginsWidth = 0;       // the rest of the row beside the accounts, or all of it
    bool showsBackButton = false;
    bool showsPluginsHeading = false;
    double footerWidth = 0;        // min(W, 380)
    double footerY = 0;            // under the row and its spacing of 4, in every form
    bool footerEnabled = false;    // off while an update installs or a note edit holds the workspace
    bool pluginsToggleEnabled = false;
    bool pluginsColumnEnabled = false;

    friend bool operator==(const WorkspaceChatGPTCardLayout&, const WorkspaceChatGPTCardLayout&) = default;
};

WorkspaceChatGPTCardLayout workspaceChatGPTCardLayout(const WorkspaceChatGPTCardFacts& facts) noexcept;

// The plugins heading's title stands on one line: at 12 pixels where it fits
// the room beside its glyph, else at the largest whole size down to 9 at
// which it fits (a title shrinks to 0.8 of its size in the face it was sized
// for; the panel's face is wider, so to 0.75 here, as the module cards'
// headings do), else at 9, cut at its end. Never on two lines: a heading
// broken between its words reads as two headings.
struct WorkspaceHeadingFit {
    static constexpr int fullPixelSize = 12;
    static constexpr int leastPixelSize = 9;

    int pixelSize = fullPixelSize;
    bool elides = false;

    friend bool operator==(const WorkspaceHeadingFit&, const WorkspaceHeadingFit&) = default;
};

// `widths`: the title's width on one line at 12, 11, 10 and 9 pixels, as the
// view's face measures it (a missing or unmeasured width never fits).
WorkspaceHeadingFit workspaceHeadingFit(std::span<const double> widths, double room) noexcept;

// A module heading is the module's glyph, 16 wide, and 6 beyond it the
// title: the title's room in a heading row `rowWidth` wide (the compact
// accounts' heading beside the plugins toggle), never below 0.
inline constexpr double kWorkspaceHeadingGlyph = 16;
inline constexpr double kWorkspaceHeadingSpacing = 6;
double workspaceHeadingTitleRoom(double rowWidth) noexcept;

} // namespace tessory::app
