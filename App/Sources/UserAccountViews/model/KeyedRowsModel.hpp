#pragma once
// A list of rows as a view's list or repeater reads them: one role, `entry`,
// the row's values. Each row has a key; a new publication changes only what
// changed: rows that came are inserted, rows that went are removed and the
// rows kept are told their new values, so the view keeps the items of the
// rows it kept (a field being typed in keeps its text, caret and focus) and
// makes only the rows that came.
//
// GUI thread only.

#include <QAbstractListModel>
#include <QVariantList>

#include <string>
#include <vector>

namespace tessory::app {

class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { entryRole = Qt::UserRole + 1 };

    explicit KeyedRowsModel(QObject* parent = nullptr);

    // `keys` holds one key a row, in the rows' order.
    void publish(const QVariantList& rows, const std::vector<std::string>& keys);
    int count() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QVariantList rows_;
    std::vector<std::string> keys_;
};

} // namespace tessory::app
