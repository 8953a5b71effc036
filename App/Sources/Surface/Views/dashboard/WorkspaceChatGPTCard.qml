// The unified ChatGPT card: the saved accounts and the ChatGPT plugins in
// one card. panelModel.dashboard.chatGPTCard decides, from this card's size,
// which columns show, how wide they are and which buttons they carry; the
// view lays out the accounts (their header and grid), the plugins toggle,
// the plugins column's header and the plugin list, whose selection the
// dashboard keeps.
import QtQuick
import ".."
import "../accounts"
import "../plugins"

Item {
    id: board
    required property var dashboardModel
    // "accounts" or "plugins": the module the card stands for.
    property string module: "accounts"
    // The compact form: the accounts' heading (which expands them) and their
    // short status in place of their header and grid.
    property bool compactAccounts: false
    property url pluginsSource: ""
    // The card drawn around it, as the accounts' grid measures its room in.
    property real cardWidth: 0
    property real cardHeight: 0
    readonly property var cardModel: dashboardModel.chatGPTCard
    readonly property bool pluginsEnabled: (panelModel.workspace.values.enabledModules || []).indexOf("plugins") >= 0
    // Read again whenever the card's state or the dashboard's facts change.
    readonly property var l: (cardModel.state, dashboardModel.values, panelModel.workspace.values, panelModel.accounts.interaction,
                              cardModel.layout(module, pluginsEnabled, width + 24, height + 10))
    readonly property string selected: cardModel.state.selectedChatGPTPluginID || ""
    readonly property var pluginsControl: {
        const controls = panelModel.rail.controls || []
        for (let i = 0; i < controls.length; ++i)
            if (controls[i].identifier === "tessory.workspace.chatgpt-plugins") return controls[i]
        return ({})
    }

    objectName: "tessory.workspace.chatgpt.card"
    // The dashboard cleared (or set) the selection: the list follows.
    onSelectedChanged: if (plugins.item && plugins.item.selected !== selected) plugins.item.selected = selected
    Accessible.role: Accessible.Grouping
    Accessible.name: "ChatGPT"

    Row {
        id: row
        x: 0
        width: board.l.innerWidth
        height: board.l.rowHeight
        spacing: 12

        // The accounts column: their header and grid, with the toggle at
        // the header's end while the plugins are not beside them.
        Item {
            objectName: "tessory.workspace.chatgpt.accounts-column"
            visible: board.l.showsAccountsColumn
            width: board.l.accountsWidth
            height: row.height
            // Made only while the column shows: hidden, the page would hold
            // a second set of the account cards, their identifiers twice.
            // The grid has the column's whole width; the header the room
            // before the toggle.
            Loader {
                active: !board.compactAccounts && board.l.showsAccountsColumn
                width: board.l.accountsWidth
                height: parent.height
                // The card draws the command line's row as its footer.
                sourceComponent: AccountsPage {
                    headerRoom: board.l.headerWidth
                    headerRoomHeight: board.l.bodyHeight
                    headerReservesCLI: false
                    showsCommandLine: false
                    cardWidth: board.cardWidth
                    cardHeight: board.cardHeight
                }
            }
            // The accounts' heading, a button: the module's glyph and title,
            // moving with the pointer as the workspace's buttons do.
            Item {
                id: accountsHeading
                objectName: "tessory.workspace.chatgpt.accounts-heading"
                visible: board.compactAccounts
                width: board.l.headerWidth
                height: 18
                readonly property string text: board.dashboardModel.moduleTitle("accounts")
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: board.dashboardModel.requestExpansion("accounts")
                WorkspaceProfileFeedback {
                    id: headingFeedback
                    hovered: headingArea.containsMouse
                    pressed: headingArea.pressed
                }
                Row {
                    id: headingLabel
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 6
                    scale: headingFeedback.motion.scale
                    transformOrigin: Item.Left
                    transform: Translate { y: headingFeedback.motion.offsetY }
                    WorkspaceModuleGlyph {
                        objectName: "tessory.workspace.chatgpt.accounts-heading.glyph"
                        anchors.verticalCenter: parent.verticalCenter
                        module: "accounts"
                        size: 16
                    }
                    // Beside the plugins toggle the title is drawn smaller,
                    // down to 9, where 12 is too wide (the model's fit for
                    // its measured widths), cut at its end only where even 9 is.
                    Text {
                        id: accountsTitle
                        objectName: "tessory.workspace.chatgpt.accounts-heading.title"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property real room: board.l.headingTitleRoom || 0
                        readonly property var fit: board.cardModel.headingFit(
                            [accountsAtFull.advanceWidth, accountsAtEleven.advanceWidth,
                             accountsAtTen.advanceWidth, accountsAtLeast.advanceWidth], room)
                        readonly property real layoutMinimumPixelSize: 9
                        width: room
                        text: accountsHeading.text
                        color: headingFeedback.white(1)
                        font.pixelSize: fit.pixelSize
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        TextMetrics {
                            id: accountsAtFull
                            font.family: accountsTitle.font.family
                            font.weight: Font.Bold
                            font.pixelSize: 12
                            text: accountsTitle.text
                        }
                        TextMetrics {
                            id: accountsAtEleven
                            font.family: accountsTitle.font.family
                            font.weight: Font.Bold
                            font.pixelSize: 11
                            text: accountsTitle.text
                        }
                        TextMetrics {
                            id: accountsAtTen
                            font.family: accountsTitle.font.family
                            font.weight: Font.Bold
                            font.pixelSize: 10
                            text: accountsTitle.text
                        }
                        TextMetrics {
                            id: accountsAtLeast
                            font.family: accountsTitle.font.family
                            font.weight: Font.Bold
                            font.pixelSize: 9
                            text: accountsTitle.text
                        }
                    }
                }
                MouseArea {
                    id: headingArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: board.dashboardModel.requestExpansion("accounts")
                }
            }
            WrappedText {
                textFormat: Text.PlainText
                objectName: "tessory.workspace.compact-status.accounts"
                visible: board.compactAccounts
                y: 22
                // In the body under the heading: the lines that do not fit
                // its height are cut, the last one shown ending in an ellipsis.
                width: board.l.accountsWidth
                height: board.l.bodyHeight
                plainText: (board.dashboardModel.values, panelModel.files.count, board.dashboardModel.compactAccountsBody())
                color: "#99ffffff"
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
            // The toggle itself carries its rule, so a screen reader hears it
            // off; its help listens beside it and still shows then. No plate:
            // its glyph moves with the pointer as the workspace's buttons do.
            Item {
                id: pluginsToggle
                objectName: "tessory.workspace.chatgpt.plugins"
                readonly property bool available: board.l.pluginsToggleEnabled
                readonly property string help: (board.dashboardModel.values.language, board.dashboardModel.text("ChatGPT 插件"))
                visible: board.l.showsPluginsToggle
                enabled: available
                x: board.l.headerWidth + 4
                width: 20
                height: 18
                Accessible.role: Accessible.Button
                Accessible.name: help
                Accessible.description: help
                Accessible.onPressAction: if (pluginsToggle.enabled) board.cardModel.setShowsChatGPTPlugins(true)
                WorkspaceProfileFeedback {
                    id: toggleFeedback
                    enabled: pluginsToggle.enabled
                    hovered: toggleHover.hovered && pluginsToggle.enabled
                    pressed: toggleMouse.pressed
                }
                Item {
                    anchors.fill: parent
                    opacity: pluginsToggle.enabled ? 1 : 0.45
                    // The ChatGPT plug-in's glyph.
                    ChatGPTPluginGlyph {
                        objectName: "pluginGlyph"
                        anchors.centerIn: parent
                        size: 12
                        scale: toggleFeedback.motion.scale
                        transform: Translate { y: toggleFeedback.motion.offsetY }
                        interactive: true
                        buttonHovered: toggleHover.hovered && pluginsToggle.enabled
                        buttonPressed: toggleMouse.pressed
                    }
                    MouseArea {
                        id: toggleMouse
                        anchors.fill: parent
                        onClicked: board.cardModel.setShowsChatGPTPlugins(true)
                    }
                }
            }
            Item {
                visible: pluginsToggle.visible
                x: pluginsToggle.x
                y: pluginsToggle.y
                width: pluginsToggle.width
                height: pluginsToggle.height
                HoverHandler { id: toggleHover }
                HelpTip {
                    target: pluginsToggle
                    text: pluginsToggle.help
                    shown: toggleHover.hovered
                }
            }
        }

        // The plugins column: back, the plugins heading, the card actions
        // while the plugins are expanded, and the plugin list.
        Column {
            objectName: "tessory.workspace.chatgpt.plugins-column"
            visible: board.l.showsPluginsColumn
            enabled: board.l.pluginsColumnEnabled
            opacity: enabled ? 1 : 0.45
            width: board.l.pluginsWidth
            height: row.height
            spacing: 4
            Item {
                id: pluginsHeader
                width: parent.width
                height: 18
            Row {
                id: headerControls
                height: 18
                spacing: 4
                // Back to the accounts: the chevron alone, moving with the
                // pointer as the workspace's buttons do, on no plate.
                Item {
                    id: backButton
                    objectName: "tessory.workspace.chatgpt.accounts"
                    visible: board.l.showsBackButton
                    width: 18
                    height: 18
                    Accessible.role: Accessible.Button
                    Accessible.name: (board.dashboardModel.values.language, board.dashboardModel.text("返回"))
                    Accessible.onPressAction: if (backButton.enabled) board.cardModel.setShowsChatGPTPlugins(false)
                    WorkspaceProfileFeedback {
                        id: backFeedback
                        enabled: backButton.enabled
                        hovered: backMouse.containsMouse
                        pressed: backMouse.pressed
                    }
                    ShellIcon {
                        objectName: "tessory.workspace.chatgpt.accounts.glyph"
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        scale: backFeedback.motion.scale
                        transform: Translate { y: backFeedback.motion.offsetY }
                        role: "chevron-left"
                        color: backFeedback.white(1)
                        preserveForeground: true
                        interactive: true
                        buttonHovered: backMouse.containsMouse
                        buttonPressed: backMouse.pressed
                    }
                    MouseArea {
                        id: backMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: board.cardModel.setShowsChatGPTPlugins(false)
                    }
                }
                // The plugins' heading (their glyph and title) opens the
                // plugins page, moving with the pointer as the workspace's
                // buttons do; it stays drawn, faint, while it cannot.
                Item {
                    id: pluginsHeading
                    objectName: "tessory.workspace.plugin-open"
                    visible: board.l.showsPluginsHeading
                    enabled: board.pluginsControl.enabled === true
                    opacity: enabled ? 1 : 0.45
                    // The room before the card actions, at least 4 apart.
                    readonly property real room: Math.max(pluginsHeader.width - (board.l.showsBackButton ? 22 : 0)
                                                          - (pluginActions.visible ? pluginActions.width + 4 : 0), 0)
                    width: headingRow.width
                    height: 18
                    Accessible.role: Accessible.Button
                    Accessible.name: board.dashboardModel.moduleTitle("plugins")
                    Accessible.onPressAction: if (enabled) panelModel.rail.activate("tessory.workspace.chatgpt-plugins")
                    WorkspaceProfileFeedback {
                        id: pluginsHeadingFeedback
                        enabled: pluginsHeading.enabled
                        hovered: pluginsHeadingMouse.containsMouse
                        pressed: pluginsHeadingMouse.pressed
                    }
                    Row {
                        id: headingRow
                        height: parent.height
                        spacing: 6
                        scale: pluginsHeadingFeedback.motion.scale
                        transform: Translate { y: pluginsHeadingFeedback.motion.offsetY }
                        WorkspaceModuleGlyph {
                            width: 16
                            y: 1
                            module: "plugins"
                            size: 16
                        }
                        Text {
                            id: pluginsTitle
                            textFormat: Text.PlainText
                            objectName: "tessory.workspace.chatgpt.plugins-title"
                            // The room beside the glyph holds the title on one
                            // line, drawn smaller down to 9 where 12 is too wide
                            // (the model's fit for its measured widths), cut at its
                            // end only where even 9 is.
                            readonly property real room: Math.max(pluginsHeading.room - 22, 0)
                            readonly property var fit: board.cardModel.headingFit(
                                [atFull.advanceWidth, atEleven.advanceWidth, atTen.advanceWidth, atLeast.advanceWidth], room)
                            readonly property real layoutMinimumPixelSize: 9
                            height: 18
                            width: Math.max(Math.min(Math.ceil(implicitWidth) + 1, room), 0)
                            text: board.dashboardModel.moduleTitle("plugins")
                            color: pluginsHeadingFeedback.white(1)
                            font.pixelSize: fit.pixelSize
                            // Semibold would leave the Chinese regular (its face has no such
                            // weight): bold in both scripts.
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            TextMetrics {
                                id: atFull
                                font.family: pluginsTitle.font.family
                                font.weight: Font.Bold
                                font.pixelSize: 12
                                text: pluginsTitle.text
                            }
                            TextMetrics {
                                id: atEleven
                                font.family: pluginsTitle.font.family
                                font.weight: Font.Bold
                                font.pixelSize: 11
                                text: pluginsTitle.text
                            }
                            TextMetrics {
                                id: atTen
                                font.family: pluginsTitle.font.family
                                font.weight: Font.Bold
                                font.pixelSize: 10
                                text: pluginsTitle.text
                            }
                            TextMetrics {
                                id: atLeast
                                font.family: pluginsTitle.font.family
                                font.weight: Font.Bold
                                font.pixelSize: 9
                                text: pluginsTitle.text
                            }
                        }
                    }
                    MouseArea {
                        id: pluginsHeadingMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: panelModel.rail.activate("tessory.workspace.chatgpt-plugins")
                    }
                }
            }
            // The plugins' card actions while the plugins are expanded (their
            // collapse), at the header's trailing end.
            WorkspaceCardActionRow {
                id: pluginActions
                visible: active
                active: board.dashboardModel.values.expandedModule === "plugins"
                module: "plugins"
                title: (board.dashboardModel.values.language, board.dashboardModel.text("ChatGPT 插件"))
                dashboardModel: board.dashboardModel
                x: parent.width - width
                y: (18 - height) / 2
            }
            }
            Loader {
                id: plugins
                width: parent.width
                height: Math.max(parent.height - pluginsHeader.height - 4, 0)
                // By the column's own rule, not its visibility, which an
                // ancestor's takes away: a closed panel keeps the grid it
                // made rather than making it again on the next opening.
                active: board.l.showsPluginsColumn && board.pluginsSource.toString().length > 0
                source: board.pluginsSource
                // The plugins beside the accounts: their logos alone, at the
                // normal presentation, with no way to show all of them. The
                // list's selection lives in the dashboard, so it lasts while
                // the card is drawn again.
                onLoaded: {
                    item.iconsOnly = true
                    item.selected = board.selected
                    item.selectedChanged.connect(() => {
                        if (item.selected !== board.selected) board.cardModel.selectChatGPTPlugin(item.selected)
                    })
                }
            }
        }
    }

    // The footer: the Codex command line's row under the card's row, in
    // every form of the card, at most 380 wide. Made apart from the card, as
    // the accounts and the plugins are: the home makes the card on its first
    // opening, a frame's share at a time.
    Loader {
        x: Math.max((board.l.innerWidth - width) / 2, 0)
        y: board.l.footerY
        width: board.l.footerWidth
        sourceComponent: CodexCLIUpdateRow {
            enabled: board.l.footerEnabled === true
            opacity: enabled ? 1 : 0.45
        }
    }
}
