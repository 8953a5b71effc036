#pragma once
// What the layout check decides about a picture as a whole, each a pure
// function of boxes, colours and pixels so that each is held by its own table:
//   - a region of the contour no drawn item covers (a hole);
//   - two pages whose pictures are the same;
//   - how many lines of text a page's body holds;
//   - an item hidden below the bottom of the frame it is drawn in;
//   - a scrolling list that cuts a row at its edge with no cue that more follows;
//   - a button cut across by the edge of the scroll view it stands in;
//   - text drawn in too little contrast with its ground;
//   - a weight the Latin and the Chinese face draw one bold, one regular.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <string>
#include <utility>
#include <vector>

namespace tessory::app::testing {

// A region no item covers counts once it holds a square larger than this.
inline constexpr int kHoleSide = 48;
// The least contrast a text keeps with what it is drawn on.
inline constexpr double kMinimumContrast = 3;

// The contrast of two opaque colours by their relative luminance: 1 for the
// same colour, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// `over`, with its alpha (times `opacity`), drawn on the opaque `under`.
QColor blend(const QColor& over, const QColor& under, double opacity = 1);

// The colour most of a box of the picture shows: the ground a text is drawn
// on, since glyphs cover fewer pixels than the ground around them.
QColor groundColour(const QImage& picture, const QRect& box);

// The regions of `area` that no box covers, each the widest empty rectangle
// around a square of more than `side` pixels, the largest first (at most
// `limit`).
std::vector<QRect> uncoveredRegions(const QRect& area, const std::vector<QRectF>& covered, int side = kHoleSide,
                                    std::size_t limit = 4);

// A drawn text: its glyphs' box and its line count.
struct TextRun {
    QRectF box;
    int lines = 1;
};

// The lines of text a body holds: texts side by side on one line count once.
int bodyLineCount(const std::vector<TextRun>& texts);

// A picture of a page: the page the panel shows, and a digest of its pixels.
struct PagePicture {
    std::string name;
    std::string page;
    QByteArray digest;
};

// The digest the pictures are compared by.
QByteArray pictureDigest(const QImage& picture);

// Each picture whose pixels equal an earlier one of another page: (that
// picture, the earlier one). Two pictures of the page the panel actually
// shows (a page refused leaves the one before) are the same page.
std::vector<std::pair<std::string, std::string>> equalPictures(const std::vector<PagePicture>& pictures);

// An item the frame it is drawn in hides below its bottom: it lies under the
// frame's top, across its width, and ends below its bottom, partly or wholly
// out of sight, while the frame cannot scroll it into view.
bool hiddenBelowFrame(const QRectF& item, const QRectF& frame, bool frameScrolls, double tolerance = 1);

// A scrolling list whose edge cuts through one of its rows (neither wholly
// shown nor wholly out of view) while no cue shows that it scrolls.
bool cutMidRowWithoutCue(const QRectF& viewport, const std::vector<QRectF>& rows, bool cueShown, double tolerance = 1);

// A list of rows of one height, at rest at its top, whose foot cuts one of
// its rows across, cue or none: at rest a list stands on whole rows (the one
// that does not fit waits below its foot, the cue saying there is more).
bool rowCutAtRestFoot(const QRectF& viewport, const std::vector<QRectF>& rows, bool atRest, double tolerance = 1);

// A view over blocks (a card's body, a page), scrolled to its end, whose
// top cuts one of its blocks to a strip: more of it shows than the upper
// fade (`fade` high) covers, yet less than half of it, so what reads there
// is a sliver of a list or a text cut across rather than a block the user
// scrolled to. At its end a view's top stands in the gap above a block, or
// over a block it shows at least half of.
bool stripAtScrollEnd(const QRectF& viewport, const std::vector<QRectF>& blocks, bool atEnd, double fade,
                      double tolerance = 1);

// A button that the top or the bottom edge of the scroll view holding it
// cuts across, at rest: part of its face shows and part lies out of sight.
// A cue that more follows does not make a half-drawn button whole; a button
// shown whole or wholly out of view is not cut.
bool controlCutByEdge(const QRectF& viewport, const QRectF& control, double tolerance = 1);

// A line of text (a status line, a caption, not a row of a list) that the
// foot of the scroll view holding it cuts across while the view rests at
// its top: its upper part shows and its lower lies out of sight, so what it
// says is half read and nothing whole below it says that more follows.
bool captionCutAtFoot(const QRectF& viewport, const QRectF& caption, bool atRest, double tolerance = 1);

// A page and the rail beside it as the panel draws them: the contour's
// body, the page's view (empty: none) with whether its content is taller
// than it and whether its cue shows, the rail's view (empty: none) with
// whether it scrolls and whether its cue shows, and its last control (quit;
// empty: not drawn).
struct PageAtPanelFoot {
    QRectF body;
    QRectF pageView;
    bool pageOverflows = false;
    bool pageCue = false;
    QRectF rail;
    bool railScrolls = false;
    bool railCue = false;
    QRectF railLast;
};

// What of the page or the rail the panel's foot cuts off with no sign of
// more: a view that runs past the body (a panel shorter than what it was
// laid out for), content taller than its view with no cue, a rail that
// scrolls with no cue or, not scrolling, whose last control is not drawn
// whole inside the body. Empty when the page is drawn whole.
std::vector<std::string> cutAtPanelFoot(const PageAtPanelFoot& drawn, double tolerance = 1);

// The weight a face draws a requested weight in: the nearest of the weights
// it has (`faceWeights`, not empty), or, for 700 and above when it has no
// bold, its regular made bold, as the text engine emboldens such a face.
int drawnWeight(int requested, const std::vector<int>& faceWeights);

// Whether the two faces draw `requested` one bold (600 and above) and the
// other not, as a Chinese heading beside its Latin words would show.
bool weightsDrawnApart(int requested, const std::vector<int>& latinWeights, const std::vector<int>& chineseWeights);

} // namespace tessory::app::testing
