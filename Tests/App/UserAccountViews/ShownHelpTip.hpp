// The hover tip a window shows: the text of the visible help's tip, or empty.
// A check compares it with what the control tells assistive technologies.
#pragma once

#include <QQuickItem>
#include <QString>

namespace tessory::testing {

inline QString shownHelpTip(QQuickItem* item) {
    if (!item) return {};
    if (item->objectName() == QLatin1String("tessory.help") && item->isVisible())
        for (auto* child : item->childItems())
            // Without the invisible marks that keep its Chinese words whole on its lines.
            if (child->objectName() == QLatin1String("tessory.help-tip"))
                return child->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B));
    for (auto* child : item->childItems())
        if (const QString text = shownHelpTip(child); !text.isEmpty()) return text;
    return {};
}

} // namespace tessory::testing
