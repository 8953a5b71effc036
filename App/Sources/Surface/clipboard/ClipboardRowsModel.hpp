#pragma once
// The page's rows as the list view reads them: one role, `entry`, the row's
// values (id, text, time, accessibleValue, favorite, favoriteAction,
// objectName). A new publication changes only what changed: rows that came
// are inserted, rows that went are removed and the rows kept are told their
// new values, so the list makes only the rows it shows and keeps its place
// and the keyboard focus while the history is published again.
//
// GUI thread only.

#include <QAbstractListModel>
#include <QVariantList>

namespace tessory::app {

class ClipboardRowsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { entryRole = Qt::UserRole + 1 };

    explicit ClipboardRowsModel(QObject* parent = nullptr);

    void publish(const QVariantList& rows);
    int count() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QVariantList rows_;
};

} // namespace tessory::app
