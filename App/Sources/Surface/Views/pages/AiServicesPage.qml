// The AI services page: the daily news digest's settings.
import QtQuick
import "../news"

Item {
    id: page
    objectName: "tessory.settings.ai-services"
    implicitWidth: 640
    implicitHeight: loader.item ? loader.item.implicitHeight + 8 : 0

    Loader {
        id: loader
        y: 4
        width: page.width
        active: panelModel.news.available
        sourceComponent: WorkspaceDailyNewsSettings {}
    }
}
