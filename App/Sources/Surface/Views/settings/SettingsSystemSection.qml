// The System section: the general group (language, start at login,
// permissions), the about group (version, update status) and the
// diagnostics group (account repair, export, what the export holds), in
// three, two-over-one or one column by the content width.
import QtQuick
import ".."

Item {
    id: section
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: parent ? parent.width : 600
    // Groups side by side stand 24 apart, a group below another 18 under it:
    // three in a row, the general and about groups over the diagnostics,
    // or one below the other.
    readonly property int columns: v.systemColumns || 1
    readonly property real columnSpacing: v.systemColumnSpacing !== undefined ? v.systemColumnSpacing : 24
    readonly property real rowSpacing: v.systemRowSpacing !== undefined ? v.systemRowSpacing : 18
    readonly property real columnWidth: (width - (columns - 1) * columnSpacing) / columns
    readonly property real firstRowBottom: columns >= 2 ? Math.max(general.height, about.height) : general.height
    implicitHeight: Math.max(general.height, about.y + about.height, diagnostics.y + diagnostics.height)

    Column {
        id: general
        objectName: "tessory.settings.system.general"
        width: section.columnWidth
        spacing: 10
        z: 3
        Text { text: section.tr("通用"); color: "white"; font.pixelSize: 15; font.weight: Font.Bold; textFormat: Text.PlainText }
        SettingsPreferenceRow {
            title: section.tr("界面语言"); z: 4
            SettingsPopUp {
                identifier: "tessory.settings.language"; label: section.tr("界面语言")
                titles: section.v.languageChoices; selectedIndex: section.v.languageIndex
                onChosen: function(index) { section.settings.chooseLanguage(index) }
            }
        }
        Column {
            objectName: "tessory.settings.system.startup"
            spacing: 8
            // The login item may change outside the application: each time
            // the row comes into view it reads it again.
            onVisibleChanged: if (visible) Qt.callLater(section.settings.refreshLaunchAtLogin)
            Component.onCompleted: if (visible) Qt.callLater(section.settings.refreshLaunchAtLogin)
            SettingsSwitch {
                identifier: "tessory.settings.launch-at-login"
                text: section.v.language === "en" ? "Launch at login" : "随开机启动"
                help: section.v.launchAtLoginHelp
                on: section.v.launchAtLoginOn
                enabled: section.v.launchAtLoginEnabled
                onToggled: function(on) { section.settings.setLaunchAtLogin(on) }
            }
            // A small indeterminate indicator while the login item changes.
            Item {
                objectName: "tessory.settings.login-busy"
                visible: section.v.launchAtLoginBusy
                width: 14; height: 14
                Accessible.role: Accessible.Indicator
                Accessible.name: section.v.launchAtLoginBusyLabel
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.color: "#48484a"
                    border.width: 2
                }
                Item {
                    anchors.fill: parent
                    RotationAnimator on rotation {
                        running: section.v.launchAtLoginBusy
                        from: 0; to: 360; duration: 900; loops: Animation.Infinite
                    }
                    Rectangle { x: 5; y: 0; width: 4; height: 4; radius: 2; color: "white" }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.settings.login-notice"
                visible: section.v.launchAtLoginNotice !== ""
                text: section.v.launchAtLoginNotice
                color: "#8e8e93"; font.pixelSize: 11
            }
            SettingsButton {
                identifier: "tessory.settings.login-refresh"
                visible: section.v.launchAtLoginRefresh
                enabled: !section.v.launchAtLoginBusy
                text: section.v.language === "en" ? "Read status again" : "重新读取状态"
                onActivated: section.settings.refreshLaunchAtLogin()
            }
        }
        Column {
            objectName: "tessory.settings.system.permissions"
            spacing: 5
            SettingsButton {
                identifier: "tessory.settings.permissions.open"
                text: section.tr("系统权限")
                onActivated: section.settings.openPage("permissions")
            }
            Text {
                textFormat: Text.PlainText
                visible: section.v.permissionsHint
                text: section.tr("请检查音乐播放器或备忘录文件夹的访问权限。")
                color: "#8e8e93"; font.pixelSize: 11
            }
        }
    }

    Column {
        id: about
        objectName: "tessory.settings.system.about"
        x: section.columns >= 2 ? section.columnWidth + section.columnSpacing : 0
        y: section.columns >= 2 ? 0 : general.height + section.rowSpacing
        width: section.columnWidth
        spacing: 8
        Text { text: section.tr("关于"); color: "white"; font.pixelSize: 15; font.weight: Font.Bold; textFormat: Text.PlainText }
        // The logo beside the name and the version line.
        Row {
            objectName: "tessory.settings.about.identity"
            spacing: 8
            Canvas {
                id: aboutLogo
                objectName: "tessory.settings.about.logo"
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                Accessible.ignored: true
                // A white mark, clipped to a tile with rounded corners of 6:
                // a T laid in five tesserae.
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, width, height, 6, 6)
                    ctx.clip()
                    ctx.fillStyle = Qt.rgba(1, 1, 1, 0.16)
                    ctx.fillRect(0, 0, width, height)
                    ctx.fillStyle = "white"
                    const cells = [[4.5, 5, 0.8], [11, 5, 1], [17.5, 5, 0.8], [11, 11.5, 1], [11, 18, 0.8]]
                    for (const cell of cells) {
                        ctx.globalAlpha = cell[2]
                        ctx.beginPath()
                        ctx.roundedRect(cell[0], cell[1], 6, 6, 1.2, 1.2)
                        ctx.fill()
                    }
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { text: "Tessory"; color: "white"; font.pixelSize: 13; font.weight: Font.Bold }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.settings.version"
                    text: section.v.versionLine; color: "#8e8e93"; font.pixelSize: 11
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.update.offered-version"
            visible: section.v.updateOfferedVersion !== ""
            // The subheadline (11), semibold.
            text: section.v.updateOfferedVersion; color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold
        }
        SettingsButton {
            identifier: "tessory.update.install"
            visible: section.v.updateInstall
            prominent: true
            text: section.tr("更新并重启 Tessory")
            onActivated: section.settings.installUpdate()
        }
        WrappedText {
            textFormat: Text.PlainText
            objectName: "tessory.update.status"
            visible: section.v.updateStatusLine !== ""
            width: parent.width
            wrapMode: Text.Wrap
            plainText: section.v.updateStatusLine; color: "#8e8e93"; font.pixelSize: 11
        }
        // The download's progress, while one runs with a known size.
        Item {
            objectName: "tessory.update.progress"
            readonly property bool shown: section.v.updateProgress !== undefined && section.v.updateProgress !== null
            visible: shown
            width: parent.width
            height: shown ? 6 : 0
            // The share received reaches a screen reader as the bar's value:
            // in words, and as a number out of a total of 1.
            property string accessibleValue: section.v.updateProgressValue || ""
            readonly property real value: Math.max(0, Math.min(1, section.v.updateProgress || 0))
            readonly property real from: 0
            readonly property real to: 1
            Accessible.role: Accessible.ProgressBar
            Accessible.name: section.v.updateProgressLabel || ""
            Rectangle { anchors.fill: parent; radius: 3; color: Qt.rgba(1, 1, 1, 0.15) }
            Rectangle {
                height: parent.height
                width: parent.width * parent.value
                radius: 3
                color: "#0a84ff"
            }
        }
        SettingsButton {
            identifier: "tessory.update.retry"
            visible: section.v.updateRetry
            plateAtRest: false
            text: section.tr("重试重启")
            onActivated: section.settings.retryUpdateRelaunch()
        }
        SettingsButton {
            identifier: "tessory.update.cancel"
            visible: section.v.updateCancel
            plateAtRest: false
            text: section.tr("取消")
            onActivated: section.settings.cancelUpdate()
        }
        SettingsSwitch {
            visible: section.v.updateAutomaticChecksShown
            enabled: section.v.updateAutomaticChecksEnabled
            text: section.tr("自动检查更新")
            on: section.v.updateAutomaticChecks
            onToggled: (value) => section.settings.setAutomaticUpdateChecks(value)
        }
        SettingsButton {
            visible: section.v.updateCheckShown
            enabled: section.v.updateCheckEnabled
            text: section.tr("检查更新")
            onActivated: section.settings.checkForUpdates()
        }
    }

    Column {
        id: diagnostics
        objectName: "tessory.settings.system.diagnostics"
        x: section.columns >= 3 ? 2 * (section.columnWidth + section.columnSpacing) : 0
        y: section.columns >= 3 ? 0
           : section.columns === 2 ? section.firstRowBottom + section.rowSpacing
           : about.y + about.height + section.rowSpacing
        width: section.columns === 2 ? section.width : section.columnWidth
        spacing: 8
        Text { text: section.tr("诊断与修复"); color: "white"; font.pixelSize: 15; font.weight: Font.Bold; textFormat: Text.PlainText }
        // The account repair entry: its button and its status, closer to
        // each other than to the rest of the group.
        Column {
            objectName: "tessory.settings.repair"
            width: parent.width
            spacing: 5
            SettingsButton {
                identifier: "tessory.settings.repair.account"
                text: section.tr("核对账号保护记录")
                enabled: section.v.repairEnabled
                onActivated: section.settings.reviewAccountRecovery()
            }
            // The review's result lines, or the one status line before there is a result.
            Column {
                objectName: section.v.repairStatusIsResult ? "tessory.settings.repair.result" : ""
                visible: section.v.repairStatus.length > 0
                width: parent.width
                spacing: 4
                Repeater {
                    model: section.v.repairStatus
                    delegate: Text { text: modelData; color: "#8e8e93"; font.pixelSize: 11; wrapMode: Text.Wrap; width: parent.width; textFormat: Text.PlainText }
                }
            }
        }
        SettingsButton {
            identifier: "tessory.settings.exportDiagnostics"
            text: section.v.exportTitle
            enabled: section.v.exportEnabled
            onActivated: section.settings.exportDiagnostics()
        }
        SettingsButton {
            identifier: "tessory.settings.exportDiagnostics.cancel"
            visible: section.v.exportCancel
            text: section.tr("取消")
            onActivated: section.settings.cancelDiagnosticExport()
        }
        SettingsButton {
            identifier: "tessory.settings.exportDiagnostics.show"
            visible: section.v.exportShowSaveWindow
            text: section.tr("显示保存窗口")
            onActivated: section.settings.showDiagnosticSaveWindow()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.settings.exportDiagnostics.message"
            visible: section.v.exportMessage !== ""
            text: section.v.exportMessage; color: "#8e8e93"; font.pixelSize: 11
            width: parent.width; wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            visible: section.v.diagnosticsGaps
            text: section.tr("部分诊断未能保存，导出包会注明缺段。"); color: "#8e8e93"; font.pixelSize: 11
            width: parent.width; wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.settings.diagnosticDetails.disclosure"
            text: section.tr("诊断详情")
            color: "white"; font.pixelSize: 13
            leftPadding: 15
            // The disclosure's chevron, from the icon catalogue.
            ShellIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                role: section.v.diagnosticDetailsExpanded ? "chevron-down" : "chevron-right"
                color: "white"
                preserveForeground: true
                Accessible.ignored: true
            }
            // A disclosure: a button that shows or hides the details below it.
            Accessible.role: Accessible.Button
            Accessible.name: section.tr("诊断详情")
            Accessible.checkable: true
            Accessible.checked: section.v.diagnosticDetailsExpanded === true
            Accessible.onPressAction: section.settings.setDiagnosticDetailsExpanded(!section.v.diagnosticDetailsExpanded)
            MouseArea {
                anchors.fill: parent
                onClicked: section.settings.setDiagnosticDetailsExpanded(!section.v.diagnosticDetailsExpanded)
            }
        }
        Column {
            objectName: "tessory.settings.diagnosticDetails"
            visible: section.v.diagnosticDetailsExpanded
            width: parent.width
            spacing: 5
            topPadding: 4
            // Each line wraps within the column instead of running past its edge.
            Repeater {
                model: [section.tr("仅保存近期运行事件，不包含账号资料、聊天或剪贴板内容。"),
                        section.tr("诊断仅保存在本机；导出不会自动发送。"),
                        section.tr("仅结案已有完成证据的账号操作。")]
                delegate: Text {
                    required property string modelData
                    width: parent.width
                    text: modelData; color: "#8e8e93"; font.pixelSize: 11; textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.settings.diagnosticCoverage"
                visible: section.v.diagnosticCoverage !== ""
                width: parent.width; wrapMode: Text.Wrap
                text: section.v.diagnosticCoverage; color: "#8e8e93"; font.pixelSize: 11
            }
        }
    }
}
