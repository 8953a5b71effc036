/*
 * Connects the pointer boundary to Qt Quick: a steady clock, single-shot timers and the cursor
 * position go in, exited and armedChanged come out. Expansion, window, visibility and geometry
 * changes rebind the boundary or ask it for another check. The boundary does not announce arming,
 * so calls that may change it while the item lives are followed by noteArmed(), which compares
 * against lastArmed_.
 */
#include "Surface/accounts/CodexCardPointerProbeItem.hpp"

#include <QCursor>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqml.h>

#include <chrono>
#include <cmath>

namespace tessory::app {

namespace {

double uptimeSeconds() {
    // The steady clock never steps back, so changing the system time cannot stretch or cut the
    // settle time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

CodexCardPointerProbeItem::CodexCardPointerProbeItem(QQuickItem* parent) : QQuickItem(parent) {
    // Clicks and hover pass to the items beneath, so the card has to report hover through
    // hoverEvent().
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(ItemHasContents, false);
    boundary_ = CodexCardPointerBoundary::make({
        .uptime = uptimeSeconds,
        .defer =
            [this](double delay, std::function<void()> action) {
                // Dropped with the item; the boundary's generation drops
                // checks an update made stale.
                QTimer::singleShot(std::chrono::milliseconds(std::lround(std::max(0.0, delay) * 1000)), this,
                                   [this, action = std::move(action)] {
                                       action();
                                       noteArmed();
                                   });
            },
        .containsPointer = [this] { return containsPointer(); },
    });
}

CodexCardPointerProbeItem::~CodexCardPointerProbeItem() { boundary_->reset(); }

void CodexCardPointerProbeItem::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    // Rebinds before the signal, so handlers already see the new armed state.
    bind();
    emit expandedChanged();
}

void CodexCardPointerProbeItem::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    // Not passed on here: the boundary gets the value at the next bind(), so a settle time already
    // running keeps its length.
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

void CodexCardPointerProbeItem::hoverEvent() {
    boundary_->hoverEvent();
    noteArmed();
}

void CodexCardPointerProbeItem::reset() {
    boundary_->reset();
    noteArmed();
}

void CodexCardPointerProbeItem::bind() {
    // The item's address serves as identity only. Losing the window gives 0, which disarms the
    // card; returning to one starts a new settle time if still expanded.
    const auto view = window() != nullptr ? reinterpret_cast<std::uintptr_t>(this) : std::uintptr_t{0};
    boundary_->update(view, expanded_, reduceMotion_, [this] { emit exited(); });
    noteArmed();
}

void CodexCardPointerProbeItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        bind();
    } else if (change == ItemVisibleHasChanged && isVisible() && boundary_->expanded()) {
        boundary_->scheduleCheck(CodexCardPointerBoundary::kPollInterval);
    }
}

void CodexCardPointerProbeItem::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (boundary_->expanded()) boundary_->scheduleCheck(CodexCardPointerBoundary::kPollInterval);
}

std::optional<bool> CodexCardPointerProbeItem::containsPointer() const {
    auto* shown = window();
    if (shown == nullptr || !shown->isVisible() || !isVisible() || width() <= 0 || height() <= 0) return std::nullopt;
    // The part of the card its clipping ancestors leave on screen.
    QRectF region(0, 0, width(), height());
    for (const auto* ancestor = parentItem(); ancestor != nullptr; ancestor = ancestor->parentItem()) {
        if (!ancestor->clip()) continue;
        // In a 100 by 100 card cut off at y = 60, a pointer at y = 80 counts as outside.
        region &= mapRectFromItem(ancestor, QRectF(0, 0, ancestor->width(), ancestor->height()));
    }
    if (region.isEmpty()) return std::nullopt;
    const auto pointer = mapFromGlobal(QPointF(QCursor::pos(shown->screen())));
    return region.contains(pointer);
}

void CodexCardPointerProbeItem::noteArmed() {
    if (boundary_->armed() == lastArmed_) return;
    // Stored before emitting, so a handler that re-enters finds no change to report again.
    lastArmed_ = boundary_->armed();
    emit armedChanged();
}

void CodexCardPointerProbeItem::registerType() {
    qmlRegisterType<CodexCardPointerProbeItem>("Tessory.Accounts", 1, 0, "CardPointerProbe");
}

} // namespace tessory::app
