#pragma once
// A list a view shows as one row per item identified by a key ("id"): the
// account cards of the overview, the rows of the free offers list.
//
// publish() takes the whole new list and changes only what differs: rows
// are inserted and removed only where items come and go, moved where an item
// changes place, and a row whose values changed is announced with
// dataChanged for exactly the roles that differ. A view over it therefore
// keeps each row's items (hover, expansion timers, a drawn face) and its own
// place (a list's scroll position) across refreshes, and re-evaluates only
// the bindings whose value changed; a refresh that changes nothing emits
// nothing.
//
// Each top-level key of a row is one role, named by the key; the keys are
// fixed at construction (a view binds to the role names once). A key a row
// holds that is not among them is not shown and is reported once as a
// warning. Values compare as QVariant does (deeply for maps and lists).
//
// GUI thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace tessory::app {

class KeyedListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // One row's values, one per role in the order of roles().
    struct Row {
        QString id;
        std::vector<QVariant> values;
    };

    // Requires: `roles` holds "id" and no name twice.
    explicit KeyedListModel(const QStringList& roles, QObject* parent = nullptr);

    // Publishes the rows given as maps of role name to value.
    // Returns whether any row was inserted, removed, moved or changed.
    bool publish(const QVariantList& items);
    // The same, for rows already in the roles' order (no map to build).
    bool publish(std::vector<Row>&& rows);

    // A row from a map of role name to value; the id is the "id" value.
    Row rowOf(const QVariantMap& item) const;
    // Sets one value of a row by its role name (which must be a role).
    void set(Row& row, const QString& role, QVariant value) const;

    int count() const noexcept { return static_cast<int>(rows_.size()); }
    // The rows as last published (C++ readers and tests).
    QVariantList items() const;
    QVariantMap item(int row) const;
    const QStringList& roles() const noexcept { return roles_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    int find(const QString& id, int from) const;
    // Stores the row's new values and announces the roles that changed.
    bool update(int row, Row&& next);
    void warnUnknown(const QString& key) const;

    QStringList roles_;
    QHash<QString, int> positions_;
    std::vector<Row> rows_;
    mutable bool warnedUnknownKey_ = false;
};

} // namespace tessory::app
