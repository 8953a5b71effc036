// What assistive technologies read of a text field: whether an editable
// element in it bears the given name, and whether anything in it (a value or
// a text) gives them the given secret.
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QString>

#include <functional>

namespace tessory::testing {

struct AccessibleFieldReading {
    bool named = false;
    bool givesSecret = false;
};

inline AccessibleFieldReading readAccessibleField(QQuickItem* field, const QString& name, const QString& secret) {
    AccessibleFieldReading reading;
    const std::function<void(QQuickItem*)> read = [&](QQuickItem* item) {
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item)) {
            if (face->role() == QAccessible::EditableText && face->text(QAccessible::Name) == name)
                reading.named = true;
            QString shown = face->text(QAccessible::Value);
            if (QAccessibleTextInterface* text = face->textInterface())
                shown += text->text(0, text->characterCount());
            if (shown.contains(secret)) reading.givesSecret = true;
        }
        for (QQuickItem* child : item->childItems()) read(child);
    };
    if (field) read(field);
    return reading;
}

} // namespace tessory::testing
