/*
 * Puts the status item and its menu on the bus and keeps the desktop's host up to date. Going out,
 * a setter drops an unchanged value, stores a changed one and emits a signal, after which the host
 * reads the new state back through the bus objects, whose menu methods answer from the stored
 * layout and revision. Coming in, Event and EventGroup lead to StatusNotifierItem::event, which
 * decides whether a handler is called. The stream operators fix the wire form of each type, and
 * the constructor registers them before it exports the objects. Without a bus connection the
 * setters still store their values but signal nothing.
 */
#include "Surface/application/StatusNotifierItem.hpp"

#include "Surface/application/StatusNotifierObjects.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include <limits>

namespace tessory::app {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// The depth counts levels below the node: 0 gives the node alone, 1 adds its direct children. A
// submenu cut off by the depth has an empty child list but still carries children-display, unless
// `names` leaves it out, so the host can ask for the rest.
DBusMenuLayoutItem layoutOf(const StatusMenuNode& node, int depth, const QStringList& names) {
    DBusMenuLayoutItem item{node.id, dbusMenuProperties(node, names), {}};
    if (depth == 0) return item;
    for (const auto& child : node.children) item.children.push_back(layoutOf(child, depth - 1, names));
    return item;
}

} // namespace

StatusIconPixmap statusIconPixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusIconPixmap pixmap{argb.width(), argb.height(), {}};
    // Four bytes a pixel, so 22 by 22 takes 1936 bytes. The cast comes first to make the whole
    // product qsizetype, where int could overflow. A null image gives 0 by 0 and no bytes.
    pixmap.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // Reading each pixel as one number and writing it big-endian gives the same bytes on any
        // machine: 0x80FF0000, a half transparent red, becomes 80 FF 00 00.
        for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(line[x], out);
    }
    return pixmap;
}

// Travels as (iiay). The order of the fields is the wire format, so the reader below has to follow
// it exactly; the same holds for each pair of operators here.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusIconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusIconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Travels as (sa(iiay)ss), the icon list going through the pixmap operator above.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// Travels as (ia{sv}av). A D-Bus signature cannot refer to itself, so children are sent as
// variants and each one repeats this structure inside.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is stated up front so that a leaf's empty array still has its signature.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const auto& child : item.children) argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The target may already hold children, and the loop below only appends.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A structure inside a variant arrives as a QDBusArgument still to be read; the cast runs
        // this same operator on it, one level down for each generation of children.
        item.children.push_back(qdbus_cast<DBusMenuLayoutItem>(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

// Every field has to be read in turn: data is needed here even though Event makes no use of it,
// because timestamp follows it.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// The local static runs the registration on the first call only, so each new item can call this.
void registerStatusNotifierTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusIconPixmap>();
        qDBusRegisterMetaType<StatusIconPixmaps>();
        qDBusRegisterMetaType<StatusToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<int>>();
        // The menu object's slots name the lists by their alias, and the
        // bus looks a slot's argument types up by the names moc recorded: an
        // alias not known by name leaves the slot off the interface.
        qRegisterMetaType<DBusMenuEventList>("tessory::app::DBusMenuEventList");
        qRegisterMetaType<DBusMenuItemPropertiesList>("tessory::app::DBusMenuItemPropertiesList");
        return true;
    }();
    (void)registered;
}

// Works by leaving things out: an enabled plain item yields just its label, a disabled one its
// label and enabled=false. An empty `names` asks for everything.
QVariantMap dbusMenuProperties(const StatusMenuNode& node, const QStringList& names) {
    QVariantMap properties;
    const auto put = [&](const QString& name, QVariant value) {
        if (names.isEmpty() || names.contains(name)) properties.insert(name, std::move(value));
    };
    // Returns at once, so a separator never carries a label or an enabled state.
    if (node.separator) {
        put(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    // The root is the menu itself: only its children are shown.
    if (node.id != 0) put(QStringLiteral("label"), QString::fromStdString(node.label));
    if (!node.enabled) put(QStringLiteral("enabled"), false);
    if (!node.children.empty()) put(QStringLiteral("children-display"), QStringLiteral("submenu"));
    // The menu has no tool tip property of its own; hosts read the
    // accessible description aloud or show it.
    if (!node.toolTip.empty()) put(QStringLiteral("accessible-desc"), QString::fromStdString(node.toolTip));
    return properties;
}

// Types come first, then the objects, then the registration, because a host may read the item as
// soon as the watcher knows it. Without a connection both object pointers stay null, which the
// setters check before they emit.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, Handlers handlers, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handlers_(std::move(handlers)) {
    registerStatusNotifierTypes();
    if (!bus_.isConnected()) return;
    itemObject_ = new StatusNotifierItemObject(*this);
    menuObject_ = new DBusMenuObject(*this);
    bus_.registerObject(kItemPath, itemObject_, QDBusConnection::ExportScriptableContents);
    bus_.registerObject(kMenuPath, menuObject_, QDBusConnection::ExportScriptableContents);
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    // Connected before the check below, so a watcher that appears between the two is not missed;
    // at worst the item registers twice.
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { registerWithWatcher(); });
    if (watcherPresent()) registerWithWatcher();
}

// The connection is a shared handle that can outlive the item, so both paths are withdrawn here.
StatusNotifierItem::~StatusNotifierItem() {
    if (!bus_.isConnected()) return;
    bus_.unregisterObject(kItemPath);
    bus_.unregisterObject(kMenuPath);
}

