// The music card's row: what plays, and previous, play or pause and next;
// a connect button while no player is connected. Values and actions are the
// native modules model's.
import QtQuick
import ".."

Column {
    id: music
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.music
    objectName: "tessory.workspace.music.row"
    spacing: 6

    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.music.title"
        width: music.width
        text: music.state.hasCurrentEntry ? music.state.title : music.dashboardModel.text("尚未播放")
        color: "white"
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    Text {
        textFormat: Text.PlainText
        width: music.width
        visible: music.state.hasCurrentEntry === true
        text: music.state.artist || ""
        color: "#99ffffff"
        font.pixelSize: 11
        elide: Text.ElideRight
    }
    Row {
        spacing: 6
        visible: music.state.connected === true
        TransportButton {
            objectName: "tessory.workspace.music.previous"
            glyph: "previous"
            name: music.dashboardModel.text("上一首")
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.skipMusic(false)
        }
        TransportButton {
            objectName: "tessory.workspace.music.toggle"
            glyph: music.state.isPlaying ? "pause" : "play"
            name: music.dashboardModel.text(music.state.isPlaying ? "暂停" : "播放")
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.toggleMusic()
        }
        TransportButton {
            objectName: "tessory.workspace.music.next"
            glyph: "next"
            name: music.dashboardModel.text("下一首")
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.skipMusic(true)
        }
    }
    ShellTextButton {
        objectName: "tessory.workspace.music.connect"
        visible: music.state.connected !== true
        label: music.dashboardModel.text("连接 Apple Music")
        enabled: !music.state.busy
        onActivated: panelModel.nativeModules.connectMusic()
    }
    Text {
        textFormat: Text.PlainText
        width: music.width
        visible: text.length > 0
        text: music.state.state ? (music.state.state.text || "") : ""
        color: "orange"
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }

    // The transport symbols are drawn, not typed: no installed font has them,
    // and a missing glyph draws a box after Qt has tried every fallback font.
    component TransportButton: Item {
        id: button
        property string glyph
        property string name
        signal activated()

        implicitWidth: 36
        implicitHeight: 28
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: button.activated()

        Rectangle {
            anchors.fill: parent
            radius: 5
            color: "white"
            opacity: mouse.pressed ? 0.24 : mouse.containsMouse ? 0.18 : 0.08
        }
        Canvas {
            id: symbol
            anchors.centerIn: parent
            width: 12
            height: 12
            Accessible.ignored: true
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "white"
                const w = width, h = height
                const triangle = (tipX, baseX) => {
                    ctx.beginPath()
                    ctx.moveTo(baseX, 0)
                    ctx.lineTo(tipX, h / 2)
                    ctx.lineTo(baseX, h)
                    ctx.closePath()
                    ctx.fill()
                }
                switch (button.glyph) {
                case "previous": ctx.fillRect(0, 0, 2, h); triangle(2, w); break
                case "next": triangle(w - 2, 0); ctx.fillRect(w - 2, 0, 2, h); break
                case "pause": ctx.fillRect(1.5, 0, 3, h); ctx.fillRect(w - 4.5, 0, 3, h); break
                default: triangle(w - 1, 1); break
                }
            }
            Connections {
                target: button
                function onGlyphChanged() { symbol.requestPaint() }
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.activated()
        }
    }
}
