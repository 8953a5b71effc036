// The in-memory search index answers exactly as a scan of every row with the
// collation search would, and never serves a stale history.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"

#include "ClipboardHistoryTestSupport.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <random>

#include <sched.h>

namespace tessory::storage::testing {
namespace {

using foundation::ClipboardHistoryKind;

platform::SystemTime at(int second) { return platform::SystemTime(std::chrono::seconds(1'700'000'000 + second)); }

// Texts and queries where folding has to agree with collation at primary
// strength: case, accents in both spellings, expansions, compatibility
// forms, digits of other scripts, kana, ignorables, and near misses.
const std::vector<std::string> kTexts = {
    "CAFÉ au lait",   "cafe\xCC\x81 noir",      "Straße 12",          "STRASSE",
    "\xEF\xAC\x81le", "ＡＢＣ wide",             "room \xD9\xA3",      "カタカナ",
    "ひらがな かたかな", "co\xC2\xAD" "operate",   "İstanbul",           "ΣΟΦΟΣ σοφός",
    "a\tb",           "https://Example.org/x", "plain text",         "naïve résumé",
    "Ångström",       "e\xCC\x81t\xC3\xA9",    "x\xE2\x80\x8By",     "ǅungla",
    "Encyclopædia",   "Øresund Łódź Œuvre",    "đđ Ħ ð",             "line\r\nbreak\x01x",
    // Longer than a preview: 300 two-byte scalars, then 300 one-byte ones.
    [] {
        std::string text;
        for (int index = 0; index < 300; ++index) text += "\xC3\xA9";
        return text + std::string(300, 'z');
    }(),
};
const std::vector<std::string> kQueries = {
    "",     "cafe",  "CAFÉ",   "é",     "strasse", "straße", "file",  "abc",  "3",      "かたかな",
    "カタ", "cooperate", "istanbul", "σοφος", "ΣΟΦΟΣ", "ab",   "a\tb", "EXAMPLE", "naive", "resume",
    "angstrom", "ete", "xy",  "dzungla", "zebra", " ",   "\xCC\x81",
    "paedia", "oresund", "lodz", "oeuvre", "dd h d", "\r\n", "breakx", "e\r",
};

class ClipboardHistorySearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = fixture.openNew();
        for (std::size_t index = 0; index < kTexts.size(); ++index) {
            store->append(kTexts[index], at(static_cast<int>(index)), yes, yes);
        }
    }

    ClipboardFixture fixture;
    std::unique_ptr<ClipboardHistoryStore> store;
};

TEST_F(ClipboardHistorySearchIndexTest, PagesMatchTheCollationSearchOfEveryText) {
    const auto items = store->allItems(yes, yes);
    for (const auto& query : kQueries) {
        for (const auto kind : {std::optional<ClipboardHistoryKind>{}, std::optional{ClipboardHistoryKind::link}}) {
            const auto expected = foundation::ClipboardHistoryItem::matching(items, query, kind, false);
            const auto page = store->search(query, kind, false, std::nullopt, 80, true, yes);
            ASSERT_EQ(page.totalMatches, static_cast<std::int64_t>(expected.size())) << "query \"" << query << "\"";
            ASSERT_EQ(page.previews.size(), expected.size());
            for (std::size_t index = 0; index < expected.size(); ++index) {
                EXPECT_EQ(page.previews[index], foundation::ClipboardHistoryPreview(expected[index])) << query;
            }
        }
    }
}

// ASCII texts with every control and mixed case, and queries cut from them
// with their case changed: where the byte search answers alone, it must
// answer as the collation search does.
// Random texts of ASCII and Latin letters, queried with ASCII, accented
// letters and the halves of expansions: the index counts what the collation
// search of every row counts.
void expectAgreementWithTheCollationSearch() {
    ClipboardFixture fixture;
    auto store = fixture.openNew();
    std::mt19937 random(2024);
    // Letters, blanks, controls, and accented letters of every kind: simple
    // ones, expansions (ß, æ), a decomposed accent and a dotless i.
    const std::vector<std::string> alphabet = {"a", "b", "c", "A", "B", "C", " ", "s", "e", "i", "\t", "\n",
                                               "\r", "\x01", "\x7f", "-", ":", "1", "\xC3\xA9", "\xC3\x89",
                                               "\xC3\x9F", "\xC3\xA6", "e\xCC\x81", "\xC4\xB1", "\xC3\xBC"};
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    const std::string ascii = "abcABC seiSE\t\n\x01-:1";
    std::uniform_int_distribution<std::size_t> asciiLetter(0, ascii.size() - 1);
    std::vector<std::string> texts;
    for (int index = 0; index < 80; ++index) {
        std::string text;
        const auto length = 1 + random() % 24;
        for (std::size_t position = 0; position < length; ++position) text += alphabet[letter(random)];
        texts.push_back(text);
        store->append(text, at(index), yes, yes);
    }
    const auto items = store->allItems(yes, yes);
    for (int round = 0; round < 400; ++round) {
        std::string query;
        const auto length = 1 + random() % 4;
        for (std::size_t position = 0; position < length; ++position) query += ascii[asciiLetter(random)];
        if (round % 3 == 0) query = alphabet[letter(random)] + alphabet[letter(random)];
        // Halves and wholes of the two-letter expansions (ß as ss, æ as ae).
        static const std::vector<std::string> kExpansionQueries = {"s", "ss", "sb", "as", "sss", "a", "ae",
                                                                   "e", "ea", "aes", "SS", "Ae"};
        if (round % 4 == 1) query = kExpansionQueries[random() % kExpansionQueries.size()];
        const auto expected = foundation::ClipboardHistoryItem::matching(items, query, std::nullopt, false);
        EXPECT_EQ(store->search(query, std::nullopt, false, std::nullopt, 80, false, yes).totalMatches,
                  static_cast<std::int64_t>(expected.size()))
            << "query " << ::testing::PrintToString(query);
    }
}

TEST(ClipboardHistorySearchIndex, AsciiAnswersAgreeWithTheCollationSearch) { expectAgreementWithTheCollationSearch(); }

// The locales whose rules the index takes as the root rules for Latin letters.
TEST(ClipboardHistorySearchIndex, LatinAnswersAgreeUnderChineseJapaneseAndKoreanRules) {
    const icu::Locale saved = icu::Locale::getDefault();
    for (const char* locale : {"zh_CN", "zh_Hant_TW", "ja_JP", "ko_KR"}) {
        SCOPED_TRACE(locale);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        expectAgreementWithTheCollationSearch();
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
}

TEST_F(ClipboardHistorySearchIndexTest, APrimaryMatchAlwaysContainsTheFoldedQuery) {
    for (const auto& text : kTexts) {
        for (const auto& query : kQueries) {
            if (query.empty() || !platform::localizedStandardContains(text, query)) continue;
            EXPECT_NE(clipboardSearchFold(text).find(clipboardSearchFold(query)), std::string::npos)
                << "\"" << query << "\" in \"" << text << "\"";
        }
    }
}

TEST_F(ClipboardHistorySearchIndexTest, PagesFollowTheCursorAndEveryChangeOfTheHistory) {
    auto first = store->search("", std::nullopt, false, std::nullopt, 5, false, yes);
    ASSERT_EQ(first.previews.size(), 5u);
    EXPECT_TRUE(first.hasNextPage);
    const auto second = store->search("", std::nullopt, false, first.previews.back(), 5, false, yes);
    EXPECT_EQ(second.previews.front().createdAt, first.previews.back().createdAt - std::chrono::seconds(1));

    // Our own writes: append, favourite, delete, clear.
    const auto added = store->append("zebra crossing", at(100), yes, yes);
    EXPECT_EQ(store->search("ZEBRA", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 1);
    store->setFavorite(true, first.previews.back().id, yes, yes);
    EXPECT_EQ(store->search("", std::nullopt, true, std::nullopt, 80, false, yes).previews.at(0).id,
              first.previews.back().id);
    store->deleteItem(added.id, yes, yes);
    const auto afterDelete = store->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes);
    EXPECT_EQ(afterDelete.totalMatches, 0);
    EXPECT_EQ(afterDelete.totalContentBytes, store->usedBytes(yes, yes));

    // Another connection's commit is seen at once.
    auto other = fixture.makeStore();
    other->open(false, yes, yes);
    other->append("written elsewhere", at(200), yes, yes);
    EXPECT_EQ(store->search("elsewhere", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 1);
    other->clear(yes, yes);
    EXPECT_EQ(store->search("", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 0);
}

TEST_F(ClipboardHistorySearchIndexTest, ARowChangedBehindTheStoresBackIsAnIntegrityFailure) {
    ASSERT_GT(store->search("", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 0);
    fixture.sql("UPDATE items SET body=x'00' WHERE rowid=(SELECT MIN(rowid) FROM items)");
    EXPECT_CLIPBOARD_ERROR(store->search("", std::nullopt, false, std::nullopt, 80, false, yes),
                           ClipboardHistoryStoreError::Case::integrity);
}

// A row's sealed text in another valid JSON form (slashes unescaped or
// escaped as \u002F) is read as the same item; one whose Base64 or JSON is
// damaged is refused as an integrity failure, as any changed row is.
TEST_F(ClipboardHistorySearchIndexTest, ARowInAnotherJsonFormIsTheSameItemAndADamagedOneIsRefused) {
    const std::string oldest = "(SELECT MIN(rowid) FROM items)";
    const std::string body = fixture.sqlText("SELECT CAST(body AS TEXT) FROM items WHERE rowid=" + oldest);
    ASSERT_NE(body.find("\\/"), std::string::npos) << "the form written escapes slashes";
    const auto replaced = [&](std::string_view from, std::string_view to, bool all) {
        std::string text = body;
        for (auto at = text.find(from); at != std::string::npos;
             at = all ? text.find(from, at + to.size()) : std::string::npos) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    const auto bodyField = body.find(R"("body":")") + 8;
    std::string foreignCharacter = body;
    foreignCharacter[bodyField + 5] = '*';
    std::string controlInside = body;
    controlInside.insert(bodyField + 5, "\\n");
    struct Case {
        const char* name;
        std::string body;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"slashes unescaped", replaced("\\/", "/", true), true},
        {"a slash as \\u002F", replaced("\\/", "\\u002F", false), true},
        {"a foreign character in the Base64", foreignCharacter, false},
        {"an escaped line feed in the Base64", controlInside, false},
        {"the object cut short", body.substr(0, body.size() - 1), false},
    };
    // Each change is another connection's: the index is built again from the rows.
    const auto write = [&](const std::string& text) {
        fixture.sql("UPDATE items SET body=CAST('" + text + "' AS BLOB) WHERE rowid=" + oldest);
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        write(testCase.body);
        if (testCase.readable) {
            const auto page = store->search("", std::nullopt, false, std::nullopt, 80, false, yes);
            ASSERT_EQ(page.totalMatches, static_cast<std::int64_t>(kTexts.size()));
            EXPECT_EQ(page.previews.back().preview, kTexts.front());
        } else {
            EXPECT_CLIPBOARD_ERROR(store->search("", std::nullopt, false, std::nullopt, 80, false, yes),
                                   ClipboardHistoryStoreError::Case::integrity);
        }
        write(body);
    }
}

TEST_F(ClipboardHistorySearchIndexTest, ASearchWithoutPermissionEndsAsExpired) {
    EXPECT_CLIPBOARD_ERROR(store->search("cafe", std::nullopt, false, std::nullopt, 80, false, trueFor(3)),
                           ClipboardHistoryStoreError::Case::expired);
    EXPECT_EQ(store->search("cafe", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);
}

// A history too large to index within one permit: each try keeps the
// batches it folded, newest rows first, so a few tries that each run out of
// permission end in the whole answer (a try that started over would never).
TEST_F(ClipboardHistorySearchIndexTest, AnIndexBuiltOverSeveralPermitsKeepsWhatEachFolded) {
    store->setSearchIndexBatchRows(4);
    int tries = 0;
    std::optional<foundation::ClipboardHistoryPage> page;
    while (!page && tries < 30) {
        ++tries;
        try {
            page = store->search("cafe", std::nullopt, false, std::nullopt, 80, false, trueFor(20));
        } catch (const ClipboardHistoryStoreError& error) {
            ASSERT_EQ(error.errorCase(), ClipboardHistoryStoreError::Case::expired);
        }
    }
    ASSERT_TRUE(page.has_value());
    EXPECT_GT(tries, 1);
    EXPECT_TRUE(page->complete);
    EXPECT_EQ(page->totalMatches, 2);
}

// With a slice, a search over an incomplete index answers from the newest
// rows at once and says it is partial; the background steps go on from
// there, and what changes meanwhile (an append above the rows read, a
// delete and a favourite below them) is in the whole answer exactly once.
TEST_F(ClipboardHistorySearchIndexTest, APartialIndexAnswersWithTheNewestRowsUntilItIsComplete) {
    const auto all = store->allItems(yes, yes);
    store->setSearchIndexBatchRows(4);
    const auto first = store->search("", std::nullopt, false, std::nullopt, 3, false, yes, yes,
                                     std::chrono::nanoseconds(0));
    EXPECT_FALSE(first.complete);
    ASSERT_EQ(first.previews.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(first.previews[index].createdAt, at(static_cast<int>(kTexts.size() - 1 - index)));
    }
    EXPECT_EQ(first.totalContentBytes, store->usedBytes(yes, yes));

    EXPECT_FALSE(store->extendSearchIndex(yes));
    const auto added = store->append("zebra crossing", at(100), yes, yes);
    // The oldest rows, not read yet.
    const auto& oldest = all.back();
    const auto& secondOldest = all.at(all.size() - 2);
    ASSERT_EQ(oldest.createdAt, at(0));
    store->deleteItem(oldest.id, yes, yes);
    store->setFavorite(true, secondOldest.id, yes, yes);
    // One that was read: its change reaches the index at once.
    store->setFavorite(true, first.previews.front().id, yes, yes);
    EXPECT_EQ(store->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes, yes,
                            std::chrono::nanoseconds(0))
                  .totalMatches,
              1);

    int steps = 0;
    while (!store->extendSearchIndex(yes)) ASSERT_LT(++steps, 10);
    const auto whole = store->search("", std::nullopt, false, std::nullopt, 80, false, yes);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.totalMatches, static_cast<std::int64_t>(kTexts.size()));
    EXPECT_EQ(whole.previews.front().id, added.id);
    EXPECT_EQ(whole.totalContentBytes, store->usedBytes(yes, yes));
    EXPECT_EQ(store->search("zebra", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 1);
    const auto favourites = store->search("", std::nullopt, true, std::nullopt, 80, false, yes);
    ASSERT_EQ(favourites.totalMatches, 2);
    EXPECT_EQ(favourites.previews.back().id, secondOldest.id);
    for (const auto& preview : whole.previews) EXPECT_NE(preview.id, oldest.id);
    // A complete index stays complete and answers whole with a slice too.
    EXPECT_TRUE(store->extendSearchIndex(yes));
    EXPECT_TRUE(store->search("", std::nullopt, false, std::nullopt, 80, false, yes, yes,
                              std::chrono::nanoseconds(0))
                    .complete);
}

// A history large enough to have common words: a query within one of them
// counts what the collation search counts, also for texts that hold the
// query only inside a longer word, with accents or across words, and after
// deletes and new texts, whether a text was marked where it was folded (as a
// build does) or as it was inserted. The words are chosen, and the texts
// marked, as they come in: before any search.
TEST(ClipboardHistorySearchIndexCommonWords, QueriesWithinACommonWordCountEveryMatch) {
    std::mt19937 random(9);
    static const char* const kWords[] = {"the", "Deploy", "meeting", "notes", "redeployed", "Déploy",
                                         "dep loy", "invoice", "Straße", "zebra", "deploy42", "STRASSE"};
    std::map<platform::Uuid, std::string> texts;
    ClipboardHistorySearchIndex index;
    const auto add = [&](int item) {
        std::string text;
        const auto words = 1 + random() % 12;
        for (std::size_t word = 0; word < words; ++word) text += std::string(kWords[random() % std::size(kWords)]) + " ";
        foundation::ClipboardHistoryItem saved(platform::Uuid::random(), text, at(item), false);
        texts.emplace(saved.id, text);
        auto entry = ClipboardHistorySearchIndex::entryOf(std::move(saved));
        if (item % 2 == 0 && entry.byteSearchable && !index.commonWords().empty()) {
            std::string buffer;
            entry.marks = ClipboardHistorySearchIndex::marksOf(entry, index.commonWords(), buffer);
        }
        index.insert(std::move(entry));
    };
    for (int item = 0; item < 6'000; ++item) add(item);
    EXPECT_FALSE(index.commonWords().empty()) << "chosen once the history held enough texts";
    const auto textOf = [&](const platform::Uuid& id) { return texts.at(id); };
    const auto expectCounts = [&](const char* when) {
        for (const char* query : {"deploy", "DEPLOY", "eplo", "meeting", "eet", "otes", "the", "deploy4", "strasse", "as", "rass", "ss"}) {
            std::int64_t expected = 0;
            for (const auto& [id, text] : texts) expected += platform::localizedStandardContains(text, query) ? 1 : 0;
            EXPECT_EQ(index.search(query, std::nullopt, false, std::nullopt, 80, false, yes, textOf).totalMatches,
                      expected)
                << query << " " << when;
        }
    };
    expectCounts("at first");
    // Every text that holds the word whole goes, and new ones come.
    std::vector<platform::Uuid> gone;
    for (const auto& [id, text] : texts) {
        if (text.find("Deploy ") != std::string::npos) gone.push_back(id);
    }
    for (const auto& id : gone) {
        index.erase(id);
        texts.erase(id);
    }
    expectCounts("after deletes");
    for (int item = 6'000; item < 7'000; ++item) add(item);
    expectCounts("after new texts");
}

// A text's marks are those of a walk of its words against the list: a word
// (a run of letters and digits) of at least three bytes that touches no
// letter folded to two is marked for the first place its text has in the
// list. Lists of many sizes and words of every length around sixteen bytes
// (the longest looked up by their bytes in place), repeated and long words,
// numbers, and words at both edges of texts of every length up to past
// sixteen bytes and past the 64 bytes a word mask covers.
TEST(ClipboardHistorySearchIndexCommonWords, MarksAreThoseOfAWalkOfEveryWord) {
    std::mt19937 random(47);
    const auto wordOf = [&](std::size_t length) {
        std::string word;
        for (std::size_t letter = 0; letter < length; ++letter) {
            word += random() % 4 == 0 ? static_cast<char>('0' + random() % 10) : static_cast<char>('a' + random() % 6);
        }
        return word;
    };
    const auto simpleMarks = [](const std::string& folded, const std::vector<std::uint32_t>& expansions,
                                const std::vector<std::string>& words) {
        std::uint64_t marks = 0;
        const auto isWordByte = [](char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'); };
        for (std::size_t start = 0; start < folded.size();) {
            if (!isWordByte(folded[start])) {
                ++start;
                continue;
            }
            std::size_t end = start;
            while (end < folded.size() && isWordByte(folded[end])) ++end;
            bool whole = true;
            for (const auto expansion : expansions) whole = whole && (expansion + 2 <= start || expansion >= end);
            const auto word = folded.substr(start, end - start);
            const auto found = std::find(words.begin(), words.end(), word);
            if (whole && word.size() >= 3 && found != words.end() && found - words.begin() < 64) {
                marks |= std::uint64_t{1} << (found - words.begin());
            }
            start = end;
        }
        return marks;
    };
    for (int list = 0; list < 40; ++list) {
        std::vector<std::string> words;
        const std::size_t count = 1 + random() % 70;
        for (std::size_t word = 0; word < count; ++word) {
            words.push_back(word > 0 && random() % 10 == 0 ? words[random() % word] : wordOf(3 + random() % 20));
        }
        const ClipboardHistorySearchIndex::WordMarker marker(words);
        for (int text = 0; text < 200; ++text) {
            const std::size_t target = text < 100 ? static_cast<std::size_t>(text) : 100 + random() % 300;
            std::string folded;
            std::vector<std::uint32_t> expansions;
            while (folded.size() < target) {
                const auto pick = random() % 8;
                if (pick < 4 && !words.empty()) {
                    folded += words[random() % words.size()];
                } else if (pick == 4) {
                    folded += wordOf(1 + random() % 24);
                } else if (pick == 5) {
                    // A letter folded to two where it lies.
                    expansions.push_back(static_cast<std::uint32_t>(folded.size()));
                    folded += "ss";
                } else {
                    folded += " .-/"[random() % 4];
                }
            }
            folded.resize(target);
            while (!expansions.empty() && expansions.back() + 2 > folded.size()) expansions.pop_back();
            EXPECT_EQ(marker.marksOf(folded, expansions.data(), expansions.size()), simpleMarks(folded, expansions, words))
                << "list " << list << " text \"" << folded << "\"";
        }
    }
}

// Texts far longer than the head the index keeps in place, folded a block
// at a time: capitals, kept and dropped controls, simple and two-letter
// Latin letters, long words and runs of the packed pairs, at every length
// around the blocks' edges. Queries cut from the texts' tails, where the
// packed form is read, and the common words, marked where each text is
// folded, count what the collation search of every text counts; each page's
// previews are the texts' own.
TEST(ClipboardHistorySearchIndexCommonWords, LongTextsAnswerAsTheCollationSearchOfEveryText) {
    std::mt19937 random(31);
    static const char* const kWords[] = {"the",    "Deploy",   "meeting", "eeee",   "thththth", "Straße",
                                         "naïve",  "ÆON",      "x\x01y", "tab\t",  "line\r\n", "0000",
                                         "  ",     "()",       "//",      "e",      "encyclopaedia", "Œuvre",
                                         "supercalifragilisticexpialidocious", "Ünïcödé"};
    std::map<platform::Uuid, std::string> texts;
    std::vector<std::string> ordered;
    ClipboardHistorySearchIndex index;
    for (int item = 0; item < 4'300; ++item) {
        std::string text;
        // Every length from 500 to 700 bytes once, then any up to 3,000.
        const std::size_t target = item < 200 ? 500 + static_cast<std::size_t>(item) : 1 + random() % 3'000;
        while (text.size() < target) {
            text += kWords[random() % std::size(kWords)];
            text += random() % 3 == 0 ? "" : " ";
        }
        foundation::ClipboardHistoryItem saved(platform::Uuid::random(), text, at(item), false);
        texts.emplace(saved.id, text);
        ordered.push_back(text);
        index.insert(ClipboardHistorySearchIndex::entryOf(std::move(saved)));
    }
    ASSERT_FALSE(index.commonWords().empty());
    std::vector<std::string> queries = {"deploy", "the", "meeting", "strasse", "naive", "aeon", "xy", "eeeee",
                                        "hthth", "0000", "()", "paedia", "oeuvre", "docious", "unicode", "ss"};
    for (int query = 0; query < 14; ++query) {
        const auto& text = ordered[random() % ordered.size()];
        if (text.size() < 560) continue;
        const auto start = 512 + random() % (text.size() - 540);
        std::string cut = text.substr(start, 2 + random() % 10);
        // Whole scalars of printable ASCII only.
        if (std::any_of(cut.begin(), cut.end(), [](char byte) { return byte < 0x20 || byte > 0x7E; })) continue;
        queries.push_back(cut);
    }
    const auto textOf = [&](const platform::Uuid& id) { return texts.at(id); };
    for (const auto& query : queries) {
        std::int64_t expected = 0;
        for (const auto& [id, text] : texts) expected += platform::localizedStandardContains(text, query) ? 1 : 0;
        const auto page = index.search(query, std::nullopt, false, std::nullopt, 20, false, yes, textOf);
        EXPECT_EQ(page.totalMatches, expected) << ::testing::PrintToString(query);
        for (const auto& preview : page.previews) {
            const foundation::ClipboardHistoryItem item(preview.id, texts.at(preview.id), preview.createdAt, false);
            EXPECT_EQ(preview.preview, foundation::ClipboardHistoryPreview(item).preview) << query;
        }
    }
}

// The index on its own, with the rows' texts in a map: a Latin text is kept
// packed and not beside itself, so the index stays below the texts' size;
// deleting most of a large history gives the memory back; and what remains
// is found as before.
TEST(ClipboardHistorySearchIndexMemory, StaysBelowItsTextsAndShrinksAfterDeletes) {
    std::mt19937 random(5);
    static const char* const kWords[] = {"the", "Deploy", "meeting", "notes", "https://example.com/a", "Straße",
                                         "résumé", "0123", "invoice", "{", "}", "zebra"};
    std::map<platform::Uuid, std::string> texts;
    ClipboardHistorySearchIndex index;
    std::vector<platform::Uuid> order;
    for (int item = 0; item < 9'000; ++item) {
        std::string text;
        const auto target = 200 + random() % 3'000;
        while (text.size() < target) text += std::string(kWords[random() % std::size(kWords)]) + " ";
        foundation::ClipboardHistoryItem entry(platform::Uuid::random(), text, at(item), false);
        texts.emplace(entry.id, text);
        order.push_back(entry.id);
        index.insert(ClipboardHistorySearchIndex::entryOf(std::move(entry)));
    }
    const auto textOf = [&](const platform::Uuid& id) { return texts.at(id); };
    const auto countOf = [&](std::string_view query) {
        std::int64_t count = 0;
        for (const auto& [id, text] : texts) count += platform::localizedStandardContains(text, query) ? 1 : 0;
        return count;
    };
    ASSERT_GT(index.totalContentBytes(), std::int64_t{12} << 20);
    EXPECT_LT(index.bytes(), static_cast<std::size_t>(index.totalContentBytes()));
    for (const char* query : {"deploy", "STRASSE", "resume", "zebra the", "ss", "e"}) {
        EXPECT_EQ(index.search(query, std::nullopt, false, std::nullopt, 80, false, yes, textOf).totalMatches,
                  countOf(query))
            << query;
    }

    const auto before = index.bytes();
    for (std::size_t item = 0; item < order.size(); ++item) {
        if (item % 10 == 0) continue;
        index.erase(order[item]);
        texts.erase(order[item]);
    }
    EXPECT_LT(index.bytes(), before / 2);
    const auto page = index.search("deploy", std::nullopt, false, std::nullopt, 80, false, yes, textOf);
    EXPECT_EQ(page.totalMatches, countOf("deploy"));
    ASSERT_FALSE(page.previews.empty());
    EXPECT_EQ(page.previews.front().preview, foundation::ClipboardHistoryPreview(foundation::ClipboardHistoryItem(
                                                 page.previews.front().id, texts.at(page.previews.front().id),
                                                 page.previews.front().createdAt, false))
                                                 .preview);
}

// Every page, walked by its cursor through a history of several chunks with
// its common words marked, is the history's order of the matches under every
// filter and order, as it changes: favourites set and unset, entries gone.
// The same with the process on one processor, where no worker runs.
void expectEveryPageInHistoryOrder() {
    std::mt19937 random(31);
    static const char* const kWords[] = {"the", "Deploy", "meeting", "notes", "redeployed", "café", "zebra", "ends"};
    std::map<platform::Uuid, foundation::ClipboardHistoryItem> items;
    ClipboardHistorySearchIndex index;
    // More entries than two of the scan's chunks.
    for (int item = 0; item < 9'000; ++item) {
        std::string text;
        if (item % 5 == 0) {
            text = "https://example.org/deploy/" + std::to_string(item);
        } else {
            for (auto words = 1 + random() % 6; words > 0; --words) text += std::string(kWords[random() % 8]) + " ";
        }
        // Ties in time, ordered by identifier; a few favourites, the oldest among them.
        foundation::ClipboardHistoryItem saved(platform::Uuid::random(), text, at(item / 3), item == 0 || random() % 9 == 0);
        items.emplace(saved.id, saved);
        index.insert(ClipboardHistorySearchIndex::entryOf(std::move(saved)));
    }
    ASSERT_FALSE(index.commonWords().empty());
    const auto textOf = [&](const platform::Uuid& id) { return items.at(id).text; };
    const auto expectPages = [&](const char* when) {
        std::vector<foundation::ClipboardHistoryItem> all;
        for (const auto& [id, item] : items) all.push_back(item);
        for (const char* query : {"", "deploy", "e", "zz", "s th", "cafe z"}) {
            const auto found = foundation::ClipboardHistoryItem::matching(all, query, std::nullopt, false);
            for (const auto kind : {std::optional<ClipboardHistoryKind>{}, std::optional{ClipboardHistoryKind::text},
                                    std::optional{ClipboardHistoryKind::link}}) {
                for (const bool favoritesOnly : {false, true}) {
                    for (const bool favoritesFirst : {true, false}) {
                        SCOPED_TRACE(::testing::Message() << when << " \"" << query << "\" kind "
                                                          << (kind ? static_cast<int>(*kind) : -1) << " favourites only "
                                                          << favoritesOnly << " first " << favoritesFirst);
                        std::vector<foundation::ClipboardHistoryItem> expected;
                        for (const auto& item : found) {
                            if ((!kind || item.kind == *kind) && (!favoritesOnly || item.favorite)) expected.push_back(item);
                        }
                        std::sort(expected.begin(), expected.end(), [&](const auto& left, const auto& right) {
                            return foundation::clipboardHistoryOrderLess(left.favorite, left.createdAt, left.id,
                                                                         right.favorite, right.createdAt, right.id,
                                                                         favoritesFirst);
                        });
                        std::optional<foundation::ClipboardHistoryPreview> cursor;
                        std::size_t shown = 0;
                        for (;;) {
                            const auto page = index.search(query, kind, favoritesOnly, cursor, 256, favoritesFirst, yes, textOf);
                            ASSERT_EQ(page.totalMatches, static_cast<std::int64_t>(expected.size()));
                            ASSERT_EQ(page.previews.size(), std::min<std::size_t>(256, expected.size() - shown));
                            for (const auto& preview : page.previews) {
                                ASSERT_EQ(preview, foundation::ClipboardHistoryPreview(expected[shown])) << "at " << shown;
                                ++shown;
                            }
                            ASSERT_EQ(page.hasNextPage, shown < expected.size());
                            if (!page.hasNextPage) break;
                            cursor = page.previews.back();
                        }
                    }
                }
            }
        }
    };
    expectPages("at first");
    std::size_t position = 0;
    std::vector<platform::Uuid> gone;
    for (auto& [id, item] : items) {
        if (position++ % 7 == 0) {
            item.favorite = !item.favorite;
            index.setFavorite(id, item.favorite);
        } else if (position % 11 == 0) {
            gone.push_back(id);
        }
    }
    for (const auto& id : gone) {
        index.erase(id);
        items.erase(id);
    }
    expectPages("after changes");
}

TEST(ClipboardHistorySearchIndexPages, EveryPageFollowsTheHistoryOrderUnderEveryFilter) {
    expectEveryPageInHistoryOrder();
}

TEST(ClipboardHistorySearchIndexPages, OneProcessorGivesTheSamePages) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(saved), &saved), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &saved)) ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    ASSERT_EQ(ClipboardHistoryScanWorkers::availableThreads(7), 0u);
    expectEveryPageInHistoryOrder();
    ASSERT_EQ(::sched_setaffinity(0, sizeof(saved), &saved), 0);
}

// The index's batches follow how long the last one took: twice as many rows
// after a quick one, half after a slow one (a loaded machine, a debug
// build), never fewer than the first batch's 256 nor more than the most.
TEST(ClipboardHistoryIndexBatches, TheNextBatchFollowsHowLongTheLastTook) {
    using std::chrono::milliseconds;
    struct Case {
        std::size_t rows;
        milliseconds took;
        std::size_t most;
        std::size_t next;
    };
    const Case cases[] = {
        {256, milliseconds(5), 4096, 512},     {2048, milliseconds(50), 4096, 4096},
        {4096, milliseconds(5), 4096, 4096},   {4096, milliseconds(2600), 4096, 2048},
        {512, milliseconds(101), 4096, 256},   {256, milliseconds(156), 4096, 256},
        {1024, milliseconds(70), 4096, 1024},  {90, milliseconds(300), 90, 90},
        {4, milliseconds(1), 4, 4},            {1, milliseconds(500), 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardHistoryStore::nextIndexBatchRows(c.rows, c.took, c.most), c.next)
            << c.rows << " rows in " << c.took.count() << " ms";
    }
}

// The pair planes made in steps ahead of the first text query, with texts
// captured, marked and deleted between the steps: once made, the answers
// are those of the collation search of every text, as with planes made at
// once by a query.
TEST(ClipboardHistorySearchIndexPlanes, PlanesMadeInStepsThroughChangesAnswerAsEveryText) {
    static const char* const kPlaneWords[] = {"deploy", "zebra", "crossing", "résumé", "notes", "invoice", "Straße"};
    std::mt19937 random(11);
    ClipboardHistorySearchIndex index;
    std::map<platform::Uuid, std::string> texts;
    std::map<platform::Uuid, bool> favourites;
    int second = 0;
    const auto add = [&] {
        std::string text;
        const int words = 1 + static_cast<int>(random() % 6);
        for (int word = 0; word < words; ++word) text += std::string(kPlaneWords[random() % 7]) + " " + std::to_string(random() % 50) + " ";
        const foundation::ClipboardHistoryItem item(platform::Uuid::random(), text,
                                                    platform::SystemTime(std::chrono::seconds(1'700'000'000 + ++second)), false);
        texts[item.id] = text;
        favourites[item.id] = false;
        index.insert(ClipboardHistorySearchIndex::entryOf(item));
        return item.id;
    };
    for (int entry = 0; entry < 700; ++entry) add();
    EXPECT_FALSE(index.preparePlanesStep(64));
    add();
    EXPECT_FALSE(index.preparePlanesStep(128));
    const auto marked = texts.begin()->first;
    index.setFavorite(marked, true);
    favourites[marked] = true;
    EXPECT_FALSE(index.preparePlanesStep(256));
    const auto gone = std::next(texts.begin(), 40)->first;
    index.erase(gone);
    texts.erase(gone);
    favourites.erase(gone);
    int steps = 0;
    while (!index.preparePlanesStep(128)) ASSERT_LT(++steps, 20);
    add();
    EXPECT_TRUE(index.preparePlanesStep(64));

    const auto textOf = [&](const platform::Uuid& id) { return texts.at(id); };
    for (const std::string query : {"deploy", "zebra crossing", "resume", "strasse", "12", "e", "oy 3"}) {
        std::int64_t expected = 0;
        std::int64_t expectedFavourites = 0;
        for (const auto& [id, text] : texts) {
            const bool holds = platform::localizedStandardContains(text, query);
            expected += holds ? 1 : 0;
            expectedFavourites += holds && favourites.at(id) ? 1 : 0;
        }
        EXPECT_EQ(index.search(query, std::nullopt, false, std::nullopt, 80, false, yes, textOf).totalMatches, expected)
            << query;
        EXPECT_EQ(index.search(query, std::nullopt, true, std::nullopt, 80, false, yes, textOf).totalMatches,
                  expectedFavourites)
            << query;
    }
}

// A Latin text shows its preview from its folded head: a text of ASCII alone
// with the bits of its capitals where the head holds any and none kept where
// it holds none, any other with the few letters the folding changed or
// dropped put back, so a page reads no text from the store; one with many
// such letters reads its preview from the store. The previews are the
// texts' own, and stay so through the bytes of the sealed copy; bytes of an
// older layout are refused.
TEST(ClipboardHistorySearchIndexMemory, AHeadWithoutCapitalsKeepsNoCapitalBits) {
    struct Case {
        const char* name;
        std::string text;
        // The capitals' bytes its entry keeps, and the letters its edits put
        // back (none: its preview is read from the store).
        std::size_t capitalBytes;
        std::optional<std::size_t> edits;
    };
    const std::vector<Case> cases = {
        {"lowercase, longer than a preview", std::string(700, 'q') + " deploy", 0, 0},
        {"lowercase, short", "https://example.com/docs/ token 42", 0, 0},
        {"a capital within the head", "Deploy " + std::string(600, 'x'), 64, 0},
        {"a capital past the head only", std::string(600, 'x') + " Deploy", 0, 0},
        {"short with a capital", "Invoice 7", 2, 0},
        {"all capitals", "ZEBRA CROSSING", 2, 0},
        {"an expansion and a capital", "Straße " + std::string(40, 'a'), 0, 2},
        {"accented, lowercase", "café naïve résumé", 0, 4},
        {"accented capitals", "ÉCOLE ŒUVRE", 0, 10},
        {"controls the folding keeps and drops", "tab\tand\x01" "bell Deploy", 0, 2},
        {"longer than a preview, an expansion in its head", "Straße " + std::string(600, 'x'), 0, 2},
        {"longer than a preview, accents past it only", std::string(600, 'x') + " café Ünd", 0, 0},
        {"letters to put back past the last edit", std::string(300, 'x') + "é" + std::string(300, 'y') + "Ü", 0, 1},
        {"more letters to put back than edits", std::string(40, 'A') + " é", 0, std::nullopt},
    };    std::map<platform::Uuid, std::string> texts;
    ClipboardHistorySearchIndex index;
    std::size_t expectedCapitals = 0;
    std::size_t storeReads = 0;
    for (std::size_t item = 0; item < cases.size(); ++item) {
        foundation::ClipboardHistoryItem saved(platform::Uuid::random(), cases[item].text, at(static_cast<int>(item)), false);
        texts.emplace(saved.id, cases[item].text);
        const auto entry = ClipboardHistorySearchIndex::entryOf(saved);
        EXPECT_EQ(entry.capitals.size(), cases[item].capitalBytes) << cases[item].name;
        EXPECT_EQ(entry.previewFromHead, cases[item].edits.has_value()) << cases[item].name;
        EXPECT_EQ(entry.previewEdits.empty() ? 0 : (entry.previewEdits.size() - 1) / 2, cases[item].edits.value_or(0))
            << cases[item].name;
        storeReads += cases[item].edits ? 0 : 1;
        expectedCapitals += cases[item].capitalBytes;
        index.insert(ClipboardHistorySearchIndex::entryOf(std::move(saved)));
    }
    EXPECT_EQ(index.bytesByPart().capitals, expectedCapitals);
    std::size_t textsRead = 0;
    const auto textOf = [&](const platform::Uuid& id) {
        ++textsRead;
        return texts.at(id);
    };
    const auto expectOwnPreviews = [&](ClipboardHistorySearchIndex& searched, const char* where) {
        textsRead = 0;
        EXPECT_EQ(searched.search("", std::nullopt, false, std::nullopt, 80, false, yes, textOf).previews.size(),
                  cases.size());
        EXPECT_EQ(textsRead, storeReads) << where;
        for (const char* query : {"", "deploy", "x", "e", "cafe", "oeuvre", "strasse", "xy"}) {
            const auto page = searched.search(query, std::nullopt, false, std::nullopt, 80, false, yes, textOf);
            EXPECT_EQ(page.totalMatches, std::count_if(texts.begin(), texts.end(), [&](const auto& text) {
                          return *query == '\0' || platform::localizedStandardContains(text.second, query);
                      }))
                << where << " " << query;
            for (const auto& preview : page.previews) {
                const foundation::ClipboardHistoryItem item(preview.id, texts.at(preview.id), preview.createdAt, false);
                EXPECT_EQ(preview.preview, foundation::ClipboardHistoryPreview(item).preview) << where << " " << query;
            }
        }
    };
    expectOwnPreviews(index, "built");

    std::string bytes;
    index.writeTo([&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); });
    const auto readerOf = [](const std::string& from) {
        auto at = std::make_shared<std::size_t>(0);
        return ClipboardHistorySearchIndex::Reader([&from, at](void* data, std::size_t size) {
            if (*at + size > from.size()) throw std::runtime_error("past the end");
            std::memcpy(data, from.data() + *at, size);
            *at += size;
        });
    };
    auto reader = readerOf(bytes);
    auto read = reader.makeIndex();
    ASSERT_TRUE(reader.readInto(*read, SIZE_MAX, [](const platform::Uuid&, bool&) { return true; }));
    EXPECT_EQ(read->bytesByPart().capitals, expectedCapitals);
    expectOwnPreviews(*read, "read back");

    const auto withVersion = [](std::string from, std::uint64_t version) {
        std::uint64_t format = 0;
        std::memcpy(&format, from.data(), sizeof format);
        format = (format & ~(std::uint64_t{0xFFFF} << 16)) | (version << 16);
        std::memcpy(from.data(), &format, sizeof format);
        return from;
    };
    const auto keepAll = [](const platform::Uuid&, bool&) { return true; };
    // The layout before capitals were kept only where a head has any is refused.
    EXPECT_THROW(readerOf(withVersion(bytes, 2)), std::runtime_error);
    // The layout before previews' edits were kept, which a start before this
    // one left, is read as it is where no entry has edits, and refused where
    // one has.
    const auto olderWithEdits = withVersion(bytes, 3);
    EXPECT_THROW(
        {
            auto older = readerOf(olderWithEdits);
            auto into = older.makeIndex();
            older.readInto(*into, SIZE_MAX, keepAll);
        },
        std::runtime_error);
    ClipboardHistorySearchIndex withoutEdits;
    for (std::size_t item = 0; item < cases.size(); ++item) {
        if (cases[item].edits.value_or(1) != 0) continue;
        withoutEdits.insert(ClipboardHistorySearchIndex::entryOf(
            foundation::ClipboardHistoryItem(platform::Uuid::random(), cases[item].text, at(static_cast<int>(item)), false)));
    }
    std::string plainBytes;
    withoutEdits.writeTo([&](const void* data, std::size_t size) { plainBytes.append(static_cast<const char*>(data), size); });
    const auto olderWithoutEdits = withVersion(plainBytes, 3);
    auto older = readerOf(olderWithoutEdits);
    auto readOlder = older.makeIndex();
    ASSERT_TRUE(older.readInto(*readOlder, SIZE_MAX, keepAll));
    const auto noStore = [](const platform::Uuid&) -> std::string { throw std::runtime_error("read from the store"); };
    for (const char* query : {"", "deploy", "x"}) {
        const auto page = readOlder->search(query, std::nullopt, false, std::nullopt, 80, false, yes, noStore);
        EXPECT_EQ(page.previews, withoutEdits.search(query, std::nullopt, false, std::nullopt, 80, false, yes, noStore).previews)
            << query;
    }
}

// Bytes read back in steps, with a search after each (which puts what was
// read in order before more comes newest first behind it), and texts
// captured between the steps: every page is the page of the same index read
// whole with the same captures.
TEST(ClipboardHistorySearchIndexPlanes, ACopyReadInStepsAroundSearchesAnswersAsOneReadWhole) {
    std::mt19937 random(17);
    static const char* const kWords[] = {"the", "Deploy", "meeting", "notes", "Straße", "résumé", "0123", "zebra"};
    std::map<platform::Uuid, std::string> texts;
    ClipboardHistorySearchIndex written;
    const auto textOf = [&](int item) {
        std::string text;
        const auto target = 20 + random() % 900;
        while (text.size() < target) text += std::string(kWords[random() % std::size(kWords)]) + " ";
        return foundation::ClipboardHistoryItem(platform::Uuid::random(), text, at(item), item % 7 == 0);
    };
    for (int item = 0; item < 5'000; ++item) {
        auto saved = textOf(item);
        texts.emplace(saved.id, saved.text);
        written.insert(ClipboardHistorySearchIndex::entryOf(std::move(saved)));
    }
    std::string bytes;
    written.writeTo([&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); });
    const auto readerOf = [&bytes] {
        auto at = std::make_shared<std::size_t>(0);
        return ClipboardHistorySearchIndex::Reader([&bytes, at](void* data, std::size_t size) {
            ASSERT_LE(*at + size, bytes.size());
            std::memcpy(data, bytes.data() + *at, size);
            *at += size;
        });
    };
    const auto keepAll = [](const platform::Uuid&, bool&) { return true; };
    std::vector<foundation::ClipboardHistoryItem> captured;
    for (int item = 0; item < 3; ++item) {
        captured.push_back(textOf(10'000 + item));
        texts.emplace(captured.back().id, captured.back().text);
    }
    const auto lookUp = [&](const platform::Uuid& id) { return texts.at(id); };

    auto wholeReader = readerOf();
    auto whole = wholeReader.makeIndex();
    ASSERT_TRUE(wholeReader.readInto(*whole, SIZE_MAX, keepAll));
    for (const auto& item : captured) whole->insert(ClipboardHistorySearchIndex::entryOf(item));

    auto steppedReader = readerOf();
    auto stepped = steppedReader.makeIndex();
    std::size_t step = 0;
    while (!steppedReader.readInto(*stepped, 700, keepAll)) {
        EXPECT_EQ(stepped->search("deploy", std::nullopt, false, std::nullopt, 5, false, yes, lookUp).previews.size(), 5u);
        if (step < captured.size()) stepped->insert(ClipboardHistorySearchIndex::entryOf(captured[step]));
        ++step;
    }
    ASSERT_GE(step, captured.size());
    const auto describe = [](const foundation::ClipboardHistoryPage& page) {
        std::string text = std::to_string(page.totalMatches) + (page.hasNextPage ? "+" : "");
        for (const auto& preview : page.previews) text += " " + preview.id.uuidString();
        return text;
    };
    for (const char* query : {"", "deploy", "zebra no", "resume", "e", "ss"}) {
        for (const bool favoritesFirst : {false, true}) {
            EXPECT_EQ(describe(stepped->search(query, std::nullopt, false, std::nullopt, 60, favoritesFirst, yes, lookUp)),
                      describe(whole->search(query, std::nullopt, false, std::nullopt, 60, favoritesFirst, yes, lookUp)))
                << query << favoritesFirst;
        }
    }
}

} // namespace
} // namespace tessory::storage::testing
