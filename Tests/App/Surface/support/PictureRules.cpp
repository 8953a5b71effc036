/*
 * Answers layout questions about a drawn picture from the boxes, colours and pixels passed in,
 * keeping nothing between calls. The hole search marks covered cells in a Grid, takes the largest
 * free square, grows it to a rectangle and covers that before it looks again. The rules about cut
 * rows, buttons and captions share one test: a box crosses an edge when it reaches past it on both
 * sides by more than the tolerance. Pictures are compared by digests taken beforehand, and two
 * faces by the weight each one draws.
 */
#include "App/Surface/support/PictureRules.hpp"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace tessory::app::testing {

namespace {

// Undoes the sRGB curve for one channel in 0 to 1, since luminance is a sum of linear light: 0x77
// is 119/255 = 0.467 and becomes about 0.184.
double channel(double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }

// The weights add up to 1, so white has luminance 1 and black 0. Alpha is not read: a translucent
// colour has to be blended on its ground first.
double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Which cells of a grid no box covers, as a flat row-major array.
class Grid {
public:
    Grid(const QRect& area, const std::vector<QRectF>& covered)
        : area_(area), width_(std::max(area.width(), 0)), height_(std::max(area.height(), 0)),
          free_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 1) {
        // Marked through a difference table: each box costs four entries.
        std::vector<int> marks(static_cast<std::size_t>(width_ + 1) * static_cast<std::size_t>(height_ + 1), 0);
        // Rows here are one entry longer than those of index(), because a box that reaches the
        // right or bottom side puts its closing marks one past the last cell.
        const auto at = [this](int x, int y) { return static_cast<std::size_t>(y) * (width_ + 1) + x; };
        for (const QRectF& box : covered) {
            // Floor and ceil widen the box outwards, so a cell it touches in part counts as
            // covered: 10.2 to 19.5 takes cells 10 to 19. Right and bottom are one past the last
            // covered cell.
            const int left = std::clamp(static_cast<int>(std::floor(box.left())) - area_.left(), 0, width_);
            const int top = std::clamp(static_cast<int>(std::floor(box.top())) - area_.top(), 0, height_);
            const int right = std::clamp(static_cast<int>(std::ceil(box.right())) - area_.left(), 0, width_);
            const int bottom = std::clamp(static_cast<int>(std::ceil(box.bottom())) - area_.top(), 0, height_);
            // A box wholly outside the area is clamped to nothing and marks no cell.
            if (left >= right || top >= bottom) continue;
            // A box over columns 0 and 1 puts +1 at 0 and -1 at 2, which sums along the row to 1,
            // 1, 0. The opposite pair, one row below the box, brings the sums back to 0.
            ++marks[at(left, top)];
            --marks[at(right, top)];
            --marks[at(left, bottom)];
            ++marks[at(right, bottom)];
        }
        // Carries each column's sum down from the rows above, so row[x] ends as the number of
        // boxes over the cell. The rows have to be taken from top to bottom.
        std::vector<int> row(static_cast<std::size_t>(width_ + 1), 0);
        for (int y = 0; y < height_; ++y) {
            int running = 0;
            for (int x = 0; x < width_; ++x) {
                running += marks[at(x, y)];
                row[x] += running;
                if (row[x] > 0) free_[index(x, y)] = 0;
            }
        }
    }

