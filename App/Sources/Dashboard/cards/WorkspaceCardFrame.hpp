#pragma once
// The frame the dashboard puts around a module drawn as a full card: whether
// it has a title row and which, where its row of actions sits, its paddings,
// how far the body is pushed down for actions in its top-trailing corner,
// whether the body scrolls, and the heights the body's content receives.
// A pure function of the module and the card's state, so the view draws what
// it returns and the table test pins every rule. The frame paints nothing.
//
// Cards drawn without this frame (the user's normal view, the pinned
// applications' entry, the unified ChatGPT card, the minimized tiles) do not
// ask it.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>

namespace tessory::app {

enum class WorkspaceCardTitleRow {
    none,
    heading,   // the module's heading, a spacer of at least 4, the actions; 16 high
    actions,   // the actions alone at the trailing edge; 18 high
};

enum class WorkspaceCardActionsPlace {
    none,
    titleRow,
    bodyCorner,       // laid over the body's top-trailing corner
    accountsHeader,   // beside the accounts' header, after it
};

enum class WorkspaceCardBodyKind {
    fixed,           // framed to the body's room, never scrolls (the collapsed notes)
    accountsSplit,   // the accounts' header row over their content
    scrolling,       // a scroll view over the notice rows and the content
};

struct WorkspaceCardFrame {
    static constexpr double kHorizontalPadding = 12;
    static constexpr double kStackSpacing = 6;
    static constexpr double kAccountsHeaderHeight = 18;

    WorkspaceCardTitleRow titleRow = WorkspaceCardTitleRow::none;
    double titleRowHeight = 0;
    WorkspaceCardActionsPlace actions = WorkspaceCardActionsPlace::none;
    // Top and bottom padding of the whole card.
    double verticalPadding = 10;
    // How far the content starts under the body's top (the corner actions'
    // strip of the collapsed files and clipboard cards).
    double topInset = 0;
    WorkspaceCardBodyKind body = WorkspaceCardBodyKind::scrolling;
    // Spacing between the accounts' header row and their content.
    double accountsSpacing = 0;
    // The least height of an expanded card's content; a lower body scrolls.
    double minimumContentHeight = 0;
    // The content says how tall it needs to be (the notes), and the card's
    // body scrolls through that height.
    bool measuresContent = false;
    friend bool operator==(const WorkspaceCardFrame&, const WorkspaceCardFrame&) = default;
};

struct WorkspaceCardFrameFacts {
    bool expanded = false;
    // The host gave no account item count: the accounts take their larger
    // spacings.
    bool accountItemCountAbsent = false;
};

WorkspaceCardFrame workspaceCardFrame(foundation::WorkspaceModule module, const WorkspaceCardFrameFacts& facts);

// The width the arrangement's notice text has at the top of a scrolling
// body `bodyWidth` wide: where the card's actions lie over the body's
// top-trailing corner (the weather's "›"), the text stops 4 before them,
// so its first line never runs under them. Never below 0.
double workspaceCardNoticeTextWidth(const WorkspaceCardFrame& frame, double bodyWidth, double actionsWidth) noexcept;

// The heights inside a body region of the given height: the content's
// (never below 0; an expanded card's at least its minimum), the accounts'
// content under their header, and the height of what the body's scroll view
// holds (the inset plus the content, without notice rows).
struct WorkspaceCardBodyHeights {
    double available = 0;        // B: the region's height less the top inset, never below 0
    double content = 0;          // the content's frame height
    double accountsContent = 0;  // H: B less the header and its spacing, never below 0
    double scrolled = 0;         // the scroll view's content height
    friend bool operator==(const WorkspaceCardBodyHeights&, const WorkspaceCardBodyHeights&) = default;
};

WorkspaceCardBodyHeights workspaceCardBodyHeights(const WorkspaceCardFrame& frame, double regionHeight);

// The height of a full card's content in a body of `available` points: the
// room, and in an expanded card at least the module's minimum (user 620,
// music 360, weather and apps 420), the card scrolling through the rest. The
// expanded notes take at least the height they measured (`natural`, when
// measured): the rows above their browser and the browser's least, which a
// card framed to its room alone cut off under its foot.
double workspaceCardContentHeight(foundation::WorkspaceModule module, const WorkspaceCardFrame& frame, double available,
                                  std::optional<double> natural) noexcept;

// The music detail in a room of the given height: the rows that never
// scroll (the search row, the now-playing line and its controls, the
// notices: `fixedRows` high together, `shownRows` rows with the list) stay
// whole, and the list takes what is left, at least two rows of tracks; the
// least height the detail needs is those rows and, when it is shown (a
// connected player with a track list), that list.
struct WorkspaceMusicDetailHeights {
    static constexpr double kSpacing = 12;
    static constexpr double kLeastList = 2 * 50 + 6;
    double list = kLeastList;
    double least = kLeastList;
    friend bool operator==(const WorkspaceMusicDetailHeights&, const WorkspaceMusicDetailHeights&) = default;
};

WorkspaceMusicDetailHeights workspaceMusicDetailHeights(double room, double fixedRows, int shownRows,
                                                        bool listShown) noexcept;

// The music card's body in a room of the given size: the artwork's side
// (0.42 of the width, at most the height), the text column beside it (10
// apart), and its controls: one row of the browsing buttons and the
// playback (play size 42) from a column of 230; below that the playback
// over the browsing buttons, the play size 36 from a column of 135 and 28
// under it. The skip buttons draw their symbols at 0.55 of the play size
// and feel the pointer over 0.6 of it; the play button at the play size.
struct WorkspaceMusicBodyLayout {
    static constexpr double kOneRowColumn = 230;
    static constexpr double kMiddlePlayColumn = 135;
    double artworkSide = 1;
    double columnWidth = 1;
    bool controlsInOneRow = false;
    double playSize = 28;
    double skipSymbol = 0;
    double skipFeedback = 0;
    friend bool operator==(const WorkspaceMusicBodyLayout&, const WorkspaceMusicBodyLayout&) = default;
};

WorkspaceMusicBodyLayout workspaceMusicBodyLayout(double width, double height);

} // namespace tessory::app
