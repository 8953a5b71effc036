// The accounts card of the workspace: the pool notice while the account pool
// is off; otherwise the header and one page of six slots, two rows of three,
// each a saved account's card or an empty slot (the first carries the hint).
// The add choice and the import form are the card's dialog, drawn in its
// place (AccountInteractionContent), never over this page.
import QtQuick
import ".."
import "../plugins"

Item {
    id: page

    property var model: panelModel.accounts
    // The expanded accounts card shows this page as its summary; its header
    // then takes the card's whole width in the wide form.
    property bool accountsExpanded: false
    // Each group is converted for the views once per change, not per binding.
    readonly property var header: model.header
    readonly property var form: model.form
    readonly property var pageSlots: model.pageSlots
    // How the grid fills the room under the header (its status line may
    // take a second line) and the grid's own margin of 8: the model gives
    // the scale, the page's columns and rows and the texts' sizes; with too
    // little room for six readable slots the page holds fewer.
    // The command line's row at the card's foot (where this page draws it)
    // and the notice under the grid keep their own room: the grid has what
    // is left, and the home grows for the notice only while it shows.
    readonly property var fit: model.gridFit
    readonly property real scale: fit.scale !== undefined ? fit.scale : 1
    readonly property real footRoom: showsCommandLine ? cliRow.implicitHeight + 8 : 0
    readonly property real noticeRoom: notice.visible ? 6 + notice.implicitHeight : 0
    readonly property real roomWidth: width
    // 8 under the header and 8 under the grid (above the row, where it is drawn).
    readonly property real roomHeight: Math.max(height - header.height - 8 - 8 - (showsCommandLine ? cliRow.implicitHeight : 0)
                                                - noticeRoom, 0)
    // The home's card that holds the page, as drawn (0 where none tells):
    // the model judges the room against the card the home's final layout
    // gives, not the frame this one stands in.
    property real cardWidth: 0
    property real cardHeight: 0
    onRoomWidthChanged: Qt.callLater(reportRoom)
    onRoomHeightChanged: Qt.callLater(reportRoom)
    onNoticeRoomChanged: Qt.callLater(reportRoom)
    onCardWidthChanged: Qt.callLater(reportRoom)
    onCardHeightChanged: Qt.callLater(reportRoom)
    Component.onCompleted: reportRoom()
    function reportRoom() {
        if (page.visible && page.width > 0)
            page.model.setGridRoom(page.roomWidth, page.roomHeight, page.noticeRoom, true, page.cardWidth, page.cardHeight)
    }
    onVisibleChanged: if (visible) Qt.callLater(reportRoom)
    // The header and the command-line row are as wide as one card of the
    // grid below them, which leaves room for the row.
    readonly property real chromeWidth: model.chromeWidth(width, Math.max(height - 30, 0), true)
    // The room the header row has from the page's leading edge: the whole
    // width, unless the host sets a control of its own at the row's end (the
    // unified card's plugins toggle); the grid keeps the page's whole width.
    property real headerRoom: width
    // The size the header measures itself against, as one card of the grid:
    // the room's width and the height of the body under the header (the
    // header's 18 and its gap of 4 taken off), less the command line's row
    // where this page draws it. The home's card gives its own, whose footer
    // holds that row.
    property real headerRoomHeight: Math.max(height - 22, 0)
    property bool headerReservesCLI: showsCommandLine
    // The header's form (narrow under 200 points) as the model decides it.
    readonly property var headerForm: model.headerForm(headerRoom, headerRoomHeight, headerReservesCLI, accountsExpanded)

    objectName: "tessory.account.page"

    // What the page shows only in a state of its own (the pool off, a held
    // operation's review, the add choice, the command line's row where this
    // page draws it) is made while that state holds: the home makes the
    // page on its first opening, where every object made is a frame's time.
    Loader {
        active: !page.header.poolEnabled
        sourceComponent: Column {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: page.header.poolNotice
                color: "#b0b0b0"
                font.pixelSize: 12
            }
            AccountButton {
                objectName: "tessory.account.pool-enable"
                text: page.header.poolEnable
                onClicked: page.model.enablePool()
            }
        }
    }

    AccountsHeader {
        id: header
        objectName: "tessory.account.workspace-header"
        // Its menu opens over the grid below it.
        z: 2
        visible: page.header.poolEnabled
        x: Math.max((page.headerRoom - width) / 2, 0)
        form: page.headerForm
        width: page.headerForm.width !== undefined ? page.headerForm.width : page.headerRoom
    }

    Column {
        id: grid
        objectName: "tessory.account.home-grid"
        // One element holding the cards and empty slots, known by its
        // identifier: a screen reader walks them as one grid.
        Accessible.role: Accessible.Grouping
        visible: page.header.poolEnabled && !page.form.importPresented && !page.header.recoveryReviewPresented
        // The controller times its pool reads by whether the grid is shown:
        // it hears the grid appear, each change of whether it shows, and its end.
        property int activity: -1
        onVisibleChanged: if (activity >= 0) panelModel.accounts.gridShowsChanged(activity, visible)
        Component.onCompleted: if (panelModel) activity = panelModel.accounts.gridAppeared(visible)
        Component.onDestruction: if (activity >= 0) panelModel.accounts.gridDisappeared(activity)
        // In the middle of the room between the header and the command
        // line's row at the card's foot, with the notice under it.
        y: page.blockTop + Math.max(0, (page.blockBottom - page.blockTop - page.blockHeight) / 2)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8 * page.scale

        Repeater {
            model: page.fit.rows || 2
            delegate: Row {
                id: slotRow
                readonly property int first: index * (page.fit.columns || 3)
                // A row whose card shows its menu is drawn over the rows after it.
                z: menuOpen ? 2 : 0
                property bool menuOpen: false
                spacing: 16 * page.scale
                Repeater {
                    model: page.fit.columns || 3
                    delegate: Item {
                        id: slot
                        readonly property var entry: page.pageSlots[slotRow.first + index] || ({})
                        width: 64 * page.scale
                        height: 84 * page.scale
                        z: slotContent.item && slotContent.item.menuOpen === true ? 2 : 0
                        // A slot makes what it shows only: a saved account's
                        // card or the empty plate, not both with one hidden.
                        Loader {
                            id: slotContent
                            sourceComponent: slot.entry.account >= 0 ? accountTile : slot.entry.account < 0 ? emptySlot : null
                        }
                        Component {
                            id: accountTile
                            CompactAccountCard {
                                tileSize: 64 * page.scale
                                fit: page.fit
                                account: slot.entry.card || ({})
                                onMenuOpenChanged: slotRow.menuOpen = menuOpen
                            }
                        }
                        // An empty slot: a recessed plate in the monitor's
                        // outline, so it reads as a place for a card.
                        Component {
                            id: emptySlot
                            Item {
                                y: 20 * page.scale
                                width: 64 * page.scale
                                height: 64 * page.scale
                                // Sunk into the card in the monitor's whole shape,
                                // as large as a tile's monitor.
                                WorkspaceInsetSurface {
                                    objectName: "tessory.account.empty-slot.plate"
                                    anchors.fill: parent
                                    shadowScale: 0.62
                                    shape: (panelModel.accounts.compactMonitor(64 * page.scale) || {}).frame || []
                                }
                                WrappedText {
                                    textFormat: Text.PlainText
                                    objectName: "tessory.account.empty-slot.hint"
                                    // Sized with the grid, never under the readable floor.
                                    readonly property real layoutMinimumPixelSize: page.fit.minimum || 9
                                    anchors.fill: parent
                                    anchors.margins: 4 * page.scale
                                    visible: (slot.entry.hint || "").length > 0
                                    plainText: slot.entry.hint || ""
                                    // Light enough for 3:1 on a lit empty slot.
                                    color: "#98989d"
                                    font.pixelSize: page.fit.hint || 10
                                    font.weight: Font.Medium
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 4
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The grid and its notice stand in the middle of the room under the
    // header, the command line's row at the card's foot (so no room is left
    // bare below the row); a host that draws the row itself turns it off
    // here, and the grid has the whole room.
    property bool showsCommandLine: true
    readonly property real blockTop: header.y + header.height + 8
    readonly property real blockHeight: grid.height + noticeRoom
    readonly property real blockBottom: page.height - footRoom

    Loader {
        id: cliRow
        active: page.showsCommandLine
        // Under the grid and under the pool's notice alike; a held
        // operation's review and the import form take the whole card.
        visible: !page.form.importPresented && !(page.header.poolEnabled && page.header.recoveryReviewPresented)
        y: page.height - implicitHeight
        anchors.horizontalCenter: parent.horizontalCenter
        width: page.chromeWidth
        sourceComponent: CodexCLIUpdateRow {
            objectName: "tessory.account.cli-row"
            // Off, as the accounts above it, while an update installs or the panel may not be left.
            enabled: page.header.contentLocked !== true
            opacity: enabled ? 1 : 0.45
        }
    }

    // The review of a held account operation, in place of the grid.
    Loader {
        active: page.header.poolEnabled && !page.form.importPresented && page.header.recoveryReviewPresented
        anchors.top: header.bottom
        anchors.topMargin: 8
        width: parent.width
        sourceComponent: recovery
    }
    Component {
        id: recovery
        Column {
            objectName: "tessory.account.recovery"
            spacing: 8
            WrappedText {
                textFormat: Text.PlainText
                objectName: "tessory.account.recovery.explanation"
                visible: text.length > 0
                width: parent.width
                plainText: page.header.recoveryExplanation
                color: "#b0b0b0"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            // The way forward: review the held operation with the controller
            // while one is offered, and the last review's result in words.
            // The icon buttons' plain style: no plate until the pointer comes.
            ShellTextButton {
                objectName: "tessory.update.account-recovery.review"
                visible: panelModel.settings.values.accountReviewShown === true
                // Within the accounts' column, which beside the plugins is
                // narrower than the English label.
                width: Math.min(implicitWidth, parent.width)
                wrapsLabel: true
                baseOpacity: 0
                label: (panelModel.settings.values.language, panelModel.settings.text("核对账号保护记录"))
                enabled: panelModel.settings.values.accountReviewEnabled === true
                onActivated: panelModel.settings.reviewAccountRecoveryFromAccounts()
            }
            WrappedText {
                objectName: "tessory.update.account-recovery.note"
                visible: panelModel.settings.values.accountReviewShown === true
                width: parent.width
                plainText: (panelModel.settings.values.language, panelModel.settings.text("仅结案已有完成证据的账号操作。"))
                textFormat: Text.PlainText
                color: "#8e8e93"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            // The failed step and the result in the primary ink; only the
            // diagnostics line under them is secondary.
            Column {
                objectName: "tessory.update.account-recovery.result"
                visible: resultLines.count > 0
                width: parent.width
                spacing: 4
                Repeater {
                    id: resultLines
                    model: panelModel.settings.values.accountReviewResult || []
                    delegate: Text {
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    objectName: "tessory.update.account-recovery.diagnostics"
                    readonly property string line: panelModel.settings.values.accountReviewDiagnostics || ""
                    visible: line.length > 0
                    width: parent.width
                    text: line
                    textFormat: Text.PlainText
                    color: "#8e8e93"
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }
            AccountButton {
                objectName: "tessory.account.recovery.close"
                text: page.header.recoveryCloseLabel
                onClicked: page.model.closeRecoveryReview()
            }
        }
    }

    WrappedText {
        id: notice
        textFormat: Text.PlainText
        objectName: "tessory.account.notice"
        visible: page.header.poolEnabled && text.length > 0 && !page.form.importPresented
        // Under what the card shows, never over the grid's second row.
        anchors.top: grid.visible ? grid.bottom : header.bottom
        anchors.topMargin: 6
        width: parent.width
        plainText: page.header.unreadableNotice || page.header.otherNotice || ""
        color: "#ff9f0a"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
