// The keyed list model, as a view sees it. Faults caught: a refresh that
// rebuilds rows whose item stayed (a view would lose each card's items, hover
// and expansion, and a list its scroll position), a change announced for
// roles that did not change or not announced for one that did, an item that
// moved announced as a removal and an insertion, rows left behind or out of
// order, and a count change not announced.

#include "Surface/base/KeyedListModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::app {
namespace {

// Builds one published item with the three roles that makeModel names. The nested frame is the
// same for each tile, so two tiles made from the same id and title compare equal, and a case that
// differs only in ids can announce no value change.
QVariantMap tile(const char* id, const char* title = "t") {
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("title"), QString::fromLatin1(title)},
            {QStringLiteral("frame"), QVariantMap{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}}}};
}

QVariantList tiles(std::initializer_list<const char*> ids) {
    QVariantList list;
    for (const char* id : ids) list.push_back(tile(id));
    return list;
}

// What a view is told, one line per notice.
struct Recorder {
    // One line per signal in the order received, such as "insert 0-2" or "change 1-1 title". The
    // tests compare the whole vector, so an extra, missing or reordered notice fails them.
    std::vector<std::string> notices;
    int countChanges = 0;

    // The slots capture this, so the recorder must stay where it was built while the model can
    // still signal. It hears only what follows its construction, so tests publish their starting
    // rows first.
    explicit Recorder(KeyedListModel& model) {
        // Maps role number to name, so that notices can say "title" instead of a number. The
        // dataChanged slot keeps its own copy because it runs after this constructor has returned.
        const auto names = model.roleNames();
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            notices.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            notices.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
        // Only the first moved row is written, as each expected move is of one row. The
        // destination is Qt's: the row the item is put before, counted before the move.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int destination) {
                             notices.push_back("move " + std::to_string(first) + ">" + std::to_string(destination));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { notices.push_back("reset"); });
        // The roles follow the row range in the order the signal lists them. Qt takes an empty
        // role list to mean that everything changed; here it would give a line with no names,
        // which no expectation matches.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this, names](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             std::string line = "change " + std::to_string(from.row()) + "-" + std::to_string(to.row());
                             for (const int role : roles) line += " " + names.value(role).toStdString();
                             notices.push_back(line);
                         });
        QObject::connect(&model, &KeyedListModel::countChanged, [this] { ++countChanges; });
    }
};

// Reads through data(), as a view does, while the tests also compare items(); the two ways to the
// rows are thus checked against each other.
std::vector<std::string> ids(const KeyedListModel& model) {
    std::vector<std::string> list;
    for (int row = 0; row < model.count(); ++row) {
        // The first role given to makeModel is "id", and it is expected at Qt::UserRole + 1.
        // Putting another role first in makeModel would make this read the wrong value.
        list.push_back(model.data(model.index(row), Qt::UserRole + 1).toString().toStdString());
    }
    return list;
}

KeyedListModel makeModel() {
    return KeyedListModel({QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("frame")});
}

