// The item operations of the clipboard history: totals kept with every write,
// the byte budget, search pages and cursors, and the checks of full reads.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryTestSupport.hpp"

#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace tessory::storage {
namespace {

using Code = ClipboardHistoryStoreError::Case;
using foundation::ClipboardHistoryItem;
using foundation::ClipboardHistoryKind;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;
using testing::ClipboardFixture;
using testing::yes;

// Runs the store's item operations on real databases and compares the results with totals, orders
// and error cases worked out by hand. Tests open a ClipboardFixture themselves or use
// SearchFixture, whose add and page wrap append, setFavorite and search. Fixed times from
// atOperations make the expected orders exact, and idsOf reduces items and previews alike to
// identifiers, so a search page can be compared with allItems. Several refusals are followed by
// another look at the total or the count, to show that nothing was written. Where SQL changes rows
// behind the store, the store is closed before and opened again after.
std::chrono::system_clock::time_point atOperations(std::int64_t milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

// Keeps the order of the previews, so comparing two results checks the order as well as the
// membership.
std::vector<platform::Uuid> idsOf(const std::vector<ClipboardHistoryPreview>& previews) {
    std::vector<platform::Uuid> ids;
    for (const auto& preview : previews) ids.push_back(preview.id);
    return ids;
}

std::vector<platform::Uuid> idsOf(const std::vector<ClipboardHistoryItem>& items) {
    std::vector<platform::Uuid> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

TEST(ClipboardHistoryOperations, EveryWriteKeepsTheRecordedTotal) {
    ClipboardFixture fixture;
    auto store = fixture.openNew();
    const auto latin = store->append("hello", atOperations(1'000), yes, yes);
    const auto cjk = store->append("\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97", atOperations(2'000), yes, yes); // three characters
    const auto link = store->append("https://example.com/a", atOperations(3'000), yes, yes);
    // The total counts UTF-8 bytes, not characters: 5 for "hello", 9 for three characters of three
    // bytes each, 21 for the link, 35 in all.
    EXPECT_EQ(store->usedBytes(yes, yes), 5 + 9 + 21);
    EXPECT_EQ(store->itemCount(yes), 3);
    EXPECT_EQ(link.kind, ClipboardHistoryKind::link);
    EXPECT_EQ(cjk.kind, ClipboardHistoryKind::text);
    // What append returned must equal what a later read gives, field for field.
    EXPECT_EQ(store->item(cjk.id, yes, yes), cjk);

    store->setFavorite(true, latin.id, yes, yes);
    // Marking a favourite twice is accepted, and neither call may move the byte total.
    store->setFavorite(true, latin.id, yes, yes);
    EXPECT_EQ(store->usedBytes(yes, yes), 35);
    EXPECT_TRUE(store->item(latin.id, yes, yes).favorite);
    // Favourites first, then newer first.
    EXPECT_EQ(idsOf(store->allItems(yes, yes)), (std::vector{latin.id, link.id, cjk.id}));

    store->deleteItem(cjk.id, yes, yes);
    // 35 less the 9 bytes of the deleted text.
    EXPECT_EQ(store->usedBytes(yes, yes), 26);
    EXPECT_CLIPBOARD_ERROR(store->item(cjk.id, yes, yes), Code::missingItem);
    EXPECT_CLIPBOARD_ERROR(store->deleteItem(cjk.id, yes, yes), Code::missingItem);
    EXPECT_CLIPBOARD_ERROR(store->setFavorite(true, cjk.id, yes, yes), Code::missingItem);
    // The three refused calls above must not have touched the total; a second delete that
    // subtracted again would give 17.
    EXPECT_EQ(store->usedBytes(yes, yes), 26);

    store->clear(yes, yes);
    EXPECT_EQ(store->usedBytes(yes, yes), 0);
    EXPECT_EQ(store->itemCount(yes), 0);
    EXPECT_TRUE(store->allItems(yes, yes).empty());
    // A clear empties the history but keeps its database file.
    EXPECT_TRUE(std::filesystem::exists(fixture.database()));
}

TEST(ClipboardHistoryOperations, AppendStaysWithinTheBudgetAndTheCapturePolicy) {
    ClipboardFixture fixture;
    // A budget of 10 bytes, filled exactly by the next two texts (4 + 6). Reaching the budget is
    // allowed; one byte more is refused.
    auto store = fixture.openNew(10);
    store->append("four", atOperations(1), yes, yes);
    store->append("six...", atOperations(2), yes, yes);
    EXPECT_CLIPBOARD_ERROR(store->append("x", atOperations(3), yes, yes), Code::capacity);
    EXPECT_EQ(store->usedBytes(yes, yes), 10);
    EXPECT_EQ(store->itemCount(yes), 2);

    using Rejection = foundation::ClipboardCaptureRejection;
    // The capture policy throws a type of its own, so its case is read in a catch block.
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
        store->append("", atOperations(4), yes, yes);
        ADD_FAILURE() << "empty text stored";
    } catch (const Rejection& rejection) {
        EXPECT_EQ(rejection.errorCase(), Rejection::Case::empty);
    }
    // Text that is not UTF-8 never reaches the database.
    EXPECT_THROW(store->append("caf\xE9", atOperations(4), yes, yes), platform::TextError);
    // The over-budget, the empty and the malformed text have all left the two rows as they were.
    EXPECT_EQ(store->itemCount(yes), 2);
    // The policy comes before everything, even on a closed store.
    store->close();
    // The store is closed by now, so tooLarge rather than unavailable shows that the text is
    // judged before the store's state.
    try {
        store->append(std::string(foundation::ClipboardCapturePolicy::kMaximumTextBytes + 1, 'a'), atOperations(5), yes, yes);
        ADD_FAILURE() << "oversized text stored";
    } catch (const Rejection& rejection) {
        EXPECT_EQ(rejection.errorCase(), Rejection::Case::tooLarge);
    }

    ClipboardFixture large;
    // A budget of 2 MiB, so that the limit on a single text is what this append meets, not the
    // capacity. A text of exactly the maximum length is accepted.
    auto roomy = large.openNew(1 << 21);
    const auto largest =
        roomy->append(std::string(foundation::ClipboardCapturePolicy::kMaximumTextBytes, 'z'), atOperations(6), yes, yes);
    EXPECT_EQ(roomy->allItems(yes, yes), std::vector{largest});
    // This store was made but not opened. It reports unavailable although "x" would not fit a
    // budget of 0 either, so the open state is checked before the capacity.
    EXPECT_CLIPBOARD_ERROR(large.makeStore(0)->append("x", atOperations(7), yes, yes), Code::unavailable);
}

TEST(ClipboardHistoryOperations, TimesKeepWholeMillisecondsAcrossTheStore) {
    ClipboardFixture fixture;
    auto store = fixture.openNew();
    // The time is -1,500.7 ms. Truncation gives -1,500, where rounding down would give -1,501, so
    // only a time before 1970 can tell the two apart.
    const auto before1970 = store->append("old", atOperations(-1'500) - std::chrono::microseconds(700), yes, yes);
    EXPECT_EQ(before1970.createdAt.time_since_epoch().count(), -1'500); // truncated toward zero
    const auto recent = store->append("new", atOperations(1'700'000'000'123) + std::chrono::microseconds(999), yes, yes);
    EXPECT_EQ(recent.createdAt.time_since_epoch().count(), 1'700'000'000'123);
    // Equality holds only if append returns the already shortened time; an item that kept its
    // extra microseconds would differ from the row read back.
    EXPECT_EQ(store->allItems(yes, yes), (std::vector{recent, before1970}));
}

// Joins an open store to its folder. The base is built before the store member and destroyed after
// it, so openNew has a folder to work in and the store goes away first.
struct SearchFixture : ClipboardFixture {
    SearchFixture() : store(openNew()) {}

    ClipboardHistoryItem add(const std::string& text, std::int64_t milliseconds, bool favorite = false) {
        auto item = store->append(text, atOperations(milliseconds), yes, yes);
        if (favorite) {
            store->setFavorite(true, item.id, yes, yes);
            // setFavorite changes the row, not this earlier copy. The flag is set by hand because
            // tests build cursors from the returned item, and the favourite mark is part of the
            // order.
            item.favorite = true;
        }
        return item;
    }

    // Leaves out whatever a test does not care about: by default favourites come first, and
    // neither text, kind nor favourite mark filters anything.
    ClipboardHistoryPage page(const std::optional<ClipboardHistoryPreview>& after, std::int64_t limit,
                              bool favoritesFirst = true, std::string_view query = "",
                              std::optional<ClipboardHistoryKind> kind = std::nullopt, bool favoritesOnly = false) {
        return store->search(query, kind, favoritesOnly, after, limit, favoritesFirst, yes, yes);
    }

    std::unique_ptr<ClipboardHistoryStore> store;
};

TEST(ClipboardHistoryOperations, SearchPagesWalkTheHistoryOrderOnce) {
    SearchFixture fixture;
    for (int index = 0; index < 9; ++index) {
        // Two items share each time, so the identifier decides their order.
        fixture.add("item " + std::to_string(index), 1'000 + index / 2, index % 4 == 0);
    }
    // The full read supplies the expected order, so the walk also checks that search and allItems
    // sort alike, down to ties in time.
    const auto expected = idsOf(fixture.store->allItems(yes, yes));

    std::vector<platform::Uuid> walked;
    std::optional<ClipboardHistoryPreview> cursor;
    for (;;) {
        // Nine matches in pages of 4 come as 4, 4 and 1.
        const auto page = fixture.page(cursor, 4);
        // Both totals describe the whole result on every page, not what remains after the cursor.
        EXPECT_EQ(page.totalMatches, 9);
        EXPECT_EQ(page.totalContentBytes, fixture.store->usedBytes(yes, yes));
        const auto ids = idsOf(page.previews);
        walked.insert(walked.end(), ids.begin(), ids.end());
        if (!page.hasNextPage) break;
        // back() is valid here, because a page that announces a next one has at least one preview.
        cursor = page.previews.back();
    }
    // Comparing the whole sequence catches an item repeated at a page border as well as one
    // skipped there.
    EXPECT_EQ(walked, expected);

    // After the last match: an empty page that still counts every match.
    const auto end =
        fixture.page(fixture.store->search("", std::nullopt, false, std::nullopt, 80, true, yes).previews.back(), 4);
    EXPECT_TRUE(end.previews.empty());
    EXPECT_FALSE(end.hasNextPage);
    EXPECT_EQ(end.totalMatches, 9);
}

TEST(ClipboardHistoryOperations, SearchLimitsAndNextPageFlag) {
    SearchFixture fixture;
    for (int index = 0; index < 82; ++index) fixture.add("entry", index);
    // Limits below 1, zero and negative ones alike, are raised to 1 rather than refused or
    // answered with an empty page.
    EXPECT_EQ(fixture.page(std::nullopt, 0).previews.size(), 1u);
    EXPECT_EQ(fixture.page(std::nullopt, -3).previews.size(), 1u);
    // Limits above 80 are cut to 80, so 2 of the 82 entries are left for a next page.
    EXPECT_EQ(fixture.page(std::nullopt, 500).previews.size(), 80u);
    EXPECT_TRUE(fixture.page(std::nullopt, 500).hasNextPage);
    EXPECT_TRUE(fixture.page(std::nullopt, 81).hasNextPage); // clamped to 80, 82 remain

    // Exactly limit matches after the cursor: no next page; limit + 1: a next page.
    const auto all = fixture.page(std::nullopt, 80).previews;
    // all[71] is the 72nd of 82 entries, which leaves exactly the 10 asked for. Starting one entry
    // earlier leaves 11, and the flag must turn.
    EXPECT_FALSE(fixture.page(all[71], 10).hasNextPage); // 10 after it
    EXPECT_TRUE(fixture.page(all[70], 10).hasNextPage); // 11 after it
}

TEST(ClipboardHistoryOperations, SearchFiltersAndOrders) {
    SearchFixture fixture;
    // An upper-case word with an accent: the plain query "cafe" has to find it, so matching
    // ignores both differences.
    const auto cafe = fixture.add("CAF\xC3\x89 au lait", 10);
    const auto link = fixture.add("https://example.org/cafe", 20);
    const auto plain = fixture.add("tea", 30);
    // The oldest item but a favourite, so its place shows which order is in force: first with
    // favourites first, last by time alone.
    const auto favourite = fixture.add("cafeteria", 5, true);

    const auto matches = fixture.page(std::nullopt, 10, true, "cafe");
    // "tea" does not match. The favourite from time 5 leads, then times 20 and 10 follow, newest
    // first.
    EXPECT_EQ(idsOf(matches.previews), (std::vector{favourite.id, link.id, cafe.id}));
    EXPECT_EQ(matches.totalMatches, 3);
    EXPECT_EQ(idsOf(fixture.page(std::nullopt, 10, false, "cafe").previews),
              (std::vector{link.id, cafe.id, favourite.id}));
    EXPECT_EQ(idsOf(fixture.page(std::nullopt, 10, true, "", ClipboardHistoryKind::link).previews),
              std::vector{link.id});

    // A favourite cursor with favourites first: every other match lies after it.
    EXPECT_EQ(idsOf(fixture.page(ClipboardHistoryPreview(favourite), 10).previews),
              (std::vector{plain.id, link.id, cafe.id}));

    // A cursor whose item was deleted still places the page by its own fields.
    const ClipboardHistoryPreview linkCursor(link);
    // The cursor was copied from the item beforehand, so it still carries the fields that place it
    // once the row is gone.
    fixture.store->deleteItem(link.id, yes, yes);
    // By time alone the cursor stands at 20: the items at 10 and 5 follow it, and "tea" at 30 lies
    // before it.
    EXPECT_EQ(idsOf(fixture.page(linkCursor, 10, false).previews), (std::vector{cafe.id, favourite.id}));

    // Takes the mark off the only favourite, so a search for favourites alone has nothing to
    // return.
    fixture.store->setFavorite(false, favourite.id, yes, yes);
    const auto none = fixture.page(std::nullopt, 10, true, "", std::nullopt, true);
    EXPECT_TRUE(none.previews.empty());
    EXPECT_EQ(none.totalMatches, 0);
    // The byte total covers the whole history, not the matches: no match here, yet still 13 + 3 +
    // 9 = 25 bytes for the three remaining texts.
    EXPECT_EQ(none.totalContentBytes, fixture.store->usedBytes(yes, yes));
}

TEST(ClipboardHistoryOperations, PreviewsHoldTheFirst512Scalars) {
    SearchFixture fixture;
    std::string text;
    for (int index = 0; index < 600; ++index) text += "\xC3\xA9"; // 600 two-byte scalars
    fixture.add(text, 1);
    const auto page = fixture.page(std::nullopt, 1);
    // 512 scalars of two bytes each make 1,024 bytes. A limit counted in bytes would stop after
    // 256 characters.
    EXPECT_EQ(page.previews.at(0).preview, text.substr(0, 1024));
}

// Texts whose previews only their stored rows give (accented, or not Latin),
// read one after another for one page: each preview is its own row's.
TEST(ClipboardHistoryOperations, APageReadsEachStoredPreviewFromItsOwnRow) {
    SearchFixture fixture;
    // Each of the four matches "resume" once accents and case are ignored, so both queries below
    // return the same four rows.
    const std::vector<std::string> texts = {"R\xC3\xA9sum\xC3\xA9 one", "r\xC3\xA9sum\xC3\xA9 two",
                                            "\xE7\xAE\x80\xE5\x8E\x86 resume three",
                                            "RESUM\xC3\x89 four"};
    std::vector<ClipboardHistoryItem> items;
    for (std::size_t index = 0; index < texts.size(); ++index)
        items.push_back(fixture.add(texts[index], static_cast<std::int64_t>(index + 1)));
    for (const std::string_view query : {"", "resume"}) {
        SCOPED_TRACE(std::string(query));
        const auto page = fixture.page(std::nullopt, 10, true, query);
        // Stops the test on a short page, because the loop below indexes the previews by position.
        ASSERT_EQ(page.previews.size(), texts.size());
        for (std::size_t position = 0; position < texts.size(); ++position) {
            // Pages run newest first while items is in the order of adding, so position 0 belongs
            // to items[3] and position 3 to items[0].
            const auto& item = items[texts.size() - 1 - position];
            EXPECT_EQ(page.previews[position].id, item.id);
            EXPECT_EQ(page.previews[position].preview, item.text);
        }
    }
}

TEST(ClipboardHistoryOperations, FullReadsRefuseRowsThatDoNotAddUp) {
    // The statement is a function because the identifier it has to name exists only after the item
    // has been appended.
    struct Case {
        const char* name;
        std::function<std::string(const ClipboardFixture&, const std::string& id)> statement;
    };
    const Case cases[] = {
        {"identifier in lower case",
         [](const ClipboardFixture&, const std::string& id) {
             return "UPDATE items SET id=lower(id) WHERE id='" + id + "'";
         }},
        {"row deleted behind the total",
         [](const ClipboardFixture&, const std::string& id) { return "DELETE FROM items WHERE id='" + id + "'"; }},
        {"identifier of another row",
         [](const ClipboardFixture&, const std::string& id) {
             // The new identifier is well formed and no row is added or lost, so neither its
             // format nor the row count gives the change away.
             return "UPDATE items SET id='00000000-0000-4000-8000-000000000000' WHERE id='" + id + "'";
         }},
        {"empty body",
         [](const ClipboardFixture&, const std::string& id) {
             // append refuses empty text, so a stored body of no bytes cannot come from a normal
             // write.
             return "UPDATE items SET body=X'' WHERE id='" + id + "'";
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new history for each case, so that one case's damage cannot be what makes the next one
        // fail.
        SearchFixture fixture;
        fixture.add("kept", 1);
        const auto changed = fixture.add("changed", 2);
        // Closed around the outside change, so that the reads below start from the file and not
        // from anything the open store had kept.
        fixture.store->close();
        fixture.sql(testCase.statement(fixture, changed.id.uuidString()));
        fixture.store->open(false, yes, yes);
        EXPECT_CLIPBOARD_ERROR(fixture.store->allItems(yes, yes), Code::integrity);
        EXPECT_CLIPBOARD_ERROR(fixture.page(std::nullopt, 10), Code::integrity);
        // The count still answers although the full reads refuse: 1 after the row was deleted, 2
        // in the other cases.
        EXPECT_GE(fixture.store->itemCount(yes), 1);
    }
}

TEST(ClipboardHistoryOperations, PermissionEndingDuringAScanEndsTheCall) {
    SearchFixture fixture;
    for (int index = 0; index < 3; ++index) fixture.add("row", index);
    // readSnapshot's gate asks twice, then the scan asks before and after each row.
    const auto endsAfter = [](int answers) { return testing::trueFor(answers); };
    EXPECT_CLIPBOARD_ERROR(fixture.store->allItems(yes, endsAfter(6)), Code::expired);
    EXPECT_CLIPBOARD_ERROR(fixture.store->search("", std::nullopt, false, std::nullopt, 10, true, endsAfter(6)),
                           Code::expired);
    // No item has this random identifier, yet the answer must be expired, not missingItem: once
    // permission has ended, the call does not report what it found.
    EXPECT_CLIPBOARD_ERROR(fixture.store->item(platform::Uuid::random(), yes, endsAfter(4)), Code::expired);
    // trueFor(0) refuses from the first question on, so the append must end before it writes; the
    // count below confirms it.
    EXPECT_CLIPBOARD_ERROR(fixture.store->append("late", atOperations(9), testing::trueFor(0), yes), Code::expired);
    EXPECT_EQ(fixture.store->itemCount(yes), 3);
}

// Large scans decode their rows on several threads; what they report must be
// what a row-by-row scan reports: the first refused row in row order, and
// expired only when no earlier row was refused.
TEST(ClipboardHistoryOperations, LargeScansReportInRowOrder) {
    SearchFixture fixture;
    constexpr int kRows = 150;
    std::vector<ClipboardHistoryItem> added;
    for (int index = 0; index < kRows; ++index) added.push_back(fixture.add("row " + std::to_string(index), index));
    const auto page = fixture.page(std::nullopt, 80, true, "row 1");
    // 1 + 10 + 50 matches. 61 is below the page limit of 80, so one page holds them all.
    EXPECT_EQ(page.totalMatches, 61); // "row 1", "row 10".."row 19", "row 100".."row 149"
    EXPECT_EQ(page.previews.size(), 61u);
    EXPECT_EQ(page.previews.front().id, added[149].id);
    EXPECT_EQ(fixture.store->allItems(yes, yes).size(), static_cast<std::size_t>(kRows));

    // Row 100 (in row order) refused.
    fixture.store->close();
    // Gives one row in the middle an identifier that full reads refuse, leaving good rows on both
    // sides for the permission to run out in.
    fixture.sql("UPDATE items SET id=lower(id) WHERE id='" + added[100].id.uuidString() + "'");
    fixture.store->open(false, yes, yes);
    // readSnapshot asks twice per gate, then the scan once before the rows:
    // 5 answers reach the first row, 5 + n the n-th.
    const auto permittedThrough = [](int rows) { return testing::trueFor(5 + rows); };
    EXPECT_CLIPBOARD_ERROR(fixture.store->allItems(yes, yes), Code::integrity);
    // The permission ends at row 75, before the refused row 100, so the damage must not be
    // reported even if another thread has already decoded that row.
    EXPECT_CLIPBOARD_ERROR(fixture.store->allItems(yes, permittedThrough(75)), Code::expired);
    // Here it would last until row 125, so row 100 comes first and its refusal wins.
    EXPECT_CLIPBOARD_ERROR(fixture.store->allItems(yes, permittedThrough(125)), Code::integrity);
    EXPECT_CLIPBOARD_ERROR(fixture.page(std::nullopt, 10), Code::integrity);
    // The search index reads the newest rows first: row 100 is its 50th.
    EXPECT_CLIPBOARD_ERROR(
        fixture.store->search("", std::nullopt, false, std::nullopt, 10, true, yes, permittedThrough(25)),
        Code::expired);
    // Counted from row 149 downwards, row 100 is number 149 - 100 + 1 = 50. Permission for 75 rows
    // gets past it, so the refusal is reported; permission for 25 does not.
    EXPECT_CLIPBOARD_ERROR(
        fixture.store->search("", std::nullopt, false, std::nullopt, 10, true, yes, permittedThrough(75)),
        Code::integrity);
}

TEST(ClipboardHistoryOperations, ConcurrentCallersSeeOneStateAtATime) {
    SearchFixture fixture;
    constexpr int kWriters = 3;
    constexpr int kAppends = 8;
    std::vector<std::thread> threads;
    // Counted in an atomic and checked once after the joins, as the searching thread runs beside
    // the writers.
    std::atomic<int> failures{0};
    for (int writer = 0; writer < kWriters; ++writer) {
        // writer is captured by value, because the loop changes its variable while the threads are
        // already running.
        threads.emplace_back([&, writer] {
            for (int index = 0; index < kAppends; ++index) {
                fixture.store->append("w" + std::to_string(writer), atOperations(index), yes, yes);
            }
        });
    }
    threads.emplace_back([&] {
        for (int index = 0; index < kAppends; ++index) {
            const auto page = fixture.store->search("w", std::nullopt, false, std::nullopt, 80, true, yes);
            // Every text is "w" and one digit, so all rows match and each weighs 2 bytes. A page
            // that took its matches and its byte total from different moments would break this
            // equality; an empty history satisfies it with 0 and 0.
            if (page.totalContentBytes != 2 * page.totalMatches) ++failures;
        }
    });
    // All threads must have ended before the final counts are read; destroying a thread that was
    // not joined would also end the process.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(fixture.store->itemCount(yes), kWriters * kAppends);
    // 3 writers with 8 appends of 2 bytes give 48; a lost update to the recorded total would leave
    // it lower.
    EXPECT_EQ(fixture.store->usedBytes(yes, yes), 2 * kWriters * kAppends);
}

} // namespace
} // namespace tessory::storage
