// A weather service's symbol name drawn as the catalogue's picture for it,
// in the weather module's blue; a name the catalogue lacks draws the cloud.
import QtQuick
import Tessory.Shell 1.0
import ".."

ShellIcon {
    objectName: "tessory.workspace.weather.symbol"
    property string symbol
    property real size: 16
    role: ShellRules.symbolRole(symbol) || "cloud"
    color: "#0a84ff"
    width: size
    height: size
    interactive: true
    Accessible.ignored: true
}
