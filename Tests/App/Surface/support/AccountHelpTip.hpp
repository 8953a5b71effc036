#pragma once
// The account help tip shown under the pointer, as a test reads it: the text
// of the visible tip below an item, or empty when none shows.

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QString>

namespace tessory::testing {

namespace detail {
inline QString visibleAccountHelpTip(QQuickItem* item) {
    if (item == nullptr) return {};
    if (item->objectName() == QStringLiteral("tessory.help-tip") && item->isVisible())
        return item->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B));
    for (auto* child : item->childItems()) {
        if (auto text = visibleAccountHelpTip(child); !text.isEmpty()) return text;
    }
    return {};
}
} // namespace detail

inline QString shownAccountHelpTip(QQuickItem* root) {
    // A tip let go of a moment ago is still a child until its deletion runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return detail::visibleAccountHelpTip(root);
}

} // namespace tessory::testing
