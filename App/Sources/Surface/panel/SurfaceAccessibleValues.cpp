/*
 * Lets a QML item give assistive technology a value text, named actions and a disabled mark by
 * declaring plain properties. The factory registered by install is asked for an item's element; it
 * obtains Qt Quick's own through a second, guarded query and wraps it in an element that forwards
 * whatever it does not change. An item with a value also gets a watch, which turns the property's
 * notify signal into an accessibility event. The guard is a plain global, so all of this belongs
 * to the GUI thread. Install early: Qt caches elements, and one already made is not wrapped later.
 */
#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>

namespace tessory::app::SurfaceAccessibleValues {

namespace {

// These names must match the QML declarations letter for letter. Qt reports a misspelled property
// only as an invalid value, so the item would silently keep Qt Quick's plain element.
constexpr const char* kValueProperty = "accessibleValue";
constexpr const char* kActionsProperty = "accessibleActionNames";
constexpr const char* kActionSignal = "accessibleActionTriggered";
constexpr const char* kDisabledProperty = "accessibleDisabled";

// A null item is allowed because callers pass a QPointer that may have cleared. An undeclared
// property reads as an empty list.
QStringList namedActionsOf(const QQuickItem* item) {
    return item ? item->property(kActionsProperty).toStringList() : QStringList{};
}

void watchValue(QQuickItem* item) {
    // One watch per item. The element can be made again for the same item, and a second watch
    // would announce each change twice.
    if (item->findChild<SurfaceAccessibleValueWatch*>(QString(), Qt::FindDirectChildrenOnly)) return;
    const QMetaObject* meta = item->metaObject();
    const QMetaProperty value = meta->property(meta->indexOfProperty(kValueProperty));
    if (!value.hasNotifySignal()) return; // a constant value never changes
    auto* watch = new SurfaceAccessibleValueWatch(item);
    // The notify signal is known only at run time, so the connection goes through meta methods.
    // valueChanged() must stay a slot with exactly this signature to be found.
    QObject::connect(item, value.notifySignal(), watch,
                     watch->metaObject()->method(watch->metaObject()->indexOfSlot("valueChanged()")));
}

// Qt Quick's element of the item, answering for it in everything but the
// value and the named actions. The inner element stays in the accessibility
// cache under an id of its own and goes with this one.
class ValuedElement final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleValueInterface {
public:
    ValuedElement(QQuickItem* item, QAccessibleInterface* inner)
        : item_(item), inner_(inner), innerID_(QAccessible::uniqueId(inner)) {}
    // The accessibility cache owns the inner element, so it is released by its id; a plain delete
    // would leave a dangling entry there.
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
        // With the value "40 %" and the description "Battery", Value answers "40 %" and
        // Description answers both, the value on the first line. An empty value leaves Qt Quick's
        // own text in place.
        if ((kind == QAccessible::Value || kind == QAccessible::Description) && item_) {
            const QString value = item_->property(kValueProperty).toString();
            if (kind == QAccessible::Description) return describedWithValue(value, inner_->text(kind));
            if (!value.isEmpty()) return value;
        }
        return inner_->text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override { inner_->setText(kind, text); }
    QRect rect() const override { return inner_->rect(); }
    QAccessible::Role role() const override { return inner_->role(); }
    // An item that must stay enabled for its other parts (a tile whose menu
    // still works) tells itself off with `accessibleDisabled`.
    QAccessible::State state() const override {
        QAccessible::State state = inner_->state();
        // The mark can only add the disabled state. An item Qt Quick already reports as disabled
        // stays so.
        if (item_ && item_->property(kDisabledProperty).toBool()) state.disabled = true;
        return state;
    }
    QColor foregroundColor() const override { return inner_->foregroundColor(); }
    QColor backgroundColor() const override { return inner_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType kind) override {
        // A declared list is enough, even while it is empty, so names added later are found.
        if (kind == QAccessible::ActionInterface && item_ && item_->property(kActionsProperty).isValid())
            return static_cast<QAccessibleActionInterface*>(this);
        // The number steps in only where Qt Quick offers none. The cast to the exact base matters:
        // each base sits at its own address in the object, and the void pointer loses that type.
        if (kind == QAccessible::ValueInterface && !inner_->interface_cast(kind) && givesNumber())
            return static_cast<QAccessibleValueInterface*>(this);
        return inner_->interface_cast(kind);
    }

