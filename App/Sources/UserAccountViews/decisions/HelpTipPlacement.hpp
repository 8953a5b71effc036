#pragma once
// Where a control's hover help (and a small menu it opens) is drawn: beside
// the control, inside the room the window may draw in, and over none of the
// controls around it, so a tip never hides the button next to the one it
// explains (the lock's tip over the quit button below it).
//
// Pure functions over values; any thread. Coordinates in points, y downward.

#include <functional>
#include <span>
#include <vector>

namespace tessory::app::HelpTipPlacement {

// Between the control and its tip.
inline constexpr double kGap = 4;
// The least room kept between the tip and the room's edges.
inline constexpr double kMargin = 8;
// A neighbour larger than this many times the tip or its control, whichever
// is larger, is their ground (a card, a page), not a control beside them.
inline constexpr double kGroundFactor = 4;

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// How far apart the places slid along a side of the control are tried.
inline constexpr double kSlideStep = 4;
// How far past the gap a tip may step away from its control: a tip farther
// off reads as the help of whatever it stands beside.
inline constexpr double kReach = 12;
// How far a tip may step away to keep off a callout, which is read whole.
inline constexpr double kCalloutReach = 96;

// What lies around a tip's control, in the window's coordinates.
struct Surroundings {
    // The frames of the controls around it (a button, a field): hiding one
    // hides what it does.
    std::span<const Box> controls;
    // Where something is drawn to be read: a label's or a value's text, a
    // symbol. Hiding it hides what the page says, the worst a tip can do.
    std::span<const Box> readable;
    // Read whole, never covered while another place is left (a guide's
    // callout).
    std::span<const Box> solid;
    // The control's own text drawn beside it (a switch's label): with the
    // control, what the tip explains. The tip stands next to the two and
    // over neither.
    std::span<const Box> own;
};

// The tip's top-left corner for a tip `width` by `height` of `control`.
// The control's extent is the control with its `own` text. Tried in order:
// below the extent (centred on it, then flush with its leading edge, then
// with its trailing edge), above it (the same three), to its left and to
// its right (level with its middle); then, nearest first, the places slid
// along each side, as far as the extent's corners, and stepped up to
// `kReach` away from it (up to `kCalloutReach` where every nearer place
// touches one of `solid`); the first six kept inside `room` across their
// side. The first that lies inside the room, over none of the extent, beside
// it (within `kReach`, and level with at least half of it, or of the tip
// when that is smaller, along the side it stands on) and covering none of
// `controls` (but for those `kGroundFactor` says are ground), `readable`,
// nor `solid` wins. When each covers some: the one that touches no `solid`,
// then the one beside the extent (a tip drifted clear of everything reads as
// another control's), then the one that hides the least of `readable` (in
// area: the fewest letters), then the least of the controls (the hidden
// fractions of each, summed: half a button is worse than the end of a long
// row). When none lies inside without covering the extent: below, above,
// left or right kept inside the room, whichever hides the least of the
// control and its own text, below first.
Point placeAmong(const Box& control, double width, double height, const Box& room, const Surroundings& around);

// A tip's text laid out at one width: its box's size.
struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Sized {
    std::size_t size = 0;  // which of the sizes
    Point at;
    friend bool operator==(const Sized&, const Sized&) = default;
};
// The tip laid out at one of `sizes` (its text wrapped at one width or
// another, the first its usual), placed by `placeAmong`: the first size
// with a free place beside the control; where none has one, the size and
// place ranked best (off the callouts, beside the control, hiding the least
// of what is read, then of the controls), the earlier size on a tie. A
// narrower tip of more lines fits between a card's two values; a wider one
// of fewer lines above a panel's bottom edge.
Sized placeSized(const Box& control, std::span<const Size> sizes, const Box& room, const Surroundings& around);

// The same with `neighbours` as the controls around it.
Point place(const Box& control, double width, double height, const Box& room, std::span<const Box> neighbours,
            std::span<const Box> solid = {});

// The box a control's tip stands beside: its frame, or, for a label whose
// text fills only part of its frame (a row's title stretched to the row's
// control), where its text is drawn (`text`, empty when it is no label):
// a tip centred under the frame's empty end read as the next row's.
Box targetBox(const Box& frame, const Box& text);

// A label's padding, inside its frame.
struct Insets {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// How a label aligns its text along one axis.
enum class Alignment { leading, centre, trailing };
// Where a label draws its text, in its own coordinates: `bound` is the text
// engine's box of its laid-out text, which stands in the frame as though the
// label had no padding (its trailing ".3" left out of a padded title);
// moved by the padding as `across` and `upright` align the text in what the
// padding leaves.
Box paddedTextBox(const Box& bound, const Insets& padding, Alignment across, Alignment upright);

// What an item drawn in the window is to a tip placed among them.
struct ItemFacts {
    bool shown = true;      // visible, not fully transparent, of some size
    bool isTarget = false;  // the tip's own control
    bool holdsTarget = false;
    bool aroundTargetMiddle = false;  // its frame holds the control's middle
    bool takesClick = false;
    bool scrollArea = false;  // takes the pointer for what it holds
    bool text = false;        // a label with some text
    bool symbol = false;      // a picture drawn to be read (an icon of the catalogue, an image)
    bool namesTarget = false; // its text is the control's name, drawn beside it (a switch's label)
    bool keepsClear = false;  // a view marks it as never to be covered (a guide's callout)
    bool helpTip = false;     // a tip, this one or another, with what it holds
};
// `neighbour`: a control, hidden as a frame; `readable`: a text or symbol,
// hidden as what it says; `own`: the control's own text.
enum class Obstacle { none, neighbour, readable, solid, own };
Obstacle obstacleOf(const ItemFacts& item);

// Whether a control's tip opens once the pointer has rested on it: a tip
// with something to say, on a window, while no callout stands in that
// window (a guide's callout is read alone: no second tip opens beside it).
struct OpeningFacts {
    bool rested = false;       // the pointer is still on the control after the rest
    bool hasText = false;
    bool onWindow = false;
    bool calloutShown = false; // an item marked never to be covered is drawn
};
bool opens(const OpeningFacts& facts);

// The width a tip's text of several lines is laid out in: the narrowest, at
// most `widest`, that holds it in as many lines as `widest` does, so its
// lines come out even and the last is no lone short word under a long one.
// `lineWidthsAt(w)` lays the text out `w` wide and gives the natural width
// of each line. A text that fits on one line keeps its natural width. No
// narrower than `least` (its widest word, which a narrower width breaks
// inside). The result is the widest line at that width: laid out that wide,
// the text breaks where it did.
double balancedWidth(const std::function<std::vector<double>(double)>& lineWidthsAt, double widest, double least = 1);

// A box moved the least so that it lies `kMargin` inside `room` (its
// leading, top corner kept when it is larger than the room).
Point keepInside(const Box& box, const Box& room);

} // namespace tessory::app::HelpTipPlacement
