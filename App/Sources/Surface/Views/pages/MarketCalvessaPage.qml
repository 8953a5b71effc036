// The official plugin's page: its market card, expanded at first.
import QtQuick
import "../plugins"

MarketCardPage { startsExpanded: true }