    // A progress bar's share as a number (its `value` between `from` and
    // `to`), which Qt Quick 6.4 reads only for sliders and their kin.
    QVariant currentValue() const override { return item_ ? item_->property("value") : QVariant(); }
    void setCurrentValue(const QVariant&) override {} // a progress is read, not set
    QVariant maximumValue() const override { return item_ ? item_->property("to") : QVariant(); }
    QVariant minimumValue() const override { return item_ ? item_->property("from") : QVariant(); }
    QVariant minimumStepSize() const override { return 0.0; }

    // Qt Quick's own actions (its role's press), then the item's named ones.
    QStringList actionNames() const override {
        // Qt Quick's names come first and duplicates are dropped: "Press" with "Press" and "Pin"
        // gives "Press", "Pin".
        QStringList names = inner_->actionInterface() ? inner_->actionInterface()->actionNames() : QStringList{};
        for (const QString& name : namedActionsOf(item_))
            if (!names.contains(name)) names.append(name);
        return names;
    }
    void doAction(const QString& actionName) override {
        // A name found in both lists goes to the item alone, so one request does not act twice.
        // The signal is looked up by name and must take a single string.
        if (namedActionsOf(item_).contains(actionName)) {
            QMetaObject::invokeMethod(item_.data(), kActionSignal, Q_ARG(QString, actionName));
            return;
        }
        if (QAccessibleActionInterface* own = inner_->actionInterface()) own->doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        QAccessibleActionInterface* own = inner_->actionInterface();
        return own && !namedActionsOf(item_).contains(actionName) ? own->keyBindingsForAction(actionName) : QStringList{};
    }
    // A named action's name is already in the product language.
    QString localizedActionName(const QString& actionName) const override {
        if (namedActionsOf(item_).contains(actionName)) return actionName;
        QAccessibleActionInterface* own = inner_->actionInterface();
        return own ? own->localizedActionName(actionName) : QAccessibleActionInterface::localizedActionName(actionName);
    }
    QString localizedActionDescription(const QString& actionName) const override {
        if (namedActionsOf(item_).contains(actionName)) return actionName;
        QAccessibleActionInterface* own = inner_->actionInterface();
        return own ? own->localizedActionDescription(actionName)
                   : QAccessibleActionInterface::localizedActionDescription(actionName);
    }

private:
    // All three properties are needed, since a value without its bounds does not tell a share.
    bool givesNumber() const {
        return item_ && inner_->role() == QAccessible::ProgressBar && item_->property("value").isValid() &&
               item_->property("from").isValid() && item_->property("to").isValid();
    }

    QPointer<QQuickItem> item_;
    QAccessibleInterface* inner_;
    QAccessible::Id innerID_;
};

// The item whose inner element is being made: asked again for it, this
// factory steps aside for Qt Quick's.
QObject* beingMade = nullptr;

QAccessibleInterface* valuedElement(const QString&, QObject* object) {
    // Null makes Qt ask the next factory. For the object being made, that lets Qt Quick's factory
    // answer the inner query.
    if (object == nullptr || object == beingMade) return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr ||
        (!item->property(kValueProperty).isValid() && !item->property(kActionsProperty).isValid()))
        return nullptr;
    // The query below calls this function again for the same object. Without the mark it would
    // recurse without end, and without the reset the item could not be wrapped another time.
    beingMade = object;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    beingMade = nullptr;
    if (!inner) return nullptr;
    if (item->property(kValueProperty).isValid()) watchValue(item);
    return new ValuedElement(item, inner);
}

} // namespace

// The item is also the parent, so the watch and its connection end with it.
SurfaceAccessibleValueWatch::SurfaceAccessibleValueWatch(QQuickItem* item) : QObject(item), item_(item) {}

void SurfaceAccessibleValueWatch::valueChanged() {
    if (!item_) return;
    // The event names the description because ValuedElement puts the value into that text, so a
    // client that reads it again gets the new value.
    QAccessibleEvent event(item_.data(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    emit announced();
}

QString describedWithValue(const QString& value, const QString& description) {
    // A description that already holds the value is left alone: "Battery 40 %" with "40 %" stays
    // as it is, and the value is not read out twice.
    if (value.isEmpty() || description.contains(value)) return description;
    if (description.isEmpty()) return value;
    return value + QLatin1Char('\n') + description;
}

void install() {
    // The static's initialiser runs once, so repeated calls register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(valuedElement);
        return true;
    }();
    (void)installed;
}

} // namespace tessory::app::SurfaceAccessibleValues
