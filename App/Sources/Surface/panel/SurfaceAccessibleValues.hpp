#pragma once
// The text values of the views' items, given to assistive technologies. Qt
// Quick 6.4 keeps no text value for an element, so a view gives one as its
// item's `accessibleValue` property ("已选", a row's saved time, a dock
// icon's running state); the accessible element of such an item is Qt
// Quick's own, with its text of kind Value read from that property. Qt
// 6.4's bridge to the desktop's accessibility bus carries no text value for
// an element that is no slider, so the value is also part of the element's
// description, which the bus carries; a change of the value is announced as
// a change of the description.
//
// A progress bar with a text value gives its share as a number too: its
// `value` out of `from` to `to`, through the element's value interface.
//
// Qt Quick offers an item only Qt's standard actions: an item that offers
// actions of its own names them in its `accessibleActionNames` property (in
// the product language), and the element performs one by emitting the
// item's `accessibleActionTriggered(string name)` signal.
//
// install() puts the factory in place once; it must run before the first Qt
// Quick window is made, whose own factory would otherwise be asked first.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace tessory::app::SurfaceAccessibleValues {

void install();

// The description an item with a text value gives: the value, then the
// item's own description (its help) on a line of its own; the description
// alone when it already says the value, the value alone when it has none.
QString describedWithValue(const QString& value, const QString& description);

// Announces a change of an item's value as a change of its description, so
// a screen reader that keeps the description it read hears the new one. A
// child of the item, made with its first accessible element.
class SurfaceAccessibleValueWatch final : public QObject {
    Q_OBJECT
public:
    explicit SurfaceAccessibleValueWatch(QQuickItem* item);

public slots:
    void valueChanged();

signals:
    // After each announcement (assistive technologies may be off then).
    void announced();

private:
    QPointer<QQuickItem> item_;
};

} // namespace tessory::app::SurfaceAccessibleValues