    // The largest empty square: its side and its bottom-right cell.
    struct Square {
        // A side of 0 means that no free cell was found; grow() needs a square of at least one
        // cell.
        int side = 0;
        int x = 0;
        int y = 0;
    };
    // One pass in which current[x] becomes the side of the largest free square whose bottom-right
    // cell is (x, y). That depends on the row above alone, so two rows are enough.
    Square largestSquare() const {
        Square best;
        std::vector<int> previous(static_cast<std::size_t>(width_), 0), current(static_cast<std::size_t>(width_), 0);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (!free_[index(x, y)]) {
                    current[x] = 0;
                    continue;
                }
                // A square is one larger than the smallest of those ending above, to the left and
                // diagonally: sides 2, 3 and 2 give 3.
                current[x] = (x == 0 || y == 0) ? 1 : 1 + std::min({previous[x], current[x - 1], previous[x - 1]});
                // The strict comparison keeps the first of equal squares in reading order, so
                // equal holes come out in a fixed order.
                if (current[x] > best.side) best = {current[x], x, y};
            }
            // The old values left in current need no clearing, as each is overwritten before it is
            // read.
            std::swap(previous, current);
        }
        return best;
    }

    // The square grown to the widest empty rectangle, then the tallest.
    QRect grow(const Square& square) const {
        // The lambdas read these inclusive bounds by reference, so each step tests the rectangle
        // as grown so far. The sides move first, over the square's own rows; the steps up and down
        // then need the whole widened row free.
        int left = square.x - square.side + 1, right = square.x;
        int top = square.y - square.side + 1, bottom = square.y;
        const auto columnFree = [&](int x) {
            for (int y = top; y <= bottom; ++y)
                if (!free_[index(x, y)]) return false;
            return true;
        };
        const auto rowFree = [&](int y) {
            for (int x = left; x <= right; ++x)
                if (!free_[index(x, y)]) return false;
            return true;
        };
        while (left > 0 && columnFree(left - 1)) --left;
        while (right + 1 < width_ && columnFree(right + 1)) ++right;
        while (top > 0 && rowFree(top - 1)) --top;
        while (bottom + 1 < height_ && rowFree(bottom + 1)) ++bottom;
        return QRect(left, top, right - left + 1, bottom - top + 1);
    }

    // QRect's right() and bottom() are the last cells inside, unlike QRectF's, so the loops
    // include them. The indices are not checked: the rectangle must lie within the grid, as the
    // result of grow() does.
    void cover(const QRect& local) {
        for (int y = local.top(); y <= local.bottom(); ++y)
            for (int x = local.left(); x <= local.right(); ++x) free_[index(x, y)] = 0;
    }

    QRect toScene(const QRect& local) const { return local.translated(area_.topLeft()); }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    // The declaration order matters: members are initialised in it, and free_ is sized from width_
    // and height_.
    QRect area_;
    int width_;
    int height_;
    std::vector<unsigned char> free_;
};

} // namespace

// The 0.05 keeps black from dividing by zero and sets the upper end: 1.05 / 0.05 = 21. Dividing
// the larger by the smaller makes the order of the arguments irrelevant.
double contrastRatio(const QColor& a, const QColor& b) {
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The two opacities multiply: alpha 0.5 at opacity 0.5 gives 0.25, which puts white on black near
// 64. The result is opaque.
QColor blend(const QColor& over, const QColor& under, double opacity) {
    const double alpha = std::clamp(over.alphaF() * opacity, 0.0, 1.0);
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(over.redF(), under.redF())),
                            static_cast<float>(mix(over.greenF(), under.greenF())),
                            static_cast<float>(mix(over.blueF(), under.blueF())));
}

QColor groundColour(const QImage& picture, const QRect& box) {
    const QRect inside = box.intersected(picture.rect());
    // An invalid colour says that there was no pixel to count. Past this line the map has at least
    // one entry, which the dereference of `most` relies on.
    if (inside.isEmpty()) return {};
    // Counted by colour rounded to 4 bits a channel, so the antialiased
    // rims of glyphs and a soft gradient do not split the ground.
    std::map<QRgb, std::pair<int, QRgb>> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const QRgb key = qRgb(qRed(pixel) & 0xf0, qGreen(pixel) & 0xf0, qBlue(pixel) & 0xf0);
            auto& entry = counts[key];
            // The first pixel met stands for its group, so the answer is a colour the picture
            // really holds, not the rounded key.
            if (entry.first++ == 0) entry.second = pixel;
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    return QColor(most->second.second);
}

std::vector<QRect> uncoveredRegions(const QRect& area, const std::vector<QRectF>& covered, int side,
                                    std::size_t limit) {
    std::vector<QRect> regions;
    if (area.isEmpty()) return regions;
    Grid grid(area, covered);
    // Each round covers what it reports, so regions do not overlap and the squares never grow from
    // one round to the next. The order is by that square, not by area: 100 by 100 comes before 60
    // by 390.
    while (regions.size() < limit) {
        const auto square = grid.largestSquare();
        if (square.side <= side) break;
        const QRect region = grid.grow(square);
        regions.push_back(grid.toScene(region));
        grid.cover(region);
    }
    return regions;
}

