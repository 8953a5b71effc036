/*
 * Keeps a list of rows in step with a newly published one by the smallest set of row signals it
 * can find. Maps are first laid out as rows in role order; publish then removes, moves, updates
 * and inserts until the stored rows match. A role's position in roles_ ties everything together:
 * it indexes a row's values, and shifted by a constant it is the Qt role number.
 */
#include "Surface/base/KeyedListModel.hpp"

#include <QSet>
#include <QtDebug>

#include <utility>

namespace tessory::app {

namespace {

const QString kIdKey = QStringLiteral("id");

// Position 0 is Qt::UserRole + 1; data() subtracts the same amount to get back.
int roleAt(qsizetype position) { return Qt::UserRole + 1 + static_cast<int>(position); }

} // namespace

KeyedListModel::KeyedListModel(const QStringList& roles, QObject* parent)
    : QAbstractListModel(parent), roles_(roles) {
    Q_ASSERT(roles_.contains(kIdKey));
    roles_.removeDuplicates();
    for (qsizetype position = 0; position < roles_.size(); ++position)
        positions_.insert(roles_[position], static_cast<int>(position));
}

// One warning for the model's lifetime, not one per key: a second unknown key goes unreported.
void KeyedListModel::warnUnknown(const QString& key) const {
    if (warnedUnknownKey_) return;
    warnedUnknownKey_ = true;
    qWarning("keyed list: the key \"%s\" is no role and is not shown", qPrintable(key));
}

// Roles the map lacks keep an invalid QVariant, and a map without an id gets an empty one.
KeyedListModel::Row KeyedListModel::rowOf(const QVariantMap& item) const {
    Row row;
    row.values.resize(static_cast<std::size_t>(roles_.size()));
    for (auto entry = item.cbegin(); entry != item.cend(); ++entry) {
        const auto found = positions_.constFind(entry.key());
        if (found == positions_.cend()) {
            warnUnknown(entry.key());
            continue;
        }
        row.values[static_cast<std::size_t>(*found)] = entry.value();
    }
    row.id = item.value(kIdKey).toString();
    return row;
}

void KeyedListModel::set(Row& row, const QString& role, QVariant value) const {
    const auto found = positions_.constFind(role);
    Q_ASSERT(found != positions_.cend());
    if (found == positions_.cend()) {
        warnUnknown(role);
        return;
    }
    // The id is held twice, as the matching key and as a role's value; both are set here, before
    // `value` is moved away.
    if (role == kIdKey) row.id = value.toString();
    row.values[static_cast<std::size_t>(*found)] = std::move(value);
}

int KeyedListModel::find(const QString& id, int from) const {
    for (int row = from; row < count(); ++row) {
        if (rows_[static_cast<std::size_t>(row)].id == id) return row;
    }
    return -1;
}

// Leaves the stored id alone, so callers pass a row with the same id. `next` needs at least as
// many values as the stored row, which publish ensures by resizing.
bool KeyedListModel::update(int row, Row&& next) {
    auto& values = rows_[static_cast<std::size_t>(row)].values;
    QList<int> changed;
    for (std::size_t position = 0; position < values.size(); ++position) {
        if (values[position] == next.values[position]) continue;
        values[position] = std::move(next.values[position]);
        changed.push_back(roleAt(static_cast<qsizetype>(position)));
    }
    if (changed.isEmpty()) return false;
    const auto at = index(row);
    emit dataChanged(at, at, changed);
    return true;
}

bool KeyedListModel::publish(const QVariantList& items) {
    std::vector<Row> next;
    next.reserve(static_cast<std::size_t>(items.size()));
    for (const auto& value : items) next.push_back(rowOf(value.toMap()));
    return publish(std::move(next));
}

// Works in three passes: drop what is no longer wanted, walk the new list from the top, cut any
// tail. Each change to rows_ sits between its begin and end call, as views require.
bool KeyedListModel::publish(std::vector<Row>&& next) {
    const int before = count();
    bool changed = false;
    QSet<QString> wanted;
    for (auto& row : next) {
        row.values.resize(static_cast<std::size_t>(roles_.size()));
        wanted.insert(row.id);
    }

    // The items that went, in runs from the end so earlier rows keep their places.
    for (int row = count() - 1; row >= 0;) {
        if (wanted.contains(rows_[static_cast<std::size_t>(row)].id)) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !wanted.contains(rows_[static_cast<std::size_t>(row)].id)) --row;
        const int first = row + 1;
        // Rows a b c d with a and d wanted: the scan stops at c, runs back over b, and removes 1
        // to 2 in one step.
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        changed = true;
    }

