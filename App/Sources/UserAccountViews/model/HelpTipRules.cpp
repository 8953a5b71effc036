#include "UserAccountViews/model/HelpTipRules.hpp"

#include "UserAccountViews/decisions/HelpTipPlacement.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <QQuickItem>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

bool holds(const QQuickItem* outer, const QQuickItem* inner) {
    for (auto* item = inner; item; item = item->parentItem())
        if (item == outer) return true;
    return false;
}

// `clip`: what the clipping items around `item` let show, in `stage`'s
// coordinates; a row scrolled out of its list hides nothing.
void collect(QQuickItem* item, QQuickItem* stage, QQuickItem* target, const QPointF& middle, const QRectF& clip,
             HelpTipRules::Frames& frames) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QRectF whole = item->mapRectToItem(stage, QRectF(0, 0, item->width(), item->height()));
    const bool text = item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty();
    // A label hides only where its text is drawn, not the row it fills.
    const QRectF drawn = (text ? item->mapRectToItem(stage, item->boundingRect()) : whole) & clip;
    HelpTipPlacement::ItemFacts facts;
    facts.shown = item->width() > 0 && item->height() > 0 && drawn.width() > 0 && drawn.height() > 0;
    facts.isTarget = target && item == target;
    facts.holdsTarget = target && holds(item, target);
    facts.aroundTargetMiddle = whole.contains(middle);
    facts.takesClick = item->acceptedMouseButtons() != Qt::NoButton;
    facts.scrollArea = item->inherits("QQuickFlickable");
    facts.text = text;
    facts.keepsClear = item->property("helpTipKeepsClear").toBool();
    // A tip on the window, the one being placed among them, is no control.
    facts.helpTip = item->objectName() == QLatin1String("tessory.help") ||
                    item->objectName() == QLatin1String("tessory.market.help");
    switch (HelpTipPlacement::obstacleOf(facts)) {
    case HelpTipPlacement::Obstacle::neighbour: frames.neighbours.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::solid: frames.solid.push_back(drawn); break;
    case HelpTipPlacement::Obstacle::none: break;
    }
    // What the target holds is the target.
    if (facts.isTarget || facts.helpTip) return;
    const QRectF inner = item->clip() ? clip & whole : clip;
    for (auto* child : item->childItems()) collect(child, stage, target, middle, inner, frames);
}

HelpTipPlacement::Box boxOf(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

} // namespace

HelpTipRules::Frames HelpTipRules::controlFrames(QQuickItem* stage, QQuickItem* target) {
    Frames frames;
    if (!stage) return frames;
    const QPointF middle =
        target ? target->mapToItem(stage, QPointF(target->width() / 2, target->height() / 2)) : QPointF(-1e9, -1e9);
    const QRectF everywhere(-1e7, -1e7, 2e7, 2e7);
    for (auto* child : stage->childItems()) collect(child, stage, target, middle, everywhere, frames);
    return frames;
}

QPointF HelpTipRules::place(QQuickItem* target, QQuickItem* stage, double width, double height,
                            const QRectF& room) const {
    if (!target || !stage) return {};
    const QRectF control = target->mapRectToItem(stage, QRectF(0, 0, target->width(), target->height()));
    const Frames frames = controlFrames(stage, target);
    std::vector<HelpTipPlacement::Box> neighbours, solid;
    for (const auto& frame : frames.neighbours) neighbours.push_back(boxOf(frame));
    for (const auto& frame : frames.solid) solid.push_back(boxOf(frame));
    const auto at = HelpTipPlacement::place(boxOf(control), width, height, boxOf(room), neighbours, solid);
    return {at.x, at.y};
}

QPointF HelpTipRules::keepInside(const QRectF& box, const QRectF& room) const {
    const auto at = HelpTipPlacement::keepInside(boxOf(box), boxOf(room));
    return {at.x, at.y};
}

QString HelpTipRules::wordsKeptWhole(const QString& text) const {
    return QString::fromStdString(TextBreaks::wordsKeptWhole(text.toStdString()));
}

double HelpTipRules::lineWidth(const QString& text, const QFont& font, double widest) const {
    // Laid out as the view's text item lays out a wrapped plain text.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const auto lineWidthsAt = [&](double width) {
        QTextLayout layout(shown, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        std::vector<double> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(line.naturalTextWidth());
        }
        layout.endLayout();
        return lines;
    };
    // A point more than the widest line: should the view's engine round a
    // line a little wider, it still fits; a wider width never adds a line.
    return std::min(std::ceil(HelpTipPlacement::balancedWidth(lineWidthsAt, widest)) + 1, widest);
}

} // namespace tessory::app