int bodyLineCount(const std::vector<TextRun>& texts) {
    std::vector<TextRun> runs;
    for (const auto& text : texts)
        if (text.box.width() > 0 && text.box.height() > 0 && text.lines > 0) runs.push_back(text);
    std::sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) { return a.box.top() < b.box.top(); });
    int lines = 0;
    // A band of texts side by side: the runs that share more than half the
    // height of the shorter one.
    double bandTop = 0, bandBottom = 0;
    int bandLines = 0;
    for (const auto& run : runs) {
        // Negative when there is a gap: rows at 0 to 16 and 24 to 40 share 16 - 24 = -8 and stay
        // two bands. A label at 0 to 16 and a value at 1 to 15 share 14, more than half of 14, and
        // make one.
        const double shared = std::min(bandBottom, run.box.bottom()) - std::max(bandTop, run.box.top());
        const double shorter = std::min(bandBottom - bandTop, run.box.height());
        if (bandLines > 0 && shared > shorter / 2) {
            bandLines = std::max(bandLines, run.lines);
            bandBottom = std::max(bandBottom, run.box.bottom());
            continue;
        }
        // Closes the band before this run, adding 0 for the first; the last band is added at the
        // return.
        lines += bandLines;
        bandTop = run.box.top();
        bandBottom = run.box.bottom();
        bandLines = run.lines;
    }
    return lines + bandLines;
}

QByteArray pictureDigest(const QImage& picture) {
    // One pixel format for all, so that the same colours stored in two formats hash alike.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Black pictures of 10 by 20 and 20 by 10 hold the same 800 bytes, so the size goes in first.
    // The 'x' keeps 1 by 11 apart from 11 by 1.
    hash.addData(QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
    return hash.result();
}

std::vector<std::pair<std::string, std::string>> equalPictures(const std::vector<PagePicture>& pictures) {
    std::vector<std::pair<std::string, std::string>> equal;
    for (std::size_t later = 0; later < pictures.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (pictures[earlier].digest != pictures[later].digest) continue;
            if (pictures[earlier].page == pictures[later].page) continue;
            equal.emplace_back(pictures[later].name, pictures[earlier].name);
            // One match is enough: a third equal picture is named against the first, not against
            // the second as well.
            break;
        }
    }
    return equal;
}

bool hiddenBelowFrame(const QRectF& item, const QRectF& frame, bool frameScrolls, double tolerance) {
    if (frameScrolls || item.isEmpty() || frame.isEmpty()) return false;
    const bool inItsColumn = item.top() >= frame.top() - tolerance && item.left() < frame.right() - tolerance &&
        item.right() > frame.left() + tolerance;
    return inItsColumn && item.bottom() > frame.bottom() + tolerance;
}

bool cutMidRowWithoutCue(const QRectF& viewport, const std::vector<QRectF>& rows, bool cueShown, double tolerance) {
    if (cueShown) return false;
    return std::any_of(rows.begin(), rows.end(), [&](const QRectF& row) {
        const auto crosses = [&](double edge) {
            return row.top() < edge - tolerance && row.bottom() > edge + tolerance;
        };
        return crosses(viewport.top()) || crosses(viewport.bottom());
    });
}

bool rowCutAtRestFoot(const QRectF& viewport, const std::vector<QRectF>& rows, bool atRest, double tolerance) {
    if (!atRest || rows.size() < 2 || viewport.isEmpty()) return false;
    // Rows of one height: a list, not a page of blocks of their own sizes.
    const double height = rows.front().height();
    // Each height is compared with the first row's, so one row that differs by more than the
    // tolerance exempts the whole list.
    if (std::any_of(rows.begin(), rows.end(), [&](const QRectF& row) { return std::abs(row.height() - height) > tolerance; }))
        return false;
    return std::any_of(rows.begin(), rows.end(), [&](const QRectF& row) {
        return row.top() < viewport.bottom() - tolerance && row.bottom() > viewport.bottom() + tolerance;
    });
}

