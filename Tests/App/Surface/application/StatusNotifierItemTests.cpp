// The status item against a stand-in tray on a private session bus (a real
// dbus-daemon): it registers with a watcher that is there, and with one that
// appears later or comes back; a host reads its properties and its icon in
// the item's pixel order, reads a menu whose layout is the menu model's
// items, is told when the layout and the icon change, and its clicks reach
// the application only for enabled items with an action.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "Surface/application/StatusNotifierItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace tessory::app {
namespace {

using namespace tessory::testing::application;
using product::ProductLanguage;

// Records every registration it is sent and accepts it.
class StandInWatcher final : public QDBusVirtualObject {
public:
    QStringList registered;
    QStringList senders;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("RegisterStatusNotifierItem")) return false;
        registered.push_back(message.arguments().value(0).toString());
        senders.push_back(message.service());
        connection.send(message.createReply());
        return true;
    }
};

// Counts the signals a host would follow.
class SignalCounter final : public QObject {
    Q_OBJECT

public:
    int newIcon = 0;
    int newToolTip = 0;
    QList<uint> layoutRevisions;

public slots:
    void iconChanged() { ++newIcon; }
    void toolTipChanged() { ++newToolTip; }
    void layoutUpdated(uint revision, int parent) {
        if (parent == 0) layoutRevisions.push_back(revision);
    }
};

bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        // A bound for a broken bus only; every step answers in milliseconds.
        if (elapsed.elapsed() > 10'000) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The menu's nodes as the host reads them: "id label [off] [sep] [sub] (tip)",
// one per line, depth first.
std::string describe(const DBusMenuLayoutItem& item) {
    std::string text;
    const auto& p = item.properties;
    if (item.id != 0) {
        text += std::to_string(item.id) + " " + p.value("label").toString().toStdString();
        if (!p.value("enabled", true).toBool()) text += " [off]";
        if (p.value("type").toString() == "separator") text += " [sep]";
        if (p.value("children-display").toString() == "submenu") text += " [sub]";
        if (p.contains("accessible-desc")) text += " (" + p.value("accessible-desc").toString().toStdString() + ")";
        text += "\n";
    }
    for (const auto& child : item.children) text += describe(child);
    return text;
}

// The same, made from the menu model's items in the order they are shown.
std::string describe(const std::vector<StatusMenuItem>& items, int& lastId) {
    std::string text;
    for (const auto& item : items) {
        text += std::to_string(++lastId) + " " + item.title;
        if (!item.isSeparator() && !item.enabled) text += " [off]";
        if (item.isSeparator()) text += " [sep]";
        if (!item.submenu.empty()) text += " [sub]";
        if (!item.toolTip.empty()) text += " (" + item.toolTip + ")";
        text += "\n";
        text += describe(item.submenu, lastId);
    }
    return text;
}

std::string flat(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ';');
    return text;
}

std::string expectedMenu(bool notchVisible) {
    int lastId = 0;
    return flat(describe(StatusMenuModel::items(notchVisible, true, ProductLanguage::english), lastId));
}

