// A weather service's symbol name drawn as a glyph the installed fonts have,
// in the weather module's blue.
import QtQuick

Text {
    textFormat: Text.PlainText
    property string symbol
    property real size: 16
    text: {
        if (symbol.indexOf("bolt") >= 0) return "⚡"
        if (symbol.indexOf("snow") >= 0 || symbol.indexOf("sleet") >= 0) return "❄"
        if (symbol.indexOf("rain") >= 0 || symbol.indexOf("drizzle") >= 0) return "☂"
        if (symbol.indexOf("fog") >= 0) return "≋"
        if (symbol.indexOf("cloud") >= 0) return "☁"
        return "☀"
    }
    color: "#0a84ff"
    font.pixelSize: size
    Accessible.ignored: true
}
