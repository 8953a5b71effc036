// The official plugins page: the official plugin's market card, collapsed
// at first.
import QtQuick
import "../plugins"

MarketCardPage { startsExpanded: false }