bool stripAtScrollEnd(const QRectF& viewport, const std::vector<QRectF>& blocks, bool atEnd, double fade,
                      double tolerance) {
    if (!atEnd || viewport.isEmpty()) return false;
    return std::any_of(blocks.begin(), blocks.end(), [&](const QRectF& block) {
        if (block.isEmpty() || block.top() >= viewport.top() - tolerance) return false;
        // Zero or less for a block wholly above the view, which then fails the comparison with the
        // fade.
        const double shown = block.bottom() - viewport.top();
        return shown > fade + tolerance && shown < block.height() / 2 - tolerance;
    });
}

bool controlCutByEdge(const QRectF& viewport, const QRectF& control, double tolerance) {
    if (control.isEmpty() || viewport.isEmpty()) return false;
    // Across the view's width: a button beside the view is none of its business.
    if (control.right() <= viewport.left() + tolerance || control.left() >= viewport.right() - tolerance) return false;
    const auto crosses = [&](double edge) {
        return control.top() < edge - tolerance && control.bottom() > edge + tolerance;
    };
    return crosses(viewport.top()) || crosses(viewport.bottom());
}

std::vector<std::string> cutAtPanelFoot(const PageAtPanelFoot& drawn, double tolerance) {
    std::vector<std::string> cut;
    // The slack is given on all four sides, so a view past the body's top or side is reported too,
    // not just one past its foot.
    const QRectF room = drawn.body.adjusted(-tolerance, -tolerance, tolerance, tolerance);
    if (!drawn.pageView.isEmpty()) {
        if (!room.contains(drawn.pageView)) cut.emplace_back("the page's view runs past the panel's body");
        if (drawn.pageOverflows && !drawn.pageCue) cut.emplace_back("the page's content is taller than its view with no cue");
    }
    if (!drawn.rail.isEmpty()) {
        if (!room.contains(drawn.rail)) cut.emplace_back("the rail runs past the panel's body");
        if (drawn.railScrolls && !drawn.railCue) cut.emplace_back("the rail scrolls with no cue");
        // Asked of a rail that does not scroll; in one that does, the last control may lie out of
        // view and the cue answers for it.
        if (!drawn.railScrolls && (drawn.railLast.isEmpty() || !room.contains(drawn.railLast)))
            cut.emplace_back("the rail's last control is not drawn inside the panel's body");
    }
    return cut;
}

bool captionCutAtFoot(const QRectF& viewport, const QRectF& caption, bool atRest, double tolerance) {
    if (!atRest || caption.isEmpty() || viewport.isEmpty()) return false;
    if (caption.right() <= viewport.left() + tolerance || caption.left() >= viewport.right() - tolerance) return false;
    return caption.top() < viewport.bottom() - tolerance && caption.bottom() > viewport.bottom() + tolerance;
}

int drawnWeight(int requested, const std::vector<int>& faceWeights) {
    if (faceWeights.empty()) return requested;
    constexpr int kBold = 700;
    const int heaviest = *std::max_element(faceWeights.begin(), faceWeights.end());
    // Decided before the nearest weight is sought: a face with 400 and 600 asked for 700 gives
    // 700, not 600.
    if (requested >= kBold && heaviest < kBold) return kBold;
    // On a tie the weight listed first wins: 550 lies as far from 400 as from 700.
    return *std::min_element(faceWeights.begin(), faceWeights.end(), [requested](int a, int b) {
        return std::abs(a - requested) < std::abs(b - requested);
    });
}

// The threshold is applied to the weights drawn, not to the one requested, since a request of 600
// can come out as 700 in one face and 400 in the other.
bool weightsDrawnApart(int requested, const std::vector<int>& latinWeights, const std::vector<int>& chineseWeights) {
    constexpr int kBoldLooking = 600;
    return (drawnWeight(requested, latinWeights) >= kBoldLooking) !=
           (drawnWeight(requested, chineseWeights) >= kBoldLooking);
}

} // namespace tessory::app::testing
