// The rows the clipboard list reads: a new publication inserts the rows
// that came, removes those that went and tells the kept rows their new
// values, so the list keeps its place and focus; another page is made anew.

#include "Surface/clipboard/ClipboardRowsModel.hpp"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::app {
namespace {

QVariantList listedRows(const std::vector<std::pair<const char*, bool>>& rows) {
    QVariantList list;
    for (const auto& [id, favorite] : rows)
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                                {QStringLiteral("favorite"), favorite},
                                {QStringLiteral("objectName"), QStringLiteral("tessory.clipboard.row.") + id}});
    return list;
}

// What the model told its views, one word a signal.
struct RowSignals {
    explicit RowSignals(ClipboardRowsModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            said.push_back("inserted " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            said.push_back("removed " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex&) {
            said.push_back("changed " + std::to_string(from.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { said.push_back("reset"); });
    }
    std::vector<std::string> take() { return std::exchange(said, {}); }
    std::vector<std::string> said;
};

std::vector<std::string> listedIds(const ClipboardRowsModel& model) {
    std::vector<std::string> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.push_back(model.data(model.index(row), ClipboardRowsModel::entryRole)
                          .toMap().value(QStringLiteral("id")).toString().toStdString());
    return ids;
}

TEST(ClipboardRowsModelTest, ARepublicationChangesOnlyWhatChanged) {
    ClipboardRowsModel model;
    RowSignals told(model);
    EXPECT_EQ(model.roleNames().value(ClipboardRowsModel::entryRole), "entry");

    model.publish(listedRows({{"a", false}, {"b", false}}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"inserted 0-0", "inserted 1-1"}));
    // The same rows published again (a tick, a notice): nothing is made again.
    model.publish(listedRows({{"a", false}, {"b", false}}));
    EXPECT_TRUE(told.take().empty());
    // A save: the newest on top, the rows below kept.
    model.publish(listedRows({{"n", false}, {"a", false}, {"b", false}}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"inserted 0-0"}));
    // A favourite: only its row's values change.
    model.publish(listedRows({{"n", false}, {"a", true}, {"b", false}}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"changed 1"}));
    EXPECT_TRUE(model.data(model.index(1), ClipboardRowsModel::entryRole).toMap().value("favorite").toBool());
    // A deletion.
    model.publish(listedRows({{"n", false}, {"b", false}}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"removed 1-1"}));
    EXPECT_EQ(listedIds(model), (std::vector<std::string>{"n", "b"}));
    EXPECT_EQ(model.count(), 2);
    // The next page: made anew, read from its top.
    model.publish(listedRows({{"c", false}, {"d", false}, {"e", false}}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"reset"}));
    EXPECT_EQ(listedIds(model), (std::vector<std::string>{"c", "d", "e"}));
    // Cleared.
    model.publish({});
    EXPECT_EQ(told.take(), (std::vector<std::string>{"removed 2-2", "removed 1-1", "removed 0-0"}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0), ClipboardRowsModel::entryRole).isValid());
}

} // namespace
} // namespace tessory::app
