#include "Surface/accounts/CompactResetLine.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

double compactResetLineLeastGap(double pixelSize, double unit) noexcept {
    return std::max(2 * unit, kResetLineLeastGap * pixelSize);
}

CompactResetLineFit compactResetLineFit(const CompactResetLineMeasure& m) noexcept {
    const double least = compactResetLineLeastGap(m.pixelSize, m.unit);
    const double preferred = std::max(least, kResetLinePreferredGap * m.pixelSize);
    // Letters drawn closer distort them: a face that holds the line with
    // the least gap comes first, the tile's own before the condensed one.
    if (m.plain.total() + least <= m.room) return {.condensed = false, .gap = m.room - m.plain.total()};
    if (m.condensed && m.condensed->total() + least <= m.room)
        return {.condensed = true, .gap = m.room - m.condensed->total()};

    const bool condensed = m.condensed && m.condensed->total() < m.plain.total();
    const CompactResetLineTexts& texts = condensed ? *m.condensed : m.plain;
    const int letters = std::max(m.wordLetters + m.countLetters + m.countdownLetters, 1);
    const double closest = -kResetLineMaximumTightening * m.unit;
    for (const double gap : {preferred, least}) {
        const double spacing = (m.room - gap - texts.total()) / letters;
        if (spacing >= closest) return {.condensed = condensed, .letterSpacing = spacing, .gap = gap};
    }
    // The figures are what the line tells: the word gives up its end.
    const int figures = m.countLetters + m.countdownLetters;
    const double word = m.room - least - (texts.count + texts.countdown + closest * figures);
    return {.condensed = condensed, .letterSpacing = closest, .gap = least, .wordRoom = std::max(word, 0.0)};
}

} // namespace tessory::app
