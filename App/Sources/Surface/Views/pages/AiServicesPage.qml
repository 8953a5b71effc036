// The AI services page: the daily news settings, while the digest exists;
// otherwise a line that says they are unavailable.
import QtQuick
import ".."
import "../news"

Item {
    id: page
    objectName: "tessory.settings.ai-services"
    readonly property bool available: Object.keys(panelModel.news.settings).length > 0
    implicitWidth: 640
    implicitHeight: loader.item ? loader.item.implicitHeight : empty.implicitHeight
    Loader {
        id: loader
        width: page.width
        active: page.available
        sourceComponent: WorkspaceDailyNewsSettings { width: page.width }
    }
    WrappedText {
        id: empty
        objectName: "tessory.settings.ai-services.empty"
        visible: !page.available
        width: page.width
        plainText: panelModel.ai.texts.newsUnavailable
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#8e8e93"
        font.pixelSize: 13
    }
}
