// Outside text that looks like markup is drawn as written: the views that
// show clipboard items, the home tile's rows, a player's title and artist,
// note titles, news and an offer's detail are shown under a private X server
// with every such text an `<img>` pointing at a local server of the test's
// own, and no request is made for any of them. A text left at the default format,
// shown after them, fetches its image: the engine's network access, which
// records every request it makes, would have made theirs.

#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/clipboard/ClipboardRowsModel.hpp"

#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// Records the path of every request it is sent, and answers 404.
class RequestLog {
public:
    RequestLog() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffered_[socket] += socket->readAll();
                    const QByteArray& head = buffered_[socket];
                    if (!head.contains("\r\n")) return;
                    const auto parts = head.left(head.indexOf("\r\n")).split(' ');
                    paths.insert(parts.size() > 1 ? parts[1].toStdString() : head.toStdString());
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    std::set<std::string> paths;

private:
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffered_;
};

// Records the path of every request the engine's network access makes, as
// it is made (on the image reader's thread): what the views asked for is
// known without waiting for it to reach the server.
class RequestsMade {
public:
    void add(const std::string& path) {
        const std::lock_guard lock(mutex_);
        paths_.insert(path);
    }
    std::set<std::string> paths() const {
        const std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

class RecordingAccess : public QNetworkAccessManager {
public:
    RecordingAccess(RequestsMade& made, QObject* parent) : QNetworkAccessManager(parent), made_(made) {}

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override {
        made_.add(request.url().path().toStdString());
        return QNetworkAccessManager::createRequest(operation, request, data);
    }

private:
    RequestsMade& made_;
};

class RecordingAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit RecordingAccessFactory(RequestsMade& made) : made_(made) {}
    QNetworkAccessManager* create(QObject* parent) override { return new RecordingAccess(made_, parent); }

private:
    RequestsMade& made_;
};

// The places the stand-in models name, each shown by one text of the views
// (a row's favourite action is the clipboard page's menu's, not the row's).
constexpr std::size_t kPlaces = 25;

// The image tags that texts below `item` hold, by the place they name.
void collectImageTags(QQuickItem* item, std::set<std::string>& places) {
    if (item->metaObject()->indexOfProperty("text") >= 0) {
        const auto text = item->property("text").toString().toStdString();
        for (auto at = text.find("/place-"); at != std::string::npos; at = text.find("/place-", at + 1)) {
            places.insert(text.substr(at, text.find('.', at) - at));
        }
    }
    for (auto* child : item->childItems()) collectImageTags(child, places);
}

int driveTheViews(const std::filesystem::path& folder) {
    // Made first, so that it names the teardown while everything below goes.
    tessory::testing::ChildStep teardown;
    const tessory::testing::ChildGuiApplication application("view-plain-text");
    RequestLog log;
    expect(log.port() != 0, "the local server listens");
    const std::string origin = "http://127.0.0.1:" + std::to_string(log.port());

    // Every outside text of the stand-in models is an image tag naming its place.
    RequestsMade made;
    RecordingAccessFactory access(made);
    QQuickView view;
    view.engine()->setNetworkAccessManagerFactory(&access);
    QQmlComponent fakePanel(view.engine());
    const auto page = folder / "Views.qml";
    std::ofstream(page)
        << "import QtQuick\n"
           "import \"qrc:/tessory/Views/clipboard\"\n"
           "import \"qrc:/tessory/Views/dashboard\"\n"
           "import \"qrc:/tessory/Views/notes\"\n"
           "import \"qrc:/tessory/Views/news\"\n"
           "import \"qrc:/tessory/Views/ai\"\n"
           "Column {\n"
           "    property bool control: false\n"
           "    property bool secondControl: false\n"
           "    function img(place) { return '<img src=\"" << origin << "/place-' + place + '.png\" width=\"8\" height=\"8\">' }\n"
           "    ClipboardRow { width: 400; entry: ({ objectName: 'row', id: '1', text: img('clipboard-row'),\n"
           "        time: img('clipboard-time') }) }\n"
           "    WorkspaceClipboardTile { width: 400; dashboardModel: QtObject {} }\n"
           "    WorkspaceMusicRow { width: 400; dashboardModel: QtObject { property var values: ({ language: 'en' })\n"
           "        function text(source) { return source }\n"
           "        function elapsed(seconds) { return '' }\n"
           "        function musicBodyLayout(width, height) { return { artworkSide: 60, columnWidth: 330,\n"
           "            controlsInOneRow: true, playSize: 42, skipSymbol: 23.1, skipFeedback: 25.2 } } } }\n"
           "    NotesRow { width: 400; modelData: ({ title: img('note-title'), badge: img('note-badge'),\n"
           "        opens: true, selected: false }) }\n"
           "    WorkspaceDailyNewsView { width: 520; height: 220 }\n"
           "    OfferDetail { width: 520; height: 600; ai: QtObject {\n"
           "        property var detail: ({ present: true, id: 'x', title: img('offer-title'), status: img('offer-status'),\n"
           "            followLabel: 'Follow', following: false, fields: [{ label: img('offer-label'), text: img('offer-field') }],\n"
           "            stepsHeading: 'Steps', steps: [img('offer-step')], links: [{ identifier: 'l', label: img('offer-link'),\n"
           "            url: 'https://example.invalid/' }], verified: img('offer-verified'), claimVisible: true,\n"
           "            claimed: false, claimLabel: 'Claimed', note: img('offer-note') })\n"
           "        function toggleFollow(id) {}\n"
           "        function openLink(url) {}\n"
           "        function setClaimed(id, on) {}\n"
           "    } }\n"
           // Drawn last, at the default format: its image is fetched.
           "    Text { visible: parent.control; text: parent.control ? img('control') : '' }\n"
           "    Text { visible: parent.secondControl; text: parent.secondControl ? img('control-2') : '' }\n"
           "}\n";
    fakePanel.setData(QByteArray::fromStdString(
                          "import QtQml\n"
                          "QtObject {\n"
                          "    property QtObject homeRows: null\n"
                          "    function img(place) { return '<img src=\"" + origin +
                          "/place-' + place + '.png\" width=\"8\" height=\"8\">' }\n"
                          "    property var clipboard: ({ controlsBusy: false, rows: [],\n"
                          "        homeRowList: homeRows,\n"
                          "        home: { rows: [{ id: '1', text: img('home-tile'), color: 'gray', contentIdentifier: 'c',\n"
                          "            copyIdentifier: 'k', savedTime: '' }], emptyStateText: '', rowsEnabled: true,\n"
                          "            copyHint: '', copyLabel: '', scrollItem: '' },\n"
                          "        text: function(source) { return source },\n"
                          "        copyHome: function(id) {}, rememberHomeScrollItem: function(id) {},\n"
                          "        homeEmptyStatePlace: function(width, w, h) { return Qt.rect(0, 0, w + 20, h + 20) },\n"
                          "        copy: function(id) {}, rowKey: function() { return false },\n"
                          "        toggleFavorite: function(id) {}, deleteItem: function(id) {} })\n"
                          "    property var nativeModules: ({ music: { connected: true, busy: false, hasCurrentEntry: true,\n"
                          "        title: img('music-title'), artist: img('music-artist'), isPlaying: false } })\n"
                          "    property var news: ({ openArticle: function(url) {}, card: { title: img('news-header'),\n"
                          "        hasEdition: true, updatedAt: img('news-updated'), updatedAccessibilityLabel: '',\n"
                          "        hasFeatured: true, featured: { symbol: 'sparkle', title: img('news-title'),\n"
                          "            summary: img('news-summary'), sourceLine: img('news-source'), url: 'a' },\n"
                          "        others: [{ title: img('news-other-title'), summary: img('news-other-summary'),\n"
                          "            sourceLine: img('news-other-source'), url: 'b' }],\n"
                          "        hint: img('news-hint'), statusLine: img('news-status') } })\n"
                          "}\n"),
                      QUrl());
    std::unique_ptr<QObject> panel(fakePanel.create());
    expect(panel != nullptr, "the stand-in panel model is made: " + fakePanel.errorString().toStdString());
    if (!panel) return tessory::testing::xvfbChildFailures();
    // The home tile lists the rows of a list model, as the clipboard model gives them.
    ClipboardRowsModel homeRows;
    homeRows.publish(QVariantList{QVariantMap{
        {QStringLiteral("id"), QStringLiteral("1")},
        {QStringLiteral("text"), QString::fromStdString("<img src=\"" + origin + "/place-home-tile.png\" width=\"8\" height=\"8\">")},
        {QStringLiteral("color"), QStringLiteral("gray")},
        {QStringLiteral("contentIdentifier"), QStringLiteral("c")},
        {QStringLiteral("copyIdentifier"), QStringLiteral("k")},
        {QStringLiteral("savedTime"), QString()}}});
    panel->setProperty("homeRows", QVariant::fromValue<QObject*>(&homeRows));
    tessory::testing::showPage(view, panel.get(), QUrl::fromLocalFile(QString::fromStdString(page.string())), 560,
                               1200);
    auto* root = view.rootObject();
    expect(root != nullptr, "the views load");
    if (!root) return tessory::testing::xvfbChildFailures();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the views are shown");
    // A few frames drawn with every text in place.
    {
        const tessory::testing::ChildStep drawing("the views' frames to be drawn");
        for (int frame = 0; frame < 5; ++frame) view.grabWindow();
    }
    std::set<std::string> shown;
    collectImageTags(root, shown);
    expect(shown.size() >= kPlaces, "every stand-in text is shown: " + std::to_string(shown.size()) + " of " +
                                        std::to_string(kPlaces));

    root->setProperty("control", true);
    tessory::testing::waitUntil(
        [&] {
            view.grabWindow();
            return made.paths().contains("/place-control.png");
        },
        "a text at the default format fetches its image");
    // The image reader starts what was asked before the control's in the
    // same turn as the control's, or earlier: once a second control's
    // request is made, that turn is over, and anything the views asked for
    // has been asked.
    root->setProperty("secondControl", true);
    tessory::testing::waitUntil(
        [&] {
            view.grabWindow();
            return made.paths().contains("/place-control-2.png");
        },
        "a second text at the default format fetches its image");
    // The server saw the control's request: a view's would have reached it too.
    tessory::testing::waitUntil([&] { return log.paths.contains("/place-control.png"); },
                                "the control's request reaches the local server");
    auto fetched = made.paths();
    fetched.insert(log.paths.begin(), log.paths.end());
    fetched.erase("/place-control.png");
    fetched.erase("/place-control-2.png");
    for (const auto& path : fetched) expect(false, "a view fetched " + path);
    // The views go before the stand-in panel they read.
    teardown.waitFor("the views, their engine and the Qt application to go");
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

TEST(ViewPlainTextXvfbTests, OutsideTextThatLooksLikeMarkupFetchesNothing) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheViews, "tessory-view-plain-text"));
}

} // namespace
} // namespace tessory::app
