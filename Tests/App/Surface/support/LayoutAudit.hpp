#pragma once
// A check of what a Qt Quick scene draws, from its item tree: it walks the
// visible items under a root and reports, naming each item by its type,
// object name, text and the named items above it, where
//   - a text does not fit its box (wider or taller than the box with no
//     elision or wrap, or elided: Text.truncated);
//   - an item is drawn outside the card it sits in, or is cut by a clipping
//     ancestor that cannot scroll it into view, or lies outside the panel's
//     contour;
//   - two sibling items draw over each other;
//   - a text is drawn smaller than 11 pixels (as it reaches the screen: a
//     fitted text at its fitted size, letters drawn closer as a smaller size,
//     a card drawn to scale at its scale);
//   - a text is drawn in a face that is not one of the panel's (a serif
//     fallback beside the sans of the rest), when the faces are given;
//   - a list scrolls (cuts) its content although the item it stands in,
//     inside the contour, leaves room unused below it (a view that names
//     where its lines end, `lineEnds`, may leave less than its next line);
//   - an item lies wholly hidden below the bottom of a frame that clips it
//     and cannot scroll it into view (one cut partly is cut by the clip);
//   - a scrolling list cuts one of its rows at its edge and shows no cue
//     that it scrolls;
//   - a scroll view shows none of what it holds (an empty card under a
//     scroll bar, its content out of sight);
//   - given the picture: a text drawn in less than 3:1 contrast with the
//     ground it is drawn on (but for a control that is off, drawn faint on
//     purpose, and what an overlay drawn later covers);
//   - given the contour: a region of it larger than 48 by 48 that no drawn
//     item covers (unless a list is scrolled past its end); a box that lays
//     out what it holds covers its room, and a page's body counts whole
//     (what it holds is counted by its lines);
//   - given a page body that should hold content: a body of one line of
//     text or none;
//   - given an edge margin: a text drawn nearer than it to the root's left,
//     top or right edge (a view drawn alone, flush against its window);
//   - a text that runs past the shape it is drawn on: the smallest painted
//     item drawn before it under its middle (a tile's screen, a plate), or
//     the shape such an item declares it paints inside its box
//     (`layoutShape`, a rect in its own coordinates, or a list of points:
//     the outline of a screen whose corners are cut, which the text's
//     letters must keep `layoutShapeClearance` pixels inside);
//   - when asked: a card or form whose content fills less than half of its
//     height and leaves a blank band across it;
//   - given the panel's content: a panel taller than what it shows, its
//     content ending well above the contour's bottom;
//   - a notice or tip (an overlay) drawn over the text of another control,
//     unless it declares that it hides what lies under it on purpose;
//   - a scroll view's cue (an overlay that covers on purpose and names its
//     `flickable`) drawn past that view's edge, over the section beside it;
//   - a scroll bar (declared `layoutScrollBar`, inside a cue naming its
//     `flickable`) drawn across a control other than its view: a button, a
//     text field (a list's rows and a field's own text are its view's);
//   - an area that scrolls up and down inside another that does;
//   - a heading (a bold text of one paragraph, at most 15 pixels) broken
//     onto lines although its box holds it on one line at 0.75 of its size;
//   - a button (not a row of a list) that the edge of the scroll view or
//     the scrolling card holding it cuts across at rest, cue or none;
//   - a view over blocks (not a list of rows) scrolled to its end whose top
//     cuts a block to a strip, more than its fade covers and less than half.
//   - a line of text (not a row of a list) that the foot of the scroll view
//     holding it cuts across while the view rests at its top.
// Sizes are those that reach the screen: a text fitted to its width
// (`fontSizeMode`) is measured at the size it is drawn in, and every
// scale above it (a card drawn to scale) shrinks it.
//
// What counts, by rule rather than by list:
//   - only items that are visible, with an opacity above zero on the whole
//     way up and a size; what a clipping ancestor cuts away entirely is not
//     drawn and not checked;
//   - a "card" is a rounded rectangle (radius of at least 6) that is filled
//     or bordered and holds other items: a module card, a form's box, a
//     button's face. What it holds must stay inside it.
//   - a Flickable that can scroll (its content larger than its viewport,
//     interactive) cuts its content on purpose; any other clip that cuts a
//     drawn item cuts it by mistake.
//   - siblings are the children of one parent; each is taken with all it
//     draws (its subtree's drawn box). A sibling drawn first whose own box
//     holds the other's drawing whole is the other's ground (a background,
//     a highlight), not an overlap.
// A view says so where it means otherwise, on the item itself:
//   - `property bool layoutOverlay: true`: drawn over its siblings on
//     purpose (a badge, a glow, a scrim, a popover);
//   - `property bool layoutMayElide: true`: a text of the user's data (a
//     file name, a track title) that may be elided;
//   - `property real layoutMinimumPixelSize: 9`: a text that is drawn
//     smaller by design (declared on an item, it holds for every text in it:
//     a card drawn to scale); no declaration goes under 9 pixels, the
//     smallest a person reads;
//   - `property bool layoutArtwork: true`: an illustration whose layers
//     cover and cut each other on purpose; it is checked as one item;
//   - `property bool layoutCovers: true`, on an overlay: it hides what lies
//     under it on purpose (a scrim, a menu the user opened, a scroll fade).

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QQuickItem;

