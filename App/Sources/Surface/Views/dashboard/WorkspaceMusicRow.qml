// The music card's row: what plays, and previous, play or pause and next;
// a connect button while no player is connected. Values and actions are the
// native modules model's.
import QtQuick
import ".."
import "../accounts"

Item {
    id: music
    required property var dashboardModel
    // The detail's status line takes the title and time over: the row then
    // shows only the artwork, the controls and the notices.
    property bool showsCaption: true
    readonly property var state: panelModel.nativeModules.music
    // Which controls may be used now: the model's rule.
    readonly property var transport: state.transport || ({})
    // The artwork, the column and the controls' form for this size: the
    // model's rule.
    readonly property var layout: dashboardModel.musicBodyLayout(width, height)
    readonly property real artworkSide: layout.artworkSide || 1
    readonly property real columnWidth: layout.columnWidth || 1
    readonly property bool oneRow: layout.controlsInOneRow === true
    objectName: "tessory.workspace.music.row"
    implicitHeight: Math.max(column.implicitHeight + 2 + controls.implicitHeight, 96)

    // The artwork a player gives as a local file; a note in its place else.
    Rectangle {
        id: artwork
        objectName: "tessory.workspace.music.artwork"
        width: music.artworkSide
        height: music.artworkSide
        anchors.verticalCenter: parent.verticalCenter
        radius: 10
        color: "#26ff375f"
        clip: true
        readonly property string source: music.state.artwork || ""
        Image {
            anchors.fill: parent
            visible: status === Image.Ready
            source: artwork.source.startsWith("file:") ? artwork.source : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 256
            sourceSize.height: 256
        }
        ShellIcon {
            objectName: "tessory.workspace.music.artwork-placeholder"
            anchors.centerIn: parent
            visible: parent.children[0].status !== Image.Ready
            role: "music"
            width: Math.max(parent.width * 0.4, 8)
            height: width
            color: "#ff6482"
            preserveForeground: true
            Accessible.ignored: true
        }
    }

    // The text column from the top of the room; the controls at its foot,
    // at least 2 under the texts.
    Column {
        id: column
        x: music.artworkSide + 10
        y: 0
        width: music.columnWidth
        spacing: 4

    Text {
        id: title
        objectName: "tessory.workspace.music.title"
        // The title whole, told under a resting pointer (a long one ends
        // short in the card).
        readonly property string help: text
        width: column.width
        text: music.state.title || ""
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Bold
        elide: Text.ElideRight
        Accessible.description: help
        HoverHandler { id: titleHover }
        HelpTip { target: title; text: title.help; shown: titleHover.hovered }
    }
    Text {
        width: column.width
        visible: text.length > 0
        text: music.state.artist || ""
        textFormat: Text.PlainText
        color: "#99ffffff"
        font.pixelSize: 11
        // A track's artist keeps one line; the product's own line in its
        // place (nothing plays) wraps rather than losing its end.
        wrapMode: music.state.hasCurrentEntry === true || music.state.suggested === true ? Text.NoWrap : Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.music.elapsed"
        visible: music.showsCaption && music.state.hasCurrentEntry === true
        text: music.dashboardModel.elapsed(music.state.seconds || 0)
        color: "#99ffffff"
        font.pixelSize: 11
        font.family: "monospace"
    }
    Text {
        id: recommendationTitle
        textFormat: Text.PlainText
        objectName: "tessory.workspace.music.recommendation-title"
        visible: music.showsCaption && music.state.hasCurrentEntry !== true && music.state.suggested === true
        text: music.state.recommendationTitle || ""
        color: "#99ffffff"
        font.pixelSize: 11
        elide: Text.ElideRight
        width: column.width
        // Why there are no recommendations, or the caption itself.
        Accessible.description: music.state.recommendationHelp || ""
        HoverHandler { id: recommendationHover }
        HelpTip {
            target: recommendationTitle
            text: music.state.recommendationHelp || ""
            shown: recommendationHover.hovered && recommendationTitle.visible
        }
    }
    StateNotice {
        objectName: "tessory.workspace.music.state-notice"
        width: column.width
        noticeState: music.state.state || ({})
    }
    StateNotice {
        objectName: "tessory.workspace.music.recommendation-notice"
        width: column.width
        noticeState: music.state.hasCurrentEntry !== true && music.state.suggested !== true
               ? (music.state.recommendationState || ({})) : ({})
    }
    }

    // A state's notice, as the model decided: its text while the module is
    // unavailable or failed (wrapped rather than cut, and told whole under a
    // resting pointer), a small turning arc while it loads, nothing and no
    // room otherwise.
    component StateNotice: Item {
        id: notice
        property var noticeState: ({})
        readonly property string kind: notice.noticeState.notice || "none"
        visible: kind !== "none"
        height: kind === "text" ? noticeText.implicitHeight : kind === "progress" ? 12 : 0
        WrappedText {
            id: noticeText
            objectName: "text"
            visible: notice.kind === "text"
            width: parent.width
            textFormat: Text.PlainText
            plainText: visible ? (notice.noticeState.text || "") : ""
            color: "#99ffffff"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Accessible.description: text
            HoverHandler { id: noticeHover }
            HelpTip { target: noticeText; text: noticeText.plainText; shown: noticeHover.hovered && noticeText.visible }
        }
        Loader {
            objectName: "progress"
            active: notice.kind === "progress"
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: BusyIndicatorDot {}
        }
    }

    // The controls: the browsing buttons and the playback in one row for a
    // wide column, else the playback centred over the browsing buttons.
    Column {
        id: controls
        objectName: "tessory.workspace.music.card-controls"
        x: column.x
        y: Math.max(column.implicitHeight + 2, music.height - implicitHeight)
        width: music.columnWidth
        spacing: 4
        Item {
            width: parent.width
            height: Math.max(music.oneRow ? browsing.height : 0, actions.height)
            Loader {
                id: browsingHere
                active: music.oneRow
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: browsingButtons
            }
            Item {
                id: actions
                objectName: "tessory.workspace.music.playback-actions"
                x: music.oneRow ? parent.width - width : (parent.width - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                width: music.state.connected === true ? transport.width : connect.width
                height: music.state.connected === true ? transport.height : connect.height
                Row {
                    id: transport
                    visible: music.state.connected === true
                    spacing: 10
                    TransportButton {
                        objectName: "tessory.workspace.music.previous"
                        glyph: "previous"
                        symbolSize: music.layout.skipSymbol || 0
                        feedback: music.layout.skipFeedback || 0
                        name: (music.dashboardModel.values.language, music.dashboardModel.text("上一首"))
                        enabled: music.transport.previous === true
                        onActivated: panelModel.nativeModules.skipMusic(false)
                    }
                    TransportButton {
                        objectName: "tessory.workspace.music.playback"
                        glyph: music.transport.showsPause === true ? "pause" : "play"
                        symbolSize: music.layout.playSize || 0
                        feedback: music.layout.playSize || 0
                        name: (music.dashboardModel.values.language, music.dashboardModel.text(music.transport.showsPause === true ? "暂停" : "播放"))
                        enabled: music.transport.playback === true
                        onActivated: panelModel.nativeModules.toggleMusic()
                    }
                    TransportButton {
                        objectName: "tessory.workspace.music.next"
                        glyph: "next"
                        symbolSize: music.layout.skipSymbol || 0
                        feedback: music.layout.skipFeedback || 0
                        name: (music.dashboardModel.values.language, music.dashboardModel.text("下一首"))
                        enabled: music.transport.next === true
                        onActivated: panelModel.nativeModules.skipMusic(true)
                    }
                }
                WorkspaceTextButton {
                    id: connect
                    objectName: "tessory.workspace.music.connect"
                    visible: music.state.connected !== true && label.length > 0
                    maximumWidth: music.oneRow ? Math.max(music.columnWidth - browsing.width - 4, 24) : music.columnWidth
                    oneLine: true
                    label: music.state.connectTitle || ""
                    enabled: !music.state.busy
                    onActivated: panelModel.nativeModules.connectMusic()
                }
            }
        }
        Loader {
            id: browsingUnder
            active: !music.oneRow
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: browsingButtons
        }
    }
    // What the browsing buttons measure, wherever they stand.
    readonly property Item browsing: browsingHere.item || browsingUnder.item || emptyBrowsing
    Item { id: emptyBrowsing; width: 0; height: 0 }

    // The browsing buttons open the music detail on the recommendations or
    // on the library, those the service offers; where it offers none (a
    // player on the bus without a track list), one opens the detail with
    // what plays, which the card would otherwise never reach.
    Component {
        id: browsingButtons
        Row {
            visible: music.showsCaption
            spacing: 12
            Repeater {
                model: {
                    const offered = [{name: "recommendations", text: "推荐"}, {name: "library", text: "资料库"}]
                        .filter(entry => music.transport[entry.name] === true)
                    return offered.length > 0 ? offered : [{name: "details", text: "详情"}]
                }
                delegate: Text {
                    textFormat: Text.PlainText
                    id: entry
                    required property var modelData
                    objectName: "tessory.workspace.music." + modelData.name
                    text: (music.dashboardModel.values.language, music.dashboardModel.text(modelData.text))
                    color: "#ccffffff"
                    font.pixelSize: 11
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: entry.open()
                    function open() {
                        // What the detail opens on; the detail then loads it.
                        if (modelData.name === "recommendations")
                            panelModel.nativeModules.setMusicBrowsing(music.state.query || "", true)
                        else if (modelData.name === "library")
                            panelModel.nativeModules.setMusicBrowsing("", false)
                        music.dashboardModel.requestExpansion("music")
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: entry.open()
                    }
                }
            }
        }
    }

    // The transport symbols come from the icon catalogue: no installed font
    // has them, and a missing glyph draws a box.
    component TransportButton: Item {
        id: button
        property string glyph
        property string name
        property real symbolSize: 14
        property real feedback: 15
        signal activated()

        implicitWidth: Math.max(symbolSize, feedback)
        implicitHeight: implicitWidth
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: if (button.enabled) button.activated()

        // No plate at rest: a pink disc under the pointer, deeper pressed.
        Rectangle {
            anchors.centerIn: parent
            width: button.feedback
            height: button.feedback
            radius: width / 2
            color: "#ff375f"
            opacity: mouse.pressed ? 0.3 : mouse.containsMouse ? 0.18 : 0
        }
        ShellIcon {
            objectName: "transportSymbol"
            anchors.centerIn: parent
            width: button.symbolSize
            height: button.symbolSize
            role: button.glyph === "previous" ? "skip-back" : button.glyph === "next" ? "skip-forward"
                : button.glyph === "pause" ? "circle-pause" : "circle-play"
            color: "#ff375f"
            preserveForeground: true
            interactive: true
            enabled: button.enabled
            buttonHovered: mouse.containsMouse
            buttonPressed: mouse.pressed
            Accessible.ignored: true
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.activated()
        }
    }
}
