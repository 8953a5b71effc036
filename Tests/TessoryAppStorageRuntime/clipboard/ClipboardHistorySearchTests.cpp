// Search answers as the collation search of every text would, for tricky
// texts and under the rules of several locales, and never serves a stale
// history: every change, ours or another connection's, is seen at once.

#include "ClipboardHistoryTestSupport.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cctype>
#include <chrono>
#include <random>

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

class ClipboardHistorySearchTest : public ::testing::Test {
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

TEST_F(ClipboardHistorySearchTest, PagesMatchTheCollationSearchOfEveryText) {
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
// with their case changed.
// Random texts of ASCII and Latin letters, queried with ASCII, accented
// letters and the halves of expansions: search counts what the collation
// search of every text counts.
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

TEST(ClipboardHistorySearch, AsciiAnswersAgreeWithTheCollationSearch) { expectAgreementWithTheCollationSearch(); }

// Locales whose rules weigh Latin letters as the root rules do.
TEST(ClipboardHistorySearch, LatinAnswersAgreeUnderChineseJapaneseAndKoreanRules) {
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

TEST_F(ClipboardHistorySearchTest, PagesFollowTheCursorAndEveryChangeOfTheHistory) {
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

TEST_F(ClipboardHistorySearchTest, ARowChangedBehindTheStoresBackIsAnIntegrityFailure) {
    ASSERT_GT(store->search("", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 0);
    fixture.sql("UPDATE items SET body=x'00' WHERE rowid=(SELECT MIN(rowid) FROM items)");
    EXPECT_CLIPBOARD_ERROR(store->search("", std::nullopt, false, std::nullopt, 80, false, yes),
                           ClipboardHistoryStoreError::Case::integrity);
}

TEST_F(ClipboardHistorySearchTest, ASearchWithoutPermissionEndsAsExpired) {
    EXPECT_CLIPBOARD_ERROR(store->search("cafe", std::nullopt, false, std::nullopt, 80, false, trueFor(3)),
                           ClipboardHistoryStoreError::Case::expired);
    EXPECT_EQ(store->search("cafe", std::nullopt, false, std::nullopt, 80, false, yes).totalMatches, 2);
}

} // namespace
} // namespace tessory::storage::testing
