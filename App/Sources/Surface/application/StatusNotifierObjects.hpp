#pragma once
// The two objects the status item exports: thin adaptors that hand every
// call to their StatusNotifierItem. Property and argument names are the
// interfaces' own, since hosts read them by name.
//
// GUI thread only.

#include "Surface/application/StatusNotifierItem.hpp"

#include <QDBusObjectPath>
#include <QObject>

namespace tessory::app {

class StatusNotifierItemObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(tessory::app::StatusIconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(tessory::app::StatusIconPixmaps OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(tessory::app::StatusIconPixmaps AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(tessory::app::StatusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemObject(StatusNotifierItem& item) : QObject(&item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tessory"); }
    // The name a host and its screen reader give the item, never translated.
    QString title() const { return QStringLiteral("Tessory 菜单"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    StatusIconPixmaps iconPixmap() const { return item_.icon(); }
    StatusIconPixmaps noPixmap() const { return {}; }
    StatusToolTip toolTip() const { return {QString(), {}, item_.toolTip(), QString()}; }
    // Not a menu-only item: a host shows the menu on the secondary (right)
    // click and sends the primary one to Activate, which does nothing.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y) { (void)x, (void)y; }
    Q_SCRIPTABLE void SecondaryActivate(int x, int y) { (void)x, (void)y; }
    Q_SCRIPTABLE void ContextMenu(int x, int y) { (void)x, (void)y; }
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation) { (void)delta, (void)orientation; }

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

private:
    StatusNotifierItem& item_;
};

class DBusMenuObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuObject(StatusNotifierItem& item) : QObject(&item), item_(item) {}

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                tessory::app::DBusMenuLayoutItem& layout);
    Q_SCRIPTABLE tessory::app::DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                                             const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const tessory::app::DBusMenuEventList& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    // Every change of the items is a new layout: the host reads it again.
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);

private:
    StatusNotifierItem& item_;
};

} // namespace tessory::app