// Runs the scenario in a child process (Qt's D-Bus thread never lives in the
// test process, whose death tests fork) and reports one "key=value" per line.
std::string runScenario(const std::string& address) {
    int argc = 1;
    char name[] = "status-item";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::string report;
    const auto say = [&](const std::string& key, const std::string& value) { report += key + "=" + value + "\n"; };
    const auto connect = [&](const QString& name) {
        return QDBusConnection::connectToBus(QString::fromStdString(address), name);
    };
    auto itemBus = connect(QStringLiteral("item"));
    auto hostBus = connect(QStringLiteral("host"));

    std::vector<StatusMenuAction> chosen;
    std::vector<std::string> menuEvents;
    int registrations = 0;
    StatusNotifierItem::Handlers handlers;
    handlers.chosen = [&](StatusMenuAction action) { chosen.push_back(action); };
    handlers.opened = [&] { menuEvents.push_back("opened"); };
    handlers.closed = [&] { menuEvents.push_back("closed"); };
    handlers.aboutToShow = [&] { menuEvents.push_back("about"); };
    handlers.registration = [&](bool accepted) { registrations += accepted ? 1 : 0; };
    StatusNotifierItem item(itemBus, std::move(handlers));
    say("watcher before", item.watcherPresent() ? "1" : "0");
    QImage red(2, 1, QImage::Format_ARGB32);
    red.setPixel(0, 0, qRgba(255, 0, 0, 255));
    red.setPixel(1, 0, qRgba(0, 0, 255, 128));
    item.setIcon({statusIconPixmap(red)});
    item.setToolTip(QStringLiteral("Tessory"));
    item.setMenu(StatusMenuModel::items(true, true, ProductLanguage::english));

    // A watcher that comes after the item.
    StandInWatcher watcher;
    hostBus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher);
    hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    say("registered later", waitUntil([&] { return registrations == 1; }) ? "1" : "0");
    say("registered name", watcher.registered.value(0) == itemBus.baseService() ? "unique name" : "other");
    say("watcher after", item.watcherPresent() ? "1" : "0");

    const auto call = [&](const QString& path, const QString& interface, const QString& member,
                          const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(itemBus.baseService(), path, interface, member);
        message.setArguments(arguments);
        return hostBus.call(message, QDBus::BlockWithGui, 5'000);
    };
    const auto property = [&](const QString& path, const QString& interface, const QString& name) {
        const auto reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    for (const char* key : {"Id", "Category", "Status", "Title"}) {
        say(key, property(itemPath, itemInterface, key).toString().toStdString());
    }
    say("ItemIsMenu", property(itemPath, itemInterface, "ItemIsMenu").toBool() ? "1" : "0");
    say("Menu", property(itemPath, itemInterface, "Menu").value<QDBusObjectPath>().path().toStdString());
    const auto icon = qdbus_cast<StatusIconPixmaps>(property(itemPath, itemInterface, "IconPixmap").value<QDBusArgument>());
    say("IconPixmap", icon.size() == 1 ? std::to_string(icon[0].width) + "x" + std::to_string(icon[0].height) + " " +
                                             icon[0].pixels.toHex().toStdString()
                                       : "none");
    const auto tip = qdbus_cast<StatusToolTip>(property(itemPath, itemInterface, "ToolTip").value<QDBusArgument>());
    say("ToolTip", tip.title.toStdString());

    SignalCounter counter;
    hostBus.connect(itemBus.baseService(), itemPath, itemInterface, "NewIcon", &counter, SLOT(iconChanged()));
    hostBus.connect(itemBus.baseService(), itemPath, itemInterface, "NewToolTip", &counter, SLOT(toolTipChanged()));
    const QString menuPath = QStringLiteral("/MenuBar");
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    hostBus.connect(itemBus.baseService(), menuPath, menuInterface, "LayoutUpdated", &counter,
                    SLOT(layoutUpdated(uint, int)));
    say("Version", std::to_string(property(menuPath, menuInterface, "Version").toUInt()));

    const auto layout = [&] {
        const auto reply = call(menuPath, menuInterface, "GetLayout", {0, -1, QStringList()});
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>());
        return std::pair{reply.arguments().value(0).toUInt(), flat(describe(root))};
    };
    const auto [firstRevision, shown] = layout();
    say("menu shown", shown);
    const auto oneLevel = call(menuPath, menuInterface, "GetLayout", {0, 0, QStringList()});
    say("depth 0 children",
        std::to_string(qdbus_cast<DBusMenuLayoutItem>(oneLevel.arguments().value(1).value<QDBusArgument>())
                           .children.size()));
    const auto group = call(menuPath, menuInterface, "GetGroupProperties",
                            {QVariant::fromValue(QList<int>{1, 3}), QStringList{"label", "type"}});
    const auto groupItems = qdbus_cast<DBusMenuItemPropertiesList>(group.arguments().value(0).value<QDBusArgument>());
    std::string groupText;
    for (const auto& entry : groupItems) {
        groupText += std::to_string(entry.id) + ":" + entry.properties.value("label").toString().toStdString() +
                     entry.properties.value("type").toString().toStdString() + ";";
    }
    say("group", groupText);

    // Nothing changes: no new layout. The notch hidden: a new one.
    item.setMenu(StatusMenuModel::items(true, true, ProductLanguage::english));
    item.setMenu(StatusMenuModel::items(false, true, ProductLanguage::english));
    say("layout updated", waitUntil([&] { return !counter.layoutRevisions.isEmpty(); })
                              ? std::to_string(counter.layoutRevisions.size()) + " " +
                                    (counter.layoutRevisions[0] > firstRevision ? "newer" : "not newer")
                              : "none");
    const auto [hiddenRevision, hidden] = layout();
    say("hidden menu shown", hidden);
    say("hidden revision", hiddenRevision == counter.layoutRevisions.value(0) ? "announced" : "other");

    // Clicks: a disabled page, a separator, a submenu's parent, an unknown
    // item, then the notch toggle and the confirmed quit inside the submenu.
    const auto event = [&](int id, const char* what) {
        call(menuPath, menuInterface, "Event",
             {id, QString::fromLatin1(what), QVariant::fromValue(QDBusVariant(QString())), 0u});
    };
    event(1, "clicked");
    event(3, "clicked");
    event(12, "clicked");
    event(99, "clicked");
    event(2, "hovered");
    event(0, "opened");
    event(2, "clicked");
    event(13, "clicked");
    event(0, "closed");
    // A host that sends its events as a group: a hover of a known item and
    // an unknown item, answered with the unknown one.
    const auto eventGroup = call(menuPath, menuInterface, "EventGroup",
                                 {QVariant::fromValue(DBusMenuEventList{
                                     DBusMenuEvent{2, QStringLiteral("hovered"), QDBusVariant(QString()), 0},
                                     DBusMenuEvent{98, QStringLiteral("hovered"), QDBusVariant(QString()), 0}})});
    say("event group", eventGroup.type() == QDBusMessage::ReplyMessage
                           ? "unknown " + std::to_string(qdbus_cast<QList<int>>(eventGroup.arguments().value(0)).value(0, -1))
                           : eventGroup.errorMessage().toStdString());
    const auto about = call(menuPath, menuInterface, "AboutToShow", {0});
    say("about to show", about.arguments().value(0).toBool() ? "changed" : "unchanged");
    std::string choices;
    for (const auto action : chosen) choices += std::to_string(static_cast<int>(action)) + ";";
    say("chosen", choices);
    std::string events;
    for (const auto& e : menuEvents) events += e + ";";
    say("menu events", events);

    // The icon and the tool tip announce a change, not a repeat.
    item.setIcon({statusIconPixmap(red)});
    item.setIcon({statusIconPixmap(red.mirrored(true, false))});
    item.setToolTip(QStringLiteral("Tessory"));
    say("new icon", waitUntil([&] { return counter.newIcon > 0; }) ? std::to_string(counter.newIcon) : "0");
    say("new tool tip", std::to_string(counter.newToolTip));

    // The tray restarts: its watcher leaves and a new one takes the name.
    hostBus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    hostBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    auto secondBus = connect(QStringLiteral("second-host"));
    StandInWatcher second;
    secondBus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &second);
    secondBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    say("registered again", waitUntil([&] { return second.registered.size() == 1; }) &&
                                    second.registered[0] == itemBus.baseService()
                                ? "1"
                                : "0");
    return report;
}