    // Row by row: the same item is updated in place, one further down is
    // moved up, and a run of new items is inserted at once.
    const int target = static_cast<int>(next.size());
    // Rows above `row` already match the new list, so searches need only look from here down.
    for (int row = 0; row < target;) {
        auto& wantedRow = next[static_cast<std::size_t>(row)];
        if (row < count() && rows_[static_cast<std::size_t>(row)].id == wantedRow.id) {
            // update stands first so that it runs even when `changed` is already true.
            changed = update(row, std::move(wantedRow)) || changed;
            ++row;
            continue;
        }
        if (const int from = find(wantedRow.id, row + 1); from >= 0) {
            // `from` is always below `row`, so this is a move upwards, and erasing at `from`
            // leaves the index `row` valid. For a b c becoming c a b, c moves from 2 to 0, after
            // which a and b match in place.
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
            auto moved = std::move(rows_[static_cast<std::size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + row, std::move(moved));
            endMoveRows();
            changed = true;
            update(row, std::move(wantedRow));
            ++row;
            continue;
        }
        // The run ends at the first item that already has a row. With a d stored and a b c d
        // wanted, `end` goes from 2 to 3, and b and c go in as rows 1 to 2.
        int end = row + 1;
        while (end < target && find(next[static_cast<std::size_t>(end)].id, row) < 0) ++end;
        beginInsertRows(QModelIndex(), row, end - 1);
        rows_.insert(rows_.begin() + row, std::make_move_iterator(next.begin() + row),
                     std::make_move_iterator(next.begin() + end));
        endInsertRows();
        changed = true;
        row = end;
    }

    // Left over only when an id was published twice before.
    if (count() > target) {
        beginRemoveRows(QModelIndex(), target, count() - 1);
        rows_.erase(rows_.begin() + target, rows_.end());
        endRemoveRows();
        changed = true;
    }
    // Sent once, when the rows are settled, and only for a net difference: one item replaced by
    // another leaves the count silent.
    if (count() != before) emit countChanged();
    return changed;
}

QVariantList KeyedListModel::items() const {
    QVariantList list;
    for (int row = 0; row < count(); ++row) list.push_back(item(row));
    return list;
}

// Invalid values are left out of the map, and a row out of range gives an empty one.
QVariantMap KeyedListModel::item(int row) const {
    QVariantMap map;
    if (row < 0 || row >= count()) return map;
    const auto& values = rows_[static_cast<std::size_t>(row)].values;
    for (qsizetype position = 0; position < roles_.size(); ++position) {
        const auto& value = values[static_cast<std::size_t>(position)];
        if (value.isValid()) map.insert(roles_[position], value);
    }
    return map;
}

int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    // A role below the first one, such as Qt::DisplayRole, wraps to a huge unsigned number and
    // fails the size check, so it yields an invalid QVariant.
    const auto position = static_cast<std::size_t>(role - Qt::UserRole - 1);
    const auto& values = rows_[static_cast<std::size_t>(index.row())].values;
    return position < values.size() ? values[position] : QVariant();
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype position = 0; position < roles_.size(); ++position) names.insert(roleAt(position), roles_[position].toUtf8());
    return names;
}

} // namespace tessory::app
