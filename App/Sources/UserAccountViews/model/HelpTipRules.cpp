#include "UserAccountViews/model/HelpTipRules.hpp"

#include "UserAccountViews/decisions/HelpTipPlacement.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace tessory::app {

namespace {

bool holds(const QQuickItem* outer, const QQuickItem* inner) {
    for (auto* item = inner; item; item = item->parentItem())
        if (item == outer) return true;
    return false;
}

// The name assistive technologies read for the item, or empty.
QString accessibleNameOf(const QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString().trimmed();
    return {};
}

HelpTipPlacement::Alignment alignmentOf(int flags, int centre, int trailing) {
    if (flags & trailing) return HelpTipPlacement::Alignment::trailing;
    if (flags & centre) return HelpTipPlacement::Alignment::centre;
    return HelpTipPlacement::Alignment::leading;
}

// Where a label's text is drawn, in `stage`'s coordinates: the engine's box
// of its text moved by its padding.
QRectF drawnTextOf(const QQuickItem* item, QQuickItem* stage) {
    const QRectF bound = item->boundingRect();
    const HelpTipPlacement::Insets padding{
        item->property("leftPadding").toDouble(), item->property("topPadding").toDouble(),
        item->property("rightPadding").toDouble(), item->property("bottomPadding").toDouble()};
    const int across = item->property("effectiveHorizontalAlignment").toInt();
    const int upright = item->property("verticalAlignment").toInt();
    const auto box = HelpTipPlacement::paddedTextBox({bound.x(), bound.y(), bound.width(), bound.height()}, padding,
                                                     alignmentOf(across, Qt::AlignHCenter, Qt::AlignRight),
                                                     alignmentOf(upright, Qt::AlignVCenter, Qt::AlignBottom));
    return item->mapRectToItem(stage, QRectF(box.x, box.y, box.width, box.height));
}

// A picture larger than this on either side is art the tip may stand on,
// not a symbol to read.
constexpr double kSymbolSide = 48;
// How near the control a label must lie to be its own.
constexpr double kOwnLabelReach = 16;

struct Around {
    QQuickItem* stage;
    QQuickItem* target;
    QPointF middle;
    QRectF control;
    QString name;  // the control's accessible name
};

// `clip`: what the clipping items around `item` let show, in `stage`'s
// coordinates; a row scrolled out of its list hides nothing.
void collect(QQuickItem* item, const Around& around, const QRectF& clip, HelpTipRules::Frames& frames) {
    QQuickItem* const stage = around.stage;
    QQuickItem* const target = around.target;
    const QPointF& middle = around.middle;
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QRectF whole = item->mapRectToItem(stage, QRectF(0, 0, item->width(), item->height()));
    const bool text = item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty();
    // A label hides only where its text is drawn, not the row it fills.
    const QRectF drawn = (text ? drawnTextOf(item, stage) : whole) & clip;
    HelpTipPlacement::ItemFacts facts;
    facts.shown = item->width() > 0 && item->height() > 0 && drawn.width() > 0 && drawn.height() > 0;
    facts.isTarget = target && item == target;
    facts.holdsTarget = target && holds(item, target);
    facts.aroundTargetMiddle = whole.contains(middle);
    facts.takesClick = item->acceptedMouseButtons() != Qt::NoButton;
    facts.scrollArea = item->inherits("QQuickFlickable");
    facts.text = text;
    // A symbol of the catalogue or a small image says something too.
    const bool picture = item->inherits("QQuickImage") ||
                         ((item->inherits("QQuickCanvasItem") || item->inherits("tessory::app::IconPictureItem")) &&
                          !item->property("role").toString().isEmpty());
    facts.symbol = picture && whole.width() <= kSymbolSide && whole.height() <= kSymbolSide;
    facts.namesTarget = text && !around.name.isEmpty() &&
                        item->property("text").toString().trimmed() == around.name &&
                        around.control.adjusted(-kOwnLabelReach, -kOwnLabelReach, kOwnLabelReach, kOwnLabelReach)
                            .intersects(drawn);
    facts.keepsClear = item->property("helpTipKeepsClear").toBool();
    // A tip on the window, the one being placed among them, is no control.
    facts.helpTip = item->objectName() == QLatin1String("tessory.help") ||
                    item->objectName() == QLatin1String("tessory.market.help");
    switch (HelpTipPlacement::obstacleOf(facts)) {
    case HelpTipPlacement::Obstacle::neighbour: frames.neighbours.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::readable: frames.readable.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::solid: frames.solid.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::own: frames.own.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::none: break;
    }
    // What the target holds is the target.
    if (facts.isTarget || facts.helpTip) return;
    const QRectF inner = item->clip() ? clip & whole : clip;
    for (auto* child : item->childItems()) collect(child, around, inner, frames);
}

HelpTipPlacement::Box boxOf(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// A text laid out `width` wide as the view's text item lays out a wrapped
// plain text: the natural width of each line and their height together.
struct Laid {
    std::vector<double> lines;
    double height = 0;
};
Laid laidOut(const QString& text, const QFont& font, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    Laid laid;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        laid.lines.push_back(line.naturalTextWidth());
        laid.height += line.height();
    }
    layout.endLayout();
    return laid;
}

// The natural width of the widest run of the text the engine breaks only
// "anywhere" (a word, an address kept whole): a tip narrower than that cuts
// it in two.
double widestUnbroken(const QString& text, const QFont& font) {
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    double widest = 0;
    qsizetype from = 0;
    for (qsizetype at = lines.toNextBoundary(); at > 0; at = lines.toNextBoundary()) {
        const QString run = shown.mid(from, at - from).trimmed();
        if (!run.isEmpty()) {
            const Laid laid = laidOut(run, font, 1e6);
            if (!laid.lines.empty()) widest = std::max(widest, laid.lines.front());
        }
        from = at;
    }
    return widest;
}

// The least width a tip's text is laid out in, at most its `widest`: its
// widest word or address whole.
double leastLineWidth(const QString& text, const QFont& font, double widest) {
    return std::min(std::ceil(widestUnbroken(text, font)) + 1, widest);
}

// The width a tip's text is laid out in, no wider than `widest` and no
// narrower than `least`: on one line its natural width, else the narrowest
// that keeps its lines; a point more than its widest line, should the
// view's engine round a line wider.
double balancedLineWidth(const QString& text, const QFont& font, double widest, double least) {
    const auto lineWidthsAt = [&](double width) { return laidOut(text, font, width).lines; };
    widest = std::max(widest, least);
    return std::min(std::ceil(HelpTipPlacement::balancedWidth(lineWidthsAt, widest, least)) + 1, widest);
}

// A tip narrower than this reads as a column of words.
constexpr double kNarrowestTip = 96;
// The other widths a tip's text may be laid out in, as parts of its usual
// widest: narrower first, then wider.
constexpr double kOtherWidths[] = {0.8, 0.6, 0.45, 1.35, 1.7};

QRectF rectOf(const HelpTipPlacement::Box& box) { return {box.x, box.y, box.width, box.height}; }

// What `target`'s tip stands beside, in `stage`'s coordinates: a label's
// text where it is drawn, any other control's frame.
QRectF controlOf(QQuickItem* target, QQuickItem* stage) {
    const QRectF frame = target->mapRectToItem(stage, QRectF(0, 0, target->width(), target->height()));
    QRectF text;
    if (target->inherits("QQuickText") && !target->property("text").toString().trimmed().isEmpty())
        text = drawnTextOf(target, stage);
    return rectOf(HelpTipPlacement::targetBox(boxOf(frame), boxOf(text)));
}

std::vector<HelpTipPlacement::Box> boxesOf(const std::vector<QRectF>& rects) {
    std::vector<HelpTipPlacement::Box> boxes;
    for (const auto& rect : rects) boxes.push_back(boxOf(rect));
    return boxes;
}

// `target`'s tip at one of `sizes`, among what the window draws round it.
HelpTipPlacement::Sized placedAmong(QQuickItem* target, QQuickItem* stage, std::span<const HelpTipPlacement::Size> sizes,
                                    const QRectF& room) {
    const QRectF control = controlOf(target, stage);
    const HelpTipRules::Frames frames = HelpTipRules::controlFrames(stage, target);
    const auto controls = boxesOf(frames.neighbours), readable = boxesOf(frames.readable),
               solid = boxesOf(frames.solid), own = boxesOf(frames.own);
    return HelpTipPlacement::placeSized(boxOf(control), sizes, boxOf(room),
                                        {.controls = controls, .readable = readable, .solid = solid, .own = own});
}

} // namespace

