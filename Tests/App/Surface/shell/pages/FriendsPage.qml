// A stand-in page that the page frame must load by its name.
import QtQuick

Rectangle {
    objectName: "stand-in friends page"
    color: "#3050a0"
    implicitWidth: 300.4
    implicitHeight: 200
}
