// The AI services page: the daily news settings, while the digest exists.
import QtQuick
import "../news"

Item {
    id: page
    objectName: "tessory.settings.ai-services"
    readonly property bool available: Object.keys(panelModel.news.settings).length > 0
    implicitWidth: 640
    implicitHeight: loader.item ? loader.item.implicitHeight : 1
    Loader {
        id: loader
        width: page.width
        active: page.available
        sourceComponent: WorkspaceDailyNewsSettings { width: page.width }
    }
}
