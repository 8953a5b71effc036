#include "UserAccountViews/model/HelpTipRules.hpp"

#include "UserAccountViews/decisions/HelpTipPlacement.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <QQuickItem>

namespace tessory::app {

namespace {

bool holds(const QQuickItem* outer, const QQuickItem* inner) {
    for (auto* item = inner; item; item = item->parentItem())
        if (item == outer) return true;
    return false;
}

void collect(QQuickItem* item, QQuickItem* stage, QQuickItem* target, const QPointF& middle,
             std::vector<QRectF>& frames) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    // What the target holds is the target.
    if (target && item == target) return;
    // A scroll area takes the pointer for what it holds: no control itself.
    if (item->width() > 0 && item->height() > 0 && item->acceptedMouseButtons() != Qt::NoButton &&
        !item->inherits("QQuickFlickable") && !(target && holds(item, target))) {
        const QRectF frame = item->mapRectToItem(stage, QRectF(0, 0, item->width(), item->height()));
        if (!frame.contains(middle)) frames.push_back(frame);
    }
    for (auto* child : item->childItems()) collect(child, stage, target, middle, frames);
}

HelpTipPlacement::Box boxOf(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

} // namespace

std::vector<QRectF> HelpTipRules::controlFrames(QQuickItem* stage, QQuickItem* target) {
    std::vector<QRectF> frames;
    if (!stage) return frames;
    const QPointF middle =
        target ? target->mapToItem(stage, QPointF(target->width() / 2, target->height() / 2)) : QPointF(-1e9, -1e9);
    for (auto* child : stage->childItems()) collect(child, stage, target, middle, frames);
    return frames;
}

QPointF HelpTipRules::place(QQuickItem* target, QQuickItem* stage, double width, double height,
                            const QRectF& room) const {
    if (!target || !stage) return {};
    const QRectF control = target->mapRectToItem(stage, QRectF(0, 0, target->width(), target->height()));
    std::vector<HelpTipPlacement::Box> neighbours;
    for (const auto& frame : controlFrames(stage, target)) neighbours.push_back(boxOf(frame));
    const auto at = HelpTipPlacement::place(boxOf(control), width, height, boxOf(room), neighbours);
    return {at.x, at.y};
}

QPointF HelpTipRules::keepInside(const QRectF& box, const QRectF& room) const {
    const auto at = HelpTipPlacement::keepInside(boxOf(box), boxOf(room));
    return {at.x, at.y};
}

QString HelpTipRules::wordsKeptWhole(const QString& text) const {
    return QString::fromStdString(TextBreaks::wordsKeptWhole(text.toStdString()));
}

} // namespace tessory::app
