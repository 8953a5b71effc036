// The Panel section: the three faders and the disclosure of how they act.
import QtQuick
import ".."

Column {
    id: section
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: parent ? parent.width : 600
    spacing: 12

    Flow {
        width: parent.width
        spacing: section.v.twoColumns ? 12 : 8
        SettingsFader {
            width: section.v.twoColumns ? (section.width - 24) / 3 : section.width
            compact: !section.v.twoColumns
            title: section.tr("面板宽度")
            identifier: "tessory.workspace.width"
            value: section.v.panelWidth
            from: 600; to: 2000
            reading: section.v.panelWidthReading
            onMoved: function(value) { section.settings.setPanelWidth(value) }
            onStepped: function(increase) { section.settings.stepFader("width", increase) }
        }
        SettingsFader {
            width: section.v.twoColumns ? (section.width - 24) / 3 : section.width
            compact: !section.v.twoColumns
            title: section.tr("自动收回延迟")
            identifier: "tessory.settings.hover-exit-delay"
            value: section.v.hoverExitDelay
            from: 0; to: 1
            reading: section.v.hoverExitDelayReading
            onMoved: function(value) { section.settings.setHoverExitDelay(value) }
            onStepped: function(increase) { section.settings.stepFader("delay", increase) }
        }
        SettingsFader {
            width: section.v.twoColumns ? (section.width - 24) / 3 : section.width
            compact: !section.v.twoColumns
            title: section.tr("展开与收回时长")
            identifier: "tessory.settings.motion-duration"
            value: section.v.motionDuration
            from: 0.2; to: 1.5
            reading: section.v.motionDurationReading
            onMoved: function(value) { section.settings.setMotionDuration(value) }
            onStepped: function(increase) { section.settings.stepFader("motion", increase) }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "tessory.settings.panel.help"
        text: section.tr("调节说明")
        color: "white"
        font.pixelSize: 13
        leftPadding: 15
        // The disclosure's chevron, from the icon catalogue.
        ShellIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            role: section.v.panelDetailsExpanded ? "chevron-down" : "chevron-right"
            color: "white"
            preserveForeground: true
            Accessible.ignored: true
        }
        // A disclosure: a button that shows or hides the details below it.
        Accessible.role: Accessible.Button
        Accessible.name: section.tr("调节说明")
        Accessible.checkable: true
        Accessible.checked: section.v.panelDetailsExpanded === true
        Accessible.onPressAction: section.settings.setPanelDetailsExpanded(!section.v.panelDetailsExpanded)
        MouseArea {
            anchors.fill: parent
            onClicked: section.settings.setPanelDetailsExpanded(!section.v.panelDetailsExpanded)
        }
    }
    Column {
        objectName: "tessory.settings.panel.details"
        visible: section.v.panelDetailsExpanded
        spacing: 5
        topPadding: 4
        Repeater {
            model: [section.v.panelWidthDetail, section.tr("数值越小越快；展开和收回共用。"),
                    section.tr("下次展开或收回时生效。"), section.tr("系统要求减少动态效果时始终优先。")]
            delegate: Text { text: modelData; color: "#8e8e93"; font.pixelSize: 11; textFormat: Text.PlainText }
        }
    }
}
