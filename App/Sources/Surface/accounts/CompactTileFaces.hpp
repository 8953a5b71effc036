#pragma once
// How a compact tile draws its three readout lines: for each, the face, the
// pixel size and the letter spacing it is set in, its baseline and the room
// its row of the screen gives it (CompactTileReadout).
//
// Each line takes the tile's size or the readable floor where that is larger:
//   - the plan in the tile's semibold face, else the font's condensed one;
//     past that the view shortens it at its end;
//   - the quota figure in the bold face down to two pixels under its size,
//     else at the largest whole size that fits in the condensed bold, down
//     to 60 % of its own; a word in its place
//     ("Unavailable", "未获取") at its size or
//     smaller down to the floor, in the tile's bold face, the condensed bold
//     or the condensed regular, whichever first fits at that size, and at the
//     floor with its letters closer where even that is too wide;
//   - the reset line at its size (CompactResetLine: its two figures apart,
//     the condensed face, the letters closer, the word shortened last), and
//     larger, up to 11 units but under the quota's size, where the screen
//     has the room for it whole;
//   - a word in the quota's place above the floor may also draw its letters
//     a little closer (0.3 units at most) rather than drop a pixel.
// The lines are placed by their ink; a line whose ink then reaches a cut
// corner of the screen is set again in the narrower room its row has, and a
// reset line whose figures do not fit even then takes the rows a smaller
// quota figure above it leaves.
//
// Measures with the application's fonts: requires a GUI application for
// measured faces (without one, nothing is measured: the lines keep the
// tile's own face and stand where their capitals would). GUI thread only.

#include "Surface/base/FittedTextSize.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"

#include <QFont>
#include <QString>

namespace tessory::app {

// A line set above the floor has its letters at most this many units closer.
inline constexpr double kCompactTileMildTightening = 0.3;
// A figure drawn this many pixels under its size at most keeps the tile's
// bold face before it takes the condensed one at its size.
inline constexpr int kCompactTileFigurePlainShrink = 2;
// The reset line grows where its row has room, up to a word's size in the
// quota's place (in the scale-1 tile's units).
inline constexpr double kCompactTileLargestResetSize = 11;

struct CompactTileTexts {
    QString plan;
    QString quota;
    // The quota is the account's percentage (not a word in its place).
    bool quotaIsFigure = false;
    // "Reset " with its trailing space, the count, the time to the reset.
    QString resetWord;
    QString resetCount;
    QString countdown;
};

struct CompactTileLineFace {
    // Empty: the application's own face.
    QString family;
    QString style;
    int weight = 400;
    int pixels = 9;
    double letterSpacing = 0;
    double baseline = 0;
    double room = 0;
};

// The reset line as the view sets it: the word (shortened where the line has
// no room for it whole), its face and letter spacing.
struct CompactTileResetLine {
    QString word;
    QString family;
    QString style;
    double letterSpacing = 0;
    // The count and the time fit whole (false: even alone, their letters
    // as close as they go, they are wider than the line).
    bool whole = true;
};

struct CompactTileFaces {
    CompactTileLineFace plan;
    CompactTileLineFace quota;
    CompactTileLineFace reset;
    CompactTileResetLine resetLine;
};

// The font a line is drawn and measured in: its face, size, weight and
// letter spacing.
QFont compactTileFont(const CompactTileLineFace& line);

// The reset line's pixel size on the home's tiles.
int compactTileResetPixels(const WorkspaceAccountGridFit& fit, bool chinese) noexcept;

CompactTileResetLine compactTileResetLine(const WorkspaceAccountGridFit& fit, bool chinese, const QString& word,
                                          const QString& count, const QString& countdown, double room,
                                          const FittedTextSize& faces, int pixels = 0);

CompactTileFaces compactTileFaces(const WorkspaceAccountGridFit& fit, bool chinese, const CompactTileTexts& texts,
                                  const FittedTextSize& faces);

} // namespace tessory::app