namespace tessory::app::testing {

// The smallest size a text declared as drawn small may take.
inline constexpr double kDeclaredMinimumPixelSize = 9;

struct LayoutFinding {
    enum class Kind {
        textDoesNotFit,
        textElided,
        textTooSmall,
        outsideCard,
        cutByClip,
        outsideContour,
        overlap,
        foreignFace,
        scrollsWithRoom,
        hiddenBelowFrame,
        cutMidRow,
        lowContrast,
        hole,
        thinBody,
        equalPicture,
        weightsApart,
        flushToEdge,
        emptyView,
        textOutsideShape,
        blankBand,
        panelTallerThanContent,
        coversText,
        nestedScroll,
        titleBroken,
        controlCut,
        cueOutsideView,
        rowCutAtRest,
        stripAtEnd,
        captionCut,
        barOverControl
    };
    Kind kind;
    // The item, as `describeItem` names it.
    QString item;
    // What is wrong, with the boxes involved (scene coordinates).
    QString detail;
};

const char* kindName(LayoutFinding::Kind kind);

struct LayoutAuditOptions {
    double minimumPixelSize = 11;
    // The slack in pixels before a box counts as too small or outside.
    double tolerance = 1;
    // The panel's contour in scene coordinates: the body and the launcher
    // tab hanging below its centre (an empty tab: none). Unchecked when the
    // body is empty.
    QRectF contourBody;
    QRectF contourTab;
    // The items that draw the contour itself (exempt from lying inside it).
    std::vector<const QQuickItem*> contour;
    // Clips that cut on purpose, as a mask does while the contour morphs.
    std::vector<const QQuickItem*> masks;
    // The families a text may be drawn in, as fontconfig resolves them
    // (empty: any).
    QStringList faces;
    // The weights the panel's Latin and Chinese faces have, for a Chinese
    // text drawn bold in one script and regular in the other (either empty:
    // unchecked).
    std::vector<int> latinWeights;
    std::vector<int> chineseWeights;
    // Where holes are looked for, when not the contour's body (a home's
    // canvas of cards drawn alone).
    QRectF holeArea;
    // What the scene drew, in scene pixels, for the contrast of its texts
    // (null: unchecked).
    QImage picture;
    // The object name of the page's body and whether the page's body holds
    // content (a page given no body: false).
    QString bodyName;
    bool expectsBody = false;
    // The least room between a text and the root's left, top and right
    // edges, as the host the view stands in keeps (0: unchecked).
    double edgeMargin = 0;
    // The object name of the item that holds the panel's content beside its
    // fixed parts (empty: unchecked), and the least height the panel keeps
    // whatever it shows (its rail's).
    QString panelContentName;
    double panelLeastHeight = 0;
    // Whether cards mostly blank are looked for.
    bool blankBands = false;
};

// The largest size a card's or a row's heading is drawn at.
inline constexpr int kHeadingPixelSize = 15;
// The band a card may leave blank, and what its content must fill of it.
inline constexpr double kBlankBand = 48;
// What the panel may stand below its content (a margin, the launcher's gap).
inline constexpr double kPanelSlack = 48;

// The panel's contour as the glass item draws it, in scene coordinates:
// its body, whose sides stand the glass's shoulder (`bodyInset`) inside the
// glass's box, above the launcher's band; the launcher tab (empty: none).
struct PanelContourBoxes {
    QRectF body;
    QRectF tab;
};
PanelContourBoxes panelContourOf(const QQuickItem* glass);
// Whether `drawn` lies in the body, or in the body and, below it, the tab.
bool insidePanelContour(const PanelContourBoxes& contour, const QRectF& drawn, double slack);

// Every finding under `root` (root included).
std::vector<LayoutFinding> auditLayout(QQuickItem* root, const LayoutAuditOptions& options = {});

// "Text 'Cancel' #tessory.quit.cancel in shell/productContent/tessory.quit.confirmation"
QString describeItem(const QQuickItem* item);

// The findings, one a line, each led by `page`.
std::string formatFindings(const std::string& page, const std::vector<LayoutFinding>& findings);

} // namespace tessory::app::testing