TEST(KeyedListModelTests, RowsChangeOnlyWhereAccountsComeGoOrMove) {
    struct Case {
        const char* what;
        QVariantList before;
        QVariantList after;
        std::vector<std::string> notices;
        std::vector<std::string> ids;
    };
    // Row numbers in the notices hold at the moment of each step. Taking a and c from a, b, c, d
    // removes row 2 before row 0, so the first removal does not shift the second. Going from a, b
    // to b, x removes row 0, which leaves b at 0, and then inserts x at 1. A repeated id gets a
    // row of its own: the second "a" comes and goes as row 1.
    const Case cases[] = {
        {"the first accounts arrive at once", {}, tiles({"a", "b", "c"}), {"insert 0-2"}, {"a", "b", "c"}},
        {"nothing changed", tiles({"a", "b", "c"}), tiles({"a", "b", "c"}), {}, {"a", "b", "c"}},
        {"one in the middle goes", tiles({"a", "b", "c"}), tiles({"a", "c"}), {"remove 1-1"}, {"a", "c"}},
        {"two apart go", tiles({"a", "b", "c", "d"}), tiles({"b", "d"}), {"remove 2-2", "remove 0-0"}, {"b", "d"}},
        {"one comes between", tiles({"a", "b"}), tiles({"a", "x", "y", "b"}), {"insert 1-2"}, {"a", "x", "y", "b"}},
        {"the last moves first", tiles({"a", "b", "c"}), tiles({"c", "a", "b"}), {"move 2>0"}, {"c", "a", "b"}},
        {"one goes, one comes", tiles({"a", "b"}), tiles({"b", "x"}), {"remove 0-0", "insert 1-1"}, {"b", "x"}},
        {"all go", tiles({"a", "b", "c"}), {}, {"remove 0-2"}, {}},
        {"an id published twice", tiles({"a"}), tiles({"a", "a"}), {"insert 1-1"}, {"a", "a"}},
        {"a twice-published id once again", tiles({"a", "a"}), tiles({"a"}), {"remove 1-1"}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = makeModel();
        model.publish(c.before);
        Recorder recorder(model);
        const bool changed = model.publish(c.after);
        EXPECT_EQ(recorder.notices, c.notices);
        EXPECT_EQ(ids(model), c.ids);
        // publish returns true exactly when it announced something, so equal content must return
        // false.
        EXPECT_EQ(changed, !c.notices.empty());
        // The count is announced once per publish, however many row notices there are: "two apart
        // go" removes twice but counts one change, and "one goes, one comes" stays at two rows and
        // counts none.
        EXPECT_EQ(recorder.countChanges, c.before.size() == c.after.size() ? 0 : 1);
        EXPECT_EQ(model.items(), c.after) << "the rows hold what was published, in its order";
    }
}

TEST(KeyedListModelTests, AChangedValueIsAnnouncedForItsRowAndRoleOnly) {
    auto model = makeModel();
    model.publish(tiles({"a", "b", "c"}));
    Recorder recorder(model);

    auto next = tiles({"a", "b", "c"});
    next[1] = tile("b", "renamed");
    EXPECT_TRUE(model.publish(next));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{"change 1-1 title"});
    EXPECT_EQ(model.item(1).value("title").toString(), QStringLiteral("renamed"));

    // A nested value compares by its contents.
    recorder.notices.clear();
    // Starts from the rows just published, with b still renamed, so that c's frame is the only
    // difference left to announce.
    auto moved = next;
    auto frame = tile("c");
    frame.insert(QStringLiteral("frame"), QVariantMap{{QStringLiteral("x"), 84}, {QStringLiteral("y"), 0}});
    moved[2] = frame;
    EXPECT_TRUE(model.publish(moved));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{"change 2-2 frame"});
    recorder.notices.clear();
    EXPECT_FALSE(model.publish(moved));
    EXPECT_TRUE(recorder.notices.empty()) << "an equal copy of a nested value is no change";

    // A moved account keeps its values and announces only what changed.
    recorder.notices.clear();
    // The order becomes c, a, b. Moving c from 2 to 0 puts b at row 2, and its new title is
    // announced there, after the move. The frame of c, with x at 84, goes along unannounced.
    auto reordered = QVariantList{moved[2], moved[0], tile("b", "again")};
    EXPECT_TRUE(model.publish(reordered));
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"move 2>0", "change 2-2 title"}));
    EXPECT_EQ(model.items(), reordered);
}

TEST(KeyedListModelTests, RowsBuiltInRoleOrderPublishAsTheirMapsWould) {
    auto model = makeModel();
    std::vector<KeyedListModel::Row> rows;
    for (const char* id : {"a", "b"}) {
        // The row starts with its title alone and set() fills in the other two roles, so neither
        // way of filling needs the roles in the order the model was given them.
        auto row = model.rowOf({{QStringLiteral("title"), QStringLiteral("t")}});
        model.set(row, QStringLiteral("id"), QString::fromLatin1(id));
        model.set(row, QStringLiteral("frame"), tile(id).value("frame"));
        rows.push_back(std::move(row));
    }
    EXPECT_TRUE(model.publish(std::move(rows)));
    EXPECT_EQ(model.items(), tiles({"a", "b"}));
    Recorder recorder(model);
    // Publishing equal maps over rows built by hand must find no difference, which shows that both
    // forms of publish store the same values.
    EXPECT_FALSE(model.publish(tiles({"a", "b"})));
    EXPECT_TRUE(recorder.notices.empty());
}

} // namespace
} // namespace tessory::app
