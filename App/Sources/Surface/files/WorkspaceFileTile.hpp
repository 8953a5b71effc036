#pragma once
// The measures of a tile of the files page.
//
// Its height: its stack (the thumbnail, the name on at most two lines, and
// the folder's line where another staged file has the same name) inside a
// padding of 8, never under 106. The grid's rows are all as tall as its
// tallest tile can be, so a tile with a folder line under a two-line name
// keeps its text inside its ground.
//
// Its menu's width: as wide as its longest label needs ("Remove from
// staging" whole), never narrower than the tile it opens on (or 120), and
// never wider than the grid's view it is kept inside, where a label still
// too long is cut at its end.
//
// Its name: on at most two lines broken anywhere; a name too long for them
// keeps its start and its end (with the extension) and drops its middle for
// "…", as the text layout cannot elide a wrapped text in the middle.
//
// Pure values; any thread.

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tessory::app {

struct WorkspaceFileTile {
    static constexpr double kLeastHeight = 106;
    static constexpr double kPadding = 8;
    static constexpr double kSpacing = 6;
    static constexpr double kThumbnail = 64;
    static constexpr int kNameLines = 2;

    // From the heights of a line of the name's and of the location's font.
    static double height(double nameLine, double locationLine, bool anyLocation) noexcept {
        const auto line = [](double value) { return std::isfinite(value) ? std::ceil(std::max(value, 0.0)) : 0.0; };
        double stack = kThumbnail + kSpacing + kNameLines * line(nameLine);
        if (anyLocation) stack += kSpacing + line(locationLine);
        return std::max(kLeastHeight, stack + 2 * kPadding);
    }
};

struct WorkspaceFileTileMenu {
    // A row's label stands 8 in from each side of the row; the rows stand 4
    // in from the plate's sides.
    static constexpr double kLabelInset = 8;
    static constexpr double kPlateInset = 4;
    static constexpr double kNarrowestRow = 120;

    // The width of each row, from the widest label's advance.
    static double rowWidth(double tileWidth, double widestLabel, double viewWidth) noexcept {
        const auto finite = [](double value) { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; };
        const double needed = std::ceil(finite(widestLabel)) + 1 + 2 * kLabelInset;
        const double wanted = std::max({finite(tileWidth) - 2 * kPlateInset, kNarrowestRow, needed});
        const double room = finite(viewWidth) - 2 * kPlateInset;
        return room > 0 ? std::min(wanted, room) : wanted;
    }
};

struct WorkspaceFileTileName {
    // The advance of a text in the name's font.
    using Advance = std::function<double(QStringView)>;
    // The longest extension kept whole at the end ("….jpeg", "….xlsx").
    static constexpr int kLongestExtension = 12;

    // The text to draw for a name at a width, on at most two lines.
    static QString text(const QString& name, double width, const Advance& advance) {
        if (name.isEmpty() || !advance || !std::isfinite(width) || width <= 0) return name;
        const std::vector<qsizetype> cuts = graphemeCuts(name);
        const auto count = static_cast<qsizetype>(cuts.size()) - 1;
        if (fitsTwoLines(name, width, advance)) return name;

        // The extension: from the last dot that is neither first nor last.
        const qsizetype dot = name.lastIndexOf(u'.');
        qsizetype extension = 0;
        if (dot > 0 && dot < name.size() - 1 && name.size() - dot <= kLongestExtension) {
            for (qsizetype i = count; i >= 0; --i) {
                if (cuts[i] <= dot) {
                    extension = count - i;
                    break;
                }
            }
        }
        const auto compose = [&](qsizetype kept) {
            const qsizetype tail = std::min(kept, std::max(kept / 2, extension));
            const qsizetype head = kept - tail;
            return name.left(cuts[head]) + QStringLiteral("\u2026") + name.mid(cuts[count - tail]);
        };
        // The most graphemes kept that still fit.
        qsizetype low = 0;
        qsizetype high = count - 1;
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (fitsTwoLines(compose(mid), width, advance)) low = mid;
            else high = mid - 1;
        }
        return compose(low);
    }

private:
    static std::vector<qsizetype> graphemeCuts(const QString& text) {
        std::vector<qsizetype> cuts{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) cuts.push_back(at);
        if (cuts.back() != text.size()) cuts.push_back(text.size());
        return cuts;
    }

    // Broken anywhere, greedily: the first line as long as fits, then the rest on one.
    static bool fitsTwoLines(const QString& text, double width, const Advance& advance) {
        const QStringView view(text);
        if (advance(view) <= width) return true;
        const std::vector<qsizetype> cuts = graphemeCuts(text);
        qsizetype low = 1;
        qsizetype high = static_cast<qsizetype>(cuts.size()) - 1;
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (advance(view.left(cuts[mid])) <= width) low = mid;
            else high = mid - 1;
        }
        return advance(view.mid(cuts[low])) <= width;
    }
};

} // namespace tessory::app
