// The official plug-in's page opened on the plug-in itself: its market card
// starts expanded.
import QtQuick

MarketPage {
    startsExpanded: true
}