namespace {

// A callout marked never to be covered drawn under `item`.
bool holdsShownCallout(const QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0) return false;
    if (item->property("helpTipKeepsClear").toBool() && item->width() > 0 && item->height() > 0) return true;
    for (const auto* child : item->childItems())
        if (holdsShownCallout(child)) return true;
    return false;
}

} // namespace

bool HelpTipRules::opens(QQuickItem* target, const QString& text, bool rested) const {
    QQuickItem* const stage = target && target->window() ? target->window()->contentItem() : nullptr;
    HelpTipPlacement::OpeningFacts facts;
    facts.rested = rested;
    facts.hasText = !text.isEmpty();
    facts.onWindow = stage != nullptr;
    facts.calloutShown = stage && holdsShownCallout(stage);
    return HelpTipPlacement::opens(facts);
}

HelpTipRules::Frames HelpTipRules::controlFrames(QQuickItem* stage, QQuickItem* target) {
    Frames frames;
    if (!stage) return frames;
    Around around{stage, target, QPointF(-1e9, -1e9), QRectF(), QString()};
    if (target) {
        around.middle = target->mapToItem(stage, QPointF(target->width() / 2, target->height() / 2));
        around.control = controlOf(target, stage);
        around.name = accessibleNameOf(target);
    }
    const QRectF everywhere(-1e7, -1e7, 2e7, 2e7);
    for (auto* child : stage->childItems()) collect(child, around, everywhere, frames);
    return frames;
}

