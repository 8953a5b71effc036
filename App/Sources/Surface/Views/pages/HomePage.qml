// The workspace home: for now its accounts card, until the dashboard's other
// modules arrive; below the camera housing's band.
import QtQuick
import "../accounts"

Item {
    implicitWidth: accounts.implicitWidth
    implicitHeight: accounts.implicitHeight + 30

    AccountsPage {
        id: accounts
        anchors.fill: parent
        anchors.topMargin: 30
    }
}
