/*
 * Measures contrast from linearised channel values and searches in steps of a hundredth for the
 * first colour that reaches a ratio. Both searches blend with the same mixing function and test
 * the result against the ground. One raises the ink's opacity over the ground, the other shifts
 * the ink itself towards white or black.
 */
#include "Surface/shell/LegibleInk.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::LegibleInk {

namespace {

double linear(double channel) noexcept {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const Colour& colour) noexcept {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

} // namespace

double contrast(const Colour& a, const Colour& b) noexcept {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The larger luminance goes on top, so argument order does not matter; the 0.05 keeps black
    // from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour over(const Colour& ink, double opacity, const Colour& ground) noexcept {
    const double a = std::clamp(opacity, 0.0, 1.0);
    return {ink.red * a + ground.red * (1 - a), ink.green * a + ground.green * (1 - a),
            ink.blue * a + ground.blue * (1 - a)};
}

double opacity(const Colour& ink, const Colour& ground, double opacity, double ratio) noexcept {
    if (opacity <= 0) return 0;
    if (opacity >= 1) return 1;
    if (contrast(over(ink, opacity, ground), ground) >= ratio) return opacity;
    // Contrast grows with the opacity: the first hundredth that keeps it.
    for (int step = static_cast<int>(std::ceil(opacity * 100)); step < 100; ++step) {
        const double tried = step / 100.0;
        // The start step can equal the opacity refused above: 0.5 starts at step 50, so 0.51 is
        // the first tried.
        if (tried > opacity && contrast(over(ink, tried, ground), ground) >= ratio) return tried;
    }
    return 1;
}

Colour legible(const Colour& ink, const Colour& ground, double ratio) noexcept {
    if (contrast(ink, ground) >= ratio) return ink;
    // Towards the end of the scale farther from the ground.
    const Colour end = luminance(ground) < 0.18 ? Colour{1, 1, 1} : Colour{0, 0, 0};
    for (int step = 1; step < 100; ++step) {
        // Mixes into the ink, not the ground: black on black at ratio 3 stops at step 35, a grey
        // of 0.35.
        const Colour mixed = over(end, step / 100.0, ink);
        if (contrast(mixed, ground) >= ratio) return mixed;
    }
    return end;
}

} // namespace tessory::app::LegibleInk
