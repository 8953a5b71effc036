// The official plug-in's page: its market card, collapsed at first.
import QtQuick
import "../plugins"

Item {
    id: page
    objectName: "tessory.market.page"
    property bool startsExpanded: false
    implicitWidth: 520
    implicitHeight: card.implicitHeight + 8

    CalvessaMarketCard {
        id: card
        y: 4
        width: page.width
        expanded: page.startsExpanded
    }
}