// Asks the bus and waits for its reply; a failed reply reads as false.
bool StatusNotifierItem::watcherPresent() const {
    if (!bus_.isConnected() || bus_.interface() == nullptr) return false;
    return bus_.interface()->isServiceRegistered(kWatcherService).value();
}

// The call is asynchronous: registered_ stays false until the answer arrives, and the registration
// handler runs later from the event loop, not from within the constructor.
void StatusNotifierItem::registerWithWatcher() {
    registered_ = false;
    auto message = QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                  kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    message << bus_.baseService();
    // Owned by the item, so an answer that comes after the item's destruction reaches nobody.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // Deleted later because this object is still emitting the signal being handled.
        finished->deleteLater();
        registered_ = !finished->isError();
        if (handlers_.registration) handlers_.registration(registered_);
    });
}

// The layout and revision are changed before the signal, since GetLayout reads both. Equal items
// leave the revision alone, which is what aboutToShow() relies on to detect a change.
void StatusNotifierItem::setMenu(const std::vector<StatusMenuItem>& items) {
    StatusMenuLayout layout(items);
    if (layout == layout_) return;
    layout_ = std::move(layout);
    ++revision_;
    // Parent 0 is the root, so the host is told to read the whole menu again.
    if (menuObject_ != nullptr) emit static_cast<DBusMenuObject*>(menuObject_)->LayoutUpdated(revision_, 0);
}

void StatusNotifierItem::setIcon(StatusIconPixmaps icon) {
    if (icon == icon_) return;
    icon_ = std::move(icon);
    // The signal carries no picture; icon_ has to be in place before it is emitted.
    if (itemObject_ != nullptr) emit static_cast<StatusNotifierItemObject*>(itemObject_)->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title) {
    if (title == toolTip_) return;
    toolTip_ = title;
    if (itemObject_ != nullptr) emit static_cast<StatusNotifierItemObject*>(itemObject_)->NewToolTip();
}

// True tells the host to fetch the layout again. If the handler calls setMenu with different
// items, the revision goes from 5 to 6, say, and the answer is true. A handler that refreshes
// later gives false here, and LayoutUpdated announces the change when it comes. Submenus call no
// handler.
bool StatusNotifierItem::aboutToShow(int id) {
    const auto before = revision_;
    if (id == 0 && handlers_.aboutToShow) handlers_.aboutToShow();
    return revision_ != before;
}

// Opened and closed count for the root only; a submenu's are ignored.
void StatusNotifierItem::event(int id, const QString& eventId) {
    if (id == 0 && eventId == QStringLiteral("opened")) {
        if (handlers_.opened) handlers_.opened();
    } else if (id == 0 && eventId == QStringLiteral("closed")) {
        if (handlers_.closed) handlers_.closed();
    } else if (eventId == QStringLiteral("clicked")) {
        const auto* node = layout_.find(id);
        // The number is looked up in the present layout, so a late click on an item since removed
        // finds nothing. An item that opens a submenu is not a choice either.
        if (node == nullptr || !node->enabled || !node->action || !node->children.empty()) return;
        // The handler takes the action by value, so it may call setMenu even though that replaces
        // the layout the node belongs to.
        if (handlers_.chosen) handlers_.chosen(*node->action);
    }
}

// An unknown parent gets the root's layout. The reply carries the revision returned and the layout
// from the reference parameter.
uint DBusMenuObject::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                               DBusMenuLayoutItem& layout) {
    const auto* node = item_.layout().find(parentId);
    if (node == nullptr) node = &item_.layout().root();
    // A negative depth means all levels; the recursion then ends at the leaves.
    layout = layoutOf(*node, recursionDepth < 0 ? std::numeric_limits<int>::max() : recursionDepth, propertyNames);
    return item_.revision();
}

// Unknown numbers are left out without an error, so the list can be shorter than `ids`.
DBusMenuItemPropertiesList DBusMenuObject::GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames) {
    DBusMenuItemPropertiesList list;
    for (const int id : ids) {
        if (const auto* node = item_.layout().find(id)) list.push_back({id, dbusMenuProperties(*node, propertyNames)});
    }
    return list;
}

QDBusVariant DBusMenuObject::GetProperty(int id, const QString& name) {
    // A property at its default, or of no item, reads as an empty text.
    const auto* node = item_.layout().find(id);
    const auto value = node ? dbusMenuProperties(*node, {name}).value(name) : QVariant();
    return QDBusVariant(value.isValid() ? value : QVariant(QString()));
}

void DBusMenuObject::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    (void)data, (void)timestamp;
    item_.event(id, eventId);
}

// Returns only numbers that are not in the menu; a click on a disabled item is known and so not
// reported. Each number is looked up just before its event, because the handler of an earlier one
// may have changed the menu.
QList<int> DBusMenuObject::EventGroup(const DBusMenuEventList& events) {
    QList<int> unknown;
    for (const auto& event : events) {
        if (item_.layout().find(event.id) == nullptr) {
            unknown.push_back(event.id);
        } else {
            item_.event(event.id, event.eventId);
        }
    }
    return unknown;
}

bool DBusMenuObject::AboutToShow(int id) { return item_.aboutToShow(id); }

// For ids 0 and 99 where the root's handler changes the menu and 99 does not exist, the result is
// {0} and idErrors gets 99. Numbers after the root are looked up in the changed menu.
QList<int> DBusMenuObject::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (const int id : ids) {
        if (item_.layout().find(id) == nullptr) {
            idErrors.push_back(id);
        } else if (item_.aboutToShow(id)) {
            updates.push_back(id);
        }
    }
    return updates;
}

} // namespace tessory::app