QRectF HelpTipRules::extentOf(QQuickItem* stage, QQuickItem* target) {
    if (!stage || !target) return {};
    QRectF extent = controlOf(target, stage);
    for (const auto& label : controlFrames(stage, target).own) extent |= label;
    return extent;
}

QPointF HelpTipRules::place(QQuickItem* target, QQuickItem* stage, double width, double height,
                            const QRectF& room) const {
    if (!target || !stage) return {};
    const HelpTipPlacement::Size size{width, height};
    const auto placed = placedAmong(target, stage, std::span(&size, 1), room);
    return {placed.at.x, placed.at.y};
}

QPointF HelpTipRules::keepInside(const QRectF& box, const QRectF& room) const {
    const auto at = HelpTipPlacement::keepInside(boxOf(box), boxOf(room));
    return {at.x, at.y};
}

QString HelpTipRules::wordsKeptWhole(const QString& text) const {
    return QString::fromStdString(TextBreaks::wordsKeptWhole(text.toStdString()));
}

QString HelpTipRules::tipText(const QString& text, const QFont& font, double widest) const {
    const auto widthOf = [&](std::string_view piece) {
        const Laid laid = laidOut(QString::fromUtf8(piece.data(), qsizetype(piece.size())), font, 1e6);
        return laid.lines.empty() ? 0.0 : laid.lines.front();
    };
    return QString::fromStdString(
        TextBreaks::phrasesKeptWhole(TextBreaks::addressesKeptWhole(text.toStdString(), widest, widthOf)));
}

double HelpTipRules::lineWidth(const QString& text, const QFont& font, double widest) const {
    return balancedLineWidth(text, font, widest, leastLineWidth(text, font, widest));
}

QVariantMap HelpTipRules::layout(QQuickItem* target, QQuickItem* stage, const QString& text, const QFont& font,
                                 double widest, const QSizeF& padding, const QRectF& room) const {
    if (!target || !stage) return {{QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 0.0}, {QStringLiteral("textWidth"), 0.0}};
    // The usual width first, then the others that lay the text out on
    // another number of lines.
    const double least = leastLineWidth(text, font, widest);
    std::vector<double> widths{balancedLineWidth(text, font, widest, least)};
    std::vector<std::size_t> lineCounts{laidOut(text, font, widths.front()).lines.size()};
    for (const double part : kOtherWidths) {
        const double width = balancedLineWidth(text, font, std::max(kNarrowestTip, widest * part), least);
        const std::size_t lines = laidOut(text, font, width).lines.size();
        if (std::find(lineCounts.begin(), lineCounts.end(), lines) != lineCounts.end()) continue;
        widths.push_back(width);
        lineCounts.push_back(lines);
    }
    std::vector<HelpTipPlacement::Size> sizes;
    for (const double width : widths)
        sizes.push_back({width + padding.width(), std::ceil(laidOut(text, font, width).height) + padding.height()});
    const auto placed = placedAmong(target, stage, sizes, room);
    return {{QStringLiteral("x"), placed.at.x}, {QStringLiteral("y"), placed.at.y},
            {QStringLiteral("textWidth"), widths[placed.size]}};
}

} // namespace tessory::app
