#pragma once
// How faint an ink may be drawn and still be read: a control that is off is
// drawn at a lower opacity, but never so low that its symbol falls under 3:1
// against the ground it stands on. Colours are opaque sRGB channels in 0..1.
//
// Pure functions over values; any thread.

namespace tessory::app::LegibleInk {

// The least contrast a symbol or text keeps with its ground.
inline constexpr double kMinimumContrast = 3;

struct Colour {
    double red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The contrast of two opaque colours by their relative luminance: 1 for the
// same colour, 21 for black on white.
double contrast(const Colour& a, const Colour& b) noexcept;

// `ink` drawn at `opacity` over `ground`.
Colour over(const Colour& ink, double opacity, const Colour& ground) noexcept;

// The opacity to draw `ink` at over `ground`: `opacity` when it keeps
// `ratio` already, else the least opacity above it that does (found to a
// hundredth), else 1 when even the opaque ink cannot. An ink not drawn at
// all (opacity 0) stays so.
double opacity(const Colour& ink, const Colour& ground, double opacity, double ratio = kMinimumContrast) noexcept;

// The ink a symbol is drawn in on `ground`: `ink` when it keeps `ratio`,
// else `ink` mixed towards white (on a dark ground) or black (on a light
// one) by the least hundredth that does, or wholly when even that falls short.
Colour legible(const Colour& ink, const Colour& ground, double ratio = kMinimumContrast) noexcept;

} // namespace tessory::app::LegibleInk
