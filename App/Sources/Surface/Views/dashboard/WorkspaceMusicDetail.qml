// The expanded music module. Not connected: what connecting allows and the
// connect button. Connected: the search row, the list (the library, a
// search's results or the recommendations, with "load more" while the
// library has further pages), the line of what plays with its playing time,
// and previous, play or pause and next. Below, the notice of the list shown.
// Only what the service offers is drawn: a player without a track list has
// neither the search row nor the list. What each shows is the native
// modules model's; titles and artists come from the player and are shown as
// plain text. Shown, it brings its list up to date.
import QtQuick
import ".."
import "../accounts"

Column {
    id: detail
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.music
    readonly property var modules: panelModel.nativeModules
    readonly property bool browsing: state.connected === true
                                     && (state.canSearch === true || state.hasLibrary === true
                                         || state.hasRecommendations === true)
    readonly property bool showsRecommendations: state.showsRecommendations === true
    readonly property var listed: (showsRecommendations ? state.recommendedSongs : state.songs) || []
    readonly property bool busy: state.busy === true
    objectName: "tessory.workspace.music.detail"
    spacing: 12
    // The rows that never scroll, and how many rows are shown with the list.
    readonly property var fixedRows: {
        let used = 0
        let shown = 0
        for (let i = 0; i < detail.children.length; ++i) {
            const row = detail.children[i]
            if (!row.visible) continue
            shown += 1
            if (row !== songs) used += row.height
        }
        return {used: used, shown: shown}
    }
    readonly property var heights: dashboardModel.musicDetailHeights(detail.height, fixedRows.used, fixedRows.shown, detail.browsing)
    // Where each row of the detail starts, from its top: a card lower than
    // the detail ends its scroll with its top in the gap above the line of
    // what plays, not across the list a strip of it above that line.
    readonly property var lineStarts: {
        const starts = []
        for (let i = 0; i < detail.children.length; ++i) {
            const row = detail.children[i]
            if (row.visible && row.height > 0) starts.push(row.y)
        }
        return starts
    }
    Component.onCompleted: modules.prepareMusicDetail()

    WrappedText {
        id: prompt
        objectName: "tessory.workspace.music.prompt"
        textFormat: Text.PlainText
        visible: detail.state.connected !== true
        width: detail.width
        plainText: detail.state.prompt || ""
        color: "#99ffffff"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    WorkspaceTextButton {
        objectName: "tessory.workspace.music.connect"
        visible: detail.state.connected !== true && label.length > 0
        maximumWidth: detail.width
        label: detail.state.connectTitle || ""
        enabled: !detail.busy
        onActivated: detail.modules.connectMusic()
    }
    Row {
        objectName: "tessory.workspace.music.search-row"
        visible: detail.browsing
        width: detail.width
        spacing: 6
        Rectangle {
            visible: detail.state.canSearch === true
            width: Math.max(detail.width - 6 - searchButton.width - 6 - libraryButton.width
                            - (recommendationsButton.visible ? recommendationsButton.width + 6 : 0), 60)
            height: 28
            radius: 6
            color: "#22ffffff"
            TextInput {
                id: query
                objectName: "tessory.workspace.music.search"
                anchors.fill: parent
                anchors.margins: 6
                color: "white"
                font.pixelSize: 12
                clip: true
                text: detail.state.query || ""
                onAccepted: detail.modules.searchMusic(text)
                Text {
                    textFormat: Text.PlainText
                    visible: query.text.length === 0
                    text: detail.state.searchPlaceholder || ""
                    color: "#99ffffff"
                    font.pixelSize: 12
                }
            }
        }
        ShellTextButton {
            id: searchButton
            objectName: "tessory.workspace.music.search-button"
            visible: detail.state.canSearch === true
            label: (detail.dashboardModel.values.language, detail.dashboardModel.text("搜索"))
            onActivated: detail.modules.searchMusic(query.text)
        }
        ShellTextButton {
            id: libraryButton
            objectName: "tessory.workspace.music.library-button"
            visible: detail.state.hasLibrary === true
            label: (detail.dashboardModel.values.language, detail.dashboardModel.text("资料库"))
            onActivated: {
                query.text = ""
                detail.modules.browseMusicLibrary()
            }
        }
        ShellTextButton {
            id: recommendationsButton
            objectName: "tessory.workspace.music.recommendations-button"
            visible: detail.state.hasRecommendations === true
            label: (detail.dashboardModel.values.language, detail.dashboardModel.text("推荐"))
            onActivated: detail.modules.showMusicRecommendations()
        }
    }
    ListView {
        id: songs
        objectName: "tessory.workspace.music.songs"
        visible: detail.browsing
        width: detail.width
        // The room the card leaves below and above the other rows, never
        // less than two rows: the now-playing line and its controls stay
        // whole under it; only a card lower than that scrolls its body.
        height: detail.heights.list
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        model: detail.listed
        delegate: Item {
            id: song
            required property var modelData
            required property int index
            objectName: "tessory.workspace.music.song." + index
            width: songs.width
            height: 50
            enabled: !detail.busy
            opacity: enabled ? 1 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: (modelData.title || "") + (modelData.artist ? " · " + modelData.artist : "")
            Accessible.onPressAction: detail.modules.playMusicSong(modelData.id)
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "white"
                opacity: rowMouse.pressed ? 0.16 : rowMouse.containsMouse ? 0.1 : 0.04
            }
            Rectangle {
                id: cover
                x: 6
                width: 38
                height: 38
                anchors.verticalCenter: parent.verticalCenter
                radius: 9
                color: "#0fffffff"
                clip: true
                Image {
                    id: coverImage
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: (song.modelData.artwork || "").startsWith("file:") ? song.modelData.artwork : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 76
                    sourceSize.height: 76
                }
                ShellIcon {
                    objectName: "tessory.workspace.music.song-placeholder"
                    anchors.centerIn: parent
                    visible: coverImage.status !== Image.Ready
                    role: "music"
                    width: 28
                    height: 28
                    // The music pink, kept at 3:1 on the cover's plate over the row
                    // at its lightest (the card's pointer light, the row pressed).
                    color: panelModel.icons ? (panelModel.icons.revision, panelModel.icons.legibleInk("#ff375f", "#5e5e5e"))
                                            : "#ff375f"
                    preserveForeground: true
                    Accessible.ignored: true
                }
            }
            Column {
                x: cover.x + cover.width + 10
                width: Math.max(song.width - x - 30, 1)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: song.modelData.title || ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: song.modelData.artist || ""
                    textFormat: Text.PlainText
                    color: "#99ffffff"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
            ShellIcon {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                role: "play"
                width: 14
                height: 14
                color: "#ff375f"
                preserveForeground: true
                Accessible.ignored: true
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: detail.modules.playMusicSong(song.modelData.id)
            }
        }
        footer: Column {
            width: songs.width
            topPadding: 6
            ShellTextButton {
                objectName: "tessory.workspace.music.load-more"
                visible: !detail.showsRecommendations && detail.state.canLoadMore === true
                enabled: !detail.state.state || detail.state.state["case"] !== "loading"
                label: (detail.dashboardModel.values.language, detail.dashboardModel.text("加载更多"))
                onActivated: detail.modules.loadMoreMusic()
            }
            WrappedText {
                objectName: "tessory.workspace.music.empty"
                textFormat: Text.PlainText
                visible: !detail.showsRecommendations && (detail.state.songs || []).length === 0
                         && detail.state.state !== undefined && detail.state.state["case"] === "ready"
                width: songs.width
                padding: 8
                plainText: (detail.dashboardModel.values.language, detail.dashboardModel.text("暂无曲目，请读取资料库或更换搜索词。"))
                color: "#99ffffff"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
        // Where the tracks run past the list's edge: drawn on the list
        // itself, not on the rows it scrolls.
        ScrollCue {
            parent: songs
            x: 0
            y: 0
            flickable: songs
        }
    }
    // What plays on one line, its playing time at the far side, clear of
    // the card's scroll bar.
    Item {
        objectName: "tessory.workspace.music.status"
        visible: detail.state.connected === true
        width: detail.width - 8
        height: Math.max(nowPlaying.implicitHeight, time.implicitHeight)
        Text {
            id: nowPlaying
            width: Math.min(implicitWidth, parent.width - time.width - 8)
            text: detail.state.hasCurrentEntry === true ? (detail.state.title || "")
                                                        : (detail.dashboardModel.values.language, detail.dashboardModel.text("尚未播放"))
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 11
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            id: time
            objectName: "tessory.workspace.music.status-elapsed"
            anchors.right: parent.right
            text: detail.dashboardModel.elapsed(detail.state.seconds || 0)
            color: "#99ffffff"
            font.pixelSize: 11
            font.family: "monospace"
        }
    }
    // Previous, play or pause and next, 24 apart in the middle, in pink;
    // which may be used now is the model's rule.
    Row {
        objectName: "tessory.workspace.music.controls"
        visible: detail.state.connected === true
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 24
        readonly property var transport: detail.state.transport || ({})
        MusicControl {
            objectName: "tessory.workspace.music.previous"
            role: "skip-back"
            symbolSize: 14
            feedback: 15
            name: (detail.dashboardModel.values.language, detail.dashboardModel.text("上一首"))
            enabled: parent.transport.previous === true
            onActivated: detail.modules.skipMusic(false)
        }
        MusicControl {
            objectName: "tessory.workspace.music.playback"
            role: parent.transport.showsPause === true ? "circle-pause" : "circle-play"
            symbolSize: 30
            feedback: 30
            name: (detail.dashboardModel.values.language, detail.dashboardModel.text(parent.transport.showsPause === true ? "暂停" : "播放"))
            enabled: parent.transport.playback === true
            onActivated: detail.modules.toggleMusic()
        }
        MusicControl {
            objectName: "tessory.workspace.music.next"
            role: "skip-forward"
            symbolSize: 14
            feedback: 15
            name: (detail.dashboardModel.values.language, detail.dashboardModel.text("下一首"))
            enabled: parent.transport.next === true
            onActivated: detail.modules.skipMusic(true)
        }
    }
    Column {
        visible: detail.state.connected === true && detail.showsRecommendations
        spacing: 4
        Text {
            id: recommendationTitle
            textFormat: Text.PlainText
            objectName: "tessory.workspace.music.detail-recommendation-title"
            text: detail.state.recommendationTitle || ""
            color: "#99ffffff"
            font.pixelSize: 11
            // Its help says why no song is recommended, while that is so.
            readonly property string help: detail.state.recommendationHelp || ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: help
            HoverHandler { id: recommendationHover }
            HelpTip {
                target: recommendationTitle
                text: recommendationTitle.help
                shown: recommendationHover.hovered
            }
        }
        Text {
            visible: detail.state.suggested === true
            width: detail.width
            text: (detail.state.title || "") + (detail.state.artist ? " · " + detail.state.artist : "")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
    // The notice of the list shown: its state's text, or a small turning
    // arc while it loads.
    WrappedText {
        objectName: "tessory.workspace.music.notice"
        textFormat: Text.PlainText
        width: detail.width
        visible: text.length > 0
        plainText: detail.state.notice ? (detail.state.notice.text || "") : ""
        color: "#99ffffff"
        font.pixelSize: 11
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    Loader {
        objectName: "tessory.workspace.music.notice-loading"
        active: detail.state.notice !== undefined && detail.state.notice["case"] === "loading"
        visible: active
        sourceComponent: BusyIndicatorDot {}
    }

    // One transport button: its symbol in pink, a pink circle of its
    // feedback size under the pointer and while pressed.
    component MusicControl: Item {
        id: control
        property string role
        property real symbolSize: 14
        property real feedback: 15
        property string name
        signal activated()

        implicitWidth: Math.max(symbolSize, feedback) + 8
        implicitHeight: implicitWidth
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: if (control.enabled) control.activated()

        Rectangle {
            anchors.centerIn: parent
            width: control.feedback
            height: control.feedback
            radius: width / 2
            color: "#ff375f"
            opacity: mouse.pressed ? 0.3 : mouse.containsMouse ? 0.18 : 0
        }
        ShellIcon {
            objectName: "transportSymbol"
            anchors.centerIn: parent
            width: control.symbolSize
            height: control.symbolSize
            role: control.role
            // Off, the symbol turns grey rather than faint: it is the
            // control's only sign and still reads on the card.
            color: control.enabled ? "#ff375f" : "#98989d"
            preserveForeground: true
            interactive: true
            enabled: control.enabled
            buttonHovered: mouse.containsMouse
            buttonPressed: mouse.pressed
            Accessible.ignored: true
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: control.activated()
        }
    }
}
