#pragma once
// Whether the dashboard's cards rest where the last plan put them: a card
// stays the same item from plan to plan and glides to its new place (0.2 s
// for a new expansion), so a test that points at a card waits for this, as
// a person would not aim at a card still on its way.

#include <QQuickItem>
#include <QString>

namespace tessory::testing {

inline bool dashboardCardsAtRest(QQuickItem* item) {
    if (item == nullptr) return true;
    if (item->objectName().startsWith(QStringLiteral("tessory.workspace.card.")) && item->property("gliding").toBool())
        return false;
    for (auto* child : item->childItems()) {
        if (!dashboardCardsAtRest(child)) return false;
    }
    return true;
}

} // namespace tessory::testing
