/*
 * Applies a complete new list of rows to a Qt list model as single-row removals, insertions and
 * value changes, or as a reset when the key comparison asks for one. `rows_` and `keys_` are
 * parallel lists and change together inside one begin/end pair, so views read a consistent model
 * in between.
 */
#include "UserAccountViews/model/KeyedRowsModel.hpp"

#include "TessoryAppBoundary/surface/SurfaceRowChanges.hpp"

#include <cassert>

namespace tessory::app {

KeyedRowsModel::KeyedRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void KeyedRowsModel::publish(const QVariantList& rows, const std::vector<std::string>& keys) {
    assert(static_cast<std::size_t>(rows.size()) == keys.size());
    const int before = count();
    const auto changes = boundary::surfaceRowChanges(keys_, keys);
    if (changes.reset) {
        beginResetModel();
        rows_ = rows;
        keys_ = keys;
        endResetModel();
    } else {
        // An index counts in the list as earlier removals left it: dropping rows 1 and 3 works as
        // 3, 1 but not as 1, 3.
        for (const int index : changes.removed) {
            beginRemoveRows({}, index, index);
            rows_.removeAt(index);
            keys_.erase(keys_.begin() + index);
            endRemoveRows();
        }
        // These are positions in the new list, so ascending order is needed: a, c becomes a, b, c,
        // d by 1, then 3.
        for (const int index : changes.inserted) {
            beginInsertRows({}, index, index);
            rows_.insert(index, rows.at(index));
            keys_.insert(keys_.begin() + index, keys[static_cast<std::size_t>(index)]);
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

int KeyedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != entryRole) return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const { return {{entryRole, "entry"}}; }

} // namespace tessory::app
