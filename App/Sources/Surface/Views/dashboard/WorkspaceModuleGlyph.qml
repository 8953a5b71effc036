// A module's glyph at a given size, in the module's colour (the dark
// appearance's lighter tones, readable at 3:1 on the panel and on a lit
// tile), drawn with characters the installed fonts have.
import QtQuick

Text {
    textFormat: Text.PlainText
    property string module
    property real size: 16
    readonly property var glyphs: ({
        user: ["☺", "#7d7aff"], accounts: ["◎", "#30d158"], music: ["♪", "#ff6482"], weather: ["☀", "#409cff"],
        notes: ["✎", "#ffd60a"], apps: ["▦", "#64d2ff"], files: ["▤", "#409cff"], clipboard: ["▤", "#da8fff"],
        plugins: ["✦", "#ff9f0a"]
    })
    text: (glyphs[module] || ["•"])[0]
    color: (glyphs[module] || ["", "white"])[1]
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
