// A staged file's picture as the files page shows it, under a virtual X
// server of its own: its thumbnail is asked for only while the panel shows,
// a request under way when the panel hides is given up and asked again on
// the next showing, and a thumbnail once made stays.

#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

int hideAndShowThePicture(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("file-thumbnail");
    const auto picture = folder / "picture.png";
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    expect(image.save(QString::fromStdString(picture.string())), "the picture is written");
    const QString source = QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString();
    const auto file = folder / "Thumbnail.qml";
    tessory::testing::writeViewFile(
        file, "import QtQuick\nimport \"qrc:/tessory/Views/files\"\n"
              "Item {\n"
              "    property bool shown: false\n"
              "    WorkspaceFileThumbnail {\n"
              "        objectName: \"picture\"\n"
              "        isVisible: parent.shown\n"
              "        item: ({ iconSource: \"\", thumbnailSource: \"" +
                  source.toStdString() +
                  "\" })\n"
              "    }\n"
              "}\n");
    QObject panelModel;
    QQuickView view;
    tessory::testing::showPage(view, &panelModel, QUrl::fromLocalFile(QString::fromStdString(file.string())), 100, 100);
    QObject* root = view.rootObject();
    QQuickItem* thumbnail = findItem(view.rootObject(), "tessory.workspace.files.thumbnail");
    expect(thumbnail != nullptr, "the thumbnail's image");
    if (!thumbnail) return tessory::testing::xvfbChildFailures();
    const auto asking = [&] { return thumbnail->property("source").toUrl().toString(); };
    expect(asking().isEmpty(), "nothing is asked for while the panel is hidden");

    // Shown, then hidden before the thumbnail is made: the request goes.
    root->setProperty("shown", true);
    expect(asking() == source, "the thumbnail is asked for once the panel shows");
    expect(thumbnail->property("status").toInt() != 1, "the thumbnail is still being made");
    root->setProperty("shown", false);
    expect(asking().isEmpty(), "a request under way is given up when the panel hides");

    // Shown again: asked anew, and once made it stays through a hiding.
    root->setProperty("shown", true);
    expect(asking() == source, "the next showing asks again");
    tessory::testing::waitUntil([&] { return thumbnail->property("status").toInt() == 1; }, "the thumbnail is made");
    root->setProperty("shown", false);
    expect(asking() == source && thumbnail->property("status").toInt() == 1, "a thumbnail once made stays");
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceFileThumbnailXvfbTests, ARequestUnderWayIsGivenUpWhenThePanelHidesAndAMadeThumbnailStays) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(hideAndShowThePicture, "tessory-file-thumbnail", {"Xvfb"}));
}

} // namespace
} // namespace tessory::app