std::map<std::string, std::string> parse(const std::string& report) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < report.size()) {
        const auto end = report.find('\n', start);
        const auto line = report.substr(start, end - start);
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return values;
}

TEST(StatusNotifierItemTests, RegistersAndServesItsPropertiesAndMenu) {
    tessory::testing::TemporaryDirectory folder{"tessory-status-item"};
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    const auto [report, status] =
        tessory::testing::application::reportFromChild([&] { return runScenario(bus.address()); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto values = parse(report);
    // The notch toggle, then the confirmed quit: the enabled items with an action.
    const std::string chosen = std::to_string(static_cast<int>(StatusMenuAction::toggleProductNotchVisibility)) + ";" +
                               std::to_string(static_cast<int>(StatusMenuAction::confirmHiddenQuit)) + ";";
    const std::vector<std::pair<std::string, std::string>> expected{
        {"watcher before", "0"},
        {"registered later", "1"},
        {"registered name", "unique name"},
        {"watcher after", "1"},
        {"Id", "tessory"},
        {"Category", "ApplicationStatus"},
        {"Status", "Active"},
        {"Title", "Tessory 菜单"},
        // A left click goes to Activate, which does nothing; the menu is the right click's.
        {"ItemIsMenu", "0"},
        {"Menu", "/MenuBar"},
        // Alpha first: opaque red, then half-transparent blue.
        {"IconPixmap", "2x1 ffff000080" "0000ff"},
        {"ToolTip", "Tessory"},
        {"Version", "3"},
        {"menu shown", expectedMenu(true)},
        {"depth 0 children", "0"},
        {"group", "1:Open main panel;3:separator;"},
        {"layout updated", "1 newer"},
        {"hidden menu shown", expectedMenu(false)},
        {"hidden revision", "announced"},
        {"event group", "unknown 98"},
        {"about to show", "unchanged"},
        {"chosen", chosen},
        {"menu events", "opened;closed;about;"},
        {"new icon", "1"},
        {"new tool tip", "0"},
        {"registered again", "1"},
    };
    for (const auto& [key, value] : expected) {
        const auto found = values.find(key);
        ASSERT_NE(found, values.end()) << key << " was not reported:\n" << report;
        EXPECT_EQ(found->second, value) << key;
    }
}

} // namespace
} // namespace tessory::app

#include "StatusNotifierItemTests.moc"
