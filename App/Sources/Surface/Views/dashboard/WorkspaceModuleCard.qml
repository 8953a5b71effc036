// One module card: its ground, its title with the action row the model
// decided, and the module's body for the planned presentation. Compact and
// icon cards show only the title; a click on one asks for its expansion.
import QtQuick
import "../accounts"
import "../notes"

Rectangle {
    id: card
    required property string module
    required property string presentation
    required property var dashboardModel
    property url fileSectionSource: ""
    property url pluginsSource: ""
    readonly property string title: dashboardModel.moduleTitle(module)
    readonly property bool reduced: presentation === "compact" || presentation === "icon"
    // A compact accounts card is the unified ChatGPT card's compact form: it
    // draws its own heading, status and plugins toggle.
    readonly property bool compactAccounts: presentation === "compact" && module === "accounts"

    objectName: "tessory.workspace.card." + module
    radius: 18
    color: presentation === "expanded" ? "#33ffffff" : "#1fffffff"
    border.color: "#22ffffff"
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    // The pointer's soft light, in this card's own coordinates.
    Rectangle {
        readonly property var light: card.dashboardModel.values.light
        objectName: "tessory.workspace.light." + card.module
        visible: light !== undefined && light.module === card.module
        x: (visible ? light.x : 0) - width / 2
        y: (visible ? light.y : 0) - height / 2
        width: 180
        height: 180
        radius: 90
        color: "white"
        opacity: 0.07
        Accessible.ignored: true
    }

    Row {
        id: titleRow
        visible: !card.compactAccounts
        x: 12
        y: 10
        width: card.width - 24
        height: 20
        spacing: 8
        Text {
            id: titleText
            textFormat: Text.PlainText
            objectName: "tessory.workspace.title." + card.module
            width: titleRow.width - actions.width - titleRow.spacing
            text: card.title
            color: "white"
            font.pixelSize: card.reduced ? 11 : 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
        WorkspaceCardActionRow {
            id: actions
            visible: !card.reduced
            module: card.module
            title: card.title
            dashboardModel: card.dashboardModel
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // A compact card's short status under its title; the accounts card
    // without one offers to show all.
    Text {
        textFormat: Text.PlainText
        readonly property string status: (card.dashboardModel.values, panelModel.files.count,
                                          card.dashboardModel.compactStatus(card.module))
        // The compact accounts card's status is the unified card's own.
        objectName: card.compactAccounts ? "" : "tessory.workspace.compact-status." + card.module
        visible: card.presentation === "compact" && !card.compactAccounts && text.length > 0
        x: 12
        y: titleRow.y + titleRow.height + 2
        width: card.width - 24
        text: status.length > 0 ? status : card.module === "accounts" ? card.dashboardModel.text("显示全部") : ""
        color: "#99ffffff"
        font.pixelSize: 10
        elide: Text.ElideRight
        maximumLineCount: 2
        wrapMode: Text.Wrap
    }

    MouseArea {
        anchors.fill: parent
        enabled: card.reduced && !card.compactAccounts
        onClicked: card.dashboardModel.requestExpansion(card.module)
    }

    Loader {
        id: body
        objectName: "tessory.workspace.card-body." + card.module
        x: 12
        y: card.compactAccounts ? 5 : titleRow.y + titleRow.height + 8
        width: card.width - 24
        height: Math.max(card.height - y - (card.compactAccounts ? 5 : 10), 0)
        active: !card.reduced || card.compactAccounts
        sourceComponent: {
            switch (card.module) {
            case "music": return card.presentation === "expanded" ? musicDetail : musicBody
            case "weather": return card.presentation === "expanded" ? weatherDetail : weatherBody
            case "user": return userBody
            case "apps": return card.presentation === "expanded" ? appsDetail : appsBody
            case "clipboard": return clipboardBody
            case "notes": return card.presentation === "expanded" ? notesDetail : notesBody
            case "accounts":
                if (card.compactAccounts) return accountsCompact
                // Read again when a dialog opens or closes.
                panelModel.accounts.interaction
                if (card.dashboardModel.accountCardBody() === "dialog") return accountDialog
                // The accepted expansion, whatever presentation its frame kept.
                return card.dashboardModel.values.expandedModule === "accounts" ? accountsInline : accountsBody
            case "files": return slotBody
            case "plugins": return accountsBody
            default: return captionBody
            }
        }
    }

    Component { id: accountsBody; WorkspaceChatGPTCard { dashboardModel: card.dashboardModel; module: card.module; pluginsSource: card.pluginsSource } }
    Component {
        id: accountsCompact
        WorkspaceChatGPTCard {
            dashboardModel: card.dashboardModel
            module: "accounts"
            compactAccounts: true
            pluginsSource: card.pluginsSource
        }
    }
    Component { id: accountsInline; WorkspaceAccountInline { dashboardModel: card.dashboardModel } }
    // The account dialogs are laid out for a page; in a card lower than
    // that they are drawn smaller, whole, so every control stays in reach.
    Component {
        id: accountDialog
        Item {
            id: holder
            readonly property real logicalHeight: Math.max(height, 320)
            readonly property real fit: height / logicalHeight
            AccountInteractionContent {
                width: holder.width / holder.fit
                height: holder.logicalHeight
                scale: holder.fit
                transformOrigin: Item.TopLeft
            }
        }
    }
    Component { id: musicDetail; WorkspaceMusicDetail { dashboardModel: card.dashboardModel } }
    Component { id: weatherDetail; WorkspaceWeatherDetail { dashboardModel: card.dashboardModel } }
    Component { id: notesDetail; NotesModuleView { notes: panelModel.notes } }
    Component { id: userBody; WorkspaceUserCard { dashboardModel: card.dashboardModel } }
    Component { id: musicBody; WorkspaceMusicRow { dashboardModel: card.dashboardModel } }
    Component { id: weatherBody; WorkspaceWeatherBody { dashboardModel: card.dashboardModel } }
    Component { id: appsBody; WorkspaceAppsBody { dashboardModel: card.dashboardModel } }
    Component { id: appsDetail; WorkspaceAppsDetail { dashboardModel: card.dashboardModel } }
    Component { id: clipboardBody; WorkspaceClipboardTile { dashboardModel: card.dashboardModel } }
    Component { id: notesBody; QuickNoteView { notes: panelModel.notes } }
    Component {
        id: slotBody
        Loader {
            source: card.module === "files" ? card.fileSectionSource : card.pluginsSource
        }
    }
    Component {
        id: captionBody
        Text {
            textFormat: Text.PlainText
            text: card.dashboardModel.text("显示全部")
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
}
