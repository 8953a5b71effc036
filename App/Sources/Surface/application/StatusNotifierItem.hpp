#pragma once
// The status item on the session bus, without a widget library: an
// org.kde.StatusNotifierItem at /StatusNotifierItem and its menu as a
// com.canonical.dbusmenu at /MenuBar, registered with the desktop's
// org.kde.StatusNotifierWatcher under the connection's unique name, and
// registered again whenever a watcher appears later (a panel restarted, a
// tray started after the application).
//
// The item only carries what it is given: the menu's items (a layout change
// is announced with LayoutUpdated and a new revision), the icon (NewIcon)
// and the tool tip (NewToolTip). What a click means, and when it is carried
// out, the application decides through the handlers; a click on a disabled
// item, an unknown item or a separator calls nothing. The item is not
// menu-only (ItemIsMenu false): hosts show its menu on a right click and
// send a left click to Activate, and Activate, SecondaryActivate and
// ContextMenu change nothing, so a left click opens nothing. (A host that
// always opens the menu on a left click still may: that is its choice.)
//
// GUI thread only; the handlers are called on it.

#include "Surface/menu/StatusMenuLayout.hpp"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QDBusServiceWatcher;

namespace tessory::app {

// One picture of the icon: width, height and ARGB32 pixels, each in network
// byte order (alpha first).
struct StatusIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    bool operator==(const StatusIconPixmap&) const = default;
};
using StatusIconPixmaps = QList<StatusIconPixmap>;

// The pixels of `image` in the item's format (any image format is converted).
StatusIconPixmap statusIconPixmap(const QImage& image);

struct StatusToolTip {
    QString iconName;
    StatusIconPixmaps icon;
    QString title;
    QString text;
};

// A node of the menu's layout as the menu interface sends it: its number,
// its properties and its children, each wrapped in a variant.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const StatusIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// Registers the types above with the D-Bus type system (once, idempotent).
void registerStatusNotifierTypes();

// The properties a host reads of one menu node, limited to `names` unless
// that is empty; a property at its default is left out.
QVariantMap dbusMenuProperties(const StatusMenuNode& node, const QStringList& names = {});

class StatusNotifierItem final : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        // The host is about to show the menu: the items may be refreshed now.
        std::function<void()> aboutToShow;
        // The host opened the root menu, and closed it.
        std::function<void()> opened;
        std::function<void()> closed;
        // An enabled item with an action was clicked.
        std::function<void(StatusMenuAction)> chosen;
        // The watcher took the registration (true) or refused it (false).
        std::function<void(bool)> registration;
    };

    StatusNotifierItem(QDBusConnection bus, Handlers handlers, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // True when a watcher is on the bus now; the item registers whenever one is.
    bool watcherPresent() const;
    bool isRegistered() const noexcept { return registered_; }

    void setMenu(const std::vector<StatusMenuItem>& items);
    void setIcon(StatusIconPixmaps icon);
    void setToolTip(const QString& title);

    const StatusMenuLayout& layout() const noexcept { return layout_; }
    uint revision() const noexcept { return revision_; }
    const StatusIconPixmaps& icon() const noexcept { return icon_; }
    const QString& toolTip() const noexcept { return toolTip_; }

private:
    friend class StatusNotifierItemObject;
    friend class DBusMenuObject;

    void registerWithWatcher();
    bool aboutToShow(int id);
    void event(int id, const QString& eventId);

    QDBusConnection bus_;
    Handlers handlers_;
    QObject* itemObject_ = nullptr;
    QObject* menuObject_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    StatusMenuLayout layout_;
    uint revision_ = 1;
    StatusIconPixmaps icon_;
    QString toolTip_;
    bool registered_ = false;
};

} // namespace tessory::app

Q_DECLARE_METATYPE(tessory::app::StatusIconPixmap)
Q_DECLARE_METATYPE(tessory::app::StatusToolTip)
Q_DECLARE_METATYPE(tessory::app::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(tessory::app::DBusMenuItemProperties)
Q_DECLARE_METATYPE(tessory::app::DBusMenuEvent)
