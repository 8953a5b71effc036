// A module's glyph at a given size, in the module's colour (the dark
// appearance's lighter tones, readable at 3:1 on the panel and on a lit
// tile): the icon catalogue's picture of the module's symbol; the accounts
// module's is the catalogue's ChatGPT mark, and the plugins' the ChatGPT
// plug-in's own glyph in the primary foreground.
import QtQuick
import ".."

Item {
    id: glyph
    property string module
    property real size: 16
    readonly property var glyphs: ({
        user: ["circle-user-round", "#7d7aff"], accounts: ["chatgpt", "#30d158"], music: ["music", "#ff6482"],
        weather: ["cloud-sun", "#409cff"], notes: ["sticky-note", "#ffd60a"], apps: ["layout-grid", "#64d2ff"],
        files: ["file", "#409cff"], clipboard: ["clipboard", "#da8fff"]
    })
    readonly property string role: (glyphs[module] || [""])[0]
    readonly property color tint: (glyphs[module] || ["", "white"])[1]
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    ChatGPTPluginGlyph {
        objectName: "pluginGlyph"
        anchors.centerIn: parent
        visible: glyph.module === "plugins"
        size: glyph.size
        interactive: true
    }
    ShellIcon {
        anchors.centerIn: parent
        visible: glyph.role !== ""
        width: glyph.size
        height: glyph.size
        role: glyph.role
        color: glyph.tint
        interactive: true
        Accessible.ignored: true
    }
}
