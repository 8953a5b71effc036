// The frame of one page: loads the page's component by name when the views
// hold one ("accountOverview" → pages/AccountOverviewPage.qml), otherwise an
// empty frame with the page's title, so nothing pretends to work.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: frame
    property string pageName
    property string language
    readonly property url component: ShellRules.pageComponent(pageName)
    readonly property string title: ShellRules.pageTitle(pageName, language)

    // An account dialog (removal, import, add) takes the place of the body
    // of every page but the home, which shows it in its accounts card.
    readonly property bool accountDialog: pageName !== "home" && (panelModel.accounts.interaction.kind || "") !== ""

    Loader {
        id: loader
        anchors.fill: parent
        visible: !frame.accountDialog
        active: frame.component.toString() !== ""
        source: frame.component
        // The first page comes with the expanded content, while the first
        // morph runs: its type is compiled off the main thread and its items
        // made between the frames. A later page replaces the shown one at once.
        asynchronous: !madeOnce
        property bool madeOnce: false
        // The identity of what was loaded, so a late size of the page just
        // left never counts for the next one.
        property string identity
        onLoaded: {
            madeOnce = true
            identity = panelModel.pageMeasurementIdentity()
            frame.reportSize()
        }
    }
    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onImplicitWidthChanged() { frame.reportSize() }
        function onImplicitHeightChanged() { frame.reportSize() }
    }

    function reportSize() {
        if (loader.item)
            panelModel.recordPageNaturalSize(loader.identity, loader.item.implicitWidth, loader.item.implicitHeight)
    }

    Loader {
        objectName: "accountDialog"
        anchors.fill: parent
        active: frame.accountDialog
        source: "accounts/AccountInteractionContent.qml"
    }

    Item {
        objectName: "emptyPage"
        anchors.fill: parent
        visible: !loader.active && !frame.accountDialog
        Accessible.role: Accessible.Pane
        Accessible.name: frame.title

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.04)
            border.color: Qt.rgba(1, 1, 1, 0.10)
            border.width: 1
        }
        Text {
            textFormat: Text.PlainText
            objectName: "pageTitle"
            anchors.top: parent.top
            anchors.topMargin: 14
            anchors.horizontalCenter: parent.horizontalCenter
            text: frame.title
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
}
