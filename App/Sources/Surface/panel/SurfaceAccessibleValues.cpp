#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQuickItem>

namespace tessory::app::SurfaceAccessibleValues {

namespace {

constexpr const char* kValueProperty = "accessibleValue";

// Qt Quick's element of the item, answering for it in everything but the
// value. The inner element stays in the accessibility cache under an id of
// its own and goes with this one.
class ValuedElement final : public QAccessibleInterface {
public:
    ValuedElement(QQuickItem* item, QAccessibleInterface* inner)
        : item_(item), inner_(inner), innerID_(QAccessible::uniqueId(inner)) {}
    ~ValuedElement() override { QAccessible::deleteAccessibleInterface(innerID_); }

    bool isValid() const override { return item_ && inner_->isValid(); }
    QObject* object() const override { return item_; }
    QWindow* window() const override { return inner_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return inner_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return inner_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return inner_->parent(); }
    QAccessibleInterface* child(int index) const override { return inner_->child(index); }
    int childCount() const override { return inner_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return inner_->indexOfChild(child); }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value && item_) {
            const QString value = item_->property(kValueProperty).toString();
            if (!value.isEmpty()) return value;
        }
        return inner_->text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override { inner_->setText(kind, text); }
    QRect rect() const override { return inner_->rect(); }
    QAccessible::Role role() const override { return inner_->role(); }
    QAccessible::State state() const override { return inner_->state(); }
    QColor foregroundColor() const override { return inner_->foregroundColor(); }
    QColor backgroundColor() const override { return inner_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType kind) override { return inner_->interface_cast(kind); }

private:
    QPointer<QQuickItem> item_;
    QAccessibleInterface* inner_;
    QAccessible::Id innerID_;
};

// The item whose inner element is being made: asked again for it, this
// factory steps aside for Qt Quick's.
QObject* beingMade = nullptr;

QAccessibleInterface* valuedElement(const QString&, QObject* object) {
    if (object == nullptr || object == beingMade) return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || !item->property(kValueProperty).isValid()) return nullptr;
    beingMade = object;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    beingMade = nullptr;
    return inner ? new ValuedElement(item, inner) : nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(valuedElement);
        return true;
    }();
    (void)installed;
}

} // namespace tessory::app::SurfaceAccessibleValues
