#pragma once
// The pointer probe of an expanded account card ("CardPointerProbe" in
// "Tessory.Accounts", made known by the accounts model): an item laid over
// the card that takes no input and runs the card's CodexCardPointerBoundary,
// so that the card collapses (`exited`)
// once the pointer has been inside it and is found outside, never before the
// settle time: a pointer that leaves during the settle time collapses it at
// the settle time. It answers "cannot tell" while it is not on a visible
// window or is hidden, which pauses the polling instead of collapsing; a
// hover event, a move to another window or a resize starts it again.
//
// GUI thread only.

#include "Surface/accounts/CodexCardLivePolicy.hpp"

#include <QQuickItem>

#include <memory>

namespace tessory::app {

class CodexCardPointerProbeItem : public QQuickItem {
    Q_OBJECT
    // The card is expanded and live.
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)

public:
    explicit CodexCardPointerProbeItem(QQuickItem* parent = nullptr);
    ~CodexCardPointerProbeItem() override;

    bool expanded() const noexcept { return expanded_; }
    void setExpanded(bool expanded);
    bool reduceMotion() const noexcept { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool armed() const noexcept { return boundary_->armed(); }

    // The card saw the pointer enter or leave it.
    Q_INVOKABLE void hoverEvent();
    // The card stopped being live or went away: back to idle.
    Q_INVOKABLE void reset();

    static void registerType();

signals:
    void expandedChanged();
    void reduceMotionChanged();
    void armedChanged();
    // The pointer left the card after having been inside it.
    void exited();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;

private:
    void bind();
    std::optional<bool> containsPointer() const;
    void noteArmed();

    std::shared_ptr<CodexCardPointerBoundary> boundary_;
    bool expanded_ = false;
    bool reduceMotion_ = false;
    bool lastArmed_ = false;
};

} // namespace tessory::app
