// A module's glyph at a given size, in the module's colour (the dark
// appearance's tones, readable on the panel), drawn with characters the
// installed fonts have.
import QtQuick

Text {
    textFormat: Text.PlainText
    property string module
    property real size: 16
    readonly property var glyphs: ({
        user: ["☺", "#5e5ce6"], accounts: ["◎", "#30d158"], music: ["♪", "#ff375f"], weather: ["☀", "#0a84ff"],
        notes: ["✎", "#ffd60a"], apps: ["▦", "#64d2ff"], files: ["▤", "#0a84ff"], clipboard: ["▤", "#bf5af2"],
        plugins: ["✦", "#ff9f0a"]
    })
    text: (glyphs[module] || ["•"])[0]
    color: (glyphs[module] || ["", "white"])[1]
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
