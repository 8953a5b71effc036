#pragma once
// How a compact tile sets its reset line: "Reset <count>" at the line's
// left, the time to the next reset at its right, on the screen's width.
//
// Two figures side by side ("1" resets, "2H" to go) read as one ("12H")
// unless the gap between them is plainly wider than the word space inside
// "Reset 1". The tile's texts are held at the readable floor, larger than
// the tile's own unit would draw them, so the line no longer has its spare
// room: the rule keeps that gap (half the text's size, at least 0.3 of it
// and never under the tile's 2 units) and sets the line in the tile's face,
// else the font's condensed face, else that face with its letters drawn
// closer (by at most 0.6 units each), and only where even that is too wide
// shortens the word "Reset" (never the count or the time), so the two
// texts never touch or run over each other.
//
// Pure; any thread. Widths are the texts' advances in pixels.

#include <optional>

namespace tessory::app {

struct CompactResetLineTexts {
    // "Reset " with its trailing space.
    double word = 0;
    double count = 0;
    double countdown = 0;

    double total() const noexcept { return word + count + countdown; }
};

struct CompactResetLineMeasure {
    // The line's width and its text's pixel size.
    double room = 0;
    double pixelSize = 9;
    // The tile's unit (its size over 64).
    double unit = 1;
    // The texts in the tile's face and, where the font has one, its condensed face.
    CompactResetLineTexts plain;
    std::optional<CompactResetLineTexts> condensed;
    int wordLetters = 0;
    int countLetters = 0;
    int countdownLetters = 0;
};

struct CompactResetLineFit {
    bool condensed = false;
    // Added to every letter's advance (zero or negative).
    double letterSpacing = 0;
    // The gap left between the count and the time.
    double gap = 0;
    // The width the word is shortened into (nothing: the whole word).
    std::optional<double> wordRoom;

    friend bool operator==(const CompactResetLineFit&, const CompactResetLineFit&) = default;
};

inline constexpr double kResetLinePreferredGap = 0.5;
inline constexpr double kResetLineLeastGap = 0.3;
inline constexpr double kResetLineMaximumTightening = 0.6;

// The least gap the line keeps between its two figures, in pixels.
double compactResetLineLeastGap(double pixelSize, double unit) noexcept;

CompactResetLineFit compactResetLineFit(const CompactResetLineMeasure& measure) noexcept;

} // namespace tessory::app
