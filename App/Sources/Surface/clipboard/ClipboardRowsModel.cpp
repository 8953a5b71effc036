#include "Surface/clipboard/ClipboardRowsModel.hpp"

#include "Surface/clipboard/ClipboardPageRules.hpp"

#include <QVariantMap>

namespace tessory::app {

namespace {

std::vector<std::string> identifiers(const QVariantList& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.toMap().value(QStringLiteral("id")).toString().toStdString());
    return ids;
}

} // namespace

ClipboardRowsModel::ClipboardRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void ClipboardRowsModel::publish(const QVariantList& rows) {
    const int before = count();
    const auto changes = ClipboardPageRules::rowChanges(identifiers(rows_), identifiers(rows));
    if (changes.reset) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else {
        for (const int index : changes.removed) {
            beginRemoveRows({}, index, index);
            rows_.removeAt(index);
            endRemoveRows();
        }
        for (const int index : changes.inserted) {
            beginInsertRows({}, index, index);
            rows_.insert(index, rows.at(index));
            endInsertRows();
        }
        // Now in the same order: the rows kept take their new values.
        for (int index = 0; index < rows.size(); ++index) {
            if (rows_.at(index) == rows.at(index)) continue;
            rows_[index] = rows.at(index);
            const auto at = createIndex(index, 0);
            emit dataChanged(at, at, {entryRole});
        }
    }
    if (count() != before) emit countChanged();
}

int ClipboardRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ClipboardRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != entryRole) return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> ClipboardRowsModel::roleNames() const { return {{entryRole, "entry"}}; }

} // namespace tessory::app
