// A page that shows the official plugin's market card; the catalogue is
// refreshed while the card is shown.
import QtQuick

Item {
    id: page
    property bool startsExpanded: false
    objectName: "tessory.market.page"
    implicitWidth: 420
    implicitHeight: card.implicitHeight
    Component.onCompleted: panelModel.plugins.setCatalogShown(true)
    Component.onDestruction: panelModel.plugins.setCatalogShown(false)
    CalvessaMarketCard {
        id: card
        width: page.width
        initiallyExpanded: page.startsExpanded
    }
}
