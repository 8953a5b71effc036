// The search index let go at rest and brought back from its sealed copy:
// the same answers as before, nothing of the texts in the clear, and a copy
// that is damaged, stale or sealed under another key is never used.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndexFile.hpp"

#include "ClipboardHistoryTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace tessory::storage::testing {
namespace {

using foundation::ClipboardHistoryPage;

platform::SystemTime savedIndexAt(int second) {
    return platform::SystemTime(std::chrono::seconds(1'700'000'000 + second));
}

const std::vector<std::string> kSavedIndexTexts = {
    "CAFÉ au lait", "Straße 12", "カタカナ", "plain text with deploy", "naïve résumé", "Encyclopædia",
    "deploy the release notes", "https://Example.org/x", "line\r\nbreak", "ZEBRA crossing at noon",
};
const std::vector<std::string> kSavedIndexQueries = {"", "cafe", "strasse", "かたかな", "deploy", "resume",
                                                      "paedia", "example", "zebra", "e"};

// Everything a page answers, for comparing two answers.
std::string describePage(const ClipboardHistoryPage& page) {
    std::string text = std::to_string(page.totalMatches) + "/" + std::to_string(page.totalContentBytes) + "/" +
        (page.hasNextPage ? "more" : "end") + (page.complete ? "" : "/partial");
    for (const auto& preview : page.previews) {
        text += "|" + preview.id.uuidString() + " " + preview.preview + (preview.favorite ? " *" : "");
    }
    return text;
}

std::vector<std::string> answersOf(ClipboardHistoryStore& store) {
    std::vector<std::string> answers;
    for (const auto& query : kSavedIndexQueries) {
        for (const bool favoritesFirst : {false, true}) {
            answers.push_back(describePage(store.search(query, std::nullopt, false, std::nullopt, 4, favoritesFirst, yes)));
        }
    }
    return answers;
}

// A small history, its answers, and where its copy lies.
struct SavedIndexHistory {
    SavedIndexHistory() {
        store = fixture.openNew();
        for (std::size_t index = 0; index < kSavedIndexTexts.size(); ++index) {
            store->append(kSavedIndexTexts[index], savedIndexAt(static_cast<int>(index)), yes, yes);
        }
        expected = answersOf(*store);
    }

    std::filesystem::path copy() const { return fixture.folder / std::string(kClipboardSearchIndexFileName); }

    ClipboardFixture fixture;
    std::unique_ptr<ClipboardHistoryStore> store;
    std::vector<std::string> expected;
};

// Whether the next search brings the index back from its copy (rather than
// building it from the rows), whole.
bool answeredWhole(ClipboardHistoryStore& store) {
    return store.search("", std::nullopt, false, std::nullopt, 80, false, yes).complete && store.searchIndexFromCopy();
}

TEST(ClipboardHistorySavedIndex, ALetGoIndexComesBackFromItsSealedCopyWithTheSameAnswers) {
    SavedIndexHistory h;
    // Left by a process that ended while writing its copy.
    const auto halfWritten = h.fixture.folder / "history.search-index.writing-0";
    std::ofstream(halfWritten) << "half";
    ASSERT_GT(h.store->searchIndexBytes(), 0u);
    h.store->releaseSearchIndex();
    EXPECT_EQ(h.store->searchIndexBytes(), 0u);
    ASSERT_TRUE(std::filesystem::exists(h.copy()));
    EXPECT_EQ(h.fixture.folderEntries(), (std::vector<std::string>{"history.search-index", "history.sqlite"}));
    EXPECT_EQ(std::filesystem::status(h.copy()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Neither the texts nor their folded forms are in the clear.
    const auto sealed = tessory::testing::readFixtureFile(h.copy());
    for (const char* clear : {"lait", "LAIT", "strasse", "Straße", "deploy", "zebra", "resume", "カタカナ", "かたかな"}) {
        EXPECT_EQ(sealed.find(clear), std::string::npos) << clear;
    }

    EXPECT_TRUE(answeredWhole(*h.store));
    EXPECT_EQ(answersOf(*h.store), h.expected);

    // And after the store closed (which keeps it) and opened again.
    h.store->close();
    auto reopened = h.fixture.makeStore();
    reopened->open(false, yes, yes);
    EXPECT_TRUE(answeredWhole(*reopened));
    EXPECT_EQ(answersOf(*reopened), h.expected);
}

// What this store changes while its index is let go reaches the index it
// brings back, a delete too (noted beside the copy by id).
TEST(ClipboardHistorySavedIndex, ChangesWhileLetGoReachTheIndexBroughtBack) {
    SavedIndexHistory h;
    const auto all = h.store->allItems(yes, yes);
    h.store->releaseSearchIndex();
    const auto added = h.store->append("zebra second", savedIndexAt(100), yes, yes);
    h.store->setFavorite(true, all.back().id, yes, yes);
    EXPECT_TRUE(answeredWhole(*h.store));
    const auto zebras = h.store->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes);
    ASSERT_EQ(zebras.totalMatches, 2);
    EXPECT_EQ(zebras.previews.front().id, added.id);
    const auto favourites = h.store->search("", std::nullopt, true, std::nullopt, 80, false, yes);
    ASSERT_EQ(favourites.totalMatches, 1);
    EXPECT_EQ(favourites.previews.front().id, all.back().id);
    EXPECT_EQ(zebras.totalContentBytes, h.store->usedBytes(yes, yes));

    // Written again when let go again, with the changes in it.
    h.store->releaseSearchIndex();
    auto reopened = h.fixture.makeStore();
    h.store->close();
    reopened->open(false, yes, yes);
    EXPECT_TRUE(answeredWhole(*reopened));
    EXPECT_EQ(reopened->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);

    // A delete at rest writes the copy anew without the deleted text.
    reopened->releaseSearchIndex();
    reopened->deleteItem(added.id, yes, yes);
    EXPECT_TRUE(std::filesystem::exists(h.copy()));
    EXPECT_TRUE(answeredWhole(*reopened));
    reopened->setFavorite(false, all.back().id, yes, yes);
    EXPECT_EQ(answersOf(*reopened), h.expected);
}

// Read back in steps, the copy answers for its newest entries at once and in
// part; what changes meanwhile (a delete and a favourite among the entries
// not read yet, a new text) is in the whole answer exactly once.
TEST(ClipboardHistorySavedIndex, ACopyReadInStepsAnswersForItsNewestEntriesUntilItIsWhole) {
    SavedIndexHistory h;
    const auto all = h.store->allItems(yes, yes);
    h.store->releaseSearchIndex();
    h.store->setSearchIndexBatchRows(2);
    const auto slice = std::chrono::nanoseconds(0);
    const auto first = h.store->search("", std::nullopt, false, std::nullopt, 80, false, yes, yes, slice);
    EXPECT_FALSE(first.complete);
    EXPECT_TRUE(h.store->searchIndexFromCopy());
    ASSERT_EQ(first.previews.size(), 2u);
    EXPECT_EQ(first.previews[0].id, all[0].id);
    EXPECT_EQ(first.previews[1].id, all[1].id);
    EXPECT_EQ(first.totalContentBytes, h.store->usedBytes(yes, yes));

    const auto added = h.store->append("zebra meanwhile", savedIndexAt(100), yes, yes);
    h.store->deleteItem(all.back().id, yes, yes);
    h.store->setFavorite(true, all.at(all.size() - 2).id, yes, yes);
    h.store->setFavorite(true, all.front().id, yes, yes);
    int steps = 0;
    while (!h.store->extendSearchIndex(yes)) ASSERT_LT(++steps, 20);
    EXPECT_GT(steps, 1);
    const auto whole = h.store->search("", std::nullopt, false, std::nullopt, 80, false, yes);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.totalMatches, static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(whole.previews.front().id, added.id);
    for (const auto& preview : whole.previews) EXPECT_NE(preview.id, all.back().id);
    EXPECT_EQ(whole.totalContentBytes, h.store->usedBytes(yes, yes));
    EXPECT_EQ(h.store->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);
    const auto favourites = h.store->search("", std::nullopt, true, std::nullopt, 80, false, yes);
    ASSERT_EQ(favourites.totalMatches, 2);
    EXPECT_EQ(favourites.previews.front().id, all.front().id);
    EXPECT_EQ(favourites.previews.back().id, all.at(all.size() - 2).id);
}

// A copy of several chunks damaged past its first: its first entries read
// back, then the damage is found and nothing of it is taken whole.
namespace {

// 3,000 texts of 2,500 bytes of `stem` and numbers: a copy of several chunks.
void fillWithLongTexts(ClipboardHistorySearchIndex& index, const std::string& stem) {
    for (int item = 0; item < 3'000; ++item) {
        std::string text;
        while (text.size() < 2'500) text += stem + std::to_string(item * 7 + static_cast<int>(text.size())) + " ";
        index.insert(ClipboardHistorySearchIndex::entryOf(
            foundation::ClipboardHistoryItem(platform::Uuid::random(), text, savedIndexAt(item), false)));
    }
}

} // namespace

TEST(ClipboardHistorySavedIndex, ACopyDamagedPastItsFirstChunkIsFoundBeforeItIsTakenWhole) {
    tessory::testing::TemporaryDirectory folder{"clipboard-saved-index"};
    ClipboardHistorySearchIndex index;
    fillWithLongTexts(index, "word");
    const FixedKeyCustody custody;
    const ClipboardSearchIndexBinding binding{platform::Uuid::random(), 7};
    saveClipboardSearchIndex(folder.path(), index, binding, custody.context.key());
    const auto path = folder.path() / std::string(kClipboardSearchIndexFileName);
    auto bytes = tessory::testing::readFixtureFile(path);
    ASSERT_GT(bytes.size(), std::size_t{6} << 20);
    const auto acceptAll = [](const ClipboardSearchIndexBinding&) { return true; };
    const auto keepAll = [](const platform::Uuid&, bool&) { return true; };
    {
        auto whole = loadClipboardSearchIndex(folder.path(), custody.context.key(), acceptAll);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), index.size());
        EXPECT_EQ(whole->totalContentBytes(), index.totalContentBytes());
    }
    bytes[(std::size_t{5} << 20) + 17] ^= 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    auto reader = ClipboardSearchIndexCopyReader::open(folder.path(), custody.context.key(), acceptAll);
    ASSERT_TRUE(reader);
    auto partial = reader->makeIndex();
    EXPECT_FALSE(reader->readInto(*partial, 100, keepAll));
    EXPECT_EQ(partial->size(), 100u);
    EXPECT_THROW(reader->readInto(*partial, SIZE_MAX, keepAll), std::runtime_error);
    EXPECT_EQ(loadClipboardSearchIndex(folder.path(), custody.context.key(), acceptAll), nullptr);
}

// Each chunk is opened where it was read: a copy damaged or cut at a chunk's
// edges, its tag included, is refused whole, and one left whole still reads
// back every entry, chunk after chunk.
TEST(ClipboardHistorySavedIndex, ACopyDamagedOrCutAtAChunksEdgeIsRefused) {
    tessory::testing::TemporaryDirectory folder{"clipboard-saved-index-edges"};
    ClipboardHistorySearchIndex index;
    fillWithLongTexts(index, "edge");
    const FixedKeyCustody custody;
    saveClipboardSearchIndex(folder.path(), index, {platform::Uuid::random(), 3}, custody.context.key());
    const auto path = folder.path() / std::string(kClipboardSearchIndexFileName);
    const auto whole = tessory::testing::readFixtureFile(path);
    // The magic and the nonces' prefix, then each chunk's length and last
    // flag, its text and its tag; the first chunk is full.
    constexpr std::size_t kHeader = 16;
    constexpr std::size_t kChunk = std::size_t{4} << 20;
    const std::size_t firstTag = kHeader + 5 + kChunk;
    const std::size_t secondText = firstTag + 16 + 5;
    ASSERT_GT(whole.size(), secondText + 64);
    const auto acceptAll = [](const ClipboardSearchIndexBinding&) { return true; };
    const auto reread = loadClipboardSearchIndex(folder.path(), custody.context.key(), acceptAll);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->size(), index.size());
    EXPECT_EQ(reread->totalContentBytes(), index.totalContentBytes());
    const auto matchesOf = [](ClipboardHistorySearchIndex& searched) {
        return searched.search("edge77", std::nullopt, false, std::nullopt, 5, true, [] { return true; },
                               [](const platform::Uuid&) { return std::string(); }).totalMatches;
    };
    EXPECT_GT(matchesOf(index), 0);
    EXPECT_EQ(matchesOf(*reread), matchesOf(index));

    struct Damage {
        const char* name;
        std::size_t at;
        bool cut;
    };
    const Damage damages[] = {
        {"the first chunk's last byte", firstTag - 1, false},
        {"the first chunk's tag", firstTag, false},
        {"the first chunk's tag's last byte", firstTag + 15, false},
        {"the second chunk's first byte", secondText, false},
        {"the last chunk's tag", whole.size() - 16, false},
        {"the last byte", whole.size() - 1, false},
        {"cut inside the first chunk's tag", firstTag + 8, true},
        {"cut after the first chunk", firstTag + 16, true},
        {"cut inside the last chunk's tag", whole.size() - 1, true},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        auto bytes = whole;
        if (damage.cut) {
            bytes.resize(damage.at);
        } else {
            bytes[damage.at] ^= 0x20;
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(loadClipboardSearchIndex(folder.path(), custody.context.key(), acceptAll), nullptr);
    }
}

// Captures made while the index rests are noted sealed beside its copy, so
// the next start brings the index back with them, without reading every row;
// unless another connection committed in between, or the note is damaged.
TEST(ClipboardHistorySavedIndex, ChangesNotedAtRestServeTheNextStartUnlessAnotherConnectionCommitted) {
    struct Case {
        const char* name;
        bool otherConnectionFirst = false;
        bool damageTheNote = false;
        bool whole = true;
    };
    for (const auto& testCase : {Case{"only this connection's"}, Case{"another's commit between", true, false, false},
                                 Case{"the note damaged", false, true, false}}) {
        SCOPED_TRACE(testCase.name);
        SavedIndexHistory h;
        const auto all = h.store->allItems(yes, yes);
        h.store->releaseSearchIndex();
        if (testCase.otherConnectionFirst) {
            auto other = h.fixture.makeStore();
            other->open(false, yes, yes);
            other->append("zebra from elsewhere", savedIndexAt(150), yes, yes);
        }
        h.store->append("zebra at rest", savedIndexAt(100), yes, yes);
        h.store->setFavorite(true, all.back().id, yes, yes);
        h.store->close();
        const auto note = h.fixture.folder / std::string(kClipboardSearchIndexChangesFileName);
        if (testCase.damageTheNote) {
            ASSERT_TRUE(std::filesystem::exists(note));
            auto bytes = tessory::testing::readFixtureFile(note);
            bytes[bytes.size() - 3] ^= 1;
            std::ofstream(note, std::ios::binary | std::ios::trunc) << bytes;
        }
        // Its texts are sealed too.
        if (std::filesystem::exists(note)) EXPECT_EQ(tessory::testing::readFixtureFile(note).find("zebra"), std::string::npos);

        auto next = h.fixture.makeStore();
        next->open(false, yes, yes);
        EXPECT_EQ(answeredWhole(*next), testCase.whole);
        while (!next->extendSearchIndex(yes)) {
        }
        const std::int64_t zebras = testCase.otherConnectionFirst ? 3 : 2;
        EXPECT_EQ(next->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, zebras);
        const auto favourites = next->search("", std::nullopt, true, std::nullopt, 80, false, yes);
        ASSERT_EQ(favourites.totalMatches, 1);
        EXPECT_EQ(favourites.previews.front().id, all.back().id);
    }
}

// A copy that cannot stand for the rows is not used: the index is built
// from the rows (in part at first) and answers as before.
TEST(ClipboardHistorySavedIndex, ADamagedStaleOrForeignCopyIsBuiltAgainFromTheRows) {
    SavedIndexHistory h;
    struct Case {
        const char* name;
        std::function<void(SavedIndexHistory&)> spoil;
        // The answers after the spoiling, when it changed the rows.
        bool rowsChanged = false;
    };
    const auto rewrite = [](const std::filesystem::path& path, const std::function<void(std::string&)>& change) {
        auto bytes = tessory::testing::readFixtureFile(path);
        change(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const std::vector<Case> cases = {
        {"a byte changed", [&](auto& test) { rewrite(test.copy(), [](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; }); }},
        {"cut short", [&](auto& test) { rewrite(test.copy(), [](std::string& bytes) { bytes.resize(bytes.size() - 20); }); }},
        {"a chunk's last flag cleared",
         [&](auto& test) { rewrite(test.copy(), [](std::string& bytes) { bytes[16 + 4] = 0; }); }},
        {"sealed under another key",
         [](auto& test) {
             std::optional<ClipboardSearchIndexBinding> binding;
             auto index = loadClipboardSearchIndex(test.fixture.folder, test.fixture.custody->context.key(),
                                                   [&](const ClipboardSearchIndexBinding& read) {
                                                       binding = read;
                                                       return true;
                                                   });
             ASSERT_TRUE(index && binding);
             const FixedKeyCustody other(9);
             saveClipboardSearchIndex(test.fixture.folder, *index, *binding, other.context.key());
         }},
        {"the rows changed by another connection that left no note of it",
         [](auto& test) {
             auto other = test.fixture.makeStore();
             other->open(false, yes, yes);
             other->append("zebra elsewhere", savedIndexAt(200), yes, yes);
             other->close();
             std::filesystem::remove(test.fixture.folder / std::string(kClipboardSearchIndexChangesFileName));
         },
         true},
        {"readable by others", [](auto& test) { std::filesystem::permissions(test.copy(), std::filesystem::perms::group_read, std::filesystem::perm_options::add); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SavedIndexHistory test;
        test.store->close();
        ASSERT_TRUE(std::filesystem::exists(test.copy()));
        testCase.spoil(test);
        auto reopened = test.fixture.makeStore();
        reopened->open(false, yes, yes);
        EXPECT_FALSE(answeredWhole(*reopened));
        while (!reopened->extendSearchIndex(yes)) {
        }
        const auto answers = answersOf(*reopened);
        if (testCase.rowsChanged) {
            EXPECT_NE(answers, test.expected);
            EXPECT_EQ(reopened->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);
        } else {
            EXPECT_EQ(answers, test.expected);
        }
    }
}

// A history written before the index was kept on disk (no copy beside it)
// opens and answers as it did; so does one whose copy belongs to another
// history in the same place.
TEST(ClipboardHistorySavedIndex, AHistoryWithoutACopyOrWithAnotherHistorysCopyOpensAsBefore) {
    SavedIndexHistory h;
    h.store->close();
    ASSERT_TRUE(std::filesystem::exists(h.copy()));
    std::filesystem::remove(h.copy());
    auto reopened = h.fixture.makeStore();
    reopened->open(false, yes, yes);
    EXPECT_EQ(h.fixture.folderEntries(), std::vector<std::string>{"history.sqlite"});
    while (!reopened->extendSearchIndex(yes)) {
    }
    EXPECT_EQ(answersOf(*reopened), h.expected);
    reopened->close();

    // Another history under the same key: its copy names the other store.
    ClipboardFixture other;
    other.custody = h.fixture.custody;
    auto second = other.openNew();
    second->append("other history", savedIndexAt(1), yes, yes);
    ASSERT_EQ(second->search("", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 1);
    second->close();
    std::filesystem::copy_file(other.folder / std::string(kClipboardSearchIndexFileName), h.copy(),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(h.copy(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto third = h.fixture.makeStore();
    third->open(false, yes, yes);
    EXPECT_FALSE(answeredWhole(*third));
    while (!third->extendSearchIndex(yes)) {
    }
    EXPECT_EQ(answersOf(*third), h.expected);
}

} // namespace
} // namespace tessory::storage::testing

namespace tessory::storage::testing {
namespace {

// The answers of an index built afresh from the rows as they are now.
std::vector<std::string> freshBuildAnswersOf(ClipboardFixture& fixture) {
    const tessory::testing::TemporaryDirectory aside{"clipboard-saved-index-aside"};
    const std::vector<std::string> names{std::string(kClipboardSearchIndexFileName),
                                         std::string(kClipboardSearchIndexChangesFileName)};
    for (const auto& name : names) {
        if (std::filesystem::exists(fixture.folder / name)) std::filesystem::rename(fixture.folder / name, aside.path() / name);
    }
    auto fresh = fixture.makeStore();
    fresh->open(false, yes, yes);
    auto answers = answersOf(*fresh);
    EXPECT_FALSE(fresh->searchIndexFromCopy());
    fresh->close();
    for (const auto& name : names) {
        std::filesystem::remove(fixture.folder / name);
        if (std::filesystem::exists(aside.path() / name)) std::filesystem::rename(aside.path() / name, fixture.folder / name);
    }
    return answers;
}

// A delete or a clear while the index rests (let go, or not read since the
// store opened) keeps a copy the next start reads, not the rows, answering
// as a build from the rows does: a clear writes the empty copy, a delete is
// noted beside the copy by the deleted item's id alone (an item captured
// after the copy was written is simply no longer noted). Unless another
// connection committed first and left no note: then no copy stands for the
// rows, and they decide.
TEST(ClipboardHistorySavedIndex, ADeleteOrClearAtRestKeepsACopyTheNextStartReadsWithoutThem) {
    enum class Change { deleteOne, deleteAppendedAtRest, clear, clearWhileShown };
    struct Case {
        const char* name;
        Change change;
        bool sinceOpen = false;
        bool otherConnectionFirst = false;
        bool fromCopy = true;
        bool damageTheNote = false;
    };
    for (const auto& testCase : {
             Case{"a delete once let go", Change::deleteOne},
             Case{"a delete before any search since the open", Change::deleteOne, true},
             Case{"a delete of a text captured at rest", Change::deleteAppendedAtRest},
             Case{"a delete of a text captured at rest, since the open", Change::deleteAppendedAtRest, true},
             Case{"a clear once let go", Change::clear},
             Case{"a clear before any search since the open", Change::clear, true},
             Case{"a clear while the index is held", Change::clearWhileShown},
             Case{"a delete after another connection's capture at rest", Change::deleteOne, false, true},
             Case{"a delete after another connection's commit it left no note of", Change::deleteOne, false, true,
                  false},
             Case{"a delete whose note was damaged since", Change::deleteOne, false, false, false, true},
         }) {
        SCOPED_TRACE(testCase.name);
        SavedIndexHistory h;
        const auto all = h.store->allItems(yes, yes);
        h.store->releaseSearchIndex();
        if (testCase.sinceOpen) {
            h.store->close();
            h.store = h.fixture.makeStore();
            h.store->open(false, yes, yes);
        }
        if (testCase.otherConnectionFirst) {
            auto other = h.fixture.makeStore();
            other->open(false, yes, yes);
            other->append("zebra from elsewhere", savedIndexAt(150), yes, yes);
            other->close();
            if (!testCase.fromCopy) {
                std::filesystem::remove(h.fixture.folder / std::string(kClipboardSearchIndexChangesFileName));
            }
        }
        std::vector<platform::Uuid> erased;
        switch (testCase.change) {
        case Change::deleteOne:
            h.store->deleteItem(all.at(3).id, yes, yes);
            erased.push_back(all.at(3).id);
            break;
        case Change::deleteAppendedAtRest: {
            const auto added = h.store->append("zebra at rest", savedIndexAt(100), yes, yes);
            h.store->append("deploy at rest", savedIndexAt(101), yes, yes);
            h.store->setFavorite(true, all.at(5).id, yes, yes);
            h.store->deleteItem(added.id, yes, yes);
            break;
        }
        case Change::clear:
            h.store->clear(yes, yes);
            break;
        case Change::clearWhileShown:
            ASSERT_TRUE(answeredWhole(*h.store));
            h.store->clear(yes, yes);
            break;
        }
        // Nothing of the index is held at rest.
        if (testCase.change != Change::clearWhileShown) EXPECT_EQ(h.store->searchIndexBytes(), 0u);
        const auto items = h.store->allItems(yes, yes);
        const auto used = h.store->usedBytes(yes, yes);
        h.store->close();
        if (testCase.damageTheNote) {
            const auto note = h.fixture.folder / std::string(kClipboardSearchIndexChangesFileName);
            auto bytes = tessory::testing::readFixtureFile(note);
            ASSERT_FALSE(bytes.empty());
            bytes[bytes.size() - 3] ^= 1;
            std::ofstream(note, std::ios::binary | std::ios::trunc) << bytes;
        }

        EXPECT_EQ(std::filesystem::exists(h.copy()), testCase.fromCopy || testCase.damageTheNote);
        const bool cleared = testCase.change == Change::clear || testCase.change == Change::clearWhileShown;
        if (testCase.fromCopy && cleared) {
            auto copy = loadClipboardSearchIndex(h.fixture.folder, h.fixture.custody->context.key(),
                                                 [](const ClipboardSearchIndexBinding&) { return true; });
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->size(), items.size());
            EXPECT_EQ(copy->totalContentBytes(), used);
        } else if (testCase.fromCopy) {
            const auto noted = loadClipboardSearchIndexChanges(h.fixture.folder, h.fixture.custody->context.key());
            ASSERT_TRUE(noted);
            EXPECT_EQ(noted->erased, erased);
        }
        const auto fresh = freshBuildAnswersOf(h.fixture);
        auto next = h.fixture.makeStore();
        next->open(false, yes, yes);
        EXPECT_EQ(answeredWhole(*next), testCase.fromCopy);
        while (!next->extendSearchIndex(yes)) {
        }
        EXPECT_EQ(answersOf(*next), fresh);
    }
}

// The history's files as a crash would leave them while `from` is open:
// what is on disk now, in a folder of their own.
void savedIndexCrashCopy(const ClipboardFixture& from, ClipboardFixture& to) {
    std::filesystem::create_directories(to.folder);
    std::filesystem::permissions(to.folder, std::filesystem::perms::owner_all);
    for (const auto& entry : std::filesystem::directory_iterator(from.folder)) {
        std::filesystem::copy_file(entry.path(), to.folder / entry.path().filename());
        std::filesystem::permissions(to.folder / entry.path().filename(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// Captures and favourite marks made while the index is held (the page shown)
// are noted beside its copy as they are at rest: a start after a crash reads
// the copy and the note, not every row, and answers as a build from the rows.
TEST(ClipboardHistorySavedIndex, ChangesWhileTheIndexIsHeldServeAStartAfterACrash) {
    SavedIndexHistory h;
    const auto all = h.store->allItems(yes, yes);
    h.store->close();
    h.store = h.fixture.makeStore();
    h.store->open(false, yes, yes);
    ASSERT_TRUE(answeredWhole(*h.store));
    h.store->append("zebra while shown", savedIndexAt(100), yes, yes);
    h.store->setFavorite(true, all.at(2).id, yes, yes);
    h.store->append("deploy while shown", savedIndexAt(101), yes, yes);
    ASSERT_GT(h.store->searchIndexBytes(), 0u);

    ClipboardFixture crashed;
    savedIndexCrashCopy(h.fixture, crashed);
    const auto fresh = freshBuildAnswersOf(crashed);
    auto next = crashed.makeStore();
    next->open(false, yes, yes);
    EXPECT_TRUE(answeredWhole(*next));
    EXPECT_EQ(answersOf(*next), fresh);
    EXPECT_EQ(next->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);
}

// A disk as slow as a test needs, on a clock of its own: each chunk of a
// sealed index file read or written moves the clock on by `chunkCost`. And
// what is to happen once a delete has taken out its row, under the store's lock.
class SavedIndexSlowChunks final : public platform::FaultHandler {
public:
    void reached(std::string_view name) override {
        if (name == "clipboardSearchIndex.chunkSealed" || name == "clipboardSearchIndex.chunkOpened") {
            elapsed_ += chunkCost.count();
        } else if (name == "clipboardHistory.delete.deleted" && onDeleted) {
            std::exchange(onDeleted, {})();
        }
    }
    std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(elapsed_.load()); }
    void reset() { elapsed_ = 0; }

    std::chrono::nanoseconds chunkCost{1};
    std::function<void()> onDeleted;

private:
    std::atomic<std::int64_t> elapsed_{0};
};

constexpr std::chrono::nanoseconds kSavedIndexCapturePermit = std::chrono::seconds(5);

// A history past the size at which the index chooses its common words, its
// copy several chunks long, on a disk where reading the copy and writing it
// again takes past a capture's permit: a delete at rest touches no more of
// the copy than its first chunk, so a capture queued behind it is saved
// within its permit; the next start still reads the copy, and neither shows
// the deleted item nor answers otherwise than a build from the rows.
TEST(ClipboardHistorySavedIndex, ADeleteAtRestInALargerHistoryLeavesACaptureBesideItItsPermit) {
    ClipboardFixture fixture;
    auto store = fixture.openNew(std::int64_t{1} << 30);
    static const char* const kWords[] = {"deploy", "meeting", "notes", "invoice", "release", "zebra", "token"};
    for (int item = 0; item < 4'500; ++item) {
        std::string text;
        for (int word = 0; text.size() < 1'200 + static_cast<std::size_t>(item % 900); ++word) {
            text += std::string(kWords[(item * 3 + word) % 7]) + std::to_string((item * 31 + word) % 1'000) + " ";
        }
        store->append(text, savedIndexAt(item), yes, yes);
    }
    const auto newest = store->search("", std::nullopt, false, std::nullopt, 2, false, yes);
    store->close();
    ASSERT_GT(std::filesystem::file_size(fixture.folder / std::string(kClipboardSearchIndexFileName)),
              std::uintmax_t{5} << 20);

    SavedIndexSlowChunks disk;
    std::int64_t chunks = 0;
    {
        const platform::ScopedFaultHandler installed(disk);
        ASSERT_TRUE(loadClipboardSearchIndex(fixture.folder, fixture.custody->context.key(),
                                             [](const ClipboardSearchIndexBinding&) { return true; }));
        chunks = disk.now().count();
    }
    ASSERT_GE(chunks, 2);
    disk.reset();
    disk.chunkCost = kSavedIndexCapturePermit / (2 * chunks - 1);

    store = fixture.makeStore(std::int64_t{1} << 30);
    store->open(false, yes, yes);
    std::thread capture;
    std::optional<foundation::ClipboardHistoryItem> captured;
    std::exception_ptr captureFailed;
    disk.onDeleted = [&] {
        const auto started = disk.now();
        capture = std::thread([&, started] {
            const auto permitted = [&] { return disk.now() - started < kSavedIndexCapturePermit; };
            try {
                captured = store->append("zebra captured beside the delete", savedIndexAt(9'000), permitted, permitted);
            } catch (...) {
                captureFailed = std::current_exception();
            }
        });
    };
    {
        const platform::ScopedFaultHandler installed(disk);
        store->deleteItem(newest.previews.at(1).id, yes, yes);
        EXPECT_TRUE(capture.joinable());
        if (capture.joinable()) capture.join();
    }
    EXPECT_FALSE(captureFailed);
    ASSERT_TRUE(captured);
    store->close();

    const auto fresh = freshBuildAnswersOf(fixture);
    store = fixture.makeStore(std::int64_t{1} << 30);
    store->open(false, yes, yes);
    const auto page = store->search("", std::nullopt, false, std::nullopt, 3, false, yes);
    EXPECT_TRUE(page.complete);
    EXPECT_TRUE(store->searchIndexFromCopy());
    EXPECT_EQ(page.totalMatches, 4'500);
    ASSERT_EQ(page.previews.size(), 3u);
    EXPECT_EQ(page.previews.at(0).id, captured->id);
    EXPECT_EQ(page.previews.at(1).id, newest.previews.at(0).id);
    EXPECT_NE(page.previews.at(2).id, newest.previews.at(1).id);
    EXPECT_EQ(answersOf(*store), fresh);
}

} // namespace
} // namespace tessory::storage::testing
