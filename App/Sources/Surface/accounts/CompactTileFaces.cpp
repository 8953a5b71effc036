#include "Surface/accounts/CompactTileFaces.hpp"

#include "Surface/accounts/CompactResetLine.hpp"
#include "Surface/accounts/CompactTileReadout.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessory::app {

namespace {


// The letters a narrow face draws: a Chinese word's come from the panel's
// own face in every one, so the narrowest face for a line is the narrowest
// for the rest of it.
QString compactTileLatinPart(const QString& text) {
    QString latin;
    for (const QChar letter : text)
        if (letter.script() != QChar::Script_Han) latin.push_back(letter);
    return latin.trimmed().isEmpty() ? text : latin;
}

} // namespace

int compactTileResetPixels(const WorkspaceAccountGridFit& fit, bool chinese) noexcept {
    return static_cast<int>(std::lround(fit.textPixels(6.5, chinese)));
}

namespace {

// The tile's lines are drawn by the font's own rasteriser, their letters
// hinted upright to whole pixels so small ones stand sharp, their advances
// as the face sets them; measured the same way, a line is as wide here as
// on the screen.
QFont compactTileHinted(QFont font) {
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

} // namespace

QFont compactTileFont(const CompactTileLineFace& line) {
    QFont font = compactTileHinted(QGuiApplication::font());
    if (!line.family.isEmpty()) {
        font.setFamily(line.family);
        font.setStyleName(line.style);
    }
    font.setPixelSize(line.pixels);
    font.setWeight(static_cast<QFont::Weight>(line.weight));
    if (line.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, line.letterSpacing);
    return font;
}

namespace {

CompactTileResetLine compactTileResetLineIn(const WorkspaceAccountGridFit& fit, bool chinese, const QString& word,
                                            const QString& count, const QString& countdown, double room,
                                            const FittedTextSize& faces, int pixels, bool& shortened) {
    // Without a GUI (no views) nothing is measured.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {.word = word};
    if (pixels <= 0) pixels = compactTileResetPixels(fit, chinese);
    QFont plain = compactTileHinted(QGuiApplication::font());
    plain.setPixelSize(pixels);
    plain.setWeight(QFont::Medium);
    const auto texts = [&](const QFont& font) {
        const QFontMetricsF metrics(font);
        return CompactResetLineTexts{metrics.horizontalAdvance(word), metrics.horizontalAdvance(count),
                                     metrics.horizontalAdvance(countdown)};
    };
    // The view lays each of the two texts out on whole pixels, up to one
    // more than its measured advance: the gap between them keeps that.
    const double laidOut = room - 1;
    CompactResetLineMeasure measure{.room = laidOut,
                                    .pixelSize = static_cast<double>(pixels),
                                    .unit = fit.scale,
                                    .plain = texts(plain),
                                    .wordLetters = static_cast<int>(word.size()),
                                    .countLetters = static_cast<int>(count.size()),
                                    .countdownLetters = static_cast<int>(countdown.size())};
    // The condensed cut, by its family and style as the views ask for it.
    const QString whole = word + count + countdown;
    const auto face = faces.condensedFace(compactTileLatinPart(whole), 1, pixels, QFont::Normal);
    QFont condensed = plain;
    if (face) {
        condensed.setFamily(face->family);
        condensed.setStyleName(face->style);
        condensed.setWeight(QFont::Normal);
        measure.condensed = texts(condensed);
    }
    const auto line = compactResetLineFit(measure);
    CompactTileResetLine drawn{.word = word, .letterSpacing = line.letterSpacing};
    if (line.condensed && face) {
        drawn.family = face->family;
        drawn.style = face->style;
    }
    shortened = line.wordRoom.has_value();
    if (line.wordRoom) {
        QFont font = line.condensed ? condensed : plain;
        font.setLetterSpacing(QFont::AbsoluteSpacing, line.letterSpacing);
        const QFontMetricsF metrics(font);
        const QString bare = word.trimmed();
        const QString shortened =
            metrics.elidedText(bare, Qt::ElideRight, *line.wordRoom - metrics.horizontalAdvance(QLatin1Char(' ')));
        // No letter of the word left: the figures alone.
        drawn.word =
            shortened.isEmpty() || shortened == QStringLiteral("\u2026") ? QString() : shortened + QLatin1Char(' ');
        // The figures alone still too wide, their letters as close as they go.
        drawn.whole = metrics.horizontalAdvance(drawn.word + count) + metrics.horizontalAdvance(countdown) +
                          compactResetLineLeastGap(pixels, fit.scale) <=
            laidOut + 1e-9;
    }
    return drawn;
}

} // namespace

CompactTileResetLine compactTileResetLine(const WorkspaceAccountGridFit& fit, bool chinese, const QString& word,
                                          const QString& count, const QString& countdown, double room,
                                          const FittedTextSize& faces, int pixels) {
    bool shortened = false;
    auto line = compactTileResetLineIn(fit, chinese, word, count, countdown, room, faces, pixels, shortened);
    // A Chinese word needs no space before its figure: where the line would
    // draw its letters closer or shorten "重置 ", it first gives up the space.
    const QString close = word.trimmed();
    if ((shortened || line.letterSpacing < 0) && chinese && close != word && !close.isEmpty()) {
        bool still = false;
        auto closer = compactTileResetLineIn(fit, chinese, close, count, countdown, room, faces, pixels, still);
        if (!still && (shortened || closer.letterSpacing > line.letterSpacing)) return closer;
    }
    return line;
}


CompactTileFaces compactTileFaces(const WorkspaceAccountGridFit& fit, bool chinese, const CompactTileTexts& texts,
                                  const FittedTextSize& faces) {
    const QString& plan = texts.plan;
    const QString& quota = texts.quota;
    const bool quotaIsFigure = texts.quotaIsFigure;
    const QString& resetWord = texts.resetWord;
    const QString& resetCount = texts.resetCount;
    const QString& countdown = texts.countdown;
    const CompactTileScreen screen{WorkspaceAccountGridFit::kTile * fit.scale};
    const auto rounded = [](double size) { return static_cast<int>(std::lround(size)); };
    CompactTileFaces drawn;
    drawn.plan.weight = QFont::DemiBold;
    drawn.plan.pixels = rounded(fit.textPixels(8));
    drawn.quota.weight = QFont::Bold;
    drawn.quota.pixels = quotaIsFigure ? rounded(fit.textPixels(18)) : rounded(fit.textPixels(11, chinese));
    drawn.reset.weight = QFont::Medium;
    drawn.reset.pixels = compactTileResetPixels(fit, chinese);
    const auto place = [&](const CompactTileReadout& lines) {
        drawn.plan.baseline = lines.plan.baseline;
        drawn.plan.room = lines.plan.room;
        drawn.quota.baseline = lines.quota.baseline;
        drawn.quota.room = lines.quota.room;
        drawn.reset.baseline = lines.reset.baseline;
        drawn.reset.room = lines.reset.room;
    };
    // Without a GUI (no views) nothing is measured: the lines' ink as their
    // capitals would reach.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const auto capitals = [](int pixels) { return CompactTileInk{0.73 * pixels, 0}; };
        place(screen.readout(capitals(drawn.plan.pixels), capitals(drawn.quota.pixels), capitals(drawn.reset.pixels)));
        drawn.resetLine.word = resetWord;
        return drawn;
    }
    const auto fontOf = [](const CompactTileLineFace& line) { return compactTileFont(line); };
    const auto widthOf = [&](const CompactTileLineFace& line, const QString& text) {
        return QFontMetricsF(fontOf(line)).horizontalAdvance(text);
    };
    const auto inkOf = [&](const CompactTileLineFace& line, const QString& text) {
        const QFontMetricsF metrics(fontOf(line));
        const QRectF ink = metrics.tightBoundingRect(text.isEmpty() ? QStringLiteral("H") : text);
        return CompactTileInk{std::max(metrics.capHeight(), -ink.top()), std::max(0.0, ink.bottom())};
    };
    const auto condensed = [&](CompactTileLineFace& line, const QString& text, int weight) {
        const auto face = faces.condensedFace(compactTileLatinPart(text), 1, line.pixels, weight);
        if (!face) return false;
        line.family = face->family;
        line.style = face->style;
        line.weight = weight;
        return true;
    };
    const int floor = static_cast<int>(WorkspaceAccountGridFit::minimumTextPixels(chinese));
    // The figure's largest size: smaller where the reset line under it needs
    // the rows it would take.
    int figureLargest = rounded(fit.textPixels(18));
    // The reset line's size: the floor, or larger where the line fits.
    int resetPixels = compactTileResetPixels(fit, chinese);
    const auto choose = [&](double planRoom, double quotaRoom, double resetRoom) {
        // The plan in the tile's face, else the condensed one; past that the
        // view shortens it.
        drawn.plan.family.clear();
        drawn.plan.style.clear();
        drawn.plan.weight = QFont::DemiBold;
        if (widthOf(drawn.plan, plan) > planRoom) condensed(drawn.plan, plan, QFont::DemiBold);
        // The quota figure at the largest size that fits in the bold face or
        // the condensed bold, down to 60 % of its
        // own; a word in place of it at its size or smaller down to the floor,
        // in the tile's bold face, the condensed bold or the condensed regular,
        // whichever first fits at that size; at the floor with its letters
        // closer where even that is too wide.
        const int own = quotaIsFigure ? rounded(fit.textPixels(18)) : rounded(fit.textPixels(11, chinese));
        const int smallest = quotaIsFigure ? std::max(rounded(WorkspaceAccountGridFit::kMinimumTextPixels),
                                                      static_cast<int>(std::floor(own * 0.6)))
                                           : std::min(own, floor);
        const int largest = quotaIsFigure ? std::max(figureLargest, smallest) : own;
        CompactTileLineFace best;
        double bestWidth = 0;
        bool fitted = false;
        // A figure a pixel or two under its size keeps the tile's bold face,
        // which reads heavier than the condensed one at the full size.
        if (quotaIsFigure) {
            const double target = quotaRoom - WorkspaceAccountGridFit::kTighteningSlack * fit.scale;
            for (int pixels = largest; pixels >= std::max(smallest, largest - kCompactTileFigurePlainShrink) && !fitted;
                 --pixels) {
                const CompactTileLineFace plain{.weight = QFont::Bold, .pixels = pixels};
                if (widthOf(plain, quota) <= target) {
                    best = plain;
                    fitted = true;
                }
            }
        }
        for (int pixels = largest; pixels >= smallest && !fitted; --pixels) {
            std::vector<CompactTileLineFace> ways;
            CompactTileLineFace plain{.weight = QFont::Bold, .pixels = pixels};
            ways.push_back(plain);
            // Further, a figure keeps its size in the condensed bold face
            // before it is drawn smaller.
            if (quotaIsFigure) {
                CompactTileLineFace narrow = plain;
                if (condensed(narrow, quota, QFont::Bold)) ways.push_back(narrow);
            } else {
                for (const int weight : {static_cast<int>(QFont::Bold), static_cast<int>(QFont::Normal)}) {
                    CompactTileLineFace narrow = plain;
                    if (condensed(narrow, quota, weight)) ways.push_back(narrow);
                }
            }
            const double target = quotaRoom - WorkspaceAccountGridFit::kTighteningSlack * fit.scale;
            for (const auto& way : ways) {
                const double width = widthOf(way, quota);
                if (width <= target) {
                    best = way;
                    fitted = true;
                    break;
                }
                if (pixels == smallest && (bestWidth == 0 || width < bestWidth)) {
                    best = way;
                    bestWidth = width;
                }
            }
            // Above the floor a word keeps its size with its letters a little
            // closer, rather than drop a pixel.
            if (!fitted && !quotaIsFigure && pixels > smallest && !quota.isEmpty()) {
                for (auto way : ways) {
                    const double spacing = (target - widthOf(way, quota)) / static_cast<double>(quota.size());
                    if (spacing >= -kCompactTileMildTightening * fit.scale) {
                        way.letterSpacing = spacing;
                        best = way;
                        fitted = true;
                        break;
                    }
                }
            }
        }
        if (!fitted && !quotaIsFigure) {
            best.letterSpacing = fit.tighteningInto(quotaRoom, bestWidth, static_cast<int>(quota.size()));
        }
        drawn.quota = best;
        drawn.reset.pixels = resetPixels;
        drawn.resetLine =
            compactTileResetLine(fit, chinese, resetWord, resetCount, countdown, resetRoom, faces, resetPixels);
        drawn.reset.family = drawn.resetLine.family;
        drawn.reset.style = drawn.resetLine.style;
        drawn.reset.weight = drawn.resetLine.family.isEmpty() ? QFont::Medium : QFont::Normal;
        drawn.reset.letterSpacing = drawn.resetLine.letterSpacing;
    };
    // What each line needs across: its letters; the reset line its two texts
    // and the least gap between them.
    const auto needed = [&] {
        const QFontMetricsF reset(fontOf(drawn.reset));
        return CompactTileWidths{
            .plan = std::min(widthOf(drawn.plan, plan), screen.widestRoom()),
            .quota = widthOf(drawn.quota, quota),
            .reset = reset.horizontalAdvance(drawn.resetLine.word + resetCount) + reset.horizontalAdvance(countdown) +
                compactResetLineLeastGap(drawn.reset.pixels, fit.scale)};
    };
    const auto measure = [&] {
        return screen.readout(inkOf(drawn.plan, plan), inkOf(drawn.quota, quota),
                              inkOf(drawn.reset, drawn.resetLine.word + resetCount + QLatin1Char(' ') + countdown),
                              needed());
    };
    const double widest = screen.widestRoom();
    CompactTileReadout lines;
    // Sets the three lines with the reset line at `resetPixels`; `figureMayShrink`:
    // a reset line whose figures do not fit may take rows from the figure.
    const auto setLines = [&](bool figureMayShrink) {
        for (;;) {
            // A line whose ink reaches a cut corner has less room: it is set
            // again in what its row gives, until every line stands in the
            // room it was set for.
            CompactTileWidths rooms{widest, widest, widest};
            for (int pass = 0; pass < 4; ++pass) {
                choose(rooms.plan, rooms.quota, rooms.reset);
                lines = measure();
                if (lines.plan.room >= rooms.plan - 1e-9 && lines.quota.room >= rooms.quota - 1e-9 &&
                    lines.reset.room >= rooms.reset - 1e-9)
                    break;
                rooms = {std::min(rooms.plan, lines.plan.room), std::min(rooms.quota, lines.quota.room),
                         std::min(rooms.reset, lines.reset.room)};
            }
            // A reset line whose figures even alone do not fit there takes
            // the rows a smaller figure above it leaves.
            if (!figureMayShrink || drawn.resetLine.whole || !quotaIsFigure ||
                drawn.quota.pixels <= WorkspaceAccountGridFit::kMinimumTextPixels)
                break;
            figureLargest = drawn.quota.pixels - 1;
        }
    };
    // First at the floor: the quota's size and face as they come there.
    setLines(true);
    const CompactTileFaces atFloor = drawn;
    const CompactTileReadout floorLines = lines;
    // Then the reset line as large as its row holds it: whole (its word
    // too), its letters at most a little closer, every line in its room,
    // the quota as it was, and never as large as the quota, which stays the
    // tile's largest line; up to the size of a word in the quota's place.
    const int ceiling = std::min(rounded(fit.textPixels(kCompactTileLargestResetSize, chinese)), atFloor.quota.pixels - 1);
    const int least = resetPixels;
    bool grown = false;
    for (resetPixels = ceiling; resetPixels > least && !grown; --resetPixels) {
        setLines(false);
        const auto needs = needed();
        grown = drawn.resetLine.whole && drawn.resetLine.word.trimmed() == resetWord.trimmed() &&
            drawn.resetLine.letterSpacing >= -kCompactTileMildTightening * fit.scale - 1e-9 &&
            drawn.quota.pixels == atFloor.quota.pixels && drawn.quota.family == atFloor.quota.family &&
            lines.plan.room >= needs.plan - 1e-9 && lines.quota.room >= needs.quota - 1e-9 &&
            lines.reset.room >= needs.reset - 1e-9;
    }
    if (!grown) {
        drawn = atFloor;
        lines = floorLines;
    }
    place(lines);
    return drawn;
}

} // namespace tessory::app
