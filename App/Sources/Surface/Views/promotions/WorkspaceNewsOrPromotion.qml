// One dashboard slot: the daily news digest while the user shows news, else
// the promotion slot, made anew (with empty state) each time it comes back.
import QtQuick
import "../news"

Item {
    id: slot
    objectName: "tessory.workspace.news-or-promotion"
    readonly property bool showsNews: panelModel.news.available && panelModel.news.card.showsNews === true

    Loader {
        anchors.fill: parent
        sourceComponent: slot.showsNews ? newsView : promotionView
    }
    Component { id: newsView; WorkspaceDailyNewsView {} }
    Component { id: promotionView; WorkspacePromotionView {} }
}
