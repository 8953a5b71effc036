// What a list on display must change for a new publication of its rows:
// the rows kept stay, only those that came or went are made or dropped;
// another list, a new order or a key listed twice makes it anew.

#include "TessoryAppBoundary/surface/SurfaceRowChanges.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::boundary {
namespace {

TEST(SurfaceRowChangesTest, ANewPublicationChangesOnlyTheRowsThatCameOrWent) {
    using Ids = std::vector<std::string>;
    const struct {
        const char* what;
        Ids before, after;
        bool reset;
        std::vector<int> removed, inserted;
    } cases[] = {
        {"the same rows", {"a", "b", "c"}, {"a", "b", "c"}, false, {}, {}},
        {"a row added on top", {"a", "b"}, {"n", "a", "b"}, false, {}, {0}},
        {"two rows added at once", {"a", "b"}, {"m", "n", "a", "b"}, false, {}, {0, 1}},
        {"a deletion in the middle", {"a", "b", "c"}, {"a", "c"}, false, {1}, {}},
        {"deletions are removed from the last", {"a", "b", "c", "d"}, {"b", "d"}, false, {2, 0}, {}},
        {"a row on top of a full page drops the last", {"a", "b", "c"}, {"n", "a", "b"}, false, {2}, {0}},
        {"the first rows listed", {}, {"a", "b"}, false, {}, {0, 1}},
        {"cleared", {"a", "b"}, {}, false, {1, 0}, {}},
        {"the next page", {"a", "b"}, {"c", "d"}, true, {}, {}},
        {"kept rows in another order", {"a", "b", "c"}, {"b", "a", "c"}, true, {}, {}},
        {"a row listed twice", {"a", "b"}, {"a", "a"}, true, {}, {}},
        {"nothing before or after", {}, {}, false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto changes = surfaceRowChanges(c.before, c.after);
        EXPECT_EQ(changes.reset, c.reset) << c.what;
        if (c.reset) continue;
        EXPECT_EQ(changes.removed, c.removed) << c.what;
        EXPECT_EQ(changes.inserted, c.inserted) << c.what;
        // Applied in turn, the changes turn the rows before into the rows after.
        Ids rows = c.before;
        for (const int index : changes.removed) rows.erase(rows.begin() + index);
        for (const int index : changes.inserted) rows.insert(rows.begin() + index, c.after[index]);
        EXPECT_EQ(rows, c.after) << c.what;
    }
}

TEST(SurfaceRowChangesTest, RowsThatSayTheSameKeepTheirPlaceAmongTheRepeats) {
    using Ids = std::vector<std::string>;
    const Ids once{"address", "code", "buttons", "address"};
    const auto keys = uniqueRowKeys(once);
    EXPECT_EQ(keys.size(), once.size());
    EXPECT_EQ(keys[0], "address");
    EXPECT_NE(keys[3], keys[0]) << "the repeat is told apart";
    EXPECT_EQ(uniqueRowKeys(once), keys) << "the same rows, the same keys";
    // A row that comes between the two keeps both where they are: only it is made.
    Ids withHint = once;
    withHint.insert(withHint.begin() + 3, "hint");
    const auto changes = surfaceRowChanges(keys, uniqueRowKeys(withHint));
    EXPECT_FALSE(changes.reset);
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_EQ(changes.inserted, (std::vector<int>{3}));
    EXPECT_EQ(uniqueRowKeys({}), Ids{});
}

} // namespace
} // namespace tessory::boundary
