#pragma once
// How a button's feedback moves between its looks. The standard look eases
// out, over 0.14 s when the hover changed and 0.08 s when the press changed;
// the pointer glyph springs, with a response of 0.19 s and damping 0.84 for a
// hover and 0.16 s and 0.88 for a press; a compact account card springs with
// 0.23 s and 0.94 for a hover and 0.19 s and 0.96 for a press. A change of
// the press wins over a change of the hover made at the same moment.
//
// Pure functions over values; any thread.

namespace tessory::app::FeedbackMotion {

enum class Key { none, hover, press };
enum class Curve { standard, glyph, compactCard };

// What a change of the look was keyed on.
Key key(bool hoverBefore, bool pressBefore, bool hoverAfter, bool pressAfter) noexcept;

// How long a change keyed on `key` runs, in seconds; 0 for none. A spring
// runs until its swing is under a thousandth of the change.
double duration(Curve curve, Key key) noexcept;

// How far the change has come `elapsed` seconds after it began: 0 at the
// start, 1 from `duration` on (a spring may pass 1 a little on its way).
double progress(Curve curve, Key key, double elapsed) noexcept;

// The ease-out curve (the cubic Bézier through (0, 0), (0.58, 1)) at a
// fraction of its time.
double easeOut(double fraction) noexcept;

// A spring's way from 0 to 1, `elapsed` seconds in, for its response (the
// period of the undamped swing) and damping fraction (below 1).
double spring(double elapsed, double response, double dampingFraction) noexcept;

} // namespace tessory::app::FeedbackMotion
